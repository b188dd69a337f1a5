// The windowed query on both back ends: the row index and its blocks, first
// queries, slides and refreshes through temporary ID tables, the change
// operations and their fan-out through the managers and the database
// control.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "DaoSession.h"
#include "DbParamTest.h"
#include "QuestorTestEnv.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "kld_frame_questor_175_mgr.h"
#include "kld_frame_questor_175_query.h"
#include "kld_frame_questor_change_mgr.h"
#include "kld_frame_questor_tabledesc.h"
#include "kld_frame_questor_task.h"
#include "questorutils.h"

using namespace Questor;

namespace {

// Lists the column names in table order, so a comparison with it also checks the order of the
// columns.
std::vector<std::string> ColNames(const Plinth::CKLDTableObject& t) {
  std::vector<std::string> out;
  for (int i = 0; i < t.GetColCount(); ++i) out.push_back(t.GetColName(i));
  return out;
}

// Reads one column top to bottom as integers. GetCellValue takes the column first and the row
// second, the reverse of the usual order.
std::vector<int> Column(const Plinth::CKLDTableObject& t, int col) {
  std::vector<int> out;
  for (int r = 0; r < t.GetRowCount(); ++r) out.push_back(static_cast<int>(t.GetCellValue(col, r)));
  return out;
}

// Both ends are included: Range(1, 28, 3) gives the ten values 1, 4, ... 28.
std::vector<int> Range(int first, int last, int step = 1) {
  std::vector<int> v;
  for (int i = first; i <= last; i += step) v.push_back(i);
  return v;
}

// Only the control handle varies between the windows here. The UnRegisterClient(3003, 7, 1,
// control) calls repeat the other three values, so a change to them must be made in both places or
// the windows stay registered.
KLDQueryClientHandle Handle(uint32_t control) {
  KLDQueryClientHandle h;
  h.iProcID = 3003;
  h.iProcHandle = 7;
  h.iDeskID = 1;
  h.iControlHandle = control;
  return h;
}

KLDIDParaDesp Id(const char* name, int type) {
  KLDIDParaDesp d;
  d.iID = 1;
  d.strName = name;
  d.iType = type;
  return d;
}

// Declares PortID as the single ID column, so the statement passed in has to select it. A test
// with other ID columns must clear lstIDParas first, as the ten-column test does.
_KLDQueryCondition Condition(const std::string& sql, const std::string& resType = "PORT") {
  _KLDQueryCondition c;
  c.strResType = resType;
  c.strQuerySQL = sql;
  c.lstIDParas.push_back(Id("PortID", 0));
  return c;
}

// A start of -1 goes with a first query. A start of 0 or more goes with a slide or refresh of the
// query already registered under the same control handle.
_KLDQueryBasicParas Paras(int start, int rows, uint32_t control = 1) {
  _KLDQueryBasicParas p;
  p.iStartRow = start;
  p.iRowCount = rows;
  p.oQueryClientHandle = Handle(control);
  return p;
}

// Builds the table a change operation takes, one inner vector for each row. A row must not hold
// more values than there are columns, since the cells are filled by position.
Plinth::CKLDTableObject ChangeTable(const std::vector<std::string>& cols, const std::vector<std::vector<int>>& rows) {
  Plinth::CKLDTableObject t(cols);
  for (const auto& r : rows) {
    t.AddRow(1);
    for (size_t c = 0; c < r.size(); ++c) t.SetCellValue(static_cast<int>(c), t.GetRowCount() - 1, TEValue(r[c]));
  }
  return t;
}

// The parameter of the fixture is the name of a database back end, so each test below runs against
// every back end listed at the instantiation.
class WindowDbTest : public tolva_test::DbParamTest {
 protected:
  // Ports 1..n; Kind = id % 3.
  void MakePorts(int n) {
    // The table is dropped and created again because the tests share its name and some of them
    // insert or delete rows in it.
    ASSERT_EQ(0, KLDExecWriteSQL("drop table if exists MCDB..tQwPort"));
    ASSERT_EQ(0, KLDExecWriteSQL("create table MCDB..tQwPort (PortID int primary key, Name varchar(64), Kind int)"));
    // Each insert statement carries at most 1000 rows. For n = 2500 the statements start at ports
    // 1, 1001 and 2001, and the last one holds 500 rows.
    for (int first = 1; first <= n; first += 1000) {
      std::string rows;
      for (int i = first; i < first + 1000 && i <= n; ++i)
        rows += (i > first ? ", (" : "(") + std::to_string(i) + ", 'p" + std::to_string(i) + "', " +
                std::to_string(i % 3) + ")";
      ASSERT_EQ(0, KLDExecWriteSQL("insert into MCDB..tQwPort values " + rows));
    }
  }
};

}  // namespace

