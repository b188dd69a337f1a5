#include "DbTestEnv.h"

#include "TestDatabase.h"
#include "TestSupport.h"

namespace tolva_test {

std::vector<std::string> DbBackends() { return DbBackendNames(); }

std::string WriteDbDeployFile(const std::string& path, const std::string& backend, const std::string& dataDir,
                              const std::string& extra) {
  DbBackend& b = DbBackend::Get(backend, "tolva");
  if (!b.SkipReason().empty()) return b.SkipReason();
  std::string entry = R"({ "type": "sqlite", "user": "", "password": "" })";
  if (b.IsPostgres()) {
    auto kv = ParseConnInfo(b.ConnInfo());
    entry = R"({ "type": "postgresql", "user": ")" + kv["user"] + R"(", "password": "", "accessHost": ")" +
            kv["host"] + R"(", "accessPort": )" + kv["port"] + R"(, "serviceName": ")" + kv["dbname"] + R"(" })";
  }
  WriteFile(path, R"({ "dataDir": ")" + dataDir + R"(", "defaultDatabase": "tolva", "databases": { "*": [ )" + entry +
                      " ] }" + (extra.empty() ? "" : ", " + extra) + " }");
  return std::string();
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
