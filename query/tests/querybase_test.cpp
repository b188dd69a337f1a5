// The query base class (ID columns, Select), the one-shot query, the
// temporary ID table and page statement, and operator<< on both back ends.
#include <gtest/gtest.h>

#include "DbParamTest.h"
#include "PlinthDb.h"
#include "QuestorTestEnv.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "ZetoProcess.h"
#include "dbbulkoper.h"
#include "kld_frame_questor_175_mgr.h"
#include "kld_frame_questor_mgr.h"
#include "questorutils.h"

using namespace Questor;

namespace {

// Checks the paging steps of a query, first as statement texts and then on a database. TestQuestor
// stubs DoQuery and lets a test choose the ID columns, from which InitIDParas derives the index
// statement, the temporary column names and the index column types. A page then needs a fixed
// order of calls: CreateTmpTable, a bulk insert of row numbers and IDs, CreateQuerySQL to join
// that table to the source, and DropTmpTable. The derived state does not follow a later change of
// the ID list, so the Init call has to come after SetIds.
class TestQuestor : public CKLDQuestor {
 public:
  int32_t DoQuery(const _KLDQueryCondition&, const _KLDQueryBasicParas&, Plinth::CKLDTableObject&, AsnKLDUnifyQueryRet&,
                  tagKLDIndexType, int) override {
    return 0;
  }
  // Replaces the list and numbers the IDs from 1. What was derived from the old list stays as it
  // was until an Init call.
  void SetIds(std::initializer_list<std::pair<const char*, int>> ids) {
    m_lstIDParaDesp.clear();
    int n = 1;
    for (const auto& id : ids) {
      KLDIDParaDesp d;
      d.iID = n++;
      d.strName = id.first;
      d.iType = id.second;
      m_lstIDParaDesp.push_back(d);
    }
  }
};

std::vector<std::string> ColNames(const Plinth::CKLDTableObject& t) {
  std::vector<std::string> out;
  for (int i = 0; i < t.GetColCount(); ++i) out.push_back(t.GetColName(i));
  return out;
}

}  // namespace

TEST(QueryBase, IdColumnsMapToTemporaryColumns) {
  TestQuestor q;
  EXPECT_EQ(0, q.m_nStartRow);
  EXPECT_EQ(-1, q.m_nCurRow);
  // A new query starts at an idle count of 12, while a reset goes to 0.
  EXPECT_EQ(12, q.GetIdleCount());
  q.IncIdleCount();
  EXPECT_EQ(13, q.GetIdleCount());
  q.ResetIdleCount();
  EXPECT_EQ(0, q.GetIdleCount());
  q.m_strResType = "NE";
  EXPECT_TRUE(q.IsSameResType("NE"));
  EXPECT_FALSE(q.IsSameResType("NE "));

  // A temporary column is named by the zero-based position of its ID, and an unknown name gives an
  // empty string.
  q.SetIds({{"NEID", 0}, {"PortID", 0}});
  q.InitIDColMap();
  EXPECT_EQ("tmp_0", q.GetTmpColName("NEID"));
  EXPECT_EQ("tmp_1", q.GetTmpColName("PortID"));
  EXPECT_EQ("", q.GetTmpColName("Other"));
  // For a repeated name the last position wins: A stands at 0 and 2 and maps to tmp_2, while B
  // keeps tmp_1.
  q.SetIds({{"A", 0}, {"B", 0}, {"A", 0}});
  q.InitIDColMap();
  EXPECT_EQ("tmp_2", q.GetTmpColName("A"));
  EXPECT_EQ("tmp_1", q.GetTmpColName("B"));

  // With a mixed index each column follows its own type: 0 gives INT, 1 UINT64 and 2 STRING, while
  // 7, which matches none of these, leaves the column MIX. With an index type other than MIX, as
  // in the last row, the own types are ignored.
  struct {
    tagKLDIndexType queryType;
    int own1, own2;
    tagKLDIndexType want1, want2;
  } types[] = {
      {KLD_INDEX_MIX, 1, 7, KLD_INDEX_UINT64, KLD_INDEX_MIX},
      {KLD_INDEX_MIX, 0, 2, KLD_INDEX_INT, KLD_INDEX_STRING},
      {KLD_INDEX_STRING, 1, 7, KLD_INDEX_STRING, KLD_INDEX_STRING},
  };
  for (const auto& c : types) {
    q.SetIds({{"X", c.own1}, {"Y", c.own2}});
    // Must be set before InitIndexColType, which reads it. The size of 2 on each pass shows that
    // the vector is rebuilt and not appended to.
    q.m_eIndexType = c.queryType;
    q.InitIndexColType();
    ASSERT_EQ(2u, q.m_vctIndexColType.size());
    EXPECT_EQ(c.want1, q.m_vctIndexColType[0]);
    EXPECT_EQ(c.want2, q.m_vctIndexColType[1]);
  }
}