// A query whose first query never took its parameters refuses each change
// with 0x4200003e, traced after the change's start trace and before any row
// is looked at: an empty change table is refused too.
TEST(WindowChanges, AQueryWithoutParametersRefusesEachChange) {
  using Change = int32_t (CKLD175Query::*)(Plinth::CKLDTableObject&, bool);
  // One change operation as a member pointer, the prefix that picks out its trace lines, and the
  // two lines expected from it.
  struct Case {
    Change change;
    const char* prefix;
    const char* start;
    const char* refused;
  };
  const Case cases[] = {
      {&CKLD175Query::AddTail, "[CKLD175Query::AddTail]", "[CKLD175Query::AddTail] : AddTail begin",
       "[CKLD175Query::AddTail] : AddTail end, Para has not inited!"},
      {&CKLD175Query::Delete, "[CKLD175Query::Delete]", "[CKLD175Query::Delete] : Delete begin",
       "[CKLD175Query::Delete] : Delete end, Para has not inited!"},
      {&CKLD175Query::Update, "[CKLD175Query::Update]", "[CKLD175Query::Update] : Update start",
       "[CKLD175Query::Update] : Update end, Para has not inited!"},
      {&CKLD175Query::UpdateIndex, "[CKLD175Query::UpdateIndex]", "[CKLD175Query::UpdateIndex] : Update start",
       "[CKLD175Query::UpdateIndex] : Update end, Para has not inited!"},
  };
  for (const Case& c : cases) {
    for (bool empty : {false, true}) {
      SCOPED_TRACE(std::string(c.start) + (empty ? ", no rows" : ", one row"));
      auto* query = new CKLD175Query();
      auto table = empty ? ChangeTable({"PortID", "NewID"}, {}) : ChangeTable({"PortID", "NewID"}, {{1, 2}});
      qtest::TraceTap tap;
      query->RegisteOper("test");
      EXPECT_EQ(kErrNoParameters, (query->*c.change)(table, true));
      // The whole list is compared, so a third trace line with the prefix, or the two in the other
      // order, fails as well.
      EXPECT_EQ((std::vector<std::string>{c.start, c.refused}), tap.Starting(c.prefix));
      query->UnRegiste();
    }
  }
}

// Drives the row index directly, without a manager or a query. The steps build on each other: the
// positions expected late in the test depend on the rows appended and deleted before.
TEST_P(WindowDbTest, IndexLoadsInBlocksAndReadsAcrossThem) {
  MakePorts(2500);
  qtest::TraceTap tap;
  CKLD175MemIndexMgr idx;
  int loaded = -1;
  // The arguments 0 and 20 give the first window, a start row and a row count, which Window later
  // reports as the inclusive positions 0 and 19.
  ASSERT_EQ(0, idx.Load("select PortID from MCDB..tQwPort order by PortID", {"PortID"}, Handle(1), 0, 20, loaded,
                        kNoQuerySN));
  EXPECT_EQ(2500, loaded);
  EXPECT_TRUE(idx.LoadComplete());
  ASSERT_EQ(3u, idx.BlockCount());
  EXPECT_EQ(1000, idx.BlockRows(0));
  EXPECT_EQ(1000, idx.BlockRows(1));
  EXPECT_EQ(500, idx.BlockRows(2));
  EXPECT_EQ(2500, idx.TotalRows());
  int first = -1, last = -1;
  idx.Window(first, last);
  EXPECT_EQ(0, first);
  EXPECT_EQ(19, last);

  Plinth::CKLDTableObject t(std::vector<std::string>{"PortID"});
  // Positions count from 0 and both ends are included, so position 995 holds port 996. The ten
  // rows span the border between the first and the second block at position 1000.
  ASSERT_EQ(0, idx.GetData(995, 1004, t, false));
  EXPECT_EQ(Range(996, 1005), Column(t, 0));
  // A range that runs past the end is cut: of 2495 to 2510 only positions 2495 to 2499 exist,
  // which are ports 2496 to 2500.
  ASSERT_EQ(0, idx.GetData(2495, 2510, t, false));
  EXPECT_EQ(Range(2496, 2500), Column(t, 0));
  EXPECT_TRUE(tap.Has("[CKLD175MemIndexMgr::_GetData_SetData] : the last one is less than 80"));
  // A range wholly past the end is a success with no rows. An index without blocks answers -2
  // instead, as the next test shows.
  ASSERT_EQ(0, idx.GetData(3000, 3010, t, true));
  EXPECT_EQ(0, t.GetRowCount());

  // Changes: append moves the window to the end, deletions report the
  // positions, ID changes overwrite in place.
  ASSERT_EQ(0, idx.GetData(0, 4, t, true));
  std::vector<int> rowNos;
  auto add = ChangeTable({"PortID"}, {{9001}, {9002}, {9003}});
  ASSERT_EQ(0, idx.AddTail(add, rowNos));
  // The new row numbers come back last row first, so the first entry belongs to port 9003.
  EXPECT_EQ((std::vector<int>{2502, 2501, 2500}), rowNos);
  idx.Window(first, last);
  EXPECT_EQ(2498, first);
  EXPECT_EQ(2502, last);
  auto del = ChangeTable({"PortID"}, {{1001}, {77777}, {1}});
  Plinth::CKLDTableObject res(std::vector<std::string>{"UQ_DELETE_RESULT"});
  // The result table needs one row for each row of the change table. It is preset to -1, the value
  // an ID that is not found ends with.
  for (int i = 0; i < 3; ++i) {
    res.AddRow(1);
    res.SetCellValue(0, i, TEValue(-1));
  }
  ASSERT_EQ(0, idx.Delete(del, res));
  // Port 1001 reports position 1000, not 999, although port 1 ahead of it goes in the same call.
  // Port 77777 is not in the index. Two rows really go, which leaves 2503 - 2 = 2501.
  EXPECT_EQ((std::vector<int>{1000, -1, 0}), Column(res, 0));
  EXPECT_EQ(2501, idx.TotalRows());
  // The index has one ID column, so a change table with two columns is refused by both operations.
  auto bad = ChangeTable({"PortID", "Name"}, {{1, 2}});
  EXPECT_EQ(kErrBadArgument, idx.AddTail(bad, rowNos));
  EXPECT_EQ(kErrBadArgument, idx.Delete(bad, res));

  // CalMatchingRows in window-only mode across a block boundary.
  ASSERT_EQ(0, idx.GetData(995, 1004, t, true));
  auto upd = ChangeTable({"PortID"}, {{1000}, {1003}, {5}});
  Plinth::CKLDTableObject ures(std::vector<std::string>{"UQ_UPDATE_RESULT"});
  for (int i = 0; i < 3; ++i) {
    ures.AddRow(1);
    ures.SetCellValue(0, i, TEValue(-1));
  }
  ASSERT_EQ(0, idx.CalMatchingRows(upd, "UQ_UPDATE_RESULT", ures, true));
  // With ports 1 and 1001 gone, ports 2 to 1000 sit at ID - 2 and ports from 1002 at ID - 3. Port
  // 1000 is therefore at 998 and port 1003 at 1000. Port 5 is in the index at position 3, but
  // outside the window 995 to 1004, so it stays at -1.
  EXPECT_EQ((std::vector<int>{998, 1000, -1}), Column(ures, 0));

  // Port 2 has been at position 0 since port 1 was deleted. The new ID takes over that position
  // and is not sorted in by its value.
  auto oldIds = ChangeTable({"PortID"}, {{2}});
  auto newIds = ChangeTable({"PortID"}, {{50002}});
  Plinth::CKLDTableObject kres(std::vector<std::string>{"UQ_UPDATE_RESULT"});
  kres.AddRow(1);
  ASSERT_EQ(0, idx.UpdateIndex(oldIds, newIds, kres, "UQ_UPDATE_RESULT"));
  EXPECT_EQ(0, static_cast<int>(kres.GetCellValue(0, 0)));
  ASSERT_EQ(0, idx.GetData(0, 0, t, false));
  EXPECT_EQ(50002, static_cast<int>(t.GetCellValue(0, 0)));
  // Old and new IDs are paired row by row, so one old ID against two new ones is refused.
  auto two = ChangeTable({"PortID"}, {{3}, {4}});
  EXPECT_EQ(kErrBadArgument, idx.UpdateIndex(oldIds, two, kres, "UQ_UPDATE_RESULT"));
}

