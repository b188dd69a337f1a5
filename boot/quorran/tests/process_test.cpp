// The profile process as tolva-launch runs it with libquorran, on each back
// end: the shipped load-module folder names "pimble", which starts; SIGTERM
// ends the process with status 0 within 5 s; a missing module ends start-up
// with status 1, naming it.
#include "BootProcessTest.h"

namespace {

using boot_test::BootProcess;

TEST_P(BootProcess, StartsTheModulesOfItsFolderAndStopsCleanly) {
  ASSERT_TRUE(Launch("quorran", "quorran: process 3036 running with 1 modules")) << Output();
  std::chrono::steady_clock::duration took{};
  EXPECT_EQ(0, Stop(5000, took)) << Output();
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_NE(std::string::npos, Output().find("quorran: stopped")) << Output();
}

TEST_P(BootProcess, AMissingModuleEndsStartUp) {
  EXPECT_EQ(1, LaunchWithout("quorran", "pimble")) << Output();
  EXPECT_NE(std::string::npos, Output().find("Load Module Faile : pimble")) << Output();
  EXPECT_NE(std::string::npos, Output().find("---Profile Proccess--- LoadModule Failed!")) << Output();
}

INSTANTIATE_TEST_SUITE_P(Backends, BootProcess, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