TEST(QueryBase, IndexStatementFromTheQueryStatement) {
  qtest::TraceTap tap;
  TestQuestor q;
  q.SetIds({{"NEID", 0}, {"PortID", 0}});
  // No index statement is set, so it is derived from this one: FROM, WHERE and ORDER BY are kept,
  // and the select list becomes the ID columns. Column a drops out of the list but still sorts,
  // with ASC written out.
  q.m_oQuerySelect.Parse("select a, NEID, PortID from t where x = 1 order by a");
  q.InitIDParas();
  EXPECT_TRUE(tap.Has("CKLDQuestor::InitIndexSQL : his mother's index sql!"));
  EXPECT_EQ(" SELECT NEID,PortID FROM  t WHERE  x = 1 ORDER BY a ASC", q.m_oIndexSelect.AsString());
  EXPECT_EQ((std::vector<std::string>{"NEID", "PortID"}), q.m_vctIDColName);

  TestQuestor own;
  own.SetIds({{"NEID", 0}});
  own.m_oQuerySelect.Parse("select a, NEID from t");
  // An index statement of its own keeps its table and condition; its select list is still
  // replaced, so x gives way to NEID.
  own.m_oIndexSelect.Parse("select x from idx where k = 2");
  own.InitIDParas();
  EXPECT_EQ(" SELECT NEID FROM  idx WHERE  k = 2 ", own.m_oIndexSelect.AsString());
  CUQSelect made;
  own.MakeIndexSelect(made);
  EXPECT_EQ(" SELECT NEID FROM  idx WHERE  k = 2 ", made.AsString());

  Plinth::CKLDTableObject table;
  own.AddIDColumns(own.m_lstIDParaDesp, table);
  EXPECT_EQ(std::vector<std::string>{"NEID"}, ColNames(table));
  // The output columns take the alias where there is one, even for an expression, and they replace
  // the NEID column added above.
  own.InitOutTable(CUQColumns("a, b as c, f(x) as y"), table);
  EXPECT_EQ((std::vector<std::string>{"a", "c", "y"}), ColNames(table));
}

