#pragma once
// TCP client connections of an NE-manager process to its GNEs, one per
// (group, target), with addresses from the hosting module. A fixed pool of
// reader threads serves every connection (no thread per connection); the
// hosting side cuts the received byte stream into messages with
// CheckMessageValid. A dropped connection is reported and reopened with
// back-off; a negative CheckMessageValid result resets that connection only.
// Writes never block: what the socket does not take at once waits in the
// connection's bounded send queue, which the reader threads flush when the
// socket is writable; a queue not drained within the send deadline drops
// the connection (reported like any drop).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Result codes of the adapter framework.
enum : int {
  ZETO_ADAPTER_NO_CONNECTION = 0x10000010,  // no usable connection or handle
  ZETO_ADAPTER_WRONG_TYPE = 0x10000011,     // wrong message type
  ZETO_ADAPTER_TIMEOUT = 0x10000012,        // a request went unanswered within its time-out
  ZETO_ADAPTER_CANCELLED = 0x10000013,      // a request was cancelled
  ZETO_ADAPTER_BAD_ARGUMENT = 0x10000014,
  ZETO_ADAPTER_SEND_QUEUE_FULL = 0x10000015,  // the peer does not take data: its send queue is full
};

class ZetoConnector;

// What the calling thread has sent through ZetoConnectorMgr::Send: the number
// of sends, the handle of the last one and the send count at which that
// handle became the last one. A synchronous request compares the marks from
// before and after it went out to learn the one connection it went out on.
struct ZetoSendMark {
  uint64_t sends = 0;
  int handle = -1;
  uint64_t handleSince = 0;
};
ZetoSendMark ZetoThreadSendMark();

// What the hosting module supplies for the connections of a protocol.
class ZetoConnectionHandler {
 public:
  virtual ~ZetoConnectionHandler() = default;
  // Bytes of a message at the start of `data` when a whole one is there, 0
  // when more bytes are needed, negative when the stream is broken.
  virtual int CheckMessageValid(int handle, const std::vector<unsigned char>& data) = 0;
  // One whole message as cut by CheckMessageValid.
  virtual void HandleRecvData(ZetoConnector& connector, const unsigned char* data, size_t length) = 0;
  virtual void OnConnected(ZetoConnector& connector) { (void)connector; }
  virtual void OnDisconnected(ZetoConnector& connector) { (void)connector; }
};

class ZetoConnector {
 public:
  int GetHandle() const { return m_nHandle.load(); }
  unsigned long GetGroupID() const { return m_ulGroup; }
  unsigned long GetTargetID() const { return m_ulTarget; }
  int GetCommuProtType() const { return m_nCommuProtType; }
  // Control bits: 2 link test, 4 recycle test.
  bool IsControlParaTrue(unsigned long bit) const { return (m_ulControlPara & bit) != 0; }
  bool IsConnected() const { return m_nHandle.load() >= 0; }
  const std::string& GetAddress() const { return m_strAddress; }
  uint16_t GetPort() const { return m_usPort; }
  // Whether a task reads the connection while it waits (see
  // ZetoConnectorMgr::ReadWhileWaiting): what arrives now is that task's.
  bool IsReadByTask() const { return m_nTaskReaders.load() > 0; }
  // Whether the connection is held for the next request of the task that
  // last read it: what comes meanwhile with no task reading waits up to the
  // arming delay (2 ms) for a reader thread.
  bool IsHeldForItsTask() const { return m_nArmDueNs.load() != 0; }

 private:
  friend class ZetoConnectorMgr;
  ZetoConnector() = default;
  unsigned long m_ulGroup = 0, m_ulTarget = 0;
  int m_nCommuProtType = 0;
  unsigned long m_ulControlPara = 0;
  std::string m_strAddress;
  uint16_t m_usPort = 0;
  ZetoConnectionHandler* m_pHandler = nullptr;
  std::atomic<int> m_nHandle{-1};
  std::vector<unsigned char> m_vecRecv;
  std::recursive_mutex m_ioMutex;  // reading and dropping
  // Writing: the socket and the send queue. Never held while a handler
  // runs; taken after m_ioMutex when both are needed.
  std::mutex m_writeMutex;
  std::vector<unsigned char> m_sendQueue;    // bytes not yet taken by the socket
  size_t m_sendQueueAt = 0;                  // first unsent byte of m_sendQueue
  std::atomic<int64_t> m_sendDeadlineNs{0};  // host clock; 0 while the queue is empty
  std::atomic<int> m_nRefs{0};
  // Tasks reading the connection while they wait (ReadWhileWaiting).
  std::atomic<int> m_nTaskReaders{0};
  // Left unarmed by the last task that read it (write mutex): the socket
  // it left, the thread that left it, and the steady time (ns) by which the
  // dialer arms it again unless that thread reads it first; 0 when armed as
  // usual.
  int m_nUnarmedFd = -1;
  std::thread::id m_unarmedBy;
  std::atomic<int64_t> m_nArmDueNs{0};
  std::atomic<int64_t> m_nLeftNs{0};  // steady ns when a task last left it unarmed
  // When a task last could not read the connection because another did
  // (steady ns): it waits for its answer without reading, so for a while
  // the connection is not left unarmed.
  std::atomic<int64_t> m_nRefusedNs{0};
  bool m_bClosed = false;
  int m_nBackoffMs = 0;
  int64_t m_nextDialNs = 0;
  int64_t m_nPauseUntilNs = 0;  // no dial before (set by Recycle)
  // Drops of the connection whose close is still being reported to its
  // handler (manager's mutex): it is not dialled again until they are done,
  // so that a late report of the old connection never undoes the work of
  // the new one's.
  int m_nDropsReporting = 0;
};

