#include "Logger.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "Appender.h"
#include "FileWriter.h"
#include "LogContext.h"
#include "LogDiagnosis.h"
#include "LogGlobal.h"
#include "LogProcess.h"
#include "LogTask.h"
#include "LogText.h"
#include "Stdout.h"
#include "ZetoProcess.h"

namespace {

// Set while this thread delivers events to appenders: a line logged from in
// there (the library's own diagnostics) must not re-enter an appender, so it
// always goes through the queue.
thread_local int t_inDelivery = 0;
// Set while this thread holds the hand-over lock in a drain.
thread_local bool t_holdsHandOver = false;
// Set while this thread writes an entry it took off the queue.
thread_local bool t_carryingEntry = false;

// The hand-over lock is held for a few instructions by many threads at once:
// a waiter spins briefly before it sleeps, instead of a sleep and a wake-up
// per line.
class HandOverMutex {
 public:
  HandOverMutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
  }
  HandOverMutex(const HandOverMutex&) = delete;
  HandOverMutex& operator=(const HandOverMutex&) = delete;
  void lock() { pthread_mutex_lock(&m_mutex); }
  bool try_lock() { return pthread_mutex_trylock(&m_mutex) == 0; }
  void unlock() { pthread_mutex_unlock(&m_mutex); }

 private:
  pthread_mutex_t m_mutex;
};

struct HandOver {
  HandOverMutex lock;
  std::atomic<bool> closed{false};
  std::atomic<CBloodFactory::Queue*> queue{nullptr};
  LogTask* worker = nullptr;
  unsigned int limit = 10000;
  // Entries taken off the queue and still being written.
  std::atomic<size_t> inFlight{0};
  // Lines logged from inside an appender's delivery (the library's own
  // diagnostics). They must not wait for the hand-over lock while an appender
  // lock is held, so they wait here, under an innermost lock, until the next
  // drain step or direct write takes them.
  std::mutex deferredLock;
  std::list<CBloodEntry> deferred;
  std::atomic<bool> hasDeferred{false};
  static HandOver& instance() {
    static HandOver* h = new HandOver;  // lives until the process ends
    return *h;
  }
};

struct DeliveryScope {
  DeliveryScope() { ++t_inDelivery; }
  ~DeliveryScope() { --t_inDelivery; }
};

struct HoldScope {
  HoldScope() : prev(t_holdsHandOver) { t_holdsHandOver = true; }
  ~HoldScope() { t_holdsHandOver = prev; }
  bool prev;
};

void DeferEntry(Logger* logger, LogEvent* event) {
  HandOver& h = HandOver::instance();
  std::lock_guard<std::mutex> l(h.deferredLock);
  h.deferred.push_back(CBloodEntry{logger, event});
  h.hasDeferred = true;
}

// With the hand-over lock held.
void MergeDeferred(CBloodFactory::Queue* queue) {
  HandOver& h = HandOver::instance();
  if (!h.hasDeferred.load()) return;
  std::lock_guard<std::mutex> l(h.deferredLock);
  queue->splice(queue->end(), h.deferred);
  h.hasDeferred = false;
}

// With no lock of the library held, outside any delivery.
void WriteDeferred() {
  HandOver& h = HandOver::instance();
  if (!h.hasDeferred.load() || t_inDelivery != 0) return;
  std::list<CBloodEntry> entries;
  {
    std::lock_guard<std::mutex> l(h.deferredLock);
    entries.swap(h.deferred);
    h.hasDeferred = false;
  }
  for (CBloodEntry& e : entries) {
    e.logger->OutPutEvent(*e.event);
    delete e.event;
  }
}

std::mutex& deferredCallsLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::vector<std::function<void()>>& deferredCalls() {
  static auto* calls = new std::vector<std::function<void()>>;
  return *calls;
}
std::atomic<bool> g_hasDeferredCalls{false};

}  // namespace

bool LogInDelivery() { return t_inDelivery != 0; }

void LogDeferCall(std::function<void()> call) {
  std::lock_guard<std::mutex> l(deferredCallsLock());
  deferredCalls().push_back(std::move(call));
  g_hasDeferredCalls = true;
}

void LogReplayDeferredCalls() {
  if (!g_hasDeferredCalls.load(std::memory_order_acquire) || t_inDelivery != 0) return;
  std::vector<std::function<void()>> calls;
  {
    std::lock_guard<std::mutex> l(deferredCallsLock());
    calls.swap(deferredCalls());
    g_hasDeferredCalls = false;
  }
  for (auto& call : calls) call();
}

void LogerListener::afterReload() {
  if (m_pLogger == nullptr) return;
  LogGlobal* g = LogGlobal::getInstance();
  m_pLogger->setLevel(static_cast<unsigned int>(g->getDevLogLevel()));
  m_pLogger->setBufferNum(g->getLogBuffNum());
}

