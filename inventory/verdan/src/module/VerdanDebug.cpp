/*
 * Carries the module's trace, error and assertion texts to the host's logging. Trace formats a
 * line, shows it to the observer if one is set, and then writes it to the "Verdan" debug channel.
 * Errors also pass the observer but go to LogProcess, and assertions go straight to the default
 * debug interface. The observer and the cached channel are atomics, because they are shared by
 * whichever threads log.
 */
#include "VerdanDebug.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "LogProcess.h"
#include "VUDOTrace.h"

namespace {
std::atomic<verdan::LineObserver> g_observer{nullptr};

void Observe(const std::string& line) {
  // Loaded once into a local, so a concurrent reset to null cannot come between the test and the
  // call.
  verdan::LineObserver o = g_observer.load();
  if (o != nullptr) o(line);
}
}  // namespace

VUDO_util::TEDebugInterface* GetVerdanDebugInterface() {
  // Kept once found; while the host has no such channel every call asks again.
  static std::atomic<VUDO_util::TEDebugInterface*> channel{nullptr};
  VUDO_util::TEDebugInterface* c = channel.load();
  if (c != nullptr) return c;
  c = VUDO_util::GetDebugInterface("Verdan");
  if (c == nullptr) {
    // Must not be reported through Trace, which would ask for this channel again and recurse
    // without end.
    verdan::Assertion("tnverdanDebugInfo", __LINE__, "NULL != pDbgLog");
    return nullptr;
  }
  channel.store(c);
  return c;
}

namespace verdan {

void Trace(int level, const char* fmt, ...) {
  char buf[4096];
  va_list args;
  va_start(args, fmt);
  // Longer texts are cut to 4095 characters and still logged; only a formatting error, a negative
  // result, drops the line.
  const int n = std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  if (n < 0) return;
  const std::string line(buf);
  Observe(line);
  VUDO_util::TEDebugInterface* dbg = GetVerdanDebugInterface();
  if (dbg != nullptr) dbg->TraceText(level, line);
}

void Error(unsigned int code, const std::string& text, const char* file, const char* func, int line) {
  Observe(text);
  LogProcess::Error(code, text, LocationInfo(file, func, line));
}

void ErrorNoMember(const std::string& member, const char* file, const char* func, int line) {
  Error(3, "no " + member + " found or error type!", file, func, line);
}

void ErrorType(const std::string& member, const char* file, const char* func, int line) {
  Error(3, member + " error type!", file, func, line);
}

void ErrorNotObject(const char* file, const char* func, int line) {
  Error(3, "element should be an object.", file, func, line);
}

void Assertion(const char* unit, int line, const char* condition) {
  VUDO_util::GetDefaultDebugInterface()->Trace(1, "ASSERT: file %s, line %d assertion failed for '%s'.\n", unit, line,
                                               condition);
}

// Checks the three pointers a handler needs and traces each missing one before returning false, so
// one call shows them all.
bool HandlerArgsGiven(const char* unit, const void* req, const void* rsp, const void* task) {
  if (req != nullptr && rsp != nullptr && task != nullptr) return true;
  if (req == nullptr) Assertion(unit, __LINE__, "NULL != ptr1");
  if (rsp == nullptr) Assertion(unit, __LINE__, "NULL != ptr2");
  if (task == nullptr) Assertion(unit, __LINE__, "NULL != pTask");
  Trace(1, "Task Para Invalid\n");
  return false;
}

void SetLineObserver(LineObserver observer) { g_observer.store(observer); }

}  // namespace verdan
