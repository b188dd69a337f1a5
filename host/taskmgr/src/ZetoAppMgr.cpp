/*
 * Runs the message hub of the process. ZetoTransport hands arriving messages to Deliver, which
 * gives them to a waiting answer slot, an existing task, a registered command, a task its manager
 * makes, or an event handler. Commands run on a worker of a task manager, or on the receiving
 * thread standing in for one, and their answers leave through the transport. A synchronous send
 * registers an answer slot, sends, and blocks until Deliver fills that slot. A timer thread posts
 * periodic calls to the same workers. InitEnv must succeed before sends are accepted, and Destroy
 * stops timers and workers, closes the transport, and deletes the managers last.
 */
#include "ZetoAppMgr.h"

#include "ReliableEventExecutor.h"

#include "CProcID.h"
#include "CmdMSG.h"
#include "SysConfReader.h"
#include "TaskInternal.h"
#include "ZetoAnswerSlot.h"
#include "ZetoClock.h"
#include "ZetoErrorCode.h"
#include "ZetoHostLog.h"
#include "ZetoProcess.h"
#include "ZetoServing.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "ZetoTransport.h"
#include "ZetoWarnLimit.h"

#include <ace/Reactor.h>
#include <ace/Thread_Manager.h>
#include <ace/Time_Value.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

using namespace zeto_internal;

namespace {
const char* kLog = "appmgr";
std::mutex g_instanceMutex;
ZetoAppMgr* g_instance = nullptr;
std::atomic<ZetoRestGroupCB> g_restGroupCB{nullptr};
std::atomic<int (*)(CmdMSG*)> g_preWork{nullptr};
std::atomic<void (*)(const CmdMSG*)> g_dispatchBegin{nullptr};
std::atomic<void (*)()> g_dispatchEnd{nullptr};

// The dispatch hooks around one handling.
class DispatchScope {
 public:
  // The end hook is read here and kept, so replacing the hooks during a handling does not change
  // which one closes it. Either hook may be null.
  explicit DispatchScope(const CmdMSG* msg) : m_end(g_dispatchEnd.load()) {
    if (auto begin = g_dispatchBegin.load()) begin(msg);
  }
  ~DispatchScope() {
    if (m_end != nullptr) m_end();
  }
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;

 private:
  void (*m_end)();
};

// Gives message code the message of the task running on the calling thread. Instance registers it;
// null on a thread that runs no task.
CmdMSG* CurrentMsgProvider() {
  ZetoTask* t = CurrentTask();
  return t != nullptr ? t->GetCurrMsg() : nullptr;
}
}  // namespace

// Each mutex guards only the fields grouped with it. The manager table is read without a lock
// through its atomics; mgrMutex covers just the creation of the reactor.
struct ZetoAppMgr::Impl {
  std::atomic<bool> init{false};
  std::atomic<bool> stopping{false};
  // Indexed by the 8-bit manager id, so 256 entries cover every id and lookups need no range
  // check. Managers in the table are owned here and deleted by the destructor.
  std::atomic<ZetoTaskMgr*> mgrs[256];
  std::mutex mgrMutex;

  std::mutex slotMutex;
  // Waiting slots by serial number; not owned. A slot enters in its constructor and leaves in its
  // destructor.
  std::unordered_map<uint16_t, ZetoAnswerSlot*> slots;

  std::mutex handlerMutex;
  ZetoEventMsgHandler eventHandlers[ZETO_EVENT_SLOTS] = {};
  ZetoGnlTaskFactory taskFactories[ZETO_EVENT_SLOTS] = {};

  std::unique_ptr<ACE_Reactor> reactor;

  // Timers: one thread hands each firing to a worker of the owning manager.
  struct Timer {
    uint8_t tm;
    uint16_t task;
    zeto::Clock::duration interval;
    zeto::Clock::time_point due;
  };
  std::mutex timerMutex;
  std::condition_variable timerCv;
  // The timers that exist; an id missing here is a deleted timer. timerQueue orders the due times
  // and may still hold ids of deleted timers, which TimerLoop drops when they come up.
  std::map<long, Timer> timers;
  std::multimap<zeto::Clock::time_point, long> timerQueue;
  long nextTimerId = 1;
  std::thread timerThread;
  // Never reset: once the thread was stopped, AddTimer refuses new timers.
  bool timerStop = false;
  int clockListener = 0;

  Impl() {
    for (auto& m : mgrs) m.store(nullptr);
  }

  // Called with timerMutex held, by AddTimer. Does nothing when the thread runs already or was
  // stopped for good.
  void StartTimerThread() {
    if (timerThread.joinable() || timerStop) return;
    clockListener = zeto::AddClockListener([this] {
      std::lock_guard<std::mutex> lock(timerMutex);
      timerCv.notify_all();
    });
    timerThread = std::thread([this] { TimerLoop(); });
  }

  // May run twice, from ExitThreads and again from the destructor; the joinable test and the
  // zeroed listener id make the second call harmless. The mutex is released before the join
  // because the loop needs it to see timerStop and end.
  void StopTimerThread() {
    {
      std::lock_guard<std::mutex> lock(timerMutex);
      timerStop = true;
    }
    timerCv.notify_all();
    if (timerThread.joinable()) timerThread.join();
    if (clockListener != 0) zeto::RemoveClockListener(clockListener);
    clockListener = 0;
  }

