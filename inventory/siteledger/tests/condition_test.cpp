// Filter conditions rendered into where-clauses, per database kind.
#include <gtest/gtest.h>

#include "InvQueryKind.h"
#include "Siteledger.h"
#include "asninv_slidewindow.h"

namespace {

using asninv_slidewindow::AsnDmfCommonFilterCondition;
using asninv_slidewindow::AsnDmfCommonFilterConditionList;

// Appends one condition holding a single value in its string alternative, which the renderer puts
// in quotes.
void AddStr(AsnDmfCommonFilterConditionList& l, const std::string& field, int op, const std::string& value) {
  AsnDmfCommonFilterCondition* c = l.Append();
  c->strField = field;
  c->iOper = op;
  *c->plstValue.Append()->Select_strIVal() = value;
}
// Same as AddStr but with the integer alternative, which is rendered without quotes.
void AddInt(AsnDmfCommonFilterConditionList& l, const std::string& field, int op, long long value) {
  AsnDmfCommonFilterCondition* c = l.Append();
  c->strField = field;
  c->iOper = op;
  *c->plstValue.Append()->Select_intVal() = value;
}

TEST(Conditions, RenderedPerKind) {
  struct Case {
    const char* what;
    int kind;
    const char* field;
    int op;
    const char* value;
    const char* want;
  };
  // Operator 2 renders as "=" and 3 as "like", where ? becomes _ and * becomes % except under kind
  // 2, which passes the pattern as it is. Kind 1 must wrap [ ] and _ in a single pass, since a
  // second pass would wrap the brackets just added: a[b]_c gives a[[]b[]][_]c. A lone * needs the
  // extra "is NULL" because in SQL a null does not match like '%'.
  const Case cases[] = {
      {"equal doubles quotes", 0, "strSiteName", 2, "it's", " where strSiteName = 'it''s'"},
      {"kind 1 brackets in one pass", 1, "s", 3, "a[b]_c", " where s like 'a[[]b[]][_]c'"},
      {"kind 0 leaves the closing bracket", 0, "s", 3, "a[b]_c", " where s like 'a[[]b][_]c'"},
      {"kind 2 passes the pattern", 2, "s", 3, "a_b%", " where s like 'a_b%'"},
      {"kind 0 wildcards", 0, "s", 3, "a?b*", " where s like 'a_b%'"},
      {"kind 3 backslash rule", 3, "s", 3, "a_b%c*\\", " where s like 'a\\_b\\%c%\\\\' escape '\\'"},
      {"kind 4 takes kind 3's rule", 4, "s", 3, "a?*", " where s like 'a?%' escape '\\'"},
      {"star matches NULL too", 0, "strMemo", 3, "*", " where (  strMemo like '%' or strMemo is NULL  ) "},
      {"trailing backslash stays inside the literal", 0, "s", 2, "x\\", " where s = 'x\\'"},
      {"blanks around the name", 0, " s ", 2, "v", " where s = 'v'"},
  };
  for (const Case& c : cases) {
    // A new list for each case keeps every expected clause to one condition.
    AsnDmfCommonFilterConditionList l;
    AddStr(l, c.field, c.op, c.value);
    std::string sql;
    EXPECT_EQ(0, siteledger::GenerateQuerySQLForKind(&l, sql, c.kind)) << c.what;
    EXPECT_EQ(c.want, sql) << c.what;
  }
}

// An empty list succeeds and leaves the statement untouched, with no dangling "where". With two
// conditions the first brings " where " and the second " and ".
TEST(Conditions, TwoConditionsAndEmptyList) {
  AsnDmfCommonFilterConditionList l;
  std::string sql = "select 1";
  EXPECT_EQ(0, siteledger::GenerateQuerySQLForKind(&l, sql, 0));
  EXPECT_EQ("select 1", sql);
  AddStr(l, "strRackName", 3, "ab*");
  AddInt(l, "iHeight", 5, 20);
  sql.clear();
  EXPECT_EQ(0, siteledger::GenerateQuerySQLForKind(&l, sql, 0));
  EXPECT_EQ(" where strRackName like 'ab%' and iHeight >= 20", sql);
}

TEST(Conditions, RejectedAndNothingAppended) {
  const char* badNames[] = {"a b", "a.b", "a'b", "a(b", "a-b", "0=0/**/or/**/1", ""};
  for (const char* n : badNames) {
    AsnDmfCommonFilterConditionList l;
    // A valid condition comes first, so the check on "base" also shows that no half-built clause
    // is left behind when a later condition is refused.
    AddInt(l, "iSiteId", 2, 1);
    AddStr(l, n, 2, "v");
    std::string sql = "base";
    EXPECT_EQ(static_cast<int>(INV_ERR_CONDITION), siteledger::GenerateQuerySQLForKind(&l, sql, 3)) << n;
    EXPECT_EQ("base", sql) << n;
  }
  AsnDmfCommonFilterConditionList op7;
  AddInt(op7, "iSiteId", 7, 1);
  std::string sql;
  EXPECT_EQ(static_cast<int>(INV_ERR_CONDITION), siteledger::GenerateQuerySQLForKind(&op7, sql, 3));
  // Field and operator are the ones used above; what gets this condition refused is the
  // real-number alternative of its value.
  AsnDmfCommonFilterConditionList real;
  AsnDmfCommonFilterCondition* c = real.Append();
  c->strField = "iSiteId";
  c->iOper = 2;
  *c->plstValue.Append()->Select_realVal() = 1.5;
  EXPECT_EQ(static_cast<int>(INV_ERR_CONDITION), siteledger::GenerateQuerySQLForKind(&real, sql, 3));
  // This condition has a field name but no value to compare with.
  AsnDmfCommonFilterConditionList none;
  none.Append()->strField = "iSiteId";
  EXPECT_EQ(static_cast<int>(INV_ERR_CONDITION), siteledger::GenerateQuerySQLForKind(&none, sql, 3));
  // All three refusals share this string, so it shows that none of them wrote to it.
  EXPECT_TRUE(sql.empty());
}

// A false return goes with an unchanged string. Replacing a by aa ends although the new text
// contains the old, because inserted text is not searched again: three hits in "aaa" give six
// letters.
TEST(Conditions, ReplaceRoutines) {
  std::string t = "a[b";
  EXPECT_FALSE(InvReplace2All(t, "[", "x", "[[", "y"));
  EXPECT_EQ("a[b", t);
  t = "aaa";
  EXPECT_TRUE(InvReplaceAll(t, "a", "aa"));
  EXPECT_EQ("aaaaaa", t);
}

}  // namespace
