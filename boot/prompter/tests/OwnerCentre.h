#pragma once
// The NE owners for the plug-in tests: a private NATS server, the
// management-centre stand-in (sim/mc) answering NEP::GetDevOwner from a
// table, and this process registered on the transport.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"

namespace clitest {

class OwnerCentre {
 public:
  // `owners`: NE id and owner process type.
  bool Start(const std::vector<std::pair<uint64_t, uint16_t>>& owners) {
    m_nats.reset(new tolva_test::NatsServer(m_dir.Path()));
    if (!m_nats->Start()) return false;
    m_conf = m_nats->WriteDeployFile();
    const std::string& conf = m_conf;
    if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0) return false;
    std::string devices;
    for (const auto& o : owners)
      devices += std::string(devices.empty() ? "" : ",") + "{\"devId\": " + std::to_string(o.first) +
                 ", \"neType\": 1, \"managers\": [{\"procId\": " + std::to_string(o.second) + ", \"handle\": 1}]}";
    tolva_test::WriteFile(m_dir.File("tables.json"), "{\"devices\": [" + devices + "]}");
    m_mc.reset(new tolva_test::ChildProcess());
    if (!m_mc->Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "simmc"},
                     {"APP_CONF_FILE=" + conf, "SIMMC_TABLES=" + m_dir.File("tables.json"),
                      "SIMMC_READY=" + m_dir.File("mc.ready"), "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                     m_dir.File("mc.out")))
      return false;
    for (int i = 0; i < 1000 && !tolva_test::FileExists(m_dir.File("mc.ready")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return tolva_test::FileExists(m_dir.File("mc.ready")) && InitProcessEnv(9402, nullptr, false, 0, nullptr, true);
  }
  // Reloads the deployment file with a "settings" member (a JSON object text)
  // added; "{}" gives the file as written.
  bool LoadSettings(const std::string& settingsJson) {
    std::string text = tolva_test::ReadFile(m_conf);
    const size_t brace = text.find('{');
    if (brace == std::string::npos) return false;
    text.insert(brace + 1, "\"settings\": " + settingsJson + ", ");
    const std::string path = m_dir.File("deploy-settings.json");
    tolva_test::WriteFile(path, text);
    return ZETOcommon::SysConfReader::Instance()->LoadFromFile(path) == 0;
  }
  // The centre goes away: owner questions fail from now on.
  void StopCentre() {
    if (m_mc) m_mc->Kill();
  }
  std::string Log() const { return tolva_test::ReadFile(m_dir.File("mc.out")); }

 private:
  tolva_test::TempDir m_dir;
  std::string m_conf;
  std::unique_ptr<tolva_test::NatsServer> m_nats;
  std::unique_ptr<tolva_test::ChildProcess> m_mc;
};

}  // namespace clitest
