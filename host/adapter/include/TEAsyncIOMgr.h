#pragma once
// Asynchronous I/O of the adapter framework: sends on connections, and the
// response and report queues that a fixed pool of workers hands to their
// handlers, so that receiving threads never wait for message handling.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TEMessage;

class TEAsyncIOMgr {
 public:
  static TEAsyncIOMgr* Instance();
  // Stops the workers after the queued work is done.
  static void Destroy();

  // Writes the bytes on the connection of the handle: 0, or the connector
  // manager's error.
  int Send(int handle, const unsigned char* data, size_t length);
  // With `on`, a connection's unsent and unconsumed bytes are zeroed and
  // dropped when it closes (handle 0: every connection).
  void CleanBuffer(int handle, bool on);
  bool IsCleanBufferOn() const { return m_bCleanBuffer; }

  // Queues a response or a report for the handler: 0 when taken over (the
  // handler then owns the message), else non-zero and the caller keeps it.
  // A full queue holds the caller back until a worker takes an item, for at
  // most the hold time; one of the workers themselves is not held.
  using Handler = std::function<void(TEMessage*)>;
  int AddTERspMessageData(TEMessage* response, Handler handler);
  int AddTERptMessageData(TEMessage* report, Handler handler);
  // Most queued items of each queue, and how long a caller is held back by
  // a full one before its message is refused (default 30 s).
  void SetQueueLimit(size_t limit);
  void SetQueueHold(int holdMs);

  TEAsyncIOMgr(const TEAsyncIOMgr&) = delete;
  TEAsyncIOMgr& operator=(const TEAsyncIOMgr&) = delete;

 private:
  explicit TEAsyncIOMgr(int workers);
  ~TEAsyncIOMgr();
  struct Item {
    TEMessage* message;
    Handler handler;
  };
  int Queue(std::deque<Item>& q, TEMessage* m, Handler h);
  void Work();

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::condition_variable m_spaceCv;  // a worker took an item
  int m_nHoldMs = 30000;
  std::deque<Item> m_rsp, m_rpt;
  size_t m_nLimit = 100000;
  bool m_bStop = false;
  bool m_bCleanBuffer = false;
  std::vector<std::thread> m_workers;
};
