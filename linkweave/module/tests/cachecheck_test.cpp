// The start-up timer task's cache check against the fibre table on both back
// ends, on the injected clock: rows written behind the cache's back are a
// mismatch; the second mismatch in a row reloads the cache.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "FiberDBAccess.h"
#include "FiberInitTimerTask.h"
#include "LinkweaveDbEnv.h"
#include "LinkweaveTestEnv.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "ZetoClock.h"
#include "udao.h"

namespace {

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

// Polls for about five seconds, 2500 rounds of 2 ms. The condition is evaluated again after the
// loop, so it must bear repeated calls.
bool WaitFor(const std::function<bool()>& cond) {
  for (int i = 0; i < 2500 && !cond(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return cond();
}

// The values that tell rows apart come from the id: 42 gives name r42, unique id u42 and last port
// value 42 at both ends.
TELinkweave Row(int id) {
  TELinkweave f;
  f.m_iFiberID = id;
  f.m_strName = "r" + std::to_string(id);
  f.m_strUniqueID = "u" + std::to_string(id);
  f.SetSrcPort(TNCPPortIndex(0, 0x300001, -1, 1, -1, static_cast<unsigned long>(id)));
  f.SetSnkPort(TNCPPortIndex(0, 0x300002, -1, 1, -1, static_cast<unsigned long>(id)));
  return f;
}

class CacheCheck : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (lwtest::LoadBackend(GetParam()) == nullptr) return;
    lwtest::StartProcess();
    ASSERT_NO_FATAL_FAILURE(lwtest::EmptyFibreTable());
    // Loaded from the emptied table, so the run for each back end starts with no cached fibres,
    // whatever an earlier run left.
    ASSERT_EQ(0u, SDHDataManager::Instance()->LoadALLMBfromDB());
    zeto::SetClock(&m_clock);
  }
  // The clock is a member of the fixture, so it must be taken out of use before the fixture is
  // destroyed.
  void TearDown() override { zeto::SetClock(nullptr); }
  zeto::ManualClock m_clock;
};

TEST_P(CacheCheck, TheSecondMismatchInARowReloadsTheCache) {
  ZetoTaskMgr* mgr = ZetoAppMgr::Instance()->FindTaskMgrByID(8);
  auto* task = new FiberInitTimerTask(mgr, "FiberInitTimerTask", false);
  // The test does not remove its task from the manager, so each back end uses its own task number.
  ASSERT_TRUE(mgr->TMInsertStaticTask(task, GetParam() == "sqlite" ? 312 : 313));
  SDHDataManager* cache = SDHDataManager::Instance();
  EXPECT_EQ(0u, cache->GetFiberCount());
  // Rows the cache does not know.
  for (int id : {41, 42}) ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(Row(id)));

  m_clock.Advance(std::chrono::seconds(300));
  ASSERT_TRUE(WaitFor([&] { return task->GetMismatchCount() == 1u; }));
  EXPECT_EQ(0u, cache->GetFiberCount());
  m_clock.Advance(std::chrono::seconds(300));
  ASSERT_TRUE(WaitFor([&] { return cache->GetFiberCount() == 2u; }));
  // Waited for separately, because the task resets the count only after the reload has returned.
  ASSERT_TRUE(WaitFor([&] { return task->GetMismatchCount() == 0u; }));
  TELinkweave f;
  EXPECT_EQ(0u, cache->GetFiberbyID(42, f));
  EXPECT_EQ("r42", f.m_strName);
  // Equal counts leave everything as it is.
  m_clock.Advance(std::chrono::seconds(300));
  // No change is expected, so there is no condition to wait for, only time to give a check the
  // chance to run.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(0u, task->GetMismatchCount());
  for (int t = 0; t < FiberInitTimerTask::TIMER_COUNT; ++t) {
    const long id = task->GetTimerId(static_cast<FiberInitTimerTask::Timer>(t));
    // Ids of 0 and below stand for timers that have fired for good or were not armed.
    if (id > 0) task->DelTaskTimeInterval(id);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, CacheCheck, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
