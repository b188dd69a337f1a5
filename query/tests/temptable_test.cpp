// Temporary tables, bulk insertion and table objects written into tables:
// name seeds per kind, refusals, the owning table, placeholder order, and
// the database work on both back ends.
#include <gtest/gtest.h>

#include "DaoSession.h"
#include "DbParamTest.h"
#include "QuestorTestEnv.h"
#include "ReflNumeric.h"
#include "SysConfReader.h"
#include "TESqlManager.h"
#include "TestDatabase.h"
#include "ZetoProcess.h"
#include "dbbulkoper.h"
#include "kld_frame_questor_mgr.h"
#include "kld_frame_temptablemgr.h"
#include "questorutils.h"

using namespace Questor;

// Names are built as prefix, tmp_kld_, process number, seed type, index and then the extra parts,
// joined by underscores. The first argument picks the prefix: none for 2, "tempdb." for 3 and 4,
// "tempdb.." for 0, 1 and 5.
TEST(TmpTblNames, SeedsPerKindAndLength) {
  EXPECT_EQ("tmp_kld_1234_2_2_UQuery", _TmpTblNameSeed::MakeName(2, 1234, "2", "2", {"UQuery"}));
  EXPECT_EQ("tempdb..tmp_kld_1234_2_2_UQuery", _TmpTblNameSeed::MakeName(0, 1234, "2", "2", {"UQuery"}));
  EXPECT_EQ("tempdb.tmp_kld_1234_2_2_UQuery", _TmpTblNameSeed::MakeName(3, 1234, "2", "2", {"UQuery"}));
  EXPECT_EQ("tempdb.tmp_kld_1234_2_2", _TmpTblNameSeed::MakeName(4, 1234, "2", "2", {""}));
  EXPECT_EQ("tempdb..tmp_kld_1234_2_2", _TmpTblNameSeed::MakeName(5, 1234, "2", "2", {}));
  EXPECT_EQ("tmp_kld_1234_0_77_a_b", _TmpTblNameSeed::MakeName(2, 1234, "0", "77", {"a", "b"}));
  // The process number is kept to 16 bits, so 70000 - 65536 gives 4464. An empty part is skipped
  // together with its underscore.
  EXPECT_EQ("tempdb..tmp_kld_4464_0_77_b", _TmpTblNameSeed::MakeName(1, 70000, "0", "77", {"", "b"}));
  // Long names are cut at the end: the 8-character prefix plus 30 more make 38, so only "abc" of
  // the last part survives and the process number and index stay whole.
  std::string cut = _TmpTblNameSeed::MakeName(0, 65535, "0", "4294967295", {"abcdefgh"});
  EXPECT_EQ(38u, cut.size());
  EXPECT_EQ("tempdb..tmp_kld_65535_0_4294967295_abc", cut);

  // The index is shared by all seeds of this type, so the test sets it near its end to see the
  // wrap: 99998 is handed out, then 0, then 1.
  _TmpTblIndexSeed::_Index = 99998;
  _TmpTblIndexSeed seed;
  std::string a = seed.GetName(), b = seed.GetName(), c = seed.GetName();
  EXPECT_NE(std::string::npos, a.find("_2_99998"));
  EXPECT_EQ(a.substr(0, a.find("_2_") + 3) + "0", b);
  EXPECT_EQ(a.substr(0, a.find("_2_") + 3) + "1", c);
  EXPECT_NE('_', b.back());
  KLDQueryClientHandle h;
  h.iControlHandle = 77;
  // The name is built twice, once only for its length. That works because the number comes from
  // the handle, 77, and not from the running index.
  EXPECT_EQ("77_x", _TmpTblHCNameSeed(h, "x", "").GetName().substr(_TmpTblHCNameSeed(h, "x", "").GetName().size() - 4));
  // The base seed yields an empty name, which CreateTable refuses in the manager test below.
  EXPECT_EQ("", _TmpTblNameSeed().GetName());
  EXPECT_EQ("2", _TmpTblIndexSeed().GetSeedType());
  EXPECT_EQ("0", _TmpTblHCNameSeed(h, "", "").GetSeedType());
}

