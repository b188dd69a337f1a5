#pragma once
// Process-wide debugging switches that a module's configuration sets and the
// code of the modules reads: stop in the debugger on a failed internal check
// (off unless set), write trace lines (on) and write ASN.1 message traces
// (on). Plain flags, read and written atomically.

#include <atomic>

namespace VUDO_util {

extern std::atomic<bool> g_bEnableInt3;
extern std::atomic<bool> g_bEnableLog;
extern std::atomic<bool> g_bEnableAsnLog;

}  // namespace VUDO_util
