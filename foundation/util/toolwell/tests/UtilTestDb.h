#pragma once
// The two data-access back ends for database tests: SQLite (a file in the
// test's data folder) and PostgreSQL (a fresh database of the cluster named
// by TOLVA_TEST_PG_CONNINFO, dropped at the end of the process).

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

#include "TestSupport.h"

namespace utiltest {

inline bool PgAdminExec(const std::string& conninfo, const std::string& sql) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(c, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
  }
  PQfinish(c);
  return ok;
}

struct PgDatabase {
  std::string admin, name, entry, skip;
  ~PgDatabase() {
    if (!name.empty()) PgAdminExec(admin, "drop database if exists " + name + " with (force)");
  }
};

// The deployment entry of a back end ("sqlite" or "postgresql"); `skip` says
// why PostgreSQL cannot be used here.
inline std::string DbEntry(const std::string& backend, std::string& skip) {
  skip.clear();
  if (backend != "postgresql") return R"({ "type": "sqlite", "user": "", "password": "" })";
  static PgDatabase pg;
  if (!pg.entry.empty() || !pg.skip.empty()) {
    skip = pg.skip;
    return pg.entry;
  }
  const std::string ci = tolva_test::PostgresConnInfo();
  if (ci.empty()) {
    pg.skip = skip = "no PostgreSQL cluster (TOLVA_TEST_PG_CONNINFO)";
    return "";
  }
  auto kv = tolva_test::ParseConnInfo(ci);
  const std::string db = "tolva_util_" + std::to_string(getpid());
  PgAdminExec(ci, "drop database if exists " + db);
  if (!PgAdminExec(ci, "create database " + db)) {
    pg.skip = skip = "cannot create a database";
    return "";
  }
  pg.admin = ci;
  pg.name = db;
  pg.entry = R"({ "type": "postgresql", "user": ")" + kv["user"] + R"(", "password": "", "accessHost": ")" +
             (kv.count("host") ? kv["host"] : "127.0.0.1") + R"(", "accessPort": )" +
             (kv.count("port") ? kv["port"] : "5432") + R"(, "serviceName": ")" + db + R"(" })";
  return pg.entry;
}

// Skips the test (fails it in CI) when the back end cannot be used.
#define UTILTEST_USE_BACKEND(backend, entryVar)                                                               \
  std::string entryVar;                                                                                       \
  {                                                                                                           \
    std::string skip_;                                                                                        \
    entryVar = utiltest::DbEntry(backend, skip_);                                                             \
    if (!skip_.empty()) {                                                                                     \
      if (const char* ci_ = std::getenv("CI"); ci_ != nullptr && std::string(ci_) == "true") FAIL() << skip_; \
      GTEST_SKIP() << skip_;                                                                                  \
    }                                                                                                         \
  }

}  // namespace utiltest
