#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "ZetoClock.h"
#include "ZetoConnector.h"
#include "ZetoProcessLog.h"
#include "ZetoSingleton.h"

namespace {

std::mutex g_instanceMutex;
ZetoConnectorMgr* g_instance = nullptr;
constexpr int kReaders = 4;
constexpr int kConnectTimeoutMs = 3000;
// Longest single poll of a task reading its connection while it waits.
constexpr int kReadSliceMs = 100;
// How long a connection a task has read stays unarmed for the next task
// that reads it (a synchronous caller's next request comes within
// microseconds): what comes meanwhile with no task reading waits this long
// for a reader thread.
constexpr int64_t kArmDelayNs = 2000000;
// How long after a task could not read a connection (another did, so it
// waits without reading) that connection is not left unarmed: its answer
// must reach a reader thread at once. A wait longer than this may see its
// answer the arming delay late.
constexpr int64_t kRefusedHoldNs = 200000000;
// How long after a task left a connection unarmed the dialer, while the
// next task reads it, looks again every arming delay rather than sleeping
// until a task's notice: the due time that read leaves then falls after the
// dialer's wake and needs no notice (requests in quick succession would
// otherwise wake the dialer once each).
constexpr int64_t kHeldLookNs = 100000000;

// The sends of this thread (ZetoThreadSendMark) and how deep it is in the
// handling of received bytes.
thread_local ZetoSendMark t_sendMark;
thread_local int t_handling = 0;

struct HandlingScope {
  HandlingScope() { ++t_handling; }
  ~HandlingScope() { --t_handling; }
};

int64_t NowNs() { return zeto::GetClock().Now().time_since_epoch().count(); }

// The arming of connections left unarmed runs on steady time: a manual
// clock must not hold their bytes back.
int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Log(bool error, const std::string& text) {
  ZetoProcessLogWrite(error ? ZETO_PLOG_WARN : ZETO_PLOG_INFO, text, "ZetoConnectorMgr", "ZetoConnectorMgr", 0);
}

std::string Peer(const ZetoConnector& c) { return c.GetAddress() + ":" + std::to_string(c.GetPort()); }

// A blocking connect bounded in time; the socket is returned blocking. On
// failure, -1 and the reason in `error` (an errno value).
int ConnectTo(const std::string& address, uint16_t port, int& error) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  error = EINVAL;
  if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) return -1;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  error = errno;
  if (fd < 0) return -1;
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int rc = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  error = rc != 0 ? errno : 0;
  if (rc != 0 && error == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    rc = poll(&p, 1, kConnectTimeoutMs) == 1 ? 0 : -1;
    error = rc != 0 ? ETIMEDOUT : 0;
    int err = 0;
    socklen_t len = sizeof(err);
    if (rc == 0 && (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)) {
      rc = -1;
      error = err != 0 ? err : errno;
    }
  }
  if (rc != 0) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, flags);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  return fd;
}

}  // namespace

ZetoSendMark ZetoThreadSendMark() { return t_sendMark; }

ZetoConnectorMgr* ZetoConnectorMgr::Instance() {
  return ZetoMakeOnce(g_instance, g_instanceMutex, [] { return new ZetoConnectorMgr(kReaders); });
}

void ZetoConnectorMgr::Destroy() { delete ZetoTakeOnce(g_instance, g_instanceMutex); }

ZetoConnectorMgr::ZetoConnectorMgr(int readers) {
  m_epoll = epoll_create1(EPOLL_CLOEXEC);
  m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event ev{};
  ev.events = EPOLLIN;  // level-triggered: wakes every reader once set
  ev.data.fd = m_wake;
  epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &ev);
  for (int i = 0; i < readers; ++i) m_readers.emplace_back([this] { ReaderLoop(); });
  m_dialer = std::thread([this] { DialerLoop(); });
  m_clockListener = zeto::AddClockListener([this] { m_dialCv.notify_all(); });
}

