// The statement model and its keyword parser: clause pieces, table
// references of FROM texts, composition, hostile texts, and composed
// statements run on both back ends.
#include <gtest/gtest.h>

#include <chrono>

#include "DaoSession.h"
#include "DbParamTest.h"
#include "ReflClassInfor.h"
#include "ReflContainer.h"
#include "SysConfReader.h"
#include "TESqlManager.h"
#include "TestDatabase.h"
#include "kld_uqsql.h"
#include "questorutils.h"

using namespace Questor;

namespace {

// Checks how a SELECT text is cut into columns, FROM, WHERE and ORDER BY, and how those parts are
// put together again as text. The parser tests flatten each parsed list into one bracketed string,
// so a single comparison covers the names, their second part and their sequence. The composer
// tests compare exact text, blanks included, and one test holds long and malformed input to a time
// limit. The database suite then runs composed text on each configured back end, and the last test
// reads a parsed table list through the class descriptions instead of the members.
std::string Columns(const CUQColumns& c) {
  std::string out;
  for (const auto& col : c.m_vctColumns) out += "[" + col.m_strName + "|" + col.m_strAlias + "]";
  return out;
}
// Uses the form of Columns() with the direction in second place. An item written without a
// direction shows ASC, because the parser fills it in: "a DESC, b" becomes "[a|DESC][b|ASC]".
std::string Order(const CUQOrderby& o) {
  std::string out;
  for (const auto& i : o.m_vctItems) out += "[" + i.m_strName + "|" + i.m_strOrder + "]";
  return out;
}

// The columns and tables fields hold the text Columns() builds and order holds that of Order(),
// while from and where are the clause texts as cut, leading blank included. The cases are filled
// by position, so the sequence of these fields matters.
struct StatementCase {
  const char* text;
  const char* columns;
  const char* from;
  const char* tables;
  const char* where;
  const char* order;
};

}  // namespace

// Keywords match in any case, and a clause keeps the blank that follows its keyword, hence " t1
// x". A FROM text whose tail does not read as table references, such as "t group by x", keeps its
// text but yields no tables at all.
TEST(SqlParser, StatementsAreCutIntoTheirClauses) {
  const StatementCase cases[] = {
      {"SELECT a, b AS c FROM t1 x WHERE x.k = 1 ORDER BY a DESC, b", "[a|][b|c]", " t1 x", "[t1|x]", " x.k = 1",
       "[a|DESC][b|ASC]"},
      {"Select Name From tNE Order By Name", "[Name|]", " tNE", "[tNE|]", "", "[Name|ASC]"},
      {"select * from t", "[*|]", " t", "[t|]", "", ""},
      {"select distinct a from t", "[distinct a|]", " t", "[t|]", "", ""},
      {"select a from t\nwhere k = 1", "[a|]", " t", "[t|]", " k = 1", ""},
      {"select a\r\n,\tb from t", "[a|][b|]", " t", "[t|]", "", ""},
      {"select a from t1 a inner join t2 b on a.id = b.id, t3", "[a|]", " t1 a inner join t2 b on a.id = b.id, t3",
       "[t1|a][t2|b][t3|]", "", ""},
      {"select a from t with (nolock)", "[a|]", " t with (nolock)", "[t|]", "", ""},
      {"select a from t with x", "[a|]", " t with x", "", "", ""},
      {"select a from t with", "[a|]", " t with", "[t|with]", "", ""},
      {"select a from (t1 join t2 on t1.x = t2.x), t3", "[a|]", " (t1 join t2 on t1.x = t2.x), t3", "[t1|][t2|][t3|]",
       "", ""},
      {"select a from t left outer join u on t.k = u.k join v on v.k = u.k", "[a|]",
       " t left outer join u on t.k = u.k join v on v.k = u.k", "[t|][u|][v|]", "", ""},
      {"select a from t group by x", "[a|]", " t group by x", "", "", ""},
      {"select a from t where x in (1, 2) order by a asc, b desc", "[a|]", " t", "[t|]", " x in (1, 2)",
       "[a|ASC][b|DESC]"},
      {"select f(a, b) as s, c from t as u", "[f(a, b)|s][c|]", " t as u", "[t|u]", "", ""},
      // Keywords, commas and blanks inside literals and quoted names count
      // for nothing.
      {"select 'a from b, c' as x from t where y = 'where ; order by z'", "['a from b, c'|x]", " t", "[t|]",
       " y = 'where ; order by z'", ""},
      {"select \"from col\" from \"my table\" q", "[\"from col\"|]", " \"my table\" q", "[\"my table\"|q]", "", ""},
      {"select 'it''s' from t", "['it''s'|]", " t", "[t|]", "", ""},
      // Comments are dropped.
      {"select a -- from nowhere\nfrom t /* where 1 = 0 */ where k = 2", "[a|]", " t", "[t|]", " k = 2", ""},
      // A parenthesised group that ends the text.
      {"select a from (t1 join t2 on t1.x = t2.x)", "[a|]", " (t1 join t2 on t1.x = t2.x)", "[t1|][t2|]", "", ""},
      // A join chain that ends in a comma keeps its tables.
      {"select a from t1 join t2 ,", "[a|]", " t1 join t2 ,", "[t1|][t2|]", "", ""},
      {"select a from t1 join t2 on t1.x = t2.x ,", "[a|]", " t1 join t2 on t1.x = t2.x ,", "[t1|][t2|]", "", ""},
      // ")" is never an alias: a group closes after a table without one.
      {"select a from (t1 join t2), t3", "[a|]", " (t1 join t2), t3", "[t1|][t2|][t3|]", "", ""},
      // An ORDER before the WHERE is no ORDER clause: the WHERE runs to the
      // end and nothing of it is repeated as an ORDER BY.
      {"select a from t order by a where k = 1", "[a|]", " t order by a", "", " k = 1", ""},
  };
  for (const auto& c : cases) {
    // Names the statement in a failure message, which would otherwise show only the loop's line.
    SCOPED_TRACE(c.text);
    CUQSelect s(c.text);
    // Without a union the parts sit in the statement itself, so the checks below can read them
    // directly.
    EXPECT_FALSE(s.m_bUnion);
    EXPECT_EQ(c.columns, Columns(s.m_oColumns));
    // The text and the table list are checked apart because they can differ: "t with x" leaves the
    // text " t with x" and an empty list, whereas "t with" reads "with" as an alias.
    EXPECT_EQ(c.from, s.m_oFrom.m_strFrom);
    EXPECT_EQ(c.tables, Columns(s.m_oFrom.m_oTabNames));
    EXPECT_EQ(c.where, s.m_oWhere.m_strWhere);
    EXPECT_EQ(c.order, Order(s.m_oOrderBy));
  }
}

