// Query targets: statement fitting (filters, joins, sub-selects, sorting,
// long lists), index descriptions, the value-list table, change notices,
// fitted statements run on both back ends with hostile filter values, and
// requests of a user that carry parts of a description.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <set>

#include "CmdMSG.h"
#include "DaoSession.h"
#include "DbParamTest.h"
#include "PlinthCommon.h"
#include "PlinthDb.h"
#include "QuestorTestEnv.h"
#include "SecStoreTestSupport.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "kld_frame_questor_mgr.h"
#include "questor_target.h"
#include "questorutils.h"

using namespace Questor;

namespace {

KLDQueryClientHandle Owner(uint32_t wnd = 7) {
  KLDQueryClientHandle h;
  h.iProcID = 3003;
  h.iProcHandle = 4;
  h.iDeskID = 1;
  h.iControlHandle = wnd;
  return h;
}

std::string Fit(std::string sql, Plinth::CParaSet& in) {
  CSQLMake::DoSqlFit(sql, in, Owner());
  return sql;
}

struct FitCase {
  const char* sql;
  std::vector<std::pair<const char*, const char*>> texts;  // path, text value
  std::vector<std::pair<const char*, int>> ints;           // path, integer value
  const char* expected;
};

}  // namespace

TEST(SqlMake, FitsFiltersJoinsSubSelectsAndSorting) {
  const std::vector<FitCase> cases = {
      {"select a, b from t where a = #f.a and b = 2", {}, {{"f.a", 5}}, "select a, b from t where a = 5 and b = 2"},
      {"select a, b from t where a = #f.a and b = 2", {}, {}, "select a, b from t where  b = 2"},
      {"select a from t where a = #f.a", {}, {}, "select a from t "},
      {"select a from t where a.Name like '%#f.n%'",
       {{"f.n", "x'y"}},
       {},
       "select a from t where a.Name like '%x''y%'"},
      // A sort on the outer statement only; the description's own order goes.
      {"select a from t where a = 1 order by b",
       {{"sort.strFild", "a.Name"}},
       {{"sort.iOrder", 2}},
       "select a from t where  a = 1 order by a.Name ASC"},
      {"select a from t where a = 1",
       {{"sort.strFild", "a.Name"}},
       {{"sort.iOrder", 1}},
       "select a from t where  a = 1 order by a.Name DESC"},
      {"select a from t where a = 1 order by b", {{"sort.strFild", "a.Name"}}, {}, "select a from t where  a = 1"},
      {"select a from t order by b", {{"sort.strFild", "a.Name"}}, {{"sort.iOrder", 2}}, "select a from t order by b"},
      // A quoted value holding " order " is no order clause.
      {"select a from t where a.Name = '#f.n' order by b",
       {{"f.n", "x order y"}},
       {},
       "select a from t where a.Name = 'x order y'"},
      {"select a from t where a.Name like '%#f.n%'",
       {{"f.n", "it's order 1"}, {"sort.strFild", "a.Name"}},
       {{"sort.iOrder", 2}},
       "select a from t where a.Name like '%it''s order 1%' order by a.Name ASC"},
      // A sort expression that is not a dotted name adds nothing.
      {"select a from t where a = 1",
       {{"sort.strFild", "a.Name; drop table t"}},
       {{"sort.iOrder", 2}},
       "select a from t where  a = 1"},
      {"select a from t where a = 1",
       {{"sort.strFild", "(select 1)"}},
       {{"sort.iOrder", 2}},
       "select a from t where  a = 1"},
      // Sub-selects are fitted one by one; the order clause lands outside.
      {"select a from t where a in (select id from u where u.k = #f.k)",
       {},
       {{"f.k", 3}, {"sort.iOrder", 2}},
       "select a from t where  a in (select id from u where u.k = 3)"},
      {"select a from t where a in (select id from u where u.k = #f.k) and b = 1",
       {{"sort.strFild", "b"}},
       {{"f.k", 3}, {"sort.iOrder", 2}},
       "select a from t where  a in (select id from u where u.k = 3) and b = 1 order by b ASC"},
      // Removing a sub-select's last term keeps its closing parenthesis.
      {"select a from t where a in (select id from u where u.k = #f.k)",
       {},
       {},
       "select a from t where  a in (select id from u )"},
      {"select a from t where a in (select id from u where u.j = 1 and u.k = #f.k)",
       {},
       {},
       "select a from t where  a in (select id from u where  u.j = 1)"},
      // Join conditions with filter terms.
      {"select a from t left join u on u.id = t.id and u.k = #f.k where t.x = 1",
       {},
       {{"f.k", 9}},
       "select a from t left join u on  u.id = t.id and u.k = 9 where  t.x = 1"},
  };
  for (const auto& c : cases) {
    Plinth::CParaSet in("root");
    for (const auto& t : c.texts) in[t.first] = t.second;
    for (const auto& i : c.ints) in[i.first] = i.second;
    EXPECT_EQ(c.expected, Fit(c.sql, in)) << c.sql;
  }
}