// Tells three outcomes of a load apart: no rows is a complete load, a stop is an incomplete one
// with an error of its own, and a failing statement is an error with a trace.
TEST_P(WindowDbTest, EmptyStoppedAndFailedLoads) {
  MakePorts(30);
  qtest::TraceTap tap;
  CKLD175MemIndexMgr empty;
  int loaded = -1;
  ASSERT_EQ(0, empty.Load("select PortID from MCDB..tQwPort where PortID < 0", {"PortID"}, Handle(1), 0, 10, loaded,
                          kNoQuerySN));
  EXPECT_EQ(0, loaded);
  EXPECT_TRUE(empty.LoadComplete());
  EXPECT_EQ(0u, empty.BlockCount());
  Plinth::CKLDTableObject t(std::vector<std::string>{"PortID"});
  // A complete load without rows creates no block, and a read then answers -2 rather than an empty
  // success.
  EXPECT_EQ(-2, empty.GetData(0, 5, t, false));
  EXPECT_TRUE(tap.Starting("[UQNotifyLoadProgress]").empty());

  CKLD175MemIndexMgr stopped;
  // A stop requested before the load still counts: Load does not reset it, but gives up with
  // kErrLoadStopped. The index is then not complete, and an append to it answers -1.
  stopped.Stop();
  EXPECT_EQ(kErrLoadStopped,
            stopped.Load("select PortID from MCDB..tQwPort", {"PortID"}, Handle(1), 0, 10, loaded, kNoQuerySN));
  EXPECT_FALSE(stopped.LoadComplete());
  std::vector<int> rows;
  auto add = ChangeTable({"PortID"}, {{1}});
  EXPECT_EQ(-1, stopped.AddTail(add, rows));

  CKLD175MemIndexMgr failed;
  EXPECT_NE(0,
            failed.Load("select nothing from MCDB..tQwNoSuchTable", {"PortID"}, Handle(1), 0, 10, loaded, kNoQuerySN));
  EXPECT_FALSE(tap.Starting("[CKLD175MemIndexMgr::Load] : Exec sql faile.sql=").empty());
}