TEST(TmpTblNames, ColumnWordsAndTableObjectTexts) {
  EXPECT_EQ(" int ", TmpTblColumnWord(0, 1));
  EXPECT_EQ(" number(10,0) ", TmpTblColumnWord(2, 1));
  EXPECT_EQ(" varchar2(383) ", TmpTblColumnWord(2, 2));
  EXPECT_EQ(" nvarchar(255) ", TmpTblColumnWord(5, 2));
  EXPECT_EQ(" varchar(383) ", TmpTblColumnWord(4, 2));
  // Type 1 is an integer column and type 2 a text column; type 3 has no column word, and the
  // manager refuses it too.
  EXPECT_EQ("", TmpTblColumnWord(0, 3));

  Plinth::CKLDTableObject t(std::vector<std::string>{"NEID", "Name", "Big"});
  t.AddRow(1);
  // SetCellValue takes the column first, then the row. The constructor was given names only, so
  // the column types below follow from the cell values.
  t.SetCellValue(0, 0, TEValue(7));
  t.SetCellValue(1, 0, TEValue(std::string("O'Hara")));
  // This is 2^64 - 1, too large for a signed 64-bit integer; its 20 digits just fit numeric(20).
  t.SetCellValue(2, 0, TEValue(refl::CNumeric("18446744073709551615")));
  struct {
    int kind;
    const char* defs;
  } kinds[] = {
      {0, "NEID int , Name varchar(383) , Big numeric(20) "},
      {2, "NEID number(10,0) , Name varchar2(383) , Big numeric(20) "},
      {5, "NEID int , Name  nvarchar(255) , Big numeric(20) "},
  };
  for (const auto& k : kinds) {
    std::string defs, keys;
    TableObjectDefinitions(k.kind, t, defs, keys);
    EXPECT_EQ(k.defs, defs) << k.kind;
    EXPECT_EQ("NEID, Name, Big", keys);
    // Text is quoted and an inner quote doubled, while both number types are written bare.
    EXPECT_EQ("7, 'O''Hara', 18446744073709551615", TableObjectFirstRowValues(k.kind, t));
  }
}

TEST(BulkInsert, StatementTextAndZeroCount) {
  std::vector<int32_t> a{1}, b{2};
  refl::CGnlClass rec;
  // Members are added as b, a but the text lists a, b: placeholders follow the order of the names,
  // not the order of adding.
  rec.AddMember("b", b);
  rec.AddMember("a", a);
  EXPECT_EQ("insert into T values({a.node},{b.node})", Plinth::BulkInsertText("T", rec));
  refl::CGnlClass eleven;
  std::vector<std::vector<int32_t>> cols(11, std::vector<int32_t>{1});
  for (int i = 10; i >= 0; --i) {
    char n[8];
    // The two-digit padding makes name order equal number order; unpadded, col10 would sort before
    // col2.
    std::snprintf(n, sizeof n, "col%02d", i);
    eleven.AddMember(n, cols[static_cast<size_t>(i)]);
  }
  std::string want = "insert into T values(";
  for (int i = 0; i <= 10; ++i) {
    char n[16];
    std::snprintf(n, sizeof n, "{col%02d.node}", i);
    want += (i ? "," : "") + std::string(n);
  }
  EXPECT_EQ(want + ")", Plinth::BulkInsertText("T", eleven));
  EXPECT_EQ("insert into T values()", Plinth::BulkInsertText("T", refl::CGnlClass()));

  qtest::TraceTap tap;
  // A count of zero returns 0 like a successful insert, so only the trace line tells the two
  // apart.
  EXPECT_EQ(0, Plinth::ExcBulkInsert("tempdb..nowhere", rec, 0));
  EXPECT_TRUE(tap.Has("[ExcBulkInsert] failed, reason : 0 == iExcCount"));
  // Names that would change the statement are refused before anything runs.
  EXPECT_EQ(0x42000001, Plinth::ExcBulkInsert("t; drop table x", rec, 1));
  refl::CGnlClass hostile;
  // Member names end up inside the braces of the statement. This one would close its placeholder
  // early, giving {a}; drop table x; {b.node}, so member names are checked as well as the table
  // name.
  hostile.AddMember("a}; drop table x; {b", a);
  EXPECT_EQ(0x42000001, Plinth::ExcBulkInsert("t", hostile, 1));
}

