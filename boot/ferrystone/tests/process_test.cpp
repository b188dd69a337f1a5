// The dispatcher process as tolva-launch runs it with libferrystone, on each
// back end: it starts its module and its task managers, ends with status 0
// within 5 s of SIGTERM with its last lines written, and a missing module
// ends start-up with status 1, naming it, as a refused transport does.
#include "BootProcessTest.h"

namespace {

using boot_test::BootProcess;

TEST_P(BootProcess, StartsRelaywickAndStopsCleanly) {
  ASSERT_TRUE(Launch("ferrystone", "ferrystone: process 4032 running")) << Output();
  std::chrono::steady_clock::duration took{};
  EXPECT_EQ(0, Stop(5000, took)) << Output();
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_NE(std::string::npos, Output().find("ferrystone: stopped")) << Output();
}

TEST_P(BootProcess, AMissingModuleEndsStartUp) {
  EXPECT_EQ(1, LaunchWithout("ferrystone", "relaywick")) << Output();
  EXPECT_NE(std::string::npos, Output().find("Error: Load Module relaywick failed, ferrystone will exit!")) << Output();
}

// A transport that refuses the connection ends start-up with status 1 before
// any module is loaded, the reason on standard error.
TEST_P(BootProcess, ARefusedTransportEndsStartUp) {
  EXPECT_EQ(1, LaunchWithTransportAway("ferrystone")) << Output();
  EXPECT_NE(std::string::npos, Output().find("ferrystone: Fail to connect with MDP! [main]")) << Output();
  EXPECT_NE("", LoggedLine("start init ProcessEnv"));
  EXPECT_EQ("", LoggedLine("Load Moudle relaywick"));
  EXPECT_EQ("", LoggedLine("Fail to connect with MDP!"));
}

// Started while its database server does not answer, the process does not
// wait for it: start-up goes straight on to the modules' start.
TEST_P(BootProcess, ADatabaseThatDoesNotAnswerIsNotWaitedFor) {
  if (GetParam() != "postgresql") GTEST_SKIP() << "a database server out of reach: PostgreSQL";
  ASSERT_TRUE(LaunchWithDatabaseAway("ferrystone")) << Output();
  EXPECT_EQ(std::string::npos, Output().find("s for the database")) << Output();
}

INSTANTIATE_TEST_SUITE_P(Backends, BootProcess, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
