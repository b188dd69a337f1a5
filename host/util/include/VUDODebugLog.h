#pragma once
// The process log of a service process as the host debug log: started under
// the process's name, ended (flushed and closed) before the process exits,
// and told when start-up is over.

namespace VUDO_util {

// Starts the process log under that name (a path is reduced to its file name)
// and process handle. 0, or -1 for a null or empty name.
int InitDebugLog(const char* name, int handle);
// Writes out the process log and ends its writer threads (the log started
// by InitDebugLog or by the logging library itself); the first call does it,
// later ones nothing. Lines logged after it may be lost. The process log is
// the one the logging library installs beneath the host (ZetoProcessLog.h).
void FiniDebugLog();
// Marks the end of start-up: the debug channels log "start-up complete" once
// and IsStartupComplete answers true from then on. Repeated calls do nothing.
void SwapSDMgrInst();
bool IsStartupComplete();

}  // namespace VUDO_util
