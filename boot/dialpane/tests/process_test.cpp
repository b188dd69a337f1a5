// The clock-view process as tolva-launch runs it with libdialpane, on each
// back end: its four modules start, the host writes its lines through the
// process's application proxy, SIGTERM ends it with status 0 within 5 s, and
// a missing module stops start-up with a non-zero status, naming it.
#include "BootProcessTest.h"

namespace {

using boot_test::BootProcess;

TEST_P(BootProcess, StartsTheClockModulesAndStopsCleanly) {
  ASSERT_TRUE(Launch("dialpane", "dialpane: process 3088 running with 4 modules")) << Output();
  EXPECT_NE(std::string::npos, Output().find("======== dialpane start !!! =========")) << Output();
  // The host's own lines reach the process log through the application proxy, not standard error.
  const std::string handed = "INFO util: host lines go to the application proxy";
  std::string line;
  EXPECT_TRUE(boot_test::WaitFor([&] { return !(line = LoggedLine(handed)).empty(); }, 10000)) << Output();
  EXPECT_NE(std::string::npos, line.find("zeto")) << line;
  EXPECT_EQ(std::string::npos, Output().find(handed)) << Output();
  std::chrono::steady_clock::duration took{};
  EXPECT_EQ(0, Stop(5000, took)) << Output();
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_NE(std::string::npos, Output().find("dialpane: stopped")) << Output();
}

TEST_P(BootProcess, AMissingModuleEndsStartUp) {
  EXPECT_NE(0, LaunchWithout("dialpane", "tessic")) << Output();
  EXPECT_NE(std::string::npos, Output().find("Error: Load Module tessic failed, ems will exit!")) << Output();
}

INSTANTIATE_TEST_SUITE_P(Backends, BootProcess, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
