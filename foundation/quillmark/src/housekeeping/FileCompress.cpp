/*
 * Turns .log files into .log.gz files, either one by one from a shared queue or for a whole folder
 * at once. startCompress fills the queue and starts a LogTask that runs compressFiles, which hands
 * each path to compress and then lets moveMaxZipFile tidy up. compressLogDir goes round the queue
 * and gives a detached thread its own list. m_mutex guards the queue and the started flag, and is
 * released while a file is being compressed.
 */
#include "FileCompress.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "LogBackup.h"
#include "LogFileUtils.h"
#include "LogGlobal.h"
#include "LogProcess.h"
#include "StringUtils.h"
#include "ZetoOS.h"
#include "ZetoProcess.h"

namespace {
void Error(const std::string& text, const char* function) {
  if (!IsLogInitialised()) return;
  LogProcess::ForceLog("ulog", LOG_LEVEL_ERROR, text, LocationInfo("FileCompress.cpp", function, 0));
}
void Info(const std::string& text, const char* function) {
  if (!IsLogInitialised() || LogGlobal::getInstance()->getIntValue("ENABLE_ULOG") == 0) return;
  LogProcess::ForceLog("ulog", LOG_LEVEL_INFO, text, LocationInfo("FileCompress.cpp", function, 0));
}
// Only the final ".log" names the file's kind; a ".log" inside a folder name
// stays.
std::string StripLogSuffix(const std::string& path) {
  return endsWith(path, ".log") ? path.substr(0, path.size() - 4) : path;
}
}  // namespace

FileCompress* FileCompress::instance() {
  static FileCompress* fc = new FileCompress;
  return fc;
}

size_t FileCompress::pendingCount() {
  std::lock_guard<std::mutex> l(m_mutex);
  return m_listFiles.size();
}

bool FileCompress::isStarted() {
  std::lock_guard<std::mutex> l(m_mutex);
  return m_bStarted;
}

// An empty path queues nothing but can still start the task. The worker takes m_mutex for its
// first look at the queue, so a task activated here waits until this call lets go of the lock.
void FileCompress::startCompress(const std::string& path, bool queueOnly) {
  std::lock_guard<std::mutex> l(m_mutex);
  if (!path.empty()) m_listFiles.push_back(path);
  if (!queueOnly && !m_bStarted) {
    CompressPara* para = new CompressPara;
    para->setThis(this);
    Info("LogTask is used by class named CompressPara", "startCompress");
    LogTask* task =
        new LogTask(&FileCompress::compressFiles, para, "FileCompress::compressFiles", 4, LogTask::getThrMgr());
    if (task->activate() != 0) delete task;
    m_bStarted = true;
  }
}

void* FileCompress::compressFiles(void* param) {
  if (param == nullptr) {
    Error("The input param oComPara is NULL! [framestoreproc]:FileCompress::compressFiles", "compressFiles");
    return nullptr;
  }
  CompressPara* para = dynamic_cast<CompressPara*>(static_cast<LogTaskParamBase*>(param));
  if (para == nullptr) {
    Error("The oSubComPara is NULL! [framestoreproc]:FileCompress::compressFiles", "compressFiles");
    return nullptr;
  }
  FileCompress* self = para->getThis();
  if (self == nullptr) {
    Error("The pthis is NULL! [framestoreproc]:FileCompress::compressFiles", "compressFiles");
    return nullptr;
  }
  size_t n;
  {
    std::lock_guard<std::mutex> l(self->m_mutex);
    // The count is fixed up front so that a path put back after a failure waits for a later pass.
    // With a and b queued and a failing, the queue goes from a, b to b, a and ends as just a after
    // two rounds.
    n = self->m_listFiles.size();
  }
  if (n == 0) return nullptr;
  for (size_t i = 0; i < n; ++i) {
    if (ZetoIsExit()) return nullptr;
    std::string path;
    {
      std::lock_guard<std::mutex> l(self->m_mutex);
      if (self->m_listFiles.empty()) break;
      path = self->m_listFiles.front();
      self->m_listFiles.pop_front();
    }
    Info("before FileCompress::compress", "compressFiles");
    if (!compress(path)) {
      std::lock_guard<std::mutex> l(self->m_mutex);
      self->m_listFiles.push_back(path);
    }
    Info("after FileCompress::compress", "compressFiles");
  }
  if (ZetoIsExit()) return nullptr;
  Info("before moveMaxZipFile", "compressFiles");
  LogGlobal* g = LogGlobal::getInstance();
  moveMaxZipFile(new MoveZipPara{g->getDevLogRootPath(), static_cast<int>(g->getMaxZipFileNum())});
  Info("after moveMaxZipFile", "compressFiles");
  return nullptr;
}

