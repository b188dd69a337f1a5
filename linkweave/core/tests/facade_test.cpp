// The fibre cache facade against the fibre table on both back ends: the
// start-up load, creation of one fibre and its same-fibre rule, batch
// insertion in statements of 300 with the undo of earlier statements, reads
// by id lists through a temporary id table, batch deletion of rows,
// relations and cached fibres, the write-through of a changed fibre, the
// cache count check, and the lookups by port, ONE, NE and NE pair.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "AsnFiberPortIp.h"
#include "AsnFiberRecord.h"
#include "DaoSession.h"
#include "FiberDBAccess.h"
#include "FiberErrors.h"
#include "FiberPipeDBAccess.h"
#include "FiberQueryCond.h"
#include "FiberStartupFuncs.h"
#include "FiberUtil.h"
#include "LinkweaveDbEnv.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TNLockMgr.h"
#include "TNSDHDataMgrIF.h"
#include "TestDatabase.h"
#include "UtilTestLog.h"
#include "asnglobal.h"
#include "facade/FiberSharedHelpers.h"

namespace {

using lwtest::Exec;

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr long kNeA = 0x300001, kNeB = 0x300002, kNeC = 0x300003;

TNCPPortIndex Port(long ne, long port, long one = 0) { return TNCPPortIndex(one, ne, -1, 1, -1, port); }

// A fibre from port `srcPort` of srcNe to port `snkPort` of snkNe.
TELinkweave Fiber(int id, long srcNe, long srcPort, long snkNe, long snkPort, unsigned short type = 310,
                  unsigned char direction = 1) {
  TELinkweave f;
  f.m_iFiberID = id;
  f.m_strName = "f" + std::to_string(id);
  f.m_usType = type;
  f.m_ucDirection = direction;
  f.m_iLevel = 5;
  f.SetSrcPort(Port(srcNe, srcPort));
  f.SetSnkPort(Port(snkNe, snkPort));
  return f;
}

std::vector<int> IdsOf(const std::list<TELinkweave>& fibers) {
  std::vector<int> ids;
  for (const auto& f : fibers) ids.push_back(f.m_iFiberID);
  return ids;
}

class FacadeTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    m_backend = lwtest::LoadBackend(GetParam());
    if (m_backend == nullptr) return;
    ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
    lwtest::ClearTables({"tFiber", "tFiberPipe", "tFiberPipeRel", "tJumper", "tbl_FiberID2Names"});
    pSDHDataManager->LoadRecords({}, {});
  }

  static std::string Value(const std::string& sql) { return lwtest::Value(sql); }
  static long Count(const std::string& sql) { return std::stol(Value(sql)); }
  long Rows() { return Count("select count(*) from InventoryDB..tFiber"); }

  // Stores the fibres as rows and caches them.
  void Store(const std::list<TELinkweave>& fibers) {
    for (const auto& f : fibers) {
      ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
      ASSERT_EQ(0u, pSDHDataManager->AddFiber(f));
    }
  }

  const tolva_test::DbBackend* m_backend = nullptr;
};

TEST_P(FacadeTest, InitLoadsFibresAndJumpersAndContinuesTheIdSequences) {
  for (int id : {9, 3}) ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(Fiber(id, kNeA, id, kNeB, id)));
  for (auto [jumper, fibre] : {std::pair<int, int>{7, 9}, {4, 9}, {12, 99}}) {
    TEJumper j;
    j.m_iJumperID = jumper;
    j.m_iFiberID = fibre;
    ASSERT_EQ(0u, TNJumperDBAccessDAO::CreateJumper(j));
  }
  ASSERT_EQ(0, pSDHDataManager->Init());
  EXPECT_EQ(2u, pSDHDataManager->GetFiberCount());
  EXPECT_EQ(10u, pSDHDataManager->FiberIdSequence().Peek());
  EXPECT_EQ(13u, pSDHDataManager->JumperIdSequence().Peek());
  // Jumpers join their fibre's list in id order; one of an uncached fibre is
  // kept in the jumper index only.
  ASSERT_NE(nullptr, pSDHDataManager->FindFiber(9));
  EXPECT_EQ((std::list<int>{4, 7}), pSDHDataManager->FindFiber(9)->m_lstJumperID);
  TEJumper orphan;
  EXPECT_EQ(0u, pSDHDataManager->GetJumperbyID(12, orphan));
  EXPECT_EQ(0, TNSDHDataMgrIF::CheckCacheWithDB());

  // A resynchronisation sees rows written behind the cache's back.
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(Fiber(20, kNeA, 20, kNeB, 20)));
  EXPECT_EQ(1, TNSDHDataMgrIF::CheckCacheWithDB());
  bool differ = false;
  EXPECT_EQ(0, CheckCacheWithDB(&differ));
  EXPECT_TRUE(differ);
  EXPECT_EQ(0, SyncFiberCache());
  EXPECT_EQ(3u, pSDHDataManager->GetFiberCount());
  EXPECT_EQ(21u, pSDHDataManager->FiberIdSequence().Peek());
  EXPECT_EQ((std::list<int>{4, 7}), pSDHDataManager->FindFiber(9)->m_lstJumperID);

  // An empty table: the first new fibre gets id 1; a failed load answers -1.
  Exec("delete from InventoryDB..tFiber");
  ASSERT_EQ(0, pSDHDataManager->Init());
  EXPECT_EQ(1u, pSDHDataManager->FiberIdSequence().Peek());
  Exec("drop table InventoryDB..tJumper");
  EXPECT_EQ(-1, pSDHDataManager->Init());
  ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
  // The count of a missing table cannot be read: no difference reported.
  Exec("drop table InventoryDB..tFiber");
  EXPECT_EQ(0, TNSDHDataMgrIF::CheckCacheWithDB());
  ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
}

