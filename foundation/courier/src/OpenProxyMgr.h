#pragma once
// The process-wide forward-proxy switch of the HTTP client.

#include <ace/RW_Thread_Mutex.h>

#include <mutex>
#include <string>

class COpenProxyMgr {
 public:
  static COpenProxyMgr* Instance();
  // Turning it on reads "OPEN_PROXY" (at most 63 characters) from
  // zod/frame/conf/frame.cfg of the package directory; a failed read keeps
  // the previous address. Always 0.
  int SetUseProxy(bool use);
  bool GetUseFlag() const;
  std::string GetProxy() const;

 private:
  COpenProxyMgr() = default;
  static COpenProxyMgr* m_pInstance;
  static std::mutex m_mtxInstance;
  // Guards the address and the flag.
  mutable ACE_RW_Thread_Mutex m_lock;
  std::string m_proxy;
  bool m_use = false;
};
