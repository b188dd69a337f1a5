// Text, number and file helpers, and key-value files with their reload rule.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <list>
#include <string>
#include <vector>

#include "NstnUtil.h"
#include "TNReadCfg.h"
#include "TemporaTestEnv.h"
#include "TestSupport.h"
#include "ZetoClock.h"

using namespace NSTN_util;

namespace {

void SetMtime(const std::string& path, time_t t) {
  struct utimbuf times {
    t, t
  };
  ASSERT_EQ(0, utime(path.c_str(), &times));
}

TEST(NstnText, CsvCells) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"=SUM(A1)", "\t=SUM(A1)"},  // a formula is defused, not quoted
      {"@x", "\t@x"},
      {"+1", "\t+1"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},  // quotes doubled, whole text quoted
      {"-1,2", "\"\t-1,2\""},                // the tab inside the quotes
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {"  lead", "  lead"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, EncodeForCsvCell(c.in)) << c.in;
}

TEST(NstnText, NumberTexts) {
  struct Case {
    std::string text;
    bool isNumber;
    int value;
  };
  const Case cases[] = {
      {"123", true, 123}, {"0x1F", true, 31}, {"0x10", true, 16},       {"0X1f", true, 31},  {"0x1G", false, 0},
      {"12a", false, 0},  {"-5", false, -5},  {"-123", false, -123},    {"12z", false, 0},   {"x", true, 0},
      {"0X", true, 0},    {"", false, 0},     {"4294967295", true, -1}, {"12-3", false, -3}, {"0", true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.isNumber, isHexDecStr(c.text)) << c.text;
    EXPECT_EQ(c.value, HexDecStr2Int(c.text)) << c.text;
  }
  EXPECT_EQ(15, XDigitCharToInt('F'));
  EXPECT_EQ(0, XDigitCharToInt('g'));
  EXPECT_TRUE(isHexDecChar(16, 'a'));
  EXPECT_FALSE(isHexDecChar(10, 'a'));
  EXPECT_FALSE(isHexDecChar(8, '1'));
}

TEST(NstnText, ListsSplitsAndPaths) {
  std::string out = "old";
  NumListToStr(std::list<int>{5, 3, 5, 1}, out);
  EXPECT_EQ("1,3,5", out);
  NumListToStr(std::vector<int>{}, out);
  EXPECT_EQ("", out);

  std::string l = "L", r = "R";
  EXPECT_FALSE(SplitStrBySeparator("", "=", l, r));
  EXPECT_FALSE(SplitStrBySeparator("no separator", "=", l, r));
  EXPECT_EQ("L", l);
  EXPECT_TRUE(SplitStrBySeparator("  key  =  a=b ", "=", l, r));
  EXPECT_EQ("key", l);
  EXPECT_EQ("a=b", r);
  EXPECT_TRUE(SplitStrBySeparator(" text ", "", l, r));
  EXPECT_EQ("", l);
  EXPECT_EQ("text", r);

  std::string path = "  C:\\oss\\etc\\file.cfg \t";
  ConvertPathSplit(path);
  EXPECT_EQ("C:/oss/etc/file.cfg", path);
}

TEST(NstnText, FilesTimesAndFolderSizes) {
  tolva_test::TempDir dir;
  tolva_test::WriteFile(dir.File("a"), "12345");
  ::mkdir(dir.File("sub").c_str(), 0755);
  tolva_test::WriteFile(dir.File("sub/b"), "123");
  ::mkdir(dir.File("sub/deeper").c_str(), 0755);
  tolva_test::WriteFile(dir.File("sub/deeper/c"), "1");
  EXPECT_TRUE(IsFile(dir.File("a")));
  EXPECT_FALSE(IsFile(dir.File("sub")));
  EXPECT_FALSE(IsFile(dir.File("missing")));
  SetMtime(dir.File("a"), 1700000000);
  EXPECT_EQ(1700000000, GetModifyFileUTCTime(dir.File("a")));
  EXPECT_EQ(0, GetModifyFileUTCTime(dir.File("missing")));

  double total = 0;
  unsigned int count = 0;
  EXPECT_EQ(0, CheckFolerSize(dir.Path(), total, count, 100));
  EXPECT_EQ(9.0, total);
  EXPECT_EQ(5u, count);  // a, sub, sub/b, sub/deeper, sub/deeper/c

  // Limit 0: the top folder is listed and its files counted, sub-folders not
  // entered.
  ttest::TraceTap tap;
  total = 0;
  count = 0;
  EXPECT_EQ(0, CheckFolerSize(dir.Path(), total, count, 0));
  EXPECT_EQ(5.0, total);
  EXPECT_EQ(2u, count);
  EXPECT_EQ(1u, tap.Matching("NmlTrace:not return").size());
  count = 1;
  EXPECT_EQ(-1, CheckFolerSize(dir.Path(), total, count, 0));
  EXPECT_NE(0, CheckFolerSize(dir.File("missing"), total, count = 0, 10));
  EXPECT_EQ(1u, tap.Matching("ZETOFileUtil getFileList Failed!").size());
}

