#include "ZetoOS.h"
#include "HFS.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <string>

#include "TestSupport.h"
#include "ZETOCommonUtils.h"
#include "ZETOFileUtil.h"
#include "UTF8_fstream.h"
#include "ZetoTZone.h"

using tolva_test::TempDir;
using tolva_test::WriteFile;

namespace {
int KeepAll(const struct dirent* e) {
  std::string n = e->d_name;
  return n != "." && n != "..";
}
}  // namespace

TEST(ZetoOS, FileCallsWorkAndReportErrno) {
  TempDir dir;
  const std::string a = dir.File("a.txt"), b = dir.File("b.txt"), sub = dir.File("sub");
  WriteFile(a, "x");
  EXPECT_EQ(0, ZETO_OS::access(a.c_str(), 0, "UTF-8"));
  EXPECT_EQ(0, ZETO_OS::rename(a.c_str(), b.c_str(), -1, "UTF-8"));
  EXPECT_NE(0, ZETO_OS::access(a.c_str(), 0, "UTF-8"));
  struct stat st;
  ASSERT_EQ(0, ZETO_OS::stat(b.c_str(), &st, "utf8"));
  EXPECT_FALSE(st.st_mode & 040000);
  EXPECT_EQ(0, ZETO_OS::mkdir(sub.c_str(), 0755, "UTF-8"));
  ASSERT_EQ(0, ZETO_OS::stat(sub.c_str(), &st, "UTF-8"));
  EXPECT_TRUE(st.st_mode & 040000);
  EXPECT_NE(0, ZETO_OS::mkdir(sub.c_str(), 0755, "UTF-8"));
  EXPECT_EQ(EEXIST, errno);

  struct dirent** entries = nullptr;
  int n = ZETO_OS::scandir(dir.Path().c_str(), &entries, KeepAll, nullptr, "UTF-8");
  ASSERT_EQ(2, n);
  std::set<std::string> names;
  for (int i = 0; i < n; ++i) {
    names.insert(entries[i]->d_name);
    free(entries[i]);
  }
  free(entries);
  EXPECT_EQ((std::set<std::string>{"b.txt", "sub"}), names);

  DIR* d = ZETO_OS::opendir(dir.Path().c_str(), "UTF-8");
  ASSERT_NE(nullptr, d);
  struct dirent entry, *result = nullptr;
  int count = 0;
  while (ZETO_OS::readdir_r(d, &entry, &result) == 0 && result != nullptr && count < 10) ++count;
  EXPECT_EQ(4, count);  // ".", "..", b.txt, sub
  EXPECT_EQ(0, ZETO_OS::closedir(d));

  EXPECT_EQ(0, ZETO_OS::rmdir(sub.c_str(), "UTF-8"));
  EXPECT_EQ(0, ZETO_OS::unlink(b.c_str(), "UTF-8"));
  EXPECT_NE(0, ZETO_OS::unlink(b.c_str(), "UTF-8"));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_LT(ZETO_OS::scandir(dir.File("missing").c_str(), &entries, KeepAll, nullptr, "UTF-8"), 0);
  EXPECT_EQ(nullptr, entries);
}

TEST(ZetoOS, OnlyUtf8IsAccepted) {
  TempDir dir;
  const std::string f = dir.File("f");
  WriteFile(f, "x");
  struct stat st;
  for (const char* enc : {"GBK", "ISO-8859-1", "", static_cast<const char*>(nullptr)}) {
    errno = 0;
    EXPECT_NE(0, ZETO_OS::stat(f.c_str(), &st, enc));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_NE(0, ZETO_OS::unlink(f.c_str(), enc));
  }
  EXPECT_EQ(0, ZETO_OS::access(f.c_str(), 0, "UTF-8"));
}

TEST(ZETOCommonUtils, TracePathFollowsAppRoot) {
  setenv("APP_ROOT", "/opt/app//", 1);
  EXPECT_EQ("/opt/app/var/log", ZETOCommonUtils::getTracePath());
  unsetenv("APP_ROOT");
  EXPECT_EQ("/tmp/tolva/var/log", ZETOCommonUtils::getTracePath());
  EXPECT_FALSE(ZETOCommonUtils::getHostName().empty());
}

