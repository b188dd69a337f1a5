#include "ZetoTaskMgr.h"

#include "TaskInternal.h"
#include "ZetoHostLog.h"
#include "CmdMSG.h"
#include "ZetoAppMgr.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"

#include <ace/Thread_Manager.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace {
std::atomic<int> g_maxThreads{1000};
const char* kLog = "taskmgr";

// Workers spawned and not yet running their loop. A thread the scheduler
// starts late would meet the thread library's state already torn down if the
// process ended meanwhile, so the end of the process waits until the last of
// them runs (5 seconds at most) and no worker is spawned from then on.
struct StartingWorkers {
  std::mutex lock;
  std::condition_variable started;
  int count = 0;        // under lock
  bool ending = false;  // under lock

  // Never destroyed: a worker the wait gave up on may still start and say so.
  static StartingWorkers& Get() {
    static StartingWorkers* s = new StartingWorkers;
    return *s;
  }
  // False once the process is ending: no worker is spawned then.
  bool Add(int n) {
    std::lock_guard<std::mutex> l(lock);
    if (ending) return false;
    count += n;
    return true;
  }
  void Remove(int n) {
    std::lock_guard<std::mutex> l(lock);
    count -= n;
    if (count <= 0) started.notify_all();
  }
};

void AwaitStartingWorkers() {
  StartingWorkers& s = StartingWorkers::Get();
  std::unique_lock<std::mutex> l(s.lock);
  s.ending = true;
  s.started.wait_for(l, std::chrono::seconds(5), [&s] { return s.count <= 0; });
}

void WatchProcessEnd() {
  // Registered after the thread library's own start-up, so it runs before
  // that library's state is torn down at exit.
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(AwaitStartingWorkers); });
}
}  // namespace

void setTaskmgrMaxThreadNum(int count) {
  if (count > 0) g_maxThreads.store(count);
}

ZetoTaskMgr::ZetoTaskMgr(ZetoAppMgr* appMgr, ACE_Thread_Manager* thrMgr, uint8_t id, int threadCount)
    : m_pAppMgr(appMgr),
      m_pThrMgr(thrMgr != nullptr ? thrMgr : ACE_Thread_Manager::instance()),
      m_ucId(id),
      m_nThreads(std::max(1, std::min(threadCount, g_maxThreads.load()))) {}

ZetoTaskMgr::ZetoTaskMgr(ZetoAppMgr* appMgr, ACE_Thread_Manager* thrMgr, uint8_t id, int threadCount, int maxThreads,
                         bool frameMgr)
    : ZetoTaskMgr(appMgr, thrMgr, id, maxThreads > 0 ? std::min(threadCount, maxThreads) : threadCount) {
  m_bFrameMgr = frameMgr;
}

ZetoTask* ZetoTaskMgr::ZetoCreateTask(CmdMSG*) { return nullptr; }

ZetoTaskMgr::~ZetoTaskMgr() {
  ExitThreads();
  std::vector<ZetoTask*> owned;
  {
    std::lock_guard<std::mutex> lock(m_taskMutex);
    owned.swap(m_owned);
  }
  for (ZetoTask* t : owned) delete t;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_queue.clear();
}

int ZetoTaskMgr::InitEnv() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_bStarted) return 1;
  if (m_bStopping) return 0;
  WatchProcessEnd();
  if (!StartingWorkers::Get().Add(m_nThreads)) {
    ZetoHostLog(ZETO_HLOG_WARN, kLog, "task manager %u: not started, the process is ending", m_ucId);
    return 0;
  }
  int grp = m_pThrMgr->spawn_n(static_cast<size_t>(m_nThreads), reinterpret_cast<ACE_THR_FUNC>(&WorkerEntry), this,
                               THR_NEW_LWP | THR_JOINABLE | THR_INHERIT_SCHED);
  if (grp == -1) {
    StartingWorkers::Get().Remove(m_nThreads);
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "task manager %u: cannot start %d workers", m_ucId, m_nThreads);
    return 0;
  }
  m_nGroup = grp;
  m_bStarted = true;
  return 1;
}