TEST(PageStatement, JoinsTheIdTableAndOrdersByRowNumber) {
  TestQuestor q;
  q.SetIds({{"NEID", 0}});
  q.InitIDParas();
  CUQSelect src("select a, NEID from t where x = 1 order by a"), page;
  // The ID table joins the FROM list, and the join condition is added to the source's WHERE.
  // Sorting by a gives way to row_no, because the ID table already holds the wanted order.
  ASSERT_EQ(0, q.CreateQuerySQLSub(0, src, page, false, "tempdb..T"));
  EXPECT_EQ("t,tempdb..T", page.m_oFrom.m_strFrom);
  EXPECT_EQ(" x = 1 and (tmp_0 = NEID )", page.m_oWhere.m_strWhere);
  ASSERT_EQ(1u, page.m_oOrderBy.m_vctItems.size());
  EXPECT_EQ("row_no", page.m_oOrderBy.m_vctItems[0].m_strName);
  EXPECT_EQ("ASC", page.m_oOrderBy.m_vctItems[0].m_strOrder);
  EXPECT_EQ(2u, page.m_oFrom.m_oTabNames.m_vctColumns.size());

  CUQSelect bare("select a, NEID from t");
  // page still holds the previous result, so the lone join condition and the empty ORDER BY show
  // that old parts do not leak into a new statement. Without a source condition there is no
  // leading "and".
  ASSERT_EQ(0, q.CreateQuerySQLSub(0, bare, page, true, "tempdb..T"));
  EXPECT_EQ("  (tmp_0 = NEID )", page.m_oWhere.m_strWhere);
  EXPECT_TRUE(page.m_oOrderBy.m_vctItems.empty());

  TestQuestor mix;
  mix.SetIds({{"NEID", 0}, {"PortName", 3}});
  mix.m_eIndexType = KLD_INDEX_MIX;
  mix.InitIDParas();
  // In a mixed index the text ID is converted before it is compared, in the syntax of the database
  // kind, while the integer ID is compared as it is. Kinds 0 and 4 share one form.
  struct {
    int kind;
    const char* where;
  } kinds[] = {
      {0, "  (tmp_0 = NEID and tmp_1 = CONVERT(varchar(383),PortName) )"},
      {4, "  (tmp_0 = NEID and tmp_1 = CONVERT(varchar(383),PortName) )"},
      {2, "  (tmp_0 = NEID and tmp_1 = to_char(PortName) )"},
      {5, "  (tmp_0 = NEID and tmp_1 = CONVERT(nvarchar(255),PortName) )"},
  };
  for (const auto& k : kinds) {
    ASSERT_EQ(0, mix.CreateQuerySQLSub(k.kind, bare, page, false, "T"));
    EXPECT_EQ(k.where, page.m_oWhere.m_strWhere) << k.kind;
  }
  // Changed without a new InitIDParas, and the conversion is gone, so the index type is read when
  // the page statement is made.
  mix.m_eIndexType = KLD_INDEX_STRING;
  ASSERT_EQ(0, mix.CreateQuerySQLSub(0, bare, page, false, "T"));
  EXPECT_EQ("  (tmp_0 = NEID and tmp_1 = PortName )", page.m_oWhere.m_strWhere);

  CUQSelect uni("select a from t union select b from u"), kept("select keep from me");
  // A union is answered with 0 but leaves the output statement untouched, so a result of 0 does
  // not prove that a page statement was written.
  EXPECT_EQ(0, q.CreateQuerySQL(uni, kept, "T"));
  EXPECT_EQ(" SELECT keep FROM  me ", kept.AsString());
  qtest::TraceTap tap;
  // A statement that is not a SELECT yields no page text, which gives -3 and a trace line.
  EXPECT_EQ(-3, q.CreateQuerySQLSub(0, CUQSelect("update t set a = 1"), page, false, "T"));
  EXPECT_TRUE(tap.Has("CreateQuerySQLSub : 0 >= Sql Length"));
}

