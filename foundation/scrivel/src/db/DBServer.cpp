// The database server records and the connection pool's constructors.

#include "AutoPassword.h"
#include "DBConnectionPool.h"
#include "PlinthDb.h"
#include "ZetoStaticLockOnce.h"

namespace Plinth {

namespace {

void WipeCC(std::string& s) {
  volatile char* p = s.empty() ? nullptr : &s[0];
  for (size_t i = 0; p != nullptr && i < s.size(); ++i) p[i] = static_cast<char>(0xCC);
}

int McdbPassword(AutoPassword& out) {
  s_DBUserInfo info = FrameGetUserInfo("MCDB");
  return out.Assign(info.strPassword.c_str());
}

// Instance needs to reach the protected constructor and Init.
struct DefaultMaker : CDefaultDBServer {
  using CDefaultDBServer::Init;
};
struct XmlMaker : CXmlDBServer {
  using CXmlDBServer::Init;
};

// A new initialised record of the made type.
template <class Made>
Made* NewInitialised() {
  Made* p = new Made();
  p->Init();
  return p;
}

}  // namespace

CDefaultDBServer* CDefaultDBServer::m_pInstance = nullptr;
CXmlDBServer* CXmlDBServer::m_pInstance = nullptr;

CDefaultDBServer* CDefaultDBServer::Instance() {
  return ZetoMakeUnderStaticLock(m_pInstance, NewInitialised<DefaultMaker>);
}

// Without a record nothing is done, not even the lock taken.
void CDefaultDBServer::Destroy() {
  if (__atomic_load_n(&m_pInstance, __ATOMIC_ACQUIRE) == nullptr) return;
  ZetoDestroyUnderStaticLock(m_pInstance);
}

CDefaultDBServer::~CDefaultDBServer() { WipeCC(m_loginPassword); }

int CDefaultDBServer::LoginPassword(AutoPassword& out) const { return McdbPassword(out); }

CXmlDBServer* CXmlDBServer::Instance() { return ZetoMakeUnderStaticLock(m_pInstance, NewInitialised<XmlMaker>); }

void CXmlDBServer::Destroy() {
  if (__atomic_load_n(&m_pInstance, __ATOMIC_ACQUIRE) == nullptr) return;
  ZetoDestroyUnderStaticLock(m_pInstance);
}

CXmlDBServer::~CXmlDBServer() { WipeCC(m_loginPassword); }

int CXmlDBServer::LoginPassword(AutoPassword& out) const { return McdbPassword(out); }

const char* CXmlDBServer::LoginPassword() const {
  s_DBUserInfo info = FrameGetUserInfo("MCDB");
  WipeCC(m_loginPassword);
  m_loginPassword = info.strPassword;
  return m_loginPassword.c_str();
}

DBConnectionPool::DBConnectionPool(const std::string&, int, int) {}
DBConnectionPool::DBConnectionPool(CDBServer*, const std::string&, int, int) {}
DBConnectionPoolImpl::DBConnectionPoolImpl(const std::string&, int, int) {}

}  // namespace Plinth
