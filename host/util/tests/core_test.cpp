// Text, number, time and path helpers and the debug channels.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "VUDOMutexOperNE.h"
#include "VUDOPath.h"
#include "VUDOText.h"
#include "VUDOTime.h"
#include "VUDOTrace.h"

using namespace VUDO_util;

// Covers trimming at both ends, at the left only, in a character buffer and behind a flag, then
// replacement of single texts and of several pairs.
TEST(VudoText, TrimAndReplace) {
  std::string s = " \t a b \r\n";
  EXPECT_EQ(Trim(s), "a b");
  struct LTrimCase { std::string in, want; };
  const LTrimCase ltrims[] = {
      {" \t\r\n a b \r\n", "a b \r\n"},  // trailing characters stay
      {"ab  ", "ab  "},
      {"   ", ""},
      {"", ""},
  };
  for (const LTrimCase& c : ltrims) {
    std::string text = c.in;
    // The result is checked twice because LTrim both returns the trimmed text and changes its
    // argument.
    EXPECT_EQ(c.want, LTrim(text)) << c.in;
    EXPECT_EQ(c.want, text) << c.in;
  }
  char buf[16] = "  xy  ";
  Trim(buf, sizeof(buf));
  EXPECT_STREQ(buf, "xy");
  std::string t = "\t x \t";
  // With the flag false the text stays as it is, yet the call still reports success.
  EXPECT_TRUE(TEStrTrim(t, false));
  EXPECT_EQ(t, "\t x \t");
  EXPECT_TRUE(TEStrTrim(t, true));
  EXPECT_EQ(t, "x");

  // start is the position where the search begins and max the largest number of replacements, 0
  // meaning no limit. With start 1 and max 2, aaaa becomes abba: the first letter is skipped and
  // the last is beyond the limit. An empty search text, or a start past the end, changes nothing
  // and counts 0.
  struct Case { std::string text, from, to; unsigned long start, max; std::string want; unsigned long n; };
  const Case cases[] = {
      {"a\"b\"c", "\"", "\"\"", 0, 0, "a\"\"b\"\"c", 2},  // replaced text is not searched again
      {"lower(x) lower(y)", "lower(", "(", 0, 0, "(x) (y)", 2},
      {"aaaa", "a", "b", 1, 2, "abba", 2},
      {"abc", "", "x", 0, 0, "abc", 0},
      {"abc", "a", "x", 5, 0, "abc", 0},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(ReplaceString(text, c.from, c.to, c.start, c.max), c.n) << c.text;
    EXPECT_EQ(text, c.want) << c.text;
  }
  std::string multi = "a<b>&";
  // The pairs have to be applied in one pass. Applied one after the other, the last pair would
  // also hit the ampersands that the first two had just inserted, and the count would be 5 instead
  // of 3.
  EXPECT_EQ(ReplaceString(multi, {{"<", "&lt;"}, {">", "&gt;"}, {"&", "&amp;"}}), 3u);
  EXPECT_EQ(multi, "a&lt;b&gt;&amp;");
}