TEST_P(FacadeTest, CreateWritesOneRowAndASecondIdenticalCreateNone) {
  pSDHDataManager->FiberIdSequence().Set(40);
  TELinkweave f = Fiber(0, kNeA, 1, kNeB, 2);
  ASSERT_EQ(0u, TNSDHDataMgrIF::CreateTEFiber(f));
  EXPECT_EQ(40, f.m_iFiberID);
  EXPECT_FALSE(f.m_strUniqueID.empty());
  EXPECT_EQ(f.m_strUniqueID, f.m_strDN);
  EXPECT_EQ(1, Rows());
  EXPECT_EQ(f.m_strUniqueID, Value("select cDN from InventoryDB..tFiber where cID = 40"));
  EXPECT_EQ(f.m_strUniqueID, Value("select cUniqueID from InventoryDB..tFiber where cID = 40"));
  TELinkweave cached;
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetFiberbyID(40, cached));
  EXPECT_EQ(f.m_strUniqueID, cached.m_strUniqueID);

  // The same fibre again, and its reversal while bidirectional: the cached
  // fibre comes back, nothing is written, no id is drawn.
  for (TELinkweave again : {Fiber(0, kNeA, 1, kNeB, 2), Fiber(0, kNeB, 2, kNeA, 1)}) {
    ASSERT_EQ(0u, TNSDHDataMgrIF::CreateTEFiber(again));
    EXPECT_EQ(40, again.m_iFiberID);
    EXPECT_EQ(f.m_strUniqueID, again.m_strUniqueID);
  }
  EXPECT_EQ(1, Rows());
  EXPECT_EQ(41u, pSDHDataManager->FiberIdSequence().Peek());

  // Another level, another type, or the reversal of a one-way fibre is a
  // fibre of its own; a generated unique id that is given is kept.
  TELinkweave level = Fiber(0, kNeA, 1, kNeB, 2);
  level.m_iLevel = 6;
  TELinkweave oneWay = Fiber(0, kNeA, 3, kNeB, 4, 310, 2);
  ASSERT_EQ(0u, TNSDHDataMgrIF::CreateTEFiber(oneWay));
  TELinkweave reversed = Fiber(0, kNeB, 4, kNeA, 3, 310, 2);
  reversed.m_strUniqueID = "1766880000-kept-2-1";
  ASSERT_TRUE(IsValidUniqueID(reversed.m_strUniqueID));
  TELinkweave invalid = Fiber(0, kNeA, 5, kNeB, 5);
  invalid.m_strUniqueID = "--";
  for (TELinkweave* n : {&level, &reversed}) ASSERT_EQ(0u, TNSDHDataMgrIF::CreateTEFiber(*n));
  EXPECT_EQ(std::vector<int>({41, 42, 43}),
            std::vector<int>({oneWay.m_iFiberID, level.m_iFiberID, reversed.m_iFiberID}));
  EXPECT_EQ("1766880000-kept-2-1", reversed.m_strDN);
  ASSERT_EQ(0u, TNSDHDataMgrIF::CreateTEFiber(invalid));
  EXPECT_NE("--", invalid.m_strUniqueID);
  EXPECT_EQ(invalid.m_strUniqueID, invalid.m_strDN);
  EXPECT_EQ(5, Rows());
  EXPECT_EQ(5u, pSDHDataManager->GetFiberCount());

  // A failed insert: the record keeps its previous id, the cache is
  // untouched, the drawn id is not given out again.
  ASSERT_TRUE(m_backend->AddFailTrigger("InventoryDB", "tFiber", "insert", "new.cID = 45"));
  TELinkweave failing = Fiber(77, kNeA, 9, kNeC, 9);
  EXPECT_EQ(FIBER_ERR_DB, TNSDHDataMgrIF::CreateTEFiber(failing));
  ASSERT_TRUE(m_backend->DropFailTrigger("InventoryDB", "tFiber", "insert"));
  EXPECT_EQ(77, failing.m_iFiberID);
  EXPECT_EQ(nullptr, pSDHDataManager->FindFiber(45));
  EXPECT_EQ(5, Rows());
  ASSERT_EQ(0u, TNSDHDataMgrIF::CreateTEFiber(failing));
  EXPECT_EQ(46, failing.m_iFiberID);
}

