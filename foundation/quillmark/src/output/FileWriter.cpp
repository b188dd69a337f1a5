/*
 * Collects log text in memory and writes it to a stream it doesn't own once enough bytes or
 * seconds have gathered, or when flush is called. write and writeAhead fill the buffer and let
 * flushIfDue decide; while no file is open, flush keeps the newest text instead. The buffer has no
 * lock of its own, so callers must serialise their calls. A process-wide registry of links lets
 * flushAll reach the registered writers from another thread.
 */
#include "FileWriter.h"

#include <algorithm>
#include <shared_mutex>
#include <vector>

#include "LogDiagnosis.h"
#include "LogGlobal.h"
#include "LogProcess.h"
#include "StringUtils.h"

// Shared between the writer and any flushAll that copied it, so the lock stays valid after the
// writer is deleted.
struct FileWriter::Link {
  std::shared_ptr<std::recursive_mutex> lock;  // never null
  FileWriter* writer;                          // read and cleared under `lock`
};

namespace {
// Buffer room a writer keeps after a flush.
constexpr size_t kKeptRoom = size_t(1) << 20;

struct WriterRegistry {
  std::shared_mutex lock;
  std::vector<std::shared_ptr<FileWriter::Link>> writers;
  static WriterRegistry& instance() {
    // Never deleted, so writers destroyed late in the process still find it.
    static WriterRegistry* r = new WriterRegistry;
    return *r;
  }
};
}  // namespace

FileWriter::FileWriter(std::ofstream* stream, std::shared_ptr<std::recursive_mutex> ownerLock)
    : m_pStream(stream), m_nBufferSize(0), m_tLastWrite(time(nullptr)) {
  if (ownerLock == nullptr) ownerLock = std::make_shared<std::recursive_mutex>();
  // The link must exist before join, which puts it in the registry.
  m_link = std::make_shared<Link>(Link{std::move(ownerLock), this});
  if (stream == nullptr) LogDiagnosis::warn("FileWriter Pointer is Null.");
  join();
}

FileWriter::~FileWriter() {
  // A flushAll holding the link waits here, then finds no writer.
  std::lock_guard<std::recursive_mutex> l(*m_link->lock);
  try {
    close();
  } catch (...) {
  }
  leave();
  // Cleared with the link's lock still held: a flushAll that copied the link earlier sees null
  // instead of a deleted writer.
  m_link->writer = nullptr;
  m_pStream = nullptr;
}

void FileWriter::join() {
  WriterRegistry& r = WriterRegistry::instance();
  std::unique_lock<std::shared_mutex> l(r.lock);
  // The flag keeps a writer from being listed twice when setOutstream joins again.
  if (!m_bRegistered) r.writers.push_back(m_link);
  m_bRegistered = true;
}

void FileWriter::leave() {
  WriterRegistry& r = WriterRegistry::instance();
  std::unique_lock<std::shared_mutex> l(r.lock);
  r.writers.erase(std::remove(r.writers.begin(), r.writers.end(), m_link), r.writers.end());
  m_bRegistered = false;
}

void FileWriter::write(const std::string& text) {
  if (m_pStream == nullptr) {
    FrameTrace("[write]: m_pStream is null, no logging!!!");
    return;
  }
  m_strBuffer.append(text);
  // Added as unsigned, where overflow wraps instead of being undefined.
  m_nBufferSize = static_cast<int32_t>(static_cast<uint32_t>(m_nBufferSize) + static_cast<uint32_t>(text.size()));
  flushIfDue();
}

void FileWriter::writeAhead(const std::string& text) {
  if (m_pStream == nullptr) {
    FrameTrace("[write]: m_pStream is null, no logging!!!");
    return;
  }
  // The text leads only what is still buffered; anything already flushed stays ahead of it in the
  // file.
  m_strBuffer.insert(0, text);
  m_nBufferSize = static_cast<int32_t>(static_cast<uint32_t>(m_nBufferSize) + static_cast<uint32_t>(text.size()));
  flushIfDue();
}