// Follows one window through its life under a single control handle. Position p of the index holds
// port 1 + 3p, from which the expected values below follow.
TEST_P(WindowDbTest, FirstQuerySlideAndRefresh) {
  MakePorts(120);
  auto* mgr = CKLD175QuestorMgr::GetInstance();
  const std::string sql = "select PortID, Name from MCDB..tQwPort where Kind = 1 order by PortID";
  // Kind 1: ports 1, 4, 7, ... 118 (40 rows).
  Plinth::CKLDTableObject out;
  AsnKLDUnifyQueryRet ret;
  int flag = 0;
  ASSERT_EQ(0, mgr->DoQuery(Condition(sql), Paras(-1, 10), out, ret, KLD_INDEX_INT, flag));
  EXPECT_EQ((std::vector<std::string>{"PortID", "Name"}), ColNames(out));
  EXPECT_EQ(Range(1, 28, 3), Column(out, 0));
  EXPECT_EQ(0, static_cast<int>(ret.iStartRow));
  EXPECT_EQ(10, static_cast<int>(ret.iRowCount));
  EXPECT_EQ(40, static_cast<int>(ret.iTotalCount));

  // A slide past the end answers the rows that exist, with the index total.
  Plinth::CKLDTableObject slide;
  // The condition stays empty: the query registered under the handle at the first query supplies
  // the statements and the ID columns.
  _KLDQueryCondition slideCond;
  ASSERT_EQ(0, mgr->DoQuery(slideCond, Paras(35, 10), slide, ret, KLD_INDEX_INT, flag));
  // Positions 35 to 39 hold ports 106 to 118. Ten rows were asked for and five exist, so the row
  // count is 5.
  EXPECT_EQ(Range(106, 118, 3), Column(slide, 0));
  EXPECT_EQ(35, static_cast<int>(ret.iStartRow));
  EXPECT_EQ(5, static_cast<int>(ret.iRowCount));
  EXPECT_EQ(40, static_cast<int>(ret.iTotalCount));
  // A full window reports -1 for the total.
  ASSERT_EQ(0, mgr->DoQuery(slideCond, Paras(20, 10), slide, ret, KLD_INDEX_INT, flag));
  EXPECT_EQ(Range(61, 88, 3), Column(slide, 0));
  EXPECT_EQ(-1, static_cast<int>(ret.iTotalCount));

  // Refresh of a range and of listed rows keeps the statements and start row.
  _KLDQueryCondition refresh;
  refresh.iIsQuery = 1;
  // This statement selects one column on purpose. The answer still has two, which shows that the
  // statements of the first query are used.
  refresh.strQuerySQL = "select PortID from MCDB..tQwPort";
  Plinth::CKLDTableObject rows;
  ASSERT_EQ(0, mgr->DoQuery(refresh, Paras(2, 3), rows, ret, KLD_INDEX_INT, flag));
  EXPECT_EQ((std::vector<int>{7, 10, 13}), Column(rows, 0));
  EXPECT_EQ(2, ColNames(rows).size());
  // The list holds index positions, not IDs, and the answer keeps its order: 39 gives port 118, 0
  // gives port 1 and 5 gives port 16.
  refresh.vecRowList = {39, 0, 5};
  Plinth::CKLDTableObject listed;
  ASSERT_EQ(0, mgr->DoQuery(refresh, Paras(2, 3), listed, ret, KLD_INDEX_INT, flag));
  EXPECT_EQ((std::vector<int>{118, 1, 16}), Column(listed, 0));
  EXPECT_EQ(-1, static_cast<int>(ret.iTotalCount));
  Plinth::CKLDTableObject again;
  // The same slide as before must give the same rows, so the refreshes in between have not changed
  // what the query holds.
  ASSERT_EQ(0, mgr->DoQuery(slideCond, Paras(20, 10), again, ret, KLD_INDEX_INT, flag));
  EXPECT_EQ(Range(61, 88, 3), Column(again, 0));

  // IDs that vanished from the database: fewer rows than IDs.
  ASSERT_EQ(0, KLDExecWriteSQL("delete from MCDB..tQwPort where PortID = 64"));
  Plinth::CKLDTableObject gone;
  EXPECT_EQ(kErrRowsMissing, mgr->DoQuery(slideCond, Paras(20, 10), gone, ret, KLD_INDEX_INT, flag));

  // A slide or refresh of a handle without query.
  EXPECT_EQ(-1, mgr->DoQuery(slideCond, Paras(0, 10, 999), gone, ret, KLD_INDEX_INT, flag));
  EXPECT_EQ(0, mgr->UnRegisterClient(3003, 7, 1, 1));
  EXPECT_EQ(-1, mgr->DoQuery(slideCond, Paras(0, 10), gone, ret, KLD_INDEX_INT, flag));
}

// Listed rows of a query with ten ID columns: each ID column's values go
// into the temporary table's column of the same place (col10 after col9).
TEST_P(WindowDbTest, ListedRowsWithTenIdColumns) {
  ASSERT_EQ(0, KLDExecWriteSQL("drop table if exists MCDB..tQwTen"));
  std::string cols, ids;
  for (int c = 1; c <= 10; ++c) {
    cols += ", A" + std::to_string(c) + " int";
    ids += (c > 1 ? ", A" : "A") + std::to_string(c);
  }
  ASSERT_EQ(0, KLDExecWriteSQL("create table MCDB..tQwTen (Name varchar(16)" + cols + ")"));
  for (int i = 1; i <= 6; ++i) {
    std::string row = "'n" + std::to_string(i) + "'";
    // Row i holds i + 100 * (c - 1) in column Ac, so the hundreds of a value name its column and
    // the rest names its row. A value written into the wrong temporary column would match no row.
    for (int c = 1; c <= 10; ++c) row += ", " + std::to_string(i + 100 * (c - 1));
    ASSERT_EQ(0, KLDExecWriteSQL("insert into MCDB..tQwTen values (" + row + ")"));
  }
  _KLDQueryCondition cond = Condition("select " + ids + ", Name from MCDB..tQwTen order by A1");
  // Condition has already added PortID, which this table does not have.
  cond.lstIDParas.clear();
  for (int c = 1; c <= 10; ++c) cond.lstIDParas.push_back(Id(("A" + std::to_string(c)).c_str(), 0));
  auto* mgr = CKLD175QuestorMgr::GetInstance();
  Plinth::CKLDTableObject out;
  AsnKLDUnifyQueryRet ret;
  int flag = 0;
  ASSERT_EQ(0, mgr->DoQuery(cond, Paras(-1, 6, 5), out, ret, KLD_INDEX_INT, flag));
  EXPECT_EQ(Range(1, 6), Column(out, 0));
  _KLDQueryCondition refresh;
  refresh.iIsQuery = 1;
  refresh.strQuerySQL = "select " + ids + " from MCDB..tQwTen";
  refresh.vecRowList = {4, 1};
  Plinth::CKLDTableObject listed;
  ASSERT_EQ(0, mgr->DoQuery(refresh, Paras(0, 2, 5), listed, ret, KLD_INDEX_INT, flag));
  EXPECT_EQ((std::vector<int>{5, 2}), Column(listed, 0));
  // Column 9 is A10: the rows at positions 4 and 1 are i = 5 and i = 2, which gives 905 and 902.
  EXPECT_EQ((std::vector<int>{905, 902}), Column(listed, 9));
  EXPECT_EQ(0, mgr->UnRegisterClient(3003, 7, 1, 5));
}