TEST_P(FacadeTest, BatchInsertWritesStatementsOf300AndUndoesEarlierOnes) {
  auto make = [](int first, int n) {
    std::list<TELinkweave> fibers;
    for (int i = 0; i < n; ++i) fibers.push_back(Fiber(first + i, kNeA, first + i, kNeB, first + i));
    return fibers;
  };
  size_t mark = utiltest::Mark();
  ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber(make(1, 601)));
  std::vector<std::string> log = utiltest::Since(mark);
  EXPECT_EQ(2, utiltest::Count(log, "[TNFiberDBAccess::CreateFixNumFiber] 300 fibres in one statement"));
  EXPECT_EQ(1, utiltest::Count(log, "Only single record  when create batch fiber!"));
  EXPECT_EQ(601, Rows());
  EXPECT_EQ(601, Count("select max(cID) from InventoryDB..tFiber"));
  EXPECT_EQ("f601", Value("select cName from InventoryDB..tFiber where cID = 601"));
  Exec("delete from InventoryDB..tFiber");

  // Exactly 300 and 600: no remainder statement.
  for (int n : {300, 600}) {
    mark = utiltest::Mark();
    ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber(make(1, n)));
    log = utiltest::Since(mark);
    EXPECT_EQ(n / 300, utiltest::Count(log, "fibres in one statement")) << n;
    EXPECT_EQ(0, utiltest::Count(log, "Only single record")) << n;
    EXPECT_EQ(n, Rows());
    Exec("delete from InventoryDB..tFiber");
  }

  // The second statement of 601 fails: the first one's rows go again, the
  // third is not tried; the cache was never touched, so both agree.
  ASSERT_TRUE(m_backend->AddFailTrigger("InventoryDB", "tFiber", "insert", "new.cID = 450"));
  mark = utiltest::Mark();
  EXPECT_EQ(FIBER_ERR_DB, TNFiberDBAccess::CreateBatchFiber(make(1, 601)));
  log = utiltest::Since(mark);
  ASSERT_TRUE(m_backend->DropFailTrigger("InventoryDB", "tFiber", "insert"));
  EXPECT_EQ(2, utiltest::Count(log, "fibres in one statement"));
  EXPECT_EQ(0, utiltest::Count(log, "Only single record"));
  EXPECT_TRUE(utiltest::Has(log, "CreateFixNumFiber Failed,error=1107329317"));
  EXPECT_EQ(0, Rows());
  EXPECT_EQ(0u, pSDHDataManager->GetFiberCount());
  EXPECT_EQ(0, TNSDHDataMgrIF::CheckCacheWithDB());

  // A failing remainder undoes both full statements.
  ASSERT_TRUE(m_backend->AddFailTrigger("InventoryDB", "tFiber", "insert", "new.cID = 601"));
  EXPECT_EQ(FIBER_ERR_DB, TNFiberDBAccess::CreateBatchFiber(make(1, 601)));
  ASSERT_TRUE(m_backend->DropFailTrigger("InventoryDB", "tFiber", "insert"));
  EXPECT_EQ(0, Rows());
  EXPECT_EQ(0u, TNFiberDBAccess::CreateBatchFiber({}));
}

TEST_P(FacadeTest, ReadsByIdListUseAndDropATemporaryTableFromAHundredIds) {
  std::list<TELinkweave> fibers;
  for (int id = 1; id <= 120; ++id) fibers.push_back(Fiber(id, kNeA, id, kNeB, id));
  ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber(fibers));

  std::vector<int> ids;
  for (int id = 11; id <= 110; ++id) ids.push_back(id);
  IDTempTableGuard::SetNextTempTableNumber(4711);
  const size_t mark = utiltest::Mark();
  std::list<TELinkweave> out;
  ASSERT_EQ(0u, TNFiberDBAccess::GetFiberByID(ids, out));
  EXPECT_EQ(100u, out.size());
  EXPECT_TRUE(
      utiltest::Has(utiltest::Since(mark),
                    "TNFiberDBAccess::GetFiberByID condition =  where cID in (select id from tmp_fiberId_4711)"));
  dao::CSqlSession s("InventoryDB");
  dao::CExecResult r;
  EXPECT_FALSE(
      s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_ANY, "select count(*) from tmp_fiberId_4711", dao::no_param, r).IsOK());

  // The table holds each id once.
  {
    std::vector<int> twice(ids.begin(), ids.begin() + 50);
    twice.insert(twice.end(), ids.begin(), ids.begin() + 50);
    IDTempTableGuard guard(&s, twice);
    ASSERT_EQ(0u, guard.m_iResult);
    EXPECT_EQ(50, Count("select count(*) from " + guard.m_strTableName));
  }

  // Below 100 ids the literal list; duplicates read each row once; an empty
  // vector leaves the list as it was.
  ASSERT_EQ(0u, TNFiberDBAccess::GetFiberByID(std::vector<int>{3, 3, 4, 500}, out));
  EXPECT_EQ((std::vector<int>{3, 4}), IdsOf(out));
  ASSERT_EQ(0u, TNFiberDBAccess::GetFiberByID(std::vector<int>{}, out));
  EXPECT_EQ(2u, out.size());
  std::string cond;
  IDTempTableGuard none;
  TNFiberDBAccess::GenIDCondition({5, 7}, cond, none);
  EXPECT_EQ(" where cID in (5,7,-1)", cond);
}

