#include "SecTestEnv.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>

#include "SecureSetting.h"
#include "SysConfReader.h"
#include "ZetoHostLog.h"
#include "ZetoKeyStore.h"
#include "udao.h"

namespace {

std::mutex g_logMutex;
std::vector<std::string> g_lines;

void Capture(int, const char* component, const char* text) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_lines.push_back(std::string(component) + ": " + text);
}

using tolva_test::ParseConnInfo;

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

// The PostgreSQL database of this test run, made once and dropped at the end.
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
    db.name = "tolva_sec_" + std::to_string(getpid());
    std::string e;
    AdminExec(db.conninfo, "drop database if exists " + db.name, e);
    if (!AdminExec(db.conninfo, "create database " + db.name, e)) {
      db.skipReason = "cannot create a database: " + e;
      return;
    }
    db.made = true;
    auto kv = ParseConnInfo(ci);
    db.entry = R"({ "type": "postgresql", "user": ")" + kv["user"] + R"(", "password": "", "accessHost": ")" +
               (kv.count("host") ? kv["host"] : "127.0.0.1") + R"(", "accessPort": )" +
               (kv.count("port") ? kv["port"] : "5432") + R"(, "serviceName": ")" + db.name + R"(" })";
  });
  return db;
}

}  // namespace

void SecTest::SetUp() {
  {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_lines.clear();
  }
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
  UseKeyFile("keys/tolva.key");
  ZETOSetting::SecureSetting::Instance()->SetPath(m_dir.File("keys/secure-settings.conf"));
  if (Backend() == "postgresql") {
    ZetoSecUser none;
    ASSERT_NE(ZETO_SEC_ERR_STORE, Store().GetUser(1, none)) << "tables made";
    dao::CSqlSession s("MCDB");
    dao::CExecResult r;
    dao::CExecStatus st = s.ExecSql_OnlyForFrame(
        "SecTest::Clear", dao::SQL_TYPE_ANY,
        "delete from MCDB..tbl_SecUser; delete from MCDB..tbl_SecUserRight; delete from MCDB..tbl_SecUserDevice; "
        "delete from MCDB..tbl_SecAdmin; "
        "delete from MCDB..tbl_AuditLog; delete from MCDB..tbl_SysLog",
        dao::no_param, r);
    ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  }
  m_oldLevel = ZetoHostLogGetLevel();
  ZetoHostLogSetLevel(ZETO_HLOG_TRACE);
  ZetoHostLogSetSink(&Capture);
}

void SecTest::TearDown() {
  ZetoHostLogSetSink(nullptr);
  if (m_oldLevel != 0) ZetoHostLogSetLevel(m_oldLevel);
  ZetoKeyStore::Instance().SetPath("");
  ZETOSetting::SecureSetting::Instance()->SetPath("");
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
}

void SecTest::UseKeyFile(const std::string& name) {
  m_keyFile = m_dir.File(name);
  ZetoKeyStore::Instance().SetPath(m_keyFile);
}

std::vector<std::string> SecTest::LogLines() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  return g_lines;
}

std::string SecTest::LogText() {
  std::string all;
  for (const auto& l : LogLines()) all += l + "\n";
  return all;
}

uint32_t SecTest::AddUser(const std::string& name, uint32_t id) {
  EXPECT_EQ(0, Store().AddUser(name, id)) << name;
  return id;
}