ZetoConnectorMgr::~ZetoConnectorMgr() {
  zeto::RemoveClockListener(m_clockListener);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = true;
  }
  m_dialCv.notify_all();
  const uint64_t one = 1;
  if (write(m_wake, &one, sizeof(one)) < 0) Log(true, "connector manager: wake-up failed");
  // A task reading its connection sees the stop within one poll slice.
  for (int i = 0; i < 20 * kReadSliceMs && m_nReading.load() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (auto& t : m_readers) t.join();
  m_dialer.join();
  for (auto& e : m_conns) {
    std::lock_guard<std::recursive_mutex> io(e.second->m_ioMutex);
    const int fd = e.second->m_nHandle.exchange(-1);
    if (fd >= 0) close(fd);
  }
  close(m_wake);
  close(m_epoll);
}

void ZetoConnectorMgr::SetBackoff(int firstMs, int maxMs) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_nFirstBackoffMs = std::max(1, firstMs);
  m_nMaxBackoffMs = std::max(m_nFirstBackoffMs, maxMs);
}

int ZetoConnectorMgr::Open(unsigned long group, unsigned long target, const std::string& address, uint16_t port,
                           int commuProtType, unsigned long controlPara, ZetoConnectionHandler* handler) {
  if (handler == nullptr || address.empty() || port == 0) return ZETO_ADAPTER_BAD_ARGUMENT;
  std::lock_guard<std::mutex> lock(m_mutex);
  auto& slot = m_conns[{group, target}];
  if (slot) return 0;  // already kept
  std::shared_ptr<ZetoConnector> c(new ZetoConnector());
  c->m_ulGroup = group;
  c->m_ulTarget = target;
  c->m_nCommuProtType = commuProtType;
  c->m_ulControlPara = controlPara;
  c->m_strAddress = address;
  c->m_usPort = port;
  c->m_pHandler = handler;
  c->m_nextDialNs = NowNs();
  slot = c;
  m_dialCv.notify_all();
  return 0;
}

int ZetoConnectorMgr::Close(unsigned long group, unsigned long gne) {
  std::shared_ptr<ZetoConnector> c;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_conns.find({group, gne});
    if (it == m_conns.end()) return ZETO_ADAPTER_NO_CONNECTION;
    c = it->second;
    c->m_bClosed = true;
    m_conns.erase(it);
    if (c->m_nRefs.load() > 0) m_closedHeld[c.get()] = c;
  }
  Drop(c, true);
  return 0;
}

ZetoConnector* ZetoConnectorMgr::Find(unsigned long group, unsigned long target) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& e : m_conns) {
    if (e.first.first != group) continue;
    if (target != 0xFFFFFFFFul && e.first.second != target) continue;
    ++e.second->m_nRefs;
    return e.second.get();
  }
  return nullptr;
}

ZetoConnector* ZetoConnectorMgr::FindExact(unsigned long group, unsigned long target) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_conns.find({group, target});
  if (it == m_conns.end()) return nullptr;
  ++it->second->m_nRefs;
  return it->second.get();
}

ZetoConnector* ZetoConnectorMgr::Find(int handle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_byHandle.find(handle);
  if (it == m_byHandle.end()) return nullptr;
  ++it->second->m_nRefs;
  // Closed and not yet dropped: its close no longer keeps it, so this find
  // does until its release.
  if (it->second->m_bClosed) m_closedHeld[it->second.get()] = it->second;
  return it->second.get();
}

void ZetoConnectorMgr::Release(ZetoConnector* c) {
  if (c == nullptr) return;
  // Under the lock that finds take their references under and Close reads
  // them under: the last release of a closed connection frees it.
  std::lock_guard<std::mutex> lock(m_mutex);
  if (--c->m_nRefs == 0 && c->m_bClosed) m_closedHeld.erase(c);
}

std::shared_ptr<ZetoConnector> ZetoConnectorMgr::ByHandle(int handle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_byHandle.find(handle);
  return it == m_byHandle.end() ? nullptr : it->second;
}

