/*
 * Builds and reads big-endian packets by hand and runs a small TCP server that plays the GNE. One
 * thread accepts connections and starts a reader thread for each. A reader cuts its byte stream
 * into packets, answers those of type 104 if told to, and appends every packet to one queue shared
 * by all connections, from which the test takes them. One mutex guards the queue, the descriptors
 * and the pause flag; one condition variable signals new packets as well as pause and stop.
 */
#pragma once
// A GNE stand-in for the Qx tests: accepts connections on a loopback port,
// records every packet it reads and answers NMID applications as told.
// Bytes are written out by hand, not by the codecs under test.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BootTestSupport.h"

namespace qxtest {

using namespace std::chrono_literals;

inline std::string Be32(uint32_t v) {
  return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}
inline std::string Be16(uint16_t v) { return {char(v >> 8), char(v & 0xFF)}; }
// The uint8_t casts keep bytes of 0x80 and above from being sign-extended. The caller ensures that
// at + 3 lies inside the string.
inline uint32_t Get32(const std::string& s, size_t at) {
  return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) | (uint32_t(uint8_t(s[at + 2])) << 8) |
         uint8_t(s[at + 3]);
}
inline uint16_t Get16(const std::string& s, size_t at) { return uint16_t((uint8_t(s[at]) << 8) | uint8_t(s[at + 1])); }

// Puts dst at offset 0, src at 4, type at 8, len at 10 and four zeros at 12. len counts only what
// follows these 16 bytes and is not checked, so a test can announce more than it sends.
inline std::string PacketHead(uint32_t dst, uint32_t src, uint16_t type, uint16_t len) {
  return Be32(dst) + Be32(src) + Be16(type) + Be16(len) + std::string(4, '\0');
}

inline std::string DataPacket(uint32_t src, uint8_t ack, uint8_t ftype, uint16_t no, uint8_t idx, uint8_t num,
                              const std::string& data) {
  // This frame head takes 10 bytes, so data starts at offset 26 of the packet: "abc" gives len 13
  // and 29 bytes in all.
  const std::string frame = std::string{char(ack), char(ftype)} + Be16(no) + std::string{char(idx), char(num)} +
                            Be16(uint16_t(data.size())) + Be16(0) + data;
  return PacketHead(0, src, 0, uint16_t(frame.size())) + frame;
}

// One GNE on a loopback port; the newest connection is the one Send uses.
// A paused GNE reads nothing until it is resumed.
class GneSim {
 public:
  enum class Nmid { Accept, Silent };
  explicit GneSim(uint32_t gneId) : m_id(gneId) {
    m_listen = tolva_test::ListenLoopback(8, m_port);
    m_accept = std::thread([this] { AcceptLoop(); });
  }
  ~GneSim() {
    {
      // Set under the lock so that a paused reader cannot test the flag and then miss the wake-up.
      std::lock_guard<std::mutex> l(m_m);
      m_stop = true;
    }
    m_cv.notify_all();
    shutdown(m_listen, SHUT_RDWR);
    close(m_listen);
    // Only the accept thread adds to m_fds and m_readers, so both are final from here.
    m_accept.join();
    {
      std::lock_guard<std::mutex> l(m_m);
      for (int fd : m_fds) shutdown(fd, SHUT_RDWR);
    }
    // Joined without m_m, which a reader may still need in order to finish. Closing comes last, so
    // no reader uses a descriptor number that has been given out again.
    for (auto& t : m_readers) t.join();
    for (int fd : m_fds) close(fd);
  }
  uint16_t Port() const { return m_port; }
  void SetNmid(Nmid n) { m_nmid = n; }
  void Pause(bool on) {
    {
      std::lock_guard<std::mutex> l(m_m);
      m_paused = on;
    }
    m_cv.notify_all();
  }
  int Connections() {
    std::lock_guard<std::mutex> l(m_m);
    return m_accepted;
  }
  // Writes raw bytes on the newest connection.
  void Send(const std::string& bytes) {
    int fd;
    {
      std::lock_guard<std::mutex> l(m_m);
      fd = m_fds.empty() ? -1 : m_fds.back();
    }
    // Written outside the lock, so a send that blocks does not stop the readers from queueing
    // packets.
    if (fd >= 0) (void)send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // The next packet read (head and data), empty after 5 s.
  std::string Next(std::chrono::milliseconds wait = 5000ms) {
    std::unique_lock<std::mutex> l(m_m);
    if (!m_cv.wait_for(l, wait, [&] { return !m_packets.empty(); })) return {};
    std::string p = m_packets.front();
    m_packets.pop_front();
    return p;
  }
  // The next packet of a type other than recycle tests and link tests.
  std::string NextOf(uint16_t type, std::chrono::milliseconds wait = 5000ms) {
    // Packets of other types are dropped from the queue on the way, and the wait starts afresh for
    // each one.
    for (;;) {
      std::string p = Next(wait);
      if (p.empty() || Get16(p, 8) == type) return p;
    }
  }
  bool Quiet(std::chrono::milliseconds wait = 100ms) { return Next(wait).empty(); }
  void Clear() {
    std::lock_guard<std::mutex> l(m_m);
    m_packets.clear();
  }

 private:
  void AcceptLoop() {
    while (!m_stop) {
      const int fd = accept(m_listen, nullptr, nullptr);
      if (fd < 0) return;
      std::lock_guard<std::mutex> l(m_m);
      m_fds.push_back(fd);
      ++m_accepted;
      m_readers.emplace_back([this, fd] { ReadLoop(fd); });
    }
  }
  void ReadLoop(int fd) {
    std::string buf;
    char chunk[8192];
    for (;;) {
      {
        std::unique_lock<std::mutex> l(m_m);
        m_cv.wait(l, [&] { return !m_paused || m_stop; });
        if (m_stop) return;
      }
      const ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
      if (n <= 0) return;
      buf.append(chunk, size_t(n));
      // One recv may bring several packets or part of one: 8192 bytes of 934-byte packets give 8
      // whole ones and leave 720 bytes for the next round.
      while (buf.size() >= 16) {
        const size_t total = 16 + Get16(buf, 10);
        if (buf.size() < total) break;
        std::string p = buf.substr(0, total);
        buf.erase(0, total);
        // The answer goes out before the request is queued, so a test that has taken the request
        // knows the answer was already written.
        if (Get16(p, 8) == 104 && m_nmid == Nmid::Accept) {
          const std::string answer = PacketHead(0, m_id, 103, 4) + Be32(0);
          (void)send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
        std::lock_guard<std::mutex> l(m_m);
        m_packets.push_back(p);
        m_cv.notify_all();
      }
    }
  }

  const uint32_t m_id;
  int m_listen = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  bool m_paused = false;
  std::atomic<Nmid> m_nmid{Nmid::Accept};
  std::thread m_accept;
  std::mutex m_m;
  std::condition_variable m_cv;
  std::vector<int> m_fds;
  std::vector<std::thread> m_readers;
  std::deque<std::string> m_packets;
  int m_accepted = 0;
};

}  // namespace qxtest