Logger::Logger(const char* name, unsigned int level)
    : m_nLevel(static_cast<int>(level)),
      m_nBufferNum(100),
      m_tLastDate(LogNow()),
      m_strLoggerName(name != nullptr ? name : ""),
      m_bBuffered(false) {
  m_pListener = new LogerListener(this);
  LogGlobal* g = LogGlobal::getInstance();
  setLevel(static_cast<unsigned int>(g->getDevLogLevel()));
  setBufferNum(g->getLogBuffNum());
  g->registListener(m_pListener);
}

Logger::~Logger() {
  try {
    CBloodFactory::shutdown();
  } catch (...) {
  }
  // Lines of this logger still queued are written now, while its appenders
  // exist; the worker must never meet them after the logger is gone.
  for (LogEvent* e : CBloodFactory::takeEntriesOf(this)) {
    OutPutEvent(*e);
    delete e;
  }
  {
    std::unique_lock<std::shared_mutex> l(m_appenderLock);
    for (AppenderSkeleton* a : m_vecAppenders) delete a;
    m_vecAppenders.clear();
  }
  m_listBackdate.clear();
  m_vecPending.clear();
  LogGlobal::getInstance()->unRegistListener(m_pListener);
  delete m_pListener;
}

int Logger::level() {
  std::shared_lock<std::shared_mutex> l(m_levelLock);
  return m_nLevel;
}

void Logger::setLevel(unsigned int level) {
  std::unique_lock<std::shared_mutex> l(m_levelLock);
  m_nLevel = static_cast<int>(level);
}

void Logger::setBufferNum(int count) {
  std::unique_lock<std::shared_mutex> l(m_levelLock);
  m_nBufferNum = count < 1 ? 100 : count;
}

unsigned int Logger::getBufferNum() {
  std::shared_lock<std::shared_mutex> l(m_levelLock);
  return static_cast<unsigned int>(m_nBufferNum);
}

void Logger::addAppender(AppenderSkeleton* appender) {
  if (appender == nullptr) return;
  std::unique_lock<std::shared_mutex> l(m_appenderLock);
  m_vecAppenders.push_back(appender);
}

void Logger::setLastDate(const struct timeval& time) {
  std::lock_guard<std::mutex> l(m_dateLock);
  m_tLastDate = time;
}

size_t Logger::backdateCount() {
  std::lock_guard<std::mutex> l(m_backdateMutex);
  return m_listBackdate.size();
}

void Logger::_log(EN_LOG_LEVEL level, const std::string& text, const LocationInfo& location) {
  if (text.empty()) {
    FrameTrace("[_log]: Input Content is NULL");
    LogDiagnosis::debug("Input Content is NULL");
    return;
  }
  std::string suppress = LogContext::get("SuppressLevel");
  if (!suppress.empty()) {
    int n = StringToInt(suppress);
    if (n > static_cast<int>(level)) {
      FrameTrace("[_log] return. level: %d, nLvl: %d. no logging!!!!", static_cast<int>(level), n);
      return;
    }
  }
  LogEvent event(m_strLoggerName, level, text, location);
  // Error lines take the logging thread's context with them: the worker
  // thread that formats them has a context of its own. Only Error, Fatal
  // and Fixme lines consume the context stack; Expand lines (the "TaskLog"
  // time of a traced call) and the date marker take the named values and
  // leave the stack to the scopes that own it.
  if (static_cast<int>(level) >= LOG_LEVEL_ERROR)
    event.captureContext(static_cast<int>(level) <= LOG_LEVEL_FIXME);
  // The last date is read under its lock: another thread may be changing it.
  struct timeval last;
  {
    std::lock_guard<std::mutex> l(m_dateLock);
    last = m_tLastDate;
  }
  if (getFormatUnderlineDate(last) != getFormatUnderlineDate(event.m_time)) {
    std::string marker;
    {
      std::lock_guard<std::mutex> l(m_dateLock);
      m_tLastDate = event.m_time;
      marker = "@@@@@@@@@@@@@@:" + getFormatUnderlineDate(m_tLastDate);
    }
    FrameTrace("[_log]: date change.");
    _log(static_cast<EN_LOG_LEVEL>(10), marker, LocationInfo::getLocationUnavailable());
  }
  if (!LogGlobal::getInstance()->isInitial()) {
    FrameTrace("[_log]: isInitial return false.");
    std::lock_guard<std::mutex> l(m_pendingMutex);
    m_vecPending.push_back(event);
    m_bBuffered = true;
    return;
  }
  if (!m_bBuffered.load()) {
    DealEvent(event);
    return;
  }
  FrameTrace("[_log]: log is m_bBuffered");
  std::lock_guard<std::mutex> l(m_pendingMutex);
  m_bBuffered = false;
  m_vecPending.push_back(event);
  std::vector<LogEvent> pending;
  pending.swap(m_vecPending);
  for (LogEvent& e : pending) DealEvent(e);
}

