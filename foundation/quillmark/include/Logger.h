#pragma once
// A named sink: builds the event of a line, holds lines below its level back
// for backdating, and hands the rest to the process-wide worker thread.

#include <sys/time.h>

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "LocationInfo.h"
#include "LogEvent.h"
#include "LogGlobalListener.h"
#include "LogLevel.h"

class AppenderSkeleton;
class Logger;

class Log {
 public:
  virtual ~Log() = default;
  virtual bool isTraceEnabled() = 0;
  virtual bool isDebugEnabled() = 0;
  virtual bool isInfoEnabled() = 0;
  virtual bool isWarnEnabled() = 0;
  virtual bool isErrorEnabled() = 0;
  virtual bool isFatalEnabled() = 0;
  virtual bool isBelowLevel(int level) = 0;
#define LOG_LEVEL_FORMS(Name)                                            \
  virtual void Name(const char* text) = 0;                               \
  virtual void Name(const char* text, const LocationInfo& location) = 0; \
  virtual void Name(const std::string& text) = 0;                        \
  virtual void Name(const std::string& text, const LocationInfo& location) = 0;
  LOG_LEVEL_FORMS(Trace)
  LOG_LEVEL_FORMS(Debug)
  LOG_LEVEL_FORMS(Info)
  LOG_LEVEL_FORMS(Warn)
  LOG_LEVEL_FORMS(Error)
  LOG_LEVEL_FORMS(Fatal)
#undef LOG_LEVEL_FORMS
  virtual void LogAt(EN_LOG_LEVEL level, const char* text) = 0;
  virtual void LogAt(EN_LOG_LEVEL level, const char* text, const LocationInfo& location) = 0;
  virtual void LogAt(EN_LOG_LEVEL level, const std::string& text) = 0;
  virtual void LogAt(EN_LOG_LEVEL level, const std::string& text, const LocationInfo& location) = 0;
  virtual void ProcessBackdate() = 0;
  virtual void ThreadBackdate() = 0;
  virtual void setLevel(unsigned int level) = 0;
  virtual unsigned int getLevel() = 0;
  virtual void setBufferNum(int count) = 0;
  virtual unsigned int getBufferNum() = 0;
  virtual void addAppender(AppenderSkeleton* appender) = 0;
};

class LogerListener : public LogGlobalListener {
 public:
  explicit LogerListener(Logger* logger) : m_pLogger(logger) {}
  void beforeReload() override {}
  void afterReload() override;

 private:
  Logger* m_pLogger;
};

class Logger : public Log {
 public:
  Logger(const char* name, unsigned int level);
  ~Logger() override;

  bool isTraceEnabled() override { return level() < 2; }
  bool isDebugEnabled() override { return level() < 3; }
  bool isInfoEnabled() override { return level() < 4; }
  bool isWarnEnabled() override { return level() < 5; }
  bool isErrorEnabled() override { return level() < 6; }
  bool isFatalEnabled() override { return level() < 9; }
  bool isBelowLevel(int level) override { return this->level() > level; }

#define LOGGER_LEVEL_FORMS(Name, Level)                                                                      \
  void Name(const char* text) override {                                                                     \
    _log(Level, text != nullptr ? text : "", LocationInfo::getLocationUnavailable());                        \
  }                                                                                                          \
  void Name(const char* text, const LocationInfo& location) override {                                       \
    _log(Level, text != nullptr ? text : "", location);                                                      \
  }                                                                                                          \
  void Name(const std::string& text) override { _log(Level, text, LocationInfo::getLocationUnavailable()); } \
  void Name(const std::string& text, const LocationInfo& location) override { _log(Level, text, location); }
  LOGGER_LEVEL_FORMS(Trace, LOG_LEVEL_TRACE)
  LOGGER_LEVEL_FORMS(Debug, LOG_LEVEL_DEBUG)
  LOGGER_LEVEL_FORMS(Info, LOG_LEVEL_INFO)
  LOGGER_LEVEL_FORMS(Warn, LOG_LEVEL_WARN)
  LOGGER_LEVEL_FORMS(Error, LOG_LEVEL_ERROR)
  LOGGER_LEVEL_FORMS(Fatal, LOG_LEVEL_FATAL)
#undef LOGGER_LEVEL_FORMS
  void LogAt(EN_LOG_LEVEL level, const char* text) override {
    _log(level, text != nullptr ? text : "", LocationInfo::getLocationUnavailable());
  }
  void LogAt(EN_LOG_LEVEL level, const char* text, const LocationInfo& location) override {
    _log(level, text != nullptr ? text : "", location);
  }
  void LogAt(EN_LOG_LEVEL level, const std::string& text) override {
    _log(level, text, LocationInfo::getLocationUnavailable());
  }
  void LogAt(EN_LOG_LEVEL level, const std::string& text, const LocationInfo& location) override {
    _log(level, text, location);
  }
  void ProcessBackdate() override;
  void ThreadBackdate() override;
  void setLevel(unsigned int level) override;
  unsigned int getLevel() override { return static_cast<unsigned int>(m_nLevel); }
  void setBufferNum(int count) override;
  unsigned int getBufferNum() override;
  void addAppender(AppenderSkeleton* appender) override;

  void _log(EN_LOG_LEVEL level, const std::string& text, const LocationInfo& location);
  // Queues, holds or writes one line; the event is taken over (moved from).
  void DealEvent(LogEvent& event);
  void OutPutEvent(const LogEvent& event);
  const std::string& getName() const { return m_strLoggerName; }
  // The time whose date was seen last (the date marker compares against it).
  void setLastDate(const struct timeval& time);
  size_t backdateCount();

 private:
  int level();

  int m_nLevel;
  int m_nBufferNum;
  std::shared_mutex m_levelLock;
  struct timeval m_tLastDate;
  std::mutex m_dateLock;
  std::string m_strLoggerName;
  std::shared_mutex m_appenderLock;
  std::mutex m_backdateMutex;
  std::mutex m_pendingMutex;
  std::vector<LogEvent> m_vecPending;
  std::list<LogEvent> m_listBackdate;
  std::vector<AppenderSkeleton*> m_vecAppenders;
  std::atomic<bool> m_bBuffered;
  LogerListener* m_pListener;
};

// The process-wide hand-over of lines to the worker thread.
struct CBloodEntry {
  Logger* logger;
  LogEvent* event;
};

class CBloodFactory {
 public:
  using Queue = std::list<CBloodEntry>;
  static Queue* getQueue();
  static void enqueue(Queue* queue, Logger* logger, LogEvent* event);
  static void* HardWorkerEntry(void* param);
  static void shutdown();
  // Writes out everything queued and flushes every file writer.
  static void finalFlush();
  // Queued entries now (for tests and the benchmark).
  static size_t queuedCount();
  // Entries handed over and not yet written: queued, or being written.
  static size_t pendingCount();
  // True once the hand-over has closed; lines are then written directly.
  static bool isClosed();
  // Takes the entries of one logger off the queue, in their order.
  static std::vector<LogEvent*> takeEntriesOf(Logger* logger);
};

// Lines logged through the entry points from inside an appender's delivery
// (the library's own diagnostics) are kept as calls and made later, outside
// every lock of the library: by the next entry point call, the worker's next
// pass or the final flush.
bool LogInDelivery();
void LogDeferCall(std::function<void()> call);
void LogReplayDeferredCalls();

// Drains the queue: worker mode takes the lock per entry; drain mode expects
// the caller to hold the hand-over lock. A full drain writes every entry.
void CarryLog(CBloodFactory::Queue* queue, bool workerMode, bool fullDrain = false);
