#pragma once
// FTP/SFTP accounts of the servers the system hands to NEs: the array
// "ftp.accounts" of the deployment file. Passwords are stored enciphered.

#include <list>
#include <string>

struct FTPAccountInfo {
  std::string accountName;
  std::string serverName;
  std::string serverIP;
  std::string ftpUserName;
  std::string ftpPassword;
  int authType = 0;  // 0 password, 1 private key
  std::string keyPassword;
  std::string privateKeyFile;
  int ftpPort = 21;
  std::string sftpUserName;
  std::string sftpPassword;
  int sftpPort = 22;
  std::string path;
  std::string workPath;
  bool localServer = false;
  bool allowDelete = false;

  FTPAccountInfo() = default;
  FTPAccountInfo(const FTPAccountInfo&) = default;
  FTPAccountInfo& operator=(const FTPAccountInfo&) = default;
  // Overwrites the password texts before they are released.
  ~FTPAccountInfo();
};

class FTPAccountIF {
 public:
  // Replaces the list with every account in file order: 0, or an
  // FTPCONF_ERR_* code (list emptied). With `encrypted` false the passwords
  // come deciphered, else as stored. No "ftp.accounts" member: 0 and an
  // empty list.
  static int GetAllFTPAccountInfo(std::list<FTPAccountInfo>& accounts, bool encrypted);
};
