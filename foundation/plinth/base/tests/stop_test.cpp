// The end of a process's stop: after its "stopped" line the teardown is
// bounded, so a task that never ends (its worker joined without bound by
// the application manager's teardown) does not keep the process running.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

#include "PlinthTrace.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoTaskMgr.h"

namespace {

// Run as a child by EndStopped.EndsTheProcessWhenTheTeardownHangs only.
TEST(DISABLED_StoppingProcess, HasATaskThatNeverEnds) {
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 7, 1);
  ASSERT_EQ(0, app->TMInsertTaskMgr(mgr, true));
  std::promise<void> running;
  ASSERT_TRUE(mgr->Post([&running] {
    running.set_value();
    for (;;) ::pause();
  }));
  running.get_future().wait();
  Plinth::EndStopped("stoptest", 1000);
}

// Run as a child by EndStoppedWith.EndsWithTheStatusGiven only: a stop with
// the teardown and the status STOPTEST_STATUS says (a teardown that "hangs"
// never returns).
void HangingTeardown() {
  for (;;) ::pause();
}
void QuickTeardown() {}
TEST(DISABLED_StoppingProcess, EndsWithItsOwnStatus) {
  const char* status = std::getenv("STOPTEST_STATUS");
  const char* teardown = std::getenv("STOPTEST_TEARDOWN");
  ASSERT_NE(nullptr, status);
  ASSERT_NE(nullptr, teardown);
  Plinth::EndStoppedWith("stoptest", std::string(teardown) == "hangs" ? &HangingTeardown : &QuickTeardown,
                         std::atoi(status), 1000);
}

std::string ThisProgram() {
  char path[PATH_MAX] = {0};
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

TEST(EndStopped, EndsTheProcessWhenTheTeardownHangs) {
  tolva_test::TempDir dir;
  std::string out;
  const auto t0 = std::chrono::steady_clock::now();
  const int status = tolva_test::RunToEnd(
      {ThisProgram(), "--gtest_filter=DISABLED_StoppingProcess.HasATaskThatNeverEnds", "--gtest_also_run_disabled_tests"}, {},
      dir.File("child.out"), 30000, out);
  EXPECT_EQ(0, status) << out;
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20)) << out;
  const size_t stopped = out.find("stoptest: stopped\n");
  const size_t ended = out.find("stoptest: the application manager's teardown");
  EXPECT_NE(std::string::npos, stopped) << out;
  EXPECT_NE(std::string::npos, ended) << out;
  EXPECT_LT(stopped, ended) << out;
  EXPECT_NE(std::string::npos, out.find("did not end within 1000 ms of the stop")) << out;
}

// A process's own stop status is the one it ends with, whether its teardown
// returns or runs past the bound.
TEST(EndStoppedWith, EndsWithTheStatusGiven) {
  struct Case {
    const char* status;
    const char* teardown;
    int expected;
  };
  const Case cases[] = {{"0", "returns", 0}, {"1", "returns", 1}, {"-1", "returns", 255},
                        {"1", "hangs", 1},   {"-1", "hangs", 255}};
  for (const Case& c : cases) {
    tolva_test::TempDir dir;
    std::string out;
    const int status = tolva_test::RunToEnd(
        {ThisProgram(), "--gtest_filter=DISABLED_StoppingProcess.EndsWithItsOwnStatus", "--gtest_also_run_disabled_tests"},
        {std::string("STOPTEST_STATUS=") + c.status, std::string("STOPTEST_TEARDOWN=") + c.teardown},
        dir.File("child.out"), 30000, out);
    EXPECT_EQ(c.expected, status) << c.status << " " << c.teardown << "\n" << out;
    EXPECT_NE(std::string::npos, out.find("stoptest: stopped\n")) << out;
    EXPECT_EQ(std::string(c.teardown) == "hangs", out.find("did not end within 1000 ms") != std::string::npos) << out;
  }
}

}  // namespace
