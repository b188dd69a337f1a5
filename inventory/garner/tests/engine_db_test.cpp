// Engines against real databases: registry, writing, reading, guards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <mutex>

#include "GarnerSql.h"
#include "GarnerTestEnv.h"
#include "InventoryDbEngineImpl.h"
#include "InventoryEngines.h"
#include "ManagerDevTempTableGuard.h"
#include "ModuleMgr.h"
#include "ZetoProcess.h"
#include "asninv_slidewindow.h"

using namespace VUDO_invda;

namespace {

// The tests register views over small source tables, run an engine and compare its temporary table
// with row counts that follow from the data. Two probes watch a run from outside: an observer
// turns progress notices into strings, and a recorder keeps the id and text of executed
// statements, which shows whether a step ran even if it changed no row. Both back ends run the
// same tests, and the fixture gives each test a fresh database.
class Progress : public CInventoryObserver {
 public:
  void OnProgress(const CInventoryProgressInfo& i) override {
    seen.push_back(std::to_string(i.m_iDone) + "/" + std::to_string(i.m_iTotal) + ":" + i.m_strText);
  }
  std::vector<std::string> seen;
};

// Listens from construction to destruction. The destructor clears the observer instead of
// restoring an earlier one, so recorders must not overlap: a test that needs two closes the first
// in its own block.
struct Recorder {
  Recorder() {
    SetSqlObserver([this](const std::string& id, const std::string& t) {
      // Both vectors grow under one lock, so the same index in ids and texts belongs to the same
      // statement.
      std::lock_guard<std::mutex> l(m);
      ids.push_back(id);
      texts.push_back(t);
    });
  }
  ~Recorder() { SetSqlObserver(nullptr); }
  bool HasId(const std::string& id) const {
    for (const auto& i : ids)
      if (i == id) return true;
    return false;
  }
  std::mutex m;
  std::vector<std::string> ids, texts;
};

class GarnerDb : public GarnerTest {
 protected:
  // A port view over `n` ports per NE of NEs 1..nes, registered for kind 7.
  void PortView(const std::string& db, const std::string& name, int nes, int n, int first = 1) {
    Exec("create table " + db + ".." + name + "_src (iDevId int, iShelfNo int, iSlotNo int, iPortNo int)");
    std::string ins;
    // NEs run from first to first + nes - 1: nes = 1, n = 2, first = 3 gives ports 1 and 2 of NE
    // 3.
    for (int ne = first; ne < first + nes; ++ne)
      for (int p = 1; p <= n; ++p)
        ins += "insert into " + db + ".." + name + "_src values (" + std::to_string(ne) + ",1,1," + std::to_string(p) +
               ");";
    Exec(ins);
    // The source holds the position of a port and the view adds constants for the other columns.
    // Positions are distinct, so a unique index over the position columns can be built.
    Exec("create view " + db + ".." + name +
         " as select iDevId, 1 as iDevType, iShelfNo, iSlotNo, 0 as iSubSlotNo, iPortNo, 1 as iPortType, "
         "'ne' as strDevName, 'p' as strPortName, 1 as iPortAdminStatus, '10G' as strPortRate, 'a' as strAlias, "
         "'m' as strMemo, 'L' as strPortLevel, 0 as iPortDomainNo from " +
         db + ".." + name + "_src");
    // The registry row goes to InventoryDB even when the view lives in another database; the row
    // names that database.
    Exec("insert into InventoryDB..tbl_RegInventoryView values (7, 2010, 1, '" + db + "', '" + name + "', 1, 1, 0)");
  }
};

TEST_P(GarnerDb, RegistryDropsMissingViewsAndLeavesAccessPortsOut) {
  PortView("InventoryDB", "view_inv_port", 1, 1);
  PortView("InventoryDB", "view_inv_accport", 1, 1);
  Exec("insert into InventoryDB..tbl_RegInventoryView values (7, 2010, 1, 'InventoryDB', 'view_gone', 1, 1, 0)");
  CInventoryPortDBEngine e(1, *m_session, INV::SlideViewID(INV::ClientHandle(3, 0, 0), 1));
  std::list<RegViewInfo> all;
  ASSERT_EQ(0u, e.GetImpl()->_QueryResourceViewInfo(all, 0));
  // Three views are registered; the lookup checks that they exist, so view_gone falls out and the
  // access ports stay.
  EXPECT_EQ(2u, all.size()) << "the missing view is dropped";
  std::list<RegViewInfo> set;
  ASSERT_EQ(0u, e.GetImpl()->_QueryResourceViewInfo(set, std::list<int32_t>{}, 7));
  // The overload with an id list gives the opposite pair: view_inv_port and the missing view_gone.
  ASSERT_EQ(2u, set.size()) << "general road: no existence check, access ports left out";
  for (const auto& v : set) EXPECT_NE("view_inv_accport", v.m_viewName);
}

TEST_P(GarnerDb, FilterIdsAreSortedAndDeduplicated) {
  CInventoryPortDBEngine e(1, *m_session, INV::SlideViewID(INV::ClientHandle(3, 0, 0), 1));
  {
    Recorder r;
    // 7, 3, 7 leaves the two ids 3 and 7, which go in through the statement for several ids; 7, 7
    // below leaves one id and takes the other statement.
    ASSERT_EQ(0, e.GetImpl()->CreateFilterTmpTable(1, 7, {7, 3, 7}));
    EXPECT_TRUE(r.HasId("VUDO_invda::CInventoryDbEngineImplDAO::InsertLstNeIdToTempTable__WrapSql_2"));
  }
  std::string t = "tempdb.." + e.GetImpl()->GetFilterTableName();
  EXPECT_EQ(2, Count("select count(*) from " + t));
  // Dropped so that the second table starts empty and its count of 1 comes from the second list
  // alone.
  EXPECT_EQ(0u, e.GetImpl()->DropFilterTempTable());
  Recorder r2;
  ASSERT_EQ(0, e.GetImpl()->CreateFilterTmpTable(1, 7, {7, 7}));
  EXPECT_TRUE(r2.HasId("VUDO_invda::CInventoryDbEngineImplDAO::InsertLstNeIdToTempTable__WrapSql"));
  EXPECT_EQ(1, Count("select count(*) from tempdb.." + e.GetImpl()->GetFilterTableName()));
  // Ids for a table that is gone: the failure comes back, with the
  // operation's warning.
  ASSERT_EQ(0u, e.GetImpl()->DropFilterTempTable());
  // Made only now, so that just the lines of the failing insert are counted.
  GarnerLogCatch log;
  EXPECT_NE(0u, e.GetImpl()->InsertLstNeIdToTempTable(m_session.get(), {4}));
  EXPECT_EQ(1u, log.LinesWith("CInventoryDbEngineImpl::InsertLstNeIdToTempTable"));
  EXPECT_EQ(0u, log.LinesWith("InsertLstNeIdToTempTable failed"));
}

TEST_P(GarnerDb, PortRowsAreThoseTheUserManages) {
  PortView("InventoryDB", "view_inv_port", 4, 3);
  ASSERT_EQ(0, m_store->AddDevice(5, 2));
  ASSERT_EQ(0, m_store->AddDevice(5, 4));
  // Four NEs with 3 ports each give the administrator 12 rows. User 5 manages NEs 2 and 4, hence
  // 6. The filter 1, 3 gives the administrator 6, while 1, 2 leaves user 5 only NE 2, hence 3.
  struct Case {
    uint64_t user;
    std::list<int32_t> filter;
    long rows;
  } cases[] = {{1, {}, 12}, {5, {}, 6}, {1, {1, 3}, 6}, {5, {1, 2}, 3} /* the filter cannot widen rights */};
  for (const Case& c : cases) {
    CInventoryPortDBEngine e(c.user, *m_session, INV::SlideViewID(INV::ClientHandle(9, 0, 0), 2));
    ASSERT_EQ(0u, e.WriteTempTable(CQueryCondition(), {"iDevId", "iShelfNo", "iSlotNo", "iSubSlotNo", "iPortNo"},
                                   c.filter, 0))
        << c.user;
    EXPECT_EQ(c.rows, Count("select count(*) from " + e.GetTempTableName())) << c.user;
    dao::CExecResult r;
    // Reading after the write must give as many rows as the table holds.
    ASSERT_EQ(0u, e.GetData(r, CQueryCondition()));
    long n = 0;
    while (r.FetchNextRow()) ++n;
    EXPECT_EQ(c.rows, n);
    EXPECT_EQ(0u, e.DropTempTable());
  }
}

TEST_P(GarnerDb, ProgressLimitAndMarkers) {
  PortView("InventoryDB", "view_a", 1, 11);
  PortView("InventoryDB", "view_b", 1, 2, 2);
  PortView("KLDDB", "view_c", 1, 2, 3);
  // User 1 marks port 2 of NE 1, which is one row of view_a, so exactly one row gets the marker.
  Exec("insert into InventoryDB..tbl_PortUserMarker values (1, 1, 1, 1, 0, 2, 0, 'mine')");
  CInventoryPortDBEngine e(1, *m_session, INV::SlideViewID(INV::ClientHandle(4, 0, 0), 1));
  Progress p;
  e.AddObserver(p);
  ASSERT_EQ(0u, e.WriteTempTable(CQueryCondition(), {}, {}, 0));
  // The opening notice carries a total of 1 and no text; later ones count the three views and name
  // the database of the view just copied.
  EXPECT_EQ((std::vector<std::string>{"0/1:", "1/3:InventoryDB", "2/3:InventoryDB", "3/3:KLDDB"}), p.seen);
  EXPECT_EQ(1, Count("select count(*) from " + e.GetTempTableName() + " where strUserMarker = 'mine'"));
  // A record limit of 10: the first view of 11 rows stops the run.
  const std::string cfg = GarnerAppRoot() + "/common/inventory/conf/inventory.cfg";
  ASSERT_EQ(0, system(("mkdir -p " + GarnerAppRoot() + "/common/inventory/conf").c_str()));
  // Written after the engine has already run once: the same engine obeys the limit in its next
  // run.
  tolva_test::WriteFile(cfg, "RECORD_LIMIT_NUM = 10\n");
  EXPECT_EQ(INVDA_ERR_OVER_LIMIT, e.WriteTempTable(CQueryCondition(), {}, {}, 0));
  // Starts as true, so a check that leaves it unset cannot pass for a dropped table.
  bool exists = true;
  ASSERT_TRUE(m_session->IsTableExists(e.GetTempTableName(), exists).IsOK());
  EXPECT_FALSE(exists);
  // The last argument 1 lifts the limit: the same 11 + 2 + 2 = 15 rows that failed with 0 now go
  // through.
  EXPECT_EQ(0u, e.WriteTempTable(CQueryCondition(), {}, {}, 1)) << "limit-exempt run completes";
  // The application root is shared by all tests of the process; a limit left here would stop later
  // runs, such as the one that copies 102 rows.
  std::remove(cfg.c_str());
}

TEST_P(GarnerDb, IndexAndMarkerUpdateOnlyWhenAsked) {
  PortView("InventoryDB", "view_inv_port", 2, 2);
  CInventoryPortDBEngine e(1, *m_session, INV::SlideViewID(INV::ClientHandle(12, 0, 0), 1));
  {
    Recorder r;
    ASSERT_EQ(0u, e.WriteTempTable(CQueryCondition(), {"iDevId", "iPortNo"}, {}, 0));
    std::string index;
    for (const auto& t : r.texts)
      if (t.find("create UNIQUE index idx_tidx_t") == 0) index = t;
    // The index columns keep the order in which they were passed. If no index statement was seen,
    // index is empty and the search fails the test.
    EXPECT_NE(std::string::npos, index.find(" on " + e.GetTempTableName() + "(iDevId,iPortNo)")) << index;
    EXPECT_FALSE(r.HasId("VUDO_invda::CInventoryDbEngineImplDAO::WriteTempTable__ExecSql")) << "no marker at all";
  }
  // A marker of another user runs the update, which changes none of this user's rows.
  Exec("insert into InventoryDB..tbl_PortUserMarker values (5, 1, 1, 1, 0, 1, 0, 'theirs')");
  // The first recorder is gone by now; had it ended later, its destructor would have switched this
  // one off.
  Recorder r;
  ASSERT_EQ(0u, e.WriteTempTable(CQueryCondition(), {}, {}, 0));
  EXPECT_TRUE(r.HasId("VUDO_invda::CInventoryDbEngineImplDAO::WriteTempTable__ExecSql"));
  EXPECT_EQ(0, Count("select count(*) from " + e.GetTempTableName() + " where strUserMarker is not null"));
  // A duplicate key fails the index, and with a marker present the port run still gives 0.
  EXPECT_EQ(0u, e.WriteTempTable(CQueryCondition(), {"iDevId"}, {}, 0));
  // With no marker left the update step is skipped, and the index failure reaches the caller: each
  // NE has two ports, so iDevId repeats.
  Exec("delete from InventoryDB..tbl_PortUserMarker");
  EXPECT_NE(0u, e.WriteTempTable(CQueryCondition(), {"iDevId"}, {}, 0));
}

TEST_P(GarnerDb, TheMarkerTableIsAskedWhateverTheKind) {
  // A board view whose rows cannot be copied: the run still reaches the marker check.
  Exec("create table InventoryDB..view_board_src (iDevId int)");
  // The view lacks the other columns of a board row, which is what makes the copy fail.
  Exec("create view InventoryDB..view_board as select iDevId from InventoryDB..view_board_src");
  Exec("insert into InventoryDB..tbl_RegInventoryView values (5, 2010, 1, 'InventoryDB', 'view_board', 1, 1, 0)");
  CInventoryBoardDBEngine e(1, *m_session, INV::SlideViewID(INV::ClientHandle(13, 0, 0), 1));
  Recorder r;
  // The result is left unchecked because the copy is meant to fail; what counts is which
  // statements ran.
  e.WriteTempTable(CQueryCondition(), {}, {}, 1);
  EXPECT_TRUE(r.HasId("VUDO_invda::CInventoryDbEngineImplDAO::VerifyIsHasUserMark__ExecSql"));
  EXPECT_FALSE(r.HasId("VUDO_invda::CInventoryDbEngineImplDAO::WriteTempTable__ExecSql")) << "no update off the port kind";
}

TEST_P(GarnerDb, NeEquipmentReadsTheNeViewsToo) {
  // Plain tables do here: the lookup needs objects with these names and no row is read.
  Exec("create table InventoryDB..view_eq (equivalentNum float, strDevHardVersion varchar(48))");
  Exec("create table InventoryDB..view_ne31 (equivalentNum float, strDevHardVersion varchar(48))");
  Exec("insert into InventoryDB..tbl_RegInventoryView values (31, 2010, 1, 'InventoryDB', 'view_eq', 0, 1, 0)");
  Exec("insert into InventoryDB..tbl_RegInventoryView values (3, 2010, 1, 'InventoryDB', 'view_ne31', 0, 1, 0)");
  CInventoryNEEUQDBEngine e(1, *m_session, INV::SlideViewID());
  std::list<RegViewInfo> views;
  // Asking for kind 31 also brings the view registered under kind 3; asking with 0 below gives one
  // view.
  ASSERT_EQ(0u, e.GetImpl()->_QueryResourceViewInfo(views, 31));
  EXPECT_EQ(2u, views.size());
  views.clear();
  ASSERT_EQ(0u, e.GetImpl()->_QueryResourceViewInfo(views, 0));
  EXPECT_EQ(1u, views.size());
}

// The NE views of the five NE-manager databases give no NE-equipment rows:
// skipped without a statement, whatever the letter case of the name.
TEST_P(GarnerDb, NeEquipmentSkipsTheNeViewsOfTheNeManagerDatabases) {
  CInventoryNEEUQDBEngine e(1, *m_session, INV::SlideViewID());
  // The database name may stand anywhere in a longer name, as in x_nemgr_otndb_2, and in any
  // letter case. The view name must match whole, so view_inv_ne_x is tried, as is a database
  // outside the five.
  struct Case {
    std::string db, view;
    bool skipped;
  } cases[] = {{"NEMGR_OTNDB", "view_inv_ne", true},     {"x_nemgr_otndb_2", "view_inv_ne", true},
               {"nemgr_wdmDB", "view_inv_ne", true},     {"Nemgr_NaOtnDb", "view_inv_ne", true},
               {"nemgr_transDB", "view_inv_ne", true},   {"nemgr_v8transDB", "view_inv_ne", true},
               {"nemgr_otnDB", "view_inv_ne_x", false}, {"nemgr_sdhDB", "view_inv_ne", false}};
  for (const Case& c : cases) {
    Recorder r;
    // None of these views exists, so the result tells the two ways apart: a skip gives 0 without a
    // statement, an attempt runs one and fails.
    RegViewInfo v{c.db, c.view, 0, 1, 0};
    const uint64_t rc = e.GetImpl()->_WriteOneDBToTempTable(v, CQueryCondition(), "", false);
    if (c.skipped) {
      EXPECT_EQ(0u, rc) << c.db;
      EXPECT_TRUE(r.texts.empty()) << c.db;
    } else {
      EXPECT_NE(0u, rc) << c.db << ": the view does not exist";
      EXPECT_FALSE(r.texts.empty()) << c.db;
    }
  }
}

TEST_P(GarnerDb, ModuleStartDropsTablesOfAnEarlierRun) {
  // Carries the InvTmp_ prefix of the engines' own tables, as a leftover would; tbl_Keep does not
  // and has to survive.
  Exec("create table InvTmp_7_1_3 (iDevId int)");
  Exec("create table tbl_Keep (iDevId int)");
  ModuleObject* m = ModuleMgr::Instance()->FindModule("garner");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(2760, m->GetModuleID());
  // Called by hand to repeat a module start over a database that already holds tables.
  EXPECT_EQ(0, m->Init());
  bool exists = true;
  ASSERT_TRUE(m_session->IsTableExists("InvTmp_7_1_3", exists).IsOK());
  EXPECT_FALSE(exists);
  // exists is false at this point, so the check below passes only if the call sets it.
  ASSERT_TRUE(m_session->IsTableExists("tbl_Keep", exists).IsOK());
  EXPECT_TRUE(exists);
}

TEST_P(GarnerDb, DefaultViewsOfTwoUsersNeverShareATable) {
  // Both engines use the default view id, so the client part of the two names is the same and only
  // the user can keep them apart.
  CInventoryPortDBEngine a(1, *m_session, INV::SlideViewID()), b(5, *m_session, INV::SlideViewID());
  EXPECT_NE(a.GetTempTableName(), b.GetTempTableName());
  EXPECT_EQ(0u, a.GetTempTableName().find("InvTmp_7_ffffffff_ffffffff"));
}

TEST_P(GarnerDb, GetDataFromTheViewsWithoutATable) {
  PortView("InventoryDB", "view_inv_port", 2, 2);
  ASSERT_EQ(0, m_store->AddDevice(5, 2));
  CInventoryPortDBEngine e(5, *m_session, INV::SlideViewID(INV::ClientHandle(11, 0, 0), 1));
  dao::CExecResult r;
  // No WriteTempTable came before, so the rows come straight from the views, still limited to the
  // devices of user 5.
  ASSERT_EQ(0u, e.GetData(r, CQueryCondition()));
  long n = 0;
  // The rows may be spread over several result sets. The first is current from the start, so it is
  // read before NextResultSet moves on.
  do
    while (r.FetchNextRow()) ++n;
  while (r.NextResultSet());
  EXPECT_EQ(2, n) << "only NE 2";
  EXPECT_EQ(1, e.GetImpl()->GetTempTableState());
}

TEST_P(GarnerDb, AdministratorsGetNoDeviceTable) {
  CManagerDevTempTableGuard admin(1, *m_session, {});
  EXPECT_EQ(0, admin.Result());
  // An empty name means there is no table to restrict by.
  EXPECT_TRUE(admin.GetTableName().empty());
  std::string name;
  {
    // With an id list the guard makes a table of those ids. The name is copied out because the
    // guard is gone when the drop is checked.
    CManagerDevTempTableGuard ids(0, *m_session, {5, 3});
    EXPECT_EQ(0, ids.Result());
    name = ids.GetTableName();
    EXPECT_EQ(2, Count("select count(*) from " + name));
  }
  bool exists = true;
  ASSERT_TRUE(m_session->IsTableExists(name, exists).IsOK());
  EXPECT_FALSE(exists) << "dropped by the destructor";
}

TEST_P(GarnerDb, StopsAndFailuresAreReported) {
  PortView("InventoryDB", "view_a", 1, 2);
  PortView("InventoryDB", "view_b", 1, 2, 2);
  CInventoryPortDBEngine e(1, *m_session, INV::SlideViewID(INV::ClientHandle(6, 0, 0), 1));
  // The process begins to stop after the first view: the table goes and the
  // run stops with 0.
  struct StopAfterFirst : CInventoryObserver {
    void OnProgress(const CInventoryProgressInfo& i) override {
      // The flag is raised inside the notice that follows the first view, so view_b is still to
      // come when the run sees it.
      if (i.m_iDone == 1) ZetoSetExitFlag();
    }
  } stop;
  e.AddObserver(stop);
  Recorder r;
  EXPECT_EQ(0u, e.WriteTempTable(CQueryCondition(), {}, {}, 1));
  // The flag holds for the whole process; left set, it would also stop the runs below.
  ZetoResetExitFlag();
  bool exists = true;
  ASSERT_TRUE(m_session->IsTableExists(e.GetTempTableName(), exists).IsOK());
  EXPECT_FALSE(exists);
  // A stopped run leaves without cutting the transaction log.
  for (const auto& t : r.texts) EXPECT_EQ(std::string::npos, t.find("dump transaction")) << t;
  // A view whose rows cannot be copied fails the run; the other view's rows stay.
  Exec("create view InventoryDB..view_broken as select iDevId from InventoryDB..view_a_src");
  Exec("insert into InventoryDB..tbl_RegInventoryView values (7, 2010, 1, 'InventoryDB', 'view_broken', 1, 1, 0)");
  // A new engine with its own handle gets its own table and does not carry the stopping observer.
  CInventoryPortDBEngine f(1, *m_session, INV::SlideViewID(INV::ClientHandle(7, 0, 0), 1));
  EXPECT_NE(0u, f.WriteTempTable(CQueryCondition(), {}, {}, 1));
  // Two rows each from view_a and view_b; the broken view adds none and takes none away.
  EXPECT_EQ(4, Count("select count(*) from " + f.GetTempTableName()));
  // A table that cannot be made is logged; the copy that fills it meets the
  // failure.
  GarnerLogCatch log;
  // The table is still there from the failed run, so making it again fails; the call returns 0 all
  // the same and the failure shows only in the log.
  EXPECT_EQ(0, f.CreateTmpTable(f.GetTempTableName()));
  EXPECT_EQ(1u, log.LinesWith("CInventoryPortDBEngine::CreateTmpTable"));
  EXPECT_EQ(1u, log.LinesWith("IMPLEMENT ERROR: 'Crate PORT TMPTABLE FAILED!'"));
  // The board engine logs nothing of its own.
  CInventoryBoardDBEngine b(1, *m_session, INV::SlideViewID(INV::ClientHandle(7, 0, 0), 1));
  EXPECT_EQ(0, b.CreateTmpTable(b.GetTempTableName()));
  // The second call meets the table made by the first, which is the failure that must stay out of
  // the log.
  EXPECT_EQ(0, b.CreateTmpTable(b.GetTempTableName()));
  EXPECT_EQ(0u, log.LinesWith("CInventoryBoardDBEngine::CreateTmpTable"));
  EXPECT_EQ(0u, log.LinesWith("Board TMPTABLE"));
}

TEST_P(GarnerDb, AggregationTakesTheNeIdsOfItsDeviceConditions) {
  PortView("InventoryDB", "view_inv_port", 4, 2);
  asninv_slidewindow::AsnDmfCommonFilterConditionList filters;
  auto* c = filters.Append();
  // Only the values of this field are taken as NE ids: NEs 3 and 1 with 2 ports each give 4 rows.
  c->strField = "iDevId";
  *c->plstValue.Append()->Select_intVal() = 3;
  *c->plstValue.Append()->Select_intVal() = 1;
  auto* other = filters.Append();
  // All ports sit on shelf 1, so applying this condition would leave no row, and taking its 2 for
  // an NE id would add the ports of NE 2. The two counts below rule out both.
  other->strField = "iShelfNo";
  *other->plstValue.Append()->Select_intVal() = 2;
  CInventoryPortDBEngine e(1, *m_session, INV::SlideViewID(INV::ClientHandle(8, 0, 0), 1));
  ASSERT_EQ(0u, e.AggregationData(filters));
  EXPECT_EQ(4, Count("select count(*) from " + e.GetTempTableName()));
  EXPECT_EQ(0, Count("select count(*) from " + e.GetTempTableName() + " where iDevId not in (1, 3)"));
}

TEST_P(GarnerDb, CustomFieldNames) {
  CInventoryBoardDBEngine e(5, *m_session, INV::SlideViewID());
  ASSERT_EQ(0u, e.SetUserMarkerDisplayName("strUserMarker", "Note"));
  // The second name replaces the first: a field keeps one display name, so the list holds a single
  // entry.
  ASSERT_EQ(0u, e.SetUserMarkerDisplayName("strUserMarker", "Remark"));
  std::list<CustomFieldPair> names;
  ASSERT_EQ(0u, e.GetUserMarkerDisplayName(names));
  ASSERT_EQ(1u, names.size());
  EXPECT_EQ("Remark", names.front().m_strDisplayName);
}

// On SQLite the inventory database's write-ahead log is checkpointed and cut
// after every view copied and once more at the end; PostgreSQL keeps its
// log itself.
TEST_P(GarnerDb, TheTransactionLogIsCutAfterEachViewAndAtTheEnd) {
  PortView("InventoryDB", "view_a", 2, 50);
  PortView("InventoryDB", "view_b", 1, 2, 3);
  CInventoryPortDBEngine e(1, *m_session, INV::SlideViewID(INV::ClientHandle(5, 0, 0), 1));
  Recorder rec;
  ASSERT_EQ(0u, e.WriteTempTable(CQueryCondition(), {}, {}, 0));
  size_t cuts = 0;
  {
    std::lock_guard<std::mutex> l(rec.m);
    // The comparison adds 1 for each log-cutting statement and 0 for the rest.
    for (const std::string& id : rec.ids) cuts += id == "VUDO_invda::CInventoryDbEngineImplDAO::CleanupDBLog__ExecSql";
  }
  if (GetParam() == "sqlite") {
    EXPECT_EQ(3u, cuts) << "two views and the end";
    struct stat st {};
    // The file itself must still exist: SQLite keeps the write-ahead log while a connection is
    // open, and a truncating checkpoint leaves it with 0 bytes.
    ASSERT_EQ(0, stat((m_dir.Path() + "/db/inventorydb.db-wal").c_str(), &st));
    EXPECT_EQ(0, st.st_size) << "the log was cut";
  } else {
    EXPECT_EQ(0u, cuts);
  }
}

TEST_P(GarnerDb, StatementsWithoutTextOfTheirOwnFail) {
  CInventorySiteDBEngine site(1, *m_session, INV::SlideViewID());
  dao::CExecResult r;
  // The failure has to come back as an error, not as an empty result.
  EXPECT_NE(0u, site.GetData(r, CQueryCondition())) << "the site statements belong to the physical-location inventory";
}

// Covers the test after the namespace too: gtest combines tests and parameters when it starts, so
// their order in the source does not matter.
GARNER_BOTH_BACKENDS(GarnerDb);

}  // namespace