int ZetoConnectorMgr::Send(int handle, const unsigned char* data, size_t length) {
  std::shared_ptr<ZetoConnector> c = ByHandle(handle);
  if (!c) return ZETO_ADAPTER_NO_CONNECTION;
  int err = 0;
  {
    std::lock_guard<std::mutex> w(c->m_writeMutex);
    if (c->m_nHandle.load() != handle) return ZETO_ADAPTER_NO_CONNECTION;
    ++t_sendMark.sends;
    if (t_sendMark.handle != handle) {
      t_sendMark.handle = handle;
      t_sendMark.handleSince = t_sendMark.sends;
    }
    // Left unarmed by a task for its next request: another thread's bytes
    // may bring answers no task reads.
    if (c->m_nUnarmedFd == handle && c->m_unarmedBy != std::this_thread::get_id()) ArmLocked(*c, handle, EPOLL_CTL_MOD);
    const size_t queued = c->m_sendQueue.size() - c->m_sendQueueAt;
    if (queued + length > m_nSendQueueBytes.load()) {
      Log(true, "send queue of handle " + std::to_string(handle) + " to " + Peer(*c) + " is full (" +
                    std::to_string(queued) + " bytes waiting): " + std::to_string(length) + " bytes refused");
      return ZETO_ADAPTER_SEND_QUEUE_FULL;
    }
    size_t done = 0;
    // Bytes already waiting go first: new ones queue behind them.
    while (queued == 0 && done < length) {
      const ssize_t n = send(handle, data + done, length - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {
        err = n < 0 ? errno : EPIPE;
        break;
      }
      done += static_cast<size_t>(n);
    }
    if (err == 0) {
      if (done == length) return 0;
      c->m_sendQueue.insert(c->m_sendQueue.end(), data + done, data + length);
      if (queued == 0) {
        c->m_sendDeadlineNs = NowNs() + int64_t(m_nSendDeadlineMs.load()) * 1000000;
        ArmLocked(*c, handle, EPOLL_CTL_MOD);
      }
      return 0;
    }
  }
  Log(true, "send failed on handle " + std::to_string(handle) + " to " + Peer(*c) + ": " + std::strerror(err));
  Drop(c, true);
  return ZETO_ADAPTER_NO_CONNECTION;
}

size_t ZetoConnectorMgr::QueuedBytes(int handle) {
  std::shared_ptr<ZetoConnector> c = ByHandle(handle);
  if (!c) return 0;
  std::lock_guard<std::mutex> w(c->m_writeMutex);
  return c->m_sendQueue.size() - c->m_sendQueueAt;
}

void ZetoConnectorMgr::SetSendLimits(int deadlineMs, size_t queueBytes) {
  m_nSendDeadlineMs = std::max(1, deadlineMs);
  m_nSendQueueBytes = std::max<size_t>(1, queueBytes);
}

bool ZetoConnectorMgr::FlushLocked(ZetoConnector& c, int fd) {
  while (c.m_sendQueueAt < c.m_sendQueue.size()) {
    const ssize_t n = send(fd, c.m_sendQueue.data() + c.m_sendQueueAt, c.m_sendQueue.size() - c.m_sendQueueAt,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Sent bytes are given back once they are most of the queue.
      if (c.m_sendQueueAt > (64u << 10) && c.m_sendQueueAt * 2 > c.m_sendQueue.size()) {
        std::fill(c.m_sendQueue.begin(), c.m_sendQueue.begin() + long(c.m_sendQueueAt), 0);
        c.m_sendQueue.erase(c.m_sendQueue.begin(), c.m_sendQueue.begin() + long(c.m_sendQueueAt));
        c.m_sendQueueAt = 0;
      }
      return true;
    }
    if (n <= 0) return false;
    c.m_sendQueueAt += static_cast<size_t>(n);
  }
  std::fill(c.m_sendQueue.begin(), c.m_sendQueue.end(), 0);
  c.m_sendQueue.clear();
  c.m_sendQueue.shrink_to_fit();
  c.m_sendQueueAt = 0;
  c.m_sendDeadlineNs = 0;
  return true;
}

void ZetoConnectorMgr::ArmLocked(ZetoConnector& c, int fd, int op) {
  if (fd < 0 || c.m_nHandle.load() != fd) return;
  c.m_nUnarmedFd = -1;
  c.m_nArmDueNs = 0;
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  if (c.m_sendQueueAt < c.m_sendQueue.size()) ev.events |= EPOLLOUT;
  ev.data.fd = fd;
  // Not yet added (a write from the connect callback): the dialer adds it.
  epoll_ctl(m_epoll, op, fd, &ev);
}

void ZetoConnectorMgr::Reset(ZetoConnector* connector) {
  if (connector == nullptr) return;
  std::shared_ptr<ZetoConnector> c = ByHandle(connector->GetHandle());
  if (c) Drop(c, true);
}

int ZetoConnectorMgr::Recycle(unsigned long group, unsigned long target, int pauseMs) {
  std::shared_ptr<ZetoConnector> c;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_conns.find({group, target});
    if (it == m_conns.end()) return ZETO_ADAPTER_NO_CONNECTION;
    c = it->second;
    c->m_nPauseUntilNs = NowNs() + int64_t(std::max(0, pauseMs)) * 1000000;
    c->m_nextDialNs = std::max(c->m_nextDialNs, c->m_nPauseUntilNs);  // when it is down already
  }
  Drop(c, true);
  return 0;
}

