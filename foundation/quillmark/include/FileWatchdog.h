/*
 * Splits file watching into a base that holds the file name, the last modification time and the
 * run count, and a subclass that decides what a change means. The base leaves onFileChanged pure,
 * so only a subclass can be created; PropertyWatchdog adds a list of listeners with its own lock.
 */
#pragma once
// Watches the logging configuration file every 60 seconds; the same thread
// runs expiry, the stdout rotation check and registered watch functions.

#include <cstdint>
#include <list>
#include <shared_mutex>
#include <string>

#include "LogTask.h"

class LogGlobalListener;
class FileWatchdog;

class WatchPara : public LogTaskParamBase {
 public:
  void setText(const std::string& text) override { m_strText = text; }
  FileWatchdog* m_pWatchdog = nullptr;
  LogTask* m_pTask = nullptr;
  std::string m_strLogDir;
  int m_nReserveDay = 0;
};

class FileWatchdog {
 public:
  static const int CYCLE_DEFAULT = 4;
  explicit FileWatchdog(const char* fileName);
  virtual ~FileWatchdog();

  void start(const std::string& logDir, int reserveDay);
  void checkAndConfigure();
  // Static, so the watchdog has to come in through the untyped parameter; functions given to
  // addWatchTask have the same form.
  static void* static_run(void* param);
  static void addWatchTask(void* (*fn)(void*));
  virtual void onFileChanged() = 0;
  const std::string& getFileName() const { return m_strFileName; }
  bool isInterrupted() const { return m_bInterrupted; }

 protected:
  std::string m_strFileName;
  int64_t m_nLastModified = 0;
  bool m_bWarnedAlready = false;
  volatile bool m_bInterrupted = false;
  int m_nCycle = CYCLE_DEFAULT;
  int m_nRunCount = 0;
};

class PropertyWatchdog : public FileWatchdog {
 public:
  explicit PropertyWatchdog(const char* fileName) : FileWatchdog(fileName) {}
  ~PropertyWatchdog() override = default;
  void onFileChanged() override;
  void addListener(LogGlobalListener* listener);
  void removeListener(LogGlobalListener* listener);

 private:
  std::shared_mutex m_listenerLock;
  // Plain pointers: destroying the watchdog does not delete the listeners.
  std::list<LogGlobalListener*> m_listeners;
};
