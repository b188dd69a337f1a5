#include "MantlePaths.h"

#include <json/json.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "LogGlobal.h"
#include "MantleLogI.h"
#include "StringUtils.h"
#include "SysConfReader.h"
#include "ZETOCommonUtils.h"

namespace ns_mantlekit {

namespace {

std::mutex g_irMutex;
std::string g_irBaseUrl;

bool Store(std::string& out, const std::string& value) {
  out = value;
  return !out.empty();
}

const char* Env(const char* name) { return std::getenv(name); }

void LogJsonException(const char* member, const std::exception* e) {
  LocationInfo loc(__FILE__, "ns_mantlekit::GetIRBaseURL", __LINE__);
  if (e != nullptr) {
    detail::Error(0, std::string("json exception:") + e->what() + member, loc);
  } else {
    detail::Error(0, std::string("json exception unknow what ") + member, loc);
  }
}

// The process entry for PROCESS_NAME: the first entry, in name order, whose
// name begins with it and whose value is an object with "IR".
const Json::Value* FindProcess(const Json::Value& processes, const std::string& name) {
  std::vector<std::string> names = processes.getMemberNames();
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    const Json::Value& v = processes[n];
    if (n.compare(0, name.size(), name) == 0 && v.isObject() && v.isMember("IR")) return &v;
  }
  return nullptr;
}

}  // namespace

std::string GetPackageRelativePath(const std::string& package, const std::string& relativePath) {
  return LogGlobal::GetLogPackageRelativePath(package, relativePath);
}

bool EmfGetServerPath(std::string& out, const std::string& package, const std::string& relativePath) {
  return Store(out, GetPackageRelativePath(package, relativePath));
}

std::string GetEnvValue(const std::string& name, bool refresh, bool path) {
  return LogGlobal::GetEnvValue(name, refresh, path);
}

bool IsCloudNode() { return true; }

bool EmfGetRootPath(std::string& out) { return Store(out, GetPackageRelativePath("", "")); }

bool EmfGetConfPath(std::string& out) { return Store(out, GetPackageRelativePath("", "") + "etc/conf"); }

bool EmfGetResPath(std::string& out) {
  return Store(out,
               GetPackageRelativePath("", "") + "etc/conf/locale/" + ZETOcommon::ZETOMsg::instance()->getLanguage());
}

bool EmfGetLogPath(std::string& out) {
  if (const char* d = Env("_APP_LOG_DIR")) return Store(out, d);
  return Store(out, ZETOCommonUtils::getTracePath());
}

bool EmfGetDebugPath(std::string& out) {
  std::string base;
  if (const char* d = Env("_APP_LOG_DIR")) {
    base = d;
  } else if (const char* z = Env("ZETO_ROOT")) {
    base = z;
  }
  return Store(out, base + "/debug");
}

std::string GetSysDescCfgFilePath() {
  return GetPackageRelativePath("", "rtsp/DIVUdavu") + "etc/oss_cfg/frame/sysdesc.cfg";
}

std::string GetIRBaseURL() {
  std::lock_guard<std::mutex> lock(g_irMutex);
  if (!g_irBaseUrl.empty()) return g_irBaseUrl;
  const char* proc = Env("PROCESS_NAME");
  if (proc == nullptr) {
    detail::Error(10, "get pProcessName failed!");
    return "";
  }
  const char* conf = Env("APP_CONF_FILE");
  if (conf == nullptr) {
    detail::Error(10, "get APP_CONF_FILE failed!");
    return "";
  }
  std::ifstream in(conf);
  if (!in) {
    detail::Error(10, "read APP_CONF_FILE failed!");
    return "";
  }
  Json::CharReaderBuilder builder;
  builder["collectComments"] = true;
  Json::Value root;
  std::string errs;
  if (!Json::parseFromStream(builder, in, &root, &errs)) {
    detail::Error(10, "[GetIRBaseURL]parse failed!");
    return "";
  }
  if (!root.isObject() || !root.isMember("processes")) {
    detail::Error(10, "[GetIRBaseURL]parse processes failed!");
    return "";
  }
  const Json::Value& processes = root["processes"];
  const Json::Value* entry = processes.isObject() ? FindProcess(processes, proc) : nullptr;
  if (entry == nullptr) {
    detail::Error(10, format("[GetIRBaseURL]parse processes %s port failed!", proc));
    return "";
  }
  const Json::Value& ir = (*entry)["IR"];
  long long port = -1;
  try {
    if (ir.isObject() && ir.isMember("port")) port = ir["port"].asInt64();
  } catch (const std::runtime_error& e) {
    LogJsonException("port", &e);
    port = -1;
  } catch (...) {
    LogJsonException("port", nullptr);
    port = -1;
  }
  std::string ip = "127.0.0.1";
  try {
    if (ir.isObject() && ir.isMember("ip")) ip = ir["ip"].asString();
  } catch (const std::runtime_error& e) {
    LogJsonException("ip", &e);
    ip = "127.0.0.1";
  } catch (...) {
    LogJsonException("ip", nullptr);
    ip = "127.0.0.1";
  }
  if (port >= 0) {
    std::ostringstream url;
    url.imbue(std::locale::classic());
    url << "https://" << ip << ":" << port;
    g_irBaseUrl = url.str();
    return g_irBaseUrl;
  }
  detail::Error(10, format("[GetIRBaseURL]parse processes %s port failed!", proc));
  return "";
}

}  // namespace ns_mantlekit
