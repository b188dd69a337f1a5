/*
 * Runs message handlers on a small pool of worker threads, away from the threads that deliver the
 * messages. Responses and reports wait in separate queues under one mutex; Queue adds to them,
 * holding a caller for a limited time when its queue is full, and Work takes items off and runs
 * their handlers. Raw sends bypass the queues and go straight to the connector manager.
 */
#include "TEAsyncIOMgr.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "ZetoConnector.h"
#include "ZetoProcessLog.h"
#include "ZetoSingleton.h"

namespace {
std::mutex g_instanceMutex;
TEAsyncIOMgr* g_instance = nullptr;
// Whether this thread is one of the workers: a worker is never held back by
// a full queue, which only the workers drain.
thread_local bool t_isWorker = false;
}  // namespace

TEAsyncIOMgr* TEAsyncIOMgr::Instance() {
  return ZetoMakeOnce(g_instance, g_instanceMutex, [] { return new TEAsyncIOMgr(4); });
}

void TEAsyncIOMgr::Destroy() { delete ZetoTakeOnce(g_instance, g_instanceMutex); }

TEAsyncIOMgr::TEAsyncIOMgr(int workers) {
  for (int i = 0; i < workers; ++i) m_workers.emplace_back([this] { Work(); });
}

TEAsyncIOMgr::~TEAsyncIOMgr() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set under the mutex so that a worker between testing its condition and going to sleep cannot
    // miss the wake-up.
    m_bStop = true;
  }
  m_cv.notify_all();
  m_spaceCv.notify_all();
  // Workers return only once both queues are empty, so the join waits until the handlers of all
  // queued messages have run.
  for (auto& t : m_workers) t.join();
}

int TEAsyncIOMgr::Send(int handle, const unsigned char* data, size_t length) {
  if (data == nullptr || length == 0) return ZETO_ADAPTER_BAD_ARGUMENT;
  return ZetoConnectorMgr::Instance()->Send(handle, data, length);
}

void TEAsyncIOMgr::CleanBuffer(int handle, bool on) {
  (void)handle;  // the connector manager zeroes the buffers of every connection it drops
  m_bCleanBuffer = on;
}

void TEAsyncIOMgr::SetQueueLimit(size_t limit) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_nLimit = limit;
}

void TEAsyncIOMgr::SetQueueHold(int holdMs) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A negative hold counts as 0: a full queue then refuses the message without waiting.
  m_nHoldMs = std::max(0, holdMs);
}

int TEAsyncIOMgr::Queue(std::deque<Item>& q, TEMessage* m, Handler h) {
  if (m == nullptr || !h) return ZETO_ADAPTER_BAD_ARGUMENT;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_bStop && q.size() >= m_nLimit && !t_isWorker) {
      // Copied because the log text is built after the unlock, when the setters may have changed
      // both values.
      const size_t limit = m_nLimit;
      const int holdMs = m_nHoldMs;
      if (!m_spaceCv.wait_for(lock, std::chrono::milliseconds(holdMs),
                              [&] { return m_bStop || q.size() < m_nLimit; })) {
        // Logging happens outside the lock so that it does not stall the workers.
        lock.unlock();
        ZetoProcessLogWrite(ZETO_PLOG_WARN,
                            "TEAsyncIOMgr: queue full (" + std::to_string(limit) + " items) for " +
                                std::to_string(holdMs) + " ms: message refused",
                            "TEAsyncIOMgr", "TEAsyncIOMgr", 0);
        return ZETO_ADAPTER_NO_CONNECTION;
      }
    }
    if (m_bStop || q.size() >= m_nLimit) return ZETO_ADAPTER_NO_CONNECTION;
    q.push_back({m, std::move(h)});
  }
  m_cv.notify_one();
  return 0;
}

int TEAsyncIOMgr::AddTERspMessageData(TEMessage* response, Handler handler) {
  return Queue(m_rsp, response, std::move(handler));
}

int TEAsyncIOMgr::AddTERptMessageData(TEMessage* report, Handler handler) {
  return Queue(m_rpt, report, std::move(handler));
}

void TEAsyncIOMgr::Work() {
  t_isWorker = true;
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_cv.wait(lock, [this] { return m_bStop || !m_rsp.empty() || !m_rpt.empty(); });
    if (m_rsp.empty() && m_rpt.empty()) return;            // stopping, nothing left
    // Chosen afresh for each item, so a report starts only when no response is waiting.
    std::deque<Item>& q = !m_rsp.empty() ? m_rsp : m_rpt;  // responses before reports
    Item item = std::move(q.front());
    q.pop_front();
    // Callers waiting on either queue share this condition; waking just one could pick a caller
    // whose own queue is still full.
    m_spaceCv.notify_all();
    // The handler runs unlocked, so it may queue further messages and other workers can go on
    // meanwhile.
    lock.unlock();
    item.handler(item.message);
    lock.lock();
  }
}
