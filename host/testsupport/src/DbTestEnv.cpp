#include "DbTestEnv.h"

#include <memory>

#include "DaoSession.h"
#include "TestDatabase.h"
#include "TestSupport.h"

namespace tolva_test {

std::vector<std::string> DbBackends() { return DbBackendNames(); }

std::string WriteDbDeployFile(const std::string& path, const std::string& backend, const std::string& dataDir,
                              const std::string& extra, const std::string& defaultDatabase) {
  DbBackend& b = DbBackend::Get(backend, "tolva");
  if (!b.SkipReason().empty()) return b.SkipReason();
  std::string entry = R"({ "type": "sqlite", "user": "", "password": "" })";
  if (b.IsPostgres()) {
    auto kv = ParseConnInfo(b.ConnInfo());
    entry = R"({ "type": "postgresql", "user": ")" + kv["user"] + R"(", "password": "", "accessHost": ")" +
            kv["host"] + R"(", "accessPort": )" + kv["port"] + R"(, "serviceName": ")" + kv["dbname"] + R"(" })";
  }
  WriteFile(path, R"({ "dataDir": ")" + dataDir + R"(", "defaultDatabase": ")" + defaultDatabase +
                      R"(", "databases": { "*": [ )" + entry + " ] }" + (extra.empty() ? "" : ", " + extra) + " }");
  return std::string();
}

namespace {

// The statement's outcome in `r`; "" when it ran, else "<sql>: <error>".
std::string Run(const std::string& sql, const std::string& db, dao::CExecResult& r) {
  std::unique_ptr<dao::CSqlSession> s = db.empty() ? std::make_unique<dao::CSqlSession>()
                                                   : std::make_unique<dao::CSqlSession>(db);
  const dao::CExecStatus st = s->ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
  return st.IsOK() ? std::string() : sql + ": " + st.GetErrMsg();
}

}  // namespace

std::string ExecTestSql(const std::string& sql, const std::string& db) {
  dao::CExecResult r;
  return Run(sql, db, r);
}

std::vector<std::string> TestSqlRows(const std::string& sql, std::string& error, const std::string& db) {
  dao::CExecResult r;
  error = Run(sql, db, r);
  std::vector<std::string> out;
  while (r.FetchNextRow()) {
    std::string row;
    for (size_t c = 0; c < r.GetColumnCount(); ++c) {
      std::string v;
      r >> v;
      row += (c ? "|" : "") + v;
    }
    out.push_back(row);
  }
  return out;
}

bool PgTestExec(const std::string& sql, std::string& error) {
  return DbBackend::Get("postgresql", "tolva").AdminExec(sql, &error);
}

FailTriggerTarget DbTestTriggerTarget(const std::string& backend, const std::string& dataDir, const std::string& db) {
  std::string lower = db;
  for (char& c : lower) c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
  FailTriggerTarget t;
  if (backend == "postgresql") {
    t.pgConnInfo = DbBackend::Get("postgresql", "tolva").ConnInfo();
    t.schema = lower;
  } else {
    t.sqliteFile = dataDir + "/" + lower + ".db";
  }
  return t;
}

}  // namespace tolva_test
