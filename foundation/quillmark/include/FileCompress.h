#pragma once
// Turns closed log files into gzip files in the background: a queue served by
// one task every 4 seconds, and a start-up pass over files of earlier runs.

#include <list>
#include <mutex>
#include <string>

#include "LogTask.h"

class FileCompress;

class CompressPara : public LogTaskParamBase {
 public:
  void setText(const std::string& text) override { m_strText = text; }
  FileCompress* getThis() const { return m_pThis; }
  void setThis(FileCompress* p) { m_pThis = p; }

 private:
  FileCompress* m_pThis = nullptr;
};

class FileCompress {
 public:
  static FileCompress* instance();
  // Queues the closed file; without queueOnly also starts the task (once).
  void startCompress(const std::string& path, bool queueOnly);
  static void* compressFiles(void* param);
  // true: compressed, or nothing to do.
  static bool compress(const std::string& path);
  // `path` without its final ".log".
  static bool compressFile(const std::string& path);
  size_t pendingCount();
  bool isStarted();

 private:
  std::mutex m_mutex;
  std::list<std::string> m_listFiles;
  bool m_bStarted = false;
};

// Compresses every ".log" file left in `dir` (and its backup folders) on a
// detached thread; returns at once.
void compressLogDir(const std::string& dir);
void* compressFiles_thrd(void* list);
