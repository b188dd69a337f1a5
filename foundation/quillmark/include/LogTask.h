#pragma once
// The library's periodic thread: calls an entry function again and again with
// a fixed pause, and ends promptly when the library shuts its threads down or
// the host reports that the process is exiting. Pauses are measured on the
// host clock (ZetoClock.h), so tests can advance them.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <string>

#include "LogLevel.h"

class LogTaskParamBase {
 public:
  LogTaskParamBase() = default;
  LogTaskParamBase(const LogTaskParamBase& other) = default;
  virtual ~LogTaskParamBase() = default;
  virtual void setText(const std::string& text) = 0;

 protected:
  std::string m_strText;
};

class LogThreadManager;

class LogTask {
 public:
  using Entry = void* (*)(void*);
  // interval: seconds before each run; 0 runs once at once; negative never.
  LogTask(Entry entry, LogTaskParamBase* param, const char* name, int interval, LogThreadManager* mgr);
  virtual ~LogTask();
  LogTask(const LogTask&) = delete;
  LogTask& operator=(const LogTask&) = delete;

  // Starts the thread on the task's thread manager. 0, or -1 when it is
  // already started or the manager is closed.
  int activate();
  // Waits until the thread has ended.
  void wait();
  virtual bool is_exit();
  // The same exit test, its pause ending also after `realLimit` of real time
  // (a test clock that nobody moves cannot hold it longer).
  bool is_exit_bounded(std::chrono::steady_clock::duration realLimit);
  int svc();

  static LogThreadManager* getThrMgr();
  // Stops and joins every thread of the library's manager.
  static void shutdownAllThread();
  static void writelog(std::string& text, EN_LOG_LEVEL level);
  // True once shutdownAllThread has begun.
  static bool isShuttingDown();

 private:
  friend class LogThreadManager;
  bool ExitTest(const std::chrono::steady_clock::time_point* realDeadline);
  Entry m_pEntry;
  LogTaskParamBase* m_pParam;
  const char* m_pName;
  int m_nInterval;
  LogThreadManager* m_pMgr;
  void* m_pThread = nullptr;
  // Waited on (with the library's thread mutex) while the task pauses: a
  // shutdown or a clock step reaches it through the list of pausing tasks.
  std::condition_variable m_cond;
};
