// With the named-statement mode off, pre-allocation and release run their
// SQL text and the connection check still asks the server.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "DBConnectionPool.h"
#include "PreallocDevID.h"
#include "PreallocRows.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "quillet.h"
#include "udao.h"

namespace {

// Runs against each back end named by the test parameter, using a temporary copy of its deploy
// file with the statement mode switched off. The configuration is shared by the whole process, so
// SetUp must load it before the body runs and TearDown puts the defaults back.
class ScrivelTextMode : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    auto& b = tolva_test::DbBackend::Get(GetParam());
    if (tolva_test::ServiceMissing(b.SkipReason())) return;
    // The back end's deployment with the statement mode switched off.
    std::string conf = tolva_test::ReadFile(b.DeployFile());
    // Goes in right after the first brace, and its trailing comma joins it to the members already
    // there: {"a":1} becomes { "udao": {...},"a":1}.
    conf.insert(conf.find('{') + 1, R"( "udao": { "IsEnableXDAOCode": "0" },)");
    tolva_test::WriteFile(m_dir.File("deploy.json"), conf);
    // A failed load is fatal here, so gtest skips the test body but still runs TearDown.
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_dir.File("deploy.json")));
  }
  void TearDown() override { ZETOcommon::SysConfReader::Instance()->LoadDefaults(); }

  std::set<std::vector<long long>> Rows() { return scriveltest::PreallocRows(); }
  tolva_test::TempDir m_dir;
};

TEST_P(ScrivelTextMode, TheSqlTextRunsAndTheCheckAsksTheServer) {
  ASSERT_FALSE(IsEnableXDAOCode());
  // Clears what an earlier run may have left for 21; the result is deliberately unchecked, unlike
  // the release below.
  Plinth::FreePreDevID(21);
  ASSERT_EQ(Plinth::PreallocDevID(21, 3, 9), 0);
  EXPECT_EQ(Rows().count({21, 3, 9}), 1u);
  ASSERT_EQ(Plinth::FreePreDevID(21), 0);
  EXPECT_EQ(Rows().count({21, 3, 9}), 0u);

  dao::CSqlSession live;
  EXPECT_TRUE(Plinth::IsDBConnectValid(&live));
  // A data folder below a plain file cannot be opened.
  tolva_test::WriteFile(m_dir.File("plain-file"), "x");
  tolva_test::WriteFile(m_dir.File("dead.json"), R"({ "udao": { "IsEnableXDAOCode": "0" }, "dataDir": ")" +
                                                     m_dir.File("plain-file") + R"(/db", "defaultDatabase": "MCDB",
    "databases": { "*": [ { "type": "sqlite", "user": "", "password": "" } ] } })");
  // Loaded before `dead` is declared, so its check and the last pre-allocation both meet the
  // unopenable folder.
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_dir.File("dead.json")));
  dao::CSqlSession dead;
  EXPECT_FALSE(Plinth::IsDBConnectValid(&dead)) << "no longer true for any session";
  EXPECT_NE(Plinth::PreallocDevID(21, 3, 9), 0) << "no longer success for nothing done";
}

// The back end name becomes the test's suffix, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, ScrivelTextMode, ::testing::ValuesIn(tolva_test::DbBackendNames()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