// A text that is refused leaves the object empty instead of half filled, and composing it gives an
// empty string. Callers can therefore recognise a refused text by its missing columns.
TEST(SqlParser, TextsThatAreNoStatementStayEmpty) {
  const char* texts[] = {
      "selectx a from t",
      "update t set a = 1",
      "select a",
      "select",
      "",
      "   ",
      // More than one statement, unterminated literals and comments.
      "select a from t; drop table t",
      "select a from t where x = 'open",
      "select a from t /* open",
      "select a from t where \"x = 1",
      "select a from t order by",
  };
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    CUQSelect s(t);
    // The text that stops after "order by" is the one exception: it may keep its columns, but it
    // must still have no order items.
    EXPECT_TRUE(s.m_oColumns.m_vctColumns.empty() || std::string(t) == "select a from t order by");
    EXPECT_TRUE(s.m_oOrderBy.m_vctItems.empty());
    // Composition is checked only where no columns were kept, since the unfinished "order by" text
    // may still compose to something.
    if (s.m_oColumns.m_vctColumns.empty()) {
      EXPECT_EQ("", s.AsString());
    }
  }
  // A ";" inside a literal is part of it.
  CUQSelect quoted("select a from t where b = ';'");
  EXPECT_EQ(" b = ';'", quoted.m_oWhere.m_strWhere);
}

