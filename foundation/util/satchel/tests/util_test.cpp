// SQL text escaping on both back ends, the column-name check, the scope
// timer, the guard record and the module "satchel".
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <set>

#include "DaoCursor.h"
#include "DaoSession.h"
#include "ModuleMgr.h"
#include "SatchelUtil.h"
#include "TEReqTimeoutIF.h"
#include "TESqlManager.h"
#include "UtilTestDb.h"
#include "UtilTestLog.h"
#include "UtilTestSecurity.h"
#include "ns_utilmib.h"

using namespace ns_satchel;

namespace {

class EscapeOnDatabase : public ::testing::TestWithParam<std::string> {};

TEST_P(EscapeOnDatabase, ValuesAndPatternsStandForThemselves) {
  UTILTEST_USE_BACKEND(GetParam(), entry);
  utiltest::SecurityFixture fx(entry);
  ASSERT_TRUE(fx.Ok());
  dao::CSqlSession session;
  ASSERT_TRUE(session.GetConnectStatus().IsOK()) << session.GetConnectStatus().GetErrMsg();
  Plinth::TESqlManager sql(&session);
  const std::string table = "esc_rows_" + std::to_string(getpid());
  sql.ExecSql("drop table if exists " + table);
  ASSERT_EQ(0, sql.ExecSql("create table " + table + " (v varchar(64))"));
  const std::vector<std::string> rows = {
      "o'brien", "100%", "1000", "a_b", "axb", "back\\slash", "x'; drop table y; --"};
  for (const auto& r : rows)
    ASSERT_EQ(0, sql.ExecSql("insert into " + table + " (v) values ('" + EscapeSqlChar(r) + "')")) << r;
  for (const auto& r : rows) {
    dao::CExecResult eq;
    ASSERT_EQ(0, sql.ExecSql("select v from " + table + " where v = '" + EscapeSqlChar(r) + "'", eq));
    ASSERT_TRUE(eq.FetchNextRow()) << r;
    std::string v;
    eq >> v;
    EXPECT_EQ(r, v);
  }
  struct Case {
    const char* needle;
    std::set<std::string> want;
  };
  for (const Case& c : {Case{"'", {"o'brien", "x'; drop table y; --"}}, Case{"0%", {"100%"}}, Case{"a_", {"a_b"}},
                        Case{"k\\s", {"back\\slash"}}}) {
    dao::CExecResult res;
    ASSERT_EQ(0, sql.ExecSql("select v from " + table + " where v like '%" + EscapeSqlLikeChar(c.needle) +
                                 "%' escape '" + GetEscapeString() + "'",
                             res));
    std::set<std::string> got;
    while (res.FetchNextRow()) {
      std::string v;
      res >> v;
      got.insert(v);
    }
    EXPECT_EQ(c.want, got) << c.needle;
  }
  sql.ExecSql("drop table " + table);
}

INSTANTIATE_TEST_SUITE_P(Backends, EscapeOnDatabase, ::testing::Values("sqlite", "postgresql"));

TEST(SatchelUtil, ColumnNames) {
  struct Case {
    const char* name;
    bool valid;
  };
  for (const Case& c : {Case{"  fiberName  ", true}, Case{"fiber name", false}, Case{"t.col", false},
                        Case{"a'b", false}, Case{"a\tb", false}, Case{"a\nb", false}, Case{"neID", true}})
    EXPECT_EQ(c.valid, UMIsValidColName(c.name)) << c.name;
}

TEST(SatchelUtil, ScopeTimerLine) {
  const size_t mark = utiltest::Mark();
  { HighLevelTimeLog timer("X"); }
  const std::string line = utiltest::LineWith(utiltest::Since(mark), "Xuse time ");
  EXPECT_NE(std::string::npos, line.find(",Warn ,")) << line;
  const size_t at = line.find("Xuse time ");
  ASSERT_NE(std::string::npos, at) << line;
  size_t p = at + 10;
  const size_t digits = p;
  while (p < line.size() && std::isdigit(static_cast<unsigned char>(line[p]))) ++p;
  EXPECT_LT(digits, p) << line;
  EXPECT_EQ(0u, line.compare(p, 3, " ms")) << line;
}

TEST(SatchelUtil, GuardRecord) {
  std::list<ns_utilmib::TELinkweave> fibers(2);
  EmIDCalcGuard fromList(&fibers);
  EXPECT_EQ(&fibers, fromList.m_pFiberList);
  EXPECT_EQ(nullptr, fromList.m_pFiber);
  EXPECT_EQ(nullptr, fromList.m_pLinkModel);
  EXPECT_TRUE(fromList.m_bFiberFlag);
  EXPECT_TRUE(fromList.m_bLinkModelFlag);
  ns_utilmib::TELinkweave one;
  EmIDCalcGuard single(&one, false);
  EXPECT_EQ(&one, single.m_pFiber);
  EXPECT_FALSE(single.m_bFiberFlag);
  EXPECT_TRUE(single.m_bLinkModelFlag);
  ns_utilmib::CLinkMgrModel model;
  EmIDCalcGuard byModel(&model, false);
  EXPECT_EQ(&model, byModel.m_pLinkModel);
  EXPECT_TRUE(byModel.m_bFiberFlag);
  EXPECT_FALSE(byModel.m_bLinkModelFlag);
  std::list<VUDO_fiber::CreateFiberInfo> infos;
  EmIDCalcGuard byInfos(&infos);
  EXPECT_EQ(&infos, byInfos.m_pCreateInfoList);
}

TEST(SatchelModule, NameIdAndInitLoadsTheTimeoutFile) {
  ModuleObject* m = ModuleMgr::Instance()->FindModule("satchel");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ("satchel", m->GetModuleName());
  EXPECT_EQ(1358, m->GetModuleID());
  uint64_t v = 0;
  EXPECT_EQ(nullptr, m->QueryInterface("anything", v));

  TEReqTimeoutIF::Destroy();
  size_t mark = utiltest::Mark();
  EXPECT_EQ(0, m->Init()) << "missing files are only traced";
  auto lines = utiltest::Since(mark);
  EXPECT_TRUE(utiltest::Has(lines, "satchel load " + utiltest::Root() + "/common/inventory/conf/reqtimeout.cfg or " +
                                       utiltest::Root() + "/common/concordmgr/conf/reqtimeout.cfg failed"));
  EXPECT_TRUE(utiltest::Has(lines, "Init satcheluse time "));

  // Only when the first file fails is the second one read.
  utiltest::Write("common/concordmgr/conf/reqtimeout.cfg",
                  "[cmdreq_common_config]\ndefault_timeout = 70\n[cmdreq_command_timeout]\n5 = 11\n");
  TEReqTimeoutIF::Destroy();
  EXPECT_EQ(0, m->Init());
  EXPECT_EQ(11, TEReqTimeoutIF::Instance()->GetReqTimeOutValueByCmdCode(5, 0, 120, 1, 9999));
  utiltest::Write("common/inventory/conf/reqtimeout.cfg", "[cmdreq_common_config]\ndefault_timeout = 80\n");
  TEReqTimeoutIF::Destroy();
  EXPECT_EQ(0, m->Init());
  EXPECT_EQ(120, TEReqTimeoutIF::Instance()->GetReqTimeOutValueByCmdCode(5, 0, 120, 1, 9999));
  EXPECT_EQ(0, m->Fini());
  TEReqTimeoutIF::Destroy();
}

}  // namespace