  // Holds timerMutex except while waiting and while posting. Each pass handles at most the
  // earliest queue entry, then looks at the queue afresh, since timers may have been added or
  // deleted meanwhile.
  void TimerLoop() {
    std::unique_lock<std::mutex> lock(timerMutex);
    while (!timerStop) {
      zeto::Clock& clock = zeto::GetClock();
      if (timerQueue.empty()) {
        timerCv.wait_for(lock, std::chrono::milliseconds(200));
        continue;
      }
      auto now = clock.Now();
      auto first = timerQueue.begin();
      if (first->first > now) {
        // A manual clock moves only when advanced (listeners wake us up); the
        // system clock is waited on, in slices so that a clock change is seen.
        auto wait = clock.IsManual() ? std::chrono::milliseconds(50)
                                     : std::min<std::chrono::nanoseconds>(first->first - now, std::chrono::milliseconds(200));
        timerCv.wait_for(lock, wait);
        continue;
      }
      long id = first->second;
      timerQueue.erase(first);
      auto it = timers.find(id);
      // The timer was deleted after it was queued; its entry is already out of the queue, so
      // nothing is left to clean up.
      if (it == timers.end()) continue;
      Timer& t = it->second;
      // The next firing; a clock that jumped over several periods fires once.
      t.due += t.interval;
      // Due at 100 s with a 10 s interval: seen at 103 s, the next firing is 110 s and the rhythm
      // is kept; seen at 135 s, 110 s is past too, so it becomes 145 s.
      if (t.due <= now) t.due = now + t.interval;
      timerQueue.emplace(t.due, id);
      // Copied while locked: once the mutex is released, DelTimer may erase the entry that t
      // refers to.
      uint8_t tm = t.tm;
      uint16_t task = t.task;
      ZetoTaskMgr* mgr = mgrs[tm].load();
      lock.unlock();
      if (mgr != nullptr) {
        mgr->Post([this, mgr, id, task] {
          // The firing may sit in the manager's queue for a while; a timer deleted in that time
          // must not reach the task any more.
          if (!Alive(id)) return;
          mgr->WithTask(task, [id](ZetoTask* t) {
            CurrentTaskScope scope(t);
            t->ZetoTaskTimeInterval(id);
          });
        });
      }
      lock.lock();
    }
  }

  // Locks timerMutex itself, so code that holds it must not call this.
  bool Alive(long id) {
    std::lock_guard<std::mutex> lock(timerMutex);
    return timers.count(id) != 0;
  }

  // True when a slot took the message, which then owns it; on false it stays with the caller.
  // Serial number and command code must both match, except that a slot with code 0 takes any code.
  // slotMutex is held across Push, so the slot cannot be destroyed meanwhile: its destructor needs
  // the same mutex to unregister.
  bool PushToSlot(CmdMSG* msg) {
    std::lock_guard<std::mutex> lock(slotMutex);
    auto it = slots.find(msg->m_usSn);
    if (it == slots.end()) return false;
    if (it->second->CmdCode() != 0 && it->second->CmdCode() != msg->m_ulCmdCode) return false;
    it->second->Push(msg);
    return true;
  }

  // Answers a request with an empty body and an error code. The request stays with the caller, who
  // still has to delete it.
  void Answer(const CmdMSG* req, uint32_t err, uint8_t srcTm) {
    CmdMSG* ans = MakeAnswer(req, std::string(), err, srcTm);
    if (ans != nullptr) ZetoTransport::Instance()->Send(ans);
  }
};

// Registration of answer slots, from ZetoAnswerSlot.
struct ZetoAppMgrAccess {
  static void Add(ZetoAnswerSlot* s) {
    ZetoAppMgr::Impl& d = *ZetoAppMgr::Instance()->m_impl;
    std::lock_guard<std::mutex> lock(d.slotMutex);
    d.slots[s->Sn()] = s;
  }
  static void Remove(ZetoAnswerSlot* s) {
    ZetoAppMgr::Impl& d = *ZetoAppMgr::Instance()->m_impl;
    std::lock_guard<std::mutex> lock(d.slotMutex);
    auto it = d.slots.find(s->Sn());
    // A later slot with the same serial number replaces the entry in Add; the pointer test keeps
    // the older slot's removal from unregistering the newer one.
    if (it != d.slots.end() && it->second == s) d.slots.erase(it);
  }
};

ZetoAnswerSlot::ZetoAnswerSlot(uint16_t sn, uint32_t cmdCode)
    : m_usSn(sn),
      m_ulCmdCode(cmdCode),
      m_start(std::chrono::steady_clock::now()),
      m_hostStart(zeto::GetClock().Now()) {
  // Registered last, when the members are set, because a message can be pushed from this moment
  // on. Both start times are recorded for WaitFromStart.
  ZetoAppMgrAccess::Add(this);
}

ZetoAnswerSlot::~ZetoAnswerSlot() {
  // Unregistering comes first: after it no Push can reach this slot, and the answers nobody took
  // can be deleted.
  ZetoAppMgrAccess::Remove(this);
  std::lock_guard<std::mutex> lock(m_mutex);
  for (CmdMSG* m : m_queue) delete m;
}

void ZetoAnswerSlot::Push(CmdMSG* msg) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(msg);
    // A waiter that is reading the transport does not sleep on m_cv and has to be woken there.
    // When the reader itself delivers the message, it is awake already.
    wake = m_reading && m_reader != std::this_thread::get_id();
  }
  m_cv.notify_all();
  if (wake) ZetoTransport::WakeReadingWaiters();
}

