// Configuration items from a cfgitem.cfg fixture, the sectioned file reader
// and the folder creator.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "NETPUrlTable.h"
#include "StaticLockSingletonTest.h"
#include "TNCfgMgr.h"
#include "TNFolderCreater.h"
#include "TNSectionCfgFileReader.h"
#include "UtilTestLog.h"

using ns_utility::TNCfgMgr;
using ns_utility::TNFolderCreater;
using ns_utility::TNSectionCfgFileReader;

namespace {

// An int row holds name, source file, default, minimum and maximum; bool and string rows stop at
// the default. Several rows are cut short or malformed on purpose, and "dup" stands in two
// sections that name different source files.
const char* const kCfgItems =
    "# items of the test process\n"
    "[int]\n"
    "i_500   conf/a.cfg 10 1 100\n"
    "i_100   conf/a.cfg 10 1 100\n"
    "i_1     conf/a.cfg 10 1 100\n"
    "i_gone  conf/a.cfg 42 1 100   # key missing from the source: default\n"
    "i_wrong conf/a.cfg 10 100 1   # an empty range never admits the source value\n"
    "i_bad   conf/a.cfg ten 1 100\n"
    "i_short conf/a.cfg\n"
    "i_half  conf/a.cfg 10 -5\n"
    "i_name\n"
    "dup     conf/a.cfg 5 0 10\n"
    "[bool]\n"
    "b_missing conf/a.cfg 1\n"
    "b_seven   conf/a.cfg 0\n"
    "b_zero    conf/a.cfg 1\n"
    "b_word    conf/a.cfg yes\n"
    "b_nodef   conf/a.cfg\n"
    "[string]\n"
    "s_two     conf/a.cfg \"dflt\"\n"
    "s_empty   conf/none.cfg \"\"\n"
    "s_hash    conf/none.cfg \"ab#cd\"\n"
    "s_def     conf/none.cfg \"fallback word\"\n"
    "s_noquote conf/a.cfg dflt\n"
    "dup       conf/b.cfg \"x\"\n"
    "[other]\n"
    "o_item conf/a.cfg 1\n";

// Content of conf/a.cfg, keyed by item name. It has no i_gone or b_missing, so those two must show
// their defaults, and i_500 exceeds its maximum of 100.
const char* const kSource =
    "i_500 = 500\ni_100 = 100\ni_1 = 1\ni_wrong = 50\ni_bad = 7\ndup = 3\n"
    "b_seven = 7\nb_zero = 0\nb_word = 0\ns_two = w1 w2\n"
    "i_half = -2\nb_nodef = 1\ns_noquote = fromsource\n";

// Writes the item table and its source files under the test root and hands each test the manager.
// Nothing is loaded yet: a test calls LoadCfgFile itself, with the folder that holds cfgitem.cfg.
class CfgItems : public ::testing::Test {
 protected:
  void SetUp() override {
    utiltest::Write("conf/a.cfg", kSource);
    utiltest::Write("conf/b.cfg", "dup = hello\n");
    utiltest::Write("procA/cfgitem.cfg", kCfgItems);
    m = TNCfgMgr::Instance();
    ASSERT_NE(nullptr, m);
  }
  // Dropping the manager keeps one test's items from reaching the next. The call is static, so it
  // also works after a test has destroyed the manager itself.
  void TearDown() override { TNCfgMgr::Destroy(); }
  TNCfgMgr* m = nullptr;
};

TEST_F(CfgItems, FixtureTable) {
  ASSERT_TRUE(m->LoadCfgFile(utiltest::Root() + "/procA"));
  struct Case {
    const char* name;
    const char* text;  // nullptr: absent
  };
  // Expected text of each item after the load. For example, i_100 has source value 100 within
  // 1..100 and keeps it, while i_500 falls back to 10.
  const Case cases[] = {
      {"i_500", "10"},  // out of range: the default
      {"i_100", "100"},      {"i_1", "1"},           {"i_gone", "42"}, {"i_wrong", "10"},
      // A line read in part keeps the fields read and resets the rest
      // (default, minimum and maximum 0); its source is read all the same.
      {"i_bad", "0"},                                                    // 7 lies outside 0..0
      {"i_short", "0"},      {"i_name", "0"},
      {"i_half", "-2"},                                                  // -5..0 admits the source's -2
      {"b_missing", "1"},    {"b_seven", "1"},       {"b_zero", "0"},  {"b_word", "0"},  // read from its source
      {"b_nodef", "1"},                                                  // no default: the source's 1
      {"s_two", "w1"},                                                   // first word only
      {"s_empty", ""},       {"s_hash", "ab"},                           // "#" starts a comment, also inside quotes
      {"s_def", "fallback"}, {"s_noquote", "fromsource"}, {"dup", "hello"},  // the string section is read after
                                                                              // the int section
      {"o_item", nullptr},                                               // unknown section
  };
  for (const Case& c : cases) {
    if (c.text == nullptr) {
      // An absent item cannot be told from an empty one by its text: both read as "".
      EXPECT_EQ("", m->GetCfgParamAsString(c.name)) << c.name;
      EXPECT_EQ(5, m->GetCfgParam(c.name, 5, 100)) << c.name << " absent gives the minimum";
      EXPECT_FALSE(m->IsCfgParamEnable(c.name)) << c.name;
    } else {
      EXPECT_EQ(c.text, m->GetCfgParamAsString(c.name)) << c.name;
    }
  }

  // Reading back.
  EXPECT_TRUE(m->IsCfgParamEnable("b_seven"));
  // Bool items are stored as "1" or "0", so the source's 7 for b_seven reads as on and 0 overrides
  // the default 1 of b_zero.
  EXPECT_FALSE(m->IsCfgParamEnable("b_zero"));
  EXPECT_TRUE(m->IsCfgParamEnable("i_1")) << "an int item of value 1 reads as on";
  // Only the value 1 counts as on; 100 does not.
  EXPECT_FALSE(m->IsCfgParamEnable("i_100"));
  EXPECT_EQ(100, m->GetCfgParam("i_100", 1, 1000));
  // The caller's range applies on top of the item's own: the stored 100 is cut to 50 here, and the
  // item itself is unchanged.
  EXPECT_EQ(50, m->GetCfgParam("i_100", 1, 50));
  EXPECT_EQ(5, m->GetCfgParam("s_two", 5, 100)) << "a non-number is 0, raised to the minimum";
  // Here 0 already lies within -3..3 and is returned as it is.
  EXPECT_EQ(0, m->GetCfgParam("s_two", -3, 3));
}

TEST_F(CfgItems, ReloadReplacesTheTableAndMissingFileEmptiesIt) {
  ASSERT_TRUE(m->LoadCfgFile(utiltest::Root() + "/procA"));
  EXPECT_EQ("100", m->GetCfgParamAsString("i_100"));
  // The second table lists i_1 alone, so an i_100 that survived the reload would show that tables
  // are merged.
  utiltest::Write("procB/cfgitem.cfg", "[int]\ni_1 conf/a.cfg 10 1 100\n");
  ASSERT_TRUE(m->LoadCfgFile(utiltest::Root() + "/procB"));
  EXPECT_EQ("", m->GetCfgParamAsString("i_100"));
  EXPECT_EQ("1", m->GetCfgParamAsString("i_1"));
  // A folder without cfgitem.cfg still counts as a successful load, so the return value does not
  // tell whether items were found.
  ASSERT_TRUE(m->LoadCfgFile(utiltest::Root() + "/nothing-here"));
  EXPECT_FALSE(m->IsCfgParamEnable("i_1"));
  EXPECT_EQ(5, m->GetCfgParam("i_1", 5, 100));
  EXPECT_EQ("", m->GetCfgParamAsString("i_1"));
}

TEST_F(CfgItems, DestroyGivesAFreshManager) {
  ASSERT_TRUE(m->LoadCfgFile(utiltest::Root() + "/procA"));
  TNCfgMgr::Destroy();
  EXPECT_EQ(nullptr, TNCfgMgr::m_pInstance);
  // The test goes on with the pointer from a new Instance call, since `m` still refers to the
  // destroyed manager.
  TNCfgMgr* fresh = TNCfgMgr::Instance();
  ASSERT_NE(nullptr, fresh);
  EXPECT_EQ("", fresh->GetCfgParamAsString("i_100"));
}

TEST(CfgInstance, MadeAndDeletedUnderTheStaticObjectLock) {
  tolva_test::ExpectMadeOnceUnderStaticLock(&TNCfgMgr::Instance, &TNCfgMgr::Destroy);
}

TEST(CfgBetween, Table) {
  struct Case {
    int v, lo, hi, want;
  };
  // The first case gives the bounds in reverse, 100 and 10, and still expects 50 back. The others
  // cover a value on the upper bound, one below the range, one above it and a negative range.
  for (const Case& c :
       {Case{50, 100, 10, 50}, Case{100, 1, 100, 100}, Case{0, 1, 100, 1}, Case{101, 1, 100, 100}, Case{-5, -3, 3, -3}})
    EXPECT_EQ(c.want, TNCfgMgr::GetIntCfgBetween(c.v, c.lo, c.hi)) << c.v << " " << c.lo << " " << c.hi;
}

TEST(CfgPaths, RootAndUrlFile) {
  TNCfgMgr* m = TNCfgMgr::Instance();
  EXPECT_EQ(utiltest::Root(), m->GetAppPackageRootPath());
  EXPECT_EQ(utiltest::Root(), m->GetZETOServerPath());

  utiltest::Write("common/inventory/conf/url_batis.json",
                  R"({"urls": {"urlid_test": {"url": "/rest/test/v1/x", "timeout": 17}}})");
  const size_t mark = utiltest::Mark();
  const std::string saved = utiltest::Root();
  // The root gets two trailing slashes and the path below starts with one more; the logged path
  // must still have a single slash at the joint.
  setenv("APP_ROOT", (saved + "//").c_str(), 1);
  m->LoadUrlJsonFile("/common/inventory/conf/url_batis.json");
  // Restored before the first check, so the rest of the process sees the usual root again.
  setenv("APP_ROOT", saved.c_str(), 1);
  EXPECT_EQ("/rest/test/v1/x", NETP::GetUrlByUrlID("urlid_test"));
  EXPECT_EQ(17, NETP::GetTimeOutByUrlID("urlid_test"));
  auto lines = utiltest::Since(mark);
  EXPECT_TRUE(utiltest::Has(
      lines, "toolwell LoadUrlJsonFile, url_batis.json path is " + saved + "/common/inventory/conf/url_batis.json"));
  // An empty path is only reported in the log.
  m->LoadUrlJsonFile("");
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "toolwell LoadUrlJsonFile, url_batis.json path is error"));
  TNCfgMgr::Destroy();
}