TEST(ZetoOS, ListDirGivesEntriesWithTheirKind) {
  tolva_test::TempDir dir;
  ASSERT_EQ(0, ZETO_OS::mkdir(dir.File("sub").c_str(), 0755, "UTF-8"));
  tolva_test::WriteFile(dir.File("file.txt"), "x");
  ASSERT_EQ(0, ::symlink("nowhere", dir.File("dangling").c_str()));  // cannot be stat'ed: left out
  std::vector<ZETO_OS::DirEntry> entries;
  ASSERT_TRUE(ZETO_OS::ListDir(dir.Path(), entries));
  std::map<std::string, std::pair<bool, bool>> kinds;
  for (const auto& e : entries) kinds[e.name] = {e.isDir, e.isFile};
  EXPECT_EQ(kinds, (std::map<std::string, std::pair<bool, bool>>{{"sub", {true, false}}, {"file.txt", {false, true}}}));
  EXPECT_FALSE(ZETO_OS::ListDir(dir.File("missing"), entries));
}

TEST(ZETOFileUtil, PathKindsSizesAndListings) {
  tolva_test::TempDir dir;
  ASSERT_EQ(0, ZETO_OS::mkdir(dir.File("sub").c_str(), 0755, "UTF-8"));
  tolva_test::WriteFile(dir.File("b.txt"), "12345");
  tolva_test::WriteFile(dir.File("a.txt"), "");
  EXPECT_EQ(ZETOFileUtil::PATH_FILE, ZETOFileUtil::isDir(dir.File("b.txt"), "UTF-8"));
  EXPECT_EQ(ZETOFileUtil::PATH_DIR, ZETOFileUtil::isDir(dir.File("sub"), "UTF-8"));
  EXPECT_EQ(ZETOFileUtil::PATH_NONE, ZETOFileUtil::isDir(dir.File("missing"), "UTF-8"));
  EXPECT_EQ(ZETOFileUtil::PATH_NONE, ZETOFileUtil::isDir(dir.File("b.txt"), "GBK"));
  EXPECT_EQ(5, ZETO_OS::filesize(dir.File("b.txt").c_str(), "UTF-8"));
  EXPECT_EQ(-1, ZETO_OS::filesize(dir.File("missing").c_str(), "UTF-8"));

  std::list<ZETOFileUtil::FileEntry> entries;
  ASSERT_EQ(0, ZETOFileUtil::getFileList(dir.Path(), entries, 1, 0, "UTF-8"));
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name + (e.isDir ? "/" : ""));
  EXPECT_EQ((std::vector<std::string>{"a.txt", "b.txt", "sub/"}), names);
  EXPECT_EQ(dir.File("a.txt"), entries.front().path);
  ASSERT_EQ(0, ZETOFileUtil::getFileList(dir.Path(), entries, 1, 2, "UTF-8"));
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ("sub", entries.front().name);
  EXPECT_EQ(ENOENT, ZETOFileUtil::getFileList(dir.File("missing"), entries, 0, 0, "UTF-8"));
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(ENOTDIR, ZETOFileUtil::getFileList(dir.File("b.txt"), entries, 0, 0, "UTF-8"));
}

TEST(ZETOCommonUtilsSql, EscapingForQuotedValuesAndLikePatterns) {
  EXPECT_EQ("o''brien ''x''", ZETOCommonUtils::transDBUpdateString("o'brien 'x'"));
  EXPECT_EQ("100\\%\\_a\\\\b", ZETOCommonUtils::transDBSearchString("100%_a\\b"));
  EXPECT_EQ("\\", ZETOCommonUtils::getEscapeString());
}

namespace {
time_t FixedTZoneNow() { return 1593561600; }  // 2020-07-01 00:00:00 UTC
}  // namespace