static std::atomic<bool> g_slotTimeoutsOnHostClock{false};

void ZetoAnswerSlot::SetTimeoutsOnHostClock(bool on) { g_slotTimeoutsOnHostClock.store(on); }

// A timeout of zero or less does not block: a queued answer is returned, otherwise null.
CmdMSG* ZetoAnswerSlot::Wait(int timeoutMs) {
  const auto span = std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  return WaitUntil(std::chrono::steady_clock::now() + span, zeto::GetClock().Now() + span);
}

// Repeated calls share one time budget counted from construction: with 5000 ms, a call made 2 s
// after the slot was created waits at most 3 s more.
CmdMSG* ZetoAnswerSlot::WaitFromStart(int timeoutMs) {
  const auto span = std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  return WaitUntil(m_start + span, m_hostStart + span);
}

// Returns the oldest queued message, now the caller's, or null on timeout or process exit. The
// queue is looked at before the deadline, so an answer that is already there is returned even when
// time is up.
CmdMSG* ZetoAnswerSlot::WaitUntil(std::chrono::steady_clock::time_point deadline,
                                  zeto::Clock::time_point hostDeadline) {
  const bool onHostClock = g_slotTimeoutsOnHostClock.load();
  // The answer may come on the subscription this thread reads: it reads on
  // while it waits when it can, else another thread takes over receiving
  // before this one blocks.
  bool reading = true;
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    if (!m_queue.empty()) {
      CmdMSG* m = m_queue.front();
      m_queue.pop_front();
      m_reading = false;
      return m;
    }
    auto now = std::chrono::steady_clock::now();
    // The steady deadline applies in either mode; the host clock can only end the wait earlier,
    // for instance when a manual clock is advanced past hostDeadline.
    if (now >= deadline || ZetoIsExit() || (onHostClock && zeto::GetClock().Now() >= hostDeadline)) {
      m_reading = false;
      return nullptr;
    }
    // Waiting in slices of 100 ms at most lets the loop notice process exit and a moved host
    // clock, neither of which signals m_cv here.
    auto slice = now + std::chrono::milliseconds(100);
    const auto until = slice < deadline ? slice : deadline;
    if (reading) {
      m_reading = true;
      m_reader = std::this_thread::get_id();
      // Must be unlocked here: the callback below locks m_mutex, and so does Push when this very
      // thread delivers the answer while it reads.
      lock.unlock();
      // The cast rounds down, so one is added: with 0.4 ms left it asks for 1 ms and not for 0.
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
      const auto how = ZetoTransport::ReceiveWhileWaiting(
          [](void* self) {
            auto* s = static_cast<ZetoAnswerSlot*>(self);
            std::lock_guard<std::mutex> l(s->m_mutex);
            return !s->m_queue.empty();
          },
          this, static_cast<int>(ms));
      if (how == ZetoTransport::WaitRead::kCannot) {
        reading = false;
        ZetoTransport::BeforeWait();
      }
      lock.lock();
      if (!reading) m_reading = false;
      // Back to the top and not straight into the wait: an answer may have been pushed while the
      // mutex was free, and its notification would be missed.
      continue;
    }
    m_cv.wait_until(lock, until);
  }
}

// Reliable-event handlers run on a worker of the task manager they were
// subscribed with; events for a task manager this process does not have run
// on the event library's own pool.
static bool RunReliableEvent(unsigned int taskMgrId, std::function<void()> job) {
  ZetoTaskMgr* mgr = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    // The range is tested before the cast, which would turn 256 into manager 0. g_instance is read
    // directly so that an event does not create the application manager.
    if (g_instance != nullptr && taskMgrId <= 0xFF) mgr = g_instance->FindTaskMgrByID(static_cast<uint8_t>(taskMgrId));
  }
  if (mgr == nullptr) return VUDO_util::RunOnReliableEventPool(std::move(job));
  // Posted after g_instanceMutex is released, so the queueing does not hold up callers of
  // Instance.
  return mgr->Post(std::move(job));
}

// Creates the manager on first use, and anew after Destroy. The mutex is held during construction
// and is not recursive, so the constructor must not call Instance.
ZetoAppMgr* ZetoAppMgr::Instance() {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  if (g_instance == nullptr) {
    g_instance = new ZetoAppMgr();
    ZetoMsgSetCurrentMsgProvider(&CurrentMsgProvider);
    VUDO_util::SetReliableEventExecutor(&RunReliableEvent);
  }
  return g_instance;
}

ZetoAppMgr* ZetoGetAppMgr() { return ZetoAppMgr::Instance(); }

// Unlike Instance, this does not create the manager.
bool ZetoAppMgr::IsReady() {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  return g_instance != nullptr && g_instance->IsInit();
}

void ZetoAppMgr::Destroy() {
  ZetoAppMgr* inst = nullptr;
  {
    // Held only to read the pointer. Tasks destroyed further down call Instance, which locks this
    // mutex; keeping it over the tear-down would deadlock.
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    inst = g_instance;
  }
  if (inst == nullptr) return;
  VUDO_util::SetReliableEventExecutor(nullptr);
  inst->ExitThreads();
  ZetoTransport::Instance()->Close();
  // Tasks destroyed with their managers still reach this manager (their
  // timers), so it stays the instance until it is gone.
  delete inst;
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  g_instance = nullptr;
}

