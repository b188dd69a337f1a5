#include "HostModsTestEnv.h"

#include "TestDatabase.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "HostInvStore.h"
#include "SysConfReader.h"
#include "udao.h"

const char* const kHostModuleNames[] = {"tn_utilmib",     "tn_invtdatalayer",  "invcore",     "inventorycommon",
                                        "InventoryQuery", "FiberInventAccess", "linkmgr",     "te_nmscript",
                                        "projectalarm",   "tn_namingrule",     "kolnacommon", "ftpaccountmgr",
                                        "schedule_script"};
const size_t kHostModuleCount = sizeof(kHostModuleNames) / sizeof(kHostModuleNames[0]);

namespace {

bool AdminExec(const std::string& conninfo, const std::string& sql, std::string& error) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(c, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) error = PQresultErrorMessage(r);
    PQclear(r);
  } else {
    error = PQerrorMessage(c);
  }
  PQfinish(c);
  return ok;
}

struct PgDatabase {
  std::string conninfo, name, entry, skipReason;
  bool made = false;
  ~PgDatabase() {
    std::string e;
    if (made) AdminExec(conninfo, "drop database if exists " + name + " with (force)", e);
  }
};

PgDatabase& Pg() {
  static PgDatabase db;
  static std::once_flag once;
  std::call_once(once, [] {
    const char* ci = std::getenv("TOLVA_TEST_PG_CONNINFO");
    if (ci == nullptr || *ci == '\0') {
      db.skipReason = "TOLVA_TEST_PG_CONNINFO is not set";
      return;
    }
    db.conninfo = ci;
    db.name = "tolva_hostmods_" + std::to_string(getpid());
    std::string e;
    AdminExec(db.conninfo, "drop database if exists " + db.name, e);
    if (!AdminExec(db.conninfo, "create database " + db.name, e)) {
      db.skipReason = "cannot create a database: " + e;
      return;
    }
    db.made = true;
    auto kv = tolva_test::ParseConnInfo(ci);
    db.entry = R"({ "type": "postgresql", "user": ")" + kv["user"] + R"(", "password": "", "accessHost": ")" +
               (kv.count("host") ? kv["host"] : "127.0.0.1") + R"(", "accessPort": )" +
               (kv.count("port") ? kv["port"] : "5432") + R"(, "serviceName": ")" + db.name + R"(" })";
  });
  return db;
}

// Loads and initialises every host module once per process.
void LoadModules() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (size_t i = 0; i < kHostModuleCount; ++i)
      ASSERT_NE(nullptr, ModuleMgr::Instance()->LoadModuleByName(kHostModuleNames[i], 0)) << kHostModuleNames[i];
  });
}

}  // namespace

void HostModsTest::SetUp() {
  std::string entry = R"({ "type": "sqlite", "user": "", "password": "" })";
  if (Backend() == "postgresql") {
    PgDatabase& pg = Pg();
    if (!pg.skipReason.empty()) {
      if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true")
        FAIL() << "PostgreSQL tests cannot run in CI: " << pg.skipReason;
      GTEST_SKIP() << "PostgreSQL back end not tested: " << pg.skipReason;
    }
    entry = pg.entry;
  }
  tolva_test::WriteFile(ConfFile(), R"({ "dataDir": ")" + m_dir.Path() + R"(/db", "defaultDatabase": "MCDB",
    "databases": { "*": [ )" + entry + R"( ] } })");
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(ConfFile()));
  LoadModules();
  ASSERT_EQ(0, ns_hostinv::EnsureTables());
  if (Backend() == "postgresql") {
    dao::CSqlSession s("InventoryDB");
    dao::CExecResult r;
    std::string sql;
    for (const char* t : {"tbl_HostONE", "tbl_HostNE", "tbl_HostBoard", "tbl_HostPort", "tbl_HostLink",
                          "tbl_HostTopoLink", "tbl_HostEdgePoint", "tbl_HostNEFiber", "tbl_HostAlarm", "tbl_HostTrail",
                          "tbl_HostFiberUUID", "tbl_HostFiberName"})
      sql += std::string(sql.empty() ? "" : "; ") + "delete from InventoryDB.." + t;
    sql += "; delete from MCDB..tbl_TopoSubmap; delete from MCDB..tbl_TopoNode";
    dao::CExecStatus st = s.ExecSql_OnlyForFrame("HostModsTest::Clear", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
    ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  }
}

void HostModsTest::TearDown() { ZETOcommon::SysConfReader::Instance()->LoadDefaults(); }

void HostModsTest::LoadNetwork(const std::string& json) {
  long nes = 0;
  std::string error;
  ASSERT_EQ(0, ns_hostinv::LoadNetworkText(json, nes, error)) << error;
}

bool HostModsTest::RefuseInserts(const std::string& table, bool on, std::string& error) const {
  tolva_test::FailTriggerTarget target;
  if (Backend() == "postgresql") {
    target.pgConnInfo = Pg().conninfo + " dbname=" + Pg().name;
    target.schema = "inventorydb";
  } else {
    target.sqliteFile = m_dir.File("db/inventorydb.db");
  }
  return tolva_test::SetFailTrigger(target, table, "insert", "", on, &error);
}