void Logger::DealEvent(LogEvent& event) {
  if (isBelowLevel(static_cast<int>(event.m_nLevel))) {
    std::lock_guard<std::mutex> l(m_backdateMutex);
    int capacity;
    {
      std::shared_lock<std::shared_mutex> ll(m_levelLock);
      capacity = m_nBufferNum;
    }
    if (!m_listBackdate.empty() && static_cast<size_t>(capacity) <= m_listBackdate.size()) m_listBackdate.pop_front();
    try {
      m_listBackdate.push_back(std::move(event));
    } catch (...) {
      FrameTrace("[DealEvent]: Deal event error.");
    }
    return;
  }
  if (t_inDelivery != 0) {
    DeferEntry(this, new LogEvent(std::move(event)));
    return;
  }
  bool direct = LogGlobal::getInstance()->getIntValue("DisableLogThread") != 0;
  if (direct) {
    WriteDeferred();
    OutPutEvent(event);
    return;
  }
  CBloodFactory::Queue* queue = CBloodFactory::getQueue();
  if (queue == nullptr) {
    // The worker is gone (process end): write in this thread rather than lose it.
    WriteDeferred();
    OutPutEvent(event);
    return;
  }
  CBloodFactory::enqueue(queue, this, new LogEvent(std::move(event)));
}

void Logger::OutPutEvent(const LogEvent& event) {
  DeliveryScope scope;
  std::shared_lock<std::shared_mutex> l(m_appenderLock);
  for (AppenderSkeleton* a : m_vecAppenders) {
    if (a == nullptr) {
      FrameTrace("[OutPutEvent]: Appender is null");
      continue;
    }
    a->doAppend(&event);
  }
}

void Logger::ProcessBackdate() {
  std::lock_guard<std::mutex> l(m_backdateMutex);
  for (const LogEvent& e : m_listBackdate) OutPutEvent(e);
  m_listBackdate.clear();
}

void Logger::ThreadBackdate() {
  std::lock_guard<std::mutex> l(m_backdateMutex);
  int tid = LogGetThreadId();
  for (auto it = m_listBackdate.begin(); it != m_listBackdate.end();) {
    if (it->m_nThreadId == tid) {
      OutPutEvent(*it);
      it = m_listBackdate.erase(it);
    } else {
      ++it;
    }
  }
}

CBloodFactory::Queue* CBloodFactory::getQueue() {
  HandOver& h = HandOver::instance();
  if (h.closed) return nullptr;
  if (Queue* q = h.queue.load()) return q;
  std::unique_lock<HandOverMutex> l(h.lock, std::defer_lock);
  if (!t_holdsHandOver) l.lock();
  if (h.queue != nullptr || h.closed) return h.closed ? nullptr : h.queue.load();
  LogTask* worker =
      new LogTask(&CBloodFactory::HardWorkerEntry, nullptr, "CBloodFactory::HardWorkerEntry", 1, LogTask::getThrMgr());
  // The new task's exit test, with its interval's pause of one second (a
  // first line waits for it, and so does every line handed over meanwhile);
  // a test clock that is not moved holds it no longer than a real second.
  if (worker->is_exit_bounded(std::chrono::seconds(1)) || worker->activate() != 0) {
    delete worker;
    h.closed = true;
    return nullptr;
  }
  h.worker = worker;
  int limit = LogGlobal::getInstance()->getIntValue("MaxLogEventBufferCount");
  if (limit > 0) h.limit = static_cast<unsigned int>(limit);
  Queue* created = new Queue;
  h.queue = created;
  return created;
}

void CBloodFactory::enqueue(Queue* queue, Logger* logger, LogEvent* event) {
  HandOver& h = HandOver::instance();
  // The list node is made before the lock is taken; under it the node is
  // only linked in.
  Queue one;
  one.push_back(CBloodEntry{logger, event});
  std::unique_lock<HandOverMutex> l(h.lock, std::defer_lock);
  if (!t_holdsHandOver) l.lock();
  if (h.closed || queue == nullptr) {
    // Closed between the caller's look at the queue and now: write it here.
    if (l.owns_lock()) l.unlock();
    if (t_inDelivery == 0 && logger != nullptr) logger->OutPutEvent(*event);
    delete event;
    return;
  }
  queue->splice(queue->end(), one);
}

size_t CBloodFactory::queuedCount() {
  HandOver& h = HandOver::instance();
  std::lock_guard<HandOverMutex> l(h.lock);
  return h.queue != nullptr ? h.queue.load()->size() : 0;
}

size_t CBloodFactory::pendingCount() {
  HandOver& h = HandOver::instance();
  std::lock_guard<HandOverMutex> l(h.lock);
  return (h.queue != nullptr ? h.queue.load()->size() : 0) + h.inFlight.load();
}

