#include "AddrbrokerTestEnv.h"

#include <sqlite3.h>

#include <cstdlib>
#include <mutex>

#include "CEmfCommDBEngine.h"
#include "DaoSession.h"
#include "DbTestEnv.h"
#include "IpAllocUtil.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestServices.h"
#include "udao.h"

namespace abtest {

namespace {
tolva_test::CaughtLines g_lines;
void Observe(const std::string& line) { g_lines.Add(line); }
void RunSql(const std::string& db, const std::string& sql) {
  dao::CSqlSession s(db);
  dao::CExecResult r;
  dao::CExecStatus st = s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
  ASSERT_TRUE(st.IsOK()) << sql << ": " << st.GetErrMsg();
}
}  // namespace

void CatchLines() { SetIpAllocLineObserver(&Observe); }

std::string DbTest::Extra() const { return ""; }

void DbTest::SetUp() {
  const std::string why =
      tolva_test::WriteDbDeployFile(m_dir.File("deploy.json"), GetParam(), m_dir.Path() + "/db", Extra());
  if (tolva_test::ServiceMissing(why)) return;
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_dir.File("deploy.json")));
  {
    dao::CSqlSession s("MCDB");
    dao::CExecStatus st = s.ExecAnySql("CIpAllocDBAccessMgrDAO::CreateTables__ExecSql", dao::no_param);
    ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  }
  RunSql(
      "InventoryDB",
      "create table if not exists InventoryDB..tbl_RegInventoryView (ResourceType int not null, NeMgrSvrProcType int "
      "not null, NeMgrSvrProcHandle int not null, DbName varchar(64) not null, ViewName varchar(128) not null, "
      "viewUpdatable int not null default 0, iSupportQuery int not null default 0, iSupportAliasSet int not null "
      "default 0, primary key (ResourceType, NeMgrSvrProcType, NeMgrSvrProcHandle, DbName, ViewName))");
  ASSERT_EQ(0, CEmfCommDBEngine::Instance(CEmfCommDBEngine::GetModuleName())->CreateTables());
  for (const char* t : {"MCDB..nw_IPRangeInfo", "MCDB..nw_usedIPInfo", "MCDB..nw_MaxAllocIP",
                        "InventoryDB..tbl_RegInventoryView", "MCDB..tbl_TopoSubmap", "MCDB..tbl_TopoNode"})
    Sql(std::string("delete from ") + t);
  PutSubnet(COMMDB_ROOT_SUBMAP, "", "Root");
  CatchLines();
  ClearLines();
}

void DbTest::PutSubnet(const std::string& id, const std::string& parent, const std::string& label) {
  SubmapStruct m;
  m.strSubmapID = id;
  m.strParentSubmapID = parent;
  m.strLabel = label;
  ASSERT_EQ(0, CEmfCommDBEngine::Instance(CEmfCommDBEngine::GetModuleName())->PutSubmap(m));
}

void DbTest::PutNE(uint32_t ne, const std::string& subnet, bool origin) {
  NodeStruct n;
  n.strParentSubmapID = subnet;
  n.uiDevID = ne;
  n.strFDN = "NE=" + std::to_string(ne);
  n.mapProperty["Origin"] = origin ? "1" : "0";
  ASSERT_EQ(0, CEmfCommDBEngine::Instance(CEmfCommDBEngine::GetModuleName())->PutNode(n));
}

void DbTest::TearDown() { ZETOcommon::SysConfReader::Instance()->LoadDefaults(); }

void DbTest::Sql(const std::string& sql) { RunSql("MCDB", sql); }

std::vector<std::string> DbTest::Rows(const std::string& sql) {
  dao::CSqlSession s("MCDB");
  dao::CExecResult r;
  dao::CExecStatus st = s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
  EXPECT_TRUE(st.IsOK()) << sql << ": " << st.GetErrMsg();
  std::vector<std::string> out;
  while (r.FetchNextRow()) {
    std::string row;
    for (size_t c = 0; c < r.GetColumnCount(); ++c) {
      std::string v = r.IsNull(c) ? "NULL" : r.GetValue(c).AsText();
      row += (c ? "|" : "") + v;
    }
    out.push_back(row);
  }
  return out;
}

long Count0(const std::vector<std::string>& rows) { return rows.empty() ? -1 : std::atol(rows[0].c_str()); }

long DbTest::Count(const std::string& table, const std::string& where) {
  return Count0(Rows("select count(*) from MCDB.." + table + (where.empty() ? "" : " where " + where)));
}

void DbTest::SqliteExec(const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open((m_dir.Path() + "/db/mcdb.db").c_str(), &db));
  char* err = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  const std::string why = err != nullptr ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  ASSERT_EQ(SQLITE_OK, rc) << sql << ": " << why;
}

void DbTest::FailWhen(const std::string& table, const std::string& op, const std::string& when) {
  std::string err;
  ASSERT_TRUE(tolva_test::SetFailTrigger(tolva_test::DbTestTriggerTarget(GetParam(), m_dir.Path() + "/db", "MCDB"),
                                         table, op, when, true, &err))
      << err;
}

void DbTest::NoFail(const std::string& table, const std::string& op) {
  std::string err;
  const bool dropped = tolva_test::SetFailTrigger(
      tolva_test::DbTestTriggerTarget(GetParam(), m_dir.Path() + "/db", "MCDB"), table, op, "", false, &err);
  if (!Pg()) {
    ASSERT_TRUE(dropped) << err;
  }
}

std::vector<std::string> DbTest::Lines() { return g_lines.All(); }

bool DbTest::Logged(const std::string& text) { return g_lines.Has(text); }

void DbTest::ClearLines() { g_lines.Clear(); }

}  // namespace abtest