TEST_P(FacadeTest, BatchDeletionRemovesRowsRelationsAndCachedFibres) {
  Store(
      {Fiber(1, kNeA, 1, kNeB, 1), Fiber(2, kNeA, 2, kNeB, 2), Fiber(3, kNeA, 3, kNeB, 3), Fiber(4, kNeA, 4, kNeB, 4)});
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(Fiber(5, kNeA, 5, kNeB, 5)));  // stored, not cached
  TEFiberPipe p;
  p.m_iPipeId = 1;
  p.m_strName = "p1";
  ASSERT_EQ(0u, TNFiberPipeDBAccess::CreatePipe(p));
  for (int f : {1, 2, 5}) ASSERT_EQ(0u, TNFiberRelPipeDBAccessDAO::CreateFiberRelPipe(FiberPipeRel{1, f}));
  EXPECT_EQ(3, Count("select cFiberCnt from InventoryDB..tFiberPipe where cID = 1"));

  ASSERT_EQ(0u, TNSDHDataMgrIF::DeleteBatchTEFiber({2, 5, 2, 42}));
  EXPECT_EQ((std::vector<int>{1, 3, 4}), IdsOf([] {
              std::list<TELinkweave> all;
              TNSDHDataMgrIF::GetAllFiber(all, 0xFFFFFFFF);
              return all;
            }()));
  EXPECT_EQ(3, Rows());
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tFiber where cID in (2, 5)"));
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tFiberPipeRel"));
  EXPECT_EQ(1, Count("select cFiberCnt from InventoryDB..tFiberPipe where cID = 1"));
  EXPECT_EQ(0u, pSDHDataManager->GetPortUseState(Port(kNeA, 2)));
  EXPECT_EQ(0, TNSDHDataMgrIF::CheckCacheWithDB());

  // The records' form does the same.
  std::list<TELinkweave> two;
  TNSDHDataMgrIF::GetFiberbyID(std::vector<int>{1, 3}, two);
  ASSERT_EQ(0u, TNFiberDBAccess::DeleteBatchFibe(two));
  EXPECT_EQ(1, Rows());
  EXPECT_EQ(1u, pSDHDataManager->GetFiberCount());
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tFiberPipeRel"));
  EXPECT_EQ(0, Count("select cFiberCnt from InventoryDB..tFiberPipe where cID = 1"));

  // A failed row deletion changes nothing.
  ASSERT_TRUE(m_backend->AddFailTrigger("InventoryDB", "tFiber", "delete", "old.cID = 4"));
  EXPECT_NE(0u, TNSDHDataMgrIF::DeleteBatchTEFiber({4}));
  EXPECT_NE(0u, TNFiberDBAccess::DeleteBatchFibe(std::list<int>{4}));
  ASSERT_TRUE(m_backend->DropFailTrigger("InventoryDB", "tFiber", "delete"));
  EXPECT_EQ(1, Rows());
  EXPECT_NE(nullptr, pSDHDataManager->FindFiber(4));
  // A failed relation deletion (after the rows') changes nothing either.
  ASSERT_EQ(0u, TNFiberRelPipeDBAccessDAO::CreateFiberRelPipe(FiberPipeRel{1, 4}));
  ASSERT_TRUE(m_backend->AddFailTrigger("InventoryDB", "tFiberPipeRel", "delete", "old.cfiberId = 4"));
  EXPECT_NE(0u, TNSDHDataMgrIF::DeleteBatchTEFiber({4}));
  EXPECT_NE(0u, TNFiberDBAccess::DeleteBatchFibe(std::list<int>{4}));
  ASSERT_TRUE(m_backend->DropFailTrigger("InventoryDB", "tFiberPipeRel", "delete"));
  EXPECT_EQ(1, Rows());
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tFiberPipeRel where cfiberId = 4"));
  EXPECT_NE(nullptr, pSDHDataManager->FindFiber(4));
  // Both root locks were given back.
  ASSERT_EQ(0u, TNSDHDataMgrIF::DeleteBatchTEFiber({4}));
  EXPECT_EQ(0, Rows());
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tFiberPipeRel"));
}

TEST_P(FacadeTest, ModifyWritesTheRowBeforeTheCachedFibre) {
  Store({Fiber(6, kNeA, 6, kNeB, 6)});
  TELinkweave withJumper = Fiber(6, kNeA, 6, kNeB, 6);
  withJumper.m_lstJumperID = {3};
  ASSERT_EQ(0u, pSDHDataManager->UpdateFiber(withJumper));
  TELinkweave changed = Fiber(6, kNeA, 6, kNeC, 16);
  changed.m_strName = "renamed";

  // While a reader holds the fibre, the row is already written and the
  // cached record is still the old one.
  auto* c = TNLockTable::Instance().GetContainer(1);
  std::atomic<uint32_t> rc{0xFFFFFFFF};
  std::thread writer;
  {
    TNGuard reader(1, 6, 2);
    ASSERT_EQ(0, reader.m_iResult);
    writer = std::thread([&] { rc = TNSDHDataMgrIF::ModifyFiber(changed); });
    for (int i = 0; i < 1000 && c->ObjectWaiterCount(6) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(1u, c->ObjectWaiterCount(6));
    EXPECT_EQ("renamed", Value("select cName from InventoryDB..tFiber where cID = 6"));
    EXPECT_EQ("f6", pSDHDataManager->FindFiber(6)->m_strName);
  }
  writer.join();
  EXPECT_EQ(0u, rc.load());
  TELinkweave cached;
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetFiberbyID(6, cached));
  EXPECT_EQ("renamed", cached.m_strName);
  // The table has no jumper list: the cached one stays.
  EXPECT_EQ((std::list<int>{3}), cached.m_lstJumperID);
  // The cache follows the moved end: NE index and port entries.
  std::list<TELinkweave> between;
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetFiberBetweenNE(kNeA, kNeC, between));
  EXPECT_EQ((std::vector<int>{6}), IdsOf(between));
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetFiberBetweenNE(kNeA, kNeB, between));
  EXPECT_TRUE(between.empty());
  EXPECT_EQ(0u, pSDHDataManager->GetPortUseState(Port(kNeB, 6)));
  EXPECT_EQ(1u, pSDHDataManager->GetPortUseState(Port(kNeC, 16)));

  // A failed write leaves the cached fibre untouched.
  ASSERT_TRUE(m_backend->AddFailTrigger("InventoryDB", "tFiber", "update", "new.cID = 6"));
  changed.m_strName = "lost";
  EXPECT_EQ(FIBER_ERR_DB, TNSDHDataMgrIF::ModifyFiber(changed));
  ASSERT_TRUE(m_backend->DropFailTrigger("InventoryDB", "tFiber", "update"));
  EXPECT_EQ("renamed", pSDHDataManager->FindFiber(6)->m_strName);
}

