#include "SecTestEnv.h"

#include <mutex>

#include "SecureSetting.h"
#include "ZetoHostLog.h"
#include "ZetoKeyStore.h"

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
  m_oldLevel = ZetoHostLogGetLevel();
  ZetoHostLogSetLevel(ZETO_HLOG_TRACE);
  ZetoHostLogSetSink(&Capture);
  UseKeyFile("keys/tolva.key");
  m_store = ZetoOpenSqliteSecStore(m_dir.File("db/mcdb.db"));
  ZetoSetSecStore(m_store.get());
  ZETOSetting::SecureSetting::Instance()->SetPath(m_dir.File("keys/secure-settings.conf"));
}

void SecTest::TearDown() {
  ZetoSetSecStore(nullptr);
  m_store.reset();
  ZetoKeyStore::Instance().SetPath("");
  ZETOSetting::SecureSetting::Instance()->SetPath("");
  ZetoHostLogSetSink(nullptr);
  ZetoHostLogSetLevel(m_oldLevel);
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

uint32_t SecTest::AddUser(const std::string& name, uint32_t id) {
  EXPECT_EQ(0, m_store->AddUser(name, id)) << name;
  return id;
}