void ZetoConnectorMgr::Drop(const std::shared_ptr<ZetoConnector>& c, bool report) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++c->m_nDropsReporting;
  }
  // However it ends, the connection may be dialled again once this drop
  // has reported its close.
  struct Reported {
    std::mutex& mutex;
    std::condition_variable& dial;
    int& count;
    ~Reported() {
      {
        std::lock_guard<std::mutex> lock(mutex);
        --count;
      }
      dial.notify_all();
    }
  } reported{m_mutex, m_dialCv, c->m_nDropsReporting};
  int fd;
  {
    std::lock_guard<std::recursive_mutex> io(c->m_ioMutex);
    std::lock_guard<std::mutex> w(c->m_writeMutex);
    fd = c->m_nHandle.exchange(-1);
    if (fd < 0) return;
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    close(fd);
    std::fill(c->m_vecRecv.begin(), c->m_vecRecv.end(), 0);
    c->m_vecRecv.clear();
    std::fill(c->m_sendQueue.begin(), c->m_sendQueue.end(), 0);
    c->m_sendQueue.clear();
    c->m_sendQueue.shrink_to_fit();
    c->m_sendQueueAt = 0;
    c->m_sendDeadlineNs = 0;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_byHandle.erase(fd);
    c->m_nBackoffMs = c->m_nBackoffMs == 0 ? m_nFirstBackoffMs : std::min(c->m_nBackoffMs * 2, m_nMaxBackoffMs);
    c->m_nextDialNs = std::max(NowNs() + int64_t(c->m_nBackoffMs) * 1000000, c->m_nPauseUntilNs);
    c->m_nPauseUntilNs = 0;
  }
  m_dialCv.notify_all();
  Log(false, "connection of group " + std::to_string(c->m_ulGroup) + " target " + std::to_string(c->m_ulTarget) +
                 " to " + Peer(*c) + " closed (handle " + std::to_string(fd) + ")");
  if (report) c->m_pHandler->OnDisconnected(*c);
}

void ZetoConnectorMgr::Dial(const std::shared_ptr<ZetoConnector>& c) {
  int error = 0;
  const int fd = ConnectTo(c->m_strAddress, c->m_usPort, error);
  if (fd < 0) {
    int before, after, cap;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      before = c->m_nBackoffMs;
      cap = m_nMaxBackoffMs;
      c->m_nBackoffMs = before == 0 ? m_nFirstBackoffMs : std::min(before * 2, cap);
      after = c->m_nBackoffMs;
      c->m_nextDialNs = NowNs() + int64_t(after) * 1000000;
    }
    // The first failure of a run, and the one from which the retries come
    // at their longest interval; not every retry.
    const std::string what = "connection of group " + std::to_string(c->m_ulGroup) + " target " +
                             std::to_string(c->m_ulTarget) + " to " + Peer(*c);
    if (before == 0)
      Log(true, what + " failed: " + std::strerror(error) + "; retried in " + std::to_string(after) + " ms");
    else if (before < after && after == cap)
      Log(true, what + " still fails: " + std::strerror(error) + "; retried every " + std::to_string(after) +
                    " ms from now on");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (c->m_bClosed || m_bStop) {
      close(fd);
      return;
    }
    c->m_nHandle = fd;
    c->m_nBackoffMs = 0;
    m_byHandle[fd] = c;
  }
  Log(false, "connected group " + std::to_string(c->m_ulGroup) + " target " + std::to_string(c->m_ulTarget) + " to " +
                 Peer(*c) + " (handle " + std::to_string(fd) + ")");
  c->m_pHandler->OnConnected(*c);
  std::lock_guard<std::mutex> w(c->m_writeMutex);
  ArmLocked(*c, fd, EPOLL_CTL_ADD);
}

