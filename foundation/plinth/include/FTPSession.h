#pragma once
// Uploads a local file or directory tree to a directory of an SFTP server.
#include <string>
#include <vector>

namespace Plinth {

class FTPProgressCallBack {
public:
  virtual ~FTPProgressCallBack() {}
  virtual void OnProgessChange(int percent) { (void)percent; }
};

class FTPSessionImpl;

class FTPSession {
public:
  // An empty private key selects password login. With verifyServerKey the
  // server must present exactly serverKey (its public key as base64 text).
  FTPSession(const std::string& host, int port, const std::string& user, const std::string& password,
             bool verifyServerKey, const std::string& serverKey, const std::string& privateKey,
             const std::string& passPhrase);
  virtual ~FTPSession();
  FTPSession(const FTPSession&) = delete;
  FTPSession& operator=(const FTPSession&) = delete;

  // 0: all uploaded (or nothing to upload); 0x42008121: some failed; -1: all
  // failed, no session, or a path without "/"; 0x42000052, 0x45312D02,
  // 0x42000055: the connection failed. Failed local paths go to `failed`.
  int Put(const std::string& localPath, const std::string& remoteDir, std::vector<std::string>& failed);
  int Put(const std::string& localPath, const std::string& remoteDir, std::vector<std::string>& failed,
          FTPProgressCallBack& progress);

private:
  FTPSessionImpl* m_pImpl;
};

}  // namespace Plinth