TEST(VudoText, Numbers) {
  EXPECT_EQ(IntToStr(-42), "-42");
  EXPECT_EQ(IntToStr(255, true), "0xFF");
  EXPECT_EQ(Num2Str(18446744073709551615ull), "18446744073709551615");
  long l = 7;
  EXPECT_TRUE(StrToInt(" 123 ", l));
  EXPECT_EQ(l, 123);
  EXPECT_FALSE(StrToInt("12a", l));
  EXPECT_FALSE(StrToInt("", l));
  // The two refused texts above left the earlier value in place.
  EXPECT_EQ(l, 123);
  int i = 0;
  // One past the largest 32-bit unsigned value must be refused, not wrapped to 0.
  EXPECT_FALSE(StrToInt("4294967296", i));
  EXPECT_TRUE(StrToInt("ff", i, 16));
  EXPECT_EQ(i, 255);

  // Commas, semicolons and blanks all separate numbers and empty items are skipped. A 0x prefix
  // means hexadecimal, but a leading zero does not mean octal: 010 is 10.
  struct Case { std::string text; bool ok; std::vector<int> want; };
  const Case cases[] = {
      {"1,2, 3", true, {1, 2, 3}},
      {"", true, {}},
      {"-5;0x10 010", true, {-5, 16, 10}},
      {"1,,2,", true, {1, 2}},
      {"1,x", false, {}},
      {"2147483648", false, {}},
  };
  for (const auto& c : cases) {
    // The 99 already in the list shows that numbers are appended, and that a failure adds nothing,
    // even for 1,x where the first item is valid.
    std::vector<int> out = {99};
    EXPECT_EQ(StrToNumList(c.text, out), c.ok) << c.text;
    std::vector<int> want = {99};
    if (c.ok) want.insert(want.end(), c.want.begin(), c.want.end());
    EXPECT_EQ(out, want) << c.text;
  }
  std::list<int> numbers = {3, 1, 2};
  const std::string text = NumListToStr2(numbers);
  EXPECT_EQ(text, "3,1,2");
  std::vector<int> back;
  ASSERT_TRUE(StrToNumList(text, back));
  EXPECT_EQ(back, (std::vector<int>{3, 1, 2}));
}

TEST(VudoText, SplitCaseFormat) {
  // The old item must be gone afterwards: this split replaces the list, whereas StrToNumList
  // appends to it. Items are trimmed and the empty one between the two commas is dropped.
  std::vector<std::string> items = {"old"};
  EXPECT_EQ(TEStr2StrVec(" toolwell, satchel ,,garner", items), 3u);
  EXPECT_EQ(items, (std::vector<std::string>{"toolwell", "satchel", "garner"}));
  // Each character of the third argument is a separator of its own, so both the semicolon and the
  // blank split the text.
  EXPECT_EQ(TEStr2StrVec("a;b c", items, "; "), 3u);
  std::string s = "view_Inv";
  EXPECT_EQ(StrToUpper(s), "VIEW_INV");
  EXPECT_EQ(StrToLower(s), "view_inv");
  EXPECT_EQ(TEFormat("// Ip Range List (Total %u)\n", 3u), "// Ip Range List (Total 3)\n");
  // Long output has to come back whole and not cut at some fixed buffer size.
  EXPECT_EQ(TEFormat("%s", std::string(3000, 'x').c_str()).size(), 3000u);
}

TEST(VudoText, AddressesAndNeIds) {
  // The first part of the address is the highest byte of the number.
  EXPECT_EQ(TEIP2Str(0x0A000001u), "10.0.0.1");
  struct Case { const char* text; bool ok; uint32_t ip; };
  const Case cases[] = {{"10.0.0.1", true, 0x0A000001u}, {"255.255.255.255", true, 0xFFFFFFFFu},
                        {"256.0.0.1", false, 0},         {"1.2.3", false, 0},
                        {"1.2.3.4.5", false, 0},         {"1.2.3.4 ", false, 0},
                        {"01.2.3.4", true, 0x01020304u}, {"", false, 0}};
  for (const auto& c : cases) {
    // The 7 shows that a refused address leaves the output alone. Exactly four parts of at most
    // 255 are accepted, with nothing after them, not even a blank.
    uint32_t ip = 7;
    EXPECT_EQ(TEStr2Ip(c.text, ip), c.ok) << c.text;
    EXPECT_EQ(ip, c.ok ? c.ip : 7u) << c.text;
  }
  uint64_t id64 = 0;
  EXPECT_EQ(TENEID2Str(9437185), "9437185");
  // The value needs more than 32 bits, so a narrowing on the way to text or back would show.
  EXPECT_TRUE(TEStr2NEID(TENEID2Str(0x1234567890ull), id64));
  EXPECT_EQ(id64, 0x1234567890ull);
  uint32_t id32 = 0;
  EXPECT_TRUE(TEStr2NEID("0x90001", id32));
  EXPECT_EQ(id32, 0x90001u);
  EXPECT_FALSE(TEStr2NEID("-1", id32));
  // Too large by one for the 32-bit form, which refuses it instead of cutting it down.
  EXPECT_FALSE(TEStr2NEID("4294967296", id32));
  EXPECT_FALSE(TEStr2NEID("12ab", id64));
}