TEST(ZETOCommonUtilsBase64, DecodesPaddedTextAndRefusesTheRest) {
  struct {
    const char* in;
    bool ok;
    std::string out;
  } cases[] = {{"", true, ""},
               {"TQ==", true, "M"},
               {"TWE=", true, "Ma"},
               {"TWFu", true, "Man"},
               {"TW\nFu\r\n IA==", true, "Man "},
               {"AP8A", true, std::string("\0\xff\0", 3)},
               {"TWF", false, ""},
               {"TQ=A", false, ""},
               {"T*==", false, ""},
               {"T===", false, ""}};
  for (const auto& c : cases) {
    std::string out = "x";
    EXPECT_EQ(c.ok, ZETOCommonUtils::base64Decode(c.in, out)) << c.in;
    EXPECT_EQ(c.out, out) << c.in;
  }
}

TEST(ZetoTZone, ServerTimesAndConversions) {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  ZetoTZone::SetNowSource(&FixedTZoneNow);
  ZetoTime local, utc;
  ASSERT_EQ(0, ZetoTZone::getServerLocalTime(local));
  EXPECT_EQ(7200, local.zone);
  EXPECT_EQ(1, local.dst);
  EXPECT_EQ(2, local.hour);
  ASSERT_EQ(0, ZetoTZone::getServerUTCTime(utc));
  EXPECT_EQ(0, utc.hour);
  EXPECT_EQ(0, utc.zone);
  EXPECT_EQ(1593561600, ZetoTZone::toLongTime(utc));
  ZetoTime back = ZetoTZone::toZetoTime(1593561600);
  EXPECT_EQ(2020, back.year);
  EXPECT_EQ(7, back.month);
  utc.zone = -12600;  // 03:30 west
  utc.dst = 0;
  ZetoTime moved;
  ASSERT_EQ(0, ZetoTZone::instance()->getLocalTime(utc, moved));
  EXPECT_EQ(30, moved.day);
  EXPECT_EQ(20, moved.hour);
  EXPECT_EQ(30, moved.minute);
  ZetoTime bad;
  bad.month = 13;
  EXPECT_EQ(-1, ZetoTZone::toLongTime(bad));
  EXPECT_EQ(-1, ZetoTZone::instance()->getLocalTime(bad, moved));
  ZetoTZone::SetNowSource(nullptr);
  setenv("TZ", "UTC0", 1);
  tzset();
}

TEST(ZETOCommonUtils, Base64EncodeRoundTrips) {
  for (const std::string& s : {std::string(), std::string("f"), std::string("fo"), std::string("foo"),
                               std::string("foob"), std::string("\0\xff\x10", 3)}) {
    std::string back;
    ASSERT_TRUE(ZETOCommonUtils::base64Decode(ZETOCommonUtils::base64Encode(s), back));
    EXPECT_EQ(s, back);
  }
  EXPECT_EQ("Zm9vYg==", ZETOCommonUtils::base64Encode("foob"));
}

TEST(HFS, StreamsAndCallsGiveTheErrnoOfAFailure) {
  tolva_test::TempDir dir;
  const std::string f = dir.File("a.bin");
  {
    HFS::fstream out(f.c_str(), std::ios::out | std::ios::binary, "UTF-8");
    ASSERT_TRUE(out.is_open());
    out << "abc";
  }
  HFS::ifstream in(f.c_str(), std::ios::binary, "utf8");
  ASSERT_TRUE(in.is_open());
  std::string text;
  in >> text;
  EXPECT_EQ("abc", text);
  HFS::ifstream latin(f.c_str(), std::ios::binary, "ISO-8859-1");
  EXPECT_FALSE(latin.is_open());
  EXPECT_TRUE(latin.fail());
  struct stat st;
  EXPECT_EQ(0, HFS::stat(f.c_str(), &st, "UTF-8"));
  EXPECT_EQ(3, st.st_size);
  EXPECT_EQ(0, HFS::access(f.c_str(), F_OK, "UTF-8"));
  EXPECT_EQ(0, HFS::unlink(f.c_str(), "UTF-8"));
  EXPECT_EQ(ENOENT, HFS::access(f.c_str(), F_OK, "UTF-8"));
  EXPECT_EQ(ENOENT, HFS::stat(f.c_str(), &st, "UTF-8"));
  EXPECT_EQ(ENOENT, HFS::unlink(f.c_str(), "UTF-8"));
  EXPECT_EQ(EINVAL, HFS::access(dir.Path().c_str(), F_OK, "GBK"));
}