TEST(TempTableMgr, RefusalsRunNothing) {
  CKLDTempTableMgr* mgr = CKLDTempTableMgr::Instance();
  EXPECT_EQ(mgr, CKLDTempTableMgr::Instance());
  EXPECT_EQ(0, mgr->Init(""));
  EXPECT_EQ(kTmpTblRefused, mgr->CreateTable("tempdb..x", {}, 1));
  EXPECT_EQ(kTmpTblRefused, mgr->CreateTable("", {"a"}, 1));
  EXPECT_EQ(kTmpTblRefused, mgr->CreateTable("tempdb..x", {"a"}, 3));
  EXPECT_EQ(kTmpTblRefused, mgr->CreateTable("tempdb..x", {"a b"}, 1));
  // A refused call must leave the caller's name as it was, so a marker text is put in first.
  std::string name = "untouched";
  EXPECT_EQ(kTmpTblRefused, mgr->CreateTable(_TmpTblIndexSeed(), {"a"}, 7, name));
  EXPECT_EQ("untouched", name);
  // One unknown type refuses the whole call, even though column a is valid.
  EXPECT_EQ(kTmpTblRefused, mgr->CreateTableMutiColsDiffType("tempdb..x", {{"a", 1}, {"b", 3}}));
  EXPECT_EQ(kTmpTblRefused, mgr->CreateTableMutiColsDiffType("", {{"a", 1}}));
  EXPECT_EQ(kTmpTblRefused, mgr->CreateTableMutiColsDiffType("x", {}));
  EXPECT_EQ(0, mgr->InsertData("tempdb..x", std::list<int32_t>{}));
  EXPECT_EQ(0, mgr->InsertData("tempdb..x", std::list<std::string>{}));
  // Without rows nothing is written, without a name nothing either.
  Plinth::CKLDTableObject empty(std::vector<std::string>{"a"});
  EXPECT_TRUE(empty >> "tempdb..qt_none");
  // The name is checked even when there are no rows: the same empty object succeeds with a name
  // and fails without one.
  EXPECT_FALSE(empty >> "");
}

namespace {

// The empty subclass gives these tests a suite name of their own, which the instantiation at the
// end needs.
class TempTableDbTest : public tolva_test::DbParamTest {};

// Returns one string per row with the columns joined by "|". A failed read gives the single row
// "<failed>", so it can't pass for an empty result. Row order is the database's, so queries for
// several rows need an order by.
std::vector<std::string> Rows(const std::string& sql) {
  dao::CSqlSession session;
  Plinth::TESqlManager mgr(&session);
  dao::CCursorTable cursor;
  std::vector<std::string> out;
  if (KLDExecReadSQL(mgr, cursor, sql) != 0) return {"<failed>"};
  while (cursor.FetchNextRow()) {
    std::string line;
    for (size_t c = 0; c < cursor.GetColumnCount(); ++c) line += (c ? "|" : "") + cursor.GetValue(c).AsText();
    out.push_back(line);
  }
  return out;
}

// Asks the database through a session of its own, so the answer doesn't depend on the manager or
// table object under test.
bool Exists(const std::string& table) {
  dao::CSqlSession session;
  bool exists = false;
  session.IsTableExists(table, exists);
  return exists;
}

}  // namespace