void ZetoConnectorMgr::DialerLoop() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_bStop) {
    std::shared_ptr<ZetoConnector> due, late, unarmed;
    int64_t next = INT64_MAX, nextArm = INT64_MAX;
    const int64_t now = NowNs(), steady = SteadyNs();
    for (auto& e : m_conns) {
      auto& c = e.second;
      if (c->m_bClosed || c->m_nDropsReporting > 0) continue;
      if (c->m_nHandle.load() >= 0) {
        const int64_t arm = c->m_nArmDueNs.load();
        if (arm != 0 && arm <= steady) {
          unarmed = c;
          break;
        }
        if (arm != 0) nextArm = std::min(nextArm, arm);
        if (arm == 0 && c->m_nTaskReaders.load() > 0 && steady - c->m_nLeftNs.load() < kHeldLookNs)
          nextArm = std::min(nextArm, steady + kArmDelayNs);
        // A peer that has not taken its queued bytes by the deadline.
        const int64_t deadline = c->m_sendDeadlineNs.load();
        if (deadline != 0 && deadline <= now) {
          late = c;
          break;
        }
        if (deadline != 0) next = std::min(next, deadline);
        continue;
      }
      if (c->m_nextDialNs <= now) {
        due = c;
        break;
      }
      next = std::min(next, c->m_nextDialNs);
    }
    if (unarmed) {
      lock.unlock();
      ArmLeft(unarmed);
      lock.lock();
      continue;
    }
    if (late) {
      lock.unlock();
      DropLate(late);
      lock.lock();
      continue;
    }
    if (due) {
      lock.unlock();
      Dial(due);
      lock.lock();
      continue;
    }
    // Waits in short slices so that a manual clock's time is seen too.
    auto slice = std::chrono::nanoseconds(100000000);
    if (next != INT64_MAX && next - now < 100000000) slice = std::chrono::milliseconds((next - now) / 1000000 + 1);
    if (nextArm != INT64_MAX) slice = std::min(slice, std::chrono::nanoseconds(nextArm - steady));
    m_nDialerWakeNs = steady + slice.count();
    m_dialCv.wait_for(lock, slice);
    m_nDialerWakeNs = 0;
  }
}

void ZetoConnectorMgr::ArmLeft(const std::shared_ptr<ZetoConnector>& c) {
  std::lock_guard<std::mutex> w(c->m_writeMutex);
  const int64_t due = c->m_nArmDueNs.load();
  if (due == 0 || due > SteadyNs()) return;  // read (or armed) again meanwhile
  const int fd = c->m_nUnarmedFd;
  c->m_nUnarmedFd = -1;
  c->m_nArmDueNs = 0;
  if (fd >= 0 && fd == c->m_nHandle.load() && c->m_nTaskReaders.load() == 0) ArmLocked(*c, fd, EPOLL_CTL_MOD);
}

void ZetoConnectorMgr::DropLate(const std::shared_ptr<ZetoConnector>& c) {
  size_t waiting = 0;
  int fd = -1;
  {
    std::lock_guard<std::mutex> w(c->m_writeMutex);
    const int64_t deadline = c->m_sendDeadlineNs.load();
    if (deadline == 0 || deadline > NowNs()) return;  // drained meanwhile
    waiting = c->m_sendQueue.size() - c->m_sendQueueAt;
    fd = c->m_nHandle.load();
  }
  Log(true, "peer " + Peer(*c) + " of group " + std::to_string(c->m_ulGroup) + " target " +
                std::to_string(c->m_ulTarget) + " took no queued data within " +
                std::to_string(m_nSendDeadlineMs.load()) + " ms (" + std::to_string(waiting) +
                " bytes waiting): the connection (handle " + std::to_string(fd) + ") is dropped");
  Drop(c, true);
}

