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

// An application that exchanges files over the FTP accounts it registered:
// kept in the management-centre database (MCDB..tbl_FtpAppInfo and
// tbl_FtpAppAccountInfo), passwords enciphered (ZETOAESCipher algorithm 19).
struct FTPAppInfo {
  std::string appName;
  std::string appDesc;
  std::list<FTPAccountInfo> accounts;
  bool allowModify = false;  // a later registration may replace this one
  bool allowMulti = false;   // an account may serve several tasks at once
};

enum : int {
  FTPAPP_ERR_PARAM = 0x0B310011,      // empty or over-long names, repeated account names
  FTPAPP_ERR_EXISTS = 0x0B310012,     // registered already, without allowModify
  FTPAPP_ERR_NOT_FOUND = 0x0B310013,  // no such application
  FTPAPP_ERR_STORE = 0x0B310014,      // the database failed
  FTPAPP_ERR_CIPHER = 0x0B310015,     // a password cannot be enciphered or deciphered
};

class FTPAccountIF {
 public:
  // Registers the application with its accounts, in list order, replacing
  // an earlier registration that allowed modification; one transaction.
  // 0 or an FTPAPP_ERR_* code.
  static int Register(const FTPAppInfo& app);
  // The application's accounts in registration order: 0, FTPAPP_ERR_NOT_FOUND
  // or another FTPAPP_ERR_* code (list emptied). With `encrypted` false the
  // passwords come deciphered, else as stored.
  static int GetFTPAccountInfoByAppName(const std::string& appName, std::list<FTPAccountInfo>& accounts,
                                        bool encrypted);
  // Replaces the list with every account in file order: 0, or an
  // FTPCONF_ERR_* code (list emptied). With `encrypted` false the passwords
  // come deciphered, else as stored. No "ftp.accounts" member: 0 and an
  // empty list.
  static int GetAllFTPAccountInfo(std::list<FTPAccountInfo>& accounts, bool encrypted);
};
