/*
 * Delivers log events as text to the console or to a rolling log file. doAppend is the way in: it
 * holds the appender's lock around the virtual append, which has the layout format the line. For
 * files, append first rolls over if the current file has grown too big, parks lines while no file
 * name is known, opens the file at the first line that has one, and hands text to a FileWriter
 * that writes into m_stream. rollOver reuses the same stream and writer for the next file and
 * passes the old one to FileCompress.
 */
#include "Appender.h"

#include <sys/stat.h>

#include <cstdio>

#include "FileCompress.h"
#include "FileWriter.h"
#include "Layout.h"
#include "LogDiagnosis.h"
#include "LogGlobal.h"
#include "LogProcess.h"
#include "LogText.h"
#include "StringUtils.h"

// The layout is only forgotten here; the derived destructors, which run earlier, have deleted it.
AppenderSkeleton::~AppenderSkeleton() {
  m_bColsed = true;
  m_pLayout = nullptr;
}

void AppenderSkeleton::setOption(const std::string& option, const std::string& value) {
  if (equalsIgnoreCase(option, "THRESHOLD")) setThreshold(static_cast<unsigned int>(StringToInt(value)));
}

void AppenderSkeleton::setThreshold(unsigned int threshold) {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  m_nThreshold = threshold;
}

// Level 0 passes whatever the threshold. With a threshold of 4, level 3 fails while 4 and 5 pass.
bool AppenderSkeleton::isAsSevereAsThreshold(int level) {
  return level == 0 || static_cast<int>(m_nThreshold) <= level;
}

// The lock is held through append, so its size count, pending text and stream are changed by one
// thread at a time.
void AppenderSkeleton::doAppend(const LogEvent* event) {
  std::unique_lock<std::recursive_mutex> l(m_lock);
  if (m_bColsed) {
    LogDiagnosis::warn("appender [" + m_strName + "] is closed.\n");
    l.unlock();
    FrameTrace("[doAppend]: m_bColsed. no logging!!!");
    return;
  }
  // An exception must not leave here: Logger::OutPutEvent would skip the remaining appenders, and
  // CarryLog would not reach the line that lowers inFlight, for which takeEntriesOf waits.
  try {
    append(event);
  } catch (...) {
    FrameTrace("[doAppend]: catch a execpiton");
  }
}

ConsoleAppender::~ConsoleAppender() { delete m_pLayout; }

void ConsoleAppender::append(const LogEvent* event) {
  if (m_pLayout == nullptr || event == nullptr) return;
  std::string line;
  m_pLayout->format(line, event);
  fwrite(line.data(), 1, line.size(), stdout);
}

FileAppender::FileAppender(Layout* layout) : AppenderSkeleton(layout) {}
FileAppender::FileAppender(Layout* layout, const std::string& fileName) : AppenderSkeleton(layout) {
  m_strFileName = fileName;
  m_strName = fileName;
}
FileAppender::FileAppender(Layout* layout, const std::string& fileName, bool bufferedWrite) : AppenderSkeleton(layout) {
  m_strFileName = fileName;
  m_strName = fileName;
  m_bBufferedWrite = bufferedWrite;
}

// close takes m_lock again under the one held here, which works because the mutex is recursive.
FileAppender::~FileAppender() {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  close();
  delete m_pLayout;
  m_pLayout = nullptr;
  m_bColsed = true;
}

void FileAppender::close() {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  // The writer goes first because its destructor still writes buffered text and the closing line
  // into m_stream. It normally closes the stream too, so the test below finds it closed.
  delete m_pWriter;
  m_pWriter = nullptr;
  if (m_stream.is_open()) {
    m_stream.close();
    if (m_stream.fail()) m_stream.setstate(std::ios::failbit);
  }
}

// Each generated setter takes m_lock, so a value can't change in the middle of an append.
#define LOCKED_SETTER(fn, type, field)               \
  void FileAppender::fn(type v) {                    \
    std::lock_guard<std::recursive_mutex> l(m_lock); \
    field = v;                                       \
  }
LOCKED_SETTER(setDevLogLevel, unsigned int, m_nDevLogLevel)
LOCKED_SETTER(setMaxFileNum, uint64_t, m_nMaxFileNum)
LOCKED_SETTER(setMaxFileSize, uint64_t, m_nMaxFileSize)
LOCKED_SETTER(setMaxZipFileNum, uint64_t, m_nMaxZipFileNum)
LOCKED_SETTER(setLogDir, const std::string&, m_strLogDir)
#undef LOCKED_SETTER

void FileAppender::setFile(const std::string& fileName, bool bufferedWrite) {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  // Only the name is stored: a file already open stays in use, and the new name counts from the
  // next opening.
  m_strFileName = fileName;
  m_bBufferedWrite = bufferedWrite;
}

std::string FileAppender::getCurFilePath() {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  return m_strCurFilePath;
}

