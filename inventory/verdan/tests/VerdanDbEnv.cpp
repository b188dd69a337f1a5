/*
 * Gives each database test an emptied tbl_Verdan on the backend named by the test parameter, and
 * collects the lines written while it runs. SetUp loads a deployment file, creates and empties the
 * table, and only then installs the line observer, which keeps the set-up's own lines out.
 * TearDown removes the observer and restores the default configuration.
 */
#include "VerdanDbEnv.h"

#include <cstdlib>
#include <mutex>

#include "DbTestEnv.h"
#include "SysConfReader.h"
#include "TEVerdanRecord.h"
#include "TestServices.h"
#include "UtilTestDb.h"
#include "VerdanDebug.h"
#include "udao.h"

namespace vtest {

namespace {
tolva_test::CaughtLines g_lines;
void Observe(const std::string& line) { g_lines.Add(line); }
}  // namespace

void DbTest::SetUp() {
  const std::string why =
      tolva_test::WriteDbDeployFile(m_dir.File("deploy.json"), GetParam(), m_dir.Path() + "/db", Extra());
  if (tolva_test::ServiceMissing(why)) return;
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_dir.File("deploy.json")));
  ASSERT_EQ(0u, TEVerdanDBAccess::CreateTable());
  Sql("delete from MCDB..tbl_Verdan");
  verdan::SetLineObserver(&Observe);
  // g_lines outlives a single test, so lines left by the previous one are dropped here.
  ClearLines();
}

void DbTest::TearDown() {
  verdan::SetLineObserver(nullptr);
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
}

void DbTest::Sql(const std::string& sql) { ASSERT_EQ("", tolva_test::ExecTestSql(sql)); }

std::vector<std::string> DbTest::Rows(const std::string& sql) {
  std::string error;
  std::vector<std::string> rows = tolva_test::TestSqlRows(sql, error);
  EXPECT_EQ("", error);
  return rows;
}

std::vector<std::string> DbTest::Lines() { return g_lines.All(); }

bool DbTest::Logged(const std::string& text) { return g_lines.Has(text); }

void DbTest::ClearLines() { g_lines.Clear(); }

}  // namespace vtest
