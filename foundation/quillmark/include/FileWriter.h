#pragma once
// Collects texts in memory and writes them to the file stream when enough
// bytes have gathered, enough time has passed, or a flush is asked for.

#include <cstdint>
#include <ctime>
#include <fstream>
#include <list>
#include <memory>
#include <mutex>
#include <string>

class Writer {
 public:
  virtual ~Writer() = default;
  virtual void close() = 0;
  virtual void flush() = 0;
  virtual void write(const std::string& text) = 0;
  virtual void setOutstream(std::ofstream* stream) = 0;
};

class FileWriter : public Writer {
 public:
  // `ownerLock`, when given, is the lock the owner holds around every use of
  // the writer and its stream. It is shared so that a flushAll that
  // reached the writer can still take it after the owner and the writer are
  // gone, and then finds the writer gone. The writer is destroyed under it.
  explicit FileWriter(std::ofstream* stream, std::shared_ptr<std::recursive_mutex> ownerLock = nullptr);
  ~FileWriter() override;
  void close() override;
  void flush() override;
  void write(const std::string& text) override;
  // Puts the text ahead of those still buffered (a new file's header, when
  // the lines of a file that did not open wait for it).
  void writeAhead(const std::string& text);
  // Binds the writer to a (re)opened stream; it rejoins the registry.
  void setOutstream(std::ofstream* stream) override;
  // Flushes every live writer (shutdown), each under its owner lock.
  static void flushAll();
  // The writer of the "ulog" file itself writes no speed line about itself.
  void setSpeedLine(bool on) { m_bSpeedLine = on; }

  // How flushAll reaches a writer: the owner lock, and the writer
  // while it lives.
  struct Link;

 private:
  void join();
  void leave();
  // Writes what gathered when enough bytes or time say so (the settings),
  // with its speed line.
  void flushIfDue();

  std::ofstream* m_pStream;
  int32_t m_nBufferSize;
  // The texts gathered since the last flush, one after the other (the
  // buffer keeps its room from flush to flush).
  std::string m_strBuffer;
  time_t m_tLastWrite;
  std::mutex m_timeLock;
  std::shared_ptr<Link> m_link;
  bool m_bRegistered = false;
  bool m_bSpeedLine = true;
};