// ---------------------------------------------------------------------------
// Sectioned files

TEST(SectionReader, MapAndListForms) {
  // One file serves both forms. It has text above the first header, an empty section, a repeated
  // name, doubled brackets, brackets inside a line, a carriage return and a "//" comment.
  utiltest::Write("sect/a.cfg",
                  "   \n# only a comment\nabove the first header\n"
                  "[empty]\n"
                  "[a]\n  line one  \n"
                  "  [[spaced]]  \n\tx = 1\n"
                  "[b]\nitem [with] brackets\nnext\n"
                  "[a]\nsecond a\n"
                  "[cr]\r\nv\n"
                  "[list]\nvalue; // comment\n");
  std::map<std::string, std::list<std::string>> map;
  ASSERT_EQ(0, TNSectionCfgFileReader::LoadCfgFileContent2Map(utiltest::Root() + "/sect/a.cfg", map));
  // The upper [a] wins, so "second a" is missing. The carriage return is not trimmed, so the ']'
  // before it is not at the end of the line and stays in the name "cr]\r". "//" starts no comment
  // in this form.
  std::map<std::string, std::list<std::string>> wantMap = {
      {"a", {"line one"}},
      {"spaced", {"x = 1"}},
      // "item [with] brackets" is a header in the map form; "b" has no lines before it.
      {"item [with] brackets", {"next"}},
      {"cr]\r", {"v"}},
      {"list", {"value; // comment"}},
  };
  EXPECT_EQ(wantMap, map);

  std::vector<std::vector<std::string>> vec;
  ASSERT_EQ(0, TNSectionCfgFileReader::LoadCfgFileContent2Vec(utiltest::Root() + "/sect/a.cfg", vec));
  // The last section of the file comes first and both [a] sections are kept. "#" starts no comment
  // in this form, but the "# only a comment" line stands above the first header and is dropped
  // with it.
  std::vector<std::vector<std::string>> wantVec = {
      {"list", "value"},   {"cr]\r", "v"},    {"a", "second a"}, {"b", "item [with] brackets", "next"},
      {"spaced", "x = 1"}, {"a", "line one"},
  };
  EXPECT_EQ(wantVec, vec);

  utiltest::Write("sect/comments.cfg", "# nothing\n\n   # more\n");
  // The stale entry proves that the map is emptied even when the file yields no section.
  map["stale"] = {"x"};
  EXPECT_EQ(0, TNSectionCfgFileReader::LoadCfgFileContent2Map(utiltest::Root() + "/sect/comments.cfg", map));
  EXPECT_TRUE(map.empty());
  // Both outputs are filled again to show that a missing file clears them as well as returning -1.
  map["stale"] = {"x"};
  vec.push_back({"stale"});
  EXPECT_EQ(-1, TNSectionCfgFileReader::LoadCfgFileContent2Map(utiltest::Root() + "/sect/missing.cfg", map));
  EXPECT_EQ(-1, TNSectionCfgFileReader::LoadCfgFileContent2Vec(utiltest::Root() + "/sect/missing.cfg", vec));
  EXPECT_TRUE(map.empty());
  EXPECT_TRUE(vec.empty());
}