void ZetoConnectorMgr::ReaderLoop() {
  epoll_event ev[8];
  while (!m_bStop) {
    const int n = epoll_wait(m_epoll, ev, 8, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (ev[i].data.fd == m_wake) return;
      std::shared_ptr<ZetoConnector> c = ByHandle(ev[i].data.fd);
      if (c) ReadReady(c);
    }
  }
}

void ZetoConnectorMgr::ReadReady(const std::shared_ptr<ZetoConnector>& c) {
  // A task reading the connection while it waits takes the bytes, and arms
  // the connection again once it stops.
  if (c->m_nTaskReaders.load() > 0) return;
  std::lock_guard<std::recursive_mutex> io(c->m_ioMutex);
  const int fd = c->m_nHandle.load();
  if (fd < 0) return;
  if (!ReadOnce(c, fd)) return;
  std::lock_guard<std::mutex> w(c->m_writeMutex);
  ArmLocked(*c, fd, EPOLL_CTL_MOD);
}

bool ZetoConnectorMgr::ReadOnce(const std::shared_ptr<ZetoConnector>& c, int fd) {
  HandlingScope handling;
  bool flushed;
  {
    std::lock_guard<std::mutex> w(c->m_writeMutex);
    flushed = FlushLocked(*c, fd);
  }
  if (!flushed) {
    Log(true, "send failed on handle " + std::to_string(fd) + " to " + Peer(*c) + ": " + std::strerror(errno));
    Drop(c, true);
    return false;
  }
  unsigned char buf[16384];
  const ssize_t got = recv(fd, buf, sizeof(buf), MSG_DONTWAIT);
  if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
    Log(true, "peer " + Peer(*c) + " dropped the connection (handle " + std::to_string(fd) + ")");
    Drop(c, true);
    return false;
  }
  if (got > 0) c->m_vecRecv.insert(c->m_vecRecv.end(), buf, buf + got);
  std::fill(buf, buf + (got > 0 ? got : 0), 0);
  while (!c->m_vecRecv.empty() && c->m_nHandle.load() == fd) {
    const int used = c->m_pHandler->CheckMessageValid(fd, c->m_vecRecv);
    if (used < 0) {
      Log(true, "CheckMessageValid gave " + std::to_string(used) + " on handle " + std::to_string(fd) + " from " +
                    Peer(*c) + "; the connection is reset");
      Drop(c, true);
      return false;
    }
    if (used == 0) break;
    const size_t n = std::min(static_cast<size_t>(used), c->m_vecRecv.size());
    c->m_pHandler->HandleRecvData(*c, c->m_vecRecv.data(), n);
    if (c->m_nHandle.load() != fd) return false;  // dropped by the handler
    std::fill(c->m_vecRecv.begin(), c->m_vecRecv.begin() + static_cast<long>(n), 0);
    c->m_vecRecv.erase(c->m_vecRecv.begin(), c->m_vecRecv.begin() + static_cast<long>(n));
  }
  return c->m_nHandle.load() == fd;
}