// The parameter is a TZ value, so the same checks run once for each zone.
class VudoTime : public ::testing::TestWithParam<const char*> {};

TEST_P(VudoTime, LocalAndUtcFields) {
  setenv("TZ", GetParam(), 1);
  // Makes the C library take up the changed TZ before the conversions below use it.
  tzset();
  tm local{};
  // Years count from 1900 and months from 0, so 124 and 2 mean March 2024.
  local.tm_year = 124;
  local.tm_mon = 2;
  local.tm_mday = 1;
  local.tm_hour = 12;
  local.tm_min = 30;
  local.tm_sec = 15;
  // A negative value leaves it to the C library to find out whether daylight saving applies.
  local.tm_isdst = -1;
  EXPECT_EQ(DateTime2TEStr(local), "2024-03-01 12:30:15");
  tm utc{};
  ASSERT_TRUE(TELOCAL2UTC(local, utc));
  // Reading the UTC fields back through the local zone gives the same time.
  const time_t secs = timegm(&utc);
  tm back{};
  localtime_r(&secs, &back);
  EXPECT_EQ(DateTime2TEStr(back), "2024-03-01 12:30:15");
  EXPECT_EQ(TEUTC2UTC(utc), static_cast<int64_t>(secs));
}

// POSIX zone texts count hours west of UTC, so -8 lies east of it. The local 12:30:15 is 04:30:15
// UTC there, and 16:00:15 UTC in the zone with 3:30.
INSTANTIATE_TEST_SUITE_P(Zones, VudoTime, ::testing::Values("UTC0", "<+08>-8", "<-0330>3:30"));

TEST(VudoTimeUtc, SecondsOfUtcFields) {
  tm t{};
  t.tm_year = 70;
  t.tm_mday = 1;
  EXPECT_EQ(TEUTC2UTC(t), 0);
  t.tm_year = 124;
  t.tm_mon = 1;
  t.tm_mday = 29;
  // A leap day: 19782 days after the start of 1970, times 86400 seconds.
  EXPECT_EQ(TEUTC2UTC(t), 1709164800);
  t.tm_mday = 30;  // no such day
  int64_t secs = 5;
  TEUTC2UTC(t, secs);
  // The impossible 30 February gives 0; it neither keeps the 5 nor rolls over into March.
  EXPECT_EQ(secs, 0);
  // And back: the seconds broken down as UTC.
  tm back{};
  back.tm_hour = 7;  // overwritten
  // 3661 seconds are one hour, one minute and one second past that midnight.
  TEUTC2UTC(int64_t{1709164800 + 3661}, back);
  EXPECT_EQ(back.tm_year, 124);
  EXPECT_EQ(back.tm_mon, 1);
  EXPECT_EQ(back.tm_mday, 29);
  EXPECT_EQ(back.tm_hour, 1);
  EXPECT_EQ(back.tm_min, 1);
  EXPECT_EQ(back.tm_sec, 1);
}

// The current UTC time's fields give back the seconds of now, whatever the
// server's zone.
TEST(VudoTimeUtc, NowAsUtcFields) {
  // The clock is read before and after the call, so the result is bounded without assuming that
  // both fall in the same second.
  const time_t before = std::time(nullptr);
  tm now{};
  now.tm_year = 1;  // overwritten
  GetNMUTCTime(now);
  const time_t after = std::time(nullptr);
  int64_t secs = 0;
  TEUTC2UTC(now, secs);
  EXPECT_GE(secs, static_cast<int64_t>(before));
  EXPECT_LE(secs, static_cast<int64_t>(after));
}

