#include "PlinthProcess.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/utsname.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "LocationInfo.h"
#include "MantlePaths.h"
#include "PlinthLog.h"
#include "PlinthTrace.h"
#include "SysConfReader.h"
#include "ZetoProcess.h"
#include "ZetoReg.h"
#include "ZetoSetting.h"
#include "securec.h"

namespace Plinth {

unsigned int GetMGMTSize() {
  const char* v = std::getenv("MGMTSIZE");
  int n = 80000;
  if (v == nullptr) {
    Trace("get MGMTSIZE faild, return defualt value");
  } else {
    // A signed 32-bit base-10 number; no digits read as 0.
    long long parsed = std::strtoll(v, nullptr, 10);
    if (parsed > 2147483647LL) parsed = 2147483647LL;
    if (parsed < -2147483647LL - 1) parsed = -2147483647LL - 1;
    n = static_cast<int>(parsed);
    if (n < 2000) {
      Trace("MGMTSIZE is too small, return min value");
      n = 2000;
    }
  }
  Trace("get MGMTSIZE: %d", n);
  return static_cast<unsigned int>(n);
}

unsigned int GetFrameTaskMgrMaxThreadNum(unsigned short procId) {
  unsigned int proc = procId != 0 ? procId : (ZetoGetProcId() & 0xFFFF);
  bool big = proc == 3001 || proc == 3006;
  unsigned int scale = GetMGMTSize();
  unsigned int threads = 10;
  if (scale >= 300000) {
    threads = big ? 100 : 50;
  } else if (scale >= 150000) {
    threads = big ? 70 : 30;
  } else if (scale >= 80000) {
    threads = big ? 60 : 20;
  }
  Trace("get max thread num: %d", static_cast<int>(threads));
  return threads;
}

size_t GetAllIP(std::list<std::string>& ips) {
  struct utsname u;
  if (uname(&u) != 0) {
    Trace("[GetAllIP] uname failure, lasterror = %d", errno);
    return 0;
  }
  Trace("[GetAllIP] nodeName = %s", u.nodename);
  struct hostent he;
  struct hostent* res = nullptr;
  char work[4096];
  int herr = 0;
  if (u.nodename[0] == '\0' || gethostbyname_r(u.nodename, &he, work, sizeof work, &res, &herr) != 0 ||
      res == nullptr || res->h_addr_list == nullptr) {
    Trace("[GetAllIP] gethostbyname failure, lasterror = %d", errno);
    return 0;
  }
  int i = 0;
  for (; res->h_addr_list[i] != nullptr; ++i) {
    char text[INET_ADDRSTRLEN] = {0};
    const char* t = inet_ntop(AF_INET, res->h_addr_list[i], text, sizeof text);
    if (t == nullptr || std::strcmp(t, "127.0.0.1") == 0) {
      Trace("[GetAllIP] inet_ntoa is NULL or 127.0.0.1: %d, %p", i, static_cast<const void*>(t));
      continue;
    }
    ips.push_back(t);
  }
  Trace("[GetAllIP] Count of all ip is %d", i);
  return ips.size();
}

size_t GetAllIPEx(std::list<std::string>& ips) {
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    Trace("[GetAllIPEx] get_ip_interfaces failure, lasterror = %d", errno);
    return 0;
  }
  for (struct ifaddrs* p = list; p != nullptr; p = p->ifa_next) {
    if (p->ifa_addr == nullptr) continue;
    // Every IP address of an interface is listed; only IPv4 ones are kept.
    char text[INET6_ADDRSTRLEN] = {0};
    const int family = p->ifa_addr->sa_family;
    const void* addr = nullptr;
    if (family == AF_INET) {
      addr = &reinterpret_cast<sockaddr_in*>(p->ifa_addr)->sin_addr;
    } else if (family == AF_INET6) {
      addr = &reinterpret_cast<sockaddr_in6*>(p->ifa_addr)->sin6_addr;
    } else {
      continue;
    }
    if (inet_ntop(family, addr, text, sizeof text) == nullptr) continue;
    LogDebug(std::string("Get ") + text, LocationInfo("api", "GetAllIPEx", __LINE__));
    std::string s(text);
    if (s != "127.0.0.1" && s.find('.') != std::string::npos) ips.push_back(s);
  }
  freeifaddrs(list);
  return ips.size();
}

