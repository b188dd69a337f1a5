#include "FiberDebug.h"

#include <atomic>
#include <cstdarg>

#include "VUDOTrace.h"

namespace {
std::atomic<VUDO_util::TEDebugInterface*> g_fiberDebug{nullptr};
}

VUDO_util::TEDebugInterface* GetFiberDebugInterface() {
  VUDO_util::TEDebugInterface* dbg = g_fiberDebug.load(std::memory_order_acquire);
  if (dbg != nullptr) return dbg;
  dbg = VUDO_util::GetDebugInterface("linkweave");
  if (dbg == nullptr) {
    VUDO_util::GetDefaultDebugInterface()->Trace(
        3, "GetFiberDebugInterface VUDO_util::GetDebugInterface linkweave return null");
    return nullptr;
  }
  g_fiberDebug.store(dbg, std::memory_order_release);
  return dbg;
}

void FiberTrace(int level, const char* fmt, ...) {
  VUDO_util::TEDebugInterface* dbg = GetFiberDebugInterface();
  if (dbg == nullptr) return;
  va_list args;
  va_start(args, fmt);
  dbg->VTrace(level, fmt, args);
  va_end(args);
}

void FiberTraceStep(const char* step, long code) {
  FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", step != nullptr ? step : "", static_cast<int>(code));
}