bool ZetoTaskMgr::IsStarted() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bStarted;
}

void* ZetoTaskMgr::WorkerEntry(void* arg) {
  StartingWorkers::Get().Remove(1);
  static_cast<ZetoTaskMgr*>(arg)->WorkerLoop();
  return nullptr;
}

void ZetoTaskMgr::WorkerLoop() {
  zeto_internal::SetCurrentTaskMgr(this);
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_cv.wait(lock, [this] {
      return (!m_queue.empty() && m_nRunning < m_nThreads) || (m_bStopping && m_queue.empty());
    });
    if (m_queue.empty()) break;
    std::function<void()> fn = std::move(m_queue.front());
    m_queue.pop_front();
    ++m_nRunning;
    lock.unlock();
    try {
      fn();
    } catch (...) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "task manager %u: work item threw", m_ucId);
    }
    fn = nullptr;
    lock.lock();
    --m_nRunning;
  }
  lock.unlock();
  zeto_internal::SetCurrentTaskMgr(nullptr);
}

bool ZetoTaskMgr::Post(std::function<void()> fn) {
  bool start = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bStopping) return false;
    m_queue.push_back(std::move(fn));
    start = !m_bStarted;
  }
  // A task manager that was never prepared starts its workers on first use.
  if (start) InitEnv();
  m_cv.notify_one();
  return true;
}

bool ZetoTaskMgr::TryTakeWorker() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_bStarted || m_bStopping || !m_queue.empty() || m_nRunning >= m_nThreads) return false;
  ++m_nRunning;
  return true;
}

void ZetoTaskMgr::ReleaseWorker() {
  bool wake = false, all = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_nRunning;
    wake = !m_queue.empty();
    all = m_bStopping;
  }
  // A worker may be waiting for the place; ExitThreads for the last one.
  if (all)
    m_cv.notify_all();
  else if (wake)
    m_cv.notify_one();
}

void ZetoTaskMgr::RunAsWorker(const std::function<void()>& fn) {
  ZetoTaskMgr* prev = zeto_internal::CurrentTaskMgr();
  zeto_internal::SetCurrentTaskMgr(this);
  try {
    fn();
  } catch (...) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "task manager %u: work item threw", m_ucId);
  }
  zeto_internal::SetCurrentTaskMgr(prev);
  ReleaseWorker();
}

void ZetoTaskMgr::ExitThreads() {
  bool wait = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStopping = true;
    wait = m_bStarted && m_nGroup != -1;
  }
  m_cv.notify_all();
  // A worker cannot wait for its own group; the others still end.
  if (zeto_internal::CurrentTaskMgr() == this) return;
  if (wait) {
    m_pThrMgr->wait_grp(m_nGroup);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nGroup = -1;
  }
  // Work that threads standing in for workers still run ends as well.
  std::unique_lock<std::mutex> lock(m_mutex);
  m_cv.wait(lock, [this] { return m_nRunning == 0; });
}

bool ZetoTaskMgr::TMInsertStaticTask(ZetoTask* task, uint16_t number) {
  if (task == nullptr || number == 0) return false;
  if (task->GetTaskMgr() != this) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "task %s belongs to another task manager", task->GetTaskName().c_str());
    return false;
  }
  if (!ReKeyTask(task, number)) return false;
  std::lock_guard<std::mutex> lock(m_taskMutex);
  if (std::find(m_owned.begin(), m_owned.end(), task) == m_owned.end()) m_owned.push_back(task);
  return true;
}

bool ZetoTaskMgr::TMInitInsertTask(ZetoTask* task) {
  if (task == nullptr || task->GetTaskMgr() != this) return false;
  std::lock_guard<std::mutex> lock(m_taskMutex);
  auto it = m_tasks.find(task->GetTaskID());
  if (it != m_tasks.end() && it->second != task) return false;
  m_tasks[task->GetTaskID()] = task;
  if (std::find(m_owned.begin(), m_owned.end(), task) == m_owned.end()) m_owned.push_back(task);
  return true;
}

