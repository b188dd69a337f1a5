#pragma once
// The FTP or SFTP service of this server as one NE sees it: account, root
// path, the address the NE connects to, port.

#include <string>

namespace NEC {

struct FTPSvcInfo {
  std::string strUser;
  std::string strPassword;  // plain within the process; wiped on destruction
  std::string strPath;
  std::string strIPAddress;  // in list mode: NAT addresses joined by ","
  int iLocation = -1;
  int iPort = -1;
  int iState = -1;  // 0: usable

  FTPSvcInfo() = default;
  FTPSvcInfo(const FTPSvcInfo&) = default;
  FTPSvcInfo& operator=(const FTPSvcInfo&) = default;
  ~FTPSvcInfo();
};

class FTPAgent {
 public:
  enum Mode { MODE_FTP = 1, MODE_SFTP = 2, MODE_CUSTOM_SFTP = 3 };
  // 0 with the record filled (or left as it was when every candidate is
  // "0.0.0.0"); -1 when no candidate exists or none matches the NE's mapping.
  static int GetFTPSvcByNEIP(FTPSvcInfo& info, const char* neIp, bool listMode);
  static int GetSFTPSvcByNEIP(FTPSvcInfo& info, const char* neIp, bool listMode);
  // The account named "Local SFTP Account", else the platform SFTP service.
  static int GetCustomSFTPSvcByNEIP(FTPSvcInfo& info, const char* neIp, bool listMode);
};

}  // namespace NEC
