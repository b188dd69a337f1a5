/*
 * Prepares the database for each test and gives the tests short ways to run SQL and read one
 * column back. SetUp rebuilds the clock table, so rows of an earlier test do not remain; the
 * helpers open a session of their own per call.
 */
#include "TemporaDbEnv.h"

#include "SysConfReader.h"
#include "TestServices.h"
#include "ZetoProcess.h"
#include "udao.h"

namespace ttest {

void DbTest::SetUp() {
  auto& b = Backend();
  // Without the service no table is made.
  if (tolva_test::ServiceMissing(b.SkipReason())) return;
  ZetoResetExitFlag();
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(b.DeployFile()));
  Sql("drop table if exists MCDB..tbl_clocklink");
  Sql("create table MCDB..tbl_clocklink (cID int, cDevID int, cName varchar(400))");
}

void DbTest::TearDown() { ZetoResetExitFlag(); }

void DbTest::Sql(const std::string& sql) {
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st = s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
  // ASSERT leaves only this function; the calling test goes on after the failure.
  ASSERT_TRUE(st.IsOK()) << sql << ": " << st.GetErrMsg();
}

std::vector<long long> DbTest::Ints(const std::string& sql) {
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st = s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
  // EXPECT, because gtest's ASSERT macros need a function that returns void.
  EXPECT_TRUE(st.IsOK()) << sql << ": " << st.GetErrMsg();
  std::vector<long long> out;
  while (r.FetchNextRow()) {
    long long v = 0;
    r >> v;
    out.push_back(v);
  }
  return out;
}

std::vector<std::string> DbTest::Texts(const std::string& sql) {
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st = s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
  EXPECT_TRUE(st.IsOK()) << sql << ": " << st.GetErrMsg();
  std::vector<std::string> out;
  while (r.FetchNextRow()) {
    std::string v;
    r >> v;
    out.push_back(v);
  }
  return out;
}

long long DbTest::Count(const std::string& table) {
  auto v = Ints("select count(*) from " + table);
  // -1 tells a query without a row from an empty table, which gives 0.
  return v.empty() ? -1 : v[0];
}

void DbTest::FillLinks(int n) {
  std::string sql;
  for (int i = 1; i <= n; ++i) {
    if (!sql.empty()) sql += ",";
    sql += "(" + std::to_string(i) + "," + std::to_string(i * 10) + ",'n" + std::to_string(i) + "')";
  }
  // For n = 2 the rows are (1,10,'n1'),(2,20,'n2'); for n below 1 nothing is inserted.
  if (!sql.empty()) Sql("insert into MCDB..tbl_clocklink (cID, cDevID, cName) values " + sql);
}

}  // namespace ttest
