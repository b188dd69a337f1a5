// The owner caches on the host's manual clock: the 300 s miss memory, the
// full copy before and after its first load, loads from the IS service
// (neam) that replace everything, and the reload timer at 300 s and then
// every 3600 s, also when the service cannot be reached.
#include <chrono>
#include <functional>
#include <thread>

#include "HubkeepModule.h"
#include "HubkeepOwnerCache.h"
#include "HubkeepTestEnv.h"
#include "NETPIsQuery.h"
#include "ZetoAppMgr.h"
#include "ZetoClock.h"
#include "ZetoTaskMgr.h"

using namespace Hubkeep;
using hktest::HubkeepDbTest;
using hktest::PutNe;

namespace {

bool WaitFor(const std::function<bool()>& cond, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return cond();
}

std::string Owner(const DevOwnerMap& m, uint64_t id) {
  auto it = m.find(id);
  if (it == m.end()) return "-";
  return std::to_string(it->second.GetProcType()) + "/" + std::to_string(it->second.GetHandle());
}

}  // namespace

// Runs before any load of this process (plain tests run before the
// parameterised ones).
TEST(OwnerCache, BeforeTheFirstLoadTheCopyRefusesAndIgnores) {
  DevOwnerCatcheFromDB* copy = DevOwnerCatcheFromDB::Instance();
  ASSERT_FALSE(copy->IsLoaded());
  DevOwnerMap all{{1, CProcID(1, 1)}};
  EXPECT_EQ(-1, copy->GetAllDevOwner(all));
  EXPECT_EQ(1u, all.size());  // untouched
  copy->AddNEOwner({7}, CProcID(3010, 1));
  copy->DelNEOwner({7});
  EXPECT_EQ(-1, copy->GetAllDevOwner(all));

  // The one-NE cache records owners already.
  TNEOwnerCache* cache = TNEOwnerCache::Instance();
  cache->AddNEOwner({7, 8}, CProcID(3010, 1));
  cache->SetNEOwner(8, CProcID(3010, 2));
  CProcID o(9, 9);
  cache->GetNEOwner(7, o);
  EXPECT_EQ(1, o.GetHandle());
  cache->GetNEOwner(8, o);
  EXPECT_EQ(2, o.GetHandle());
  cache->DelNEOwner({7, 99});
  CProcID keep(9, 9);
  cache->GetNEOwner(7, keep);
  EXPECT_EQ(9, keep.GetProcType());  // not cached: left as it was
  cache->AddNEOwner({}, CProcID(1, 1));
}

TEST(OwnerCache, MissMemoryLastsExactly300Seconds) {
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  TNEOwnerMissTime* miss = TNEOwnerMissTime::Instance();
  EXPECT_FALSE(miss->IsMissRecent(501));
  miss->MarkMiss(501);
  EXPECT_TRUE(miss->IsMissRecent(501));
  clock.Advance(std::chrono::seconds(300));
  EXPECT_TRUE(miss->IsMissRecent(501));  // exactly 300 s old: still recent
  clock.Advance(std::chrono::seconds(1));
  EXPECT_FALSE(miss->IsMissRecent(501));

  miss->MarkMiss(502);
  EXPECT_TRUE(miss->IsMissRecent(502));
  miss->ExpireMiss(502);
  EXPECT_FALSE(miss->IsMissRecent(502));
  miss->ExpireMiss(503);  // not stamped: nothing added
  EXPECT_FALSE(miss->IsMissRecent(503));
  miss->MarkMiss(503);
  EXPECT_TRUE(miss->IsMissRecent(503));
  zeto::SetClock(nullptr);
}

class OwnerLoad : public HubkeepDbTest {
 protected:
  void SetUp() override {
    HubkeepDbTest::SetUp();
    ActAsCentre();
  }
  // An installation's deployment file cannot move the first load.
  std::string Extra() const override { return R"("hubkeep": {"ownerCopyFirstLoadSeconds": 1})"; }
};

// The owner-copy timer task start-up put into task manager 201.
CDevOwnerCatcheTimerTask* StartedTimerTask(ZetoTaskMgr* tm) {
  for (uint32_t id = 1000; id < 65536; ++id)
    if (auto* t = dynamic_cast<CDevOwnerCatcheTimerTask*>(tm->FindTaskByID(static_cast<uint16_t>(id)))) return t;
  return nullptr;
}

