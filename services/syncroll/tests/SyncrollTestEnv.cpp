/*
 * Gives each database test its own configuration, an empty start and a record of the trace lines.
 * SetUp writes and loads a deployment file for the back end named by the test parameter, then
 * destroys the facade, so that the test's first Instance() call builds it on that database. Sql
 * and Rows go to the table directly, past the facade, which lets a test compare what is stored
 * with what is in memory.
 */
#include "SyncrollTestEnv.h"

#include <cstdlib>

#include "DbTestEnv.h"
#include "NESyncroll.h"
#include "PlinthLog.h"
#include "SysConfReader.h"
#include "TestServices.h"
#include "udao.h"

namespace synctest {

TraceTap::TraceTap() {
  Plinth::SetLogTap([this](int, unsigned int, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // "[Duruz]" is 7 characters long, hence the two sevens; lines without it are kept whole.
    m_lines.push_back(text.compare(0, 7, "[Duruz]") == 0 ? text.substr(7) : text);
  });
}

// The tap holds a pointer to this object, so it has to be taken out before the members go.
TraceTap::~TraceTap() { Plinth::SetLogTap(nullptr); }

std::vector<std::string> TraceTap::Matching(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::string> out;
  for (const std::string& l : m_lines)
    if (l.find(text) != std::string::npos) out.push_back(l);
  return out;
}

void TraceTap::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lines.clear();
}

void SyncrollDbTest::SetUp() {
  std::string why = tolva_test::WriteDbDeployFile(m_dir.File("deploy.json"), GetParam(), m_dir.Path() + "/db");
  if (tolva_test::ServiceMissing(why)) return;
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_dir.File("deploy.json")));
  // The SQLite files lie in the test's own directory, but the PostgreSQL table outlives a test and
  // has to be dropped.
  if (GetParam() == "postgresql") {
    std::string e;
    ASSERT_TRUE(
        tolva_test::PgTestExec("create schema if not exists tolva; drop table if exists tolva.tbl_nesyncstate", e))
        << e;
  }
  NESYNCSTATE::CSyncroll::Destroy();
  m_tap.Clear();
}

void SyncrollDbTest::TearDown() {
  NESYNCSTATE::CSyncroll::Destroy();
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
}

void SyncrollDbTest::Sql(const std::string& sql) {
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st = s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
  ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
}

std::vector<std::string> SyncrollDbTest::Rows() {
  dao::CSqlSession s;
  dao::CExecResult r;
  std::vector<std::string> out;
  dao::CExecStatus st = s.ExecSql_OnlyForFrame(
      "test", dao::SQL_TYPE_SELECT, "select neid, unsyncitem, reason from tbl_nesyncstate order by neid, unsyncitem",
      dao::no_param, r);
  // EXPECT and not ASSERT, because a fatal assertion works only in a function returning void.
  EXPECT_TRUE(st.IsOK()) << st.GetErrMsg();
  while (r.FetchNextRow()) {
    long n = 0, i = 0, re = 0;
    r >> n >> i >> re;
    out.push_back(std::to_string(n) + ":" + std::to_string(i) + ":" + std::to_string(re));
  }
  return out;
}

}  // namespace synctest
