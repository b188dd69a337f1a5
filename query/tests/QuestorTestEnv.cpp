#include "QuestorTestEnv.h"

#include <gtest/gtest.h>

#include "SysConfReader.h"
#include "ZetoAppMgr.h"
#include "ZetoTaskMgr.h"

namespace qtest {

void CentreStandIn::Join(uint16_t proc, uint16_t handle, ZetoTaskMgr* keep) {
  m_dir = std::make_unique<tolva_test::TempDir>();
  m_nats = std::make_unique<tolva_test::NatsServer>(m_dir->Path());
  ASSERT_TRUE(m_nats->Start());
  m_deploy = m_nats->WriteDeployFile();
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_deploy));
  ASSERT_TRUE(InitProcessEnv(proc, nullptr, true, handle, nullptr, true));
  ASSERT_EQ(1, keep->InitEnv());
  ASSERT_EQ(0, ZetoAppMgr::Instance()->TMInsertTaskMgr(keep, false));
}

void CentreStandIn::StartCentre() {
  tolva_test::WriteFile(m_dir->File("tables.json"),
                        R"({"locateError": 0, "excludeProcs": [], "locateNames": [], "devices": [], "cmdRoutes": {}})");
  const std::string ready = m_dir->File("mc.ready");
  m_mc = std::make_unique<tolva_test::ChildProcess>();
  ASSERT_TRUE(m_mc->Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "simmc"},
                          {"APP_CONF_FILE=" + m_deploy, "SIMMC_TABLES=" + m_dir->File("tables.json"),
                           "SIMMC_READY=" + ready, "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                          m_dir->File("mc.out")));
  ASSERT_TRUE(tolva_test::WaitFor([&] { return tolva_test::FileExists(ready); }, 10000, 5))
      << tolva_test::ReadFile(m_dir->File("mc.out"));
}

// Takes things down in reverse order: the child and the registration go while the server still
// runs, and the directory goes last because the server was given its path.
void CentreStandIn::Stop() {
  m_mc.reset();
  ZetoAppMgr::Destroy();
  m_nats.reset();
  m_dir.reset();
}

}  // namespace qtest
