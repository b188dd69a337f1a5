// The logging library asks the task framework which task manager the calling
// thread works for (its module id for per-module logs) and whether the
// process is registered.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LogProcess.h"
#include "ZetoAppMgr.h"
#include "ZetoDebugMgr.h"
#include "ZetoProcess.h"
#include "ZetoClock.h"
#include "ZetoTask.h"
#include "ZetoTaskMgr.h"

int LogCurrentTaskModule();  // the library's view of the calling thread's module

namespace {

std::atomic<int> g_seen{-100};

class ProbeTask : public ZetoGnlTask {
 public:
  explicit ProbeTask(ZetoTaskMgr* mgr) : ZetoGnlTask(mgr, "ProbeTask") {}
  int ZetoTaskTimeInterval(long) override {
    g_seen.store(LogCurrentTaskModule());
    return 0;
  }
};

}  // namespace

TEST(LogHostHooks, ModuleIsTheTaskManagerOfTheCallingTask) {
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  EXPECT_FALSE(ZetoAppMgr::IsReady());
  EXPECT_EQ(LogCurrentTaskModule(), -1);  // not a task's thread

  ASSERT_TRUE(InitProcessEnv(3023, nullptr, false, 0, nullptr, true));
  EXPECT_TRUE(ZetoAppMgr::IsReady());
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 23, 1);
  ASSERT_EQ(1, mgr->InitEnv());
  ASSERT_EQ(0, app->TMInsertTaskMgr(mgr, false));
  auto* task = new ProbeTask(mgr);
  ASSERT_TRUE(mgr->TMInsertStaticTask(task, 12));
  ASSERT_GE(task->SetTaskTimeInterval(5), 0);
  clock.Advance(std::chrono::seconds(5));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (g_seen.load() == -100 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(g_seen.load(), 23);
  ZetoAppMgr::Destroy();
  zeto::SetClock(nullptr);
}

// The library's own trace goes to the host debug trace, module "Duruz" at
// level 1, and only in the processes 3000 and 3001.
TEST(LogHostHooks, FrameTraceWritesToTheHostDebugTraceOfProcesses3000And3001) {
  std::vector<std::pair<std::string, int>> seen;
  std::mutex m;
  ZetoDebugMgr::Instance()->SetObserver([&](const std::string& module, int level, const std::string& text) {
    std::lock_guard<std::mutex> l(m);
    if (text.find("frame trace probe") != std::string::npos) seen.emplace_back(module, level);
  });
  ZetoSetProcIdentity(3023, 0, 0);
  FrameTrace("frame trace probe %d", 1);
  ZetoSetProcIdentity(3000, 0, 0);
  FrameTrace("frame trace probe %d", 2);
  ZetoSetProcIdentity(0x10000 | 3001, 0, 0);
  FrameTrace("frame trace probe %d", 3);
  ZetoDebugMgr::Instance()->SetObserver(nullptr);
  ZetoSetProcIdentity(0, 0, 0);
  std::lock_guard<std::mutex> l(m);
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ("Duruz", seen[0].first);
  EXPECT_EQ(1, seen[0].second);
}
