#pragma once
// Deployment files on the back ends of TestDatabase.h (SQLite, and the
// process's PostgreSQL test database) for suites that need more in the file
// than the databases: the transport, the web server, the statement switch,
// or SQLite files of their own per test.
#include <string>
#include <vector>

#include "TestDatabase.h"

namespace tolva_test {

// "sqlite" and "postgresql".
std::vector<std::string> DbBackends();

// A deployment file (JSON) at `path` whose databases all live on the back end
// ("tolva" the default database), SQLite files under `dataDir`; `extra` is
// added to its top level (members without braces, e.g. "\"udao\": {...}").
// Empty on success; otherwise why the back end cannot be used (the caller
// skips, or fails when CI=true).
std::string WriteDbDeployFile(const std::string& path, const std::string& backend, const std::string& dataDir,
                              const std::string& extra = "");

// Runs SQL on the PostgreSQL test database as administrator; false and the
// reason on failure.
bool PgTestExec(const std::string& sql, std::string& error);

// Where SetFailTrigger puts a trigger for a suite of WriteDbDeployFile: the
// PostgreSQL test database (schema `db`), or db's SQLite file under dataDir.
FailTriggerTarget DbTestTriggerTarget(const std::string& backend, const std::string& dataDir, const std::string& db);

}  // namespace tolva_test
