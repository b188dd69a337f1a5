// The NeAccess device-type filter: the line format, how a new range replaces
// the ranges it overlaps, the file order and the stop at an unreadable file,
// the load of the published files when a filter is made; the deploy
// resource's sub-path match.
#include "DevTypeFilter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "GatehouseRest.h"
#include "StaticLockSingletonTest.h"
#include "TestSupport.h"

namespace {

using Ranges = std::map<int32_t, int32_t>;

// Filters made here find an empty publication root: they start empty.
class DevTypeFilterTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("FILE_PUB_ROOT", m_root.Path().c_str(), 1); }
  void TearDown() override { unsetenv("FILE_PUB_ROOT"); }
  tolva_test::TempDir m_root;
};

TEST_F(DevTypeFilterTest, LinesAndOverlaps) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    Ranges want;
  } cases[] = {
      {"single types and a range", {"100", "200:300", "400"}, {{100, 100}, {200, 300}, {400, 400}}},
      {"start not below end rejected", {"300:200", "5:5", "5"}, {{5, 5}}},
      {"letters read as 0", {"abc"}, {{0, 0}}},
      {"sign and trailing text", {"-3", "+7x"}, {{-3, -3}, {7, 7}}},
      // A new range replaces a held range that holds its start or starts
      // inside it: types only the replaced range held are no longer filtered.
      {"overlap on the right replaces", {"10:20", "15:30"}, {{15, 30}}},
      {"same start takes the new end", {"10:20", "10:15"}, {{10, 15}}},
      {"disjoint stays beside", {"10:20", "5:8"}, {{5, 8}, {10, 20}}},
      {"overlap on the left replaces", {"10:20", "5:12"}, {{5, 12}}},
      {"inside replaces the outer", {"1:100", "10:20"}, {{10, 20}}},
      {"bridging two ranges replaces both", {"1:5", "10:20", "4:11"}, {{4, 11}}},
      {"single type inside a range sits beside it", {"10:20", "15"}, {{10, 20}, {15, 15}}},
      {"single type at a range start changes nothing", {"10:20", "10"}, {{10, 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DevTypeFilter f;
    for (const std::string& l : c.lines) f.addTypeRange(l);
    EXPECT_EQ(f.Ranges(), c.want);
  }
  DevTypeFilter f;
  f.addTypeRange("10:20");
  EXPECT_TRUE(f.isNeedFilter(10));
  EXPECT_TRUE(f.isNeedFilter(20));
  EXPECT_FALSE(f.isNeedFilter(21));
  EXPECT_FALSE(f.isNeedFilter(9));
}

TEST_F(DevTypeFilterTest, ReadsNeAccessFilesInOrderAndStopsAtAnUnreadableOne) {
  tolva_test::TempDir dir;
  tolva_test::WriteFile(dir.File("a_NeAccess_1"), "  100  \n 200:300\n\n# 500\n150 # note\n\t400\n");
  tolva_test::WriteFile(dir.File("b_NeAccess_2"), "600\n");
  tolva_test::WriteFile(dir.File("other"), "700\n");
  tolva_test::WriteFile(dir.File("c_NeAccess_3"), "800\n");
  const DevTypeFilter::PubFileList files{{dir.File("b_NeAccess_2"), "x"},
                                         {dir.File("a_NeAccess_1"), "x"},
                                         {dir.File("other"), "x"},
                                         {dir.File("c_NeAccess_3"), ""}};
  EXPECT_EQ(DevTypeFilter::getNeAccessFiles(files),
            (std::vector<std::string>{dir.File("a_NeAccess_1"), dir.File("b_NeAccess_2")}));
  DevTypeFilter f;
  f.reload(files);
  EXPECT_EQ(f.Ranges(), (Ranges{{100, 100}, {200, 300}, {400, 400}, {600, 600}}));

  // The first file in order is missing: the second is not read either.
  DevTypeFilter g;
  g.reload({{dir.File("a_missing_NeAccess"), "x"}, {dir.File("b_NeAccess_2"), "x"}});
  EXPECT_TRUE(g.Ranges().empty());
  g.reload({});
  EXPECT_TRUE(g.Ranges().empty());
}

TEST_F(DevTypeFilterTest, TheProcessFilterIsMadeUnderTheStaticObjectLock) {
  tolva_test::ExpectMadeOnceUnderStaticLock(&DevTypeFilter::Instance, &DevTypeFilter::Destroy);
}

// A filter made, by Instance or otherwise, holds the types of the NeAccess
// files published by then.
TEST_F(DevTypeFilterTest, AMadeFilterHoldsThePublishedTypes) {
  std::filesystem::create_directories(m_root.File("gatehouse/conf"));
  tolva_test::WriteFile(m_root.File("gatehouse/app_info.json"), "{}");
  tolva_test::WriteFile(m_root.File("gatehouse/conf/NeAccess_1.cfg"), " 42 \n# 43\n100:200\n");
  tolva_test::WriteFile(m_root.File("gatehouse/conf/other.cfg"), "7\n");
  DevTypeFilter f;
  EXPECT_EQ(f.Ranges(), (Ranges{{42, 42}, {100, 200}}));
  DevTypeFilter::Destroy();
  DevTypeFilter* made = DevTypeFilter::Instance();
  ASSERT_NE(nullptr, made);
  EXPECT_TRUE(made->isNeedFilter(150));
  EXPECT_FALSE(made->isNeedFilter(7));
  DevTypeFilter::Destroy();
}

TEST(GatehouseDelpoyPubHandler, MatchesTheSubPath) {
  struct Case {
    const char* sub;
    bool match;
  } cases[] = {
      {"/pub-files", true}, {"/pub-files/", true}, {"/pub-files?x=1", true}, {"/pub-filesx", false},
      {"", false},          {"/pub-file", false},  {"/x/pub-files", false},  {"/pub-files1", true},
  };
  GATEHOUSE_INIT::GatehouseDelpoyPubHandler h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sub);
    EXPECT_EQ(c.match, h.matchSubUri("/pub-files", c.sub));
  }
}

}  // namespace