// Each side of a union becomes a full statement of its own in m_vctUnions, in the sequence of the
// text.
TEST(SqlParser, UnionMembersAreParsedOnTheirOwn) {
  CUQSelect s("select a from t union select b from u where k = 1");
  ASSERT_TRUE(s.m_bUnion);
  // Must hold before the checks below index the vector with 0 and 1.
  ASSERT_EQ(2u, s.m_vctUnions.size());
  EXPECT_EQ("[a|]", Columns(s.m_vctUnions[0].m_oColumns));
  EXPECT_EQ(" t", s.m_vctUnions[0].m_oFrom.m_strFrom);
  EXPECT_EQ("[b|]", Columns(s.m_vctUnions[1].m_oColumns));
  EXPECT_EQ(" u", s.m_vctUnions[1].m_oFrom.m_strFrom);
  EXPECT_EQ(" k = 1", s.m_vctUnions[1].m_oWhere.m_strWhere);
  // The outer object keeps no parts of its own, so its AsString() is empty. Code that handles a
  // union has to go through the members.
  EXPECT_TRUE(s.m_oColumns.m_vctColumns.empty());
  EXPECT_TRUE(s.m_oFrom.m_strFrom.empty());
  EXPECT_EQ("", s.AsString());
  // "union" inside a literal divides nothing.
  CUQSelect lit("select 'a union b' from t");
  EXPECT_FALSE(lit.m_bUnion);
  EXPECT_EQ("['a union b'|]", Columns(lit.m_oColumns));
}

// Covers the smaller parsers that the statement parser's results are made of: list splitting, one
// column, one order item and a whole ORDER BY.
TEST(SqlParser, ListsColumnsAndOrderItems) {
  struct {
    const char* text;
    std::vector<std::string> items;
  } splits[] = {
      {"a, f(b, c) as x, d", {"a", "f(b, c) as x", "d"}},
      {"f(g(a, b), c)", {"f(g(a, b)", "c)"}},
      {"a,", {"a"}},
      {"", {}},
      {"'x,y', z", {"'x,y'", "z"}},
  };
  for (const auto& c : splits) {
    SCOPED_TRACE(c.text);
    std::list<std::string> items;
    // The result is 0 for the empty text too, so an empty list is no error.
    EXPECT_EQ(0, SplitSqlList(c.text, items));
    EXPECT_EQ(c.items, std::vector<std::string>(items.begin(), items.end()));
  }
  // The name ends at the first " as ", even inside parentheses. The two halves are wrong as name
  // and alias, but joining them with " as " gives back the whole text, so composition loses
  // nothing.
  CUQColumn cast("cast(x as int) as y");
  EXPECT_EQ("cast(x", cast.m_strName);
  EXPECT_EQ("int) as y", cast.m_strAlias);
  EXPECT_EQ("cast(x as int) as y", cast.AsString());
  CUQColumn trimmed("  n ", "  m ");
  EXPECT_EQ("n as m", trimmed.AsString());

  // What follows the direction is dropped: "nulls last" shows up in neither the name nor the
  // order.
  CUQOrderItem nulls("a desc nulls last");
  EXPECT_EQ("a", nulls.m_strName);
  EXPECT_EQ("DESC", nulls.m_strOrder);
  // The leading keyword is optional and may be in either case; all three forms must give the same
  // items.
  CUQOrderby lower("order by a asc, b desc"), upper("ORDER BY a asc, b desc"), bare("a, b DESC");
  EXPECT_EQ("[a|ASC][b|DESC]", Order(lower));
  EXPECT_EQ(Order(lower), Order(upper));
  EXPECT_EQ("[a|ASC][b|DESC]", Order(bare));
  // Composing writes the default direction out and puts no blank after the comma.
  EXPECT_EQ("a ASC,b DESC", bare.AsString());
}

// The table list has to follow each change of the FROM text, whether by Set, Append, assignment or
// Clear.
TEST(SqlParser, FromTextsKeepTheirTablesInStep) {
  CUQFrom from;
  from.Set("  t1 x");
  EXPECT_EQ("  t1 x", from.m_strFrom);
  // Append trims the text already held, so the two leading blanks that Set kept are gone
  // afterwards.
  from.Append(", tmp");
  EXPECT_EQ("t1 x, tmp", from.m_strFrom);
  EXPECT_EQ("[t1|x][tmp|]", Columns(from.m_oTabNames));
  CUQFrom copy;
  copy.Set("other");
  // Assignment replaces the earlier list: "other" must not remain in front of the copied tables.
  copy = from;
  EXPECT_EQ("[t1|x][tmp|]", Columns(copy.m_oTabNames));
  from.Clear();
  EXPECT_TRUE(from.m_oTabNames.m_vctColumns.empty());
}

