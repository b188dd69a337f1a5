// The start-up timer tasks on the injected clock: the timers they arm, the
// work each firing runs, the re-arming of the periodic ones and the cache
// resynchronisation after two consecutive mismatches.
#include <ace/RW_Thread_Mutex.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "FiberInitTimerTask.h"
#include "FiberStartupFuncs.h"
#include "LinkweaveTestEnv.h"
#include "ZetoClock.h"

namespace {

std::atomic<int> g_rest{0}, g_names{0}, g_micro{0}, g_topo{0}, g_fdn{0}, g_uuid{0}, g_check{0}, g_sync{0};
std::atomic<bool> g_differ{false};
std::atomic<int> g_topoUnlocked{0};  // synchronisations that ran without the write lock held

bool WaitFor(const std::function<bool()>& cond) {
  for (int i = 0; i < 2500 && !cond(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return cond();
}

// Stops what a task still has armed, before the test's clock goes away.
void StopTimers(FiberInitTimerTask* task) {
  for (int t = 0; t < FiberInitTimerTask::TIMER_COUNT; ++t) {
    const long id = task->GetTimerId(static_cast<FiberInitTimerTask::Timer>(t));
    if (id > 0) task->DelTaskTimeInterval(id);
  }
}

// Lets queued firings run; checks that nothing more happens.
void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }

class Timers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    lwtest::StartProcess();
    FiberStartupWork& w = GetFiberStartupWork();
    w.regNbiRest = [] { return ++g_rest, 0; };
    w.syncNameFromNemgr = [] { return ++g_names, 7; };  // a failure is only traced
    w.refreshMicroLinkLevel = [] { return ++g_micro, 0; };
    w.syncLinkWithTopo = [] {
      ACE_RW_Thread_Mutex* lock = GetFiberStartupWork().getSyncMutex();
      if (lock == nullptr || lock->tryacquire_read() == 0) {
        if (lock != nullptr) lock->release();
        ++g_topoUnlocked;
      }
      return ++g_topo, 0;
    };
    w.refreshPortFDN = [] { return ++g_fdn, 0; };
    w.loadFiberUUID = [] { return ++g_uuid, 0; };
    w.checkCacheWithDB = [](bool* d) {
      ++g_check;
      *d = g_differ.load();
      return 0;
    };
    w.syncFiberCache = [] { return ++g_sync, 0; };
  }
  void SetUp() override { zeto::SetClock(&clock); }
  void TearDown() override { zeto::SetClock(nullptr); }
  zeto::ManualClock clock;
};

TEST_F(Timers, SecondTaskRunsNameSyncAndUuidLoadOnceAfterTwoSeconds) {
  ZetoTaskMgr* mgr = ZetoAppMgr::Instance()->FindTaskMgrByID(8);
  auto* task = new FiberInitTimerTask(mgr, "FiberInitTimerTask2", true);
  ASSERT_TRUE(mgr->TMInsertStaticTask(task, 114));
  EXPECT_EQ(5, task->ZetoGetTaskState());
  EXPECT_GT(task->GetTimerId(FiberInitTimerTask::NAME_SYNC), 0);
  EXPECT_GT(task->GetTimerId(FiberInitTimerTask::FIBER_UUID), 0);
  for (auto t : {FiberInitTimerTask::PORT_FDN, FiberInitTimerTask::TOPOLOGY, FiberInitTimerTask::CACHE_CHECK})
    EXPECT_EQ(-1, task->GetTimerId(t));
  const int rest = g_rest, names = g_names, micro = g_micro, uuid = g_uuid;
  clock.Advance(std::chrono::seconds(1));
  Settle();
  EXPECT_EQ(rest, g_rest.load());
  clock.Advance(std::chrono::seconds(1));
  ASSERT_TRUE(WaitFor([&] { return g_micro == micro + 1 && g_uuid == uuid + 1; }));
  EXPECT_EQ(rest + 1, g_rest.load());
  EXPECT_EQ(names + 1, g_names.load());
  EXPECT_EQ(0, task->GetTimerId(FiberInitTimerTask::NAME_SYNC));
  EXPECT_EQ(-1, task->GetTimerId(FiberInitTimerTask::FIBER_UUID));
  clock.Advance(std::chrono::seconds(3600));
  Settle();
  EXPECT_EQ(rest + 1, g_rest.load());
  EXPECT_EQ(uuid + 1, g_uuid.load());
  StopTimers(task);
}