void ZetoAppMgr::SetRestGroupCB(ZetoRestGroupCB cb) { g_restGroupCB.store(cb); }
ZetoRestGroupCB ZetoAppMgr::GetRestGroupCB() { return g_restGroupCB.load(); }

ZetoAppMgr::ZetoAppMgr() : m_impl(new Impl) {}

ZetoAppMgr::~ZetoAppMgr() {
  // Timers stop before any manager goes, because the timer loop posts to the managers it finds in
  // the table.
  m_impl->StopTimerThread();
  for (auto& slot : m_impl->mgrs) {
    // The entry is cleared before the delete, so a lookup by id no longer finds a manager that is
    // being destroyed. m_impl itself is still intact for tasks that delete their timers on the
    // way.
    ZetoTaskMgr* m = slot.exchange(nullptr);
    delete m;
  }
}

bool ZetoAppMgr::IsInit() const { return m_impl->init.load(); }

// Once it has succeeded, later calls return true and ignore their arguments. A failed Open leaves
// init false, so the next call tries again.
bool ZetoAppMgr::InitEnv(uint16_t procNo, uint16_t handle, bool localOnly) {
  if (m_impl->init.load()) return true;
  if (procNo == 0) return false;
  std::string url = ZETOcommon::SysConfReader::Instance()->getNatsUrl();
  // Other processes ask who serves a code: the codes registered here.
  ZetoTransport::Instance()->SetServedCodeTest([](uint32_t code) {
    ZetoTaskCreator::Record r;
    return ZetoTaskCreator::Instance()->Find(code, r);
  });
  int rc = ZetoTransport::Instance()->Open(procNo, handle, url, localOnly, [this](CmdMSG* m) { Deliver(m); });
  if (rc != ZETO_SUCCESS) return false;
  // The identity takes the handle the transport reports, which need not be the one asked for.
  ZetoSetProcIdentity(procNo, ZetoTransport::Instance()->Handle(), 0);
  // Set last: until then SendMSG and the synchronous sends refuse with ZETO_ERR_NOT_INIT.
  m_impl->init.store(true);
  return true;
}

// Only the process number and the handle are used; without useHandle, handle 0 is passed on. Local
// mode needs the environment value to be exactly "local".
bool InitProcessEnv(uint16_t procNo, const char*, bool useHandle, uint16_t handle, const ZetoMdpAddr*, bool) {
  const char* mode = std::getenv("TOLVA_TRANSPORT");
  bool localOnly = mode != nullptr && std::strcmp(mode, "local") == 0;
  return ZetoAppMgr::Instance()->InitEnv(procNo, useHandle ? handle : 0, localOnly);
}

ACE_Reactor* ZetoAppMgr::GetReactor() {
  std::lock_guard<std::mutex> lock(m_impl->mgrMutex);
  if (!m_impl->reactor) m_impl->reactor.reset(new ACE_Reactor());
  return m_impl->reactor.get();
}

int ZetoAppMgr::Run() {
  ACE_Reactor* reactor = GetReactor();
  // ACE lets only the owning thread run the event loop, so the thread that calls Run claims the
  // reactor, whichever thread created it.
  reactor->owner(ACE_Thread::self());
  ZetoSetServing();  // the start-up is done
  while (!ZetoIsExit()) {
    // Made anew each round because handle_events may reduce the value by the time it spent. The 50
    // ms limit is also how soon an idle loop notices the exit flag.
    ACE_Time_Value tv(0, 50000);
    reactor->handle_events(tv);
  }
  return 0;
}

void ZetoAppMgr::ExitThreads() {
  // Set first: from here Deliver drops new requests, while answers and messages for existing tasks
  // still get through. The managers stay in the table until the destructor.
  m_impl->stopping.store(true);
  m_impl->StopTimerThread();
  for (auto& slot : m_impl->mgrs) {
    if (ZetoTaskMgr* m = slot.load()) m->ExitThreads();
  }
}

void ZetoWaitThreadExit() {
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  // The counter is an int on purpose: a uint8_t would wrap from 255 to 0 and the loop would not
  // end.
  for (int i = 0; i < 256; ++i) {
    if (ZetoTaskMgr* m = app->FindTaskMgrByID(static_cast<uint8_t>(i))) m->ExitThreads();
  }
}

ACE_Thread_Manager* ZetoGetThrMgr() { return ACE_Thread_Manager::instance(); }

// One manager per id. Returns 0 when inserted or when this same manager is there already, -1 for
// null or an id taken by another. After a successful insert the destructor here deletes the
// manager, so its owner must not.
int ZetoAppMgr::TMInsertTaskMgr(ZetoTaskMgr* mgr, bool) {
  if (mgr == nullptr) return -1;
  ZetoTaskMgr* expected = nullptr;
  if (!m_impl->mgrs[mgr->TaskMgrID()].compare_exchange_strong(expected, mgr)) {
    if (expected == mgr) return 0;
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "task manager %u exists already", mgr->TaskMgrID());
    return -1;
  }
  // A manager whose owner already ran its environment start-up is not set up
  // a second time: the start-up of a derived manager makes its static tasks.
  if (!mgr->IsStarted()) mgr->InitEnv();
  return 0;
}

ZetoTaskMgr* ZetoAppMgr::FindTaskMgrByID(uint8_t id) { return m_impl->mgrs[id].load(); }