// The layout statements of the catalogue create the same columns, in the
// same order and types, as the texts the engines build for the back ends.
TEST_P(GarnerDb, LayoutStatementsMatchTheBuiltTexts) {
  // Pairs an engine kind with the catalogue statement that creates its table.
  const struct {
    int32_t kind;
    const char* id;
  } cases[] = {{3, "VUDO_invda::CInventoryNEDBEngineDAO::CreateTmpTable_2__ExecSql__branch_0"},
               {31, "VUDO_invda::CInventoryNEEUQDBEngineDAO::CreateTmpTable_3__ExecSql__branch_0"},
               {4, "VUDO_invda::CInventoryShelfDBEngineDAO::CreateTmpTable_5__ExecSql__branch_0"},
               {5, "VUDO_invda::CInventoryBoardDBEngineDAO::CreateTmpTable__ExecSql__branch_0"},
               {6, "VUDO_invda::CInventorySubBoardDBEngineDAO::CreateTmpTable_6__ExecSql__branch_0"},
               {7, "VUDO_invda::CInventoryPortDBEngineDAO::CreateTmpTable_4__ExecSql__branch_0"}};
  for (const auto& c : cases) {
    dao::CParamSet p;
    // The table name is the statement's one unnamed parameter.
    p.SetUnnamed(dao::CParamValue(dao::CDbValue::Text("InvTmp_x")));
    std::string joined;
    // Only puts the statement's text together; no table is made.
    ASSERT_TRUE(impl_dao::CSqlSession_Impl::JoinAnySql(*m_session, c.id, p, joined).IsOK()) << c.id;
    // Cuts from the first opening to the last closing bracket, so the words around the column list
    // do not count. "create table T (a int, b varchar(8)) x" gives "(a int, b varchar(8))";
    // stopping at the first closing bracket would lose the end.
    auto columns = [](const std::string& t) {
      const size_t open = t.find('(');
      std::string s = t.substr(open, t.rfind(')') - open + 1);
      while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
      return s;
    };
    // The text is built with 3 and then with 4 as the second argument, and both column lists must
    // equal the catalogue's character for character.
    EXPECT_EQ(columns(BuildCreateTmpTableSql(c.kind, 3, "InvTmp_x")), columns(joined)) << c.id;
    EXPECT_EQ(columns(BuildCreateTmpTableSql(c.kind, 4, "InvTmp_x")), columns(joined)) << c.id;
  }
}
