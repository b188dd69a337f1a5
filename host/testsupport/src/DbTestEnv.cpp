#include "DbTestEnv.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "TestSupport.h"

namespace tolva_test {

namespace {

bool Exec(const std::string& conninfo, const std::string& sql, std::string& error) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(c, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok) error = PQresultErrorMessage(r);
    PQclear(r);
  } else {
    error = PQerrorMessage(c);
  }
  PQfinish(c);
  return ok;
}

struct PgDb {
  std::string admin, conninfo, name, entry, skip;
  bool made = false;
  ~PgDb() {
    std::string e;
    if (made) Exec(admin, "drop database if exists " + name + " with (force)", e);
  }
};

PgDb& Pg() {
  static PgDb db;
  static std::once_flag once;
  std::call_once(once, [] {
    const char* ci = std::getenv("TOLVA_TEST_PG_CONNINFO");
    if (ci == nullptr || *ci == '\0') {
      db.skip = "TOLVA_TEST_PG_CONNINFO is not set";
      return;
    }
    db.admin = ci;
    db.name = "tolva_t" + std::to_string(getpid());
    std::string e;
    Exec(db.admin, "drop database if exists " + db.name, e);
    if (!Exec(db.admin, "create database " + db.name, e)) {
      db.skip = "cannot create a database: " + e;
      return;
    }
    db.made = true;
    auto kv = ParseConnInfo(ci);
    db.conninfo = db.admin + " dbname=" + db.name;
    db.entry = R"({ "type": "postgresql", "user": ")" + kv["user"] + R"(", "password": "", "accessHost": ")" +
               (kv.count("host") ? kv["host"] : "127.0.0.1") + R"(", "accessPort": )" +
               (kv.count("port") ? kv["port"] : "5432") + R"(, "serviceName": ")" + db.name + R"(" })";
  });
  return db;
}

}  // namespace

std::vector<std::string> DbBackends() { return {"sqlite", "postgresql"}; }

std::string WriteDbDeployFile(const std::string& path, const std::string& backend, const std::string& dataDir,
                              const std::string& extra) {
  std::string entry = R"({ "type": "sqlite", "user": "", "password": "" })";
  if (backend == "postgresql") {
    PgDb& pg = Pg();
    if (!pg.skip.empty()) return pg.skip;
    entry = pg.entry;
  }
  WriteFile(path, R"({ "dataDir": ")" + dataDir + R"(", "defaultDatabase": "tolva", "databases": { "*": [ )" + entry +
                      " ] }" + (extra.empty() ? "" : ", " + extra) + " }");
  return std::string();
}

bool PgTestExec(const std::string& sql, std::string& error) {
  PgDb& pg = Pg();
  if (!pg.skip.empty()) {
    error = pg.skip;
    return false;
  }
  return Exec(pg.conninfo, sql, error);
}

}  // namespace tolva_test
