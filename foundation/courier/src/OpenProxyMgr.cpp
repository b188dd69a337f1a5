/*
 * Keeps one process-wide on/off flag and address for the forward proxy. SetUseProxy writes both
 * under the write lock, taking the address from a configuration file, and the getters read them
 * under the read lock. CHttpMsgOperImpl asks for them when it prepares its libcurl handle.
 */
#include "OpenProxyMgr.h"

#include <ace/Guard_T.h>

#include <algorithm>

#include "HttpMsgOper.h"
#include "LogProcess.h"
#include "PlatformEnv.h"
#include "StringUtils.h"
#include "ZetoSingleton.h"
#include "ZetoReg.h"
#include "securec.h"

namespace {
// Reads "OPEN_PROXY" into buf (len bytes in, the characters kept out): a
// longer address keeps its first len - 1 characters. 1 when the key was read.
int ReadOpenProxy(const std::string& file, char* buf, int& len) {
  std::string value;
  // The length is tested first because the next step subtracts 1 from it; a length of 0 would
  // become a huge unsigned count.
  if (len < 1 || ZetoGetRegString(std::string("OPEN_PROXY"), value, file) != 1) return 0;
  const size_t kept = std::min<size_t>(value.size(), static_cast<size_t>(len) - 1);
  std::copy_n(value.data(), kept, buf);
  buf[kept] = '\0';
  len = static_cast<int>(kept);
  return 1;
}
}  // namespace

COpenProxyMgr* COpenProxyMgr::m_pInstance = nullptr;
std::mutex COpenProxyMgr::m_mtxInstance;

// Made on first use under the static mutex (checked again under it); lives
// until the process ends.
COpenProxyMgr* COpenProxyMgr::Instance() {
  return ZetoMakeOnce(m_pInstance, m_mtxInstance, [] { return new COpenProxyMgr(); });
}

int COpenProxyMgr::SetUseProxy(bool use) {
  ACE_Write_Guard<ACE_RW_Thread_Mutex> guard(m_lock);
  // The flag changes before the file is read, so the early returns below leave it on. Turning it
  // off returns at once and keeps the stored address.
  m_use = use;
  if (!use) {
    LogProcess::Warn("[COpenProxyMgr::SetUseProxy] Set forward proxy, useflag=0", LOG_LOCATION);
    return 0;
  }
  const std::string dir = courier_env::GetPackageRelativePath("", "rtsp/DIVUdavu");
  if (dir.empty()) {
    LogProcess::Warn("[COpenProxyMgr::SetUseProxy] get server path failed", LOG_LOCATION);
    return 0;
  }
  const std::string file = dir + "zod/frame/conf/frame.cfg";
  char buf[64];
  const errno_t cleared = memset_s(buf, sizeof(buf), 0, sizeof(buf));
  if (cleared != EOK)
    LogProcess::Warn(format("memset_s failed at line 137 errno: %d", static_cast<int>(cleared)), LOG_LOCATION);
  int len = sizeof(buf);
  if (ReadOpenProxy(file, buf, len) != 1) {
    LogProcess::Warn("[COpenProxyMgr::SetUseProxy] Get OPEN_PROXY faild from " + file, LOG_LOCATION);
    return 0;
  }
  // Reached only after a successful read, which has ended buf with a NUL inside its 64 bytes.
  m_proxy = buf;
  LogProcess::Warn("[COpenProxyMgr::SetUseProxy] Set forward proxy, useflag=1, proxy=" + m_proxy, LOG_LOCATION);
  return 0;
}

bool COpenProxyMgr::GetUseFlag() const {
  ACE_Read_Guard<ACE_RW_Thread_Mutex> guard(m_lock);
  return m_use;
}

std::string COpenProxyMgr::GetProxy() const {
  ACE_Read_Guard<ACE_RW_Thread_Mutex> guard(m_lock);
  // The copy is made while the lock is held, so SetUseProxy cannot change the string halfway
  // through.
  return m_proxy;
}

namespace COURIER {
int SetUseForwardProxy(bool use) { return COpenProxyMgr::Instance()->SetUseProxy(use); }
}  // namespace COURIER