// The index is the distance of the command code from ZETO_EVENT_CMD_BASE: index 3 serves base + 3.
// A null function clears the slot, as Deliver skips it.
int ZetoAppMgr::RegEventMsgHandler(ZetoEventMsgHandler fn, int index) {
  if (index < 0 || index >= ZETO_EVENT_SLOTS) return -1;
  std::lock_guard<std::mutex> lock(m_impl->handlerMutex);
  m_impl->eventHandlers[index] = fn;
  return 0;
}

// Shares its index with RegEventMsgHandler. With no factory for an index, RunEvent makes a general
// task.
int ZetoAppMgr::RegTaskFactory(ZetoGnlTaskFactory fn, int index) {
  if (index < 0 || index >= ZETO_EVENT_SLOTS) return -1;
  std::lock_guard<std::mutex> lock(m_impl->handlerMutex);
  m_impl->taskFactories[index] = fn;
  return 0;
}

ZetoGnlTaskFactory ZetoAppMgr::GetTaskFactory(int index) {
  if (index < 0 || index >= ZETO_EVENT_SLOTS) return nullptr;
  std::lock_guard<std::mutex> lock(m_impl->handlerMutex);
  return m_impl->taskFactories[index];
}

// Takes the message over in every case: it is deleted here before initialisation, and otherwise
// passed to the transport. Callers must not use it after the call.
int ZetoAppMgr::SendMSG(CmdMSG* msg) {
  if (msg == nullptr) return ZETO_ERR_NULL_MSG;
  if (!m_impl->init.load()) {
    delete msg;
    return ZETO_ERR_NOT_INIT;
  }
  ZetoMsgAttachTrack(msg);
  return ZetoTransport::Instance()->Send(msg);
}

int ZetoAppMgr::ZetoSendAsynMsgToMDP(CmdMSG* msg) { return SendMSG(msg); }

// The result is inverted against SendMSG: 1 for success, 0 for any error.
int ZetoAppMgr::ZetoOutSendMsg(CmdMSG* msg, int) { return SendMSG(msg) == ZETO_SUCCESS ? 1 : 0; }

// A caller that does not want the answer may pass null; it is then deleted here.
bool ZetoAppMgr::ZetoSendSynMsgToMDP(CmdMSG* msg, CmdMSG** answer, int timeoutSec) {
  CmdMSG* a = nullptr;
  bool ok = ZetoSendSynMsgToMDP(msg, a, timeoutSec);
  if (answer != nullptr)
    *answer = a;
  else
    delete a;
  return ok;
}

// Consumes msg. On failure, answer holds a header-only message with the reason; on an answer from
// the peer it holds that answer, even when the result is false because its error code is not 0.
// The caller deletes it either way.
bool ZetoAppMgr::ZetoSendSynMsgToMDP(CmdMSG* msg, CmdMSG*& answer, int timeoutSec) {
  answer = nullptr;
  if (msg == nullptr) {
    answer = MakeErrorMsg(ZETO_ERR_NULL_MSG);
    return false;
  }
  if (!m_impl->init.load()) {
    delete msg;
    answer = MakeErrorMsg(ZETO_ERR_NOT_INIT);
    return false;
  }
  // A message without a kind, or one reused from an answer, becomes a synchronous request; other
  // kinds set by the caller are kept.
  if (msg->m_ucKind == 0 || IsAnswer(msg)) msg->m_ucKind = ZETO_MSG_SYN_REQ;
  uint16_t sn = ZetoAllocSn();
  msg->m_usSn = sn;
  // A timeout already in the header wins. Otherwise the seconds are fitted into 16 bits: 70000
  // becomes 65535, and a negative value 0.
  if (msg->m_aucTimeout[0] == 0 && msg->m_aucTimeout[1] == 0)
    msg->SetTimeoutBE(static_cast<uint16_t>(timeoutSec > 0 ? std::min(timeoutSec, 65535) : 0));
  // Must exist before the send: an answer can arrive before Send returns, and without a slot
  // Deliver would find nobody waiting and delete it.
  ZetoAnswerSlot slot(sn, msg->m_ulCmdCode);
  ZetoMsgAttachTrack(msg);
  int rc = ZetoTransport::Instance()->Send(msg);
  if (rc != ZETO_SUCCESS) {
    answer = MakeErrorMsg(static_cast<uint32_t>(rc));
    return false;
  }
  CmdMSG* a = slot.Wait(timeoutSec > 0 ? timeoutSec * 1000 : 0);
  if (a == nullptr) {
    answer = MakeErrorMsg(ZetoIsExit() ? ZETO_ERR_STOPPED : ZETO_ERR_TIMEOUT);
    return false;
  }
  answer = a;
  return a->m_ulErrorCode == 0;
}

// Broadcasts the announcement without waiting for any reply: true means that it was sent, and the
// answer, which the caller deletes, is made here.
bool ZetoAppMgr::ZetoSendRegReqMsgToMDP(uint8_t len, RegReqFrame* frame, RespToRegFrame*& answer, int) {
  answer = nullptr;
  if (frame == nullptr || len < sizeof(RegReqFrame) || !m_impl->init.load()) return false;
  CmdMSG* msg = ZetoMakeCmdMsg(frame, len);
  if (msg == nullptr) return false;
  msg->m_ulCmdCode = ZETO_REG_CMD;
  msg->m_ucKind = ZETO_MSG_ASYN_REQ;
  msg->m_ucFlags |= ZETO_MSGFLAG_BCAST;
  msg->m_usDstProcId = frame->m_usDstProc;
  msg->m_ucDstTmId = frame->m_ucTaskMgrId;
  if (ZetoTransport::Instance()->Send(msg) != ZETO_SUCCESS) return false;
  ZetoHostLog(ZETO_HLOG_INFO, kLog, "announced command 0x%x on task manager %u to process %u", frame->m_ulCmdCode,
              frame->m_ucTaskMgrId, frame->m_usDstProc);
  answer = new RespToRegFrame{0};
  return true;
}

