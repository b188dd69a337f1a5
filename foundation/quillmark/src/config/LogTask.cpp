#include "LogTask.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "StringUtils.h"
#include "ZetoClock.h"
#include "ZetoProcess.h"

// The threads of the library's tasks; joined by close().
class LogThreadManager {
 public:
  int spawn(LogTask* task) {
    std::lock_guard<std::mutex> l(m_mutex);
    if (m_bClosed || m_threads.count(task) != 0 ||
        std::find(m_started.begin(), m_started.end(), task) != m_started.end())
      return -1;
    m_threads.emplace(task, std::thread([task] { task->svc(); }));
    // Activated tasks live until the process ends; the manager keeps them.
    m_started.push_back(task);
    return 0;
  }
  void wait(LogTask* task) {
    std::thread t;
    {
      std::lock_guard<std::mutex> l(m_mutex);
      auto it = m_threads.find(task);
      if (it == m_threads.end()) return;
      if (it->second.get_id() == std::this_thread::get_id()) return;
      t = std::move(it->second);
      m_threads.erase(it);
    }
    if (t.joinable()) t.join();
  }
  void close() {
    std::map<LogTask*, std::thread> all;
    {
      std::lock_guard<std::mutex> l(m_mutex);
      m_bClosed = true;
      all.swap(m_threads);
    }
    for (auto& kv : all) {
      if (kv.second.get_id() == std::this_thread::get_id()) {
        kv.second.detach();
        continue;
      }
      if (kv.second.joinable()) kv.second.join();
    }
  }

 private:
  std::mutex m_mutex;
  bool m_bClosed = false;
  std::map<LogTask*, std::thread> m_threads;
  std::vector<LogTask*> m_started;
};

namespace {

struct LogThreadControl {
  std::mutex mutex;
  LogThreadManager manager;
  int state = 0;  // 0 running, 1 shutting down, 2 closed
  // The tasks in a pause now, each waiting on its own condition (under
  // mutex): a shutdown or a clock step ends all of these pauses.
  std::vector<std::condition_variable*> pausing;

  void NotifyPausingLocked() {
    for (auto* cond : pausing) cond->notify_all();
  }
};

LogThreadControl& control() {
  // Never destroyed: task threads may still wait on it while the process ends.
  static LogThreadControl* c = [] {
    LogThreadControl* created = new LogThreadControl;
    zeto::AddClockListener([created] {
      std::lock_guard<std::mutex> l(created->mutex);
      created->NotifyPausingLocked();
    });
    return created;
  }();
  return *c;
}

std::string ThreadLine(const char* name, const char* what) {
  return format("%s [%lu] %s", name, static_cast<unsigned long>(pthread_self()), what);
}

}  // namespace

LogTask::LogTask(Entry entry, LogTaskParamBase* param, const char* name, int interval, LogThreadManager* mgr)
    : m_pEntry(entry),
      m_pParam(param),
      m_pName(name != nullptr ? name : ""),
      m_nInterval(interval),
      m_pMgr(mgr != nullptr ? mgr : getThrMgr()) {}

LogTask::~LogTask() { delete m_pParam; }

int LogTask::activate() { return m_pMgr->spawn(this); }

void LogTask::wait() { m_pMgr->wait(this); }

LogThreadManager* LogTask::getThrMgr() { return &control().manager; }

bool LogTask::isShuttingDown() {
  LogThreadControl& c = control();
  std::lock_guard<std::mutex> l(c.mutex);
  return c.state > 0;
}

int LogTask::svc() {
  std::string start = ThreadLine(m_pName, "starting.");
  writelog(start, LOG_LEVEL_INFO);
  while (!is_exit()) {
    if (m_pEntry != nullptr) m_pEntry(m_pParam);
  }
  std::string end = ThreadLine(m_pName, "exiting.");
  writelog(end, LOG_LEVEL_INFO);
  return 1;
}

bool LogTask::is_exit() { return ExitTest(nullptr); }

bool LogTask::is_exit_bounded(std::chrono::steady_clock::duration realLimit) {
  const auto realDeadline = std::chrono::steady_clock::now() + realLimit;
  return ExitTest(&realDeadline);
}

bool LogTask::ExitTest(const std::chrono::steady_clock::time_point* realDeadline) {
  if (m_nInterval == 0) {
    m_nInterval = -1;
    return false;
  }
  if (m_nInterval < 0) return true;
  if (ZetoIsExit()) return true;
  LogThreadControl& c = control();
  std::unique_lock<std::mutex> l(c.mutex);
  if (c.state > 0) return true;
  c.pausing.push_back(&m_cond);
  // Runs before the lock is released.
  struct PauseEnd {
    LogTask* task;
    LogThreadControl& c;
    ~PauseEnd() { c.pausing.erase(std::find(c.pausing.begin(), c.pausing.end(), &task->m_cond)); }
  } pauseEnd{this, c};
  zeto::Clock& clock = zeto::GetClock();
  const auto t0 = clock.Now();
  // Slices of one second counted from the start of the pause, so a clock that
  // is advanced in one step ends the whole pause.
  for (int i = 0; i < m_nInterval; ++i) {
    const auto deadline = t0 + std::chrono::seconds(i + 1);
    if (c.state != 0) return true;
    while (c.state < 1) {
      if (realDeadline != nullptr && std::chrono::steady_clock::now() >= *realDeadline) break;
      zeto::Clock& now = zeto::GetClock();
      auto left = deadline - now.Now();
      if (left <= zeto::Clock::duration::zero()) break;
      if (now.IsManual())
        m_cond.wait_for(l, std::chrono::milliseconds(20));
      else
        m_cond.wait_for(l, std::min<zeto::Clock::duration>(left, std::chrono::milliseconds(200)));
    }
    if (c.state != 0) return true;
    if (realDeadline != nullptr && std::chrono::steady_clock::now() >= *realDeadline) break;
  }
  return ZetoIsExit() || c.state > 0;
}

void LogTask::shutdownAllThread() {
  std::string line = "shutdownAllThread";
  writelog(line, LOG_LEVEL_INFO);
  LogThreadControl& c = control();
  {
    std::lock_guard<std::mutex> l(c.mutex);
    if (c.state == 2) return;
    c.state = 1;
    c.NotifyPausingLocked();
  }
  line = "before thrmgr.close()";
  writelog(line, LOG_LEVEL_INFO);
  c.manager.close();
  {
    std::lock_guard<std::mutex> l(c.mutex);
    c.state = 2;
  }
  line = "after thrmgr.close()";
  writelog(line, LOG_LEVEL_INFO);
}
