// The ONE of a board asked through the NE-manager stand-in playing process
// 178 (sim/nemgrpeer), which the management-centre stand-in names as the
// manager of the suite's NE: a board of that NE is asked of its manager, NE 0
// of process 178 itself; both are answered from the stand-in's boards.
#include <gtest/gtest.h>

#include <string>

#include "FiberBoardOne.h"
#include "FiberDBAccess.h"
#include "StandInSuite.h"
#include "TestSupport.h"

namespace {

constexpr unsigned long NE_X = 3145801;
constexpr uint16_t kSelf = 1431;

class CpOneStandIn : public lwtest::StandInSuite<::testing::Test> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(StartNats());
    tolva_test::WriteFile(s_dir->File("script.json"), R"({"boards": [
        {"neID": 3145801, "slot": 5, "type": 101, "name": "OBA", "domains": [1], "one": 4063233},
        {"neID": 3145801, "slot": 131078, "type": 101, "name": "OBA", "domains": [1], "one": 4063234},
        {"neID": 3145801, "slot": 9, "type": 101, "name": "SL", "domains": [1]}]})");
    ASSERT_NO_FATAL_FAILURE(StartNemgrPeers({{"nemgr178", FIBER_CP_ONE_PROC}}));
    ASSERT_NO_FATAL_FAILURE(StartMc({{NE_X, FIBER_CP_ONE_PROC, s_handles[0]}}));
    ASSERT_NO_FATAL_FAILURE(JoinAs(kSelf, {{8, 1}}));
  }
  // Whether the stand-in logged the line.
  static bool Logged(const std::string& line) {
    return lwtest::WaitFor(
        [&] { return tolva_test::ReadFile(s_dir->File("peers.log")).find(line + "\n") != std::string::npos; }, 10000);
  }
};

TEST_F(CpOneStandIn, TheBoardOfAnNeIsAnsweredByItsManager) {
  uint64_t one = 0;
  ASSERT_EQ(0u, NeDBaccess::QiGetCPOneInfo(NE_X, -1, 5, one));
  EXPECT_EQ(4063233u, one);
  EXPECT_TRUE(Logged("one ne=3145801 shelf=-1 slot=5"));
  // Shelf 2, slot 6 asked as the combined slot.
  EXPECT_EQ(4063234u, GetONEIDByShelfSlot(NE_X, 2, 6));
  // A board without a ONE: answered with none, nothing written.
  one = 7;
  ASSERT_EQ(0u, NeDBaccess::QiGetCPOneInfo(NE_X, 1, 9, one));
  EXPECT_EQ(7u, one);
  EXPECT_TRUE(Logged("one ne=3145801 shelf=1 slot=9"));
}

// NE 0 has no manager: process 178 itself is asked; it holds no board of NE
// 0 and answers so at once (a query left unanswered would end in a receive
// error after 60 s).
TEST_F(CpOneStandIn, NeZeroIsAnsweredByProcess178Itself) {
  uint64_t one = 7;
  ASSERT_EQ(0u, NeDBaccess::QiGetCPOneInfo(0, -1, 5, one));
  EXPECT_EQ(7u, one);
  EXPECT_TRUE(Logged("one ne=0 shelf=-1 slot=5"));
  EXPECT_EQ(0u, GetONEIDByShelfSlot(0, -1, 5));
}

}  // namespace
