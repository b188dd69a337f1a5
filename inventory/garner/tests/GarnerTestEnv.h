#pragma once
// A fresh database per test (the shipped layout: "MCDB" the default,
// the engines' tables in "InventoryDB") on SQLite or on the PostgreSQL test
// cluster, the engines' tables, and a user directory with an administrator
// (user 1) and a user 5.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DaoSession.h"
#include "HostLogCatch.h"
#include "PgAdmin.h"
#include "TestSupport.h"
#include "ZetoSecStore.h"

// The application root of the test process (APP_ROOT).
std::string GarnerAppRoot();

// Members added to every test's deployment file (e.g. "\"nats\": {...},").
extern std::string g_garnerExtraDeploy;

// Catches the log lines written while it lives: the host layer's (debug
// channels) and the process log's (written to its file in the test root).
class GarnerLogCatch {
 public:
  GarnerLogCatch();
  // How many of the lines caught hold part.
  size_t LinesWith(const std::string& part) const;

 private:
  tolva_test::HostLogCatch m_host;
  size_t m_mark = 0;
};

class GarnerTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override;
  void TearDown() override;
  // On the inventory database (the engines' tables).
  void Exec(const std::string& sql);
  long Count(const std::string& sql);
  // On the default database (the site module's tables).
  void SiteExec(const std::string& sql);
  long SiteCount(const std::string& sql);
  // Makes deletes of a site table fail (a trigger), or lets them pass again.
  bool RefuseSiteDeletes(const std::string& table, bool refuse);
  tolva_test::TempDir m_dir;
  std::unique_ptr<ZetoSecStore> m_store;
  std::unique_ptr<dao::CSqlSession> m_session;
  std::unique_ptr<dao::CSqlSession> m_site;
  tolva_test::PgScratchDb m_pg;  // the test database on PostgreSQL
};

#define GARNER_BOTH_BACKENDS(suite)                                                    \
  INSTANTIATE_TEST_SUITE_P(Backends, suite, ::testing::Values("sqlite", "postgresql"), \
                           [](const ::testing::TestParamInfo<std::string>& i) { return i.param; })
