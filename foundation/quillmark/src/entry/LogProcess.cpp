/*
 * Process-wide entry point for logging. A level call first passes Deferred, which postpones it
 * while a delivery is running, then GetLogForLevel, which initialises the library on demand and
 * filters by level, and finally reaches the Log object. ForceLog takes the same path without the
 * filter and may name another log. Initialisation state, the standard output object and the host's
 * query functions are shared through atomics, and Init is serialised by a mutex.
 */
#include "LogProcess.h"

#include <atomic>
#include <cstdarg>
#include <memory>
#include <mutex>

#include "LogContext.h"
#include "LogDiagnosis.h"
#include "LogFactory.h"
#include "LogGlobal.h"
#include "LogTask.h"
#include "LogText.h"
#include "LogTrace.h"
#include "Logger.h"
#include "Stdout.h"
#include "StringUtils.h"
#include "ZetoDebugMgr.h"
#include "ZetoProcess.h"
#include "securec.h"

namespace {
// 0 means untouched, 1 means waiting for a process handle, 2 means Init has finished.
std::atomic<int> g_initState{0};
std::atomic<int> g_waitCount{0};
std::mutex& initMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::atomic<CStdout*> g_stdout{nullptr};
// Atomics with constant initial values are set before any dynamic initialisation, so the static
// object in HostHooks.cpp can store its queries whatever the order in which files are initialised.
std::atomic<LogTaskModuleQuery> g_taskModuleQuery{nullptr};
std::atomic<LogAppReadyQuery> g_appReadyQuery{nullptr};

int ProcessLevel() {
  // 9 lies above the limits tested by the is...Enabled functions, so they all answer false when
  // there is no usable log.
  if (!IsInit()) return 9;
  if (LogFactory::getLog() == nullptr) {
    FrameTrace("LogFactory::getLog() failed.");
    return 9;
  }
  LogSettings& s = LogSettings::instance();
  std::shared_lock<std::shared_mutex> l(s.m_configLock);
  return s.m_nDevLogLevel;
}

// Inside an appender's delivery the call is kept for later; otherwise calls
// kept earlier are made first. `make` gives the call to keep: it copies the
// line only when the line is kept.
template <typename MakeCall>
bool Deferred(MakeCall make) {
  if (LogInDelivery()) {
    LogDeferCall(make());
    return true;
  }
  LogReplayDeferredCalls();
  return false;
}

Log* GetLogForLevel(int level) {
  if (!IsInit()) return nullptr;
  if (level != LOG_LEVEL_FIXME && !LogProcess::isBackDate(level)) return nullptr;
  Log* log = LogFactory::getLog();
  if (log == nullptr) FrameTrace("LogFactory::getLog() failed.");
  return log;
}
}  // namespace

void LogSetTaskModuleQuery(LogTaskModuleQuery query) { g_taskModuleQuery.store(query); }
void LogSetAppReadyQuery(LogAppReadyQuery query) { g_appReadyQuery.store(query); }

// The module id of the calling thread's host task, or -1 when it is none.
int LogCurrentTaskModule() {
  LogTaskModuleQuery q = g_taskModuleQuery.load();
  return q != nullptr ? q() : -1;
}

std::string UIntToString(unsigned int value) { return ULongToString(value); }

std::string MakeErrorText(unsigned int code, const std::string& text) {
  return "ErrorCode: 0x" + ToHexString(static_cast<uint32_t>(code), 8) + ", " + text;
}

// Reports the logger's own trouble through ZetoDebugMgr, because using LogProcess here would lead
// back into IsInit. It does nothing unless the low 16 bits of the process id are 3000 or 3001.
void FrameTrace(const char* fmt, ...) {
  uint32_t id = ZetoGetProcId() & 0xFFFFu;
  if (id != 3000 && id != 3001) return;
  std::unique_ptr<char[]> buffer(new char[2048]());
  va_list ap;
  va_start(ap, fmt);
  int r = vsnprintf_s(buffer.get(), 2048, 2047, fmt, ap);
  va_end(ap);
  // The nested message is short and has no conversions, so a text that was merely too long cannot
  // make it recurse again.
  if (r < 0) FrameTrace("vsnprintf_s failed at line 367");
  ZetoDebugMgr::Instance()->Trace("Duruz", static_cast<ZetoLogLevel>(1), buffer.get(), nullptr, false, false);
}

bool IsLogInitialised() { return g_initState.load() == 2; }

