#pragma once
// One log line on its way from a logger to its appenders.

#include <sys/time.h>

#include <memory>
#include <string>
#include <vector>

#include "LocationInfo.h"
#include "LogLevel.h"

// Context of the logging thread taken along with an error-level line, so that
// the line shows it also when another thread formats it.
struct LogEventContext {
  std::string operInfo, resInfo, devInfo;
  std::vector<std::string> contextEntries;  // newest first
  std::vector<std::string> callStack;       // newest first
};

class LogEvent {
 public:
  LogEvent(const std::string& loggerName, EN_LOG_LEVEL level, const std::string& message, const LocationInfo& location);
  LogEvent(const LogEvent& other);
  LogEvent(LogEvent&& other) noexcept = default;
  LogEvent& operator=(const LogEvent& other);

  const char* getLevelName() const;
  // Takes the logging thread's Oper/Res/Dev values and, with consumeStacks,
  // its context stack (down to the scope marker) and call stack, consuming
  // them.
  void captureContext(bool consumeStacks = true);

  unsigned int m_nLevel;
  struct timeval m_time;  // wall clock; -1 s when it cannot be read
  LocationInfo m_location;
  int m_nThreadId;
  std::string m_strLoggerName;
  std::string m_strMessage;
  std::unique_ptr<LogEventContext> m_pContext;
};

// The OS id of the calling thread.
int LogGetThreadId();

// While one lives on a thread, the events that thread builds take its time
// and thread id instead of the current ones: a line kept back and written
// later keeps the moment and the thread it was logged at.
class LogEventOrigin {
 public:
  LogEventOrigin(const struct timeval& time, int threadId);
  ~LogEventOrigin();
  LogEventOrigin(const LogEventOrigin&) = delete;
  LogEventOrigin& operator=(const LogEventOrigin&) = delete;

  // The innermost origin of the calling thread, or null.
  static const LogEventOrigin* current();
  const struct timeval m_time;
  const int m_nThreadId;

 private:
  const LogEventOrigin* m_pOuter;
};
