#pragma once
// Database set-up shared by the module's tests that run on both back ends:
// the back end of a test parameter, its deployment (with the suite's NATS
// server or REST peer named in it) and statements run in a test session.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "DaoSession.h"
#include "DbTestEnv.h"
#include "FiberDBAccess.h"
#include "HostInvStore.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestServices.h"
#include "TestSupport.h"

namespace lwtest {

// The back end named by a test parameter; nullptr when it cannot be used here
// (the test has failed, its service missing). Callers return at once on
// nullptr.
inline tolva_test::DbBackend* UseBackend(const std::string& name, const std::string& db = "InventoryDB") {
  auto& b = tolva_test::DbBackend::Get(name, db);
  return tolva_test::ServiceMissing(b.SkipReason()) ? nullptr : &b;
}

// UseBackend with the back end's deployment loaded; nullptr also when it
// does not load (a fatal failure of the test).
inline tolva_test::DbBackend* LoadBackend(const std::string& name, const std::string& db = "InventoryDB") {
  tolva_test::DbBackend* b = UseBackend(name, db);
  if (b == nullptr) return nullptr;
  const int rc = ZETOcommon::SysConfReader::Instance()->LoadFromFile(b->DeployFile());
  [&] { ASSERT_EQ(0, rc) << b->DeployFile(); }();
  return rc == 0 ? b : nullptr;
}

// A deployment of the back end in `dir` with the statement switch off
// ("IsEnableXDAOCode": "0"), loaded; false (the test failed) when the back
// end's service is missing or the file does not load.
inline bool LoadSwitchedOff(const tolva_test::TempDir& dir, const std::string& backend) {
  const std::string why = tolva_test::WriteDbDeployFile(dir.File("deploy.json"), backend, dir.Path() + "/db",
                                                        R"("udao": {"IsEnableXDAOCode": "0"})");
  if (tolva_test::ServiceMissing(why)) return false;
  const int rc = ZETOcommon::SysConfReader::Instance()->LoadFromFile(dir.File("deploy.json"));
  [&] { ASSERT_EQ(0, rc); }();
  return rc == 0;
}

// The back end's deployment with `entries` (JSON members ending in ", ")
// put first, written to `path` and loaded.
inline void LoadDeployWith(const tolva_test::DbBackend& b, const std::string& entries, const std::string& path) {
  std::string deploy = tolva_test::ReadFile(b.DeployFile());
  deploy.replace(deploy.find('{'), 1, "{ " + entries);
  tolva_test::WriteFile(path, deploy);
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(path));
}

// The JSON member naming a NATS server, for LoadDeployWith.
inline std::string NatsEntry(const std::string& url) { return "\"nats\": { \"url\": \"" + url + "\" }, "; }

// UseBackend with the back end's deployment naming the NATS server
// (dir/deploy-<back end>.json) loaded; false when the test has a fatal
// failure.
inline bool LoadBackendWithNats(const std::string& name, const std::string& natsUrl, const tolva_test::TempDir& dir) {
  tolva_test::DbBackend* b = UseBackend(name);
  if (b == nullptr) return false;
  LoadDeployWith(*b, NatsEntry(natsUrl), dir.File("deploy-" + name + ".json"));
  return !::testing::Test::HasFatalFailure();
}

// Runs one statement in a test session; fails the test with the database's
// message when it does not succeed.
inline void Exec(const std::string& sql) {
  dao::CSqlSession s("InventoryDB");
  dao::CExecResult r;
  dao::CExecStatus st = s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
  ASSERT_TRUE(st.IsOK()) << sql << ": " << st.GetErrMsg();
}

// The fibre table, made when missing, and empty.
inline void EmptyFibreTable() {
  ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
  Exec("delete from InventoryDB..tFiber");
}

// Loads the network (the host inventory's JSON form) into the host
// inventory tables.
inline void LoadNetwork(const std::string& text) {
  long nes = 0;
  std::string error;
  ASSERT_EQ(0, ns_hostinv::LoadNetworkText(text, nes, error)) << error;
}