TEST_P(FacadeTest, PipeRelationChangesRecountTheirPipes) {
  TEFiberPipe p;
  for (int id : {1, 2, 5}) {
    p.m_iPipeId = id;
    p.m_strName = "p" + std::to_string(id);
    ASSERT_EQ(0u, TNFiberPipeDBAccess::CreatePipe(p));
  }
  auto count = [&](int pipe) {
    return Count("select cFiberCnt from InventoryDB..tFiberPipe where cID = " + std::to_string(pipe));
  };
  ASSERT_EQ(0u, TNFiberRelPipeDBAccessDAO::CreateFiberRelPipe(FiberPipeRel{1, 9}));
  EXPECT_EQ(1, count(1));
  ASSERT_EQ(0u, TNFiberRelPipeDBAccessDAO::CreateBatchFiberRelPipe({{1, 10}, {1, 11}, {2, 9}}));
  EXPECT_EQ(3, count(1));
  EXPECT_EQ(1, count(2));
  ASSERT_EQ(0u, TNFiberRelPipeDBAccessDAO::CreateBatchFiberRelPipe({{5, 12}}));
  EXPECT_EQ(1, count(5));
  EXPECT_EQ(0u, TNFiberRelPipeDBAccessDAO::CreateBatchFiberRelPipe({}));

  std::vector<int> ids;
  ASSERT_EQ(0u, TNFiberRelPipeDBAccessDAO::GetFiberByPipeID(1, ids, true));
  EXPECT_EQ((std::vector<int>{9, 10, 11}), ids);
  ASSERT_EQ(0u, TNFiberRelPipeDBAccessDAO::GetFiberByPipeID(9, ids, false));
  EXPECT_EQ((std::vector<int>{1, 2}), ids);
  ASSERT_EQ(0u, TNFiberRelPipeDBAccessDAO::GetFiberByPipeID(77, ids, false));
  EXPECT_TRUE(ids.empty());
  std::vector<FiberPipeRel> rels;
  ASSERT_EQ(0u, TNFiberRelPipeDBAccessDAO::GetFiberRelPipe(rels));
  EXPECT_EQ(5u, rels.size());

  // One fibre out of one pipe; all fibres out of a pipe; fibres out of every
  // pipe (pipe id 0).
  ASSERT_EQ(0u, TEFiberPipeMgr::Instance()->RemoveFiberFromPipe(1, {10}));
  EXPECT_EQ(2, count(1));
  EXPECT_EQ(1, count(2));
  ASSERT_EQ(0u, TEFiberPipeMgr::Instance()->RemoveFiberFromPipe(0, {9}));
  EXPECT_EQ(1, count(1));
  EXPECT_EQ(0, count(2));
  ASSERT_EQ(0u, RemoveFiberAndPipeRel(5, {}));
  EXPECT_EQ(0, count(5));
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tFiberPipeRel"));

  std::vector<TEFiberPipe> pipes{TEFiberPipe()};
  ASSERT_EQ(0u, TNFiberPipeDBAccessDAO::GetAllPipe(pipes));
  EXPECT_EQ(3u, pipes.size());
}