void FileAppender::append(const LogEvent* event) {
  if (event == nullptr) return;
  if (m_pLayout == nullptr) {
    FrameTrace("[append]: m_pLayout pointer is Null. no logging!!!!");
    LogDiagnosis::warn("m_pLayout pointer is Null.");
    return;
  }
  // The size is tested before the new line is added, so a file can pass the limit by one line:
  // with a limit of 1000 and 990 counted, a line of 50 still goes in (1040) and the next one
  // rolls.
  if (m_nFileSize > static_cast<uint64_t>(LogGlobal::getInstance()->getMaxFileSize())) {
    ++m_nRollCount;
    rollOver(m_nRollCount);
    // rollOver returns early without a writer, leaving the count as it was; resetting it here
    // keeps the next line from trying again at once.
    m_nFileSize = 0;
  }
  std::string line;
  m_pLayout->format(line, event);
  m_nFileSize += line.size();
  if (m_strFileName.empty() && m_bUseGlobalName) m_strFileName = LogGlobal::getInstance()->getLogFileName();
  if (m_strFileName.empty()) {
    FrameTrace("[append]: m_strFileName is empty. no logging!!!!");
    // Whole lines are dropped from the front until at most 8192 bytes remain: 8200 bytes with a
    // first line of 60 become 8140. The new line is added afterwards, so the text may end above
    // the bound.
    while (m_strPending.size() > 8192) {
      size_t nl = m_strPending.find('\n');
      if (nl == std::string::npos)
        m_strPending.clear();
      else
        m_strPending.erase(0, nl + 1);
      FrameTrace("[append]: buffer is full, erase some log.");
      LogDiagnosis::warn("buffer is full, erase some log.");
    }
    m_strPending += line;
    return;
  }
  // A file that could not be opened is tried again, under a new name, with
  // every line; the writer keeps the lines until one opens.
  if (!m_stream.is_open()) openFile();
  if (m_pWriter == nullptr) {
    FrameTrace("[append]: no file is opened. no logging!!!!");
    LogDiagnosis::warn("Not File is opened.");
    return;
  }
  // Parked lines are older than the current one and go out first to keep the order.
  if (!m_strPending.empty()) {
    m_pWriter->write(m_strPending);
    m_strPending.clear();
    m_bUseGlobalName = false;
  }
  m_pWriter->write(line);
  // Level 5 and above reaches the file at once, as does the date marker that Logger::_log sends
  // with level 10. Other buffered lines wait for the writer's size or time limit.
  if (static_cast<int>(event->m_nLevel) >= 5 || !m_bBufferedWrite) {
    FrameTrace("[append]: flush log.");
    m_pWriter->flush();
  }
}

std::string FileAppender::nextPath(int64_t& chosen) {
  struct timeval now = LogNow();
  int64_t stamp = now.tv_sec;
  // Two openings within one second would share a name and the second would
  // truncate the first: take the next free second instead.
  if (stamp <= m_nLastStamp) stamp = m_nLastStamp + 1;
  // A second is taken if its .log or its .gz exists. If stat fails for another reason, such as a
  // missing directory, the name counts as free and the open then reports the failure.
  for (int tries = 0; tries < 100000; ++tries, ++stamp) {
    struct timeval tv {
      static_cast<time_t>(stamp), 0
    };
    std::string path = m_strLogDir + m_strFileName + "_" + getFormatUnderlineDateAndTime(tv) + ".log";
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 && ::stat((path + ".gz").c_str(), &st) != 0) {
      chosen = stamp;
      return path;
    }
  }
  chosen = stamp;
  struct timeval tv {
    static_cast<time_t>(stamp), 0
  };
  return m_strLogDir + m_strFileName + "_" + getFormatUnderlineDateAndTime(tv) + ".log";
}

// Opens the stream on the next file name; a failure leaves it closed and in
// its fail state.
std::string FileAppender::openNextStream() {
  int64_t stamp = 0;
  std::string path = nextPath(stamp);
  // The stream must be closed by now, since opening an open ofstream fails: openFile runs only on
  // a closed one, and rollOver closes it through the writer.
  m_stream.clear();
  m_stream.open(path.c_str(), std::ios::out | std::ios::trunc);
  if (m_stream.is_open())
    m_nLastStamp = stamp;
  else
    m_stream.setstate(std::ios::failbit);
  return path;
}

void FileAppender::openFile() {
  if (m_strLogDir.empty()) m_strLogDir = LogGlobal::getInstance()->getDevLogRootPath();
  std::string path = openNextStream();
  m_strCurFilePath = path;
  // The writer is made even if the open failed, and later tries keep it, so the lines it holds
  // reach the first file that opens.
  if (m_pWriter == nullptr) {
    m_pWriter = new FileWriter(&m_stream, m_pSharedLock);
    // The speed line is itself logged to "ulog"; writing it for that file's own flushes would make
    // each one cause another line.
    m_pWriter->setSpeedLine(m_strFileName != "ulog");
  }
  writeHeader();
}

void FileAppender::writeHeader() {
  // A file that did not open gets no header: the writer may keep it in its
  // buffer, and the try that opens the file writes its own.
  if (!m_stream.is_open()) return;
  if (m_pLayout == nullptr) {
    LogDiagnosis::warn("m_pLayout pointer is Null.");
    return;
  }
  std::string header;
  m_pLayout->getHeader(header);
  // Lines kept from failed tries may already be in the buffer, so the header is put in front of
  // them.
  m_pWriter->writeAhead(header);
}

void FileAppender::rollOver(unsigned int count) {
  if (m_pWriter == nullptr) {
    LogDiagnosis::warn("m_pWriter pointer is Null.");
    return;
  }
  // This flushes, writes the closing line and takes the writer off the registry; setOutstream
  // below puts it back.
  m_pWriter->close();
  printf("maxFileName is %zd nCount is %u\n", static_cast<ssize_t>(m_nMaxFileNum), count);
  std::string path = openNextStream();
  // The finished file's path is saved before it is overwritten, for the compressor.
  std::string oldPath = m_strCurFilePath;
  m_strCurFilePath = path;
  m_pWriter->setOutstream(&m_stream);
  if (m_pLayout == nullptr) {
    LogDiagnosis::warn("m_pLayout pointer is Null.");
    return;
  }
  writeHeader();
  m_nFileSize = 0;
  // The flag is true while the roll count is below the maximum: with 5 files, rolls 1 to 4 give
  // true and roll 5 gives false.
  FileCompress::instance()->startCompress(oldPath, m_nMaxFileNum - 1 >= static_cast<uint64_t>(count));
}