// ---------------------------------------------------------------------------
// Folders

TEST(FolderCreater, TrimAndCreate) {
  struct Case {
    const char* in;
    unsigned int max;
    const char* want;
  };
  // The last two cases mark the limit: "a/b/" has four characters, so a maximum of 3 leaves it
  // alone and 4 lets the trailing slash go.
  for (const Case& c : {Case{"  a\\b\\c\\\\  ", 64, "a/b/c"}, Case{"///", 64, ""}, Case{"", 64, ""},
                        Case{"a/b/", 3, "a/b/"}, Case{"a/b/", 4, "a/b"}}) {
    // Trim edits the text in place, so each literal is copied into a writable buffer first.
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%s", c.in);
    TNFolderCreater::Trim(buf, c.max);
    EXPECT_STREQ(c.want, buf) << c.in;
  }

  std::string path = " " + utiltest::Root() + "\\made\\deep\\ ";
  // Turns the root's own slashes round too, so the whole path arrives with backslashes.
  for (char& ch : path)
    if (ch == '/') ch = '\\';
  EXPECT_TRUE(TNFolderCreater::CheckAndMakeFolder(path));
  // The argument is rewritten to the cleaned path, which the stat call below then uses.
  EXPECT_EQ(utiltest::Root() + "/made/deep", path);
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(TNFolderCreater::MakeDir(path)) << "an existing folder";

  std::string relative = "rel/dir/";
  EXPECT_TRUE(TNFolderCreater::CheckAndMakeFolder(relative));
  EXPECT_EQ(utiltest::Root() + "/rel/dir", relative) << "relative paths go under the installation root";

  // A regular file stands where a parent folder is needed, so the folder below it cannot be made.
  utiltest::Write("afile", "x");
  const size_t mark = utiltest::Mark();
  EXPECT_FALSE(TNFolderCreater::MakeDir(utiltest::Root() + "/afile/sub"));
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "toolwell MakeDir error."));
}

}  // namespace