TEST_P(OwnerLoad, ALoadReplacesEverythingAndTheLaterRecordWins) {
  DevOwnerCatcheFromDB* copy = DevOwnerCatcheFromDB::Instance();
  PutNe(1, 61, 3010, 1);
  PutNe(2, 61, 3010, 2);
  ASSERT_EQ(0u, copy->RefreshAllDevOwnerFromDB());
  EXPECT_EQ(1, neam::RequestCount("devowner/all"));
  DevOwnerMap all;
  ASSERT_EQ(0, copy->GetAllDevOwner(all));
  EXPECT_EQ(2u, all.size());
  EXPECT_EQ("3010/1", Owner(all, 1));

  // Announcements change a loaded copy; the next load forgets them.
  copy->AddNEOwner({3}, CProcID(3020, 1));
  copy->DelNEOwner({1});
  ASSERT_EQ(0, copy->GetAllDevOwner(all));
  EXPECT_EQ("3020/1", Owner(all, 3));
  EXPECT_EQ("-", Owner(all, 1));
  ASSERT_EQ(0u, copy->RefreshAllDevOwnerFromDB());
  ASSERT_EQ(0, copy->GetAllDevOwner(all));
  EXPECT_EQ("-", Owner(all, 3));
  EXPECT_EQ("3010/1", Owner(all, 1));

  // Two records naming one NE: the later one holds. neam gives one record
  // per owner, so two owners claim NE 5 through a direct table row.
  PutNe(5, 61, 3030, 1);
  Sql("insert into NeamDB..tbl_NeamNe(neID, devType, ownerType, ownerHandle) values (4, 61, 3040, 1)");
  std::vector<NETP::stDevOwner> recs;
  ASSERT_EQ(0u, NETP::GetAllDevOwnerFromIS(recs));
  ASSERT_EQ(4u, recs.size());
  ASSERT_EQ(0u, copy->RefreshAllDevOwnerFromDB());
  ASSERT_EQ(0, copy->GetAllDevOwner(all));
  EXPECT_EQ("3030/1", Owner(all, 5));
  EXPECT_EQ("3040/1", Owner(all, 4));

  // An unreachable service: the copy keeps its content.
  BreakRestAccess(true);
  EXPECT_NE(0u, copy->RefreshAllDevOwnerFromDB());
  BreakRestAccess(false);
  ASSERT_EQ(0, copy->GetAllDevOwner(all));
  EXPECT_EQ(4u, all.size());
}

TEST_P(OwnerLoad, TimerLoadsAt300ThenEvery3600AndKeepsGoingWhenTheServiceIsDown) {
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  static bool envReady = false;
  if (!envReady) {
    ASSERT_TRUE(InitProcessEnv(3001, nullptr, false, 0, nullptr, true));
    envReady = true;
  }
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  ZetoTaskMgr* tm = app->FindTaskMgrByID(201);
  if (tm == nullptr) {
    auto* m = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 201, 10);
    ASSERT_EQ(1, m->InitEnv());
    ASSERT_EQ(0, app->TMInsertTaskMgr(m, false));
    tm = m;
  }
  AddDevOwnerCatcheTimerTask();
  CDevOwnerCatcheTimerTask* task = StartedTimerTask(tm);
  ASSERT_NE(nullptr, task);
  PutNe(10, 61, 3010, 1);
  auto loads = [] { return neam::RequestCount("devowner/all"); };
  auto advance = [&](int s) { clock.Advance(std::chrono::seconds(s)); };

  advance(299);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(0, loads());
  long timer = task->GetTimerID();
  advance(1);
  ASSERT_TRUE(WaitFor([&] { return loads() == 1 && task->GetTimerID() != timer; }));
  DevOwnerMap all;
  ASSERT_EQ(0, DevOwnerCatcheFromDB::Instance()->GetAllDevOwner(all));
  EXPECT_EQ("3010/1", Owner(all, 10));

  timer = task->GetTimerID();
  advance(3599);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(1, loads());
  advance(1);
  ASSERT_TRUE(WaitFor([&] { return loads() == 2 && task->GetTimerID() != timer; }));

  // The service is down at the next load: content kept, timer armed again.
  BreakRestAccess(true);
  timer = task->GetTimerID();
  advance(3600);
  ASSERT_TRUE(WaitFor([&] { return task->GetTimerID() != timer; }));
  EXPECT_EQ(2, loads());
  ASSERT_EQ(0, DevOwnerCatcheFromDB::Instance()->GetAllDevOwner(all));
  EXPECT_EQ("3010/1", Owner(all, 10));
  BreakRestAccess(false);
  PutNe(11, 61, 3010, 2);
  timer = task->GetTimerID();
  advance(3600);
  ASSERT_TRUE(WaitFor([&] { return loads() == 3 && task->GetTimerID() != timer; }));
  ASSERT_EQ(0, DevOwnerCatcheFromDB::Instance()->GetAllDevOwner(all));
  EXPECT_EQ("3010/2", Owner(all, 11));
  task->DelTaskTimeInterval(task->GetTimerID());
  tm->DestroyTask(task);
  zeto::SetClock(nullptr);
}

HUBKEEP_BOTH_BACKENDS(OwnerLoad);
