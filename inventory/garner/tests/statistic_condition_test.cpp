// Where clauses and group lists of statistic conditions; the like patterns
// run against both back ends.
#include <gtest/gtest.h>

#include <functional>

#include "GarnerTestEnv.h"
#include "PlinthDb.h"
#include "StatisticCondition.h"
#include "asnglobal.h"
#include "asninv_slidewindow.h"

using namespace VUDO_invda;
using asninv_slidewindow::AsnDmfCommonFilterCondition;
using asninv_slidewindow::AsnDmfCommonFilterConditionList;

namespace {

AsnDmfCommonFilterCondition* Cond(AsnDmfCommonFilterConditionList& l, const std::string& name, int oper) {
  AsnDmfCommonFilterCondition* c = l.Append();
  c->strField = name.c_str();
  c->iOper = oper;
  return c;
}
void Int(AsnDmfCommonFilterCondition* c, long long v) { *c->plstValue.Append()->Select_intVal() = v; }
void Str(AsnDmfCommonFilterCondition* c, const std::string& v) { *c->plstValue.Append()->Select_strIVal() = v.c_str(); }

std::string Render(const AsnDmfCommonFilterConditionList& l, int kind, uint64_t* rc = nullptr) {
  CStatisticCondition c(l, std::vector<std::string>{});
  std::string out;
  uint64_t r = c.RenderCondition(kind, out);
  if (rc != nullptr) *rc = r;
  return out;
}

TEST(StatisticConditionTest, RendersTheFragmentsOfEachOperatorAndValue) {
  struct Case {
    const char* what;
    std::function<void(AsnDmfCommonFilterConditionList&)> build;
    int kind;
    const char* expected;
  };
  const Case cases[] = {
      {"in list", [](auto& l) { auto* c = Cond(l, "iDevId", 2); Int(c, 1); Int(c, 2); Int(c, 3); }, 3,
       " where iDevId in (1,2,3)"},
      {"one value", [](auto& l) { Int(Cond(l, "iDevId", 2), 7); }, 4, " where iDevId=7"},
      {"like, bracket kinds", [](auto& l) { Str(Cond(l, "strName", 3), "a*b_c"); }, 0, " where strName like 'a%b[_]c'"},
      {"like, kind 2", [](auto& l) { Str(Cond(l, "strName", 3), "a*b_c"); }, 2, " where strName like 'a%b_c'"},
      {"like, kinds 3/4", [](auto& l) { Str(Cond(l, "strName", 3), "a*b_c?"); }, 3,
       " where strName like 'a%b\\_c_' escape '\\'"},
      {"bracket once", [](auto& l) { Str(Cond(l, "s", 3), "[x]'"); }, 1, " where s like '[[]x[]]'''"},
      {"maint 16", [](auto& l) { Int(Cond(l, "iMaintStatus", 2), 16); }, 3, " where status=16"},
      {"maint 0", [](auto& l) { Int(Cond(l, "iMaintStatus", 2), 0); }, 3, " where (status is null or status= 0)"},
      {"maint 16,0", [](auto& l) { auto* c = Cond(l, "iMaintStatus", 2); Int(c, 16); Int(c, 0); }, 3,
       " where (status is null or status= 0)"},
      {"two conditions",
       [](auto& l) { Int(Cond(l, "a", 0), 1); Str(Cond(l, "b", 4), "x'y"); }, 4, " where a>1 and b!='x''y'"},
      {"kind 2 date", [](auto& l) { Str(Cond(l, "lDevCreateTime", 5), "01/02/2020 00:00:00"); }, 2,
       " where lDevCreateTime>=to_date('01/02/2020 00:00:00','mm/dd/yyyy hh24:mi:ss')"},
      {"board time", [](auto& l) { Str(Cond(l, "iBoardCreateTime", 6), " 42x"); }, 3, " where iBoardCreateTime<=42"},
      {"real and bool",
       [](auto& l) {
         *Cond(l, "r", 1)->plstValue.Append()->Select_realVal() = 0.1234567;
         *Cond(l, "b", 2)->plstValue.Append()->Select_boolVal() = true;
       },
       3, " where r<0.123457 and b=1"},
  };
  for (const Case& c : cases) {
    AsnDmfCommonFilterConditionList l;
    c.build(l);
    uint64_t rc = 1;
    EXPECT_EQ(c.expected, Render(l, c.kind, &rc)) << c.what;
    EXPECT_EQ(0u, rc) << c.what;
  }
  AsnDmfCommonFilterConditionList empty;
  EXPECT_EQ("", Render(empty, 3));
  EXPECT_EQ("", CStatisticCondition().GenerateConditionStr());
}

TEST(StatisticConditionTest, RefusesConditionsThatCannotBeRenderedSoundly) {
  const std::vector<std::function<void(AsnDmfCommonFilterConditionList&)>> bad = {
      [](auto& l) { Int(Cond(l, "0=0/**/or/**/1", 2), 1); },
      [](auto& l) { Int(Cond(l, "a b", 2), 1); },
      [](auto& l) { Int(Cond(l, "ok", 2), 1); Int(Cond(l, "x'", 2), 1); },
      [](auto& l) { Cond(l, "iDevId", 2); },
      [](auto& l) { Cond(l, "iDevId", 0); },
      [](auto& l) { Int(Cond(l, "iDevId", 9), 5); },
      [](auto& l) { Cond(l, "iDevId", 2)->plstValue.Append(); },
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    AsnDmfCommonFilterConditionList l;
    bad[i](l);
    uint64_t rc = 0;
    EXPECT_EQ("", Render(l, 3, &rc)) << i;
    EXPECT_EQ(INVDA_ERR_BAD_CONDITION, rc) << i;
  }
}

TEST(StatisticConditionTest, GroupFieldsKeepOnlySafeColumnNames) {
  AsnDmfCommonFilterConditionList l;
  AsnStrList groups;
  for (const char* g : {"a", "b c", "d", "0=0/**/or/**/1", ""}) *groups.Append() = g;
  CStatisticCondition c(l, groups);
  EXPECT_EQ("a,d", c.GenerateGroupFieldStr());
  EXPECT_EQ("'a','d'", c.GenerateGroupFieldColumnStr());
  EXPECT_EQ("", CStatisticCondition().GenerateGroupFieldStr());
}

class StatisticLikeDb : public GarnerTest {};

// The pattern the condition writes matches literally on the session's server.
TEST_P(StatisticLikeDb, LikePatternsMatchLiterallyOnTheServer) {
  Exec("create table InventoryDB..tbl_like (strName varchar(32))");
  Exec("insert into InventoryDB..tbl_like values ('aXYb_c'); insert into InventoryDB..tbl_like values ('ab_c');"
       "insert into InventoryDB..tbl_like values ('aXbQc'); insert into InventoryDB..tbl_like values ('a%b\\c');"
       "insert into InventoryDB..tbl_like values ('aZb%c')");
  struct Case {
    const char* pattern;
    long matches;
  };
  for (const Case& k : {Case{"a*b_c", 2}, Case{"a?b%c", 1}, Case{"a%b\\c", 1}, Case{"a*", 5}, Case{"a?b?c", 3}}) {
    AsnDmfCommonFilterConditionList l;
    Str(Cond(l, "strName", 3), k.pattern);
    CStatisticCondition c(l, std::vector<std::string>{});
    std::string where;
    ASSERT_EQ(0u, c.GenerateConditionStr(where));
    EXPECT_EQ(k.matches, Count("select count(*) from InventoryDB..tbl_like" + where)) << k.pattern << where;
  }
}

GARNER_BOTH_BACKENDS(StatisticLikeDb);

}  // namespace
