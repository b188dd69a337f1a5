// The service-monitor process as tolva-launch runs it with libwardtower, on
// each back end: its frame task manager sized by the network scale, a clean
// stop within 5 s of SIGTERM, and a missing module ending start-up with
// status 1, naming it.
#include "BootProcessTest.h"
#include "WardtowerBoot.h"

namespace {

using boot_test::BootProcess;

TEST(WardtowerThreads, FollowTheNetworkScale) {
  struct Case {
    unsigned int scale;
    int threads;
  } cases[] = {{2000, 50}, {80000, 50}, {80001, 60}, {149999, 60}, {150000, 70}, {299999, 70}, {300000, 100}};
  for (const Case& c : cases) EXPECT_EQ(c.threads, wardtower::FrameThreads(c.scale)) << c.scale;
}

// The deployment's published application files the service monitor reads:
// its own application only.
std::string PubRoot(const tolva_test::TempDir& dir) {
  const std::string app = dir.Path() + "/pub/WardtowerService/Wardtower/Wardtower-1";
  EXPECT_EQ(0, std::system(("mkdir -p '" + app + "'").c_str()));
  tolva_test::WriteFile(app + "/app_info.json",
                        R"({"AppName": "Wardtower", "ProcessInfo": [{"ProcessType": "t", "ProcessID": "3006", )"
                        R"("ProcessHandle": "1", "BootLib": "wardtower", "Args": []}]})");
  return dir.Path() + "/pub";
}

TEST_P(BootProcess, StartsWatchpostAndStopsCleanly) {
  ASSERT_TRUE(Launch("wardtower", "wardtower: process 3006 running",
                     {"MGMTSIZE=80001", "FILE_PUB_ROOT=" + PubRoot(m_dir)}))
      << Output();
  std::chrono::steady_clock::duration took{};
  EXPECT_EQ(0, Stop(5000, took)) << Output();
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_NE(std::string::npos, Output().find("wardtower: stopped")) << Output();
}

TEST_P(BootProcess, AMissingModuleEndsStartUp) {
  EXPECT_EQ(1, LaunchWithout("wardtower", "watchpost")) << Output();
  EXPECT_NE(std::string::npos, Output().find("Error: Load Module watchpost failed!")) << Output();
}

INSTANTIATE_TEST_SUITE_P(Backends, BootProcess, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