// True means that the caller may go on, not that Init has run; IsLogInitialised answers the
// latter. The process name has to be available first.
bool IsInit() {
  if (g_initState.load() == 2) return true;
  std::string name;
  if (GetProcessName(name) != 0) {
    FrameTrace("[IsInit]: GetProcessName failed");
    return false;
  }
  uint16_t handle = ZetoGetProcHandle();
  LogAppReadyQuery ready = g_appReadyQuery.load();
  bool appReady = ready != nullptr && ready();
  if (handle == 0 && !appReady) {
    int expected = 0;
    // The exchange succeeds only from 0, so it cannot overwrite a 2 that another thread has just
    // stored.
    g_initState.compare_exchange_strong(expected, 1);
    int count = ++g_waitCount;
    // While there is neither a handle nor a ready application, the first 10000 calls go on without
    // Init. Call 10001 stops waiting and initialises with handle 0.
    if (count <= 10000) {
      FrameTrace("[IsInit]: iCount <= 10000");
      return true;
    }
  }
  LogProcess::Init(name, handle);
  FrameTrace("[IsInit] return : %d", g_initState.load());
  return g_initState.load() != 0;
}

std::string LogProcess::MakeProcessName(const std::string& name) {
  std::string n = name;
  replaceAll(n, "\\", "/");
  size_t sep = n.rfind('/');
  if (sep != std::string::npos) n = n.substr(sep + 1);
  return n;
}

std::string LogProcess::MakeProcDirName(const std::string& name, int handle) {
  // Only the low 16 bits count: handles 5 and 65541 both give "name_5/", while 0 or 20000 gives
  // "name/".
  uint16_t h = static_cast<uint16_t>(handle & 0xFFFF);
  return (h >= 1 && h <= 10000) ? name + "_" + UShortToString(h) + "/" : name + "/";
}

int LogProcess::Init(const std::string& name, int handle) {
  FrameTrace("LogProcess::Init begins.");
  // The mutex is not recursive and the state is not 2 until the end of the block, so nothing
  // called under this lock may get back into Init on the same thread.
  std::lock_guard<std::mutex> lock(initMutex());
  // Tested under the lock, so of several threads arriving together one does the work. Later calls
  // change nothing, even with another name or handle.
  if (g_initState.load() != 2) {
    if (g_stdout.load() == nullptr) g_stdout.store(new CStdout(name, static_cast<uint16_t>(handle & 0xFFFF)));
    std::string procName = MakeProcessName(name);
    LogDiagnosis::warn("ProcessName: " + procName);
    size_t dot = procName.find('.');
    // Cuts at the first dot, so "app.v2.bin" becomes "app".
    if (dot != std::string::npos) procName = procName.substr(0, dot);
    {
      LogSettings& s = LogSettings::instance();
      std::unique_lock<std::shared_mutex> l(s.m_procLock);
      s.m_strLogFileName = procName;
      s.m_nProcHandle = static_cast<uint16_t>(handle & 0xFFFF);
      s.m_strProcDirName = MakeProcDirName(procName, handle);
    }
    std::string applied = LogGlobal::getAppliedConfigPath();
    if (!applied.empty()) LogGlobal::reload(applied.c_str());
    LogFactory::getLog();
    LogGlobal::getInstance()->Init(procName, handle);
    // Stored last, so a thread that sees 2 without taking the lock finds the settings and loggers
    // already set up.
    g_initState.store(2);
  }
  FrameTrace("LogProcess::Init ends.");
  return 0;
}

// The state is left at 2, so a later Init does nothing.
void LogProcess::Destroy() {
  LogTask::shutdownAllThread();
  CBloodFactory::finalFlush();
}

CStdout* LogProcess::getStdout() { return g_stdout.load(); }

// These checks compare with the configured level only: at level 3, info is enabled and debug is
// not. They ignore back-dating, so a line may be accepted by isBackDate although its check here
// says false.
bool LogProcess::isTraceEnabled() { return ProcessLevel() <= 1; }
bool LogProcess::isDebugEnabled() { return ProcessLevel() <= 2; }
bool LogProcess::isInfoEnabled() { return ProcessLevel() <= 3; }
bool LogProcess::isWarnEnabled() { return ProcessLevel() <= 4; }
bool LogProcess::isErrorEnabled() { return ProcessLevel() <= 5; }
bool LogProcess::isFatalEnabled() { return ProcessLevel() <= 6; }

