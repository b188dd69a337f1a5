#pragma once
// The host utilities' side of the application proxy (AppProxy4Zeto.h): the
// calls the start-up, debug-task and debug-log code make on it.
#include <string>

namespace VUDO_util {
namespace appproxy {

// Tells the registered proxy the host utilities are started and, unless it
// declines, sends the host log lines to it. Once per process; false when
// there is no proxy.
bool StartHostLines();
// Start-up is over.
void NotifyStartup();
// A module's trace threshold was set.
void NotifyDebugLevel(const std::string& module, int level);
// The process log is about to close: the proxy is told, host lines go back
// to standard error.
void EndHostLines();

}  // namespace appproxy
}  // namespace VUDO_util
