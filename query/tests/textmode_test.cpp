// With the data-access layer's named-statement mode off, the statements that
// write a long value list into a window's table do nothing and report success.
#include <gtest/gtest.h>

#include "DbParamTest.h"
#include "QuestorTestEnv.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "questor_target.h"
#include "quillet.h"

using namespace Questor;

namespace {

class QuestorTextMode : public tolva_test::DbParamTest {
 protected:
  std::string Deployment(const tolva_test::DbBackend& b) override {
    std::string conf = tolva_test::ReadFile(b.DeployFile());
    conf.insert(conf.find('{') + 1, R"( "udao": { "IsEnableXDAOCode": "0" },)");
    tolva_test::WriteFile(m_dir.File("deploy.json"), conf);
    return m_dir.File("deploy.json");
  }
  tolva_test::TempDir m_dir;
};

TEST_P(QuestorTextMode, LongListStatementsDoNothing) {
  if (!Ready()) return;
  ASSERT_FALSE(IsEnableXDAOCode());
  // A window whose table was never made: a statement run would fail.
  std::string table = CTmpTablePrc::GetTblName(424242);
  for (const std::vector<long long>& values : {std::vector<long long>{1}, std::vector<long long>{1, 2, 3}})
    EXPECT_EQ(0, CSQLMake::BigRecordNumDo(table, values)) << values.size() << " values";
}

INSTANTIATE_TEST_SUITE_P(Backends, QuestorTextMode, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
