#include "MantleLog.h"

#include <atomic>

#include "LogProcess.h"
#include "MantleLogI.h"

namespace ns_mantlekit {

namespace {
std::atomic<LogObserver> g_observer{nullptr};
}

void SetLogObserver(LogObserver observer) { g_observer.store(observer); }

namespace detail {

void Log(int level, unsigned int code, const std::string& text, const LocationInfo& loc) {
  switch (level) {
    case LOG_LEVEL_TRACE:
      LogProcess::Trace(text, loc);
      break;
    case LOG_LEVEL_DEBUG:
      LogProcess::Debug(text, loc);
      break;
    case LOG_LEVEL_INFO:
      LogProcess::Info(text, loc);
      break;
    case LOG_LEVEL_WARN:
      LogProcess::Warn(text, loc);
      break;
    case LOG_LEVEL_FATAL:
      LogProcess::Fatal(code, text, loc);
      break;
    default:
      LogProcess::Error(code, text, loc);
      break;
  }
  if (LogObserver o = g_observer.load()) o(level, code, text);
}

}  // namespace detail
}  // namespace ns_mantlekit
