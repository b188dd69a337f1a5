/*
 * Starts and ends the process log and announces the end of start-up. Atomic flags let the shutdown
 * and the start-up notice each run once.
 */
#include "VUDODebugLog.h"

#include <atomic>
#include <string>

#include "VUDOTrace.h"
#include "ZetoProcessLog.h"
#include "appproxy/AppProxyHost.h"

namespace VUDO_util {

namespace {
std::atomic<bool> g_finished{false};
std::atomic<bool> g_complete{false};
}  // namespace

int InitDebugLog(const char* name, int handle) {
  if (name == nullptr || *name == '\0') return -1;
  ZetoProcessLogStart(name, handle);
  return 0;
}

void FiniDebugLog() {
  if (g_finished.exchange(true)) return;
  appproxy::EndHostLines();
  ZetoProcessLogEnd();
}

void SwapSDMgrInst() {
  // exchange returns the earlier value, so only the first of several simultaneous callers
  // continues.
  if (g_complete.exchange(true)) return;
  GetDefaultDebugInterface()->TraceText(2, "start-up complete");
  appproxy::NotifyStartup();
}

bool IsStartupComplete() { return g_complete.load(); }

}  // namespace VUDO_util