class ZetoConnectorMgr {
 public:
  static ZetoConnectorMgr* Instance();
  // Closes every connection and stops the threads.
  static void Destroy();

  // The connection of (group, target) — target 0xFFFFFFFF: any of the group
  // — or of a handle; null when none. Each find takes a reference that
  // Release gives back; until then the connection lives, closed or not.
  ZetoConnector* Find(unsigned long group, unsigned long target);
  ZetoConnector* Find(int handle);
  // The connection of exactly (group, target), 0xFFFFFFFF included.
  ZetoConnector* FindExact(unsigned long group, unsigned long target);
  void Release(ZetoConnector* connector);
  // Opens (and keeps open) the connection of (group, target) to the address.
  // 0 when it is known afterwards; the first connect runs in the background.
  int Open(unsigned long group, unsigned long target, const std::string& address, uint16_t port, int commuProtType,
           unsigned long controlPara, ZetoConnectionHandler* handler);
  // Closes and forgets the connection of (group, GNE).
  int Close(unsigned long group, unsigned long gne);
  // Hands all bytes to the connection of the handle without waiting: what
  // the socket does not take at once is queued behind earlier bytes. 0;
  // ZETO_ADAPTER_NO_CONNECTION (no connection, or the write failed and the
  // connection is dropped); ZETO_ADAPTER_SEND_QUEUE_FULL when the queue
  // cannot take the bytes (nothing of them is sent).
  int Send(int handle, const unsigned char* data, size_t length);
  // Bytes waiting in the send queue of the handle's connection.
  size_t QueuedBytes(int handle);
  // How long a send queue may stay undrained before its connection is
  // dropped, and the most bytes it holds. Defaults: 30 s, 4 MiB.
  void SetSendLimits(int deadlineMs, size_t queueBytes);
  // Drops the connection now; it is reopened after the back-off.
  void Reset(ZetoConnector* connector);
  // Drops the connection of (group, target) now (reported to its handler)
  // and dials it again once pauseMs have passed on the host clock.
  // ZETO_ADAPTER_NO_CONNECTION when (group, target) is not kept.
  int Recycle(unsigned long group, unsigned long target, int pauseMs);

  // Back-off between connect attempts: first, then doubled up to the most.
  void SetBackoff(int firstMs, int maxMs);
  int ReaderThreadCount() const { return static_cast<int>(m_readers.size()); }

  enum class ReadWait { kDone, kTimedOut, kCannot };
  // Waits until done(arg) by reading the handle's connection on the calling
  // thread instead of leaving it to the reader threads, so that the bytes of
  // an answer wake its waiter itself rather than a reader thread that then
  // wakes the waiter. Everything the connection brings meanwhile is handled
  // here as a reader thread would. kCannot when another task reads the
  // connection so already, bytes wait to be sent, the connection is gone or
  // goes, or the calling thread is handling received bytes already; the
  // caller then waits as usual. wakeFd (an eventfd, or -1) is watched too:
  // whoever completes the wait from another thread writes to it. kTimedOut
  // after timeoutMs of steady time.
  ReadWait ReadWhileWaiting(int handle, int wakeFd, bool (*done)(void*), void* arg, int timeoutMs);

  ZetoConnectorMgr(const ZetoConnectorMgr&) = delete;
  ZetoConnectorMgr& operator=(const ZetoConnectorMgr&) = delete;

 private:
  explicit ZetoConnectorMgr(int readers);
  ~ZetoConnectorMgr();
  void ReaderLoop();
  void DialerLoop();
  void Dial(const std::shared_ptr<ZetoConnector>& c);
  void Drop(const std::shared_ptr<ZetoConnector>& c, bool report);
  void ReadReady(const std::shared_ptr<ZetoConnector>& c);
  // Flushes, reads once and hands on every whole message (io mutex held):
  // false when the connection was dropped.
  bool ReadOnce(const std::shared_ptr<ZetoConnector>& c, int fd);
  // Drops a connection whose send queue outlived the deadline.
  void DropLate(const std::shared_ptr<ZetoConnector>& c);
  // Writes queued bytes while the socket takes them (write mutex held):
  // false when the write failed.
  bool FlushLocked(ZetoConnector& c, int fd);
  // Arms the connection's one-shot events: reading, and writing while
  // bytes are queued (write mutex held).
  void ArmLocked(ZetoConnector& c, int fd, int op);
  // Arms a connection a task left unarmed, once no task has read it for
  // the arming delay (dialer thread).
  void ArmLeft(const std::shared_ptr<ZetoConnector>& c);
  std::shared_ptr<ZetoConnector> ByHandle(int handle);

  int m_epoll = -1;
  int m_wake = -1;  // eventfd that ends the readers
  std::atomic<bool> m_bStop{false};
  // Tasks inside ReadWhileWaiting: the destructor lets them leave first.
  std::atomic<int> m_nReading{0};
  std::mutex m_mutex;
  std::condition_variable m_dialCv;
  std::map<std::pair<unsigned long, unsigned long>, std::shared_ptr<ZetoConnector>> m_conns;
  std::map<int, std::shared_ptr<ZetoConnector>> m_byHandle;
  // Closed connections that a find still holds: kept until its release.
  std::map<ZetoConnector*, std::shared_ptr<ZetoConnector>> m_closedHeld;
  int m_nFirstBackoffMs = 1000, m_nMaxBackoffMs = 30000;
  std::atomic<int> m_nSendDeadlineMs{30000};
  std::atomic<size_t> m_nSendQueueBytes{4u << 20};
  std::vector<std::thread> m_readers;
  std::thread m_dialer;
  // When the dialer next wakes by itself (steady ns): a connection left
  // unarmed before then wakes it.
  std::atomic<int64_t> m_nDialerWakeNs{0};
  int m_clockListener = -1;
};
