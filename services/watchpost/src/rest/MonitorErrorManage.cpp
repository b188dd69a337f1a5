/*
 * Turns error ids into the description, detail, reason and advice texts of an error reply. The
 * texts come from resource files, are cached per id, and are kept twice: an untouched template and
 * a working copy. FormatAttr fills a template with request values and stores the result in the
 * working copy, which AppendError then adds to the JSON, so formatting has to come first. The
 * entry points that use the cache take m_lock exclusively, while the helpers LoadLocked,
 * ReloadExeceptionRes and SetAttr expect it to be held already.
 */
#include "MonitorErrorManage.h"

#include <json/json.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "LocationInfo.h"
#include "LogProcess.h"
#include "PlinthTrace.h"
#include "StringUtils.h"
#include "ZetoRes.h"
#include "securec.h"

namespace {
LocationInfo Loc(const char* function, int line) { return LocationInfo("error_manage", function, line); }

// These numbers are the attrIndex values callers pass: the REST code uses 1 for the detail and 3
// for the advice. Any other index gives null, which callers must test.
std::string* AttrOf(ExceptionRes& r, int index) {
  switch (index) {
    case 0:
      return &r.desc;
    case 1:
      return &r.detail;
    case 2:
      return &r.reason;
    case 3:
      return &r.advice;
    default:
      return nullptr;
  }
}
}  // namespace

ErrorManage* ErrorManage::Instance() {
  static ErrorManage* instance = new ErrorManage();  // lives until the process ends
  return instance;
}

bool ErrorManage::InitResFile(const std::string& absolutePath) {
  // The resource library reports success as 1, so any other value is treated as failure.
  if (ZetoAddResFileWithAbsolute(absolutePath.c_str()) == 1) return true;
  Plinth::Trace("failed to init res file=%s.", absolutePath.c_str());
  return false;
}

bool ErrorManage::LoadExeceptionRes(const std::string& id, const char* attr, std::string& text) {
  std::string key = id + "." + attr;
  const char* found = ZetoGetResString(key.c_str());
  if (found == nullptr) {
    LogProcess::Warn(format("not find attr=%s.", key.c_str()), Loc("LoadExeceptionRes", __LINE__));
    return false;
  }
  text = found;
  return true;
}

// All four texts must exist, otherwise nothing is cached and the id counts as unknown. It locks
// nothing itself, because m_lock is not recursive and the caller already holds it.
bool ErrorManage::LoadLocked(const std::string& id) {
  ExceptionRes r;
  if (!LoadExeceptionRes(id, "desc", r.desc) || !LoadExeceptionRes(id, "reason", r.reason) ||
      !LoadExeceptionRes(id, "detail", r.detail) || !LoadExeceptionRes(id, "advice", r.advice))
    return false;
  m_cache[id] = Entry{r, r};
  return true;
}

bool ErrorManage::ReloadExeceptionRes(const std::string& id) {
  // A cached id is not read again, so its texts stay as they are until ClearCache. An id that was
  // not found is not remembered and is looked up anew on the next call.
  if (m_cache.count(id) != 0) return true;
  if (LoadLocked(id)) return true;
  LogProcess::Warn(format("not find exception ID=%s", id.c_str()), Loc("ReloadExeceptionRes", __LINE__));
  return false;
}

void ErrorManage::SetAttr(const std::string& id, int attrIndex, const std::string& text) {
  auto it = m_cache.find(id);
  if (it == m_cache.end()) return;
  if (std::string* a = AttrOf(it->second.texts, attrIndex)) *a = text;
}

uint32_t ErrorManage::FormatAttr(const std::string& id, int attrIndex, ...) {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  // Once this succeeds the entry exists, so the m_cache[id] below cannot create an empty one.
  if (!ReloadExeceptionRes(id)) return WP_ERR_RES_NOT_FOUND;
  // Each call formats the file's text, so that every reply carries the
  // values of its own request.
  std::string* attr = AttrOf(m_cache[id].templates, attrIndex);
  if (attr == nullptr) {
    LogProcess::Warn(format("attrIndex=%d is not in range.", attrIndex), Loc("FormatAttr", __LINE__));
    return WP_ERR_RES_NOT_FOUND;
  }
  char buf[5000];
  va_list ap;
  va_start(ap, attrIndex);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = vsnprintf_s(buf, sizeof(buf), sizeof(buf) - 1, attr->c_str(), ap);  // a text cut off fails
#pragma GCC diagnostic pop
  va_end(ap);
  // A negative result is a formatting error or a cut-off text, and 0 is an empty one. Either way
  // the working copy keeps what it held before.
  if (n < 1) return WP_ERR_FORMAT;
  SetAttr(id, attrIndex, std::string(buf, static_cast<size_t>(n)));
  return 0;
}

void ErrorManage::AppendError(const std::string& id, Json::Value& json) {
  if (id.empty()) return;
  std::unique_lock<std::shared_mutex> lock(m_lock);
  auto it = m_cache.find(id);
  if (it == m_cache.end() && LoadLocked(id)) it = m_cache.find(id);
  if (it == m_cache.end()) {
    // An unknown id still gets all four arrays, each with an empty string, so the reply has the
    // same shape as for a known one.
    for (const char* a : {"descArgs", "detailArgs", "reasonArgs", "adviceArgs"}) json[a].append("");
    LogProcess::Error(WP_ERR_RES_NOT_FOUND, format("Resource(%s) is not exist", id.c_str()),
                      Loc("AppendError", __LINE__));
    return;
  }
  const ExceptionRes& t = it->second.texts;
  json["descArgs"].append(t.desc);
  json["detailArgs"].append(t.detail);
  json["reasonArgs"].append(t.reason);
  json["adviceArgs"].append(t.advice);
}

void ErrorManage::ClearCache() {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  m_cache.clear();
}