TEST(VudoPath, RootAndFolders) {
  tolva_test::TempDir dir;
  setenv("APP_ROOT", dir.Path().c_str(), 1);
  // The root is returned with a slash at its end, and paths built on it must not double that
  // slash.
  EXPECT_EQ(GetZETORootPath(), dir.Path() + "/");
  std::string cfg;
  EXPECT_EQ(GetEmsCfgFile(cfg), 0u);
  EXPECT_EQ(cfg, dir.Path() + "/etc/conf/ems.cfg");

  struct Case { std::string in, want; };
  // A relative path is put under the root. In an absolute one, double slashes and dot parts are
  // resolved, going up stops at the root folder, and a slash at the end is kept.
  const Case cases[] = {{"common/conf/", dir.Path() + "/common/conf/"},
                        {"/a//b/./c/../d", "/a/b/d"},
                        {"/../..", "/"},
                        {"/x/", "/x/"}};
  for (const auto& c : cases) {
    std::string p = c.in;
    EXPECT_EQ(ConvertAbsolutePath(p), 0u) << c.in;
    EXPECT_EQ(p, c.want) << c.in;
  }
  std::string empty;
  EXPECT_NE(ConvertAbsolutePath(empty), 0u);
  EXPECT_EQ(GetParentPath("/a/b/c/"), "/a/b");
  EXPECT_EQ(GetParentPath("/a"), "/");
  EXPECT_EQ(GetParentPath("a"), "");

  const std::string deep = dir.Path() + "/x/y/z";
  EXPECT_TRUE(CZetoAppFile::CreateFolder(deep, false));
  EXPECT_TRUE(CZetoAppFile::CreateFolder(dir.Path() + "/f/g/file.txt", true));
  tolva_test::WriteFile(deep + "/a.ini", "");
  tolva_test::WriteFile(deep + "/b.ini", "");
  tolva_test::WriteFile(deep + "/c.txt", "");
  std::list<std::string> names;
  EXPECT_EQ(CZetoAppFile::GetLocalFiles(deep, "*.ini", false, names), 0);
  EXPECT_EQ(names, (std::list<std::string>{"a.ini", "b.ini"}));
  names.clear();
  // A null pattern matches each file, and the recursive listing gives names relative to the folder
  // asked for.
  EXPECT_EQ(CZetoAppFile::GetLocalFiles(dir.Path() + "/x", nullptr, true, names), 0);
  EXPECT_EQ(names, (std::list<std::string>{"y/z/a.ini", "y/z/b.ini", "y/z/c.txt"}));
  EXPECT_NE(CZetoAppFile::GetLocalFiles(dir.Path() + "/none", nullptr, false, names), 0);

  // The stale entry shows that GetMatchFile replaces the list. It gives full paths, and a pattern
  // without matches is still a success with an empty list.
  std::list<std::string> matches = {"stale"};
  EXPECT_TRUE(GetMatchFile((deep + "/*.ini").c_str(), matches));
  EXPECT_EQ(matches, (std::list<std::string>{deep + "/a.ini", deep + "/b.ini"}));
  EXPECT_TRUE(GetMatchFile((deep + "/*.none").c_str(), matches));
  EXPECT_TRUE(matches.empty());

  std::string proc;
  EXPECT_EQ(GetProcessPath(proc), 0u);
  EXPECT_EQ(proc.back(), '/');
  setenv("PROCESS_NAME", "inventory", 1);
  EXPECT_EQ(GetProcessName(), "inventory");
  // Comes last because the checks above need the root; without it the configuration file cannot be
  // named.
  unsetenv("APP_ROOT");
  EXPECT_NE(GetEmsCfgFile(cfg), 0u);
}

