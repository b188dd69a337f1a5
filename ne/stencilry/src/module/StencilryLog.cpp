// The module's debug channel.
#include "StencilryLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "TemplateIdGenerator.h"
#include "VUDOTrace.h"

namespace stencilry {

VUDO_util::TEDebugInterface* GetStencilryDebugInterface() {
  static std::atomic<VUDO_util::TEDebugInterface*> channel{nullptr};
  VUDO_util::TEDebugInterface* c = channel.load();
  if (c == nullptr) {
    c = VUDO_util::GetDebugInterface("stencilry");
    if (c == nullptr) {
      VUDO_util::TETrace("VUDO_util::GetDebugInterface is null");
      LogAssert("debuginfo", 23, "NULL != pDbgLog");
      return VUDO_util::GetDefaultDebugInterface();
    }
    channel.store(c);
  }
  return c;
}

namespace {
std::atomic<LogSink> g_sink{nullptr};
}

void SetLogSink(LogSink sink) { g_sink.store(sink); }

void Log(int level, const char* fmt, ...) {
  VUDO_util::TEDebugInterface* c = GetStencilryDebugInterface();
  va_list ap;
  va_start(ap, fmt);
  if (LogSink sink = g_sink.load()) {
    va_list copy;
    va_copy(copy, ap);
    char buf[2048];
    std::vsnprintf(buf, sizeof buf, fmt, copy);
    va_end(copy);
    sink(level, buf);
  }
  c->VTrace(level, fmt, ap);
  va_end(ap);
}

void LogError(const char* context, long long code) {
  Log(1, "stencilry [IMPLEMENT ERROR]%s, errCode(%d).\n", context, static_cast<int>(code));
}

void LogAssert(const char* file, int line, const char* expression) {
  VUDO_util::GetDefaultDebugInterface()->Trace(1, "ASSERT: file %s, line %d assertion failed for '%s'.\n", file, line,
                                               expression);
}

TemplateIdGenerator& TemplateIdGenerator::Instance() {
  static TemplateIdGenerator* g = new TemplateIdGenerator(0);  // lives until the process ends
  return *g;
}

}  // namespace stencilry