TEST_P(FacadeTest, NewPipesFillGapsAndNeverGetIdZero) {
  TEFiberPipe p;
  for (int id : {1, 2, 5}) {
    p.m_iPipeId = id;
    p.m_strName = "p" + std::to_string(id);
    ASSERT_EQ(0u, TNFiberPipeDBAccess::CreatePipe(p));
  }
  std::vector<int> got;
  for (const char* name : {"n1", "n2", "n3"}) {
    TEFiberPipe n;
    n.m_strName = name;
    n.m_iFiberCnt = 7;
    ASSERT_EQ(0u, TEFiberPipeMgr::Instance()->CreatePipe(n));
    got.push_back(n.m_iPipeId);
    EXPECT_EQ(0, n.m_iFiberCnt);
    EXPECT_FALSE(n.m_strUniqueId.empty());
  }
  EXPECT_EQ((std::vector<int>{3, 4, 6}), got);
  TEFiberPipe taken;
  taken.m_strName = "n2";
  EXPECT_EQ(FIBER_ERR_PIPE_NAME_EXISTS, TEFiberPipeMgr::Instance()->CreatePipe(taken));

  // Pipe 0 stands for every pipe: it is never written.
  TEFiberPipe zero;
  zero.m_strName = "zero";
  EXPECT_EQ(FIBER_ERR_DB, TNFiberPipeDBAccess::CreatePipe(zero));
  EXPECT_EQ(FIBER_ERR_DB, TNFiberPipeDBAccessDAO::CreateBatchPipe_200__WrapSql({p, zero}));
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tFiberPipe where cID <= 0"));
  // A batch of pipes in one statement.
  TEFiberPipe b7, b8;
  b7.m_iPipeId = 7;
  b7.m_strName = "b7";
  b8.m_iPipeId = 8;
  b8.m_strName = "b8";
  ASSERT_EQ(0u, TNFiberPipeDBAccessDAO::CreateBatchPipe_200__WrapSql({b7, b8}));
  EXPECT_EQ(8, Count("select count(*) from InventoryDB..tFiberPipe"));

  // The stored pipes cannot be read: the creation is refused with the read's
  // code instead of creating pipe 0.
  Exec("drop table InventoryDB..tFiberPipe");
  uint32_t rc = 0;
  EXPECT_EQ(0, TEFiberPipeMgr::Instance()->AllocPipeId(&rc));
  EXPECT_EQ(FIBER_ERR_DB, rc);
  TEFiberPipe lost;
  lost.m_strName = "lost";
  EXPECT_EQ(FIBER_ERR_DB, TEFiberPipeMgr::Instance()->CreatePipe(lost));
  EXPECT_EQ(0, lost.m_iPipeId);
  ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
  EXPECT_EQ(1, TEFiberPipeMgr::Instance()->AllocPipeId());
}

TEST_P(FacadeTest, SubSlotNamesAndPortIpAllotmentRows) {
  std::list<TELinkweave> fibers;
  for (int id = 1; id <= 150; ++id) {
    TELinkweave f = Fiber(id, kNeA, id, kNeB, id);
    f.m_llSrcPortID = (3L << 24) | 5;  // sub-slot 3 coded in the A-end port
    f.m_strSrcSubSlotName = "sA" + std::to_string(id);
    f.m_strSnkSubSlotName = "sZ" + std::to_string(id);
    fibers.push_back(f);
  }
  TELinkweave plain = Fiber(200, kNeA, 7, kNeB, 7);
  plain.m_strSrcSubSlotName = "stored";
  fibers.push_back(plain);
  ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber(fibers));

  // The records lack the names: one read (through a temporary table) fills
  // them; the fibre without a coded sub-slot is not read.
  for (auto& f : fibers) {
    f.m_strSrcSubSlotName.clear();
    f.m_strSnkSubSlotName.clear();
  }
  {
    dao::CSqlSession s("InventoryDB");
    ASSERT_EQ(0u, FillFiberSubSlotNames(s, fibers));
  }
  EXPECT_EQ(3, fibers.front().m_iSrcSubSlotID);
  EXPECT_EQ(-1, fibers.front().m_iSnkSubSlotID);
  EXPECT_EQ("sA1", fibers.front().m_strSrcSubSlotName);
  EXPECT_EQ("sZ150", std::next(fibers.begin(), 149)->m_strSnkSubSlotName);
  EXPECT_EQ("", fibers.back().m_strSrcSubSlotName);
  std::list<TELinkweave> none{plain};
  {
    dao::CSqlSession s("InventoryDB");
    ASSERT_EQ(0u, FillFiberSubSlotNames(s, none));
  }

  TELinkweave a = Fiber(7, kNeA, (3L << 24) | 5, kNeB, 2);
  a.m_iSrcSubSlotID = 3;
  a.m_llSnkOneID = 0x3E0005;
  a.m_strSnkOneName = "ONE-5";
  a.m_strSrcOneName = "ignored";
  a.m_strSrcFDN = "fdn-a";
  a.m_strSnkFDN = "fdn-z";
  asnfiber::AsnAllotPortIpAddressRsp rsp;
  SetAllotPortIpAddressRsp({a}, {{9, 1}}, {{"fdn-z", "10.0.0.2"}}, rsp);
  ASSERT_EQ(1u, rsp.portIpAllotList.size());
  const asnfiber::AsnPortIpAllot& row = *static_cast<asnfiber::AsnPortIpAllot*>(rsp.portIpAllotList.FirstNode()->data);
  EXPECT_EQ(7, static_cast<long long>(row.fiberId));
  EXPECT_STREQ("sA7", row.src->subSlotName.get()->c_str());
  EXPECT_EQ(nullptr, row.dst->subSlotName.get());
  EXPECT_STREQ("", row.src->oneName.c_str());
  EXPECT_STREQ("ONE-5", row.dst->oneName.c_str());
  EXPECT_EQ(nullptr, row.srcPortIp.get());
  EXPECT_STREQ("10.0.0.2", row.dstPortIp.get()->c_str());
  EXPECT_STREQ("fdn-a", row.srcPortFdn.c_str());
  EXPECT_EQ(0, static_cast<long long>(row.isSupportAllot));
}

