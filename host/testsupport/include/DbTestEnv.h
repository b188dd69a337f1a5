#pragma once
// Database back ends for tests that run on both: SQLite files in a folder,
// or one PostgreSQL database of the test cluster (TOLVA_TEST_PG_CONNINFO),
// made once per test process and dropped at its end.
#include <string>
#include <vector>

namespace tolva_test {

// "sqlite" and "postgresql".
std::vector<std::string> DbBackends();

// A deployment file (JSON) at `path` whose databases all live on the back end,
// SQLite files under `dataDir`; `extra` is added to its top level (members
// without braces, e.g. "\"udao\": {...}"). Empty on success; otherwise why the
// back end cannot be used (the caller skips, or fails when CI=true).
std::string WriteDbDeployFile(const std::string& path, const std::string& backend, const std::string& dataDir,
                              const std::string& extra = "");

// Runs SQL on the PostgreSQL test database as the cluster's user; false and
// the reason on failure.
bool PgTestExec(const std::string& sql, std::string& error);

}  // namespace tolva_test
