#pragma once
// The file-backed queue of events a process could not store in the stream
// yet (server away). Each accepted event is appended and synced before Send
// returns; the events are handed out in order and marked taken once the
// server acknowledged them. A process that dies meanwhile finds them again at
// its next start. A torn last record (killed mid-write) is dropped on open.
//
// File: "TLVQSPL1", the offset of the first event not yet taken (8 bytes),
// then records: payload length (4), CRC-32 of the payload (4), payload =
// event id (8), message id length (2), message id, body.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace zeto_events {

struct SpoolRecord {
  unsigned long eventId = 0;
  std::string msgId;
  std::string body;
};

class EventSpool {
 public:
  EventSpool() = default;
  ~EventSpool() { Close(); }
  EventSpool(const EventSpool&) = delete;
  EventSpool& operator=(const EventSpool&) = delete;

  // Opens (creating folder and file) and locks the spool; pending receives
  // what an earlier run left, oldest first. False with error when the file
  // cannot be used (locked by a live process of the same identity, unwritable).
  bool Open(const std::string& path, std::vector<SpoolRecord>& pending, std::string& error);
  bool IsOpen() const { return m_fd >= 0; }
  const std::string& Path() const { return m_path; }
  // Appends one event durably; false when it could not be written.
  bool Append(const SpoolRecord& record);
  // The oldest event is stored in the stream.
  void TakeFirst();
  // Events appended and not taken.
  size_t Pending() const { return m_sizes.size(); }
  void Close();

 private:
  bool WriteHead();
  int m_fd = -1;
  std::string m_path;
  uint64_t m_first = 0;          // offset of the oldest record not taken
  uint64_t m_end = 0;            // end of the last whole record
  std::deque<uint64_t> m_sizes;  // sizes of the records not taken, oldest first
};

uint32_t Crc32(const void* data, size_t size);

}  // namespace zeto_events