// Returns an id above 0, or -1 for a non-positive interval or after the timers were stopped. The
// first firing comes one full interval from now: 30 s set at 100 s fires at 130 s.
long ZetoAppMgr::AddTimer(uint8_t taskMgrId, uint16_t taskId, long seconds) {
  if (seconds <= 0) return -1;
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.timerMutex);
  if (d.timerStop) return -1;
  long id = d.nextTimerId++;
  Impl::Timer t;
  t.tm = taskMgrId;
  t.task = taskId;
  t.interval = std::chrono::seconds(seconds);
  t.due = zeto::GetClock().Now() + t.interval;
  d.timers.emplace(id, t);
  d.timerQueue.emplace(t.due, id);
  d.StartTimerThread();
  // The loop may be waiting for a later timer; the new one can be due sooner.
  d.timerCv.notify_all();
  return id;
}

// Erases only the timer itself. Its queue entry is dropped by TimerLoop, and a posted firing is
// stopped by the Alive test unless it has already passed it.
bool ZetoAppMgr::DelTimer(long timerId) {
  std::lock_guard<std::mutex> lock(m_impl->timerMutex);
  return m_impl->timers.erase(timerId) != 0;
}

void ZetoAppMgr::RetargetTimers(uint8_t taskMgrId, uint16_t oldTaskId, uint16_t newTaskId) {
  std::lock_guard<std::mutex> lock(m_impl->timerMutex);
  // The queue holds only ids, so a timer keeps its id and its due time while its target task
  // changes.
  for (auto& kv : m_impl->timers)
    if (kv.second.tm == taskMgrId && kv.second.task == oldTaskId) kv.second.task = newTaskId;
}

bool ZetoAppMgr::TimerAlive(long timerId) { return m_impl->Alive(timerId); }

void ZetoSetDispatchHooks(void (*begin)(const CmdMSG*), void (*end)()) {
  g_dispatchEnd.store(end);
  g_dispatchBegin.store(begin);
}

// The hook runs before a handler; when it returns 0, the message is dropped without a handler run
// and without an answer. Null removes the hook.
int SetPreWorkTaskMsgFunc(int (*fn)(CmdMSG*)) {
  g_preWork.store(fn);
  return 0;
}

