#pragma once
// The process log as the host layer writes to it. The host sits beneath the
// system's logging library: that library installs itself here when it is
// loaded (ZetoProcessLogInstall). Until then, and in a process without it,
// lines go to the host log (ZetoHostLog.h) under their place's name, and
// starting or ending the process log does nothing.

#include <string>

// The levels of the process log, most severe first.
enum ZetoProcessLogLevel {
  ZETO_PLOG_ERROR = 0,
  ZETO_PLOG_WARN = 1,
  ZETO_PLOG_INFO = 2,
  ZETO_PLOG_DEBUG = 3,
};

struct ZetoProcessLogHooks {
  // One line at its place: the file and the function (either may be null;
  // both null: the place is unknown) and the line number.
  void (*write)(int level, const std::string& text, const char* file, const char* function, int line);
  // Whether lines of the level are written.
  bool (*enabled)(int level);
  // Starts the process log under the process's name (a path is reduced to its
  // file name) and handle.
  void (*start)(const char* name, int handle);
  // Writes out the process log and ends its writer threads.
  void (*end)();
};

// Installs the hooks (kept, not copied: they must outlive every call). Null
// goes back to the host log.
void ZetoProcessLogInstall(const ZetoProcessLogHooks* hooks);

void ZetoProcessLogWrite(int level, const std::string& text, const char* file = nullptr,
                         const char* function = nullptr, int line = 0);
bool ZetoProcessLogEnabled(int level);
void ZetoProcessLogStart(const char* name, int handle);
void ZetoProcessLogEnd();

// Ends the process with `status` without running static destructors (as
// _exit does), once the process log is written out (ZetoProcessLogEnd) and
// standard output and error are flushed: what the process logged before,
// also just before, reaches its files. The writing out is given at most
// five seconds; a log that has not finished by then is left as it is.
[[noreturn]] void ZetoProcessLogExit(int status);
