#include <atomic>

#include "ZetoAdapter.h"

namespace {
std::atomic<TraceHexDataCBFunc> g_traceFunc{nullptr};
}

void RegisterTraceHexDataCBFunc(TraceHexDataCBFunc func) { g_traceFunc.store(func); }

void TraceHexData(const char* data, int length, int type, unsigned long arg) {
  TraceHexDataCBFunc f = g_traceFunc.load();
  if (f != nullptr) f(data, length, type, arg);
}
