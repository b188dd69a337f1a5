// The end of a process's stop: after its "stopped" line the teardown is
// bounded, so a task that never ends (its worker joined without bound by
// the application manager's teardown) does not keep the process running.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <chrono>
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
      {ThisProgram(), "--gtest_filter=DISABLED_StoppingProcess.*", "--gtest_also_run_disabled_tests"}, {},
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

}  // namespace