TEST_P(TempTableDbTest, ManagerCreatesFillsEmptiesAndDrops) {
  CKLDTempTableMgr* mgr = CKLDTempTableMgr::Instance();
  std::string name;
  // Clears what an aborted run may have left; the result is ignored because the table is normally
  // absent.
  mgr->DropTable("tempdb.tmp_qt_ints");
  ASSERT_EQ(0, mgr->CreateTable("tempdb.tmp_qt_ints", {"v"}, 1));
  EXPECT_NE(0, mgr->CreateTable("tempdb.tmp_qt_ints", {"v"}, 1));  // exists: the database's code
  ASSERT_EQ(0, mgr->InsertData("tempdb.tmp_qt_ints", std::list<int32_t>{3, 1, 2}));
  EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), Rows("select v from tempdb..tmp_qt_ints order by v"));
  ASSERT_EQ(0, mgr->DeleteData("tempdb.tmp_qt_ints"));
  // An empty list here also proves that the table still exists, since a missing one would read as
  // "<failed>".
  EXPECT_TRUE(Rows("select v from tempdb..tmp_qt_ints").empty());
  EXPECT_EQ(0, mgr->DropTable("tempdb.tmp_qt_ints"));
  EXPECT_FALSE(Exists("tempdb.tmp_qt_ints"));

  ASSERT_EQ(0, mgr->CreateTable(_TmpTblIndexSeed("txt"), {"s"}, 2, name));
  EXPECT_NE(std::string::npos, name.find("tmp_kld_"));
  // Values are bound: quotes and SQL in them are plain text.
  ASSERT_EQ(0, mgr->InsertData(name, std::list<std::string>{"O'Hara", "x'); drop table t; --"}));
  EXPECT_EQ((std::vector<std::string>{"O'Hara", "x'); drop table t; --"}),
            Rows("select s from " + name + " order by s"));
  EXPECT_EQ(0, mgr->DropTable(name));

  // Refusals run nothing.
  EXPECT_EQ(kTmpTblRefused, mgr->CreateTable("tempdb.tmp_qt_refused", {"a"}, 3));
  EXPECT_EQ(kTmpTblRefused, mgr->CreateTableMutiColsDiffType("tempdb.tmp_qt_refused", {{"a", 1}, {"b", 3}}));
  EXPECT_FALSE(Exists("tempdb.tmp_qt_refused"));
  Plinth::CKLDTableObject empty(std::vector<std::string>{"a"});
  EXPECT_TRUE(empty >> "tempdb.tmp_qt_refused");
  EXPECT_FALSE(Exists("tempdb.tmp_qt_refused"));

  mgr->DropTable("tempdb.tmp_qt_multi");
  ASSERT_EQ(0, mgr->CreateTableMutiColsDiffType("tempdb.tmp_qt_multi", {{"a", 1}, {"b", 2}}));
  EXPECT_TRUE(Exists("tempdb.tmp_qt_multi"));
  EXPECT_EQ(0, mgr->DropTable("tempdb.tmp_qt_multi"));
  // The list needs a value: an empty one returns 0 without touching the table, as the refusal test
  // shows.
  EXPECT_NE(0, mgr->InsertData("tempdb.tmp_qt_missing", std::list<int32_t>{1}));
}

TEST_P(TempTableDbTest, OwningTableCreatesOnceAndDropsWhenItGoes) {
  std::vector<int32_t> a{1, 2, 3}, b{10, 20, 30};
  refl::CGnlClass rec;
  rec.AddMember("a", a);
  rec.AddMember("b", b);
  std::string name;
  {
    CKLDTempTable t;
    // The name is fixed before Create and copied out here, because it is still needed after the
    // object is gone.
    name = t.GetName();
    ASSERT_EQ(0, t.Create(rec, 3));
    EXPECT_EQ(0, t.Create(rec, 3));  // created already: nothing runs again
    // Three rows, not six, show that the second Create inserted nothing. Columns are named by
    // position, ID0 and ID1, not after the members a and b.
    EXPECT_EQ((std::vector<std::string>{"1|10", "2|20", "3|30"}),
              Rows("select ID0, ID1 from " + name + " order by ID0"));
  }
  EXPECT_FALSE(Exists(name));

  // Never created: the destructor leaves a table of its name alone.
  std::string other;
  {
    CKLDTempTable never;
    other = never.GetName();
    // The table is made behind the object's back under its name, so the destructor must go by
    // whether Create ran and not by whether the table exists.
    ASSERT_EQ(0, KLDExecWriteSQL("create table " + other + " (x int)"));
  }
  EXPECT_TRUE(Exists(other));
  EXPECT_EQ(0, CKLDTempTableMgr::Instance()->DropTable(other));
}