TEST(SqlMake, UnquotedValuesMustBeLiterals) {
  struct Case {
    const char* value;
    bool kept;
  } cases[] = {{"12", true},
               {"-3.5", true},
               {"'ab'", true},
               {"'it''s'", true},
               {"1 or 1=1", false},
               {"1; drop table tNE", false},
               {"1) union select 1", false},
               {"'a' or 'b'", false},
               {"'a''", false},
               {"", false}};
  // Literals of any length: the rule is their form alone.
  const std::string longNumber(70, '7');
  for (const auto& c : cases) {
    Plinth::CParaSet in("root");
    in["f.a"] = c.value;
    std::string fitted = Fit("select a from t where a = #f.a", in);
    EXPECT_EQ(c.kept ? std::string("select a from t where a = ") + c.value : std::string("select a from t "), fitted)
        << c.value;
  }
  Plinth::CParaSet in("root");
  in["f.a"] = longNumber.c_str();
  EXPECT_EQ("select a from t where a = " + longNumber, Fit("select a from t where a = #f.a", in));
}

// A sort expression of word characters and dots is used whatever its length.
TEST(SqlMake, LongSortExpressionIsUsed) {
  const std::string expr = "a." + std::string(300, 'n');
  Plinth::CParaSet in("root");
  in["sort.strFild"] = expr.c_str();
  in["sort.iOrder"] = 2;
  EXPECT_EQ("select a from t where  a = 1 order by " + expr + " ASC", Fit("select a from t where a = 1", in));
}

TEST(SqlMake, ListsInlineUpToAHundredElements) {
  Plinth::CParaSet in("root");
  for (int i = 0; i < 3; ++i) in["f.ids"][i] = i + 1;
  EXPECT_EQ("select a from t where a in (1, 2, 3)", Fit("select a from t where a in (#f.ids)", in));
  Plinth::CParaSet bad("root");
  bad["f.ids"][0] = 1;
  bad["f.ids"][1] = "2) or (1=1";
  EXPECT_EQ("select a from t ", Fit("select a from t where a in (#f.ids)", bad));
}

TEST(SqlMake, CutsTextAtSeparators) {
  std::list<std::string> out;
  EXPECT_EQ(1, CSQLMake::toolcutstringby(out, "a and b", " and"));
  EXPECT_EQ((std::list<std::string>{"a", " b"}), out);
  EXPECT_EQ(0, CSQLMake::toolcutstringby(out, "a and", " and"));
  EXPECT_EQ((std::list<std::string>{"a"}), out);
  EXPECT_EQ(1, CSQLMake::toolcutstringby(out, "", " and"));
  EXPECT_TRUE(out.empty());
}

// A value holding a sub-select placeholder ("@@" and a digit) would be
// replaced by that sub-select when the pieces are merged, in the middle of
// the value: its term goes like any value that does not pass.
TEST(SqlMake, ValuesHoldingAPlaceholderRemoveTheirTerm) {
  const std::string sql =
      "select a from t where a.n like '%#f.n%' and a.id in (select id from u where u.m = '#f.m') and a.k = #f.k";
  struct Case {
    const char* n;
    const char* k;
    const char* expected;
  } cases[] = {
      {"@@0", "1", "select a from t where  a.id in (select id from u where u.m = ''' or 1=1 --') and a.k = 1"},
      {"x@@0y", "1", "select a from t where  a.id in (select id from u where u.m = ''' or 1=1 --') and a.k = 1"},
      {"x", "'@@0'", "select a from t where a.n like '%x%' and a.id in (select id from u where u.m = ''' or 1=1 --')"},
      // "@@" without a digit is no placeholder.
      {"a@@b", "1",
       "select a from t where a.n like '%a@@b%' and a.id in (select id from u where u.m = ''' or 1=1 --') and a.k = 1"},
  };
  for (const auto& c : cases) {
    Plinth::CParaSet in("root");
    in["f.n"] = c.n;
    in["f.m"] = "' or 1=1 --";
    in["f.k"] = c.k;
    EXPECT_EQ(c.expected, Fit(sql, in)) << c.n << " " << c.k;
  }
  Plinth::CParaSet list("root");
  list["f.ids"][0] = 1;
  list["f.ids"][1] = "'@@0'";
  EXPECT_EQ("select a from t where  a.id in (select id from u where  u.m = 2)",
            Fit("select a from t where a.k in (#f.ids) and a.id in (select id from u where u.m = 2)", list));
}

