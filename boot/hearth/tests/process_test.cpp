// The kolna-manager process as tolva-launch runs it with libhearth, on each
// back end, with a module file of its installation: it starts the listed
// modules, SIGTERM ends it with status 1 (its own stop's) within 5 s, and a listed module
// that is missing ends start-up with status 1, naming it.
#include "BootProcessTest.h"

namespace {

using boot_test::BootProcess;

class HearthProcess : public BootProcess {
 protected:
  void SetUp() override {
    BootProcess::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    tolva_test::WriteFile(m_root + "common/concordmgr/conf/tolva_modules.cfg",
                          "[modules]\ntoolwell\ntn_utilmib\ntranslet\n");
  }
};

TEST_P(HearthProcess, StartsTheListedModulesAndStopsCleanly) {
  ASSERT_TRUE(Launch("hearth", "hearth: process 3022 running with 3 modules", {"MGMTSIZE=150000"})) << Output();
  std::chrono::steady_clock::duration took{};
  EXPECT_EQ(1, Stop(5000, took)) << Output();
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_NE(std::string::npos, Output().find("hearth: stopped")) << Output();
}

TEST_P(HearthProcess, AMissingModuleEndsStartUp) {
  EXPECT_EQ(1, LaunchWithout("hearth", "tn_utilmib")) << Output();
  EXPECT_NE(std::string::npos, Output().find("Error: Load Module tn_utilmib failed, Hearth will exit!")) << Output();
}

INSTANTIATE_TEST_SUITE_P(Backends, HearthProcess, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
