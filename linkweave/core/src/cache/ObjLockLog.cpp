// The object-lock log: every request, grant, failure and release of the lock
// manager, one line each, flushed at once, for the analysis of stuck threads.
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>

#include "FiberDebug.h"
#include "MantlePaths.h"
#include "TNLockMgr.h"
#include "VUDOTrace.h"

namespace {

constexpr unsigned long kMessagesPerFile = 100000;  // the 100001st still goes to the file

std::mutex g_logMutex;
std::ofstream* g_pLog = nullptr;
std::string g_strPath;
unsigned long g_ulCount = 0;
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

void OpenLocked() {
  const std::string root = ns_mantlekit::GetPackageRelativePath("", "");
  if (root.empty()) {
    if (!g_bNoRootTraced) FiberTrace(1, "[OpenObjLockLog] the installation root is unknown, no object-lock log");
    g_bNoRootTraced = true;
    return;
  }
  const std::string dir = root + "rtsp/Zeto_Common/conf/log";
  if (!MakeFolders(dir)) FiberTrace(1, "[OpenObjLockLog] cannot create %s", dir.c_str());
  const long now = static_cast<long>(std::time(nullptr));
  std::string path = dir + "/objlocklog" + std::to_string(now) + ".txt";
  for (int n = 1; Exists(path); ++n)
    path = dir + "/objlocklog" + std::to_string(now) + "-" + std::to_string(n) + ".txt";
  g_pLog = new std::ofstream(path, std::ios::out | std::ios::trunc);
  g_strPath = path;
  if (!*g_pLog) FiberTrace(1, "[OpenObjLockLog] cannot open %s", path.c_str());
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
  if (n < 0) VUDO_util::TETrace("vsnprintf_s failed at line %d", __LINE__);
  std::lock_guard<std::mutex> lock(g_logMutex);
  if (!g_bOpened) {
    g_bOpened = true;
    OpenLocked();
  }
  if (g_pLog != nullptr) {
    *g_pLog << buf;
    g_pLog->flush();
  }
  if (++g_ulCount > kMessagesPerFile) {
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