TEST(SqlMake, SplitsAndMergesSubSelects) {
  std::string sql = "select a from t where a in (select id from u where u.k = #f.k)";
  std::vector<std::string> pieces;
  CSQLMake::SplitSql(sql, pieces);
  EXPECT_EQ((std::vector<std::string>{"(select id from u where u.k = #f.k)", "select a from t where a in @@0"}),
            pieces);
  CSQLMake::MergeSql(sql, pieces);
  EXPECT_EQ("select a from t where a in (select id from u where u.k = #f.k)", sql);
}

TEST(UniqTarget, IndexFieldsSortAliasesAndIndexSql) {
  _KLDQueryCondition c;
  CUniqTarget::GetIndexDesc("a.NEID,INT;b.Name,STRING;x,MIX;y,DATE", c);
  ASSERT_EQ(3u, c.lstIDParas.size());
  auto it = c.lstIDParas.begin();
  EXPECT_EQ(1, it->iID);
  EXPECT_EQ("a.NEID", it->strName);
  EXPECT_EQ(KLD_INDEX_INT, it->iType);
  ++it;
  EXPECT_EQ(2, it->iID);
  EXPECT_EQ("b.Name", it->strName);
  EXPECT_EQ(KLD_INDEX_STRING, it->iType);
  EXPECT_EQ(KLD_INDEX_MIX, (++it)->iType);

  _KLDQueryCondition one;
  CUniqTarget::GetIndexDesc("a.NEID,INT", one);
  one.strQuerySQL = "select a.NEID, a.Name from tNE a where a.Type = 1";
  CUniqTarget::GetIndexSQL(one);
  EXPECT_EQ(" select a.NEID  from tNE a where a.Type = 1", one.strIndexSQL);
  // Several index fields form a column list.
  c.strQuerySQL = "select a.NEID, b.Name from tNE a, tB b where a.x = b.x";
  CUniqTarget::GetIndexSQL(c);
  EXPECT_EQ(" select a.NEID, b.Name, x  from tNE a, tB b where a.x = b.x", c.strIndexSQL);

  std::map<std::string, std::string> aliases;
  CUniqTarget::GetSortDesc("select a.Name as devName, a.ID as devName, b.X as bx from tNE a", aliases);
  EXPECT_EQ("a.Name", aliases["devName"]);
  EXPECT_EQ("b.X", aliases["bx"]);
  // The aliases of the description's plain statement, read into the
  // request parameters.
  Plinth::CParaSet in("root");
  in["questor.query.sql.#text"] = "select a.Name as devName from tNE a";
  in["questor.query.sql_1.#text"] = "select a.Pw as devName from tNE a";
  in["sort.strFild"] = "devName";
  FContext ctx;
  CUniqTarget t;
  t.DoSortTransfer(ctx, in);
  EXPECT_STREQ("a.Name", in["sort.strFild"].asString());
  in["sort.strFild"] = "Name";
  t.DoSortTransfer(ctx, in);
  EXPECT_STREQ("Name", in["sort.strFild"].asString());
}

namespace {

// Keeps the notices instead of sending them.
class TapNotify : public CUniqNotify {
 public:
  int32_t NotifyClient(AsnType& msg, const KLDQueryClientHandle&) const override {
    sent.push_back(static_cast<Plinth::AsnCommonResponse&>(msg).Clone());
    return 0;
  }
  mutable std::vector<AsnType*> sent;
  ~TapNotify() override {
    for (auto* s : sent) delete s;
  }
  Plinth::AsnCommonResponse& Last() const { return *static_cast<Plinth::AsnCommonResponse*>(sent.back()); }
};

Plinth::CKLDTableObject Rows(const std::vector<std::string>& cols, const std::vector<std::vector<TEValue>>& rows) {
  Plinth::CKLDTableObject t(cols);
  for (const auto& r : rows) {
    t.AddRow(1);
    for (size_t c = 0; c < r.size(); ++c) t.SetCellValue(static_cast<int>(c), t.GetRowCount() - 1, r[c]);
  }
  return t;
}

Plinth::AsnTable& Table(Plinth::AsnCommonResponse& rsp, size_t i) { return *rsp.database.get()->At(i); }

}  // namespace

