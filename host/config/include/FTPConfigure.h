#pragma once
// The platform's own FTP/SFTP service, as the deployment file describes it
// (member "ftp", see package/etc/conf/README.md). The password is stored
// enciphered and handed out plain; callers wipe their copy after use.

#include <string>

namespace ZETOcommon {

enum FTPConfResult {
  FTPCONF_OK = 0,
  FTPCONF_ERR_MISSING = 0x0B310001,  // no "ftp" member, or a member of the wrong kind
  FTPCONF_ERR_CIPHER = 0x0B310002,   // a stored password cannot be deciphered
  FTPCONF_ERR_READ = 0x0B310003,     // the deployment file cannot be read
};

class FTPConfigure {
 public:
  // The process-wide object. Never null.
  static FTPConfigure* instance();

  // User, plain password, root path, FTP port and SFTP port of the platform
  // service, read afresh from the deployment file. 0, or an FTPCONF_ERR_*
  // code with the outputs unchanged.
  int getFtpPara(std::string& user, std::string& password, std::string& rootPath, int& ftpPort, int& sftpPort);

  FTPConfigure(const FTPConfigure&) = delete;
  FTPConfigure& operator=(const FTPConfigure&) = delete;

 private:
  FTPConfigure() = default;
};

}  // namespace ZETOcommon