// The network of NE A (3145729) and NE B (3145730), both of type "adm"
// (21) with one board "SL" (slot 1) of `ports` optical ports "P<n>" of
// level 16, in the host inventory's JSON form.
inline std::string TwoAdmNetwork(int ports) {
  return R"({
  "neTypes": {
    "adm": { "neType": 21, "typeName": "ADM", "domains": [1], "fiberSync": false,
      "boards": [ { "slot": 1, "name": "SL", "boardType": 101, "domains": [1],
                    "ports": { "count": )" +
         std::to_string(ports) + R"(, "kind": 0, "portType": 1, "level": 16, "signalKind": 1, "prefix": "P" } } ] }
  },
  "nes": [ { "neID": 3145729, "name": "A", "type": "adm" }, { "neID": 3145730, "name": "B", "type": "adm" } ]
})";
}

// The fibre tables and the host inventory tables, made when missing.
inline void EnsureInventoryTables() {
  ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
  ASSERT_EQ(0, ns_hostinv::EnsureTables());
}

// Empties the tables of InventoryDB.
inline void ClearTables(std::initializer_list<const char*> tables) {
  for (const char* t : tables) Exec(std::string("delete from InventoryDB..") + t);
}

// The tables of the host inventory and of the fibres, made when missing,
// emptied with the tables `more`.
inline void EmptyInventory(std::initializer_list<const char*> more = {}) {
  ASSERT_NO_FATAL_FAILURE(EnsureInventoryTables());
  ClearTables({"tbl_HostONE", "tbl_HostNE", "tbl_HostBoard", "tbl_HostPort", "tbl_HostTopoLink", "tbl_HostEdgePoint",
               "tbl_HostNEFiber", "tFiber"});
  ClearTables(more);
}

// Writes a deployment naming the REST peer at `port` as the resource
// service (IR) of the process "lwtest" to `path`, makes it this process's
// deployment and name, and loads it.
inline void LoadIrDeploy(const std::string& path, int port) {
  tolva_test::WriteFile(
      path, R"({"processes": {"lwtest": {"IR": {"ip": "127.0.0.1", "port": )" + std::to_string(port) + "}}}}");
  setenv("APP_CONF_FILE", path.c_str(), 1);
  setenv("PROCESS_NAME", "lwtest", 1);
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(path));
}

// The first column of the first row a query reads as text, "<none>" without
// a row; a failed query fails the test.
inline std::string Value(const std::string& sql) {
  dao::CSqlSession s("InventoryDB");
  dao::CExecResult r;
  dao::CExecStatus st = s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
  EXPECT_TRUE(st.IsOK()) << sql << ": " << st.GetErrMsg();
  return r.FetchNextRow() ? r.GetValue(0).AsText() : std::string("<none>");
}

// The rows a query reads, each its columns as text joined by `separator`;
// a failed query fails the test.
inline std::vector<std::string> QueryRows(const std::string& sql, const char* separator) {
  dao::CSqlSession s("InventoryDB");
  dao::CExecResult r;
  EXPECT_TRUE(s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r).IsOK()) << sql;
  std::vector<std::string> out;
  while (r.FetchNextRow()) {
    std::string line;
    for (size_t i = 0; i < r.GetColumnCount(); ++i) line += (i ? separator : "") + r.GetValue(i).AsText();
    out.push_back(line);
  }
  return out;
}

// The number a count query reads; -1 when it cannot be read.
inline long long CountOf(const std::string& sql) {
  dao::CSqlSession s("InventoryDB");
  dao::CCursorTable cursor;
  long long n = -1;
  if (s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_SELECT, sql, dao::no_param, cursor).IsOK() && cursor.FetchNextRow())
    cursor >> n;
  return n;
}

// Begins a transaction on the holder's session and runs the statement in
// it, so that the rows it writes stay locked until the holder ends it; false
// when either fails.
inline bool HoldRows(dao::CSqlSession& holder, const std::string& sql) {
  dao::CExecResult none;
  return holder.BeginTransaction().IsOK() &&
         holder.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, none).IsOK();
}

// Waits (up to a minute) until `n` statements of other PostgreSQL sessions
// wait for a lock the holder's session has; false when they never do.
inline bool WaitForLockWaiters(dao::CSqlSession& holder, long long n) {
  const std::string sql =
      "select count(*) from pg_locks where not granted and pg_backend_pid() = any(pg_blocking_pids(pid))";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    dao::CExecResult r;
    long long waiting = 0;
    if (holder.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_SELECT, sql, dao::no_param, r).IsOK() && r.FetchNextRow())
      r >> waiting;
    if (waiting >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace lwtest