TEST(UniqNotify, EncodesDeleteUpdateAndAddNotices) {
  qtest::TraceTap tap;
  TapNotify n;
  auto del = Rows({"UQ_DELETE_RESULT"}, {{TEValue(3)}, {TEValue(-1)}, {TEValue(5)}});
  EXPECT_EQ(0, n.NotifyDelete(del, Owner(7)));
  ASSERT_EQ(1u, n.sent.size());
  auto& d = n.Last();
  EXPECT_EQ("queryCommon", Table(d, 0).name.get()->str());
  EXPECT_EQ(7, Table(d, 0).rows.At(0)->At(0)->iVal.get()->Value());
  EXPECT_EQ("delete", Table(d, 1).name.get()->str());
  ASSERT_EQ(2u, Table(d, 1).rows.Count());
  EXPECT_EQ(3, Table(d, 1).rows.At(0)->At(0)->iVal.get()->Value());
  EXPECT_EQ(5, Table(d, 1).rows.At(1)->At(0)->iVal.get()->Value());

  auto upd = Rows({"UQ_UPDATE_RESULT", "Name", "Rate"}, {{TEValue(0), TEValue("p1"), TEValue(2.5)}});
  EXPECT_EQ(0, n.NotifyUpdate(upd, Owner(7)));
  auto& u = n.Last();
  Plinth::AsnTable& ut = Table(u, 1);
  EXPECT_EQ("update", ut.name.get()->str());
  ASSERT_EQ(4u, ut.schema.get()->Count());
  EXPECT_EQ("iRowNum", ut.schema.get()->At(0)->name.str());
  EXPECT_EQ(2, ut.schema.get()->At(1)->type.Value());  // UQ_UPDATE_RESULT itself
  EXPECT_EQ(4, ut.schema.get()->At(2)->type.Value());
  EXPECT_EQ(9, ut.schema.get()->At(3)->type.Value());
  EXPECT_EQ("p1", ut.rows.At(0)->At(2)->sVal.get()->str());

  EXPECT_EQ(0, n.NotifyAddTail({}, Rows({"Name"}, {{TEValue("x")}}), Owner(7)));
  EXPECT_EQ(2u, n.sent.size());  // no "iResult": nothing sent
  EXPECT_EQ(0, n.NotifyAddTail({}, Rows({"iResult", "Name"}, {}), Owner(7)));
  Plinth::AsnTable& at = Table(n.Last(), 1);
  EXPECT_EQ("add", at.name.get()->str());
  EXPECT_EQ(4, at.schema.get()->At(1)->type.Value());
  EXPECT_EQ(0u, at.rows.Count());
}

TEST(UniqNotify, UnregisteringATypeKeepsTheSharedNotifier) {
  auto* mgr = CKLDUnifyQueryChangeMgr_R::GetInstance();
  TapNotify n;
  mgr->RegisterShared("QT_A", &n);
  mgr->RegisterShared("QT_B", &n);
  mgr->UnRegister("QT_A");
  mgr->UnRegister("QT_B");
  // Still alive and usable: the registry never owned it.
  mgr->RegisterShared("QT_A", &n);
  EXPECT_EQ(0, mgr->NotifyDelete("QT_A", Rows({"UQ_DELETE_RESULT"}, {{TEValue(1)}}), Owner(1)));
  EXPECT_EQ(1u, n.sent.size());
  mgr->UnRegister("QT_A");
}

namespace {

class TargetDbTest : public tolva_test::DbParamTest {
 protected:
  void SetUp() override {
    DbParamTest::SetUp();
    if (!Ready()) return;
    ASSERT_EQ(0, KLDExecWriteSQL("drop table if exists MCDB..tQtNE"));
    ASSERT_EQ(0, KLDExecWriteSQL("create table MCDB..tQtNE (NEID int primary key, Name varchar(64), Type int)"));
    ASSERT_EQ(0, KLDExecWriteSQL("insert into MCDB..tQtNE values (1, 'x'' or ''1''=''1', 1), (2, 'ne2', 1), "
                                 "(3, 'a%b', 2), (4, 'a_b', 2), (5, 'axb', 2), (6, 'n--6', 3), (7, 'n;7', 3)"));
  }
  std::vector<int> Ids(const std::string& sql) {
    dao::CSqlSession session;
    Plinth::TESqlManager mgr(&session);
    dao::CCursorTable cursor;
    EXPECT_EQ(0, KLDExecReadSQL(mgr, cursor, sql)) << sql;
    std::vector<int> ids;
    while (cursor.FetchNextRow()) {
      int id = 0;
      cursor >> id;
      ids.push_back(id);
    }
    return ids;
  }
};

}  // namespace

