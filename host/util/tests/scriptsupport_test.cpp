// Script value numbers, the script progress, the NM version line, language
// resources and the code-set helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "TELangResMgr.h"
#include "TestSupport.h"
#include "VUDOCodeSet.h"
#include "VUDOScriptProgress.h"
#include "VUDOScriptResult.h"
#include "VUDOScriptValue.h"

namespace {

// Each mkdir makes a single level, so parents have to come before children. Results are not
// checked here.
void MakeDirs(const std::string& root) {
  mkdir((root + "/etc").c_str(), 0755);
  mkdir((root + "/etc/conf").c_str(), 0755);
  mkdir((root + "/etc/conf/locale").c_str(), 0755);
}

TEST(ScriptSupport, ValuesVersionAndResources) {
  tolva_test::TempDir dir;
  // The lookups below read their files under APP_ROOT, so it has to be set before the first of
  // them.
  setenv("APP_ROOT", dir.Path().c_str(), 1);
  MakeDirs(dir.Path());
  int n = 5;
  // No value file exists yet: the lookup fails and n keeps its 5.
  EXPECT_EQ(-1, VUDO_script::ValueS2C("curscriptencoding", n, "encoding"));
  EXPECT_EQ(5, n);
  // The key in the file is the group, a dot and the name. The file appears only after a failed
  // lookup, so a miss must not be remembered.
  tolva_test::WriteFile(dir.File("etc/conf/script_value.cfg"), "encoding.curscriptencoding = 2\n");
  EXPECT_EQ(0, VUDO_script::ValueS2C("curscriptencoding", n, "encoding"));
  EXPECT_EQ(2, n);
  EXPECT_EQ(-1, VUDO_script::ValueS2C("other", n, "encoding"));

  std::ostringstream os;
  VUDO_script::WriteNMVersion(os);
  EXPECT_EQ("//{{nm_version=unknown}}\n", os.str());
  tolva_test::WriteFile(dir.File("etc/conf/ems.cfg"), "nm_version = V2.1\n");
  EXPECT_EQ("V2.1", VUDO_script::GetNMVersion());

  // K2 stands in both files and the value of b.res wins, while K1 from a.res stays available. An
  // unknown key gives an empty text.
  tolva_test::WriteFile(dir.File("etc/conf/locale/a.res"), "K1 = first\nK2 = from a\n");
  tolva_test::WriteFile(dir.File("etc/conf/locale/b.res"), "K2 = from b\n");
  VUDO_util::TELangResMgr* res = VUDO_util::TELangResMgr::Instance();
  EXPECT_EQ("first", res->GetResourceStr("K1"));
  EXPECT_EQ("from b", res->GetResourceStr("K2")) << "later files override";
  EXPECT_EQ("", res->GetResourceStr("K3"));
  // The environment belongs to the whole process; later tests must not look in this temporary
  // directory.
  unsetenv("APP_ROOT");
}

// The gauge is shared state, hence the reset first. Steps add up and the sum is clamped: 40 + 70 =
// 110 becomes 99, then 99 - 200 = -101 becomes 0.
TEST(ScriptSupport, ProgressStaysWithin0And99) {
  VUDO_script::ResetIncreaseGauge();
  VUDO_script::SendIncreaseGauge(40);
  VUDO_script::SendIncreaseGauge(70, "more");
  EXPECT_EQ(99, VUDO_script::GetIncreaseGauge());
  VUDO_script::SendIncreaseGauge(-200);
  EXPECT_EQ(0, VUDO_script::GetIncreaseGauge());
}

TEST(CodeSet, Utf8ToUnits) {
  struct Case {
    std::string in;
    std::vector<unsigned short> units;
    uint32_t consumed;
  };
  // For the pair, U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its
  // lower ten, 0x200, give 0xDE00. In the malformed rows each bad byte yields one 0xFFFD.
  const Case cases[] = {
      {"ab", {'a', 'b'}, 2},
      {"\xc3\xa9\xe4\xb8\xad", {0xE9, 0x4E2D}, 5},
      {"\xf0\x9f\x98\x80", {0xD83D, 0xDE00}, 4},  // a surrogate pair
      {"\xff"
       "a",
       {0xFFFD, 'a'},
       2},                                // a stray byte
      {"\xc0\x80", {0xFFFD, 0xFFFD}, 2},  // an overlong form
      {"\xe4\xb8", {0xFFFD, 0xFFFD}, 2},  // cut short
  };
  for (const Case& c : cases) {
    unsigned short out[8] = {0};
    // The result packs two counts: bytes consumed in the low 32 bits, units written in the high
    // 32.
    const uint64_t r = VUDO_util::utf8_unicode(out, c.in.data(), 8, static_cast<int>(c.in.size()));
    EXPECT_EQ(c.consumed, static_cast<uint32_t>(r)) << c.in;
    ASSERT_EQ(c.units.size(), r >> 32) << c.in;
    EXPECT_EQ(c.units, std::vector<unsigned short>(out, out + c.units.size())) << c.in;
  }
  unsigned short one[1];
  const std::string emoji = "\xf0\x9f\x98\x80";
  // Zero in both halves: nothing is consumed and no half of a pair is reported as written.
  EXPECT_EQ(0u, VUDO_util::utf8_unicode(one, emoji.data(), 1, 4)) << "a pair does not fit one unit";

  std::string out;
  ASSERT_TRUE(ZETOGlobalUtils::ZETOCodeSetConvert("GB2312", "UTF-8", "\xd6\xd0\xce\xc4", out));
  EXPECT_EQ("\xe4\xb8\xad\xe6\x96\x87", out);
  ASSERT_TRUE(ZETOGlobalUtils::ZETOCodeSetConvert("UTF-8", "ISO-8859-1", "caf\xc3\xa9", out));
  EXPECT_EQ("caf\xe9", out);
  // This character has no Latin-1 form. The failure also empties out, which still held the
  // previous result.
  EXPECT_FALSE(ZETOGlobalUtils::ZETOCodeSetConvert("UTF-8", "ISO-8859-1", "\xe4\xb8\xad", out));
  EXPECT_TRUE(out.empty());
  // Each ASCII letter becomes two bytes, so the output is twice the input, with no byte order mark
  // added.
  const std::string big(100000, 'x');
  ASSERT_TRUE(ZETOGlobalUtils::ZETOCodeSetConvert("UTF-8", "UTF-16LE", big, out));
  EXPECT_EQ(200000u, out.size());

  // The local code set is the locale's: a Latin-1 locale gets Latin-1 bytes.
  const char* saved = std::getenv("LC_ALL");
  // Copied because a later setenv may invalidate the text getenv pointed to; afterwards saved
  // serves only to tell unset from empty.
  const std::string before = saved != nullptr ? saved : "";
  // The code set is the part between the dot and the "@" modifier.
  setenv("LC_ALL", "de_DE.ISO-8859-1@euro", 1);
  EXPECT_EQ("ISO-8859-1", ZETOGlobalUtils::LocalCodeSet());
  ASSERT_TRUE(ZETOGlobalUtils::UTF8TOLOC("caf\xc3\xa9", out));
  EXPECT_EQ("caf\xe9", out);
  EXPECT_FALSE(ZETOGlobalUtils::UTF8TOLOC("\xe4\xb8\xad", out));
  // "C" names no code set, and the answer is then UTF-8.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ("UTF-8", ZETOGlobalUtils::LocalCodeSet());
  if (saved != nullptr)
    setenv("LC_ALL", before.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

}  // namespace
