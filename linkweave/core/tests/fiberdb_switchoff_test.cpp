// The fibre module's tables with the statement switch off
// (IsEnableXDAOCode=0): operations that build their SQL text run it; named
// statements without a text of their own are refused with an error instead
// of reporting a write that never ran, except the pipe updates, which report
// that no row changed; record statements still run.
#include <gtest/gtest.h>

#include "DaoSession.h"
#include "DbTestEnv.h"
#include "FiberDBAccess.h"
#include "FiberErrors.h"
#include "FiberJumper.h"
#include "FiberPipeDBAccess.h"
#include "LinkweaveDbEnv.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TNSDHDataMgrIF.h"
#include "TestSupport.h"
#include "quillet.h"

namespace {

using lwtest::Exec;

using ns_utilmib::TELinkweave;

class FiberDbSwitchOffTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!lwtest::LoadSwitchedOff(m_dir, GetParam())) return;
    ASSERT_FALSE(IsEnableXDAOCode());
    ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
    lwtest::ClearTables({"tFiber", "tFiberPipe", "tFiberPipeRel", "tJumper", "tbl_FiberID2Names", "tbl_Reg_TypeInfo"});
    pSDHDataManager->LoadRecords({}, {});
  }
  long Count(const std::string& sql) {
    dao::CSqlSession s("InventoryDB");
    dao::CExecResult r;
    s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
    return r.FetchNextRow() ? static_cast<long>(r.GetValue(0).AsInt64()) : -1;
  }
  tolva_test::TempDir m_dir;
};

TEST_P(FiberDbSwitchOffTest, WritesWithoutTextAreRefusedNotReportedDone) {
  TEFiberPipe p;
  p.m_iPipeId = 1;
  p.m_strName = "p";
  EXPECT_EQ(FIBER_ERR_DB, TNFiberPipeDBAccess::CreatePipe(p));
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tFiberPipe"));
  Exec("insert into InventoryDB..tFiberPipe (cID, cName) values (1, 'p')");
  p.m_strMemo = "new";
  // The pipe change and the count updates are not run and report that no
  // row changed; the map form goes on past each pipe.
  EXPECT_EQ(FIBER_ERR_NO_ROW, TNFiberPipeDBAccessDAO::ModifPipe(p));
  EXPECT_EQ(FIBER_ERR_NO_ROW, TNFiberPipeDBAccessDAO::ModifFiberCnt(1, 3));
  Exec("insert into InventoryDB..tFiberPipe (cID, cName) values (2, 'q')");
  EXPECT_EQ(FIBER_ERR_NO_ROW, TNFiberPipeDBAccessDAO::ModifFiberCnt(std::map<int, int>{{1, 3}, {2, 4}}, {1, 2}));
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tFiberPipe where cMemo = 'new' or cFiberCnt <> 0"));
  Exec("delete from InventoryDB..tFiberPipe where cID = 2");
  EXPECT_EQ(FIBER_ERR_DB, TNFiberRelPipeDBAccessDAO::CreateFiberRelPipe(5, 1));
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tFiberPipeRel"));

  TEJumper j;
  j.m_iJumperID = 2;
  j.m_iFiberID = 5;
  EXPECT_EQ(FIBER_ERR_DB, TNJumperDBAccessDAO::CreateJumper(j));
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tJumper"));
  // The batch insert of two or more has no text either: refused, no row.
  TEJumper k = j;
  k.m_iJumperID = 3;
  EXPECT_EQ(FIBER_ERR_DB, CreateBatchJumper({j, k}));
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tJumper"));
  ASSERT_EQ(0u, pSDHDataManager->AddJumper(j));
  TEJumper changed = j;
  changed.m_strName = "changed";
  EXPECT_EQ(FIBER_ERR_DB, TNSDHDataMgrIF::ModifyJumper(changed));
  TEJumper cached;
  ASSERT_EQ(0u, pSDHDataManager->GetJumperbyID(2, cached));
  EXPECT_EQ("", cached.m_strName);

  // The jumper read has no text either: the reload reports it.
  SDHDataManager cache;
  EXPECT_EQ(FIBER_ERR_DB, cache.LoadALLMBfromDB());
}