bool FileCompress::compress(const std::string& path) { return compressFile(StripLogSuffix(path)); }

bool FileCompress::compressFile(const std::string& path) {
  const std::string source = path + ".log";
  // A source that is gone counts as done; returning false would make compressFiles put it back in
  // the queue.
  if (access(source.c_str(), F_OK) != 0) return true;
  std::ifstream in(source.c_str(), std::ios::in | std::ios::binary);
  if (!in.is_open()) {
    // Leave a mark in the file itself when it takes one, so whoever reads it
    // later sees why it stays uncompressed.
    std::ofstream mark(source.c_str(), std::ios::out | std::ios::app | std::ios::ate);
    if (mark.is_open()) {
      mark << "std::ifstream ofile(strPath.c_str()) failed" << '\n';
      mark.close();
    }
    Error("[compressFile]open file error." + source, "compressFile");
    return false;
  }
  const std::string target = source + ".gz";
  // A target left by an earlier failed attempt is read-only: remove it first.
  ::unlink(target.c_str());
  gzFile gz = gzopen(target.c_str(), "wb");
  if (gz == nullptr) return false;
  std::unique_ptr<char[]> buffer(new char[1024]);
  bool failed = false;
  // A short last read sets the stream's fail state, but its bytes are still written before the
  // loop ends: 2500 bytes arrive as 1023, 1023 and 454.
  while (in) {
    in.read(buffer.get(), 1023);
    std::streamsize got = in.gcount();
    if (got <= 0) break;
    if (gzwrite(gz, buffer.get(), static_cast<unsigned>(got)) == 0) failed = true;
  }
  // Plain end of file also sets failbit, so just badbit is taken as a read error.
  if (in.bad()) failed = true;
  std::string targetText = target;
  if (failed) {
    int err = 0;
    // gzerror needs the open handle, so its text is copied before gzclose frees it.
    const char* text = gzerror(gz, &err);
    if (text != nullptr && *text != '\0') targetText += std::string(" ") + text;
    Error(IntToString(err) + " [compressFile]gzip file error." + targetText, "compressFile");
  }
  // gzclose writes out what zlib still holds, so a full disk may not show up until here. It stands
  // first in the condition because it must run after an earlier failure as well.
  if (gzclose(gz) != Z_OK && !failed) {
    failed = true;
    Error("-1 [compressFile]gzip file error." + target, "compressFile");
  }
  in.close();
  if (failed) {
    // A partial target would hide the source's content: drop it, keep the source.
    ::unlink(target.c_str());
    return false;
  }
  chmod(target.c_str(), 0600);  // closed to other users, as every log is
  // The archive is complete by now, so a source that can't be removed is logged but does not count
  // as a failure.
  if (ZETO_OS::unlink(source.c_str(), "UTF-8") != 0)
    Error(" [compressFile]unlink file error." + source + " " + IntToString(errno), "compressFile");
  return true;
}

// Takes ownership of the list. The results of compressFile are ignored, so a failed file is not
// tried again here.
void* compressFiles_thrd(void* param) {
  std::unique_ptr<std::vector<std::string>> list(static_cast<std::vector<std::string>*>(param));
  if (!list) return nullptr;
  for (std::string& path : *list) {
    if (ZetoIsExit()) break;
    path = StripLogSuffix(path);
    FileCompress::compressFile(path);
  }
  list.reset();
  Info("compressFiles_thrd end", "compressFiles_thrd");
  return nullptr;
}

void compressLogDir(const std::string& dir) {
  auto* list = new std::vector<std::string>;
  // Names that don't end in .log are mostly passed over: for notes.txt, compressFile looks for
  // notes.txt.log and returns when that is missing.
  GetAllFiles(dir, FilterNotGz, *list, true);
  std::thread(compressFiles_thrd, list).detach();
}