TEST(KeyValueFile, FormatOfTheLines) {
  tolva_test::TempDir dir;
  const std::string file = dir.File("kv.cfg");
  tolva_test::WriteFile(file, "a = 1\n# a = 2\n\n  \n  #b=3\nc=x=y\n[common]\nd = v # not a comment\na=4\n");
  ttest::TraceTap tap;
  std::map<std::string, std::string> items{{"kept", "1"}};
  EXPECT_EQ(0, ReadCfgItemFromFile(file, items));
  EXPECT_EQ((std::map<std::string, std::string>{{"kept", "1"}, {"a", "4"}, {"c", "x=y"}, {"d", "v # not a comment"}}),
            items);
  EXPECT_EQ(1u, tap.Matching(" TNReadCfg_SplitStrBySeparator ([common]) error! ").size());
  EXPECT_EQ(-1, ReadCfgItemFromFile(dir.File("missing"), items));
  EXPECT_EQ(1u, tap.Matching("ReadCfgItemFromFile1 Open file(").size());

  // A line longer than 1022 characters ends the reading.
  tolva_test::WriteFile(file, "k=" + std::string(1100, 'v') + "\nafter=1\n");
  items.clear();
  EXPECT_EQ(0, ReadCfgItemFromFile(file, items));
  EXPECT_EQ(1020u, items["k"].size());
  EXPECT_EQ(0u, items.count("after"));
}

TEST(KeyValueFile, NumbersAndTexts) {
  tolva_test::TempDir dir;
  const std::string file = dir.File("kv.cfg");
  tolva_test::WriteFile(file, "hex=0x1A\nneg=-5\ndec=10\n");
  TNReadCfg cfg;
  // The answer is about the path as given; the name kept is trimmed.
  EXPECT_FALSE(cfg.SetFileName("  " + file + " "));
  EXPECT_EQ(file, cfg.GetFileName());
  int n = 7;
  EXPECT_TRUE(cfg.GetItemValue("hex", n));
  EXPECT_EQ(26, n);
  EXPECT_TRUE(cfg.GetItemValue("dec", n));
  EXPECT_EQ(10, n);
  EXPECT_FALSE(cfg.GetItemValue("neg", n));
  EXPECT_EQ(10, n);
  std::string s;
  EXPECT_TRUE(cfg.GetItemValue("neg", s));
  EXPECT_EQ("-5", s);
  EXPECT_FALSE(cfg.GetItemValue("absent", s));
}

class ReloadTest : public ::testing::Test {
 protected:
  void SetUp() override { zeto::SetClock(&m_clock); }
  void TearDown() override { zeto::SetClock(nullptr); }
  void Advance(int s) { m_clock.Advance(std::chrono::seconds(s)); }
  zeto::ManualClock m_clock;
};

TEST_F(ReloadTest, ReloadedOnlyAfter300SecondsAndAChangedTime) {
  tolva_test::TempDir dir;
  const std::string file = dir.File("kv.cfg");
  tolva_test::WriteFile(file, "v=1\n");
  SetMtime(file, 1000);
  TNReadCfg cfg;
  cfg.SetFileName(file);
  int v = 0;
  EXPECT_TRUE(cfg.GetItemValue("v", v));  // the first use loads
  EXPECT_EQ(1, v);

  tolva_test::WriteFile(file, "v=2\n");
  SetMtime(file, 1010);
  Advance(10);
  EXPECT_TRUE(cfg.GetItemValue("v", v));
  EXPECT_EQ(1, v);  // no check due yet
  Advance(290);     // 300 s since the last due check: still not more than 300
  EXPECT_TRUE(cfg.GetItemValue("v", v));
  EXPECT_EQ(1, v);
  Advance(1);
  EXPECT_TRUE(cfg.GetItemValue("v", v));
  EXPECT_EQ(2, v);

  // Changed content with the same time is not read.
  tolva_test::WriteFile(file, "v=3\n");
  SetMtime(file, 1010);
  Advance(301);
  EXPECT_TRUE(cfg.GetItemValue("v", v));
  EXPECT_EQ(2, v);

  // Deleted: the old values stay, the three open errors are traced; back with
  // a new time, it is read at the next due check.
  ttest::TraceTap tap;
  ASSERT_EQ(0, ::unlink(file.c_str()));
  Advance(301);
  EXPECT_TRUE(cfg.GetItemValue("v", v));
  EXPECT_EQ(2, v);
  EXPECT_EQ(1u, tap.Matching("ReadCfgItemFromFile1 Open file(").size());
  EXPECT_EQ(1u, tap.Matching("LoadCfgItemFromFile Open file(").size());
  EXPECT_EQ(1u, tap.Matching("LoadCfgFileContent Open file(").size());
  tolva_test::WriteFile(file, "v=4\n");
  SetMtime(file, 2000);
  Advance(301);
  EXPECT_TRUE(cfg.GetItemValue("v", v));
  EXPECT_EQ(4, v);
}

TEST_F(ReloadTest, AFileThatDoesNotExistYet) {
  tolva_test::TempDir dir;
  const std::string file = dir.File("later.cfg");
  ttest::TraceTap tap;
  TNReadCfg cfg;
  EXPECT_FALSE(cfg.SetFileName(file));
  int v = 0;
  EXPECT_FALSE(cfg.GetItemValue("v", v));
  EXPECT_TRUE(tap.Lines().empty());  // nothing traced for a file never seen
  tolva_test::WriteFile(file, "v=9\n");
  Advance(301);
  EXPECT_TRUE(cfg.GetItemValue("v", v));
  EXPECT_EQ(9, v);
}

TEST(KeyValueFileReload, TheFirstUseLoadsAlsoInTheFirst300SecondsOfTheHostClock) {
  // The host clock counts from the machine's start: 200 s after it, a fresh
  // object still loads at its first lookup.
  zeto::ManualClock clock(zeto::ManualClock::time_point(std::chrono::seconds(200)));
  zeto::SetClock(&clock);
  tolva_test::TempDir dir;
  const std::string file = dir.File("early.cfg");
  tolva_test::WriteFile(file, "v=5\n");
  TNReadCfg cfg;
  cfg.SetFileName(file);
  int v = 0;
  EXPECT_TRUE(cfg.GetItemValue("v", v));
  EXPECT_EQ(5, v);
  zeto::SetClock(nullptr);
}

}  // namespace
