#pragma once
// The process environment of the settings tests: a throwaway installation
// root with etc/conf, an application file naming process "kestrel_test"
// and its management centre, and the centre's stand-in answering the user
// configuration section "TRANS". One per test suite (SetUpTestSuite).
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "CHttpClient.h"
#include "McServer.h"
#include "TestSupport.h"

namespace kgtest {

class SettingsEnv {
 public:
  // False when the centre's stand-in did not start or etc/conf was not made.
  bool Start() {
    m_dir = std::make_unique<tolva_test::TempDir>();
    m_mc = std::make_unique<mtest::McServer>(*m_dir);
    if (m_mc->Port() == 0) return false;
    CHttpClient::setTrustedCAFile(m_mc->CertFile());
    std::ofstream(m_dir->File("app.json"))
        << R"({"processes": {"kestrel_test": {"IR": {"ip": "127.0.0.1", "port": )" << m_mc->Port() << "}}}}";
    setenv("PROCESS_NAME", "kestrel_test", 1);
    setenv("APP_CONF_FILE", m_dir->File("app.json").c_str(), 1);
    setenv("APP_ROOT", m_dir->Path().c_str(), 1);
    return std::system(("mkdir -p '" + m_dir->Path() + "/etc/conf'").c_str()) == 0;
  }
  void Stop() {
    m_mc.reset();
    m_dir.reset();
  }
  mtest::McServer& Mc() { return *m_mc; }
  // Writes etc/conf/<name>.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(m_dir->Path() + "/etc/conf/" + name) << text;
  }
  // Section "TRANS" as the centre answers it, from "name=value;name=value".
  void Trans(const std::string& items) {
    std::string entries;
    for (size_t b = 0; b < items.size();) {
      size_t e = items.find(';', b);
      if (e == std::string::npos) e = items.size();
      std::string kv = items.substr(b, e - b);
      b = e + 1;
      size_t eq = kv.find('=');
      if (!entries.empty()) entries += ",";
      entries += R"({"strItemName": ")" + kv.substr(0, eq) + R"(", "strItemValue": ")" + kv.substr(eq + 1) +
                 R"(", "strfileName": "PUBLIC"})";
    }
    m_mc->SetDefault({200, R"({"UserCfgInfoList": [{"UserCfgInfo": [)" + entries + "]}]}"});
  }

 private:
  std::unique_ptr<tolva_test::TempDir> m_dir;
  std::unique_ptr<mtest::McServer> m_mc;
};

}  // namespace kgtest
