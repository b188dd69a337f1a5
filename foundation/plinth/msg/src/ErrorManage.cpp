#include "ErrorManage.h"

#include <ace/Guard_T.h>
#include <ace/RW_Thread_Mutex.h>
#include <json/json.h>

#include <cstdarg>
#include <cstdio>

#include "LocationInfo.h"
#include "LogProcess.h"
#include "MsgTrace.h"
#include "StringUtils.h"
#include "ZetoRes.h"
#include "ZetoStaticLockOnce.h"

namespace Plinth {

ErrorManage* ErrorManage::m_pInstance = nullptr;

namespace {
const int kNotFound = 0x4101F000;
const int kEmptyText = 0x4200003E;
}  // namespace

struct ErrorManage::Impl {
  ACE_RW_Thread_Mutex lock;
  std::map<std::string, ErrDetail> cache;
  // The resource texts as loaded: the formats of FormatAttr, never replaced
  // by a formatted result (whose "%" would become conversions).
  std::map<std::string, ErrDetail> formats;

  // Reads one text of an identifier; false (and a warning naming its key)
  // when the resources have none.
  static bool LoadExeceptionRes(const std::string& id, const char* attr, std::string& text) {
    const std::string key = id + "." + attr;
    const char* res = ZetoGetResString(key.c_str());
    if (!res) {
      LogProcess::Warn(format("not find attr=%s.", key.c_str()), LOG_LOCATION);
      return false;
    }
    text = res;
    return true;
  }

  // Reads desc, reason, detail, advice; the first missing text ends the load.
  static bool Load(const std::string& id, ErrDetail& out) {
    return LoadExeceptionRes(id, "desc", out.desc) && LoadExeceptionRes(id, "reason", out.reason) &&
           LoadExeceptionRes(id, "detail", out.detail) && LoadExeceptionRes(id, "advice", out.advice);
  }

  // Loads the texts of an identifier not cached yet and caches them with
  // their formats; false when they are not all found.
  bool LoadAndCache(const std::string& id) {
    ErrDetail d;
    if (!Load(id, d)) return false;
    cache[id] = d;
    formats[id] = d;
    return true;
  }
};

ErrorManage::ErrorManage() : m_impl(new Impl) {}
ErrorManage::~ErrorManage() = default;

// Made and destroyed under ACE's static-object lock; null when that lock
// cannot be taken.
ErrorManage* ErrorManage::Instance() {
  return ZetoMakeUnderStaticLock(m_pInstance, [] { return new ErrorManage(); });
}

void ErrorManage::Destroy() {
  ZetoDestroyUnderStaticLock(m_pInstance, [](ErrorManage* p) { delete p; });
}

bool ErrorManage::InitRes(const std::string& path) {
  if (ZetoAddResFileWithAbsolute(path.c_str()) == 1) return true;
  msgdetail::Trace("failed to init res file=%s.", path.c_str());
  return false;
}

int ErrorManage::AppendError(const std::string& id, Json::Value& out) {
  if (id.empty()) return kNotFound;
  ACE_Write_Guard<ACE_RW_Thread_Mutex> w(m_impl->lock);
  auto it = m_impl->cache.find(id);
  if (it == m_impl->cache.end() && m_impl->LoadAndCache(id)) it = m_impl->cache.find(id);
  const int rc = it == m_impl->cache.end() ? kNotFound : 0;
  const ErrDetail d = rc == 0 ? it->second : ErrDetail();
  out["descArgs"].append(d.desc);
  out["detailArgs"].append(d.detail);
  out["reasonArgs"].append(d.reason);
  out["adviceArgs"].append(d.advice);
  if (rc) LogProcess::Error(kNotFound, format("Resource(%s) is not exist", id.c_str()), LOG_LOCATION);
  return rc;
}

int ErrorManage::FormatAttr(const std::string& id, enAttrType attr, ...) {
  ACE_Write_Guard<ACE_RW_Thread_Mutex> w(m_impl->lock);
  auto it = m_impl->cache.find(id);
  if (it == m_impl->cache.end()) {
    if (!m_impl->LoadAndCache(id)) {
      LogProcess::Warn(format("not find exception ID=%s", id.c_str()), LOG_LOCATION);
      return kNotFound;
    }
    it = m_impl->cache.find(id);
  }
  // Every cached identifier has its formats, loaded with it.
  const ErrDetail& fmt = m_impl->formats[id];
  std::string ErrDetail::*member = nullptr;
  switch (static_cast<int>(attr)) {
    case ATTR_DESC: member = &ErrDetail::desc; break;
    case ATTR_DETAIL: member = &ErrDetail::detail; break;
    case ATTR_REASON: member = &ErrDetail::reason; break;
    case ATTR_ADVICE: member = &ErrDetail::advice; break;
    default:
      LogProcess::Warn(format("attrIndex=%d is not in range.", static_cast<int>(attr)), LOG_LOCATION);
      return kNotFound;
  }
  std::string* field = &(it->second.*member);
  // The resource text is the format; the arguments fill its conversions.
  char buf[5000];
  va_list ap;
  va_start(ap, attr);
  int n = vsnprintf(buf, sizeof buf, (fmt.*member).c_str(), ap);
  va_end(ap);
  if (n <= 0) return kEmptyText;
  *field = buf;
  return 0;
}

}  // namespace Plinth