TEST_P(FacadeTest, IdToNameCleanUpNeverFails) {
  Exec(
      "insert into InventoryDB..tbl_FiberID2Names (oneID, neID, shelfID, slotID, subSlotID, portID, cliName, cName) "
      "values (-1, 5, -1, -1, -1, -1, '', ''), (-1, 6, -1, -1, -1, -1, '', 'ne6')");
  EXPECT_EQ(0, InsertID2Names());
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tbl_FiberID2Names"));
  Exec("drop table InventoryDB..tbl_FiberID2Names");
  EXPECT_EQ(0, InsertID2Names());
  // The start-up preparation goes by the clean-up's answer, which is 0.
  EXPECT_EQ(0u, NeDBaccess::InitResourceTable());
  ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
}

TEST(FiberSharedHelpers, IdToNameRecordsTextsAndPortKeys) {
  TELinkweave f = Fiber(1, kNeA, 4, kNeB, 6);
  f.m_strSrcNeName = "A";
  f.m_strSnkPortName = "P6";
  std::list<ID2NameIndex> names{ID2NameIndex()};
  BuildFiberID2Names(f, names);
  ASSERT_EQ(6u, names.size());
  EXPECT_EQ(-1, names.front().m_oneID);
  EXPECT_EQ(kNeA, names.front().m_neID);
  EXPECT_EQ("A", names.front().m_name);
  EXPECT_EQ(-1, std::next(names.begin(), 2)->m_portID);
  EXPECT_EQ(1, std::next(names.begin(), 2)->m_slotID);
  EXPECT_EQ(6, names.back().m_portID);
  EXPECT_EQ("P6", names.back().m_name);
  f.m_llSrcOneID = 0x3E0001;
  f.m_llSnkOneID = 0x3E0002;
  BuildFiberID2Names(f, names);
  ASSERT_EQ(8u, names.size());
  EXPECT_EQ(0x3E0002, std::next(names.begin())->m_oneID);
  EXPECT_EQ(-1, std::next(names.begin())->m_neID);

  const struct {
    const char* text;
    int value;
  } ints[] = {{" 42", 42}, {"-7", -7}, {"x1", 0}, {"12ab", 12}, {"99999999999", 0}, {"", 0}};
  for (const auto& c : ints) EXPECT_EQ(c.value, Str2Int(c.text)) << c.text;

  EXPECT_EQ(1023u, GetCommaCutPos("0123456789", 1024));
  EXPECT_EQ(9u, GetCommaCutPos("aaa,bbbb,cc", 10));
  EXPECT_EQ(9u, GetCommaCutPos(std::string(30, 'x'), 10));  // no whole field fits: hard cut
  // Fields are counted as written: a backslash before "|" is a character of
  // its field, so the cut still falls after a comma.
  EXPECT_EQ(8u, GetCommaCutPos("a\\|b,cc,dd", 9));
  const std::string log = std::string(1022, 'a') + "," + std::string(1022, 'b') + "," + std::string(453, 'c');
  EXPECT_EQ(1023u, GetCommaCutPos(log, 1024));

  ScriptPortKey a, b;
  a.m_ulNeID = b.m_ulNeID = 5;
  a.m_strPort = b.m_strPort = "1-SL1-2";
  a.m_ulDomain = 1;
  b.m_ulDomain = 2;
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
  b.m_strFDN = "a";
  EXPECT_TRUE(a < b);

  pthread_rwlock_t lock = PTHREAD_RWLOCK_INITIALIZER;
  pthread_rwlock_rdlock(&lock);
  EXPECT_EQ(0, RwLockRelease(&lock));
  EXPECT_EQ(-1, RwLockRelease(nullptr));
}

