#pragma once
// The set-up the scoutry tests share (header only): the deployment of the
// test's back end with the install key, the module's tables made and
// emptied with its caches, and the module's lines caught.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "DbTestEnv.h"
#include "ModuleTestSupport.h"
#include "NEDectDataMgr.h"
#include "ScoutryNotifyMgr.h"
#include "TEScoutryDBOper.h"
#include "TestSupport.h"
#include "ZetoKeyStore.h"

namespace scoutry_test {

// Writes and loads the deployment of `backend` (its SQLite files under
// dir/db, `extra` added to its top level) and opens the install key of
// `keyFile`. Fails the test where the back end cannot be used here; the
// caller goes on unless IsSkipped() or HasFatalFailure().
inline void LoadDeployment(const tolva_test::TempDir& dir, const std::string& backend, const std::string& keyFile,
                           const std::string& extra = "") {
  tolva_test::LoadDbDeployFile(dir.File("deploy.json"), backend, dir.Path() + "/db", extra);
  if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
  ZetoKeyStore::Instance().SetPath(keyFile);
  ASSERT_EQ(0, ZetoKeyStore::Instance().Init());
}

// The detected-NE cache and the auto-create buffer emptied.
inline void ClearCaches() {
  NEDectDataMgr::instance().Reset();
  TENECreateTimerBuf::instance().Clear();
}

// The module's tables made where missing, `tables` of MCDB emptied, and the
// caches cleared.
inline void EmptyTablesAndCaches(std::initializer_list<const char*> tables) {
  ASSERT_EQ(0, TEScoutryDBOper::CreateTables());
  for (const char* t : tables) ASSERT_EQ("", tolva_test::ExecTestSql(std::string("delete from MCDB..") + t, "MCDB"));
  ClearCaches();
}

// A suite on each back end (the test's parameter) over the module's own
// tables: SetUp loads the deployment with the install key of the test's
// folder and empties the detected-NE and parameter tables and the caches; a
// suite's SetUp calls it first and goes on only when Ready().
class ScoutryDbTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    LoadDeployment(m_dir, GetParam(), m_dir.File("keys/tolva.key"));
    if (!Ready()) return;
    EmptyTablesAndCaches({"tbl_scoutry_ne", "tbl_scoutry_para"});
  }
  bool Ready() const { return !IsSkipped() && !HasFatalFailure(); }

  tolva_test::TempDir m_dir;
};

// The module's lines (SetScoutryLineObserver(&CatchLine)) since the last
// Clear.
inline tolva_test::CaughtLines& Lines() {
  static tolva_test::CaughtLines lines;
  return lines;
}
inline void CatchLine(int, const std::string& text) { Lines().Add(text); }

}  // namespace scoutry_test
