#pragma once
// The debug task of a process: a command on one of its task managers with
// which another process of the install changes the trace threshold of a
// module while the process runs, and the start-up of the host utilities.
//
//   ZETO_DEBUG_LEVEL_CMD, answered with the text of every threshold set so
//   far ("<module> <level>\n" lines, name order). Body: the text
//   "<module> <level>" (level 0 off ... 4 debug) sets one threshold; an empty
//   body changes nothing. It changes the process's state, so only server
//   processes are served (a message of this process, or one whose service
//   token the transport verified); a user's request is refused. Error code
//   of the answer: 0, ZETO_ERR_CALLER_REFUSED (0x42005079) for a sender that
//   is no server process (nothing changed, nothing answered of the
//   thresholds), or ZETO_ERR_DECODE for any other body.
#include <cstdint>
#include <string>

namespace VUDO_util {

constexpr uint32_t ZETO_DEBUG_LEVEL_CMD = 0xC0F3;

// Serves ZETO_DEBUG_LEVEL_CMD on task manager `taskMgrId`: 0, or -1 when the
// process has no such task manager (traced).
int InitDebugTask(int taskMgrId);

// Applies a debug-level request body as the command does; false for a body
// that is not "<module> <level>" with a level 0..4 (nothing changed).
bool ApplyDebugLevel(const std::string& body, std::string& answer);

// Writes the text of an exception caught where it cannot be handled to the
// process log at error level, on the "exception" channel.
void WriteException(const char* text);

}  // namespace VUDO_util

// Start-up of the host utilities of a process: the debug switch that stops
// failed internal checks in the debugger, the default and "zeto" debug
// channels made, and the host's lines handed to the registered application
// proxy (AppProxy4Zeto.h), when there is one. True once done (a second call
// only sets the switch).
bool ZETOUtilInit(bool enableInt3);
