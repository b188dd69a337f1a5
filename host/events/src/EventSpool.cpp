/*
 * Keeps a queue of events in one locked file, so that they outlast the process. Open restores the
 * records not yet taken, Append writes and syncs a record at the end, and TakeFirst moves the
 * start offset in the head past the oldest one. The offsets and the list of record sizes mirror
 * the file and must change together with it. There is no lock inside: the owner has to serialise
 * the calls, as the event proxy does with its m_outMutex.
 */
#include "EventSpool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zeto_events {

namespace {

const char kMagic[8] = {'T', 'L', 'V', 'Q', 'S', 'P', 'L', '1'};
// Eight bytes of magic and eight bytes of offset; the first record starts here.
constexpr uint64_t kHeadSize = 16;
// Applied when writing and when reading: a record that Append accepts can be read back, and a
// damaged length cannot ask for a huge buffer.
constexpr uint32_t kMaxPayload = 64u * 1024 * 1024;

// Lowest byte first, whatever the machine's order: 0x1234 in 4 bytes becomes 34 12 00 00. Get is
// the inverse.
void Put(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint64_t Get(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Runs `io(p, size, offset)` (a pread or a pwrite) until all `size` bytes at
// `offset` are done: false when it fails or the file ends first.
template <class Byte, class Io>
bool WholeAt(Byte* p, size_t size, uint64_t offset, Io io) {
  while (size > 0) {
    ssize_t n = io(p, size, static_cast<off_t>(offset));
    // A signal interrupted the call before any byte moved: same piece again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

bool ReadAt(int fd, void* buf, size_t size, uint64_t offset) {
  return WholeAt(static_cast<char*>(buf), size, offset,
                 [fd](char* p, size_t n, off_t at) { return ::pread(fd, p, n, at); });
}

bool WriteAt(int fd, const void* buf, size_t size, uint64_t offset) {
  return WholeAt(static_cast<const char*>(buf), size, offset,
                 [fd](const char* p, size_t n, off_t at) { return ::pwrite(fd, p, n, at); });
}

// Creates missing parents first: for var/events it makes var, then var/events. A path such as
// /spool has its slash at 0 and needs no parent.
bool MakeDirs(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(dir.substr(0, slash))) return false;
  // EEXIST counts as success, since another process may have made the folder after the stat above.
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

// The common reflected CRC-32, one table step per byte: "123456789" gives 0xCBF43926 and empty
// input gives 0.
uint32_t Crc32(const void* data, size_t size) {
  static uint32_t table[256];
  // Initialising a local static runs once even with concurrent callers, so the table is complete
  // before its first use.
  static bool ready = [] {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    return true;
  }();
  (void)ready;
  uint32_t crc = 0xFFFFFFFFu;
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// A new, empty file skips both the head check and the record loop and gets its head at the end. A
// file of 1 to 15 bytes, or with another magic, is refused and left unchanged.
bool EventSpool::Open(const std::string& path, std::vector<SpoolRecord>& pending, std::string& error) {
  Close();
  pending.clear();
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && !MakeDirs(path.substr(0, slash))) {
    error = "cannot create the folder of " + path + ": " + std::strerror(errno);
    return false;
  }
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  // Does not wait for the holder: the caller can then choose another file name. The lock lasts
  // until the descriptor is closed.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = path + " is in use by another process";
    ::close(fd);
    return false;
  }
  struct stat st {};
  ::fstat(fd, &st);
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  unsigned char head[kHeadSize];
  uint64_t first = kHeadSize;
  if (size >= kHeadSize && ReadAt(fd, head, kHeadSize, 0) && std::memcmp(head, kMagic, sizeof kMagic) == 0) {
    first = Get(head + 8, 8);
    if (first < kHeadSize || first > size) first = size;  // a damaged offset: nothing trustworthy
  } else if (size > 0) {
    error = path + " is not an event queue file";
    ::close(fd);
    return false;
  }
  // From here on the object owns the descriptor, so later failures go through Close.
  m_fd = fd;
  m_path = path;
  m_first = first;
  // Whole records from the first not taken; a torn or damaged tail ends them.
  uint64_t pos = first;
  while (pos + 8 <= size) {
    unsigned char frame[8];
    if (!ReadAt(fd, frame, 8, pos)) break;
    uint32_t len = static_cast<uint32_t>(Get(frame, 4));
    uint32_t crc = static_cast<uint32_t>(Get(frame + 4, 4));
    // 10 bytes is the smallest payload: event id and id length, with message id and body empty.
    if (len < 10 || len > kMaxPayload || pos + 8 + len > size) break;
    std::string payload(len, '\0');
    if (!ReadAt(fd, &payload[0], len, pos + 8) || Crc32(payload.data(), len) != crc) break;
    const auto* p = reinterpret_cast<const unsigned char*>(payload.data());
    SpoolRecord r;
    r.eventId = static_cast<unsigned long>(Get(p, 8));
    size_t idLen = static_cast<size_t>(Get(p + 8, 2));
    if (10 + idLen > len) break;
    r.msgId.assign(payload, 10, idLen);
    r.body.assign(payload, 10 + idLen, std::string::npos);
    pending.push_back(std::move(r));
    // Counts the 8 bytes of frame too. With a 2-byte message id and a 3-byte body the payload is
    // 15 and the record 23, so a record at 16 is followed by one at 39.
    m_sizes.push_back(8 + len);
    pos += 8 + len;
  }
  m_end = pos;
  // Nothing left to hand out: the file is cut, or extended if new, to the bare head.
  if (m_sizes.empty()) {
    m_first = m_end = kHeadSize;
    if (::ftruncate(fd, static_cast<off_t>(kHeadSize)) != 0 || !WriteHead()) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      Close();
      return false;
    }
  } else if (m_end < size && ::ftruncate(fd, static_cast<off_t>(m_end)) != 0) {
    error = "cannot cut the damaged end of " + path + ": " + std::strerror(errno);
    Close();
    return false;
  }
  return true;
}

// Not synced by itself; the fdatasync of the next Append covers it. If an older offset is found
// after a crash, the records are handed out again under their old message ids.
bool EventSpool::WriteHead() {
  std::string head(kMagic, sizeof kMagic);
  Put(head, m_first, 8);
  return WriteAt(m_fd, head.data(), head.size(), 0);
}

bool EventSpool::Append(const SpoolRecord& record) {
  // The message id's length is stored in two bytes.
  if (m_fd < 0 || record.msgId.size() > 0xFFFF) return false;
  std::string payload;
  Put(payload, record.eventId, 8);
  Put(payload, record.msgId.size(), 2);
  payload += record.msgId;
  payload += record.body;
  if (payload.size() > kMaxPayload) return false;
  std::string frame;
  Put(frame, payload.size(), 4);
  Put(frame, Crc32(payload.data(), payload.size()), 4);
  frame += payload;
  if (!WriteAt(m_fd, frame.data(), frame.size(), m_end) || ::fdatasync(m_fd) != 0) {
    // Whatever part got written is cut again: the file holds whole records only.
    if (::ftruncate(m_fd, static_cast<off_t>(m_end)) != 0) {
      // The torn tail is dropped on the next open.
    }
    return false;
  }
  // Moved only after the sync, so a failed append changes no state and the next one writes at the
  // same place.
  m_end += frame.size();
  m_sizes.push_back(frame.size());
  return true;
}

void EventSpool::TakeFirst() {
  if (m_fd < 0 || m_sizes.empty()) return;
  m_first += m_sizes.front();
  m_sizes.pop_front();
  // All taken: the file starts over (when it cannot be cut, the offset
  // written below still marks everything taken).
  if (m_sizes.empty() && ::ftruncate(m_fd, static_cast<off_t>(kHeadSize)) == 0) m_first = m_end = kHeadSize;
  // If the process dies between the cut and this write, the old offset lies beyond the end of the
  // file, and Open then treats the queue as empty.
  WriteHead();
}

// Closing the descriptor also releases the file lock. May be called repeatedly.
void EventSpool::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_sizes.clear();
}

}  // namespace zeto_events
