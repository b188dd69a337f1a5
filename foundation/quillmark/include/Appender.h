#pragma once
// The output ends of loggers: the console and the rotating log file.

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "LogEvent.h"

class Layout;
class FileWriter;

class PropertyHandler {
 public:
  virtual ~PropertyHandler() = default;
  virtual void setOption(const std::string& option, const std::string& value) = 0;
  virtual void activateOptions() = 0;
};

class Appender : public PropertyHandler {
 public:
  virtual void doAppend(const LogEvent* event) = 0;
  virtual std::string getName() = 0;
  virtual Layout* getLayout() = 0;
  virtual void setLayout(Layout* layout) = 0;
  virtual bool requiresLayout() = 0;
  virtual void close() = 0;
  virtual void append(const LogEvent* event) = 0;
};

class AppenderSkeleton : public Appender {
 public:
  AppenderSkeleton() = default;
  explicit AppenderSkeleton(Layout* layout) : m_pLayout(layout) {}
  ~AppenderSkeleton() override;
  void setOption(const std::string& option, const std::string& value) override;
  void activateOptions() override {}
  // Delivers under the appender's lock; exceptions do not escape.
  void doAppend(const LogEvent* event) override;
  std::string getName() override { return m_strName; }
  Layout* getLayout() override { return m_pLayout; }
  void setLayout(Layout* layout) override { m_pLayout = layout; }
  void setThreshold(unsigned int threshold);
  bool isAsSevereAsThreshold(int level);

 protected:
  // Shared with the appender's file writer, which a flush of all
  // writers may still hold when the appender goes.
  std::shared_ptr<std::recursive_mutex> m_pSharedLock = std::make_shared<std::recursive_mutex>();
  // Recursive only so that a delivery that logs about itself on this thread
  // cannot deadlock; re-entry is prevented by the logger.
  std::recursive_mutex& m_lock = *m_pSharedLock;
  Layout* m_pLayout = nullptr;
  std::string m_strName;
  unsigned int m_nThreshold = 1;
  bool m_bColsed = false;
};

class ConsoleAppender : public AppenderSkeleton {
 public:
  ConsoleAppender() = default;
  explicit ConsoleAppender(Layout* layout) : AppenderSkeleton(layout) {}
  ~ConsoleAppender() override;
  bool requiresLayout() override { return true; }
  void close() override {}
  void append(const LogEvent* event) override;
};

class FileAppender : public AppenderSkeleton {
 public:
  explicit FileAppender(Layout* layout);
  FileAppender(Layout* layout, const std::string& fileName);
  FileAppender(Layout* layout, const std::string& fileName, bool bufferedWrite);
  ~FileAppender() override;

  void setOption(const std::string&, const std::string&) override {}
  void activateOptions() override {}
  bool requiresLayout() override { return true; }
  void close() override;
  void append(const LogEvent* event) override;

  void setDevLogLevel(unsigned int level);
  void setMaxFileNum(uint64_t n);
  void setMaxFileSize(uint64_t n);
  void setMaxZipFileNum(uint64_t n);
  void setFile(const std::string& fileName, bool bufferedWrite);
  void setLogDir(const std::string& dir);
  std::string getCurFilePath();
  unsigned int getDevLogLevel() const { return m_nDevLogLevel; }

 private:
  void openFile();
  void rollOver(unsigned int count);
  // A path of the form dir + base + "_" + YYYYMMDD_hhmmss + ".log" that no
  // earlier opening of this appender used and no file holds.
  std::string nextPath(int64_t& stamp);
  std::string openNextStream();
  // The layout's header into a file just opened, ahead of the lines the
  // writer still holds.
  void writeHeader();

  unsigned int m_nDevLogLevel = 9;
  std::string m_strLogDir;
  std::string m_strFileName;
  uint64_t m_nMaxFileSize = 2097152;
  uint64_t m_nMaxFileNum = 10;
  uint64_t m_nMaxZipFileNum = 10;
  bool m_bBufferedWrite = true;
  std::string m_strCurFilePath;
  uint64_t m_nFileSize = 0;
  unsigned int m_nRollCount = 0;
  bool m_bUseGlobalName = true;
  std::string m_strPending;
  std::ofstream m_stream;
  FileWriter* m_pWriter = nullptr;
  int64_t m_nLastStamp = 0;
};
