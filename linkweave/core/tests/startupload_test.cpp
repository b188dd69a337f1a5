// The start-up load of the fibre cache while fibres are being created, on
// both back ends. The process serves fibre commands while its modules start,
// so creations can run during the module's first load of the cache: the load
// waits for a creation that has drawn its id and is storing its row, and
// whatever the order, every fibre is cached once, the cache matches the
// table and the id sequence stays above every id in use.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "DaoSession.h"
#include "FiberDBAccess.h"
#include "LinkweaveDbEnv.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TNLockMgr.h"
#include "TNSDHDataMgrIF.h"
#include "TestDatabase.h"
#include "UtilTestLog.h"

namespace {

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr long kNeA = 0x300001, kNeB = 0x300002;

TELinkweave Fiber(int port) {
  TELinkweave f;
  f.m_strName = "ring-" + std::to_string(port);
  f.m_usType = 310;
  f.m_ucDirection = 1;
  f.m_iLevel = 5;
  f.SetSrcPort(TNCPPortIndex(0, kNeA, -1, 1, -1, port));
  f.SetSnkPort(TNCPPortIndex(0, kNeB, -1, 1, -1, port));
  return f;
}

bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

class StartupLoad : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (lwtest::LoadBackend(GetParam()) == nullptr) return;
    ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
    for (const char* t : {"tFiber", "tFiberPipe", "tFiberPipeRel", "tJumper", "tbl_FiberID2Names"}) {
      dao::CSqlSession s("InventoryDB");
      dao::CExecResult r;
      ASSERT_TRUE(s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, std::string("delete from InventoryDB..") + t,
                                         dao::no_param, r)
                      .IsOK());
    }
    pSDHDataManager->LoadRecords({}, {});
  }
  void TearDown() override { pSDHDataManager->LoadRecords({}, {}); }

  static std::vector<int> StoredIds() {
    std::list<TELinkweave> rows;
    dao::CSqlSession s("InventoryDB");
    EXPECT_EQ(0u, TNFiberDBAccess::ExcuteSQLByCondition(s, "", rows));
    std::vector<int> ids;
    for (const TELinkweave& f : rows) ids.push_back(f.m_iFiberID);
    return ids;
  }
  // The cached ids in cache order (each id once when the cache is right).
  static std::vector<int> CachedIds() {
    std::list<TELinkweave> all;
    EXPECT_EQ(0u, TNSDHDataMgrIF::GetAllFiber(all, UINT64_MAX));
    std::vector<int> ids;
    for (const TELinkweave& f : all) ids.push_back(f.m_iFiberID);
    return ids;
  }
  static size_t RootWaiters() { return TNLockTable::Instance().GetContainer(LOCK_TYPE_FIBER)->RootWaiterCount(); }
};

// The interleaving of the fault: a creation has drawn its id and stores its
// row when the start-up load begins. The load waits for it, and a creation
// that comes later waits for the load before it draws; the load reads the
// stored row: one entry, and the later creation's id comes after it.
TEST_P(StartupLoad, TheLoadWaitsForACreationStoringItsRow) {
  // The module's cache before its start; the creation in flight drew id 1.
  pSDHDataManager->LoadRecords({}, {});
  IdDraws& draws = pSDHDataManager->FiberIdDraws();
  std::atomic<bool> created{false};
  std::thread creation;
  int loaded = -2;
  std::thread load;
  {
    // The creation's draw, from its id to its stored row.
    IdDraws::Draw storing(draws);
    TELinkweave first = Fiber(1);
    first.m_iFiberID = static_cast<int>(pSDHDataManager->AllocateID(SDHDataManager::TYPE_FIBER));
    ASSERT_EQ(1, first.m_iFiberID);
    first.CreateUniqueID();
    first.m_strDN = first.m_strUniqueID;
    ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(first));
    load = std::thread([&] { loaded = pSDHDataManager->Init(); });
    const bool waits = WaitFor([&] { return draws.LoadsWaiting() == 1; });
    EXPECT_TRUE(waits) << "the start-up load does not wait for the creation storing its row";
    // A later creation: its same-fibre check under the root read lock, then
    // its draw waits for the load.
    creation = std::thread([&] {
      TELinkweave f = Fiber(2);
      created = TNSDHDataMgrIF::CreateTEFiber(f) == 0;
    });
    EXPECT_TRUE(WaitFor([&] { return draws.DrawsWaiting() == 1; })) << "the later creation does not wait";
    EXPECT_EQ(0, RootWaiters());
  }
  load.join();
  creation.join();
  EXPECT_EQ(0, loaded);
  EXPECT_TRUE(created);

  const std::vector<int> stored = StoredIds();
  EXPECT_EQ(2u, stored.size());
  EXPECT_EQ(std::set<int>(stored.begin(), stored.end()), std::set<int>({1, 2}));
  EXPECT_EQ((std::vector<int>{1, 2}), CachedIds());
  EXPECT_EQ(0, TNSDHDataMgrIF::CheckCacheWithDB());
  EXPECT_EQ(3u, pSDHDataManager->FiberIdSequence().Peek());
  // The same-fibre rule knows the loaded fibres: nothing is stored twice.
  TELinkweave again = Fiber(1);
  ASSERT_EQ(0u, TNSDHDataMgrIF::CreateTEFiber(again));
  EXPECT_EQ(1, again.m_iFiberID);
  EXPECT_EQ(2u, StoredIds().size());
}

// Creations while the cache is loaded again and again, as start-up loads and
// resynchronisations do: every creation succeeds and every fibre is cached
// once, without a final load to mend the cache.
TEST_P(StartupLoad, CreationsDuringLoadsCacheEachFibreOnce) {
  constexpr int kFibres = 30;
  std::atomic<bool> done{false};
  std::atomic<int> failed{0};
  std::thread creator([&] {
    for (int port = 1; port <= kFibres; ++port) {
      TELinkweave f = Fiber(port);
      if (TNSDHDataMgrIF::CreateTEFiber(f) != 0) ++failed;
    }
    done = true;
  });
  int loads = 0;
  while (!done) {
    EXPECT_EQ(0, pSDHDataManager->Init());
    ++loads;
  }
  creator.join();
  EXPECT_EQ(0, failed.load());
  EXPECT_GT(loads, 0);
  const std::vector<int> cached = CachedIds();
  EXPECT_EQ(static_cast<size_t>(kFibres), cached.size());
  EXPECT_EQ(cached.size(), std::set<int>(cached.begin(), cached.end()).size()) << "a fibre cached twice";
  EXPECT_EQ(static_cast<size_t>(kFibres), StoredIds().size());
  EXPECT_EQ(0, TNSDHDataMgrIF::CheckCacheWithDB());
}

INSTANTIATE_TEST_SUITE_P(Backends, StartupLoad, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