// Each case opens a file with one mode, writes to it if that worked, and then compares the result
// code and what is on disk.
TEST(VudoPath, AppFileModes) {
  tolva_test::TempDir dir;
  const std::string old = dir.File("old.txt");
  struct Case {
    const char* name;
    std::string file;
    int mode;
    bool makeFolder;
    int result;        // 0 or the system error
    const char* text;  // the file's text after writing "new", null: untouched or absent
  };
  const Case cases[] = {
      {"made, emptied", dir.File("a.txt"), 25, false, 0, "new"},
      {"replaced", old, 25, false, 0, "new"},
      {"appended without kTruncate", old, 9, false, 0, "oldnew"},
      {"missing without kCreate", dir.File("none.txt"), 17, false, ENOENT, nullptr},
      {"not for writing", old, 24, false, EINVAL, "old"},
      {"missing folder made", dir.Path() + "/m/n/b.txt", 25, true, 0, "new"},
      {"missing folder not made", dir.Path() + "/p/c.txt", 25, false, ENOENT, nullptr},
      {"a folder", dir.Path(), 25, false, EISDIR, nullptr},
  };
  for (const Case& c : cases) {
    // Restored for each case, since earlier ones empty or extend this file.
    tolva_test::WriteFile(old, "old");
    {
      // The inner block ends the object's life before the file is read, so that buffered text has
      // reached the disk.
      CZetoAppFile f(c.file, c.mode, 0, CProcID(178, 0), c.makeFolder);
      EXPECT_EQ(f.GetResult(), c.result) << c.name;
      EXPECT_EQ(f.GetOwner().GetProcType(), 178) << c.name;
      if (f.GetResult() == 0) f.GetStream() << "new";
    }
    if (c.text != nullptr) {
      EXPECT_EQ(tolva_test::ReadFile(c.file), c.text) << c.name;
    } else if (c.file != dir.Path()) {
      EXPECT_FALSE(tolva_test::FileExists(c.file)) << c.name;
    }
  }
}

TEST(VudoTrace, Channels) {
  // A null or empty name gives no channel, while asking twice for one name gives the same object,
  // so the pointers can be compared.
  EXPECT_EQ(GetDebugInterface(nullptr), nullptr);
  EXPECT_EQ(GetDebugInterface(""), nullptr);
  TEDebugInterface* a = GetDebugInterface("linkweave");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, GetDebugInterface("linkweave"));
  EXPECT_EQ(a->GetName(), "linkweave");
  EXPECT_NE(GetDefaultDebugInterface(), nullptr);
  EXPECT_NE(GetAlmDebugInterface(), GetDefaultDebugInterface());
  EXPECT_EQ(toString(nullptr), "NULL");
  TESimpleTimeGuard guard("scope");
  EXPECT_GE(guard.ElapsedMs(), 0);
}

TEST(MutexOperNE, AHeldNeRefusesAnotherGuardUntilReleased) {
  // Holds NEs 7 and 8 until the explicit release further down.
  VUDO_util::TEMutexOperNEGuard first({7, 8}, true);
  ASSERT_EQ(0u, first.GetErrorCode());
  {
    // One shared NE, 8, is enough to refuse the whole set.
    VUDO_util::TEMutexOperNEGuard second({8, 9}, true);
    EXPECT_EQ(VUDO_util::VUDO_ERR_NE_IN_OPERATION, second.GetErrorCode());
  }
  {
    VUDO_util::TEMutexOperNEGuard other({9}, true);  // the refused guard took nothing
    EXPECT_EQ(0u, other.GetErrorCode());
  }
  first.Release();
  // The same NEs can be taken again although the first guard object still exists: the release
  // counts, not the end of its life.
  VUDO_util::TEMutexOperNEGuard again({7, 8}, true);
  EXPECT_EQ(0u, again.GetErrorCode());
  first.Release();  // a second release frees nothing of the new holder's
  // Still refused, because NE 7 now belongs to the guard named again, and the repeated release
  // must not have freed it.
  VUDO_util::TEMutexOperNEGuard third({7}, true);
  EXPECT_EQ(VUDO_util::VUDO_ERR_NE_IN_OPERATION, third.GetErrorCode());
}