// The composed text depends on which clauses are present, and the statement id names the branch
// taken: 1 with a WHERE, 2 without one. The parameters are the pieces that go with that branch.
TEST(SqlComposer, ComposesThePreparedTextThroughTheJoiner) {
  CUQSelect s("SELECT a, b AS c FROM t1 x WHERE x.k = 1 ORDER BY a DESC, b");
  // The doubled blanks after FROM and WHERE come from the clause texts, which bring their own
  // leading blank. Trimming either side would change this text.
  EXPECT_EQ(" SELECT a,b as c FROM  t1 x WHERE  x.k = 1 ORDER BY a DESC,b ASC", s.AsString());
  EXPECT_EQ("Questor::CUQSelectDAO::AsString__JoinSql_branch_1", s.JoinStatementId());
  auto p = s.JoinParameters();
  EXPECT_EQ("a,b as c", p["in_m_oColumns_AsString"]);
  EXPECT_EQ("a DESC,b ASC", p["in_m_oOrderBy_AsString"]);
  EXPECT_EQ(" t1 x", p["m_oFrom"]);
  EXPECT_EQ(" x.k = 1", p["m_oWhere"]);

  CUQSelect noWhere("select a from t");
  EXPECT_EQ(" SELECT a FROM  t ", noWhere.AsString());
  EXPECT_EQ("Questor::CUQSelectDAO::AsString__JoinSql_branch_2", noWhere.JoinStatementId());
  EXPECT_EQ(" 1 = 1 ", noWhere.JoinParameters()["m_oWhere"]);

  // With columns alone the text stops after the select list, and with nothing set it is empty.
  CUQSelect columnsOnly;
  columnsOnly.m_oColumns.Parse("a, b");
  EXPECT_EQ(" SELECT a,b ", columnsOnly.AsString());
  EXPECT_EQ("", CUQSelect().AsString());

  // The FROM part always comes from the text, never from the table list.
  CUQSelect grouped("select a, count(*) as n from t group by a");
  EXPECT_EQ(" SELECT a,count(*) as n FROM  t group by a ", grouped.AsString());

  // Ordering by composed text.
  CUQSelect x("select a from t"), y("select b from t");
  EXPECT_TRUE(x < y);
  EXPECT_FALSE(y < x);
  // Extra blanks in the source do not make one statement sort after the other, since they are gone
  // from the composed column list.
  EXPECT_FALSE(x < CUQSelect("select  a  from t"));
}

// A non-zero status hides the statement: AsString() and GetSelect() then answer empty, although
// m_oSelect still holds what was parsed.
TEST(SqlComposer, StatementWithStatus) {
  CUQSQL good("select a from t");
  EXPECT_EQ(0, good.m_nStatus);
  EXPECT_EQ(" SELECT a FROM  t ", good.AsString());
  CUQSQL bad;
  bad.m_nStatus = 5;
  bad.m_oSelect.Parse("select z from zz");
  EXPECT_EQ("", bad.AsString());
  EXPECT_EQ("", bad.GetSelect().AsString());
  CUQSQL target("select a from t");
  // Assigning from a failed statement takes over its status only. The target keeps its own
  // m_oSelect, which is why the check below reads the member directly and does not find "zz".
  target = bad;
  EXPECT_EQ(5, target.m_nStatus);
  EXPECT_EQ(" SELECT a FROM  t ", target.m_oSelect.AsString());
  // Assigning a text parses it and sets the status back to 0, so the statement can be read again.
  target = std::string("select q from r");
  EXPECT_EQ(0, target.m_nStatus);
  EXPECT_EQ(" SELECT q FROM  r ", target.AsString());
}