bool LogProcess::isBackDate(int level) {
  LogSettings& s = LogSettings::instance();
  {
    std::shared_lock<std::shared_mutex> l(s.m_configLock);
    // With back-dating on, lines of every level go on to the Log object.
    if (s.m_nBackDate != 0) return true;
  }
  std::shared_lock<std::shared_mutex> l(s.m_configLock);
  return level >= s.m_nDevLogLevel;
}

void LogProcess::Trace(const std::string& text, const LocationInfo& loc) {
  // The inner lambda owns copies of text and loc, since the caller's references may be gone when
  // it is replayed. The replay calls this method again, so the level is tested at that time.
  if (Deferred([&] { return [=] { Trace(text, loc); }; })) return;
  if (Log* log = GetLogForLevel(LOG_LEVEL_TRACE)) log->Trace(text, loc);
}
void LogProcess::Debug(const std::string& text, const LocationInfo& loc) {
  if (Deferred([&] { return [=] { Debug(text, loc); }; })) return;
  if (Log* log = GetLogForLevel(LOG_LEVEL_DEBUG)) log->Debug(text, loc);
}
void LogProcess::Info(const std::string& text, const LocationInfo& loc) {
  if (Deferred([&] { return [=] { Info(text, loc); }; })) return;
  if (Log* log = GetLogForLevel(LOG_LEVEL_INFO)) log->Info(text, loc);
}
void LogProcess::Warn(const std::string& text, const LocationInfo& loc) {
  if (Deferred([&] { return [=] { Warn(text, loc); }; })) return;
  if (Log* log = GetLogForLevel(LOG_LEVEL_WARN)) log->Warn(text, loc);
}

void LogProcess::Error(unsigned int code, const std::string& text, const LocationInfo& loc) {
  if (Deferred([&] { return [=] { Error(code, text, loc); }; })) return;
  // Code 0 means no error code: the line goes out through Warn, is filtered as a warning and
  // carries no "ErrorCode" prefix.
  if (code == 0) {
    Warn(text, loc);
    return;
  }
  if (Log* log = GetLogForLevel(LOG_LEVEL_ERROR)) log->Error(MakeErrorText(code, text), loc);
}

void LogProcess::Fatal(unsigned int code, const std::string& text, const LocationInfo& loc) {
  if (Deferred([&] { return [=] { Fatal(code, text, loc); }; })) return;
  if (Log* log = GetLogForLevel(LOG_LEVEL_FATAL)) log->Fatal(MakeErrorText(code, text), loc);
}

void LogProcess::Fixme(unsigned int code, const std::string& text, const LocationInfo& loc) {
  if (Deferred([&] { return [=] { Fixme(code, text, loc); }; })) return;
  if (Log* log = GetLogForLevel(LOG_LEVEL_FIXME)) log->LogAt(LOG_LEVEL_FIXME, MakeErrorText(code, text), loc);
}

void LogProcess::ForceLog(const char* logName, EN_LOG_LEVEL level, const std::string& text, const LocationInfo& loc) {
  if (LogInDelivery()) {
    // The name is copied because the caller's pointer may not outlive the call. The flag keeps a
    // null name distinct from an empty one for the replay.
    std::string name = logName != nullptr ? logName : "";
    bool named = logName != nullptr;
    LogDeferCall([=] { ForceLog(named ? name.c_str() : nullptr, level, text, loc); });
    return;
  }
  LogReplayDeferredCalls();
  if (!IsInit()) return;
  Log* log = LogFactory::getLog(logName);
  if (log == nullptr) {
    FrameTrace("LogFactory::getLog() failed.");
    return;
  }
  log->LogAt(level, text, loc);
}

void LogProcess::ProcessBackdate() {
  if (!IsInit()) return;
  Log* log = LogFactory::getLog();
  if (log == nullptr) {
    FrameTrace("LogFactory::getLog() failed.");
    return;
  }
  log->ProcessBackdate();
}

void LogProcess::ThreadBackdate() {
  if (!IsInit()) return;
  Log* log = LogFactory::getLog();
  if (log == nullptr) {
    FrameTrace("LogFactory::getLog() failed.");
    return;
  }
  log->ThreadBackdate();
}

void LogProcess::Register(TrackInfo info) { LogContext::setTrackInfo(info); }
void LogProcess::Unregister() { LogContext::clearTrackInfo(); }
void LogProcess::ClearContext() { LogContext::clear(); }