TEST_F(Timers, FirstTaskTopologyPortFdnAndCacheCheck) {
  ZetoTaskMgr* mgr = ZetoAppMgr::Instance()->FindTaskMgrByID(8);
  auto* task = new FiberInitTimerTask(mgr, "FiberInitTimerTask", false);
  ASSERT_TRUE(mgr->TMInsertStaticTask(task, 112));
  EXPECT_EQ(-1, task->GetTimerId(FiberInitTimerTask::NAME_SYNC));
  EXPECT_EQ(-1, task->GetTimerId(FiberInitTimerTask::FIBER_UUID));
  const int topo = g_topo, fdn = g_fdn, check = g_check, sync = g_sync;
  g_differ = false;

  // 2 s: the first topology synchronisation, then every 43200 s.
  clock.Advance(std::chrono::seconds(2));
  ASSERT_TRUE(WaitFor([&] { return g_topo == topo + 1; }));
  ASSERT_TRUE(WaitFor([&] { return task->GetTimerId(FiberInitTimerTask::TOPOLOGY) > 0; }));
  // 300 s: the cache check, equal counts.
  clock.Advance(std::chrono::seconds(298));
  ASSERT_TRUE(WaitFor([&] { return g_check == check + 1; }));
  EXPECT_EQ(0u, task->GetMismatchCount());
  // 600 s: the port FDN refresh, once; a second cache check.
  clock.Advance(std::chrono::seconds(300));
  ASSERT_TRUE(WaitFor([&] { return g_fdn == fdn + 1 && g_check == check + 2; }));
  EXPECT_EQ(-1, task->GetTimerId(FiberInitTimerTask::PORT_FDN));

  // Two consecutive mismatches resynchronise the cache and reset the count.
  g_differ = true;
  clock.Advance(std::chrono::seconds(300));
  ASSERT_TRUE(WaitFor([&] { return g_check == check + 3; }));
  ASSERT_TRUE(WaitFor([&] { return task->GetMismatchCount() == 1u; }));
  EXPECT_EQ(sync, g_sync.load());
  clock.Advance(std::chrono::seconds(300));
  ASSERT_TRUE(WaitFor([&] { return g_sync == sync + 1; }));
  ASSERT_TRUE(WaitFor([&] { return task->GetMismatchCount() == 0u; }));
  // A check finding equal counts leaves the count as it is.
  clock.Advance(std::chrono::seconds(300));
  ASSERT_TRUE(WaitFor([&] { return g_check == check + 5; }));
  g_differ = false;
  clock.Advance(std::chrono::seconds(300));
  ASSERT_TRUE(WaitFor([&] { return g_check == check + 6; }));
  Settle();
  EXPECT_EQ(1u, task->GetMismatchCount());
  EXPECT_EQ(sync + 1, g_sync.load());

  // 43202 s after start: the second topology synchronisation; the FDN refresh never again.
  EXPECT_EQ(topo + 1, g_topo.load());
  clock.Advance(std::chrono::seconds(43202 - 1800));  // 1800 s have passed
  ASSERT_TRUE(WaitFor([&] { return g_topo == topo + 2; }));
  Settle();
  EXPECT_EQ(fdn + 1, g_fdn.load());
  EXPECT_EQ(0, g_topoUnlocked.load());  // each run held the synchronisation lock for writing
  StopTimers(task);
}

TEST_F(Timers, TopologyTimerStopsWithoutTheSynchronisationLock) {
  ZetoTaskMgr* mgr = ZetoAppMgr::Instance()->FindTaskMgrByID(8);
  FiberStartupWork& w = GetFiberStartupWork();
  auto saved = w.getSyncMutex;
  w.getSyncMutex = []() -> ACE_RW_Thread_Mutex* { return nullptr; };
  auto* task = new FiberInitTimerTask(mgr, "FiberInitTimerTask", false);
  ASSERT_TRUE(mgr->TMInsertStaticTask(task, 212));
  const int topo = g_topo;
  clock.Advance(std::chrono::seconds(2));
  // Without the lock nothing is synchronised and no later run is armed.
  ASSERT_TRUE(WaitFor([&] { return task->GetTimerId(FiberInitTimerTask::TOPOLOGY) == -1; }));
  w.getSyncMutex = saved;
  clock.Advance(std::chrono::seconds(FiberInitTimerTask::TOPOLOGY_PERIOD));
  Settle();
  EXPECT_EQ(topo, g_topo.load());
  EXPECT_EQ(-1, task->GetTimerId(FiberInitTimerTask::TOPOLOGY));
  StopTimers(task);
  EXPECT_NE(nullptr, GetFiberSyncRWMutex());
}

}  // namespace