// Most of these inputs are checked for finishing at all and for a few counts, not for a precise
// meaning.
TEST(SqlParser, HostileTextsNeitherCrashNorHang) {
  auto start = std::chrono::steady_clock::now();
  std::string nested = "select a from " + std::string(10000, '(') + "t" + std::string(10000, ')');
  CUQSelect deep(nested);
  EXPECT_EQ("[a|]", Columns(deep.m_oColumns));
  EXPECT_TRUE(deep.m_oFrom.m_oTabNames.m_vctColumns.empty());  // deeper than the parser goes
  // The FROM text is kept even where the table list was given up, so the statement still composes.
  EXPECT_FALSE(deep.AsString().empty());

  CUQSelect openParens("select f((((a from ((((t where ((( order by (((");
  CUQSelect closeParens("select a)))) from t)))) x ))) where )))");
  (void)openParens.AsString();
  (void)closeParens.AsString();

  // About 1 MB: a long select list, a long join chain and a long WHERE.
  std::string big = "select c0";
  for (int i = 1; i < 20000; ++i) big += ", c" + std::to_string(i);
  big += " from t0";
  // The first table t0 plus 19999 joined ones give the 20000 tables expected below; the select
  // list reaches 20000 the same way from c0.
  for (int i = 1; i < 20000; ++i) big += " join t" + std::to_string(i) + " on t" + std::to_string(i) + ".k = t0.k";
  big += " where " + std::string(300000, 'x') + " = 1 order by c1";
  // Guards the test itself: the lists alone stay below a million characters, so the long WHERE is
  // needed to reach the intended size.
  ASSERT_GT(big.size(), 1000000u);
  CUQSelect huge(big);
  EXPECT_EQ(20000u, huge.m_oColumns.m_vctColumns.size());
  EXPECT_EQ(20000u, huge.m_oFrom.m_oTabNames.m_vctColumns.size());
  EXPECT_EQ(1u, huge.m_oOrderBy.m_vctItems.size());
  EXPECT_GT(huge.AsString().size(), 1000000u);

  std::string joins = "select a from t";
  // Joins without ON and all to the same name; only the column count is asserted for this chain.
  for (int i = 0; i < 100000; ++i) joins += " join u";
  CUQSelect chain(joins);
  EXPECT_EQ(1u, chain.m_oColumns.m_vctColumns.size());

  std::string commas = "select " + std::string(500000, ',') + " from " + std::string(500000, ',');
  CUQSelect many(commas);
  (void)many.AsString();
  // Generous bound: quadratic work on these texts would take far longer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

namespace {

// Adds nothing to its base; the separate name lets this suite be instantiated with its own back
// ends.
class SqlModelDbTest : public tolva_test::DbParamTest {};

// Returns the number of rows, or -1 when the statement fails, so a failure is not mistaken for an
// empty result. The first row's cells are appended to first as text, so the caller passes an empty
// vector.
int CountRows(const std::string& sql, std::vector<std::string>* first = nullptr) {
  dao::CSqlSession session;
  Plinth::TESqlManager mgr(&session);
  dao::CCursorTable cursor;
  if (KLDExecReadSQL(mgr, cursor, sql) != 0) return -1;
  int n = 0;
  while (cursor.FetchNextRow()) {
    if (first != nullptr && n == 0)
      for (size_t c = 0; c < cursor.GetColumnCount(); ++c) first->push_back(cursor.GetValue(c).AsText());
    ++n;
  }
  return n;
}

}  // namespace

TEST_P(SqlModelDbTest, ComposedStatementsRun) {
  // Dropping first lets the test start from known rows even if an earlier run left the tables
  // behind.
  ASSERT_EQ(0, KLDExecWriteSQL("drop table if exists MCDB..tQsNe"));
  ASSERT_EQ(0, KLDExecWriteSQL("drop table if exists MCDB..tQsPort"));
  ASSERT_EQ(0, KLDExecWriteSQL("create table MCDB..tQsNe (NEID int primary key, Name varchar(64))"));
  ASSERT_EQ(0, KLDExecWriteSQL("create table MCDB..tQsPort (NEID int, PortID int, Label varchar(64))"));
  ASSERT_EQ(0, KLDExecWriteSQL("insert into MCDB..tQsNe values (1, 'alpha'), (2, 'beta'), (3, 'it''s')"));
  ASSERT_EQ(0, KLDExecWriteSQL("insert into MCDB..tQsPort values (1, 10, 'p1'), (1, 11, 'p2'), (2, 20, 'p3')"));

  // The first field is the text of the first row's first column, and it is ignored when no rows
  // are expected.
  struct {
    const char* sql;
    int rows;
    const char* first;
  } cases[] = {
      {"SELECT n.NEID, n.Name AS nm FROM MCDB..tQsNe n WHERE n.NEID > 1 ORDER BY n.NEID DESC", 2, "3"},
      {"select n.Name, p.PortID from MCDB..tQsNe n inner join MCDB..tQsPort p on n.NEID = p.NEID order by p.PortID", 3,
       "alpha"},
      {"select Name from MCDB..tQsNe where Name = 'it''s'", 1, "it's"},
      {"select NEID, count(*) as c from MCDB..tQsPort group by NEID order by NEID", 2, "1"},
      {"select Name from MCDB..tQsNe where Name = 'a from b; order by x' ", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    CUQSelect s(c.sql);
    std::vector<std::string> first;
    // An assertion, not an expectation: first[0] below may be read only if the expected row really
    // came.
    ASSERT_EQ(c.rows, CountRows(s.AsString(), &first)) << s.AsString();
    if (c.rows > 0) {
      EXPECT_EQ(c.first, first[0]);
    }
  }
  // The " 1 = 1 " WHERE never reaches the text; the text runs as it is.
  CUQSelect all("select NEID from MCDB..tQsNe");
  EXPECT_EQ(3, CountRows(all.AsString()));
}

// Runs the suite once for each name DbBackendNames() returns.
INSTANTIATE_TEST_SUITE_P(Backends, SqlModelDbTest, ::testing::ValuesIn(tolva_test::DbBackendNames()));

namespace {

// The FROM clause as the data-access layer reaches it by name: its text and
// its table references, each a described column.
TEST(SqlModelReflection, TheFromClauseAndItsTablesAreReachedByName) {
  const refl::CClassInfor& from = refl::CClassInfor::GetClassInforImpl<CUQFrom>();
  EXPECT_STREQ("CUQFrom", from.GetName());
  ASSERT_EQ(2u, from.GetAttribCount());
  EXPECT_STREQ("m_strFrom", from.GetAttrib(0).GetName());
  EXPECT_STREQ("m_oTabNames", from.GetAttrib(1).GetName());
  const refl::CGnlTypeInfor& tabNames = from.GetAttrib(1).GetType();
  // Has to hold before GetClassInfor() is dereferenced on the next line.
  ASSERT_EQ(refl::CGnlTypeInfor::Kind_Class, tabNames.GetKind());
  const refl::CClassInfor& columns = *tabNames.GetClassInfor();
  EXPECT_STREQ("CUQColumns", columns.GetName());
  ASSERT_EQ(1u, columns.GetAttribCount());
  EXPECT_STREQ("m_vctColumns", columns.GetAttrib(0).GetName());
  const refl::CGnlTypeInfor& vct = columns.GetAttrib(0).GetType();
  ASSERT_EQ(refl::CGnlTypeInfor::Kind_Container, vct.GetKind());
  const refl::CContainerInfor* c = vct.GetContainer();
  EXPECT_STREQ("std::vector", c->GetKind());
  // Compares addresses: the vector's element description must be the very object that the type
  // itself gives, not an equal copy.
  ASSERT_EQ(&refl::CClassInfor::GetClassInforImpl<CUQColumn>(), c->GetElementClass());
  const refl::CClassInfor& column = *c->GetElementClass();
  EXPECT_STREQ("CUQColumn", column.GetName());
  ASSERT_EQ(2u, column.GetAttribCount());
  EXPECT_STREQ("m_strName", column.GetAttrib(0).GetName());
  EXPECT_STREQ("m_strAlias", column.GetAttrib(1).GetName());

  // A parsed statement's tables, read through the descriptions.
  CUQSelect s("select a from t1 x, t2 where x.k = 1");
  // Each MemberOf step turns an object's address into that of one member: FROM clause, then table
  // list, then vector. The pointers are untyped, so each must belong to the class whose
  // description is used; the compiler cannot catch a mix-up.
  const void* tabs = from.GetAttrib(1).MemberOf(&s.m_oFrom);
  const void* vec = columns.GetAttrib(0).MemberOf(tabs);
  ASSERT_EQ(2u, c->Size(vec));
  std::string seen;
  for (unsigned long i = 0; i < c->Size(vec); ++i) {
    refl::CValue name, alias;
    ASSERT_TRUE(column.GetValue(c->At(vec, i), "m_strName", name));
    ASSERT_TRUE(column.GetValue(c->At(vec, i), "m_strAlias", alias));
    seen += "[" + name.As_std_string() + "|" + alias.As_std_string() + "]";
  }
  // The walk through the descriptions must agree with direct member access before it is compared
  // with the literal text.
  EXPECT_EQ(Columns(s.m_oFrom.m_oTabNames), seen);
  EXPECT_EQ("[t1|x][t2|]", seen);
  refl::CValue text;
  ASSERT_TRUE(from.GetValue(&s.m_oFrom, "m_strFrom", text));
  EXPECT_EQ(s.m_oFrom.m_strFrom, text.As_std_string());
}

}  // namespace