TEST_P(TargetDbTest, HostileFilterValuesMatchLiterallyOrRemoveTheirTerm) {
  const std::string base = "select NEID from MCDB..tQtNE where Name = '#f.name' and Type = #f.type order by NEID";
  struct Case {
    const char* name;
    const char* type;  // nullptr: absent
    std::vector<int> ids;
  } cases[] = {
      {"x' or '1'='1", nullptr, {1}},
      {"ne2", "1", {2}},
      {"a%b", nullptr, {3}},
      {"n--6", nullptr, {6}},
      {"n;7", nullptr, {7}},
      {"ne2", "1 or 1=1", {2}},  // the bad term goes, the name still filters
      {"ne2", "1; drop table tQtNE", {2}},
      {"nobody", "1) union select NEID from MCDB..tQtNE where (1=1", {}},
  };
  for (const auto& c : cases) {
    Plinth::CParaSet in("root");
    in["f.name"] = c.name;
    if (c.type != nullptr) in["f.type"] = c.type;
    std::string sql = base;
    CSQLMake::DoSqlFit(sql, in, Owner());
    EXPECT_EQ(c.ids, Ids(sql)) << sql;
  }
  EXPECT_EQ(7u, Ids("select NEID from MCDB..tQtNE").size());  // the table is intact
  // Both terms gone: the whole table.
  Plinth::CParaSet none("root");
  std::string sql = "select NEID from MCDB..tQtNE where Type = #f.type order by NEID";
  CSQLMake::DoSqlFit(sql, none, Owner());
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7}), Ids(sql + " order by NEID"));
}

TEST_P(TargetDbTest, LongListsGoThroughTheWindowsTable) {
  const std::string sql = "select NEID from MCDB..tQtNE where NEID in (#f.ids)";
  Plinth::CParaSet in("root");
  for (int i = 0; i < 101; ++i) in["f.ids"][i] = i == 100 ? 5 : i % 2 == 0 ? 2 : 1000 + i;
  std::string fitted = sql;
  CSQLMake::DoSqlFit(fitted, in, Owner(7));
  const std::string table = CTmpTablePrc::GetTblName(Owner(7));
  EXPECT_EQ("select NEID from MCDB..tQtNE where NEID in (select tem_0 from " + table + " )", fitted);
  EXPECT_NE(std::string::npos, table.find("tmp_tbl_uniq_3003_4_1_7"));
  EXPECT_EQ((std::vector<int>{2, 5}), Ids(fitted + " order by NEID"));
  // A second request of the window starts from an empty table.
  Plinth::CParaSet again("root");
  for (int i = 0; i < 101; ++i) again["f.ids"][i] = i == 0 ? 3 : 1000 + i;
  fitted = sql;
  CSQLMake::DoSqlFit(fitted, again, Owner(7));
  EXPECT_EQ((std::vector<int>{3}), Ids(fitted));
  // Above 100 elements every element goes into the table as an integer: a
  // text element is its number, and only the table's name reaches the
  // statement.
  Plinth::CParaSet bad("root");
  for (int i = 0; i < 101; ++i) {
    if (i == 50)
      bad["f.ids"][i] = "3) or (1=1";
    else
      bad["f.ids"][i] = 1000 + i;
  }
  fitted = sql;
  CSQLMake::DoSqlFit(fitted, bad, Owner(7));
  EXPECT_EQ("select NEID from MCDB..tQtNE where NEID in (select tem_0 from " + table + " )", fitted);
  EXPECT_EQ((std::vector<int>{3}), Ids(fitted));
  // Ids beyond 32 bits travel as text and reach the table whole; a double
  // is its integer part.
  struct Wide {
    const char* text;  // null: the double
    double number;
    long long stored;
  };
  const std::vector<Wide> wide = {{"3000000000", 0, 3000000000LL},
                                  {"-3000000000", 0, -3000000000LL},
                                  {"4294967297", 0, 4294967297LL},
                                  {"9223372036854775807", 0, 9223372036854775807LL},
                                  {"2147483647", 0, 2147483647LL},
                                  {nullptr, 5.0, 5},
                                  {nullptr, 7.9, 7}};
  for (const Wide& w : wide) {
    SCOPED_TRACE(w.text != nullptr ? w.text : std::to_string(w.number));
    Plinth::CParaSet big("root");
    for (int i = 0; i < 101; ++i) {
      if (i == 0 && w.text != nullptr)
        big["f.ids"][i] = w.text;
      else if (i == 0)
        big["f.ids"][i] = w.number;
      else
        big["f.ids"][i] = 1000 + i;
    }
    fitted = sql;
    CSQLMake::DoSqlFit(fitted, big, Owner(7));
    dao::CSqlSession session;
    Plinth::TESqlManager mgr(&session);
    dao::CCursorTable cursor;
    ASSERT_EQ(0, KLDExecReadSQL(mgr, cursor, "select tem_0 from " + table + " where tem_0 < 1000 or tem_0 > 1100"));
    std::vector<long long> stored;
    while (cursor.FetchNextRow()) {
      long long v = 0;
      cursor >> v;
      stored.push_back(v);
    }
    EXPECT_EQ((std::vector<long long>{w.stored}), stored);
  }
  // An empty list is an empty value list.
  Plinth::CParaSet empty("root");
  empty["f.ids"][0] = 1;
  ASSERT_TRUE(empty["f.ids"].remove(0));
  fitted = sql;
  CSQLMake::DoSqlFit(fitted, empty, Owner(7));
  EXPECT_EQ("select NEID from MCDB..tQtNE where NEID in ()", fitted);
  CTmpTablePrc::DropTmpTable(Owner(7));
  EXPECT_NE(0, KLDExecWriteSQL("delete from " + table));  // gone

  int kind = Plinth::GetDbType();
  std::string bare = CTmpTablePrc::GetTblName(7);
  EXPECT_EQ(kind == 2 || kind == 3 || kind == 4 ? "tempdb.tmp_tbl_uniq_7" : "tempdb..tmp_tbl_uniq_7", bare);
  // A window's table is named by the whole client, its window id unsigned.
  const std::string prefix = kind == 2 || kind == 3 || kind == 4 ? "tempdb." : "tempdb..";
  EXPECT_EQ(prefix + "tmp_tbl_uniq_3003_4_1_7", CTmpTablePrc::GetTblName(Owner(7)));
  EXPECT_EQ(prefix + "tmp_tbl_uniq_3003_4_1_4294967295", CTmpTablePrc::GetTblName(Owner(4294967295u)));
}

