#pragma once
// Database server records, the connection pool interface and the connection
// check. The records carry no server data except the password of the
// management-centre database login; the pool does no pooling (every
// operation has a fixed answer).

#include <cstdint>
#include <string>

class AutoPassword;
class ACE_Recursive_Thread_Mutex;

namespace dao {
class CSqlSession;
}

namespace Plinth {

class CDBServer {
 public:
  virtual uint64_t DBMSType() const = 0;
  virtual const char* AccessLib() const = 0;
  virtual const char* ServerName() const = 0;
  virtual const char* LoginUser() const = 0;
  virtual const char* LoginPassword() const = 0;
  // The "MCDB" login password into the holder; 0, or the holder's code.
  virtual int LoginPassword(AutoPassword& out) const = 0;
  virtual ~CDBServer() = default;
};

class CDefaultDBServer : public CDBServer {
 public:
  // The process's record, made on first use; null when the static lock cannot
  // be taken.
  static CDefaultDBServer* Instance();
  static void Destroy();

  uint64_t DBMSType() const override { return m_dbmsType; }
  const char* AccessLib() const override { return m_accessLib.c_str(); }
  const char* ServerName() const override { return m_serverName.c_str(); }
  const char* LoginUser() const override { return m_loginUser.c_str(); }
  const char* LoginPassword() const override { return m_loginPassword.c_str(); }
  int LoginPassword(AutoPassword& out) const override;
  ~CDefaultDBServer() override;

 protected:
  CDefaultDBServer() = default;
  bool Init() { return true; }
  uint64_t m_dbmsType = 0;
  std::string m_accessLib, m_serverName, m_loginUser;
  mutable std::string m_loginPassword;

 private:
  static CDefaultDBServer* m_pInstance;
};

class CXmlDBServer : public CDBServer {
 public:
  static CXmlDBServer* Instance();
  static void Destroy();

  uint64_t DBMSType() const override { return m_dbmsType; }
  const char* AccessLib() const override { return m_accessLib.c_str(); }
  const char* ServerName() const override { return m_serverName.c_str(); }
  const char* LoginUser() const override { return m_loginUser.c_str(); }
  // The "MCDB" login password, kept in the record until the next call.
  const char* LoginPassword() const override;
  int LoginPassword(AutoPassword& out) const override;
  ~CXmlDBServer() override;

 protected:
  CXmlDBServer() = default;
  bool Init() { return true; }
  uint64_t m_dbmsType = 0;
  std::string m_accessLib, m_serverName, m_loginUser;
  mutable std::string m_loginPassword;

 private:
  static CXmlDBServer* m_pInstance;
};

class CDBConnectionPool {
 public:
  virtual int NumOfIdleConn() = 0;
  virtual int Capacity() = 0;
  virtual void SetCapacity(int size) = 0;
  virtual void SetMaxCapacity(int size) = 0;
  virtual ~CDBConnectionPool() = default;
};

class DBConnectionPool : public CDBConnectionPool {
 public:
  DBConnectionPool() = default;
  DBConnectionPool(const std::string& name, int minSize, int maxSize);
  DBConnectionPool(CDBServer* server, const std::string& name, int minSize, int maxSize);
  int NumOfIdleConn() override { return 0; }
  int Capacity() override { return 0; }
  void SetCapacity(int) override {}
  void SetMaxCapacity(int) override {}
  ~DBConnectionPool() override = default;
  void Init() {}
  void Init(CDBServer*, const std::string&, int, int) {}
};

enum THREAD_RUNNING_FLAG { THREAD_NOT_START = 0, THREAD_RUNNING = 1, THREAD_STOPPING = 2, THREAD_STOPPED = 3 };

class DBConnectionPoolImpl {
 public:
  DBConnectionPoolImpl() = default;
  DBConnectionPoolImpl(const std::string& name, int minSize, int maxSize);
  virtual int NumOfIdleConn() { return 0; }
  virtual int Capacity() { return 0; }
  virtual void SetMaxCapacity(int) {}
  virtual ~DBConnectionPoolImpl() = default;
  virtual void InitConnPoolTask() {}
  virtual void CheckDBConnections() {}
  void Init() {}
  void Init(CDBServer*, const std::string&, int, int) {}
  void CreateDBObject() {}
  bool CreateConn() { return true; }
  bool InitConn() { return true; }
  bool CheckConnNum() { return true; }
  bool RecreateDB() { return true; }
  void SetMaxCapacity_i(int) {}
  void SetThreadFlag(THREAD_RUNNING_FLAG) {}
  THREAD_RUNNING_FLAG GetThreadFlag() { return THREAD_STOPPED; }
  ACE_Recursive_Thread_Mutex* GetThreadFlagMutex() { return nullptr; }
};

class CDBConnectionGuard {
 public:
  explicit CDBConnectionGuard(CDBConnectionPool&) {}
  explicit CDBConnectionGuard(CDBConnectionPool*) {}
  ~CDBConnectionGuard() = default;
  void Release() {}
};

// Whether the session still reaches its server: a null session, or one whose
// check statement fails, gives false.
bool IsDBConnectValid(dao::CSqlSession* session);
bool IsDBConnectValidImpl(dao::CSqlSession* session);

}  // namespace Plinth