uint32_t ZetoTaskMgr::AllocReqID() {
  std::lock_guard<std::mutex> lock(m_taskMutex);
  for (int i = 0; i < 65536 - 1000; ++i) {
    uint32_t id = m_nextReqId++;
    if (m_nextReqId > 65535) m_nextReqId = 1000;
    if (m_tasks.find(static_cast<uint16_t>(id)) == m_tasks.end()) return id;
  }
  return 0;
}

ZetoTask* ZetoTaskMgr::FindTaskByID(uint16_t id) {
  std::lock_guard<std::mutex> lock(m_taskMutex);
  auto it = m_tasks.find(id);
  return it != m_tasks.end() ? it->second : nullptr;
}

ZetoGnlTask* ZetoTaskMgr::CreateTask(CmdMSG* msg) {
  if (msg == nullptr) return nullptr;
  uint32_t code = msg->m_ulCmdCode;
  if (code >= ZETO_EVENT_CMD_BASE && code < ZETO_EVENT_CMD_BASE + ZETO_EVENT_SLOTS) {
    ZetoAppMgr* app = m_pAppMgr != nullptr ? m_pAppMgr : ZetoAppMgr::Instance();
    if (ZetoGnlTaskFactory f = app->GetTaskFactory(static_cast<int>(code - ZETO_EVENT_CMD_BASE))) return f(this);
  }
  ZetoTaskCreator::Record rec;
  if (ZetoTaskCreator::Instance()->Find(code, rec))
    return rec.entry.m_pfnCreateTask != nullptr ? rec.entry.m_pfnCreateTask(this) : CreateZetoGnlTask(this);
  return nullptr;
}

void ZetoTaskMgr::AddTask(ZetoTask* task) {
  if (task == nullptr || task->GetTaskID() == 0) return;
  std::lock_guard<std::mutex> lock(m_taskMutex);
  m_tasks[task->GetTaskID()] = task;
}

void ZetoTaskMgr::RemoveTask(ZetoTask* task) {
  std::lock_guard<std::mutex> lock(m_taskMutex);
  auto it = m_tasks.find(task->GetTaskID());
  if (it != m_tasks.end() && it->second == task) m_tasks.erase(it);
  m_owned.erase(std::remove(m_owned.begin(), m_owned.end(), task), m_owned.end());
}

bool ZetoTaskMgr::ReKeyTask(ZetoTask* task, uint16_t newId) {
  std::lock_guard<std::mutex> lock(m_taskMutex);
  auto it = m_tasks.find(newId);
  if (it != m_tasks.end() && it->second != task) return false;
  const uint16_t oldId = task->GetTaskID();
  auto old = m_tasks.find(oldId);
  if (old != m_tasks.end() && old->second == task) m_tasks.erase(old);
  task->SetTaskID(newId);
  m_tasks[newId] = task;
  // Timers the task set before it got its number follow it.
  if (oldId != newId && m_pAppMgr != nullptr) m_pAppMgr->RetargetTimers(m_ucId, oldId, newId);
  return true;
}

bool ZetoTaskMgr::WithTask(uint16_t id, const std::function<void(ZetoTask*)>& fn) {
  ZetoTask* task = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_taskMutex);
    auto it = m_tasks.find(id);
    if (it == m_tasks.end()) return false;
    task = it->second;
    task->AddRef();
  }
  try {
    fn(task);
  } catch (...) {
    task->DropRef();
    throw;
  }
  task->DropRef();
  return true;
}

void ZetoTaskMgr::PostDrain(uint16_t id) {
  Post([this, id] { WithTask(id, [](ZetoTask* t) { t->DrainOne(); }); });
}

void ZetoTaskMgr::DestroyTask(ZetoTask* task) {
  if (task == nullptr) return;
  RemoveTask(task);
  task->AwaitUnreferenced();
  delete task;
}

ZetoGnlTaskMgr::ZetoGnlTaskMgr(ZetoAppMgr* appMgr, ACE_Thread_Manager* thrMgr, uint8_t id, int threadCount)
    : ZetoTaskMgr(appMgr, thrMgr, id, threadCount) {}
ZetoGnlTaskMgr::~ZetoGnlTaskMgr() = default;
