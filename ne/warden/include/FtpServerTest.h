#pragma once
// The FTP server test of 4193210: connect, log in, make sure the work
// directory exists (creating it unless told not to) and, for the management
// host's own server (ossType "0"), that a file written below the home path
// is listed by the server. SFTP servers are tested with libssh; the server's
// key is checked when asked for (authenticateServer "true").
// FTP servers are tested by a fixed Python program
// in the embedded interpreter, each test with globals and a Python thread
// state of its own; the values reach it as call arguments, never as program
// text. The interpreter is started by the first FTP test and finalised by
// the log library's watch thread once no test used it for 120 seconds of the
// host clock (never while a test runs); the next test starts it again.
#include <string>

class AsnType;
class AsnOcts;
class ZetoGnlTask;

namespace Warden {

constexpr unsigned int kFtpNoDescription = 0x4200000A;
constexpr unsigned int kFtpBadValue = 0x42000042;
constexpr unsigned int kFtpNoMemory = 0x42000031;
constexpr unsigned int kFtpLoginFailed = 0x42000052;
constexpr unsigned int kFtpMkdirFailed = 0x42000053;
constexpr unsigned int kFtpConnectFailed = 0x42000055;
constexpr unsigned int kFtpDirMissing = 0x42000057;
constexpr unsigned int kFtpKeyRefused = 0x45312D02;
constexpr unsigned int kFtpKeyUndecryptable = 0x45312D03;
constexpr unsigned int kFtpScriptFailed = 0x45312D19;
constexpr unsigned int kFtpSftpKeyFailed = 0x42000086;

struct FtpTestInfo {
  std::string strIP;
  std::string strUser;
  std::string strPassword;
  std::string strHomePath;
  std::string strWorkPath;
  int iPort = 0;
  int iProtocol = 0;  // 0 FTP, any other SFTP
  std::string strServerType;
  std::string strKeyPassword;
  std::string strKeyContent;
  std::string strAuthServer;
  std::string strHashAlgorithm;
  std::string strServerFingerprint;
  FtpTestInfo() = default;
  FtpTestInfo(const FtpTestInfo&) = delete;
  FtpTestInfo& operator=(const FtpTestInfo&) = delete;
  // Password, key password and key content are overwritten with 0xCC.
  ~FtpTestInfo();
};

// 0 or one of the codes above.
unsigned int TestFtpConnection(const FtpTestInfo& info);
// A line of the SFTP library at its level: 2 an error line with code 0, 4 a
// debug line, 1 a fatal line with code 0, any other an info line.
void LogSftpCallBack(int level, const char* text);
// The SFTP library's level for a process log level: 5 gives 2, 1 and 2 give
// 4, 6 gives 1, any other 3.
int MapSftpLogLevel(int processLevel);
// The test's code for the SFTP library's last error of a failed login:
// 0x40000D a refused login, 0x400014 a refused server key (0x45312D02 when
// the key check is on, else a refused login), anything else a failed
// connection.
unsigned int MapSftpError(int libError, const FtpTestInfo& info);
// Writes the 33-byte test file: 0 or 0x42000053.
unsigned int TestLocalFile(const std::string& path);
// The plain text of an RSA-encrypted hex password (system key pair); `out`
// stays as it was when it cannot be decrypted.
void decryptPasswd(const AsnOcts& in, std::string& out);

void OnAsnCmd_4193210(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

}  // namespace Warden
