#include "PlinthTrace.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>

#include "LocationInfo.h"
#include "LogProcess.h"
#include "PlinthLog.h"
#include "TraceClient.h"
#include "ZetoAppMgr.h"
#include "ZetoProcessLog.h"

namespace Plinth {
namespace {

constexpr size_t kTraceBuf = 4096;

std::mutex& TapLock() {
  static std::mutex m;
  return m;
}
LogTap& Tap() {
  static LogTap t;
  return t;
}
void Notify(int level, unsigned int code, const std::string& text) {
  LogTap tap;
  {
    std::lock_guard<std::mutex> lock(TapLock());
    tap = Tap();
  }
  if (tap) tap(level, code, text);
}

// Formats into a 4096-byte buffer; a cut-off or formatting failure first
// writes the given warning. Returns the formatted text (at most 4095 chars).
std::string FormatLine(const char* failText, const LocationInfo& loc, const char* fmt, va_list ap) {
  char buf[kTraceBuf] = {0};
  int n = fmt ? std::vsnprintf(buf, sizeof buf, fmt, ap) : 0;
  if (n < 0 || static_cast<size_t>(n) >= sizeof buf) LogWarn(failText, loc);
  return std::string(buf);
}

}  // namespace

void LogDebug(const std::string& text, const LocationInfo& loc) {
  Notify(PL_DEBUG, 0, text);
  LogProcess::Debug(text, loc);
}
void LogInfo(const std::string& text, const LocationInfo& loc) {
  Notify(PL_INFO, 0, text);
  LogProcess::Info(text, loc);
}
void LogWarn(const std::string& text, const LocationInfo& loc) {
  Notify(PL_WARN, 0, text);
  LogProcess::Warn(text, loc);
}
void LogError(unsigned int code, const std::string& text, const LocationInfo& loc) {
  Notify(code == 0 ? PL_WARN : PL_ERROR, code, text);
  LogProcess::Error(code, text, loc);
}

void SetLogTap(LogTap tap) {
  std::lock_guard<std::mutex> lock(TapLock());
  Tap() = std::move(tap);
}

std::string Format(const char* fmt, ...) {
  char buf[kTraceBuf] = {0};
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

#define PLINTH_TRACE_BODY(failText, loc, emit)                    \
  va_list ap;                                                     \
  va_start(ap, fmt);                                              \
  std::string text = FormatLine(failText, loc, fmt, ap);          \
  va_end(ap);                                                     \
  emit

void Trace(const char* fmt, ...) {
  const LocationInfo& na = LocationInfo::getLocationUnavailable();
  PLINTH_TRACE_BODY("vsnprintf_s failed at line 72", na, LogError(0, "[Duruz]" + text, na);)
}
void TraceDebug(const char* fmt, ...) {
  const LocationInfo& na = LocationInfo::getLocationUnavailable();
  PLINTH_TRACE_BODY("vsnprintf_s failed at line 89", na, LogDebug("[Duruz]" + text, na);)
}
void TraceInfo(const char* fmt, ...) {
  const LocationInfo& na = LocationInfo::getLocationUnavailable();
  PLINTH_TRACE_BODY("vsnprintf_s failed at line 106", na, LogInfo("[Duruz]" + text, na);)
}
void TraceWarn(const char* fmt, ...) {
  const LocationInfo& na = LocationInfo::getLocationUnavailable();
  PLINTH_TRACE_BODY("vsnprintf_s failed at line 123", na, LogWarn("[Duruz]" + text, na);)
}
void TraceError(uint64_t code, const char* fmt, ...) {
  const LocationInfo& na = LocationInfo::getLocationUnavailable();
  PLINTH_TRACE_BODY("vsnprintf_s failed at line 140", na,
                    LogError(static_cast<unsigned int>(code & 0xFFFFFFFFu), "[Duruz]" + text, na);)
}
void TraceFlow(const LocationInfo& loc, const char* fmt, ...) {
  PLINTH_TRACE_BODY("vsnprintf_s failed at line 47", loc, LogInfo("[Duruz]," + text, loc);)
}

namespace {
// The teardown step under way, for the report of one that does not end.
std::atomic<const char*> g_teardownStep{"the teardown"};
}  // namespace

void DestroyZeto() {
  // The host's debug manager lives as long as the process and it keeps no
  // service-access instance: the trace client, the log and the application
  // manager are the teardown's steps, in that order.
  g_teardownStep.store("the trace client's close");
  ZETOcommon::TraceClient::Destroy();
  g_teardownStep.store("the process log's close");
  LogProcess::Destroy();
  g_teardownStep.store("the application manager's teardown (task threads, the transport's close)");
  ZetoAppMgr::Destroy();
}

void EndStoppedWith(const char* name, void (*teardown)(), int status, int boundMs) {
  std::fprintf(stderr, "%s: stopped\n", name);
  std::fflush(stderr);
  // The watchdog only ends the process: it holds nothing the teardown uses.
  std::thread([name, status, boundMs] {
    std::this_thread::sleep_for(std::chrono::milliseconds(boundMs));
    std::fprintf(stderr, "%s: %s did not end within %d ms of the stop; the process ends without it\n", name,
                 g_teardownStep.load(), boundMs);
    std::fflush(stderr);
    _exit(status);
  }).detach();
  teardown();
  ZetoProcessLogExit(status);
}

void EndStopped(const char* name, int boundMs) { EndStoppedWith(name, &DestroyZeto, 0, boundMs); }

}  // namespace Plinth
