#pragma once
// The two data-access back ends for database tests: SQLite (a file in the
// test's data folder) and PostgreSQL (a fresh database of the cluster named
// by TOLVA_TEST_PG_CONNINFO, dropped at the end of the process).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "PgAdmin.h"
#include "TestServices.h"
#include "TestSupport.h"

namespace utiltest {

struct PgDatabase {
  tolva_test::PgScratchDb db;
  std::string entry, skip;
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
  std::string error;
  if (!pg.db.Create(ci, "tolva_util_" + std::to_string(getpid()), &error)) {
    pg.skip = skip = "cannot create a database: " + error;
    return "";
  }
  pg.entry = pg.db.DeployEntry();
  return pg.entry;
}

// Fails the test, which returns, when the back end cannot be used.
#define UTILTEST_USE_BACKEND(backend, entryVar)          \
  std::string entryVar;                                  \
  {                                                      \
    std::string skip_;                                   \
    entryVar = utiltest::DbEntry(backend, skip_);        \
    if (tolva_test::ServiceMissing(skip_)) return;       \
  }

}  // namespace utiltest
