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

// With the statement switch off the link-style statements have no text of
// their own: the read and the change are refused, not reported done, and the
// mirror keeps its value.
class LinkStyleSwitchOffTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!lwtest::LoadSwitchedOff(m_dir, GetParam())) return;
    ASSERT_FALSE(IsEnableXDAOCode());
    ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
  }
  tolva_test::TempDir m_dir;
};

TEST_P(LinkStyleSwitchOffTest, ReadAndChangeAreRefused) {
  Fiber_TypeMapping m("");
  EXPECT_NE(0u, m.GetDefaultLinkStyleFromDB());
  EXPECT_NE(0u, m.UpdateDefaultLinkStyle(310, Style(1, 2, 3)));
  EXPECT_EQ(Style(0, 0, 0), m.GetDefaultLinkStyle(310));
}

INSTANTIATE_TEST_SUITE_P(Backends, LinkStyleSwitchOffTest, ::testing::ValuesIn(tolva_test::DbBackends()));

}  // namespace