TEST(PageStatement, CreateTextsPerKindAndRefusal) {
  TestQuestor q;
  q.SetIds({{"NEID", 0}, {"Name", 2}});
  q.m_eIndexType = KLD_INDEX_MIX;
  q.InitIDParas();
  std::string error;
  // The text starts with a comma because it is appended after the row_no column, as the next check
  // puts together.
  EXPECT_EQ(", tmp_0  int , tmp_1  varchar(383) ", q.CreateTmpTableText(0, error));
  EXPECT_EQ("create table T( row_no int, tmp_0  int , tmp_1  varchar(383) )",
            "create table T( row_no" + TmpIdRowNoType(0) + q.CreateTmpTableText(0, error) + ")");
  EXPECT_EQ(", tmp_0  number(10,0) , tmp_1  varchar2(383) ", q.CreateTmpTableText(2, error));
  EXPECT_EQ(", tmp_0  int , tmp_1  nvarchar(255) ", q.CreateTmpTableText(5, error));
  // Twenty digits are enough for the largest unsigned 64-bit value, 18446744073709551615.
  EXPECT_EQ(" numeric(20) ", TmpIdColumnType(0, 1));
  EXPECT_EQ(" number(20,0) ", TmpIdColumnType(2, 1));
  EXPECT_EQ(" number(10,0) ", TmpIdRowNoType(2));

  // No Init call follows, so two column types from the old list face three IDs. The text comes
  // back empty, with both counts in the error.
  q.SetIds({{"A", 0}, {"B", 0}, {"C", 0}});  // three IDs, two column types
  qtest::TraceTap tap;
  EXPECT_EQ("", q.CreateTmpTableText(0, error));
  EXPECT_NE(std::string::npos, error.find("vector=2, list = 3"));
  // The refusal comes before a statement is run: the trace of the CREATE text must be missing.
  EXPECT_EQ(-1, q.CreateTmpTable("tempdb..never_made"));
  EXPECT_FALSE(tap.Starting("CreateTmpTable fail : the size of m_vctIndexColType").empty());
  EXPECT_TRUE(tap.Starting("CreateTable Sql=").empty());
}

TEST(TmpTableNames, SequenceKindAndWrap) {
  // The name carries the low 16 bits of the process ID: 70000 - 65536 = 4464.
  EXPECT_EQ("tmp_n4464_17xx", CKLD175QuestorMgr::TmpTableName(70000, 17));
  EXPECT_EQ("tmp_n4464_18xx", CKLD175QuestorMgr::TmpTableName(70000, 18));
  CKLD175QuestorMgr mgr;
  // The number is used first and then advanced. After 99999 it wraps to 0, so the three names end
  // in 99999, 0 and 1.
  mgr.m_uiTmpTableSeq = 99999;
  std::string a, b, c;
  mgr.GetTmpTableName(a);
  mgr.GetTmpTableName(b);
  mgr.GetTmpTableName(c);
  // The name stands in the database "tempdb", qualified by the database kind.
  EXPECT_EQ(Plinth::CombineDbNameObject("tempdb", CKLD175QuestorMgr::TmpTableName(ZetoGetProcId(), 99999)), a);
  EXPECT_NE(std::string::npos, b.find("_0xx"));
  EXPECT_NE(std::string::npos, c.find("_1xx"));
}

namespace {

// Makes the source table anew for each test. Kind is NEID modulo 3, so the 25 rows hold three
// distinct values; when the base class is not ready, no table is made.
class QueryDbTest : public tolva_test::DbParamTest {
 protected:
  void SetUp() override {
    DbParamTest::SetUp();
    if (!Ready()) return;
    // A table left by an earlier run would make the CREATE fail, and no teardown here removes it.
    ASSERT_EQ(0, KLDExecWriteSQL("drop table if exists MCDB..tQbNe"));
    ASSERT_EQ(0, KLDExecWriteSQL("create table MCDB..tQbNe (NEID int primary key, Name varchar(64), Kind int)"));
    std::string rows;
    for (int i = 1; i <= 25; ++i)
      rows +=
          (i > 1 ? ", (" : "(") + std::to_string(i) + ", 'ne" + std::to_string(i) + "', " + std::to_string(i % 3) + ")";
    ASSERT_EQ(0, KLDExecWriteSQL("insert into MCDB..tQbNe values " + rows));
  }
};

}  // namespace

