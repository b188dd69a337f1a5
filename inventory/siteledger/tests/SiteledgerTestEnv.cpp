/*
 * Puts the siteledger module on a fresh deployment for each test and calls its registered handlers
 * directly, with no transport between. SetUp writes the deployment into the temporary directory,
 * loads and initialises the module, then rebuilds its tables and empties the logs. Run finds a
 * handler by command code and hands it a task whose message carries the sender, origin and token
 * chosen by the test. Tests then compare database rows, audit records and log records with what
 * the command should have left.
 */
#include "SiteledgerTestEnv.h"

#include <unistd.h>

#include <cstdlib>

#include "CmdInfoUtil.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "ModuleMgr.h"
#include "TestServices.h"
#include "UtilTestSecurity.h"
#include "ZetoRes.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "udao.h"

namespace sltest {

void SiteDbTest::SetUp() {
  // The install root (APP_ROOT, fixed for the process) gets the shipped files.
  const char* root = std::getenv("APP_ROOT");
  ASSERT_NE(nullptr, root);
  ASSERT_TRUE(tolva_test::InstallPackageFiles(
      root, {"common/inventory/res/en_US/inventory_phy.res", "rtsp/siteledger/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp",
             "rtsp/siteledger/etc/objecttype/en_US/MCDB..tbl_ObjectType.bcp"}));
  std::string why = tolva_test::WriteDbDeployFile(m_dir.File("deploy.json"), GetParam(), m_dir.Path() + "/db", Extra());
  // An absent database service ends SetUp before a deployment is in use; TearDown still runs, as
  // gtest calls it whatever SetUp did.
  if (tolva_test::ServiceMissing(why)) return;
  ASSERT_TRUE(utiltest::UseDeployment(m_dir.File("deploy.json"), m_dir.File("keys/tolva.key"), m_store));
  // The singleton outlives a single test, so its loaded flag is cleared before the module's Init
  // runs on the new deployment.
  ns_mantlekit::ZetoCommonDBUtility::Instance()->SetCmdLoaded(false);
  ASSERT_NE(nullptr, ModuleMgr::Instance()->LoadModuleByName("siteledger", 0));
  ModuleObject* m = ModuleMgr::Instance()->FindModule("siteledger");
  ASSERT_NE(nullptr, m);
  ZetoResetResMgr();
  ASSERT_EQ(0, m->Init());
  // The view goes before the tables because PostgreSQL refuses to drop a table that a view still
  // depends on.
  Sql("drop view if exists view_phyRelation");
  Sql("drop table if exists sl_hold");
  Sql("drop table if exists tbl_inventory_site");
  Sql("drop table if exists tbl_inventory_siteUserMarker");
  Sql("drop table if exists tbl_inventory_rack");
  Sql("drop table if exists tbl_inventory_rackUserMarker");
  Sql("drop table if exists tbl_relation_siterack");
  Sql("drop table if exists tbl_inventory_PostionofShelf");
  {
    dao::CSqlSession v;
    dao::CExecStatus vs = v.ExecAnySql("SiteledgerTablesDAO::CreateVerdan__ExecSql", dao::no_param);
    ASSERT_TRUE(vs.IsOK()) << vs.GetErrMsg();
  }
  Sql("delete from MCDB..tbl_Verdan");
  // The records read here are discarded; the deletes that follow empty both logs, so a test finds
  // just what came after SetUp.
  Audit();
  SysLog();
  Sql("delete from MCDB..tbl_AuditLog");
  Sql("delete from MCDB..tbl_SysLog");
  dao::CSqlSession s;
  dao::CExecStatus st = s.ExecAnySql("SiteledgerTablesDAO::Create__ExecSql", dao::no_param);
  ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  st = s.ExecAnySql("SiteledgerTablesDAO::CreateViews__ExecSql", dao::no_param);
  ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
}

void SiteDbTest::TearDown() { utiltest::LeaveDeployment(); }

// A failing ASSERT returns from this helper only: the caller goes on to its next statement, with
// the test already marked as failed.
void SiteDbTest::Sql(const std::string& sql) { ASSERT_EQ("", tolva_test::ExecTestSql(sql)); }

std::vector<std::string> SiteDbTest::Rows(const std::string& sql) {
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st = s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
  EXPECT_TRUE(st.IsOK()) << sql << ": " << st.GetErrMsg();
  std::vector<std::string> out;
  while (r.FetchNextRow()) {
    std::string row;
    for (size_t c = 0; c < r.GetColumnCount(); ++c) {
      std::string v;
      if (!r.IsNull(c))
        r >> v;
      else {
        // A null cell is still read, so that the next extraction meets the next column; cells 7,
        // null and x give "7|NULL|x".
        std::string skip;
        r >> skip;
        v = "NULL";
      }
      row += (c ? "|" : "") + v;
    }
    out.push_back(row);
  }
  return out;
}

void SiteDbTest::Run(unsigned long code, AsnType& req, AsnType& rsp, const std::string& token) {
  ZetoTaskCreator::Record rec;
  ASSERT_TRUE(ZetoTaskCreator::Instance()->Find(static_cast<uint32_t>(code), rec)) << code;
  CmdMSG* m = utiltest::MakeClientMsg(static_cast<uint32_t>(code), token);
  m->m_usSrcProcId = m_srcProc;
  m->m_usSrcHandle = m_srcHandle;
  ZetoMsgOrigin origin;
  origin.kind = m_origin;
  ZetoMsgSetOrigin(m, origin);
  // The slot owns a clone of the message, which stays there after the handler returns and is
  // deleted by the next Run. The origin is set before cloning so that both copies carry it.
  delete utiltest::CurrentSlot();
  utiltest::CurrentSlot() = ZetoCloneCmdMsg(m);
  {
    ZetoGnlTask task(nullptr, "ZetoGnlTask");
    task.SetCurrMsg(m);
    rec.entry.m_pfnHandler(&req, &rsp, &task);
    // The task lets go of the message before it is destroyed, and the message itself is deleted
    // after that.
    task.SetCurrMsg(nullptr);
  }
  delete m;
}

std::string SiteDbTest::Operator(const std::string& name, uint32_t& id) {
  // The management-centre tables outlive one test on PostgreSQL: fresh names.
  static int serial = 0;
  id = 0;
  // Process id and counter make the name unique across runs and calls: "op" in process 4711
  // becomes "op-4711-1", then "op-4711-2".
  EXPECT_EQ(0, m_store->AddUser(name + "-" + std::to_string(getpid()) + "-" + std::to_string(++serial), id));
  m_store->AddRight(id, ZetoRight{201, 16, 0, -1});
  std::string token;
  ZETOsm::IssueToken(id, "10.1.2.3", 3600, token);
  return token;
}

std::vector<ZetoAuditRecord> SiteDbTest::Audit() {
  std::vector<ZetoAuditRecord> a;
  m_store->ReadAudit(10000, a);
  return a;
}

std::vector<ZetoSysLogRecord> SiteDbTest::SysLog() {
  std::vector<ZetoSysLogRecord> a;
  m_store->ReadSysLog(10000, a);
  return a;
}

}  // namespace sltest