ZetoConnectorMgr::ReadWait ZetoConnectorMgr::ReadWhileWaiting(int handle, int wakeFd, bool (*done)(void*), void* arg,
                                                              int timeoutMs) {
  if (t_handling > 0 || handle < 0 || done == nullptr || m_bStop.load()) return ReadWait::kCannot;
  struct Inside {
    std::atomic<int>& n;
    explicit Inside(std::atomic<int>& count) : n(count) { ++n; }
    ~Inside() { --n; }
  } inside(m_nReading);
  std::shared_ptr<ZetoConnector> c = ByHandle(handle);
  if (!c) return ReadWait::kCannot;
  // One task at a time reads a connection; the io mutex is held only while
  // it reads, so that a drop or a close never waits for its answer.
  int none = 0;
  if (!c->m_nTaskReaders.compare_exchange_strong(none, 1)) {
    // Another task reads it: this one waits for its answer without reading,
    // so the connection is not left unarmed for a while, and is armed now
    // if it was.
    // A task leaving a connection unarmed sets its due time before it reads
    // the refusal time: with no due time seen here it sees this refusal and
    // arms the connection itself. So only a connection with a due time
    // takes the write mutex, which the senders hold over their writes.
    c->m_nRefusedNs = SteadyNs();
    if (c->m_nArmDueNs.load() == 0) return ReadWait::kCannot;
    std::lock_guard<std::mutex> w(c->m_writeMutex);
    if (c->m_nUnarmedFd == handle) ArmLocked(*c, handle, EPOLL_CTL_MOD);
    return ReadWait::kCannot;
  }
  {
    std::lock_guard<std::recursive_mutex> io(c->m_ioMutex);
    std::lock_guard<std::mutex> w(c->m_writeMutex);
    if (c->m_nHandle.load() != handle || c->m_sendQueueAt < c->m_sendQueue.size()) {
      --c->m_nTaskReaders;
      return ReadWait::kCannot;
    }
    // The reader threads are not woken for what this thread reads: the
    // connection is unarmed, unless the last task left it so.
    if (c->m_nUnarmedFd != handle) {
      epoll_event ev{};
      ev.events = EPOLLONESHOT;
      ev.data.fd = handle;
      epoll_ctl(m_epoll, EPOLL_CTL_MOD, handle, &ev);
    }
    c->m_nUnarmedFd = -1;
    c->m_nArmDueNs = 0;
  }
  using Steady = std::chrono::steady_clock;
  const Steady::time_point end = Steady::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
  ReadWait result = ReadWait::kTimedOut;
  // In polls of the connection and wakeFd, so that a finisher on another
  // thread is seen at once.
  for (;;) {
    if (done(arg)) {
      result = ReadWait::kDone;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Steady::now()).count() + 1;
    if (left <= 1) break;
    if (m_bStop.load() || c->m_nHandle.load() != handle) {
      result = ReadWait::kCannot;
      break;
    }
    pollfd p[2] = {{handle, static_cast<short>(POLLIN | POLLRDHUP), 0}, {wakeFd, POLLIN, 0}};
    {
      // Bytes a send could not hand over meanwhile are written from here too.
      std::lock_guard<std::mutex> w(c->m_writeMutex);
      if (c->m_sendQueueAt < c->m_sendQueue.size()) p[0].events |= POLLOUT;
    }
    const int n = poll(p, wakeFd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, kReadSliceMs)));
    if (n < 0 && errno != EINTR) {
      result = ReadWait::kCannot;
      break;
    }
    if (n > 0 && wakeFd >= 0 && p[1].revents != 0) {
      // Taken here: a wake that did not end the wait must not end every poll.
      uint64_t count = 0;
      if (read(wakeFd, &count, sizeof(count)) < 0) count = 0;
    }
    if (n <= 0 || p[0].revents == 0) continue;
    std::lock_guard<std::recursive_mutex> io(c->m_ioMutex);
    // Dropped (and perhaps dialled again) meanwhile: the new connection is
    // the reader threads'.
    if (c->m_nHandle.load() != handle) continue;
    if (!ReadOnce(c, handle)) {
      result = done(arg) ? ReadWait::kDone : ReadWait::kCannot;
      break;
    }
  }
  --c->m_nTaskReaders;
  // Left unarmed for the next task that reads it (no two epoll changes per
  // request), armed by the dialer after the arming delay; at once when
  // bytes wait to be sent or the manager stops.
  bool wakeDialer = false;
  {
    std::lock_guard<std::mutex> w(c->m_writeMutex);
    if (c->m_nHandle.load() != handle) return result;
    const int64_t now = SteadyNs();
    const int64_t due = now + kArmDelayNs;
    // The due time is set before the refusal time is read, and a refused
    // task sets that before it reads the due time: either this sees the
    // refusal and arms the connection, or that task sees the due time and
    // arms it.
    c->m_nArmDueNs = due;
    if (m_bStop.load() || c->m_sendQueueAt < c->m_sendQueue.size() || now - c->m_nRefusedNs.load() < kRefusedHoldNs) {
      ArmLocked(*c, handle, EPOLL_CTL_MOD);
      return result;
    }
    c->m_nUnarmedFd = handle;
    c->m_unarmedBy = std::this_thread::get_id();
    c->m_nLeftNs = now;
    const int64_t wake = m_nDialerWakeNs.load();
    wakeDialer = wake == 0 || due < wake;
  }
  if (wakeDialer) {
    // Under the dialer's lock: it either sees the due time in its next scan
    // or is waiting already.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dialCv.notify_all();
  }
  return result;
}