// Listed rows written into a temporary table the database does not hold:
// the batched insert fails, the fallback statement runs and the fetch
// answers 0x4200003f; a row the index cannot give stops before any insert.
TEST_P(WindowDbTest, ListedRowsIntoAMissingTemporaryTable) {
  MakePorts(10);
  auto* mgr = CKLD175QuestorMgr::GetInstance();
  Plinth::CKLDTableObject out;
  AsnKLDUnifyQueryRet ret;
  int flag = 0;
  ASSERT_EQ(0, mgr->DoQuery(Condition("select PortID, Name from MCDB..tQwPort order by PortID"), Paras(-1, 5, 31), out,
                            ret, KLD_INDEX_INT, flag));
  // Fetching the instance also registers an operation under the given name. UnRegisteOper with the
  // same name must follow, since an unregistered query is not deleted while an operation holds it.
  CKLD175Query* q = mgr->Queue().Get175QuestorInstance(Handle(31), "test");
  ASSERT_NE(nullptr, q);
  std::string name;
  mgr->GetTmpTableName(name);  // never created
  qtest::TraceTap tap;
  // Positions 3 and 0 both exist among the ten rows, so the index gives both IDs and the failure
  // can only come from the database.
  EXPECT_EQ(kErrFetchFailed, q->_InsertIntoTmpTable({3, 0}, name));
  EXPECT_TRUE(tap.Has("[CKLD175Query::_InsertIntoTmpTable---2] : exec end.nRowCount=2"));
  // The named fallback statement is in the store and runs with its parameter.
  EXPECT_TRUE(tap.Matching("InsertIntoTmpTable__ExecSql").empty());
  tap.Clear();
  // Row 1 exists and row 99 does not. The one bad row stops the whole call, so row 1 is not
  // inserted either.
  EXPECT_NE(0, q->_InsertIntoTmpTable({1, 99}, name));
  EXPECT_TRUE(tap.Has("[CKLD175Query::_InsertIntoTmpTable] : GetData error. RowNo=99."));
  EXPECT_TRUE(tap.Starting("[CKLD175Query::_InsertIntoTmpTable---2] : exec end").empty());
  q->UnRegisteOper("test");
  EXPECT_EQ(0, mgr->UnRegisterClient(3003, 7, 1, 31));

  // A numeric ID column names the in-memory query in its trace.
  ASSERT_EQ(0, mgr->DoQuery(Condition("select PortID, Name from MCDB..tQwPort order by PortID"), Paras(-1, 5, 32), out,
                            ret, KLD_INDEX_UINT64, flag));
  CKLD175Query* numeric = mgr->Queue().Get175QuestorInstance(Handle(32), "test");
  ASSERT_NE(nullptr, numeric);
  tap.Clear();
  EXPECT_NE(0, numeric->_InsertIntoTmpTable({1, 99}, name));
  EXPECT_TRUE(tap.Has("[CKLDQueryMem::_InsertIntoTmpTable] : GetData error. RowNo=99."));
  numeric->UnRegisteOper("test");
  EXPECT_EQ(0, mgr->UnRegisterClient(3003, 7, 1, 32));
}

