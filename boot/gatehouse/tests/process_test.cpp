// The device-access process as tolva-launch runs it with libgatehouse, on
// each back end: its two modules start, SIGTERM ends it with status 0 within
// 5 s; served under another process number it also loads "testdll"; a
// missing module ends start-up with status 1, naming it.
#include "BootProcessTest.h"

namespace {

using boot_test::BootProcess;

TEST_P(BootProcess, StartsWardenAndGrafterAndStopsCleanly) {
  ASSERT_TRUE(Launch("gatehouse", "gatehouse: process 3000 running with 2 modules")) << Output();
  EXPECT_EQ(std::string::npos, Output().find("testdll loaded")) << Output();
  std::chrono::steady_clock::duration took{};
  EXPECT_EQ(0, Stop(5000, took)) << Output();
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_NE(std::string::npos, Output().find("gatehouse: stopped")) << Output();
}

TEST_P(BootProcess, UnderAnotherProcessNumberTheTestModuleComesToo) {
  ASSERT_TRUE(LaunchWith("gatehouse", {"--proc", "3090"}, "gatehouse: process 3090 running with 3 modules"))
      << Output();
  EXPECT_NE(std::string::npos, Output().find("testdll loaded in process 3090")) << Output();
  std::chrono::steady_clock::duration took{};
  EXPECT_EQ(0, Stop(5000, took)) << Output();
}

TEST_P(BootProcess, AMissingModuleEndsStartUp) {
  EXPECT_EQ(1, LaunchWithout("gatehouse", "grafter")) << Output();
  EXPECT_NE(std::string::npos, Output().find("GATEHOUSE proccess Load Module grafter failed, ems will exit!"))
      << Output();
}

// A transport that refuses the connection ends start-up with status 1 before
// any module is loaded; the refusal is traced and told on standard error.
TEST_P(BootProcess, ARefusedTransportEndsStartUp) {
  EXPECT_EQ(1, LaunchWithTransportAway("gatehouse")) << Output();
  EXPECT_NE(std::string::npos, Output().find("gatehouse: GATEHOUSE proccess init failed!")) << Output();
  EXPECT_NE("", LoggedLine("GATEHOUSE proccess init failed!"));
  EXPECT_EQ("", LoggedLine("end of init ProcessEnv"));
  EXPECT_EQ("", LoggedLine("start load Moudle"));
}

// Started while its database server does not answer, the process does not
// wait for it: start-up goes straight on to the modules' start.
TEST_P(BootProcess, ADatabaseThatDoesNotAnswerIsNotWaitedFor) {
  if (GetParam() != "postgresql") GTEST_SKIP() << "a database server out of reach: PostgreSQL";
  ASSERT_TRUE(LaunchWithDatabaseAway("gatehouse")) << Output();
  EXPECT_EQ(std::string::npos, Output().find("s for the database")) << Output();
}

INSTANTIATE_TEST_SUITE_P(Backends, BootProcess, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