namespace {

// Runs one registered command on a worker of its task manager.
void RunCommand(ZetoTaskMgr* mgr, CmdMSG* msg, const ZetoTaskCreator::Record& rec) {
  const CmdTableEntry& e = rec.entry;
  uint8_t tm = mgr->TaskMgrID();
  // The task lives for this one command and is destroyed below; a command without its own factory
  // gets a general task.
  ZetoGnlTask* task = e.m_pfnCreateTask != nullptr ? e.m_pfnCreateTask(mgr) : CreateZetoGnlTask(mgr);
  if (task == nullptr) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "command 0x%x: the task factory made no task", msg->m_ulCmdCode);
    if (ExpectsAnswer(msg)) {
      CmdMSG* ans = MakeAnswer(msg, std::string(), ZETO_ERR_NO_ROUTE, tm);
      if (ans != nullptr) ZetoTransport::Instance()->Send(ans);
    }
    delete msg;
    return;
  }
  std::string body;
  uint32_t err = ZETO_SUCCESS;
  bool answer = false;
  CmdMSG* built = nullptr;  // the answer a raw handler wrote in place
  {
    // These scopes end with the block, before the task and the message are deleted, so the thread
    // is not left pointing at either of them.
    CurrentTaskScope scope(task);
    CurrentMsgScope msgScope(msg);
    DispatchScope dispatch(msg);
    task->SetCurrMsg(msg);
    auto pre = g_preWork.load();
    if (pre != nullptr && pre(msg) == 0) {
      ZetoHostLog(ZETO_HLOG_INFO, kLog, "command 0x%x from %u dropped by the pre-work hook", msg->m_ulCmdCode,
                  msg->m_usSrcProcId);
    } else if (rec.raw != nullptr) {
      int rc = 0;
      // Must surround the handler call, and the answer must be taken before it closes, since
      // closing deletes an answer that was not taken. That is what happens to one built by a
      // handler that then returns a negative value.
      AnswerBodyScope inPlace(msg);
      try {
        rc = rec.raw(msg, body, task);
      } catch (...) {
        rc = ZETO_ERR_HANDLER;
      }
      // A raw handler's result decides the answer: 0 sends success, 7 sends error code 7, and -1
      // sends nothing. An exception counts as ZETO_ERR_HANDLER.
      answer = rc >= 0;
      err = rc >= 0 ? static_cast<uint32_t>(rc) : 0;
      if (answer) built = inPlace.Take();
    } else {
      const ZetoAsnCodec* codec = ZetoGetAsnCodec();
      bool wantsAnswer = e.m_pfnCreateRsp != nullptr || ExpectsAnswer(msg);
      AsnType* req = nullptr;
      AsnType* rsp = nullptr;
      if (codec == nullptr && (e.m_pfnCreateReq != nullptr || e.m_pfnCreateRsp != nullptr)) {
        err = ZETO_ERR_NO_CODEC;
        answer = wantsAnswer;
      } else {
        req = e.m_pfnCreateReq != nullptr ? e.m_pfnCreateReq() : nullptr;
        // The codec cannot be null here: req exists only if the entry has a request factory, and
        // that combination without a codec was turned away above.
        if (req != nullptr && codec->decode(req, msg->Body(), msg->BodyLen()) != 0) {
          // Static, so all commands and threads share one limit; held tells how many reports were
          // suppressed since the last one.
          static ZetoWarnLimit limit;
          uint64_t held = 0;
          if (limit.Allow(held)) {
            ZetoHostLog(ZETO_HLOG_WARN, kLog,
                        "command 0x%x from %u: body of %u bytes does not decode (%llu more since the last report)",
                        msg->m_ulCmdCode, msg->m_usSrcProcId, msg->BodyLen(), static_cast<unsigned long long>(held));
          }
          err = ZETO_ERR_DECODE;
          answer = wantsAnswer;
        } else {
          rsp = e.m_pfnCreateRsp != nullptr ? e.m_pfnCreateRsp() : nullptr;
          try {
            // Either pointer may be null, when the table entry declares no such type. A handler
            // reports an error through the task's m_ulCmdError, read below unless it threw.
            e.m_pfnHandler(req, rsp, task);
          } catch (...) {
            ZetoHostLog(ZETO_HLOG_ERROR, kLog, "command 0x%x: the handler threw", msg->m_ulCmdCode);
            err = ZETO_ERR_HANDLER;
          }
          if (err == ZETO_SUCCESS) err = task->m_ulCmdError.load();
          if (rsp != nullptr) {
            answer = true;
            // A response body is encoded only on success; with an error, the answer goes out with
            // an empty body.
            if (err == ZETO_SUCCESS && codec->encode(rsp, body) != 0) {
              err = ZETO_ERR_ENCODE;
              // Encoding may have failed halfway; a partial body must not be sent.
              body.clear();
            }
          } else if (err != ZETO_SUCCESS) {
            // Without a response type, a successful command sends nothing from here; an error is
            // answered only if the sender expects an answer.
            answer = ExpectsAnswer(msg);
          }
        }
        if (codec != nullptr) {
          if (req != nullptr) codec->destroy(req);
          if (rsp != nullptr) codec->destroy(rsp);
        }
      }
    }
    if (answer) {
      CmdMSG* ans = built != nullptr ? built : MakeAnswer(msg, body, err, tm);
      // An answer built in place has its body but no addressing yet, which MakeAnswer would have
      // done for the other kind.
      if (built != nullptr) AddressAnswer(built, msg, err, tm);
      if (ans != nullptr) {
        ans->m_usRspNum = task->NextRspNum();
        ZetoTransport::Instance()->Send(ans);
      }
    }
    task->SetCurrMsg(nullptr);
  }
  mgr->DestroyTask(task);
  delete msg;
}

// Runs a command on a task its manager made for it (ZetoTaskMgr::ZetoCreateTask).
void RunOwnTask(ZetoTaskMgr* mgr, CmdMSG* msg, ZetoTask* task) {
  {
    CurrentTaskScope scope(task);
    CurrentMsgScope msgScope(msg);
    DispatchScope dispatch(msg);
    task->SetCurrMsg(msg);
    auto pre = g_preWork.load();
    if (pre == nullptr || pre(msg) != 0) {
      try {
        // No answer is made here, not even after an exception, which is only logged; answering is
        // left to the task's own code.
        task->InitTaskCmdReqProcess(msg);
        task->ZetoTaskCmdRecv(msg);
      } catch (...) {
        ZetoHostLog(ZETO_HLOG_ERROR, kLog, "command 0x%x: the task %s threw", msg->m_ulCmdCode,
                    task->GetTaskName().c_str());
      }
    }
    task->SetCurrMsg(nullptr);
  }
  mgr->DestroyTask(task);
  delete msg;
}

void RunEvent(ZetoTaskMgr* mgr, CmdMSG* msg, ZetoEventMsgHandler fn, ZetoGnlTaskFactory factory) {
  ZetoGnlTask* task = factory != nullptr ? factory(mgr) : CreateZetoGnlTask(mgr);
  // Without a task, the event is dropped and only the message is deleted. The handler's outcome is
  // not sent back in any case.
  if (task != nullptr) {
    CurrentTaskScope scope(task);
    CurrentMsgScope msgScope(msg);
    task->SetCurrMsg(msg);
    auto pre = g_preWork.load();
    if (pre == nullptr || pre(msg) != 0) {
      try {
        fn(msg);
      } catch (...) {
        ZetoHostLog(ZETO_HLOG_ERROR, kLog, "event handler of 0x%x threw", msg->m_ulCmdCode);
      }
    }
    task->SetCurrMsg(nullptr);
    mgr->DestroyTask(task);
  }
  delete msg;
}

