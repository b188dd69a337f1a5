// The database version of the data packet on both back ends: the view made at
// module start, and the first columns of several rows joined.
#include <gtest/gtest.h>

#include "CCAES.h"
#include "DaoSession.h"
#include "DbTestEnv.h"
#include "SkellitTestEnv.h"
#include "SysConfReader.h"
#include "TestServices.h"
#include "TestSupport.h"

namespace {

class DbVersion : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    sktest::Root();
    std::string why = tolva_test::WriteDbDeployFile(m_dir.File("deploy.json"), GetParam(), m_dir.Path() + "/db");
    if (tolva_test::ServiceMissing(why)) return;
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_dir.File("deploy.json")));
  }
  void Sql(const std::string& sql) {
    dao::CSqlSession s;
    dao::CExecResult r;
    ASSERT_TRUE(s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_ANY, sql, dao::no_param, r).IsOK()) << sql;
  }
  tolva_test::TempDir m_dir;
};

TEST_P(DbVersion, ViewAndJoinedRows) {
  Sql("drop view if exists DV_VERSION");
  std::string v = "unchanged";
  EXPECT_FALSE(CCAES().getDBVersion(v));
  EXPECT_EQ("unchanged", v);

  ASSERT_TRUE(EnsureVersionView());
  ASSERT_TRUE(EnsureVersionView());  // made again over the old one
  ASSERT_TRUE(CCAES().getDBVersion(v));
  EXPECT_EQ(0u, v.find(GetParam() == "sqlite" ? "SQLite 3." : "PostgreSQL ")) << v;

  Sql("drop view if exists DV_VERSION");
  Sql("create view DV_VERSION as select 'A<B' as VERSION union all select '>C' as VERSION");
  ASSERT_TRUE(CCAES().getDBVersion(v));
  EXPECT_TRUE(v == "A<B>C" || v == ">CA<B") << v;
  Sql("drop view if exists DV_VERSION");
}

INSTANTIATE_TEST_SUITE_P(Backends, DbVersion, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