// Covers the two ways to get a first answer: through output parameters, and through a result
// function that receives the first screen while the index is still to be loaded.
TEST_P(WindowDbTest, EmptyResultAndFirstScreenThroughResultFunction) {
  MakePorts(30);
  auto* mgr = CKLD175QuestorMgr::GetInstance();
  Plinth::CKLDTableObject out;
  AsnKLDUnifyQueryRet ret;
  int flag = 0;
  ASSERT_EQ(0, mgr->DoQuery(Condition("select PortID, Name from MCDB..tQwPort where Kind = 9"), Paras(-1, 10, 2), out,
                            ret, KLD_INDEX_INT, flag));
  EXPECT_EQ(0, out.GetRowCount());
  EXPECT_EQ(0, static_cast<int>(ret.iStartRow) + static_cast<int>(ret.iRowCount) + static_cast<int>(ret.iTotalCount) +
                   static_cast<int>(ret.iCurrentRow));

  // The lambda captures nothing and hands its results out through these statics. They outlive the
  // test, which runs once for each back end, so the rows are cleared first.
  static std::vector<int> screen;
  static int total = 0;
  screen.clear();
  auto fun = [](Plinth::CKLDTableObject& rows, AsnKLDUnifyQueryRet& r, CmdMSG*, std::vector<void*>*) {
    screen = Column(rows, 0);
    total = static_cast<int>(r.iTotalCount);
    return 0;
  };
  qtest::TraceTap tap;
  // Without output tables the result function is the only way to deliver rows, so a null one is
  // refused.
  EXPECT_EQ(kErrAsyncWithoutFunction, mgr->DoQuery(Condition("select PortID from MCDB..tQwPort"), Paras(-1, 5, 3),
                                                   KLD_INDEX_INT, nullptr, nullptr, nullptr));
  ASSERT_EQ(0, mgr->DoQuery(Condition("select PortID, Name from MCDB..tQwPort order by PortID desc"), Paras(-1, 5, 3),
                            KLD_INDEX_INT, fun, nullptr, nullptr));
  // The rows arrive in descending order, 30 to 26, and are read backwards for the comparison.
  EXPECT_EQ(Range(26, 30), std::vector<int>(screen.rbegin(), screen.rend()));
  // The total is 5, the rows of the first screen, and not the 30 of the full result, because the
  // index has not been loaded yet.
  EXPECT_EQ(5, total);
  // The first screen is answered before the index load starts.
  auto lines = tap.Lines();
  // Gives the place of a trace line in the log. A line that is not found gets the size of the log,
  // so a missing end of the result function call fails the comparison.
  auto at = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) - lines.begin(); };
  EXPECT_LT(at("[CKLDQueryMem::QueryFirstScreen] : Call RetFun end......."),
            at("[CKLD175Query::FirstQuery] : Load Index start."));
  // A slide through the result function.
  ASSERT_EQ(0, mgr->DoQuery(_KLDQueryCondition(), Paras(10, 5, 3), KLD_INDEX_INT, fun, nullptr, nullptr));
  // In descending order position p holds port 30 - p, so positions 10 to 14 are ports 20 to 16.
  // The window is full, hence the total of -1.
  EXPECT_EQ((std::vector<int>{20, 19, 18, 17, 16}), screen);
  EXPECT_EQ(-1, total);
  mgr->UnRegisterClient(3003, 7, 1, 2);
  mgr->UnRegisterClient(3003, 7, 1, 3);
}

// One change table goes through the database control to each window registered for the resource
// type. The checks read the IDs held in memory, so they show the indexes and not the database.
TEST_P(WindowDbTest, ChangesFanOutToTheQueriesOfTheType) {
  MakePorts(60);
  auto* mgr = CKLD175QuestorMgr::GetInstance();
  Plinth::CKLDTableObject out;
  AsnKLDUnifyQueryRet ret;
  int flag = 0;
  // Two windows over ports of kind 0 (3, 6, ... 60) and one of another type.
  for (uint32_t w : {11u, 12u})
    ASSERT_EQ(0, mgr->DoQuery(Condition("select PortID, Name from MCDB..tQwPort where Kind = 0 order by PortID"),
                              Paras(-1, 5, w), out, ret, KLD_INDEX_INT, flag));
  ASSERT_EQ(0, mgr->DoQuery(Condition("select PortID from MCDB..tQwPort", "NE"), Paras(-1, 5, 13), out, ret,
                            KLD_INDEX_INT, flag));
  EXPECT_EQ(2u, mgr->Queue().ResTypeCount("PORT"));

  // New rows in the database: 61 (kind 1, no match), 63 (kind 0).
  ASSERT_EQ(0, KLDExecWriteSQL("insert into MCDB..tQwPort values (61, 'p61', 1), (63, 'p63', 0)"));
  qtest::TraceTap tap;
  // iResult picks the operation for each row: 2 adds, 0 deletes, 1 updates and 3, used further
  // down, changes a key. The value 7 is none of these, so port 9 is only traced and stays in the
  // index.
  auto change = ChangeTable({"PortID", "iResult"}, {{61, 2}, {63, 2}, {3, 0}, {6, 1}, {9, 7}});
  CKLDUnifyQueryDBCtrl::UQDataChgNotify(change, "PORT", false);
  EXPECT_TRUE(tap.Has("[CKLDUnifyQueryDBCtrl::UQDataChgNotify] : chg type error.type=7."));
  // The shared filter statement was read once for both windows.
  EXPECT_EQ(1u, tap.Starting("[CKLDQuestorMgr::AddTail] : add tail.SQL=").size());
  for (uint32_t w : {11u, 12u}) {
    int n = 0;
    Plinth::CKLDTableObject ids;
    ASSERT_EQ(0, mgr->GetIDTableFromMem(Handle(w), 0, 100, n, ids));
    // Port 3 is deleted, port 6 keeps its place after the update, and port 63 is appended at the
    // end. Port 61 was sent as an addition too, but the filter on Kind keeps it out.
    std::vector<int> want = Range(6, 60, 3);
    want.push_back(63);
    EXPECT_EQ(want, Column(ids, 0)) << w;
  }
  // The other type's window is untouched.
  int n = 0;
  Plinth::CKLDTableObject ne;
  ASSERT_EQ(0, mgr->GetIDTableFromMem(Handle(13), 0, 100, n, ne));
  // The table now has 62 rows, but this window was loaded with 60 and the change was sent for PORT
  // only.
  EXPECT_EQ(60, n);

  // A key update: 6 becomes 600; too few columns refuse before the index changes.
  auto key = ChangeTable({"PortID", "NewPortID", "iResult"}, {{6, 600, 3}});
  CKLDUnifyQueryDBCtrl::UQDataChgNotify(key, "PORT", false);
  Plinth::CKLDTableObject ids;
  ASSERT_EQ(0, mgr->GetIDTableFromMem(Handle(11), 0, 1, n, ids));
  EXPECT_EQ(600, static_cast<int>(ids.GetCellValue(0, 0)));
  {
    CKLD175Query* q = mgr->Queue().Get175QuestorInstance(Handle(11), "test");
    ASSERT_NE(nullptr, q);
    // A key change needs a column for the old ID and one for the new ID, and this table has only
    // the first.
    auto narrow = ChangeTable({"PortID"}, {{600}});
    EXPECT_EQ(kErrBadArgument, q->UpdateIndex(narrow, false));
  }
  for (uint32_t w : {11u, 12u, 13u}) mgr->UnRegisterClient(3003, 7, 1, w);
  // The resource type goes away with its last window, so the same notification afterwards finds no
  // query and only leaves a trace.
  EXPECT_FALSE(mgr->Queue().HasResType("PORT"));
  tap.Clear();
  CKLDUnifyQueryDBCtrl::UQDataChgNotify(change, "PORT", false);
  EXPECT_FALSE(tap.Starting("[C175QueryQueueMgr::Get175QuestorInstance] : res type not find").empty());
}