TEST(HFS, MkdirAllMakesEveryMissingFolder) {
  tolva_test::TempDir dir;
  const std::string deep = dir.File("a/b/c");
  EXPECT_EQ(nullptr, HFS::opendir(deep.c_str(), "UTF-8"));
  ASSERT_EQ(0, HFS::mkdir_all(deep.c_str(), 0755, "UTF-8"));
  DIR* d = HFS::opendir(deep.c_str(), "UTF-8");
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(0, HFS::closedir(d));
  struct stat st;
  ASSERT_EQ(0, HFS::stat(dir.File("a/b").c_str(), &st, "UTF-8"));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(0, HFS::mkdir_all(deep.c_str(), 0755, "UTF-8")) << "a folder that is there is fine";
  {
    HFS::fstream file(dir.File("f").c_str(), std::ios::out, "UTF-8");
  }
  EXPECT_EQ(ENOTDIR, HFS::mkdir_all(dir.File("f/x").c_str(), 0755, "UTF-8"));
  EXPECT_EQ(EINVAL, HFS::mkdir_all(deep.c_str(), 0755, "GBK"));
  EXPECT_EQ(nullptr, HFS::opendir(deep.c_str(), "GBK"));
}

TEST(UTF8Streams, AnInputStreamSkipsTheByteOrderMarkOnly) {
  TempDir dir;
  struct Case {
    const char* content;
    const char* firstLine;
  };
  for (Case c : {Case{"\xEF\xBB\xBF" "1001=Disk full\n", "1001=Disk full"}, Case{"1001=x\n", "1001=x"},
                 Case{"\xEF\xBBx\n", "\xEF\xBBx"}, Case{"", ""}}) {
    const std::string path = dir.File("t.txt");
    WriteFile(path, c.content);
    UTF8_ifstream in(path.c_str(), std::ios::in, 438);
    ASSERT_TRUE(in.is_open());
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(c.firstLine, line) << c.content;
  }
  UTF8_ifstream missing(dir.File("none.txt"));
  EXPECT_FALSE(missing.is_open());
}

TEST(UTF8Streams, AnOutputStreamTruncatesAndCreatesWithItsPermission) {
  TempDir dir;
  const mode_t old = ::umask(022);
  struct Case {
    const char* name;
    int perm;
    mode_t expected;  // after the umask 022
  };
  for (Case c : {Case{"a.cfg", 0666, 0644}, Case{"b.cfg", 0600, 0600}, Case{"c.cfg", 0640, 0640}}) {
    const std::string path = dir.File(c.name);
    WriteFile(path, "an old and longer text\n");
    ::chmod(path.c_str(), static_cast<mode_t>(c.perm));
    {
      UTF8_ofstream out(path, std::ios::out | std::ios::trunc, c.perm);
      ASSERT_TRUE(out.good()) << c.name;
      out << "new\n";
    }
    EXPECT_EQ("new\n", tolva_test::ReadFile(path)) << c.name << ": the old text is gone";
    const std::string fresh = dir.File(std::string("fresh_") + c.name);
    {
      UTF8_ofstream out(fresh, std::ios::out | std::ios::trunc, c.perm);
      ASSERT_TRUE(out.good()) << c.name;
    }
    struct stat st {};
    ASSERT_EQ(0, ::stat(fresh.c_str(), &st));
    EXPECT_EQ(c.expected, st.st_mode & 0777) << c.name;
  }
  ::umask(old);
  UTF8_ofstream nowhere(dir.File("no/such/folder.cfg"));
  EXPECT_FALSE(nowhere.good());
}

TEST(ZETOCommonUtils, Str2WstrDecodesUtf8AndMarksBadBytes) {
  struct Case {
    std::string in;
    std::wstring out;
  };
  for (const Case& c : {Case{"", L""}, Case{"abc", L"abc"}, Case{"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
                        Case{"\xE2\x82\xAC", L"\u20AC"}, Case{"\xF0\x9F\x98\x80", std::wstring(1, wchar_t(0x1F600))},
                        Case{"a\xFF" "b", L"a\uFFFDb"}, Case{"\xC3", L"\uFFFD"}}) {
    EXPECT_EQ(c.out, ZETOCommonUtils::STR2WSTR(c.in)) << c.in;
  }
}
