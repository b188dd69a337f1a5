#pragma once
// Collects texts in memory and writes them to the file stream when enough
// bytes have gathered, enough time has passed, or a flush is asked for.

#include <cstdint>
#include <ctime>
#include <fstream>
#include <list>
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
  explicit FileWriter(std::ofstream* stream);
  ~FileWriter() override;
  void close() override;
  void flush() override;
  void write(const std::string& text) override;
  // Binds the writer to a (re)opened stream; it rejoins the registry.
  void setOutstream(std::ofstream* stream) override;
  // Flushes every live writer (shutdown). Takes each writer's owner lock
  // when one is set.
  static void flushAll();
  void setOwnerLock(std::recursive_mutex* lock) { m_pOwnerLock = lock; }
  // The writer of the "ulog" file itself writes no speed line about itself.
  void setSpeedLine(bool on) { m_bSpeedLine = on; }

  // While one lives on a thread (the log worker's batch), what that thread
  // writes gathers in the writers' buffers and each writer is flushed once,
  // when the outermost one ends, instead of once per text.
  class Batch {
   public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
  };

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
  std::recursive_mutex* m_pOwnerLock = nullptr;
  bool m_bRegistered = false;
  bool m_bSpeedLine = true;
};