TEST_P(QueryDbTest, OneShotQueryAnswersAllRows) {
  // The last statement has "distinct" only inside a column name. It must give 25 rows; treating
  // the word as a keyword would leave three. The statement without matching rows must still set up
  // its columns.
  struct {
    const char* sql;
    int rows;
    std::vector<std::string> cols;
  } cases[] = {
      {"select NEID, Name as nm from MCDB..tQbNe order by NEID", 25, {"NEID", "nm"}},
      {"select NEID, Name from MCDB..tQbNe where NEID > 100", 0, {"NEID", "Name"}},
      // A leading DISTINCT stays in force; the columns are the expressions.
      {"select DISTINCT Kind from MCDB..tQbNe", 3, {"Kind"}},
      {"select cnt_distinct_x from (select Kind as cnt_distinct_x from MCDB..tQbNe) q", 25, {"cnt_distinct_x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    CKLDNormalQuery q;
    _KLDQueryCondition cond;
    cond.strQuerySQL = c.sql;
    _KLDQueryBasicParas paras;
    // Start row and row count must have no effect here: the query returns the whole result and
    // reports start row 0.
    paras.iStartRow = 3;
    paras.iRowCount = 5;
    Plinth::CKLDTableObject result;
    AsnKLDUnifyQueryRet ret;
    qtest::TraceTap tap;
    EXPECT_EQ(0, q.DoQuery(cond, paras, result, ret, KLD_INDEX_INT, 0));
    EXPECT_EQ(c.rows, result.GetRowCount());
    EXPECT_EQ(c.cols, ColNames(result));
    EXPECT_EQ(0, static_cast<int>(ret.iStartRow));
    EXPECT_EQ(c.rows, static_cast<int>(ret.iRowCount));
    EXPECT_EQ(c.rows, static_cast<int>(ret.iTotalCount));
    EXPECT_EQ(-1, static_cast<int>(ret.iCurrentRow));
    EXPECT_TRUE(tap.Has("select end, total rowcount = " + std::to_string(c.rows)));
  }
  // A table that has columns keeps them; values go in by position.
  CKLDNormalQuery q;
  _KLDQueryCondition cond;
  cond.strQuerySQL = "select NEID, Name from MCDB..tQbNe where NEID = 7";
  // The names differ from the selected columns on purpose, so only the position can match a value
  // to its column.
  Plinth::CKLDTableObject result(std::vector<std::string>{"id", "label"});
  AsnKLDUnifyQueryRet ret;
  EXPECT_EQ(0, q.DoQuery(cond, _KLDQueryBasicParas(), result, ret, KLD_INDEX_INT, 0));
  EXPECT_EQ((std::vector<std::string>{"id", "label"}), ColNames(result));
  ASSERT_EQ(1, result.GetRowCount());
  EXPECT_EQ(7, static_cast<int>(result.GetCellValue(0, 0)));
  // The cell is addressed by column first and row second.
  EXPECT_EQ("ne7", result.GetCellValue(1, 0).As_std_string());
}

TEST_P(QueryDbTest, RejectedStatementAnswersTheDatabaseCode) {
  CKLDNormalQuery q;
  _KLDQueryCondition cond;
  cond.strQuerySQL = "select NoSuchColumn from MCDB..tQbNe";
  Plinth::CKLDTableObject result;
  AsnKLDUnifyQueryRet ret;
  qtest::TraceTap tap;
  int32_t code = q.DoQuery(cond, _KLDQueryBasicParas(), result, ret, KLD_INDEX_INT, 0);
  // Only a non-zero code is asked for, since the database servers number their errors differently.
  EXPECT_NE(0, code);
  EXPECT_EQ(0, result.GetRowCount());
  EXPECT_EQ(0, static_cast<int>(ret.iRowCount));
  EXPECT_EQ(0, static_cast<int>(ret.iTotalCount));
  EXPECT_EQ(-1, static_cast<int>(ret.iCurrentRow));
  EXPECT_FALSE(tap.Starting("[CKLDQuestor::Select] :Exec SQL failed.SQL=").empty());
}

TEST_P(QueryDbTest, PageFetchThroughTheTemporaryIdTable) {
  TestQuestor q;
  q.SetIds({{"NEID", 0}});
  q.InitIDParas();
  CKLD175QuestorMgr names;
  std::string table;
  names.GetTmpTableName(table);
  // Clears a table that may already have this name. Dropping a missing table is allowed and only
  // leaves a trace line, as the end of this test shows.
  q.DropTmpTable(table);
  ASSERT_EQ(0, q.CreateTmpTable(table));
  // IDs 9, 3, 20 in that order (and one that does not exist).
  std::vector<int32_t> rowNo{0, 1, 2, 3}, ids{9, 3, 20, 999};
  refl::CGnlClass rec;
  // The member names do not match the table's row_no and tmp_0, so the order of the AddMember
  // calls has to follow the table's column order.
  rec.AddMember("col00", rowNo);
  rec.AddMember("col01", ids);
  ASSERT_EQ(0, Plinth::ExcBulkInsert(table, rec, 4));
  // Sorted by Name as text, the rows would come as ne20, ne3, ne9. The page must instead give 9,
  // 3, 20, the order of the row numbers.
  CUQSelect src("select NEID, Name from MCDB..tQbNe where Kind >= 0 order by Name"), page;
  ASSERT_EQ(0, q.CreateQuerySQL(src, page, table));
  Plinth::CKLDTableObject out(std::vector<std::string>{"NEID", "Name"});
  ASSERT_TRUE(out << page.AsString()) << page.AsString();
  // Four IDs went in, but 999 matches no source row and the join leaves it out.
  ASSERT_EQ(3, out.GetRowCount());
  EXPECT_EQ(9, static_cast<int>(out.GetCellValue(0, 0)));
  EXPECT_EQ(3, static_cast<int>(out.GetCellValue(0, 1)));
  EXPECT_EQ(20, static_cast<int>(out.GetCellValue(0, 2)));

  // Mixed index type: the text ID is compared through a conversion, which
  // both servers run.
  TestQuestor mixed;
  mixed.SetIds({{"NEID", 0}, {"Name", 3}});
  mixed.m_eIndexType = KLD_INDEX_MIX;
  mixed.InitIDParas();
  std::string mixedTable;
  names.GetTmpTableName(mixedTable);
  ASSERT_EQ(0, mixed.CreateTmpTable(mixedTable));
  // Again not in the order of Name, where ne2 would come before ne4. Both IDs of a row must match
  // for the join to find it.
  std::vector<int32_t> mRowNo{0, 1}, mIds{4, 2};
  std::vector<std::string> mNames{"ne4", "ne2"};
  refl::CGnlClass mRec;
  mRec.AddMember("col00", mRowNo);
  mRec.AddMember("col01", mIds);
  mRec.AddMember("col02", mNames);
  ASSERT_EQ(0, Plinth::ExcBulkInsert(mixedTable, mRec, 2));
  CUQSelect mPage;
  ASSERT_EQ(0, mixed.CreateQuerySQL(src, mPage, mixedTable));
  EXPECT_NE(std::string::npos, mPage.m_oWhere.m_strWhere.find("CONVERT(varchar(383),Name)"));
  Plinth::CKLDTableObject mOut(std::vector<std::string>{"NEID", "Name"});
  ASSERT_TRUE(mOut << mPage.AsString()) << mPage.AsString();
  ASSERT_EQ(2, mOut.GetRowCount());
  EXPECT_EQ(4, static_cast<int>(mOut.GetCellValue(0, 0)));
  EXPECT_EQ("ne2", mOut.GetCellValue(1, 1).As_std_string());
  mixed.DropTmpTable(mixedTable);

  // operator<< refuses a column-count mismatch and keeps the table.
  qtest::TraceTap tap;
  Plinth::CKLDTableObject three(std::vector<std::string>{"a", "b", "c"});
  EXPECT_FALSE(three << "select NEID, Name from MCDB..tQbNe");
  EXPECT_TRUE(tap.Has("[operator <<] : Table obj count=3, db count=2."));
  EXPECT_EQ(0, three.GetRowCount());
  Plinth::CKLDTableObject two(std::vector<std::string>{"a", "b"});
  // A statement that finds no rows still succeeds. False stands for a column mismatch or a failed
  // statement, such as the missing table below.
  EXPECT_TRUE(two << "select NEID, Name from MCDB..tQbNe where NEID < 0");
  EXPECT_EQ(0, two.GetRowCount());
  EXPECT_FALSE(two << "select nothing from MCDB..tQbNoTable");

  q.DropTmpTable(table);
  EXPECT_TRUE(tap.Has("[CKLDQuestor::DropTmpTable] Table Droped and Name = " + table + " nRet=0"));
  q.DropTmpTable(table);
  EXPECT_TRUE(tap.Has("[CKLDQuestor::DropTmpTable] the table does not exist, table name is : " + table));
}

// GoogleTest also applies this to tests of the suite defined after this line, so the process test
// below runs on each backend too.
INSTANTIATE_TEST_SUITE_P(Backends, QueryDbTest, ::testing::ValuesIn(tolva_test::DbBackendNames()));

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace {

// One process's page fetches: its own IDs through temporary ID tables whose
// names it shares with the other process. 0 when every page held exactly
// the process's rows.
int FetchPagesAsProcess(int first) {
  int failures = 0;
  // The database work runs in a thread started after the fork. The count is shared by reference
  // without a lock and is read only after join.
  std::thread worker([&] {
    // Both processes take the same identity and start with a fresh name manager, so round for
    // round they ask for the same table names.
    ZetoSetProcIdentity(70000, 1, 0);
    CKLD175QuestorMgr names;
    TestQuestor q;
    q.SetIds({{"NEID", 0}});
    q.InitIDParas();
    for (int round = 0; round < 40; ++round) {
      std::string table;
      names.GetTmpTableName(table);
      q.DropTmpTable(table);
      if (q.CreateTmpTable(table) != 0) {
        ++failures;
        continue;
      }
      // With first = 1 the IDs are 1, 3, 5, and with first = 2 they are 2, 4, 6. The sets do not
      // overlap, so rows from the other process show up as a wrong count or a wrong ID.
      std::vector<int32_t> rowNo{0, 1, 2}, ids{first, first + 2, first + 4};
      refl::CGnlClass rec;
      rec.AddMember("col00", rowNo);
      rec.AddMember("col01", ids);
      CUQSelect src("select NEID from MCDB..tQbNe"), page;
      Plinth::CKLDTableObject out(std::vector<std::string>{"NEID"});
      // The chain stops at the first step that fails, so a page is not read from a table that was
      // not filled.
      bool ok = Plinth::ExcBulkInsert(table, rec, 3) == 0 && q.CreateQuerySQL(src, page, table) == 0 &&
                (out << page.AsString()) && out.GetRowCount() == 3;
      for (int r = 0; ok && r < 3; ++r) ok = static_cast<int>(out.GetCellValue(0, r)) == ids[static_cast<size_t>(r)];
      if (!ok) ++failures;
      q.DropTmpTable(table);
    }
  });
  worker.join();
  return failures;
}

}  // namespace

// Two instances of one process type on one database take the same table
// names; each fetch's table belongs to its own connection.
TEST_P(QueryDbTest, ProcessesOfOneIdNeverShareAnIdTable) {
  // The pipe is a start gate: both children block in read until the parent has forked them both,
  // so that their rounds overlap.
  int go[2];
  ASSERT_EQ(0, pipe(go));
  pid_t children[2];
  for (int i = 0; i < 2; ++i) {
    children[i] = fork();
    ASSERT_GE(children[i], 0);
    if (children[i] == 0) {
      char c;
      // With its own write end closed, a child sees end of file if the parent ends early, and
      // exits with 99 instead of waiting for ever.
      close(go[1]);
      if (read(go[0], &c, 1) != 1) _exit(99);
      // _exit ends the child without going on in the parent's test code or running its exit
      // handlers, so the loop forks exactly two children. Status 1 means that at least one round
      // failed.
      _exit(FetchPagesAsProcess(i == 0 ? 1 : 2) == 0 ? 0 : 1);
    }
  }
  close(go[0]);
  // One byte for each child, as each reads a single byte.
  ASSERT_EQ(2, write(go[1], "gg", 2));
  close(go[1]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // A child killed by a signal has no exit status to compare, so that is ruled out first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
  }
}
