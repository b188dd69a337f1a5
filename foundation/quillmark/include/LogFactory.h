#pragma once
// Owns every logger of the process and picks the logger of a line: the
// process log, a named log, or the log of the calling task's module.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class Log;
class FileAppender;

class LogFactory {
 public:
  static LogFactory* getInstance();
  // The calling task's module log when module splitting applies, else the
  // process log.
  static Log* getLog();
  // The log of that name, made on first request; null: getLog().
  static Log* getLog(const char* name);
  Log* getProcessLog();
  Log* findOrCreateLog(const char* name);
  FileAppender* createAppender(const char* name);
  virtual ~LogFactory();

 private:
  LogFactory();
  std::map<std::string, Log*> m_mapLogs;
  std::mutex m_lock;
};

class CModuleSpliter {
 public:
  static CModuleSpliter* getInstance();
  void initial();
  void splitModules(const std::string& processName, const char* value);
  static void splitString(std::vector<std::string>& out, const char* text, char separator);
  std::string getFileName(int moduleId);
  std::string getModuleOfFile(const std::string& path);
  void groupFilesByModule(std::vector<std::string>& names, std::map<std::string, std::vector<std::string>>& groups);
  bool isSplit() const { return m_bSplit.load(std::memory_order_acquire); }

 private:
  CModuleSpliter() = default;
  std::map<int, std::string> m_mapModules;
  std::atomic<bool> m_bSplit{false};
};
