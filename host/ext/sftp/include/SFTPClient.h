#pragma once
// SFTP client library of the platform: sessions that connect to an SSH
// server, log in by password or public key, create directories and upload
// files. One global context per process.
#include <string>
#include <vector>

template <class T>
using SFTP_Vector = std::vector<T>;

class SFTP_String {
public:
  SFTP_String() = default;
  void assign(const std::string& s) { m_text = s; }
  const char* c_str() const { return m_text.c_str(); }
  const std::string& str() const { return m_text; }
  // Overwrites the text before it is released.
  void wipe();
  ~SFTP_String() { wipe(); }

private:
  std::string m_text;
};

// Library errors (SFTP_getLastError).
enum : int {
  SFTP_OK = 0,
  SFTP_ERR_CONNECT = 0x40000D,   // the server cannot be reached or the SSH handshake failed
  SFTP_ERR_AUTH = 0x400010,      // login refused
  SFTP_ERR_HOSTKEY = 0x400014,   // the server's key was refused
  SFTP_ERR_SFTP = 0x400018,      // the SFTP subsystem cannot be started
  SFTP_ERR_LOCAL = 0x40001A,     // a local file cannot be read
  SFTP_ERR_REMOTE = 0x40001C,    // a remote operation failed
  SFTP_ERR_KEY = 0x40001E,       // the private key cannot be loaded
  SFTP_ERR_STATE = 0x400020,     // not connected
};

// Login methods.
enum : int { SFTP_AUTH_PASSWORD = 0x80001, SFTP_AUTH_PUBLICKEY = 0x80002 };

// Decisions and credentials a session asks its owner for.
class SFTP_SessionCB {
public:
  virtual int passwordCB(SFTP_String& out) = 0;
  virtual int passphraseCB(SFTP_String& out) = 0;
  virtual int queryCB() = 0;
  // The server's public key (base64 text as in a .pub file); 0 accepts.
  virtual int serverKeyVerificationCB(const char* keyText) = 0;
  virtual void notifyCB(int event) = 0;
  virtual ~SFTP_SessionCB() {}
};

typedef int (*SFTP_LogCB)(int level, const char* text);

class SFTP_CTX {
public:
  void setOption(int option, int value);
  void setLogLevel(int level);
  void setLogCallback(SFTP_LogCB cb);
  int logLevel() const { return m_logLevel; }

private:
  int m_logLevel = 3;
  int m_option = 0;
  SFTP_LogCB m_cb = nullptr;
};

class SFTP_Session {
public:
  SFTP_Session();
  ~SFTP_Session();
  SFTP_Session(const SFTP_Session&) = delete;
  SFTP_Session& operator=(const SFTP_Session&) = delete;

  void setServer(const std::string& host, int port, const std::string& user);
  // Algorithm preference lists (kind 0 to 3); kept, the SSH library picks among its own.
  void setAlgorithms(int kind, const SFTP_Vector<int>& ids);
  void setOption(int option, int value);
  void setLoginMethods(const SFTP_Vector<int>& methods);
  void setPassword(const std::string& password);
  // The key as text (PEM or OpenSSH) or as the path of a key file. 0 on success.
  int loadPrivateKey(const std::string& key, int format, const std::string& passphrase);
  void setCallback(SFTP_SessionCB* cb);

  // 0 on success, else the library error (also kept as the last error).
  int connect();
  void disconnect();
  int mkdir(const std::string& remotePath);
  int put(const std::string& localPath, const std::string& remotePath);

private:
  struct Impl;
  Impl* m_impl;
};

int SFTP_initLibrary();
SFTP_CTX* SFTP_getGlobalCTX();
SFTP_Session* SFTP_getNewSession();
void SFTP_freeSession(SFTP_Session* session);
// The last error of the calling thread.
int SFTP_getLastError();
const char* SFTP_getErrorDesc(int error);
void SFTP_finiLibrary();