// Follows the ownership of a query: a first query on a used handle replaces the old one, and an
// unregistration may have to leave the deletion to a running operation.
TEST_P(WindowDbTest, ReplacedAndUnregisteredQueries) {
  MakePorts(30);
  auto* mgr = CKLD175QuestorMgr::GetInstance();
  Plinth::CKLDTableObject out;
  AsnKLDUnifyQueryRet ret;
  int flag = 0;
  ASSERT_EQ(0, mgr->DoQuery(Condition("select PortID from MCDB..tQwPort", "A"), Paras(-1, 5, 21), out, ret,
                            KLD_INDEX_INT, flag));
  // The control handle is the same and the resource type is another. The earlier query must leave
  // the list of type A as well, or changes of that type would still look for it.
  ASSERT_EQ(0, mgr->DoQuery(Condition("select PortID from MCDB..tQwPort", "B"), Paras(-1, 5, 21), out, ret,
                            KLD_INDEX_INT, flag));
  EXPECT_FALSE(mgr->Queue().HasResType("A"));
  EXPECT_EQ(1u, mgr->Queue().ResTypeCount("B"));
  EXPECT_EQ(1, CKLDHandshakeMgr::Instance()->GetHandshakeCount(Handle(21)) >= 0 ? 1 : 0);

  // Unregistration while an operation holds the query: the operation's end
  // deletes it.
  qtest::TraceTap tap;
  CKLD175Query* q = mgr->Queue().Get175QuestorInstance(Handle(21), "test");
  ASSERT_NE(nullptr, q);
  // The call returns 0 although the query is still held. The pointer q therefore stays usable
  // until UnRegisteOper below, and must not be used after it.
  EXPECT_EQ(0, mgr->UnRegisterClient(3003, 7, 1, 21));
  EXPECT_TRUE(tap.Has("[CKLD175Query::UnRegisteObject] : WaitForLoad begin"));
  EXPECT_FALSE(tap.Has("[CKLD175Query::UnRegisteOper] : Delete Begin"));
  q->UnRegisteOper("test");
  EXPECT_TRUE(tap.Has("[CKLD175Query::UnRegisteOper] : Delete Begin"));
  EXPECT_EQ(-1, CKLDHandshakeMgr::Instance()->GetHandshakeCount(Handle(21)));

  // A query without parameters refuses changes.
  auto* fresh = new CKLD175Query();
  fresh->RegisteOper("t");
  auto add = ChangeTable({"PortID"}, {{1}});
  EXPECT_EQ(kErrNoParameters, fresh->AddTail(add, false));
  fresh->UnRegiste();
}

TEST_P(WindowDbTest, ClearFunctionsRunOnceAtUnregistration) {
  auto* mgr = CKLD175QuestorMgr::GetInstance();
  static int cleared = 0;
  cleared = 0;
  // Adds the value behind the context, so the sum tells the number of runs: 5 for one run, 10 for
  // two.
  auto fn = [](void* ctx) {
    cleared += *static_cast<int*>(ctx);
    return 0;
  };
  int ctx = 5;
  mgr->RegisterGarbageClearFunc(Handle(31), fn, &ctx);
  KLDGarbageClearFun got = nullptr;
  void* gotCtx = nullptr;
  // Taking the function back returns its context and removes the entry without running it. The
  // second call finds nothing and sets the function to null.
  mgr->UnregisterGarbageClearFunc(Handle(31), got, &gotCtx);
  EXPECT_EQ(&ctx, gotCtx);
  mgr->UnregisterGarbageClearFunc(Handle(31), got, &gotCtx);
  EXPECT_EQ(nullptr, got);
  mgr->RegisterGarbageClearFunc(Handle(31), fn, &ctx);
  mgr->UnRegisterClient(3003, 7, 1, 31);
  // The second unregistration finds no function any more, so the sum stays at 5.
  mgr->UnRegisterClient(3003, 7, 1, 31);
  EXPECT_EQ(5, cleared);
}