void FileWriter::flushIfDue() {
  LogGlobal* g = LogGlobal::getInstance();
  int32_t limit = static_cast<int32_t>(static_cast<uint32_t>(g->getIntValue("LogBufferSize")) * 1024u);
  int rate = g->getIntValue("LogBufferWriteRate");
  time_t now = time(nullptr);
  time_t last;
  {
    std::lock_guard<std::mutex> l(m_timeLock);
    last = m_tLastWrite;
  }
  // With LogBufferSize 4 and LogBufferWriteRate 5, 4000 bytes wait until 5 seconds have passed,
  // while 4096 go out at once. A size of 0 flushes on every write.
  if (limit > m_nBufferSize && now - last < rate) return;
  // Kept for the speed line, as flush resets the count.
  int32_t before = m_nBufferSize;
  flush();
  {
    std::lock_guard<std::mutex> l(m_timeLock);
    m_tLastWrite = now;
  }
  if (m_bSpeedLine && IsLogInitialised() && g->getIntValue("ENABLE_ULOG") != 0) {
    LogProcess::ForceLog("ulog", LOG_LEVEL_DEBUG,
                         format("to write log size:%d, buffer size:%d, cur time:%s, last time:%s, logspeed:%d", before,
                                limit, std::to_string(now).c_str(), std::to_string(last).c_str(), rate),
                         LocationInfo("FileWriter.cpp", "FileWriter::write", 0));
  }
}

void FileWriter::flush() {
  if (m_pStream == nullptr) {
    FrameTrace("[flush]: m_pStream is null, no flush.");
    return;
  }
  // A stream with error bits set ignores writes, so one failed write would otherwise silence all
  // later ones.
  if (!m_pStream->good()) m_pStream->clear();
  if (!m_pStream->is_open()) {
    // The file did not open: the texts wait for the one that does, the
    // newest kept room's worth of them.
    while (m_strBuffer.size() > kKeptRoom) {
      // Oldest lines go first; text without a newline is dropped whole.
      const size_t nl = m_strBuffer.find('\n');
      m_strBuffer.erase(0, nl == std::string::npos ? m_strBuffer.size() : nl + 1);
      FrameTrace("[flush]: buffer is full, erase some log.");
      LogDiagnosis::warn("buffer is full, erase some log.");
    }
    m_nBufferSize = static_cast<int32_t>(m_strBuffer.size());
    return;
  }
  if (!m_strBuffer.empty()) m_pStream->write(m_strBuffer.data(), static_cast<std::streamsize>(m_strBuffer.size()));
  m_pStream->flush();
  m_nBufferSize = 0;
  // Room for the usual amount stays; the room a burst took is given back.
  if (m_strBuffer.capacity() > kKeptRoom)
    std::string().swap(m_strBuffer);
  else
    m_strBuffer.clear();
}

void FileWriter::close() {
  leave();
  if (m_pStream == nullptr) return;
  {
    std::lock_guard<std::mutex> l(m_timeLock);
    // With the last write at 0, the first text after a reopen counts as overdue, so a new file's
    // header is written promptly.
    m_tLastWrite = 0;
  }
  flush();
  *m_pStream << "**********file closed normally*************";
  m_pStream->flush();
  // Without an open file the closing line above only sets an error bit, which the next flush or
  // open clears.
  if (m_pStream->is_open()) {
    m_pStream->close();
    if (m_pStream->fail()) m_pStream->setstate(std::ios::failbit);
  }
}

void FileWriter::setOutstream(std::ofstream* stream) {
  if (stream == nullptr) {
    FrameTrace("[setOutstream]: FileWriter Pointer is Null.");
    LogDiagnosis::warn("FileWriter Pointer is Null.");
    return;
  }
  m_pStream = stream;
  join();
  // Text kept while no file was open goes to the new stream now, if that one is open.
  flush();
}

void FileWriter::flushAll() {
  std::vector<std::shared_ptr<Link>> copy;
  {
    WriterRegistry& r = WriterRegistry::instance();
    std::shared_lock<std::shared_mutex> l(r.lock);
    // The registry lock is released before any link lock is taken. The destructor takes them in
    // the opposite order, link first and then registry through leave, so holding both here could
    // deadlock.
    copy = r.writers;
  }
  // Each writer under its own lock, none under the registry's.
  for (const auto& link : copy) {
    std::lock_guard<std::recursive_mutex> l(*link->lock);
    // A writer closed since the copy was made is no longer registered and is skipped.
    if (link->writer != nullptr && link->writer->m_bRegistered) link->writer->flush();
  }
}
