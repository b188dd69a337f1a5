/*
 * Builds the record of one log line: level, time, thread, logger name, masked message and
 * location. Time and thread normally come from the constructing thread, but while a LogEventOrigin
 * is alive on that thread, its values are used instead. captureContext then adds the context that
 * LogContext holds for the calling thread, so it has to run on the thread whose context is wanted.
 */
#include "LogEvent.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "LogContext.h"
#include "ZetoUrlForLog.h"

const char* GetLogLevelName(int level) {
  switch (level) {
    case 1:
      return "Trace";
    case 2:
      return "Debug";
    case 3:
      return "Info ";
    case 4:
      return "Warn ";
    case 5:
      return "Error";
    case 6:
      return "Fatal";
    case 7:
      return "Fixme";
    case 8:
      return "Expand";
    default:
      return "Custom";
  }
}

int LogGetThreadId() {
  // Cached per thread, so the system call is made once for each thread rather than for each event.
  thread_local int tid = static_cast<int>(syscall(SYS_gettid));
  return tid;
}

namespace {
thread_local const LogEventOrigin* t_origin = nullptr;
}

// Origins nest: each one remembers the one it hides and its destructor restores it. They must
// therefore be destroyed in reverse order of creation, on the thread that created them, as scoped
// objects are.
LogEventOrigin::LogEventOrigin(const struct timeval& time, int threadId)
    : m_time(time), m_nThreadId(threadId), m_pOuter(t_origin) {
  t_origin = this;
}

LogEventOrigin::~LogEventOrigin() { t_origin = m_pOuter; }

const LogEventOrigin* LogEventOrigin::current() { return t_origin; }

LogEvent::LogEvent(const std::string& loggerName, EN_LOG_LEVEL level, const std::string& message,
                   const LocationInfo& location)
    : m_nLevel(static_cast<unsigned int>(level)),
      m_location(location),
      m_nThreadId(LogGetThreadId()),
      m_strLoggerName(loggerName),
      m_strMessage(message) {
  ZetoMaskUrlsInText(m_strMessage);  // no line shows the password of a URL it names
  if (const LogEventOrigin* origin = t_origin) {
    m_time = origin->m_time;
    m_nThreadId = origin->m_nThreadId;
  } else if (gettimeofday(&m_time, nullptr) != 0) {
    // A failed clock read is recorded as second -1.
    m_time.tv_sec = -1;
    m_time.tv_usec = 0;
  }
}

LogEvent::LogEvent(const LogEvent& other)
    : m_nLevel(other.m_nLevel),
      m_time(other.m_time),
      m_location(other.m_location),
      m_nThreadId(other.m_nThreadId),
      m_strLoggerName(other.m_strLoggerName),
      m_strMessage(other.m_strMessage),
      m_pContext(other.m_pContext ? new LogEventContext(*other.m_pContext) : nullptr) {}

LogEvent& LogEvent::operator=(const LogEvent& other) {
  if (this == &other) return *this;
  m_nLevel = other.m_nLevel;
  m_time = other.m_time;
  m_location = other.m_location;
  m_nThreadId = other.m_nThreadId;
  m_strLoggerName = other.m_strLoggerName;
  m_strMessage = other.m_strMessage;
  m_pContext.reset(other.m_pContext ? new LogEventContext(*other.m_pContext) : nullptr);
  return *this;
}

const char* LogEvent::getLevelName() const { return GetLogLevelName(static_cast<int>(m_nLevel)); }

void LogEvent::captureContext(bool consumeStacks) {
  std::unique_ptr<LogEventContext> c(new LogEventContext);
  c->operInfo = LogContext::get("OperInfo");
  c->resInfo = LogContext::get("ResInfo");
  c->devInfo = LogContext::get("DevInfo");
  // Without consumption the stacks stay untouched and the event carries the three named values
  // only.
  if (!consumeStacks) {
    m_pContext = std::move(c);
    return;
  }
  if (!LogContext::isContextEmpty()) {
    std::string entry;
    while (LogContext::popContext(entry)) {
      // The marker is removed but not recorded, and what lies below it stays. With a, marker, b, c
      // pushed in that order, the event gets c, b and the stack keeps a.
      if (entry == LOG_CONTEXT_MARKER) break;
      c->contextEntries.push_back(entry);
    }
  }
  if (!LogContext::isCallStackEmpty()) {
    std::string entry;
    while (LogContext::popCallStack(entry)) c->callStack.push_back(entry);
  }
  m_pContext = std::move(c);
}