// Goes through the static entry point with a column description and the message types instead of
// the manager's own structures. The manager still holds the window, which is why it is
// unregistered there.
TEST_P(WindowDbTest, DescribedQueriesThroughTheDatabaseControl) {
  MakePorts(40);
  CKLDTableDescriper desc;
  desc[0].Init(1, "PortID", true);
  desc[1].Init(5, "Name", false);
  CUQSQLSet sqls("select PortID, Name from MCDB..tQwPort where Kind = 2 order by PortID", "");
  AsnKLDQueryClientHandle h;
  h.iProcID = 3003;
  h.iProcHandle = 7;
  h.iDeskID = 1;
  h.iControlHandle = 41;
  AsnKLDQueryCommon common;
  common.iStartRow = -1;
  common.iRowCount = 4;
  Plinth::CKLDTableObject out;
  AsnKLDUnifyQueryRet ret;
  int flag = 0;
  ASSERT_EQ(0, CKLDUnifyQueryDBCtrl::DoQuery(desc, sqls, "PORT", h, common, out, ret, 0, 0, flag));
  // Position p holds port 2 + 3p. The 13 matching ports run from 2 to 38, so the slide from row 10
  // finds only three of the four rows asked for.
  EXPECT_EQ((std::vector<int>{2, 5, 8, 11}), Column(out, 0));
  EXPECT_EQ(13, static_cast<int>(ret.iTotalCount));
  common.iStartRow = 10;
  Plinth::CKLDTableObject slide;
  ASSERT_EQ(0, CKLDUnifyQueryDBCtrl::DoQuery(desc, sqls, "PORT", h, common, slide, ret, 0, 0, flag));
  EXPECT_EQ((std::vector<int>{32, 35, 38}), Column(slide, 0));
  // A one-shot request (saved locally) answers every row at once.
  common.iIsSaveLocalMem = 1;
  common.iStartRow = 0;
  Plinth::CKLDTableObject all;
  ASSERT_EQ(0, CKLDUnifyQueryDBCtrl::DoQuery(desc, sqls, "PORT", h, common, all, ret, 0, 0, flag));
  EXPECT_EQ(13, all.GetRowCount());
  CKLD175QuestorMgr::GetInstance()->UnRegisterClient(3003, 7, 1, 41);
}

// Applies to each TEST_P of the fixture, including the one defined below it, since the tests are
// expanded only when the framework starts.
INSTANTIATE_TEST_SUITE_P(Backends, WindowDbTest, ::testing::ValuesIn(tolva_test::DbBackendNames()));

TEST_P(WindowDbTest, FirstScreenWithTopNComesFromTheStatementStore) {
  // The store's first-screen statement puts "select top N" before the rest of
  // the index statement.
  {
    dao::CSqlSession session;
    std::string sql;
    ASSERT_TRUE(session
                    .JoinAnySql("Questor::CKLD175Query_DAO::DoQuery_QueryFirstScreen__JoinSql__branch_1",
                                std::map<std::string, std::string>{{"in_Plinth_Itoa_m_nClientBuffRowCount", "5"},
                                                                   {"indexSql", " PortID FROM  MCDB..tQwPort "}},
                                sql)
                    .IsOK());
    // Two spaces follow the 5 because the index statement passed in begins with a space of its
    // own. The search text here and the one in the trace check depend on it.
    EXPECT_NE(std::string::npos, sql.find("select top 5  PortID FROM  MCDB..tQwPort")) << sql;
  }
  // A window's first screen runs it where the server takes "top n".
  MakePorts(10);
  auto* mgr = CKLD175QuestorMgr::GetInstance();
  static int shown = -1;
  auto fun = [](Plinth::CKLDTableObject& rows, AsnKLDUnifyQueryRet&, CmdMSG*, std::vector<void*>*) {
    shown = rows.GetRowCount();
    return 0;
  };
  // The switch is global to the process, so its value is saved and put back before anything is
  // checked. The result is kept in r for the same reason: a fatal check in between would leave the
  // switch on for later tests.
  const bool topn = g_bSupportTopn;
  g_bSupportTopn = true;
  qtest::TraceTap tap;
  const int r = mgr->DoQuery(Condition("select PortID, Name from MCDB..tQwPort"), Paras(-1, 5, 4), KLD_INDEX_INT, fun,
                             nullptr, nullptr);
  g_bSupportTopn = topn;
  EXPECT_EQ(0, r);
  EXPECT_EQ(5, shown);
  bool asked = false;
  // rfind with position 0 tests whether the line starts with the prefix, so the statement counts
  // only in the trace of the first-screen read and not elsewhere in the log.
  for (const auto& l : tap.Lines())
    asked = asked || (l.rfind("[CKLDQueryMem::QueryFirstScreen__] : KLDExecReadSQLEx start, sql = ", 0) == 0 &&
                      l.find("select top 5  PortID FROM  MCDB..tQwPort") != std::string::npos);
  EXPECT_TRUE(asked);
  mgr->UnRegisterClient(3003, 7, 1, 4);
}
