#include "OpenProxyMgr.h"

#include <algorithm>
#include <mutex>

#include "HttpMsgOper.h"
#include "LogProcess.h"
#include "PlatformEnv.h"
#include "StringUtils.h"
#include "ZetoReg.h"
#include "securec.h"

namespace {
// Reads "OPEN_PROXY" into buf (len bytes in, the characters kept out): a
// longer address keeps its first len - 1 characters. 1 when the key was read.
int ReadOpenProxy(const std::string& file, char* buf, int& len) {
  std::string value;
  if (len < 1 || ZetoGetRegString(std::string("OPEN_PROXY"), value, file) != 1) return 0;
  const size_t kept = std::min<size_t>(value.size(), static_cast<size_t>(len) - 1);
  std::copy_n(value.data(), kept, buf);
  buf[kept] = '\0';
  len = static_cast<int>(kept);
  return 1;
}
}  // namespace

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
  char buf[64];
  const errno_t cleared = memset_s(buf, sizeof(buf), 0, sizeof(buf));
  if (cleared != EOK)
    LogProcess::Warn(format("memset_s failed at line 137 errno: %d", static_cast<int>(cleared)), LOG_LOCATION);
  int len = sizeof(buf);
  if (ReadOpenProxy(file, buf, len) != 1) {
    LogProcess::Warn("[COpenProxyMgr::SetUseProxy] Get OPEN_PROXY faild from " + file, LOG_LOCATION);
    return 0;
  }
  m_proxy = buf;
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
