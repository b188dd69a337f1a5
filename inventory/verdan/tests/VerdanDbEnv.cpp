#include "VerdanDbEnv.h"

#include <cstdlib>
#include <mutex>

#include "DbTestEnv.h"
#include "SysConfReader.h"
#include "TEVerdanRecord.h"
#include "VerdanDebug.h"
#include "udao.h"

namespace vtest {

namespace {
std::mutex g_mutex;
std::vector<std::string> g_lines;
void Observe(const std::string& line) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_lines.push_back(line);
}
}  // namespace

void DbTest::SetUp() {
  const std::string why =
      tolva_test::WriteDbDeployFile(m_dir.File("deploy.json"), GetParam(), m_dir.Path() + "/db", Extra());
  if (!why.empty()) {
    if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true") FAIL() << why;
    GTEST_SKIP() << "back end not tested: " << why;
  }
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_dir.File("deploy.json")));
  ASSERT_EQ(0u, TEVerdanDBAccess::CreateTable());
  Sql("delete from MCDB..tbl_Verdan");
  verdan::SetLineObserver(&Observe);
  ClearLines();
}

void DbTest::TearDown() {
  verdan::SetLineObserver(nullptr);
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
}

void DbTest::Sql(const std::string& sql) {
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st = s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
  ASSERT_TRUE(st.IsOK()) << sql << ": " << st.GetErrMsg();
}

std::vector<std::string> DbTest::Rows(const std::string& sql) {
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st = s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
  EXPECT_TRUE(st.IsOK()) << sql << ": " << st.GetErrMsg();
  std::vector<std::string> out;
  while (r.FetchNextRow()) {
    std::string row;
    for (size_t c = 0; c < r.GetColumnCount(); ++c) {
      std::string v;
      r >> v;
      row += (c ? "|" : "") + v;
    }
    out.push_back(row);
  }
  return out;
}

std::vector<std::string> DbTest::Lines() {
  std::lock_guard<std::mutex> l(g_mutex);
  return g_lines;
}

bool DbTest::Logged(const std::string& text) {
  for (const auto& l : Lines())
    if (l.find(text) != std::string::npos) return true;
  return false;
}

void DbTest::ClearLines() {
  std::lock_guard<std::mutex> l(g_mutex);
  g_lines.clear();
}

}  // namespace vtest
