#pragma once
// Deployment facts modules need to open connections: the local south-bound
// address and the connection settings of a database (password deciphered).

#include <map>
#include <string>

namespace ZETOcommon {
class SysConfigure;
}

namespace ZETOcommonWrap {

class SysConfigure {
 public:
  SysConfigure();
  virtual ~SysConfigure();
  SysConfigure(const SysConfigure&) = delete;
  SysConfigure& operator=(const SysConfigure&) = delete;

  // The south IP, or the service IP when the south IP is empty.
  std::string getLocalSouthIP();
  // Keys: accessHost, accessPort, adminPassword, adminUser, lib, password,
  // serverName, serviceName, type, user. Returns the reader's code (0 = found).
  int getDBServerInfoByDBName(const std::string& dbName, std::map<std::string, std::string>& info);

 private:
  ZETOcommon::SysConfigure* m_pConf;
};

}  // namespace ZETOcommonWrap
