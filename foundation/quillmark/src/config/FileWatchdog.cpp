/*
 * Polls a file's modification time and runs a hook when it grows. The first check runs on the
 * caller of start; later ones come from a LogTask that pauses 60 seconds before each run. For the
 * logging configuration the hook reloads the values between two rounds of listener calls. Each run
 * that is not interrupted also expires old log files when due, then calls the registered watch
 * functions.
 */
#include "FileWatchdog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "LogBackup.h"
#include "LogDiagnosis.h"
#include "LogGlobal.h"
#include "LogGlobalListener.h"
#include "LogProcess.h"
#include "Stdout.h"
#include "ZetoProcess.h"

namespace {
// Allocated once and never deleted, so the lock and the list stay usable while static objects are
// destroyed at exit.
std::mutex& taskLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::vector<void* (*)(void*)>& taskList() {
  static auto* l = new std::vector<void* (*)(void*)>;
  return *l;
}
bool UlogOn() { return IsLogInitialised() && LogGlobal::getInstance()->getIntValue("ENABLE_ULOG") != 0; }
}  // namespace

FileWatchdog::FileWatchdog(const char* fileName) : m_strFileName(fileName != nullptr ? fileName : "") {}

FileWatchdog::~FileWatchdog() { m_bInterrupted = true; }

void FileWatchdog::start(const std::string& logDir, int reserveDay) {
  checkAndConfigure();
  WatchPara* para = new WatchPara;
  para->m_pWatchdog = this;
  para->m_strLogDir = logDir;
  para->m_nReserveDay = reserveDay;
  LogTask* task = new LogTask(&FileWatchdog::static_run, para, "FileWatchdog::static_run", 60, LogTask::getThrMgr());
  para->m_pTask = task;
  if (task->activate() != 0) {
    // The library's threads are already shut down: nothing will watch.
    para->m_pTask = nullptr;
    delete task;
  }
}

void FileWatchdog::checkAndConfigure() {
  if (UlogOn())
    LogProcess::ForceLog("ulog", LOG_LEVEL_DEBUG, "scan " + m_strFileName,
                         LocationInfo("filewatchdog", "checkAndConfigure", 205));
  struct stat st;
  if (::stat(m_strFileName.c_str(), &st) == 0) {
    // Tests the owner's read bit only. The stored time stays as it was, so a later permission
    // change still leads to a load.
    if ((st.st_mode & 0400) == 0) {
      LogDiagnosis::warn("Need read permission to this file: " + m_strFileName);
      return;
    }
    int64_t mtime = static_cast<int64_t>(st.st_mtime);
    if (mtime > m_nLastModified && !ZetoIsExit()) {
      m_nLastModified = mtime;
      onFileChanged();
      if (UlogOn())
        LogProcess::ForceLog("ulog", LOG_LEVEL_INFO, "reloaded " + m_strFileName,
                             LocationInfo("filewatchdog", "checkAndConfigure", 228));
      m_bWarnedAlready = false;
    }
    return;
  }
  if (errno == ENOENT) {
    // A missing file is reported once, until a successful reload clears the flag; polling goes on
    // meanwhile.
    if (!m_bWarnedAlready) {
      m_bWarnedAlready = true;
      LogDiagnosis::debug(m_strFileName + " does not exist.");
    }
    return;
  }
  // Any other stat error ends the watching for good: later runs return early, before expiry and
  // the watch functions.
  m_bInterrupted = true;
  LogDiagnosis::warn(m_strFileName + " was not able to read check file exist.");
}

void* FileWatchdog::static_run(void* param) {
  if (CStdout* out = LogProcess::getStdout()) out->reopen();
  WatchPara* para = dynamic_cast<WatchPara*>(static_cast<LogTaskParamBase*>(param));
  if (para == nullptr || para->m_pWatchdog == nullptr) {
    if (IsLogInitialised())
      LogProcess::ForceLog("ulog", LOG_LEVEL_ERROR, "The input param data is NULL!",
                           LocationInfo("filewatchdog", "static_run", 257));
    return nullptr;
  }
  FileWatchdog* w = para->m_pWatchdog;
  if (w->m_bInterrupted) return nullptr;
  w->checkAndConfigure();
  int reserveDay = LogGlobal::getInstance()->getReserveDay();
  if (w->m_bInterrupted) return nullptr;
  w->m_nRunCount += w->m_nCycle;
  if (w->m_nRunCount == 4 && reserveDay != 0) expireLogFiles(para->m_strLogDir, reserveDay);
  // If m_nCycle is 1, 2880 runs at 60-second pauses make about 48 hours between these expiries.
  if (reserveDay != 0 && w->m_nRunCount > 2879) {
    w->m_nRunCount = 0;
    expireLogFiles(para->m_strLogDir, reserveDay);
  }
  // Held during the calls, so a watch function must not call addWatchTask.
  std::lock_guard<std::mutex> l(taskLock());
  for (auto fn : taskList()) fn(nullptr);
  return nullptr;
}

void FileWatchdog::addWatchTask(void* (*fn)(void*)) {
  if (fn == nullptr) return;
  std::lock_guard<std::mutex> l(taskLock());
  auto& list = taskList();
  if (std::find(list.begin(), list.end(), fn) == list.end()) list.push_back(fn);
}

void PropertyWatchdog::onFileChanged() {
  {
    // Callbacks run under the shared lock and must not add or remove listeners. It is released
    // during the reload, so a listener added then gets afterReload alone.
    std::shared_lock<std::shared_mutex> l(m_listenerLock);
    for (LogGlobalListener* listener : m_listeners) listener->beforeReload();
  }
  LogGlobal::reload(m_strFileName.c_str());
  {
    std::shared_lock<std::shared_mutex> l(m_listenerLock);
    for (LogGlobalListener* listener : m_listeners) listener->afterReload();
  }
}

void PropertyWatchdog::addListener(LogGlobalListener* listener) {
  std::unique_lock<std::shared_mutex> l(m_listenerLock);
  m_listeners.push_back(listener);
}

void PropertyWatchdog::removeListener(LogGlobalListener* listener) {
  // Waits for a running round of callbacks to finish.
  std::unique_lock<std::shared_mutex> l(m_listenerLock);
  m_listeners.remove(listener);
}
