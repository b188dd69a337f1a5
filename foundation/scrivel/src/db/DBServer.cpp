// The database server records and the connection pool's constructors.

#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>
#include <ace/Recursive_Thread_Mutex.h>

#include "AutoPassword.h"
#include "DBConnectionPool.h"
#include "PlinthDb.h"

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

template <class Made, class Base>
Base* MakeInstance(Base*& slot) {
  if (slot != nullptr) return slot;
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock == nullptr) return nullptr;
  ACE_Guard<ACE_Recursive_Thread_Mutex> guard(*lock);
  if (!guard.locked()) return nullptr;
  if (slot == nullptr) {
    Made* p = new Made();
    p->Init();
    slot = p;
  }
  return slot;
}

template <class T>
void DestroyInstance(T*& slot) {
  if (slot == nullptr) return;
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock == nullptr) return;
  ACE_Guard<ACE_Recursive_Thread_Mutex> guard(*lock);
  if (!guard.locked()) return;
  delete slot;
  slot = nullptr;
}

// Instance needs to reach the protected constructor and Init.
struct DefaultMaker : CDefaultDBServer {
  using CDefaultDBServer::Init;
};
struct XmlMaker : CXmlDBServer {
  using CXmlDBServer::Init;
};

}  // namespace

CDefaultDBServer* CDefaultDBServer::m_pInstance = nullptr;
CXmlDBServer* CXmlDBServer::m_pInstance = nullptr;

CDefaultDBServer* CDefaultDBServer::Instance() { return MakeInstance<DefaultMaker>(m_pInstance); }

void CDefaultDBServer::Destroy() { DestroyInstance(m_pInstance); }

CDefaultDBServer::~CDefaultDBServer() { WipeCC(m_loginPassword); }

int CDefaultDBServer::LoginPassword(AutoPassword& out) const { return McdbPassword(out); }

CXmlDBServer* CXmlDBServer::Instance() { return MakeInstance<XmlMaker>(m_pInstance); }

void CXmlDBServer::Destroy() { DestroyInstance(m_pInstance); }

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