// Lookups need no table: the cache is filled directly.
TEST(FacadeLookups, ByPortOneNeNePairUniqueAndNativeId) {
  TELinkweave a = Fiber(1, kNeA, 1, kNeB, 1);          // A1 -> B1
  TELinkweave b = Fiber(2, kNeB, 1, kNeC, 1, 310, 2);  // B1 -> C1, leaves where a arrives
  TELinkweave loop = Fiber(3, kNeC, 5, kNeC, 5);       // both ends on C5
  TELinkweave v = Fiber(4, kNeA, 7, kNeB, 7, 311);     // virtual A7 -> B7
  TELinkweave sub = Fiber(5, kNeA, 8, kNeB, 8);
  sub.m_iSrcSubSlotID = 2;
  sub.m_llSrcOneID = 0x3E0001;
  sub.m_strSrcCliName = "cli-8";
  a.m_strUniqueID = "ua";
  b.m_strUniqueID = "ub";
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({a, b, loop, v, sub}, {}));

  std::map<TNCPPortIndex, std::list<TELinkweave>> byPort;
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetFiberByPort({Port(kNeB, 1), Port(kNeC, 5), Port(kNeC, 99)}, byPort));
  EXPECT_EQ(2u, byPort.size());
  EXPECT_EQ((std::vector<int>{1, 2}), IdsOf(byPort[Port(kNeB, 1)]));
  EXPECT_EQ((std::vector<int>{3}), IdsOf(byPort[Port(kNeC, 5)]));
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetFiberByPort({}, byPort));
  EXPECT_TRUE(byPort.empty());
  std::list<TELinkweave> list;
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetFiberByPort({Port(kNeB, 1), Port(kNeB, 1), Port(kNeC, 5)}, list));
  EXPECT_EQ((std::vector<int>{1, 2, 3}), IdsOf(list));
  std::vector<int> ids;
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetFiberIDByPort(Port(kNeB, 1), ids));
  EXPECT_EQ((std::vector<int>{1, 2}), ids);

  // The ids of a request's id list, in its order (one copy per mention; ids
  // not cached left out), into a list emptied first.
  AsnIntList asnIds;
  for (int id : {2, 99, 1, 2}) *asnIds.Append() = id;
  std::list<TELinkweave> byAsn{a};
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetFiberbyID(asnIds, byAsn));
  EXPECT_EQ((std::vector<int>{2, 1, 2}), IdsOf(byAsn));

  bool found = false;
  int vid = 0;
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetVirtualFiberByPort(Port(kNeA, 1), Port(kNeB, 1), found, vid));
  EXPECT_FALSE(found);
  EXPECT_EQ(0, vid);
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetVirtualFiberByPort(Port(kNeC, 9), Port(kNeB, 7), found, vid));
  EXPECT_TRUE(found);
  EXPECT_EQ(4, vid);

  TELinkweave out, in;
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetFiberPairByPort(Port(kNeB, 1), out, in));
  EXPECT_EQ(2, out.m_iFiberID);
  EXPECT_EQ(1, in.m_iFiberID);
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetFiberPairByPort(Port(kNeB, 7), out, in));  // virtual: not recorded
  EXPECT_EQ(-1, out.m_iFiberID);
  EXPECT_EQ(-1, in.m_iFiberID);

  ASSERT_EQ(0u, TNSDHDataMgrIF::GetFiberIDByONE(0x3E0001, ids));
  EXPECT_EQ((std::vector<int>{5}), ids);
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetFiberBetweenNE(kNeB, kNeA, list));
  EXPECT_EQ((std::vector<int>{1, 4, 5}), IdsOf(list));
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetFiberBetweenNE(kNeA, kNeC, list));
  EXPECT_TRUE(list.empty());
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetFiberByNE({kNeC}, list));
  EXPECT_EQ((std::vector<int>{2, 3}), IdsOf(list));
  // The ids are appended to what the vector holds (here the ONE's fibre 5).
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetAllFiberID(ids));
  EXPECT_EQ((std::vector<int>{5, 1, 2, 3, 4, 5}), ids);

  ASSERT_EQ(0u, GetFiberBySlot(kNeA, -1, 1, list));
  EXPECT_EQ((std::vector<int>{1, 4, 5}), IdsOf(list));
  ASSERT_EQ(0u, GetFiberBySubSlot(kNeA, -1, 1, 2, list));
  EXPECT_EQ((std::vector<int>{5}), IdsOf(list));
  ASSERT_EQ(0u, GetFiberIDByPortOfNE(kNeA, -1, 1, "cli-8", ids));
  EXPECT_EQ((std::vector<int>{5}), ids);
  ASSERT_EQ(0u, GetFiberIDBySlot(kNeC, -1, 1, ids));
  EXPECT_EQ((std::vector<int>{2, 3}), ids);

  std::list<TELinkweave> byUnique;
  std::map<std::string, uint64_t> errors;
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetFiberbyUniqueID(std::set<std::string>{"ub", "nope", "gone"}, byUnique, errors));
  EXPECT_EQ((std::vector<int>{2}), IdsOf(byUnique));
  EXPECT_EQ((std::map<std::string, uint64_t>{{"gone", FIBER_ERR_NO_NATIVE_ID}, {"nope", FIBER_ERR_NO_NATIVE_ID}}),
            errors);
  std::map<std::string, TELinkweave> byNative;
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetFiberbyNativeID(std::set<std::string>{a.GetNativeID(), "x"}, byUnique, byNative));
  EXPECT_EQ(1u, byNative.size());
  EXPECT_EQ(1, byNative[a.GetNativeID()].m_iFiberID);
  TELinkweave kept = Fiber(66, kNeA, 1, kNeA, 2);
  EXPECT_EQ(FIBER_ERR_NO_NATIVE_ID, TNSDHDataMgrIF::GetFiberbyNativeID(std::string("x"), kept));
  EXPECT_EQ(66, kept.m_iFiberID);
  unsigned int byId = 77;
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetFiberIDByNativeID("x", byId));
  EXPECT_EQ(77u, byId);
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetFiberIDByNativeID(b.GetNativeID(), byId));
  EXPECT_EQ(2u, byId);

  // Updating an uncached id changes nothing; the set copy holds each fibre.
  EXPECT_EQ(0u, pSDHDataManager->UpdateFiber(Fiber(99, kNeA, 1, kNeB, 1)));
  EXPECT_EQ(nullptr, pSDHDataManager->FindFiber(99));
  std::set<TELinkweave> set{Fiber(42, kNeA, 1, kNeB, 1)};
  LoadAllFiberSet(set);
  EXPECT_EQ(5u, set.size());
  EXPECT_EQ(1, set.begin()->m_iFiberID);
  pSDHDataManager->LoadRecords({}, {});
  LoadAllFiberSet(set);
  EXPECT_TRUE(set.empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, FacadeTest, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