namespace {

// This host's addresses: the interfaces first, the host name's addresses
// when the interfaces give none. `noneEx` and `none` are the traces of the
// two empty answers.
bool CollectLocalIPs(std::list<std::string>& ips, const char* noneEx, const char* none) {
  if (GetAllIPEx(ips) == 0) {
    Trace(noneEx, 0);
    ips.clear();
    if (GetAllIP(ips) == 0) {
      Trace(none, 0);
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsLocalIP(const std::string& ip) {
  Trace("[IsLocalIP] strIP = %s", ip.c_str());
  std::list<std::string> ips;
  if (!CollectLocalIPs(ips, "[IsLocalIP] The count of all ips is %d", "[IsLocalIP2] The count of all ips is %d"))
    return false;
  std::string lines;
  for (const auto& local : ips) {
    if (local == ip) return true;
    lines += Format("[IsLocalIP] localIP is %s", local.c_str());
  }
  Trace("%s", lines.c_str());
  return false;
}

bool IsMasterNode() {
  std::list<std::string> ips;
  if (!CollectLocalIPs(ips, "[IsMasterNode] The count of all ips is %d", "[IsMasterNode2] The count of all ips is %d"))
    return false;
  ZETOcommon::SysConfigure holder;
  std::string fix = ZETOcommon::SysConfReader::Instance()->getLocalMaintenanceIP();
  Trace("[IsMasterNode] Primary fix ip is %s", fix.c_str());
  std::string lines;
  for (const auto& ip : ips) {
    if (ip == fix) return true;
    lines += Format("[IsMasterNode] Local ip is %s\n", ip.c_str());
  }
  Trace("%s", lines.c_str());
  return false;
}

namespace {

// The executable's path, read when the library is loaded.
struct FullPath {
  char path[4096] = {0};
  bool known = false;
};
FullPath& ProcessPath() {
  static FullPath p;
  return p;
}
[[maybe_unused]] const int g_pathAtLoad = [] {
  std::string ignored;
  return GetFullProcessName(ignored);
}();

std::shared_mutex g_subSysLock;
std::string g_subSysName;

const char* const kServicesGroup = "/zeto/sac/services/";
constexpr int kNoServiceInfo = 0x45312D16;

// Step 2 of the lookup: the service tag of the executable `name`.
int SubSysNameOf(const std::string& name, std::string& tag) {
  ZETOSetting::Setting* settings = ZETOSetting::Setting::instance();
  std::list<std::string> groups;
  int rc = settings->getGroupSubGroups(kServicesGroup, groups);
  if (rc != 0) {
    LogError(static_cast<unsigned int>(rc), "ZETOSetting.getGroupSubGroups error",
             LocationInfo("api", "GetSubSysName", __LINE__));
    return rc;
  }
  for (const std::string& group : groups) {
    std::string exe;
    if (settings->getParamValue(group + "msgProcess/executableFile", exe) != 0) {
      LogDebug("error in getParamValue for " + group, LocationInfo("api", "GetSubSysName", __LINE__));
      continue;
    }
    if (exe != name) continue;
    rc = settings->getParamValue(group + "svctag", tag);
    if (rc != 0) {
      LogError(static_cast<unsigned int>(rc), "error in get svctag for " + group,
               LocationInfo("api", "GetSubSysName", __LINE__));
    }
    return rc;
  }
  LogError(kNoServiceInfo, "can not find svcinfo for " + name, LocationInfo("api", "GetSubSysName", __LINE__));
  return kNoServiceInfo;
}

}  // namespace

int GetFullProcessName(std::string& path) {
  // Filled at library load, before any other thread can call.
  FullPath& p = ProcessPath();
  if (p.known) {
    path = p.path;
    return 0;
  }
  // Known from here on even when the read fails: later calls give the
  // (empty) path without trying again.
  p.known = true;
  char link[64];
  if (snprintf_s(link, sizeof link, sizeof link - 1, "/proc/%d/exe", static_cast<int>(getpid())) <= 0) {
    Trace("snprintf_s failed at line 580");
    return 0;
  }
  char buf[4096] = {0};
  ssize_t n = readlink(link, buf, sizeof buf - 1);
  if (n <= 0) return 0;
  path.assign(buf, static_cast<size_t>(n));
  errno_t err = strcpy_s(p.path, sizeof p.path, buf);
  if (err != EOK)
    LogError(static_cast<unsigned int>(err), "[GetFullProcessName] strcpy_s ret failed",
             LocationInfo("api", "GetFullProcessName", __LINE__));
  return 0;
}

int GetProcessName(std::string& name) {
  std::string full;
  GetFullProcessName(full);
  size_t slash = full.find_last_of("/\\");
  name = slash == std::string::npos ? full : full.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return 0;
}

int GetSubSysName(std::string& text) {
  if (!text.empty()) {
    std::string tag;
    int rc = SubSysNameOf(text, tag);
    if (rc == 0) text = tag;
    return rc;
  }
  {
    std::shared_lock<std::shared_mutex> r(g_subSysLock);
    if (!g_subSysName.empty()) {
      text = g_subSysName;
      return 0;
    }
  }
  std::unique_lock<std::shared_mutex> w(g_subSysLock);
  if (g_subSysName.empty()) {
    std::string name;
    GetProcessName(name);
    std::string tag;
    int rc = SubSysNameOf(name, tag);
    if (rc != 0) {
      LogError(static_cast<unsigned int>(rc), "GetSubSysName error", LocationInfo("api", "GetSubSysName", __LINE__));
      return rc;
    }
    g_subSysName = tag;
  }
  text = g_subSysName;
  return 0;
}

bool isOpticNE(const unsigned long& id) {
  return (id >= 0x3E0000ul && id <= 0x3F7FFFul) || (id >= 0xE000000ul && id <= 0xEFFFFF0ul);
}
bool isNormalNE(const unsigned long& id) {
  return (id >= 0x300000ul && id <= 0x39FFFFul) || (id >= 0xA000000ul && id <= 0xCFFFFFFul);
}

void ClearPasswd(char volatile* buf, unsigned long len) {
  if (buf == nullptr || len == 0) return;
  for (unsigned long i = 0; i < len; ++i) buf[i] = 0;
}
void ClearPasswd(std::string& text) {
  if (text.empty()) return;
  ClearPasswd(reinterpret_cast<char volatile*>(&text[0]), text.size());
}

std::string EscapeQuotation(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

std::string GetPubKeyFromOPenSSH(const std::string& line) {
  std::istringstream in(line);
  std::string type, key;
  if (!(in >> type >> key)) return std::string();
  return key;
}

std::string GetGUIDBy16Bytes(const char* bytes) {
  if (bytes == nullptr) return "0000000000000000";
  // Each half is written with all 16 digits, so the text always round-trips
  // through ConvertTo16BytesByGUID.
  static const char kHex[] = "0123456789abcdef";
  std::string out(32, '0');
  for (int i = 0; i < 16; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    out[2 * i] = kHex[b >> 4];
    out[2 * i + 1] = kHex[b & 0xF];
  }
  return out;
}

int SystemHttpParam::Init() {
  strUrl.clear();
  strMethod.clear();
  strContentType.clear();
  strBody.clear();
  iTimeout = -1;
  strResult.clear();
  vecHeaders.clear();
  vecParams.clear();
  iRetry = 1;
  return 1;
}

namespace {
// `clearFailed`: the trace of a failing clearing of the read buffer.
bool ReadKey(const std::string& file, const char* key, std::string& value, const char* clearFailed) {
  char buf[1024];
  errno_t err = memset_s(buf, sizeof buf, 0, sizeof buf);
  if (err != EOK) Trace(clearFailed, static_cast<int>(err));
  int len = sizeof buf;
  if (ZetoGetRegString(key, buf, len, file.c_str()) != 1) return false;
  value.assign(buf, strnlen(buf, sizeof buf));
  return true;
}
std::string PackageDir() { return ns_mantlekit::GetPackageRelativePath("", "rtsp/DIVUdavu"); }
}  // namespace

bool GetIsinfoCfgInfo(const std::string& key, std::string& value) {
  return ReadKey(PackageDir() + "etc/oss_cfg/frame/isinfo.cfg", key.c_str(), value,
                 "memset_s failed at line 1790 errno: %d");
}

std::string GetProductServerVersionName() {
  std::string file = PackageDir() + "/zod/frame/conf/frame.cfg";
  std::string v;
  if (ReadKey(file, "TOLVA_VERSION", v, "memset_s failed at line 2212 errno: %d")) return v;
  Trace("GetProductServerVersionName get TolvaProduct_Server_VersionName faild from %s!", file.c_str());
  return std::string();
}

std::string GetHttpReqHeadByIsInfoCfg() {
  if (ns_mantlekit::IsCloudNode()) return GetIRReqHeadByAppVerJson() + "/rest";
  std::string file = PackageDir() + "etc/oss_cfg/frame/is_server/conf/config.properties";
  std::string port;
  if (!ReadKey(file, "httpPort", port, "memset_s failed at line 2161 errno: %d")) {
    Trace("GetHttpReqHeadByIsInfoCfg::get httpPort failed from %s!", file.c_str());
    return std::string();
  }
  return "https://127.0.0.1:" + port;
}

std::string GetIRReqHeadByAppVerJson() { return ns_mantlekit::GetIRBaseURL(); }

}  // namespace Plinth
