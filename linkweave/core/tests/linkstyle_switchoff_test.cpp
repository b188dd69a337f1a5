// The link-style statements with the statement switch off (the switch is
// read once per process, hence a process of their own).
#include <gtest/gtest.h>

#include "DbTestEnv.h"
#include "FiberDBAccess.h"
#include "Fiber_TypeMapping.h"
#include "FibreRecords.h"
#include "LinkweaveDbEnv.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "quillet.h"

namespace {

FiberLinkStyle Style(int s, int w, int d) { return lwtest::LinkStyle(s, w, d); }

// With the statement switch off the link-style statements run nothing: the
// read finds no rows and answers 0, a change answers 0 and reaches the mirror
// only (a fresh mirror reads the table's old value again).
class LinkStyleSwitchOffTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!lwtest::LoadSwitchedOff(m_dir, GetParam())) return;
    ASSERT_FALSE(IsEnableXDAOCode());
    ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
  }
  tolva_test::TempDir m_dir;
};

TEST_P(LinkStyleSwitchOffTest, ChangeReachesTheMirrorOnly) {
  Fiber_TypeMapping m("");
  EXPECT_EQ(0u, m.GetDefaultLinkStyleFromDB());
  EXPECT_EQ(Style(0, 0, 0), m.GetDefaultLinkStyle(310));
  EXPECT_EQ(0u, m.UpdateDefaultLinkStyle(310, Style(1, 2, 3)));
  EXPECT_EQ(Style(1, 2, 3), m.GetDefaultLinkStyle(310));
  // The read keeps the mirror as it is.
  EXPECT_EQ(0u, m.GetDefaultLinkStyleFromDB());
  EXPECT_EQ(Style(1, 2, 3), m.GetDefaultLinkStyle(310));
  Fiber_TypeMapping fresh("");
  EXPECT_EQ(0u, fresh.GetDefaultLinkStyleFromDB());
  EXPECT_EQ(Style(0, 0, 0), fresh.GetDefaultLinkStyle(310));
}

INSTANTIATE_TEST_SUITE_P(Backends, LinkStyleSwitchOffTest, ::testing::ValuesIn(tolva_test::DbBackends()));

}  // namespace