TEST_P(FiberDbSwitchOffTest, OperationsWithTheirOwnTextRunIt) {
  Exec("insert into InventoryDB..tbl_Reg_TypeInfo (id, type) values (3, 17)");
  std::vector<int> types;
  ASSERT_EQ(0u, TNFiberDBAccess::GetVirtualNeType(types));
  EXPECT_EQ(std::vector<int>{17}, types);

  Exec("insert into InventoryDB..tbl_FiberID2Names (neID, cName) values (1, '')");
  Exec("insert into InventoryDB..tbl_FiberID2Names (neID, cName) values (2, 'x')");
  ASSERT_EQ(0u, NeDBaccessDAO::InsertID2Names__ExecSql());
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tbl_FiberID2Names"));

  Exec("insert into InventoryDB..tFiberPipe (cID, cName) values (1, 'o''clock')");
  Exec("insert into InventoryDB..tFiberPipe (cID, cName) values (2, 'two')");
  Exec("insert into InventoryDB..tFiberPipeRel (cpipeId, cfiberId) values (1, 5)");
  Exec("insert into InventoryDB..tFiberPipeRel (cpipeId, cfiberId) values (1, 6)");
  std::vector<int> pipes;
  ASSERT_EQ(0u, TNFiberRelPipeDBAccessDAO::GetPipeIDByFiber({5, 6}, pipes));
  EXPECT_EQ((std::vector<int>{1, 1}), pipes);
  std::map<int, int> counts;
  ASSERT_EQ(0u, TNFiberRelPipeDBAccessDAO::GetFiberCountMap(counts));
  EXPECT_EQ(2, counts[1]);
  std::vector<TEFiberPipe> got;
  ASSERT_EQ(0u, TNFiberPipeDBAccessDAO::GetPartPipe({1, 2}, got));
  EXPECT_EQ(2u, got.size());
  TEFiberPipe clash;
  clash.m_iPipeId = 2;
  clash.m_strName = "o'clock";
  EXPECT_EQ(FIBER_ERR_PIPE_NAME_EXISTS, TEFiberPipeMgr::Instance()->ModifyPipe(clash));
  dao::CExecStatus st;
  TNFiberRelPipeDBAccessDAO::RemoveFiberAndPipeRel__ExecSql(st, BuildPipeRelCondition(1, {6}));
  EXPECT_TRUE(st.IsOK());
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tFiberPipeRel"));

  // Record statements and the reads of the fibre table run whatever the
  // switch says.
  TELinkweave f;
  f.m_iFiberID = 5;
  f.m_llSrcNeID = 0x300001;
  f.m_llSnkNeID = 0x300002;
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
  TELinkweave back;
  ASSERT_EQ(0u, TNFiberDBAccess::GetFiberByID(5, back));
  EXPECT_EQ(5, back.m_iFiberID);

  // The batch insert is a record statement; the ids of a long read still
  // fill their temporary table, so the read finds the rows.
  std::list<TELinkweave> batch;
  std::vector<int> ids;
  for (int id = 10; id < 160; ++id) {
    TELinkweave b = f;
    b.m_iFiberID = id;
    batch.push_back(b);
    ids.push_back(id);
  }
  ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber(batch));
  std::list<TELinkweave> read;
  ASSERT_EQ(0u, TNFiberDBAccess::GetFiberByID(ids, read));
  EXPECT_EQ(150u, read.size());
  EXPECT_EQ(FIBER_ERR_DB, TNFiberRelPipeDBAccessDAO::CreateBatchFiberRelPipe({{1, 10}, {1, 11}}));
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tFiberPipeRel"));

  // The work table's rebuild: its own statements run nothing and succeed
  // (the rows stay as they were); the three inserts known only by name run.
  Exec("insert into InventoryDB..tbl_FiberResTmpTable values (77, -1, -1, -1, -1, -1, '')");
  ASSERT_EQ(0u, NeDBaccess::CreateResourceTmpTable());
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tbl_FiberResTmpTable where oneID = 77"));
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tbl_FiberResTmpTable where oneID = -1 and shelfID = -1 "
                     "and slotID = -1 and portID = -1 and neID in (3145729, 3145730)"));
  // The registered views are not read: none come, and that is no failure.
  Exec("insert into InventoryDB..tbl_RegResourceView values (41, 'InventoryDB', 'tPortFdnView', 0)");
  std::list<RegViewInfo> views;
  EXPECT_EQ(0u, NeDBaccess::QueryResourceViewInfo(views));
  EXPECT_TRUE(views.empty());
  // Nor is the ONE list: no ONE, and no failure.
  Exec("insert into MCDB..tTEDWDMNE (cDWDMNEID, cName, cType) values (7, 'one-a', 1)");
  std::map<uint64_t, OneInfo> ones;
  EXPECT_EQ(0u, NeDBaccess::GetOneInfoMap(ones));
  EXPECT_TRUE(ones.empty());
}

// The FDN back-fill runs its own texts: an empty A-end FDN is filled from the
// port view, a set Z-end FDN stays.
TEST_P(FiberDbSwitchOffTest, FdnBackFillRunsItsText) {
  Exec(
      "create table if not exists InventoryDB..tPortFdnView (cFdn varchar(64), iDevId int, iShelfNo int, "
      "iSlotNo int, iSubSlotNo int, iPortDomainNo int)");
  Exec("delete from InventoryDB..tPortFdnView");
  Exec("insert into InventoryDB..tPortFdnView values ('NE=1,P=1', 3145729, 1, 2, -1, 1)");
  Exec("insert into InventoryDB..tPortFdnView values ('NE=2,P=1', 3145730, -1, 1, -1, 1)");
  TELinkweave f;
  f.m_iFiberID = 1;
  f.m_llSrcNeID = 0x300001;
  f.m_iSrcShelfID = 1;
  f.m_llSrcSlotID = 2;
  f.m_llSrcPortID = 1;
  f.m_llSnkNeID = 0x300002;
  f.m_llSnkSlotID = 1;
  f.m_llSnkPortID = 1;
  f.m_strSnkFDN = "kept";
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
  RegViewInfo view;
  view.m_resourceType = 41;
  view.m_dbName = "InventoryDB";
  view.m_viewName = "tPortFdnView";
  EXPECT_EQ(0u, NeDBaccess::UpdateFiberFdn({view}));
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tFiber where cID = 1 and cAFDN = 'NE=1,P=1'"));
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tFiber where cID = 1 and cZFDN = 'kept'"));
}

TEST_P(FiberDbSwitchOffTest, AHundredIdsStillFillTheirTemporaryTable) {
  // A table left empty would make the read find nothing and report success.
  std::vector<int> ids;
  for (int id = 1; id <= 100; ++id) {
    TELinkweave f;
    f.m_iFiberID = id;
    f.m_strName = "f" + std::to_string(id);
    f.m_strUniqueID = "u" + std::to_string(id);
    ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
    ids.push_back(id);
  }
  std::list<TELinkweave> read;
  ASSERT_EQ(0u, TNFiberDBAccess::GetFiberByID(ids, read));
  EXPECT_EQ(100u, read.size());
}

INSTANTIATE_TEST_SUITE_P(Backends, FiberDbSwitchOffTest, ::testing::ValuesIn(tolva_test::DbBackends()));

}  // namespace
