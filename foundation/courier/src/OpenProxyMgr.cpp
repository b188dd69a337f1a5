#include "OpenProxyMgr.h"

#include <algorithm>
#include <mutex>

#include "HttpMsgOper.h"
#include "LogProcess.h"
#include "PlatformEnv.h"
#include "ZetoReg.h"

COpenProxyMgr* COpenProxyMgr::Instance() {
  static COpenProxyMgr* instance = new COpenProxyMgr();  // lives until the process ends
  return instance;
}

int COpenProxyMgr::SetUseProxy(bool use) {
  std::unique_lock<std::shared_mutex> lock(m_lock);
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
  // The address is kept in a 64-character buffer: at most 63 characters.
  std::string value;
  if (ZetoGetRegString(std::string("OPEN_PROXY"), value, file) != 1) {
    LogProcess::Warn("[COpenProxyMgr::SetUseProxy] Get OPEN_PROXY faild from " + file, LOG_LOCATION);
    return 0;
  }
  m_proxy = value.substr(0, std::min<size_t>(value.find('\0'), 63));
  LogProcess::Warn("[COpenProxyMgr::SetUseProxy] Set forward proxy, useflag=1, proxy=" + m_proxy, LOG_LOCATION);
  return 0;
}

bool COpenProxyMgr::GetUseFlag() const {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  return m_use;
}

std::string COpenProxyMgr::GetProxy() const {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  return m_proxy;
}

namespace COURIER {
int SetUseForwardProxy(bool use) { return COpenProxyMgr::Instance()->SetUseProxy(use); }
}  // namespace COURIER
