/*
 * Points process-wide singletons (configuration reader, key store, secure settings, host log) at a
 * test's temporary folder and puts them back afterwards. SetUp loads the deployment file before
 * anything touches the store, and TearDown undoes the paths, level and sink even when SetUp
 * stopped early. Captured lines sit in one static list under a mutex, since tests log from several
 * threads.
 */
#include "SecTestEnv.h"

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>

#include "DbTestEnv.h"
#include "SecureSetting.h"
#include "SysConfReader.h"
#include "TestServices.h"
#include "ZetoHostLog.h"
#include "ZetoKeyStore.h"
#include "udao.h"

namespace {

std::mutex g_logMutex;
std::vector<std::string> g_lines;

void Capture(int, const char* component, const char* text) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_lines.push_back(std::string(component) + ": " + text);
}

}  // namespace

void SecTest::SetUp() {
  {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_lines.clear();
  }
  const std::string why = tolva_test::WriteDbDeployFile(ConfFile(), Backend(), m_dir.Path() + "/db", "", "MCDB");
  if (tolva_test::ServiceMissing(why)) return;
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(ConfFile()));
  UseKeyFile("keys/tolva.key");
  ZETOSetting::SecureSetting::Instance()->SetPath(m_dir.File("keys/secure-settings.conf"));
  if (Backend() == "postgresql") {
    ZetoSecUser none;
    // This read comes first because the deletes below need the tables to exist; any answer but a
    // store error passes, so an empty database is fine.
    ASSERT_NE(ZETO_SEC_ERR_STORE, Store().GetUser(1, none)) << "tables made";
    dao::CSqlSession s("MCDB");
    dao::CExecResult r;
    dao::CExecStatus st = s.ExecSql_OnlyForFrame(
        "SecTest::Clear", dao::SQL_TYPE_ANY,
        "delete from MCDB..tbl_SecUser; delete from MCDB..tbl_SecUserRight; delete from MCDB..tbl_SecUserDevice; "
        "delete from MCDB..tbl_SecAdmin; "
        "delete from MCDB..tbl_AuditLog; delete from MCDB..tbl_SysLog",
        dao::no_param, r);
    ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  }
  m_oldLevel = ZetoHostLogGetLevel();
  ZetoHostLogSetLevel(ZETO_HLOG_TRACE);
  // Set last, so lines logged during the set-up stay out of g_lines.
  ZetoHostLogSetSink(&Capture);
}

void SecTest::TearDown() {
  ZetoHostLogSetSink(nullptr);
  // Zero means SetUp returned before saving a level, so there is none to restore.
  if (m_oldLevel != 0) ZetoHostLogSetLevel(m_oldLevel);
  ZetoKeyStore::Instance().SetPath("");
  ZETOSetting::SecureSetting::Instance()->SetPath("");
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
}

void SecTest::UseKeyFile(const std::string& name) {
  m_keyFile = m_dir.File(name);
  ZetoKeyStore::Instance().SetPath(m_keyFile);
}

std::vector<std::string> SecTest::LogLines() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  return g_lines;
}

std::string SecTest::LogText() {
  std::string all;
  for (const auto& l : LogLines()) all += l + "\n";
  return all;
}

// The store takes id by reference, so a caller passing 0 gets back the number it assigned.
uint32_t SecTest::AddUser(const std::string& name, uint32_t id) {
  EXPECT_EQ(0, Store().AddUser(name, id)) << name;
  return id;
}