// A command that arrived on a receiving thread of the transport runs right
// there, in place of an idle worker of its task manager, when nothing waits
// in that manager's queue: the hand-over to a worker thread is saved and the
// manager's rules (its workers, how many at once, the queue's order) stay.
// The transport lets another thread receive as soon as the command waits for
// a message or runs longer than a few milliseconds. True with the
// worker's place taken; then the caller runs the command with RunAsWorker.
bool RunHere(ZetoTaskMgr* mgr) {
  if (!mgr->TryTakeWorker()) return false;
  if (ZetoTransport::HandOverReceiving()) return true;
  // The worker's place was taken above; not giving it back would leave the manager one worker
  // short.
  mgr->ReleaseWorker();
  return false;
}

}  // namespace

// Takes ownership of msg. The order of the steps matters: waiters and existing tasks come before
// anything that starts new work, and whatever no step takes is logged, answered with
// ZETO_ERR_UNKNOWN_CMD if an answer is expected, and deleted.
void ZetoAppMgr::Deliver(CmdMSG* msg) {
  Impl& d = *m_impl;
  if (msg == nullptr) return;
  // 1. Answers for a waiter outside the task inboxes.
  if (IsAnswer(msg) && msg->m_usSn != 0 && d.PushToSlot(msg)) return;
  // 2. Messages for a task that exists.
  if (msg->m_usDstTaskId != 0) {
    if (ZetoTaskMgr* mgr = d.mgrs[msg->m_ucDstTmId].load()) {
      // False when the manager has no such task; a request then goes on and may still be served as
      // a command, while an answer ends just below.
      if (mgr->WithTask(msg->m_usDstTaskId, [msg](ZetoTask* t) { t->Deliver(msg); })) return;
    }
  }
  if (IsAnswer(msg)) {
    ZetoHostLog(ZETO_HLOG_DEBUG, kLog, "answer 0x%x sn %u from %u: nobody waits for it", msg->m_ulCmdCode, msg->m_usSn,
                msg->m_usSrcProcId);
    delete msg;
    return;
  }
  if (d.stopping.load()) {
    delete msg;
    return;
  }
  // 3. Registered commands.
  ZetoTaskCreator::Record rec;
  if (ZetoTaskCreator::Instance()->Find(msg->m_ulCmdCode, rec)) {
    // The manager comes from the command's registration and not from the message's address.
    uint8_t tmId = static_cast<uint8_t>(rec.entry.m_ulTaskMgrId);
    ZetoTaskMgr* mgr = d.mgrs[tmId].load();
    if (mgr == nullptr) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "command 0x%x: task manager %u does not exist", msg->m_ulCmdCode, tmId);
      if (ExpectsAnswer(msg)) d.Answer(msg, ZETO_ERR_NO_ROUTE, 0);
      delete msg;
      return;
    }
    if (RunHere(mgr)) {
      // The record is captured by reference because the command runs within this call; the posted
      // job below outlives it and needs a copy.
      mgr->RunAsWorker([mgr, msg, &rec] { RunCommand(mgr, msg, rec); });
      return;
    }
    // A refused job will not run, so the message is still ours to delete.
    if (!mgr->Post([mgr, msg, rec] { RunCommand(mgr, msg, rec); })) delete msg;
    return;
  }
  // 4. Commands for a task manager that makes its own tasks.
  if (ZetoTaskMgr* mgr = d.mgrs[msg->m_ucDstTmId].load()) {
    // Null means that the manager does not make a task for this message, and the search goes on.
    if (ZetoTask* task = mgr->ZetoCreateTask(msg)) {
      if (RunHere(mgr)) {
        mgr->RunAsWorker([mgr, msg, task] { RunOwnTask(mgr, msg, task); });
        return;
      }
      if (!mgr->Post([mgr, msg, task] { RunOwnTask(mgr, msg, task); })) {
        // RunOwnTask would have destroyed both; as it will not run, the task and the message are
        // released here.
        mgr->DestroyTask(task);
        delete msg;
      }
      return;
    }
  }
  // 5. Event messages.
  if (msg->m_ulCmdCode >= ZETO_EVENT_CMD_BASE && msg->m_ulCmdCode < ZETO_EVENT_CMD_BASE + ZETO_EVENT_SLOTS) {
    int index = static_cast<int>(msg->m_ulCmdCode - ZETO_EVENT_CMD_BASE);
    ZetoEventMsgHandler fn;
    ZetoGnlTaskFactory factory;
    {
      // Copied under the lock and called without it, so an event handler may itself register
      // handlers.
      std::lock_guard<std::mutex> lock(d.handlerMutex);
      fn = d.eventHandlers[index];
      factory = d.taskFactories[index];
    }
    if (fn != nullptr) {
      ZetoTaskMgr* mgr = d.mgrs[msg->m_ucDstTmId].load();
      // If the addressed manager does not exist, the one with the lowest id stands in: for manager
      // 7 with only 2 and 9 present, the event runs on 2.
      for (int i = 0; mgr == nullptr && i < 256; ++i) mgr = d.mgrs[i].load();
      if (mgr != nullptr && mgr->Post([mgr, msg, fn, factory] { RunEvent(mgr, msg, fn, factory); })) return;
    }
  }
  // Announcements from other processes end here without a warning or an answer.
  if (msg->m_ulCmdCode == ZETO_REG_CMD) {
    delete msg;
    return;
  }
  ZetoHostLog(ZETO_HLOG_WARN, kLog, "command 0x%x from %u/%u is not served here", msg->m_ulCmdCode,
              msg->m_usSrcProcId, msg->m_usSrcHandle);
  if (ExpectsAnswer(msg)) d.Answer(msg, ZETO_ERR_UNKNOWN_CMD, 0);
  delete msg;
}
