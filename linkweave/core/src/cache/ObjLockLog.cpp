// The object-lock log: every request, grant, failure and release of the lock
// manager, one line each, flushed at once, for the analysis of stuck threads.
// A file ends after 100001 messages or once it holds the size limit; only the
// newest files are kept, older ones are deleted when a new one is opened.
#include <dirent.h>
#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <tuple>
#include <vector>

#include "FiberDebug.h"
#include "MantlePaths.h"
#include "SysConfReader.h"
#include "TNLockMgr.h"
#include "VUDOTrace.h"

namespace {

constexpr unsigned long kMessagesPerFile = 100000;  // the 100001st still goes to the file
// Defaults of the settings linkweave.objLockLog.maxFileBytes and .maxFiles.
constexpr unsigned long long kDefaultMaxFileBytes = 10ULL * 1024 * 1024;
constexpr unsigned long long kDefaultMaxFiles = 5;

std::mutex g_logMutex;
std::ofstream* g_pLog = nullptr;
std::string g_strPath;
unsigned long g_ulCount = 0;
unsigned long long g_ullBytes = 0;     // written to the current file
unsigned long long g_ullMaxBytes = 0;  // of a file, read at each open
unsigned long g_ulMaxFiles = 0;        // kept, the current one included
bool g_bNoRootTraced = false;
bool g_bOpened = false;  // the first message opened the log (or found no root)

bool MakeFolders(const std::string& dir) {
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') {
      const std::string part = dir.substr(0, i);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A whole-number setting "linkweave/objLockLog/<name>" from 1 to `most`.
unsigned long long Setting(const char* name, unsigned long long fallback, unsigned long long most) {
  Json::Value v;
  if (!ZETOcommon::SysConfReader::Instance()->getValue(std::string("linkweave/objLockLog/") + name, v)) return fallback;
  if (v.isIntegral() && v.asInt64() >= 1 && static_cast<unsigned long long>(v.asInt64()) <= most)
    return static_cast<unsigned long long>(v.asInt64());
  FiberTrace(1, "[OpenObjLockLog] setting linkweave.objLockLog.%s is not a whole number from 1 to %llu; %llu is used",
             name, most, fallback);
  return fallback;
}

// "objlocklog<secs>.txt" or "objlocklog<secs>-<n>.txt": its order of making.
bool LogFileOrder(const std::string& name, std::tuple<long, long, std::string>& order) {
  static const std::string kHead = "objlocklog";
  static const std::string kTail = ".txt";
  if (name.size() <= kHead.size() + kTail.size() || name.compare(0, kHead.size(), kHead) != 0 ||
      name.compare(name.size() - kTail.size(), kTail.size(), kTail) != 0)
    return false;
  const std::string mid = name.substr(kHead.size(), name.size() - kHead.size() - kTail.size());
  const size_t dash = mid.find('-');
  const std::string secs = mid.substr(0, dash);
  const std::string serial = dash == std::string::npos ? "0" : mid.substr(dash + 1);
  auto digits = [](const std::string& t) {
    return !t.empty() && t.size() <= 18 && t.find_first_not_of("0123456789") == std::string::npos;
  };
  if (!digits(secs) || !digits(serial)) return false;
  order = std::make_tuple(std::stol(secs), std::stol(serial), name);
  return true;
}

// Deletes the oldest log files of the folder beyond the newest `keep`.
void DeleteOldFiles(const std::string& dir, unsigned long keep, const std::string& current) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::tuple<long, long, std::string>> files;
  while (dirent* e = readdir(d)) {
    std::tuple<long, long, std::string> order;
    if (LogFileOrder(e->d_name, order)) files.push_back(order);
  }
  closedir(d);
  if (files.size() <= keep) return;
  std::sort(files.begin(), files.end());
  for (size_t i = 0; i + keep < files.size(); ++i) {
    const std::string path = dir + "/" + std::get<2>(files[i]);
    if (path == current) continue;
    if (unlink(path.c_str()) != 0 && errno != ENOENT) FiberTrace(1, "[OpenObjLockLog] cannot delete %s", path.c_str());
  }
}

void OpenLocked() {
  const std::string root = ns_mantlekit::GetPackageRelativePath("", "");
  if (root.empty()) {
    if (!g_bNoRootTraced) FiberTrace(1, "[OpenObjLockLog] the installation root is unknown, no object-lock log");
    g_bNoRootTraced = true;
    return;
  }
  // The folder text ends in "conf" and the name adds "log/": the files lie
  // in <root>rtsp/Zeto_Common/conflog/.
  const std::string conf = root + "rtsp/Zeto_Common/conf";
  const long now = static_cast<long>(std::time(nullptr));
  char first[256] = {0};
  if (std::snprintf(first, sizeof first, "%slog/objlocklog%ld.txt", conf.c_str(), now) < 0)
    VUDO_util::TETrace("sprintf_s failed at line 34");
  const std::string firstName = first;
  const std::string dir = conf + "log";
  if (!MakeFolders(dir)) FiberTrace(1, "[OpenObjLockLog] cannot create %s", dir.c_str());
  g_ullMaxBytes = Setting("maxFileBytes", kDefaultMaxFileBytes, 1ULL << 40);
  g_ulMaxFiles = static_cast<unsigned long>(Setting("maxFiles", kDefaultMaxFiles, 1000));
  // Within one second the serials only grow, so the names keep the order of
  // making even when older files of that second were deleted; a second file
  // of the second never replaces the first.
  static long lastSecs = 0, lastSerial = 0;
  long n = now == lastSecs ? lastSerial + 1 : 0;
  auto name = [&] {
    if (n == 0) return firstName;
    return dir + "/objlocklog" + std::to_string(now) + "-" + std::to_string(n) + ".txt";
  };
  std::string path = name();
  while (Exists(path)) {
    ++n;
    path = name();
  }
  lastSecs = now;
  lastSerial = n;
  g_pLog = new std::ofstream(path, std::ios::out | std::ios::trunc);
  g_strPath = path;
  g_ullBytes = 0;
  if (!*g_pLog) FiberTrace(1, "[OpenObjLockLog] cannot open %s", path.c_str());
  DeleteOldFiles(dir, g_ulMaxFiles, path);
}

void CloseLocked() {
  delete g_pLog;
  g_pLog = nullptr;
}

}  // namespace

void OpenObjLockLog() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  CloseLocked();
  g_ulCount = 0;
  g_bOpened = true;
  OpenLocked();
}

void CloseObjLockLog() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  CloseLocked();
}

void WriteObjLockLog(const char* fmt, ...) {
  char buf[250] = {0};
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(buf, sizeof(buf), fmt, args);
  va_end(args);
  if (n < 0) VUDO_util::TETrace("vsnprintf_s failed at line 54");
  std::lock_guard<std::mutex> lock(g_logMutex);
  if (!g_bOpened) {
    g_bOpened = true;
    OpenLocked();
  }
  if (g_pLog != nullptr) {
    *g_pLog << buf;
    g_pLog->flush();
    g_ullBytes += std::strlen(buf);
  }
  if (++g_ulCount > kMessagesPerFile || (g_pLog != nullptr && g_ullBytes >= g_ullMaxBytes)) {
    g_ulCount = 0;
    CloseLocked();
    OpenLocked();
  }
}

std::string GetObjLockLogPath() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  return g_strPath;
}

unsigned long GetObjLockLogCount() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  return g_ulCount;
}
