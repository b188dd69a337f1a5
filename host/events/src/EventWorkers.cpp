/*
 * Hands delivery jobs to an installed executor or, without one, to a small built-in pool. The
 * executor is a process-wide setting under its own mutex; the pool has a separate mutex for its
 * queue and threads. A false result tells the caller that the job will not run, and the event
 * proxy then has the event delivered again later.
 */
#include "EventWorkers.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "ReliableEventExecutor.h"
#include "ZetoHostLog.h"

namespace VUDO_util {
namespace {

constexpr int kPoolThreads = 4;
constexpr size_t kPoolQueueLimit = 4096;

// The built-in pool. It lives until the process ends (never destroyed), so
// that a delivery still running at exit never meets a destroyed pool.
class EventPool {
 public:
  bool Submit(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A full queue refuses at once instead of blocking the submitting thread.
    if (m_queue.size() >= kPoolQueueLimit) {
      return false;
    }
    if (m_threads.empty()) {
      for (int i = 0; i < kPoolThreads; ++i) {
        m_threads.emplace_back([this] { Run(); });
        m_threads.back().detach();
      }
    }
    m_queue.push_back(std::move(job));
    m_cv.notify_one();
    return true;
  }

 private:
  void Run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return !m_queue.empty(); });
        job = std::move(m_queue.front());
        m_queue.pop_front();
      }
      // Run without the lock, so a job may submit further ones. It must not throw: an exception
      // leaving the thread ends the process.
      job();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::function<void()>> m_queue;
  // Detached at once; the entries only show that the threads were started.
  std::vector<std::thread> m_threads;
};

EventPool& Pool() {
  static EventPool* pool = new EventPool;
  return *pool;
}

std::mutex& ExecutorMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

ReliableEventExecutor& Executor() {
  static ReliableEventExecutor* e = new ReliableEventExecutor;
  return *e;
}

}  // namespace

// An empty function brings back the built-in pool.
void SetReliableEventExecutor(ReliableEventExecutor executor) {
  std::lock_guard<std::mutex> lock(ExecutorMutex());
  Executor() = std::move(executor);
}

// Bypasses the installed executor, which can therefore use it as a fallback without calling
// itself.
bool RunOnReliableEventPool(std::function<void()> job) { return Pool().Submit(std::move(job)); }

bool RunEventJob(unsigned int taskMgrId, std::function<void()> job) {
  ReliableEventExecutor executor;
  {
    std::lock_guard<std::mutex> lock(ExecutorMutex());
    // Copied so that the executor runs without the mutex and may be replaced meanwhile.
    executor = Executor();
  }
  if (executor) {
    try {
      return executor(taskMgrId, std::move(job));
    } catch (...) {
      ZetoHostLog(ZETO_HLOG_ERROR, "events", "executor of task manager %u threw; delivery postponed", taskMgrId);
      return false;
    }
  }
  return Pool().Submit(std::move(job));
}

}  // namespace VUDO_util