TEST_P(TempTableDbTest, BulkInsertBindsEveryRow) {
  ASSERT_EQ(0, KLDExecWriteSQL("drop table if exists MCDB..tQtBulk"));
  ASSERT_EQ(0, KLDExecWriteSQL("create table MCDB..tQtBulk (a int, b varchar(64), c numeric(20))"));
  std::vector<int32_t> a{1, 2};
  std::vector<std::string> b{"it's", "';--"};
  std::vector<refl::CNumeric> c{refl::CNumeric("1234567890123456789"), refl::CNumeric("0")};
  refl::CGnlClass rec;
  // The statement has no column list, so name order must match the table: col00 fills a, col01
  // fills b and col02 fills c, whatever the order of adding.
  rec.AddMember("col02", c);
  rec.AddMember("col00", a);
  rec.AddMember("col01", b);
  ASSERT_EQ(0, Plinth::ExcBulkInsert("MCDB..tQtBulk", rec, 2));
  EXPECT_EQ((std::vector<std::string>{"1|it's|1234567890123456789", "2|';--|0"}),
            Rows("select a, b, c from MCDB..tQtBulk order by a"));
  qtest::TraceTap tap;
  // The code equals the one for a refused name, but here the statement reached the database, so
  // its message is traced as well. 1107296257 in the trace is 0x42000001 in decimal.
  EXPECT_EQ(0x42000001, Plinth::ExcBulkInsert("MCDB..tQtNoSuchTable", rec, 2));
  EXPECT_FALSE(tap.Starting("[ExecSQL Failed]: status.Message: ").empty());
  EXPECT_TRUE(tap.Has("[ExcBulkInsert] PrivateExcBulkInsert failed. iret = 1107296257. "));
}

TEST_P(TempTableDbTest, TableObjectsBecomeTables) {
  Plinth::CKLDTableObject one(std::vector<std::string>{"NEID", "Name"});
  one.AddRow(1);
  one.SetCellValue(0, 0, TEValue(7));
  one.SetCellValue(1, 0, TEValue(std::string("O'Hara")));
  ASSERT_TRUE(one >> "tempdb.tmp_qt_obj");
  EXPECT_EQ(std::vector<std::string>{"7|O'Hara"}, Rows("select NEID, Name from tempdb..tmp_qt_obj"));

  Plinth::CKLDTableObject three(std::vector<std::string>{"NEID", "Name", "Big"});
  three.AddRow(3);
  for (int r = 0; r < 3; ++r) {
    three.SetCellValue(0, r, TEValue(r + 1));
    three.SetCellValue(1, r, TEValue(std::string(r == 1 ? "b'q" : "n") + std::to_string(r)));
    // The LL suffix forces 64-bit arithmetic; the values run from 10000000000 to 30000000000,
    // beyond 32 bits.
    three.SetCellValue(2, r, TEValue(refl::CNumeric(std::to_string(10000000000LL * (r + 1)))));
  }
  ASSERT_TRUE(three >> "tempdb.tmp_qt_obj");  // the earlier table is dropped first
  EXPECT_EQ((std::vector<std::string>{"1|n0|10000000000", "2|b'q1|20000000000", "3|n2|30000000000"}),
            Rows("select NEID, Name, Big from tempdb..tmp_qt_obj order by NEID"));

  // Duplicate rows break the primary key: the insert fails with the dump.
  Plinth::CKLDTableObject dup(std::vector<std::string>{"k"});
  dup.AddRow(2);
  dup.SetCellValue(0, 0, TEValue(5));
  dup.SetCellValue(0, 1, TEValue(5));
  qtest::TraceTap tap;
  // UQBulkInsert only inserts and does not create the table, so it fails here; the expression
  // turns a nonzero code into the expected 0.
  EXPECT_EQ(0, UQBulkInsert(one, "tempdb.tmp_qt_obj2_missing") == 0 ? 1 : 0);
  EXPECT_FALSE(dup >> "tempdb.tmp_qt_obj");
  EXPECT_TRUE(tap.Has("======================begin================"));
  EXPECT_TRUE(tap.Has(" bulk insert table name= tempdb.tmp_qt_obj"));
  // Column k exists only in dup, which ties this dump to the failed >> and not to the insert of
  // one just before, caught by the same tap.
  EXPECT_TRUE(tap.Has("Col    0 name:k"));
  // Rows are numbered from 0, so this is the second row, the duplicate.
  EXPECT_TRUE(tap.Has("Row    1 : 5 ,"));
  EXPECT_TRUE(tap.Has("======================end================"));
  EXPECT_EQ(0x42000043, UQBulkInsert(dup, "tempdb.tmp_qt_obj"));
  EXPECT_FALSE(one >> "tempdb.tmp_qt_obj; drop table x");
  CKLDTempTableMgr::Instance()->DropTable("tempdb.tmp_qt_obj");
}

// Runs each TEST_P above once per back end name; the plain TEST cases run once and take no
// parameter.
INSTANTIATE_TEST_SUITE_P(Backends, TempTableDbTest, ::testing::ValuesIn(tolva_test::DbBackendNames()));
