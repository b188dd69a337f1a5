#include "TestDatabase.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "PgAdmin.h"
#include "TestSupport.h"

namespace tolva_test {

DbBackend& DbBackend::Get(const std::string& name, const std::string& defaultDatabase) {
  static std::mutex m;
  static std::map<std::string, std::unique_ptr<DbBackend>> all;
  std::lock_guard<std::mutex> lock(m);
  auto& slot = all[name];
  if (slot) return *slot;
  slot.reset(new DbBackend());
  DbBackend& b = *slot;
  b.m_name = name;
  b.m_dir = std::make_unique<TempDir>();
  std::string entry = R"({ "type": "sqlite", "user": "", "password": "" })";
  if (name == "postgresql") {
    const char* ci = std::getenv("TOLVA_TEST_PG_CONNINFO");
    if (ci == nullptr || *ci == '\0') {
      b.m_skip = "TOLVA_TEST_PG_CONNINFO is not set";
      return b;
    }
    b.m_pg = std::make_unique<PgScratchDb>();
    std::string e;
    if (!b.m_pg->Create(ci, "tolva_t" + std::to_string(getpid()), &e)) {
      b.m_skip = "cannot create a database: " + e;
      return b;
    }
    b.m_connInfo = b.m_pg->ConnInfo();
    entry = b.m_pg->DeployEntry();
  } else if (name != "sqlite") {
    b.m_skip = "no back end named " + name;
    return b;
  }
  b.m_deploy = b.m_dir->File("deploy.json");
  WriteFile(b.m_deploy, R"({ "dataDir": ")" + b.m_dir->Path() + R"(/db", "defaultDatabase": ")" + defaultDatabase +
                            R"(", "databases": { "*": [ )" + entry + R"( ] } })");
  return b;
}

DbBackend::~DbBackend() = default;

bool DbBackend::AdminExec(const std::string& sql, std::string* error, std::string* firstValue) const {
  if (m_connInfo.empty()) {
    if (error != nullptr) *error = "not a PostgreSQL back end";
    return false;
  }
  return PgAdminExec(m_connInfo, sql, error, firstValue);
}

namespace {
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
  return s;
}
bool SqliteExec(const std::string& file, const std::string& sql, std::string* error) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK;
  if (ok) {
    sqlite3_busy_timeout(db, 30000);
    char* msg = nullptr;
    ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK;
    if (!ok && error != nullptr) *error = msg != nullptr ? msg : "failed";
    sqlite3_free(msg);
  } else if (error != nullptr) {
    *error = sqlite3_errmsg(db);
  }
  sqlite3_close(db);
  return ok;
}
std::string TriggerName(const std::string& table, const std::string& op) {
  return "tolva_fail_" + Lower(table) + "_" + Lower(op);
}
}  // namespace

std::string DbBackend::SqliteFile(const std::string& db) const { return m_dir->Path() + "/db/" + Lower(db) + ".db"; }

bool SetFailTrigger(const FailTriggerTarget& target, const std::string& table, const std::string& op,
                    const std::string& when, bool on, std::string* error) {
  const std::string name = TriggerName(table, op);
  if (!target.pgConnInfo.empty()) {
    const std::string& schema = target.schema;
    if (!on)
      return PgAdminExec(target.pgConnInfo, "drop trigger if exists " + name + " on " + schema + "." + table, error);
    return PgAdminExec(target.pgConnInfo,
                       "create or replace function " + schema + "." + name +
                           "() returns trigger language plpgsql as $$ begin raise exception 'refused by " + name +
                           "'; end $$",
                       error) &&
           PgAdminExec(target.pgConnInfo,
                       "create trigger " + name + " before " + op + " on " + schema + "." + table + " for each row " +
                           (when.empty() ? "" : "when (" + when + ") ") + "execute function " + schema + "." + name +
                           "()",
                       error);
  }
  // Straight on the database file: a trigger body holds a ';'.
  if (!on) return SqliteExec(target.sqliteFile, "drop trigger if exists " + name, error);
  return SqliteExec(target.sqliteFile,
                    "create trigger " + name + " before " + op + " on " + table + " " +
                        (when.empty() ? "" : "when " + when + " ") + "begin select raise(abort, 'refused by " + name +
                        "'); end",
                    error);
}

FailTriggerTarget DbBackend::TriggerTarget(const std::string& db) const {
  FailTriggerTarget t;
  if (IsPostgres()) {
    t.pgConnInfo = m_connInfo;
    t.schema = Lower(db);
  } else {
    t.sqliteFile = SqliteFile(db);
  }
  return t;
}

bool DbBackend::AddFailTrigger(const std::string& db, const std::string& table, const std::string& op,
                               const std::string& when, std::string* error) const {
  if (IsPostgres() && m_connInfo.empty()) {
    if (error != nullptr) *error = "not a PostgreSQL back end";
    return false;
  }
  return SetFailTrigger(TriggerTarget(db), table, op, when, true, error);
}

bool DbBackend::DropFailTrigger(const std::string& db, const std::string& table, const std::string& op) const {
  if (IsPostgres() && m_connInfo.empty()) return false;
  return SetFailTrigger(TriggerTarget(db), table, op, "", false, nullptr);
}

std::vector<std::string> DbBackendNames() { return {"sqlite", "postgresql"}; }

}  // namespace tolva_test
