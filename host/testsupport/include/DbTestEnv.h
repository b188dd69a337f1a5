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
// (`defaultDatabase` the database of sessions made without a name), SQLite
// files under `dataDir`; `extra` is added to its top level (members without
// braces, e.g. "\"udao\": {...}"). Empty on success; otherwise why the back
// end cannot be used (the caller fails: tolva_test::ServiceMissing).
std::string WriteDbDeployFile(const std::string& path, const std::string& backend, const std::string& dataDir,
                              const std::string& extra = "", const std::string& defaultDatabase = "tolva");

// Runs one statement through the data-access layer on the session of `db`
// (the deployment's default database when empty): "" when it ran, else
// "<sql>: <error>".
std::string ExecTestSql(const std::string& sql, const std::string& db = "");
// The rows a query answers, each its columns joined with "|" (NULL as "");
// `error` as ExecTestSql gives it.
std::vector<std::string> TestSqlRows(const std::string& sql, std::string& error, const std::string& db = "");

// Runs SQL on the PostgreSQL test database as administrator; false and the
// reason on failure.
bool PgTestExec(const std::string& sql, std::string& error);

// Where SetFailTrigger puts a trigger for a suite of WriteDbDeployFile: the
// PostgreSQL test database (schema `db`), or db's SQLite file under dataDir.
FailTriggerTarget DbTestTriggerTarget(const std::string& backend, const std::string& dataDir, const std::string& db);

}  // namespace tolva_test