INSTANTIATE_TEST_SUITE_P(Backends, TargetDbTest, ::testing::ValuesIn(tolva_test::DbBackendNames()));

TEST(UniqTarget, RowsCutToTheNEsOfTheCaller) {
  // The condition goes into the outer statement as written: around an
  // existing condition (an "or" stays inside), before the order, after the
  // tables when there is no condition; no NE matches no row.
  struct Case {
    const char* sql;
    std::set<uint64_t> nes;
    const char* expected;
    const char* column = "a.neID";
  };
  const std::vector<Case> cases = {
      {"select p.neID from InventoryDB..tbl_HostPort p where p.neID in (1, 2) and p.neID in (select neID from "
       "InventoryDB..tbl_HostNE ) order by p.portID ASC",
       {2, 7},
       "select p.neID from InventoryDB..tbl_HostPort p where ( p.neID in (1, 2) and p.neID in (select neID from "
       "InventoryDB..tbl_HostNE )) and p.neID in (2, 7)  order by p.portID ASC",
       "p.neID"},
      {"select a.neID from InventoryDB..tbl_HostNE a where a.x = 1 or a.y = 2",
       {},
       "select a.neID from InventoryDB..tbl_HostNE a where ( a.x = 1 or a.y = 2) and 1 = 0 "},
      {"select a.neID, a.name as neName from InventoryDB..tbl_HostNE a order by a.name ASC",
       {5},
       "select a.neID, a.name as neName from InventoryDB..tbl_HostNE a where a.neID in (5)  order by a.name ASC"},
      {"select a.neID from InventoryDB..tbl_HostNE a",
       {5},
       "select a.neID from InventoryDB..tbl_HostNE a where a.neID in (5) "},
      // No statement, or no column name: nothing to run.
      {"select 1; delete from InventoryDB..tbl_HostNE", {5}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, CUniqTarget::WithNEsOnly(c.sql, c.column, c.nes)) << c.sql;
  EXPECT_EQ("", CUniqTarget::WithNEsOnly("select a.neID from InventoryDB..tbl_HostNE a", "a.neID) or (1=1", {5}));
}

namespace {

// A target whose query runs one-shot into a table of its own instead of
// answering a client window; it keeps what the handler gave the query.
class OneShotTarget : public CUniqTarget {
 public:
  int after(_KLDQueryCondition& cond, _KLDQueryBasicParas& paras, FContext&, Plinth::CParaSet& in, Plinth::CParaSet&,
            tagKLDIndexType type) override {
    statements.push_back(cond.strQuerySQL);
    isCheck = in["query.IsCheck"].asInt();
    CKLDNormalQuery q;
    AsnKLDUnifyQueryRet ret;
    rows.RemoveAll();
    return q.DoQuery(cond, paras, rows, ret, type, 0);
  }
  std::vector<int> Ids() const {
    std::vector<int> ids;
    for (int r = 0; r < rows.GetRowCount(); ++r) ids.push_back(static_cast<int>(rows.GetCellValue(0, r)));
    return ids;
  }
  std::vector<std::string> statements;
  int isCheck = -2;
  Plinth::CKLDTableObject rows;
};

// A target that keeps the condition and index type its query would run
// with, and runs nothing.
class RecordingTarget : public CUniqTarget {
 public:
  int after(_KLDQueryCondition& cond, _KLDQueryBasicParas& paras, FContext&, Plinth::CParaSet&, Plinth::CParaSet&,
            tagKLDIndexType type) override {
    conditions.push_back(cond);
    basics.push_back(paras);
    types.push_back(type);
    return 0;
  }
  std::vector<_KLDQueryCondition> conditions;
  std::vector<_KLDQueryBasicParas> basics;
  std::vector<tagKLDIndexType> types;
};

// Described queries on behalf of a user who manages NEs 2 and 6, its token
// on a client message from the address the token was issued for.
class TargetCallerTest : public TargetDbTest {
 protected:
  void SetUp() override {
    TargetDbTest::SetUp();
    if (!Ready()) return;
    ASSERT_EQ(0, KLDExecWriteSQL("drop table if exists MCDB..tQtSecret"));
    ASSERT_EQ(0, KLDExecWriteSQL("create table MCDB..tQtSecret (ID int primary key, Pw varchar(64))"));
    ASSERT_EQ(0, KLDExecWriteSQL("insert into MCDB..tQtSecret values (1, 'hunter2')"));
    ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
    m_store = ZetoOpenMcdbSecStore();
    ASSERT_NE(nullptr, m_store);
    ZetoSetSecStore(m_store.get());
    uint32_t uid = 0;
    m_token = tolva_test::NewUserToken(*m_store, "viewer", nullptr, "10.1.2.3", uid);
    ASSERT_FALSE(m_token.empty());
    for (uint32_t ne : {2u, 6u}) ASSERT_EQ(0, m_store->AddDevice(uid, ne));
    ASSERT_NE(nullptr, getcwd(m_here, sizeof m_here));
    // Descriptions are read from the working directory while the engine
    // has no folder of its own.
    ASSERT_EQ(0, chdir(m_dir.Path().c_str()));
  }
  void TearDown() override {
    if (m_here[0] != '\0') {
      EXPECT_EQ(0, chdir(m_here));
    }
    ZetoSetSecStore(nullptr);
    ZetoKeyStore::Instance().SetPath("");
  }
  // The request as the wire carries it, turned into parameters as the
  // host's query flow does: one table (named `table`, or unnamed) of the
  // columns given.
  static int Request(Plinth::CParaSet& in, const char* table,
                     const std::vector<std::pair<std::string, std::string>>& texts,
                     const std::vector<std::pair<std::string, long>>& ints) {
    Plinth::AsnCommonRequest req;
    req.userID = 0;
    Plinth::AsnTable* t = req.tables.GetOrCreate()->Append();
    if (table != nullptr) t->name.GetOrCreate()->Set(table);
    Plinth::AsnDataRow* row = t->rows.Append();
    for (const auto& c : texts) {
      Plinth::AsnSchemaItem* item = t->schema.GetOrCreate()->Append();
      item->name.Set(c.first);
      item->type.Set(4);
      row->Append()->sVal.GetOrCreate()->Set(c.second);
    }
    for (const auto& c : ints) {
      Plinth::AsnSchemaItem* item = t->schema.GetOrCreate()->Append();
      item->name.Set(c.first);
      item->type.Set(2);
      row->Append()->iVal.GetOrCreate()->Set(c.second);
    }
    return in.CommonReqAsn2Para(req);
  }
  CmdMSG* UserMessage(uint32_t code) {
    CmdMSG* m = ZetoMakeCmdMsg(nullptr, 0);
    m->m_ulCmdCode = code;
    const uint8_t client[4] = {10, 1, 2, 3};
    std::memcpy(&m->m_ulEventId, client, sizeof client);
    EXPECT_EQ(0, ZetoMsgSetToken(m, m_token));
    return m;
  }

  tolva_test::TempDir m_dir;
  std::unique_ptr<ZetoSecStore> m_store;
  std::string m_token;
  char m_here[4096] = {0};
};

}  // namespace

TEST_P(TargetCallerTest, OnlyTheDescriptionGivesTheStatement) {
  // The plain query shows the user its NEs of the type asked for; query 1
  // is one fixed row for everybody. The description has no query 5, no
  // check flag and no NE column for query 1.
  tolva_test::WriteFile(
      m_dir.File("4310.xml"),
      "<questor><query><restype>NE</restype>"
      "<sql>select a.NEID, a.Name from MCDB..tQtNE a where a.Type = #filter.iType</sql>"
      "<indexfield>a.NEID,INT</indexfield><indextype>0</indextype><necolumn>a.NEID</necolumn>"
      "<restype_1>NE</restype_1><sql_1>select b.NEID, b.Name from MCDB..tQtNE b where b.NEID = 5</sql_1>"
      "<indexfield_1>b.NEID,INT</indexfield_1><indextype_1>0</indextype_1></query></questor>");
  const std::string secret = "select s.ID, s.Pw from MCDB..tQtSecret s";
  struct Case {
    const char* what;
    int indexNo;
    const char* table;  // the request table's name (nullptr: unnamed)
    const char* prefix;  // of the description keys the request carries
    std::vector<std::pair<std::string, std::string>> keys;
    int result;
    std::vector<int> ids;  // the rows served; none ran when result is not 0
  };
  const std::vector<Case> cases = {
      {"a statement of a number the description lacks: the empty statement runs",
       5,
       nullptr,
       "questor.query.",
       {{"restype_5.#text", "NE"}, {"sql_5.#text", secret}, {"indexfield_5.#text", "s.ID,INT"}},
       0,
       {}},
      {"the same in a table named after the description",
       5,
       "questor",
       "query.",
       {{"restype_5.#text", "NE"}, {"sql_5.#text", secret}, {"indexfield_5.#text", "s.ID,INT"}},
       0,
       {}},
      {"the plain statement, its NE column and a check flag",
       -1,
       nullptr,
       "questor.query.",
       {{"sql.#text", secret}, {"necolumn.#text", ""}, {"indexfield.#text", "s.ID,INT"}, {"ischeck.#text", "1"}},
       0,
       {2}},
      {"an NE column for a numbered query without one, and its statement",
       1,
       nullptr,
       "questor.query.",
       {{"sql_1.#text", secret}, {"necolumn_1.#text", "b.NEID) or (1=1"}},
       0,
       {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& k : c.keys) texts.emplace_back(c.prefix + k.first, k.second);
    Plinth::CParaSet in("root"), out("out");
    ASSERT_EQ(0, Request(in, c.table, texts,
                         {{"queryCommon.iWndID", 9}, {"queryCommon.iStartRow", 0}, {"queryCommon.iRowCount", 0},
                          {"queryCommon.iIndexNo", c.indexNo}, {"filter.iType", 1}}));
    CmdMSG* msg = UserMessage(4310);
    FContext ctx;
    ctx.pCmdMsg = msg;
    OneShotTarget target;
    EXPECT_EQ(c.result, target.handle(ctx, in, out, c.indexNo));
    delete msg;
    for (const std::string& s : target.statements) EXPECT_EQ(std::string::npos, s.find("tQtSecret")) << s;
    EXPECT_EQ(1u, target.statements.size());
    EXPECT_EQ(c.ids, target.Ids());
    EXPECT_EQ(-1, target.isCheck);  // the description has none
  }
}

TEST_P(TargetCallerTest, ACommandWithoutDescriptionRunsAnEmptyStatement) {
  // 4311 has no description; 4312's has no statement.
  tolva_test::WriteFile(m_dir.File("4312.xml"), "<questor><query><restype>NE</restype></query></questor>");
  for (uint32_t code : {4311u, 4312u}) {
    SCOPED_TRACE(code);
    Plinth::CParaSet in("root"), out("out");
    ASSERT_EQ(0, Request(in, nullptr, {}, {{"queryCommon.iWndID", 9}, {"queryCommon.iStartRow", -1}}));
    in["userid"] = 77;
    CmdMSG* msg = UserMessage(code);
    FContext ctx;
    ctx.pCmdMsg = msg;
    RecordingTarget target;
    EXPECT_EQ(0, target.handle(ctx, in, out, -1));
    delete msg;
    ASSERT_EQ(1u, target.conditions.size());
    // The request's user id goes to the second field of the basic
    // parameters, beside the command code and the window's paging.
    EXPECT_EQ(static_cast<int>(code), target.basics[0].iCmdCode);
    EXPECT_EQ(77, target.basics[0].iOption);
    EXPECT_EQ(-1, target.basics[0].iStartRow);
    EXPECT_EQ(9u, target.basics[0].oQueryClientHandle.iControlHandle);
    EXPECT_EQ("", target.conditions[0].strQuerySQL);
    EXPECT_TRUE(target.conditions[0].lstIDParas.empty());
    EXPECT_EQ(code == 4312u ? "NE" : "", target.conditions[0].strResType);
    EXPECT_EQ(KLD_INDEX_MIX, target.types[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, TargetCallerTest, ::testing::ValuesIn(tolva_test::DbBackendNames()));