bool CBloodFactory::isClosed() { return HandOver::instance().closed; }

std::vector<LogEvent*> CBloodFactory::takeEntriesOf(Logger* logger) {
  std::vector<LogEvent*> out;
  HandOver& h = HandOver::instance();
  std::unique_lock<HandOverMutex> l(h.lock, std::defer_lock);
  if (!t_holdsHandOver) l.lock();
  Queue* q = h.queue.load();
  if (q == nullptr) return out;
  MergeDeferred(q);
  for (auto it = q->begin(); it != q->end();) {
    if (it->logger == logger) {
      out.push_back(it->event);
      it = q->erase(it);
    } else {
      ++it;
    }
  }
  // The entry being written may belong to the logger too: it is written
  // before the logger goes.
  if (!t_carryingEntry) {
    if (l.owns_lock()) l.unlock();
    while (h.inFlight.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return out;
}

void* CBloodFactory::HardWorkerEntry(void*) {
  LogReplayDeferredCalls();
  Queue* q = getQueue();
  if (q != nullptr) CarryLog(q, true);
  return nullptr;
}

void CarryLog(CBloodFactory::Queue* queue, bool workerMode, bool fullDrain) {
  HandOver& h = HandOver::instance();
  int steps = 0;
  for (;;) {
    std::unique_lock<HandOverMutex> l(h.lock, std::defer_lock);
    if (workerMode) l.lock();
    MergeDeferred(queue);
    if (queue->empty()) return;
    if (workerMode && queue->size() > h.limit) {
      HoldScope hold;
      Logger* logger = queue->front().logger;
      // The drain frees the first entry: keep its logger name.
      const std::string name = queue->front().event->m_strLoggerName;
      LogEvent busy(name, LOG_LEVEL_ERROR, "[CarryLog]I am so busy, stop the other threads.",
                    LocationInfo::getLocationUnavailable());
      logger->OutPutEvent(busy);
      CarryLog(queue, false);
      LogEvent release(name, LOG_LEVEL_ERROR, "[CarryLog]Release threads", LocationInfo::getLocationUnavailable());
      logger->OutPutEvent(release);
      continue;
    }
    if (!workerMode && !fullDrain) {
      if (++steps == 301) {
        if (queue->size() < h.limit) return;
        steps = 1;
      }
    }
    CBloodEntry entry = queue->front();
    queue->pop_front();
    ++h.inFlight;
    // The worker writes outside the lock: a producer waits only while one
    // entry is taken off.
    if (workerMode) l.unlock();
    t_carryingEntry = true;
    entry.logger->OutPutEvent(*entry.event);
    delete entry.event;
    t_carryingEntry = false;
    --h.inFlight;
  }
}

void CBloodFactory::shutdown() {
  HandOver& h = HandOver::instance();
  if (h.closed || !ZetoIsExit()) return;
  LogTask* worker = nullptr;
  {
    std::lock_guard<HandOverMutex> l(h.lock);
    if (h.closed) return;
    if (h.queue == nullptr) {
      h.closed = true;
      return;
    }
    worker = h.worker;
  }
  // The worker ends outside the hand-over lock: it takes that lock for every
  // entry, and a worker waiting for it would never end.
  if (worker != nullptr) worker->wait();
  std::lock_guard<HandOverMutex> l(h.lock);
  if (h.closed) return;
  HoldScope hold;
  // Everything queued is written: a line handed over is never discarded.
  CarryLog(h.queue.load(), false, true);
  h.closed = true;
  // The worker task and the queue stay for the rest of the process: a thread
  // that passed the closed test without the lock may still be handing a line
  // to the queue, and freeing it under that thread corrupts the heap.
}

void CBloodFactory::finalFlush() {
  if (CStdout* out = LogProcess::getStdout()) out->flush();
  HandOver& h = HandOver::instance();
  // No worker is started at the end: without a queue nothing waits.
  if (h.queue.load() == nullptr) h.closed = true;
  if (!h.closed) {
    std::lock_guard<HandOverMutex> l(h.lock);
    // A shutdown meanwhile has written the queue out.
    Queue* q = h.closed ? nullptr : h.queue.load();
    if (q != nullptr) {
      // The worker finishes the line it is writing (it needs no lock for it)
      // and takes no other while the lock is held; at most 10 s.
      for (int i = 0; i < 10000 && h.inFlight.load() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      HoldScope hold;
      CarryLog(q, false, true);
      // From here on lines are written by the thread that logs them.
      h.closed = true;
    }
  }
  WriteDeferred();
  LogReplayDeferredCalls();
  WriteDeferred();
  // Also without a queue: lines written by the threads that logged them may
  // still wait in a file writer's buffer.
  FileWriter::flushAll();
}
