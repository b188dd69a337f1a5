// The Qx link layer manager: start and stop, the reactor with its timers,
// and the commu map of the NEs behind GNE connections.
#include <ace/Guard_T.h>
#include <ace/Reactor.h>
#include <ace/Timer_Queue.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <thread>
#include <vector>

#include "LyrexAppProxy4Zeto.h"
#include "ZetoClock.h"
#include "ZetoConnector.h"
#include "ZetoProcess.h"
#include "lyrexadapter_module.h"
#include "lyrexadaptertrace.h"
#include "lyrexprotocolmgr.h"
#include "plqpadapter.h"
#include "qx4message.h"
#include "qx5adapter.h"
#include "qx5msgassemblemgr.h"
#include "qx5snregistry.h"
#include "tenecommustatecheck.h"
#include "tesmpcontrolprotocol.h"
#include "tl1protocolmgr.h"

namespace {

// Target id under which a connection serves a whole group instead of one GNE. FindGneConnection
// tries it first, and IsSmpConnection recognises the SMP link by it together with group 0.
constexpr unsigned long kAnyTarget = 0xFFFFFFFFul;
constexpr int kLinkPeriodSeconds = 60;
constexpr int kFramePeriodSeconds = 900;
// Used twice in RecycleTimeHandler, as the delay given to the connector manager and as the length
// of the reactor thread's pause. The two have to stay equal, or the thread would go on before or
// long after the reopening.
constexpr int kReopenPauseMs = 2000;
constexpr int kTl1Protocol = 10;

// The reactor's timers run on the host clock.
ACE_Time_Value HostNow() {
  // Splits one nanosecond count into whole seconds and the microseconds left over. 1500000000 ns
  // gives 1 s and 500000 us; what is below a microsecond is cut off.
  const int64_t ns = zeto::GetClock().Now().time_since_epoch().count();
  return ACE_Time_Value(static_cast<time_t>(ns / 1000000000), static_cast<suseconds_t>((ns % 1000000000) / 1000));
}

int64_t HostNowNs() { return zeto::GetClock().Now().time_since_epoch().count(); }

// Falls back to type 2 when there is no proxy or the lookup fails. The second assignment matters
// after a failed lookup, whatever that call left in the variable. An NE of unknown type therefore
// takes the Qx path, not the TL1 one.
int NeProtocolType(uint64_t neId) {
  int type = 2;
  LyrexAppProxy4Zeto* proxy = LyrexAppProxy4Zeto::Instance();
  if (proxy == nullptr || !proxy->GetNeProtocolType(static_cast<unsigned long>(neId), type)) type = 2;
  return type;
}

// Raised when the stop begins, so that a pause of the reactor thread ends.
std::atomic<bool> g_reactorStopping{false};
// Passed to the pause in RecycleTimeHandler as its condition for ending early. It is a free
// function over a file-level flag, so it needs no manager object.
bool ReactorStopping() { return g_reactorStopping.load() || ZetoIsExit(); }

bool RecordReasons() {
  JudgeIfOpenOptimization* j = JudgeIfOpenOptimization::Instance();
  return j != nullptr && j->JudgeOpenAlarmCheck();
}

}  // namespace

// Carries no pointer to the manager but asks for the instance at each expiry and does nothing when
// there is none. Returning 0 keeps the repeating timer scheduled; -1 would make the reactor drop
// it. The two handlers below work the same way.
class TEQxRecycleHandler : public ACE_Event_Handler {
 public:
  ~TEQxRecycleHandler() override = default;
  int handle_timeout(const ACE_Time_Value&, const void*) override {
    if (TELyrexProtocolMgrImpl_* m = TELyrexProtocolMgr::Instance()) m->RecycleTimeHandler();
    return 0;
  }
};

class TEQxLinkHandler : public ACE_Event_Handler {
 public:
  ~TEQxLinkHandler() override = default;
  // The test switch is read again after the link pass, so a changed setting takes effect within
  // about one link period.
  int handle_timeout(const ACE_Time_Value&, const void*) override {
    if (TELyrexProtocolMgrImpl_* m = TELyrexProtocolMgr::Instance()) {
      m->LinkTimeHandler();
      LyrexAdapter::RereadAdapterTestSwitch();
    }
    return 0;
  }
};

class TEQxFrameHandler : public ACE_Event_Handler {
 public:
  ~TEQxFrameHandler() override = default;
  int handle_timeout(const ACE_Time_Value&, const void*) override {
    if (TELyrexProtocolMgrImpl_* m = TELyrexProtocolMgr::Instance()) m->FrameTimeHandler();
    return 0;
  }
};

// The kept packets get two callbacks that capture this object, one to write data and one to find
// the GNE of an NE. They must not be called once the manager is gone. The second callback takes
// m_CommuLock, so it must not run on a thread that already holds that lock.
TELyrexProtocolMgrImpl_::TELyrexProtocolMgrImpl_() : m_Qx5NoPrint(65536, 0), m_Qx4NoPrint(65536, 0) {
  m_pKept.reset(new TEQxKeptPackets([this](const KeyInfoForHandle& key, const unsigned char* data,
                                           size_t length) { return WriteQxData(key, data, length); },
                                    [this](uint64_t ne) { return GetGneIdByNeId(ne); }));
}

// A second call returns at once until Stop has cleared m_bInited. The result is 0 on each path,
// also when no reactor could be made, so callers can't read success from it. The order counts:
// clock and timers are set on the reactor before the thread that runs it is spawned.
uint64_t TELyrexProtocolMgrImpl_::Init() {
  if (m_bInited) return 0;
  m_bInited = true;
  m_bStopping = false;
  g_reactorStopping = false;
  m_pReactor = new (std::nothrow) ACE_Reactor();
  if (m_pReactor == nullptr) {
    LyrexAdapterAssert(false, "TELyrexProtocolMgrImpl_ init, failed new a Reactor");
    return 0;
  }
  // Set before the first schedule_timer, because expiry times are worked out from the queue's
  // clock. Timers scheduled on one clock and checked on another would fire at the wrong moment.
  m_pReactor->timer_queue()->gettimeofday(&HostNow);
  // A GNE that stops taking data neither holds up the writers nor keeps
  // its bytes without bound.
  ZetoConnectorMgr::Instance()->SetSendLimits(LyrexAdapter::g_nGneSendTimeoutMs,
                                              static_cast<size_t>(LyrexAdapter::g_nGneSendQueueKB) * 1024);
  // A test clock that jumps wakes the reactor so that it looks at its timers.
  ACE_Reactor* reactor = m_pReactor;
  // The listener holds the bare reactor pointer, so Stop has to remove it before it deletes the
  // reactor.
  m_nClockListener = zeto::AddClockListener([reactor] { reactor->notify(); });
  // With loopback switched off neither the recycle nor the link timer exists; the frame timer
  // below is scheduled in both cases. Code that uses the first two handlers has to allow for null.
  if (!LyrexAdapter::g_bNoLoopback) {
    m_pRecycleTimer = new (std::nothrow) TEQxRecycleHandler();
    LyrexAdapterAssert(m_pRecycleTimer != NULL, "TELyrexProtocolMgrImpl_初始化时，创建TEQxRecycleHandler失败");
    // The zero delay makes the first run due as soon as the event loop starts, and the interval
    // counts in seconds. The frame timer differs: it waits a full 900 s before its first run.
    if (m_pRecycleTimer != nullptr)
      m_lRecycleTimerId = m_pReactor->schedule_timer(m_pRecycleTimer, nullptr, ACE_Time_Value::zero,
                                                     ACE_Time_Value(LyrexAdapter::g_nNmRecycleTestTimeInterval));
    m_pLinkTimer = new (std::nothrow) TEQxLinkHandler();
    LyrexAdapterAssert(m_pLinkTimer != NULL, "TELyrexProtocolMgrImpl_初始化时，创建TEQxLinkHandler失败");
    if (m_pLinkTimer != nullptr)
      m_lLinkTimerId =
          m_pReactor->schedule_timer(m_pLinkTimer, nullptr, ACE_Time_Value::zero, ACE_Time_Value(kLinkPeriodSeconds));
  }
  m_pQxFrameHandler = new (std::nothrow) TEQxFrameHandler();
  LyrexAdapterAssert(m_pQxFrameHandler != NULL, "TELyrexProtocolMgrImpl_初始化时，创建TEQxFrameHandler失败");
  if (m_pQxFrameHandler != nullptr)
    m_lFrameTimerId = m_pReactor->schedule_timer(m_pQxFrameHandler, nullptr, ACE_Time_Value(kFramePeriodSeconds),
                                                 ACE_Time_Value(kFramePeriodSeconds));
  {
    ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
    m_CommuMap.clear();
  }
  // Joinable, since Quiesce waits for this thread by the group id kept here. A result of -1 means
  // that no thread runs, and Quiesce then skips the wait.
  m_nThreadGroup = m_ThreadMgr.spawn(&TELyrexProtocolMgrImpl_::ProcessTimerEventLoop, this, THR_NEW_LWP | THR_JOINABLE);
  if (m_nThreadGroup == -1)
    LyrexAdapterTrace(3, "Start a Thread to receive REG_MSG failed, errno is %d.\n", errno);
  else
    LyrexAdapterTrace(3, "Start a thread to receive REG_MSG.\n");
  TEQx4ProtocolAdapter::Instance();
  m_pMsgHandler = TEQx5ProtocolAdapter::Instance();
  TEPLQPProtocolAdapter::Instance();
  TEQx5MsgAssembleMgr::Instance()->StartAssembleProcess();
  ZetoCommuInitCfgEnv();
  if (LyrexAdapter::IsQx5SnMapping()) TEQx5SnRegistry::Instance();
  m_pEqxHandler = nullptr;
  return 0;
}

// Body of the reactor thread; the argument is the manager that spawned it. It runs until Quiesce
// ends the event loop. The done flag is tested before each round, so a stop that comes before the
// first round ends the thread as well.
ACE_THR_FUNC_RETURN TELyrexProtocolMgrImpl_::ProcessTimerEventLoop(void* arg) {
  auto* p = static_cast<TELyrexProtocolMgrImpl_*>(arg);
  const unsigned long tid = static_cast<unsigned long>(pthread_self());
  LyrexAdapterTrace(3, "Thread process timer eventLoop is %#lx. \n", tid);
  if (p == NULL) {
    LyrexAdapterAssert(p != NULL, "the param pAsyncIOMgr is null");
    LyrexAdapterTrace(3, "Thread process timer eventLoop is %#lx. quit because of NULL TEAsyncIOMgr_* \n", tid);
    return 0;
  }
  ACE_Reactor* reactor = p->m_pReactor;
  if (reactor == nullptr) {
    LyrexAdapterTrace(3, "Thread process timer eventLoop is %#lx. quit because of NULLACE_Reactor * \n", tid);
    return 0;
  }
  // Blocks signals on this thread except SIGINT and SIGPIPE, so that the others are delivered to
  // threads that leave them open.
  sigset_t set;
  sigfillset(&set);
  sigdelset(&set, SIGINT);
  sigdelset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // The reactor was created on the thread that called Init, and an ACE reactor handles events only
  // for its owner. Without this step handle_events would refuse to work here.
  reactor->owner(ACE_Thread::self());
  while (reactor->reactor_event_loop_done() == 0) reactor->handle_events();
  return 0;
}

// First half of the stop: nothing is deleted, but afterwards no timer runs. The flags go up first,
// so that a handler about to start returns at once and a running pause ends; only then is the
// thread waited for. Stop calls it again, and m_bQuiesced makes the second call harmless. It waits
// for the reactor thread, so call it from another one.
void TELyrexProtocolMgrImpl_::Quiesce() {
  if (m_bQuiesced) return;
  m_bQuiesced = true;
  m_bStopping = true;
  g_reactorStopping = true;
  if (m_bInited) TEQx5MsgAssembleMgr::Instance()->StopAssembleProcess();
  if (m_pReactor != nullptr) {
    ZetoTL1ProtocolMgr::CancelTimers(m_pReactor);
    // The 1 tells the reactor not to call handle_close on the handler. The handler objects stay
    // valid until Stop deletes them, after the thread has ended.
    if (m_pRecycleTimer != nullptr) m_pReactor->cancel_timer(m_pRecycleTimer, 1);
    if (m_pLinkTimer != nullptr) m_pReactor->cancel_timer(m_pLinkTimer, 1);
    if (m_pQxFrameHandler != nullptr) m_pReactor->cancel_timer(m_pQxFrameHandler, 1);
    m_pReactor->end_reactor_event_loop();
  }
  // The reactor thread may be inside a timer that uses the commu infos: it
  // ends before they go.
  if (m_nThreadGroup != -1) m_ThreadMgr.wait_grp(m_nThreadGroup);
  m_nThreadGroup = -1;
}

// Second half of the stop: frees what the reactor thread used, so it relies on Quiesce having
// joined that thread. At the end m_bInited and m_bQuiesced are cleared, which lets Init start the
// manager anew. m_bStopping stays set until that Init.
void TELyrexProtocolMgrImpl_::Stop() {
  Quiesce();
  if (m_nClockListener != -1) zeto::RemoveClockListener(m_nClockListener);
  m_nClockListener = -1;
  delete m_pRecycleTimer;
  delete m_pLinkTimer;
  delete m_pQxFrameHandler;
  m_pRecycleTimer = nullptr;
  m_pLinkTimer = nullptr;
  m_pQxFrameHandler = nullptr;
  {
    // The infos are deleted without a look at their reference counts. Whoever got one from
    // GetCommuInfo must have dropped it before the stop reaches this point.
    ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
    for (auto& e : m_CommuMap) {
      LyrexAdapterTrace(3, "TELyrexProtocolMgrImpl_::~TELyrexProtocolMgrImpl_, Delete commuinfo %#x. \n",
                        TraceAddress(e.second));
      delete e.second;
    }
    m_CommuMap.clear();
    m_AllCommuNeMap.clear();
    m_Unregistered.clear();
    m_UnregisteredLru.clear();
  }
  {
    // An info sent to the rubbish list is also taken out of the map under m_CommuLock, so the two
    // loops never meet the same pointer.
    ACE_Guard<ACE_Thread_Mutex> g(m_RubbishLock);
    for (TEQxCommuInfo* c : m_Rubbish) {
      LyrexAdapterTrace(3, "delete the Rubbish Commuinfo - %#x. \n", TraceAddress(c));
      delete c;
    }
    m_Rubbish.clear();
  }
  if (m_pKept) m_pKept->Clear();
  // Guarded by m_bInited, so that stopping a manager that was never started leaves these shared
  // objects alone.
  if (m_bInited) {
    TEQx4ProtocolAdapter::Destroy();
    TEQx5ProtocolAdapter::Destroy();
    TEPLQPProtocolAdapter::Destroy();
    TEQx5MsgAssembleMgr::Destroy();
    TEQx5SnRegistry::Destroy();
  }
  m_pEqxHandler = nullptr;
  m_pMsgHandler = nullptr;
  delete m_pReactor;
  m_pReactor = nullptr;
  if (m_bInited) LyrexAdapterTrace(3, "Success to Destroy TELyrexProtocolMgrImpl_!\n");
  m_bInited = false;
  m_bQuiesced = false;
}

// True from the start of Quiesce until the next Init, and also when the whole process is exiting.
// The timer handlers test it before they touch anything.
bool TELyrexProtocolMgrImpl_::IsStopping() const { return m_bStopping.load() || ZetoIsExit(); }

bool TELyrexProtocolMgrImpl_::IsSmpProcess() const { return LyrexIsSmpProcess(); }

// Parks an info that has left the map but may still be in use. The scan keeps a pointer from being
// listed twice, which would end in deleting it twice. Most callers hold m_CommuLock here, so the
// lock order is m_CommuLock first, then m_RubbishLock; taking them the other way round could
// deadlock.
void TELyrexProtocolMgrImpl_::ToRubbish(TEQxCommuInfo* commuInfo) {
  ACE_Guard<ACE_Thread_Mutex> g(m_RubbishLock);
  for (TEQxCommuInfo* c : m_Rubbish)
    if (c == commuInfo) return;
  m_Rubbish.push_back(commuInfo);
}

// Gives back a reference taken by GetCommuInfo, FindOrCreate or TakeDueCommus. It never deletes:
// an info nobody uses is left with a count of 1, and that is the value LinkTimeHandler and
// DropUnregisteredLocked look for.
void TELyrexProtocolMgrImpl_::DropCommuRef(TEQxCommuInfo* commuInfo) {
  if (commuInfo == nullptr) return;
  // The map or the rubbish list always holds the last reference.
  commuInfo->DropRef();
}

// The caller holds m_CommuLock. A non-null result carries a reference that the caller must give
// back with DropCommuRef. An entry with a null pointer counts as absent and is filled in.
// `created` is true only for a new info; null comes back when memory runs out, and the map is then
// unchanged.
TEQxCommuInfo* TELyrexProtocolMgrImpl_::FindOrCreate(const TECommuInfoKey& key, bool& created) {
  created = false;
  auto it = m_CommuMap.find(key);
  if (it != m_CommuMap.end() && it->second != nullptr) {
    it->second->AddRef();
    return it->second;
  }
  auto* c = new (std::nothrow) TEQxCommuInfo(key.m_ullNeId, key.m_ullGroupId, key.m_ullGneId, *this);
  if (c == nullptr) {
    LyrexAdapterTrace(3, "No memory! \n");
    return nullptr;
  }
  m_CommuMap[key] = c;
  c->AddRef();
  created = true;
  return c;
}

// Takes the reference while the lock is still held. Otherwise another thread could unregister the
// NE and the info could be deleted between the lookup and its use. The caller ends with
// DropCommuRef.
TEQxCommuInfo* TELyrexProtocolMgrImpl_::GetCommuInfo(const TECommuInfoKey& key) {
  ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
  auto it = m_CommuMap.find(key);
  if (it == m_CommuMap.end() || it->second == nullptr) return nullptr;
  it->second->AddRef();
  return it->second;
}

// TL1 NEs are passed on to their own manager and leave no entry here. For the others it records
// the GNE, finds or makes the info in group 0 and asks for the NMID if needed. The result is that
// of the request, 0 if none was sent, or QX_NO_MEMORY_COMMU.
uint32_t TELyrexProtocolMgrImpl_::RegisterCommu(uint64_t neId, uint64_t gneId, uint8_t wait) {
  if (NeProtocolType(neId) == kTl1Protocol)
    return static_cast<uint32_t>(ZetoTL1ProtocolMgr::Instance()->RegisterTL1Commu(
        static_cast<unsigned long>(neId), static_cast<unsigned long>(gneId)));
  if (LyrexAdapter::IsQx5SnMapping()) TEQx5SnRegistry::Instance()->RegisterNeInfo(static_cast<uint32_t>(neId));
  TEQxCommuInfo* c = nullptr;
  bool created = false;
  {
    ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
    // An NE already listed keeps the GNE it has in this map; UpdateCommuInfo is the call that
    // moves it to another.
    if (m_AllCommuNeMap.count(neId) == 0) {
      m_AllCommuNeMap[neId] = gneId;
      LyrexAdapterTrace(3, "======insert  m_AllCommuNeMap neid = %#lx , GneID = %#lx \n ",
                        static_cast<unsigned long>(neId), static_cast<unsigned long>(gneId));
    }
    const TECommuInfoKey key(neId, 0, gneId);
    c = FindOrCreate(key, created);
    if (c == nullptr) return QX_NO_MEMORY_COMMU;
    if (created) LyrexAdapterTrace(3, "Regist Ne %#lx CommuInfo = %p!\n", static_cast<unsigned long>(neId), c);
    // From now on the NE is registered: off the recency list, its info can no longer be dropped
    // for silence or to make room.
    ForgetUnregisteredLocked(key);
  }
  uint32_t rc = 0;
  // A new info sends the request unless one is already awaited; an existing one also stays quiet
  // once it was answered. Registering an answered NE again thus sends nothing and returns 0. The
  // map lock has been released by now, so sending doesn't hold up other threads.
  if (created ? !c->IsNmidAwaited() : (!c->IsNmidAnswered() && !c->IsNmidAwaited()))
    rc = c->SendNMIDPacket(PKG_TYPE_APPLY_NMID, wait);
  DropCommuRef(c);
  return rc;
}

// Moves an NE to another GNE. The info under the old GNE goes to the rubbish list, and none is
// made for the new one here; that is left to a later FindOrCreate.
uint64_t TELyrexProtocolMgrImpl_::UpdateCommuInfo(uint64_t neId, uint64_t newGneId) {
  if (NeProtocolType(neId) == kTl1Protocol)
    return static_cast<uint64_t>(static_cast<uint32_t>(ZetoTL1ProtocolMgr::Instance()->UpdateCommuInfo(
        static_cast<unsigned long>(neId), static_cast<unsigned long>(newGneId))));
  ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
  auto it = m_AllCommuNeMap.find(neId);
  // An NE not listed counts as having GNE 0. Moving it to GNE 0 therefore changes nothing, while
  // any other GNE adds it to the map.
  const uint64_t oldGne = it == m_AllCommuNeMap.end() ? 0 : it->second;
  if (oldGne == newGneId) {
    LyrexAdapterTrace(3, "Warning: when UpdateCommuInfo oldGne = newGne, neid=%#lx, oldGne=%#lx",
                      static_cast<unsigned long>(neId), static_cast<unsigned long>(oldGne));
    return 0;
  }
  m_AllCommuNeMap[neId] = newGneId;
  LyrexAdapterTrace(3, "======update  m_AllCommuNeMap neid = %#lx, oldGneID = %#lx, newGneID = %#lx\n",
                    static_cast<unsigned long>(neId), static_cast<unsigned long>(oldGne),
                    static_cast<unsigned long>(newGneId));
  ForgetUnregisteredLocked(TECommuInfoKey(neId, 0, oldGne));
  auto c = m_CommuMap.find(TECommuInfoKey(neId, 0, oldGne));
  if (c != m_CommuMap.end()) {
    if (c->second != nullptr) {
      LyrexAdapterTrace(3, "Recycle rubbish commuinfo %p.\n", static_cast<void*>(c->second));
      ToRubbish(c->second);
    }
    m_CommuMap.erase(c);
  }
  return 0;
}

// Removes the NE's GNE entry and its info in group 0; infos in other groups are not touched. An NE
// that isn't registered is no error: the GNE stays 0, the lookups normally find nothing and the
// result is still 0.
uint64_t TELyrexProtocolMgrImpl_::UnregisterCommu(uint64_t neId) {
  if (NeProtocolType(neId) == kTl1Protocol)
    return static_cast<uint64_t>(
        static_cast<uint32_t>(ZetoTL1ProtocolMgr::Instance()->UnregisterTL1Commu(static_cast<unsigned long>(neId))));
  if (LyrexAdapter::IsQx5SnMapping()) TEQx5SnRegistry::Instance()->UnregisterNeInfo(static_cast<uint32_t>(neId));
  ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
  uint64_t gne = 0;
  auto it = m_AllCommuNeMap.find(neId);
  if (it != m_AllCommuNeMap.end()) {
    gne = it->second;
    LyrexAdapterTrace(3, "======erase  m_AllCommuNeMap neid = %#lx ,GneID = %#lx\n ", static_cast<unsigned long>(neId),
                      static_cast<unsigned long>(gne));
    m_AllCommuNeMap.erase(it);
  }
  ForgetUnregisteredLocked(TECommuInfoKey(neId, 0, gne));
  auto c = m_CommuMap.find(TECommuInfoKey(neId, 0, gne));
  if (c != m_CommuMap.end()) {
    if (c->second != nullptr) {
      LyrexAdapterTrace(3, "UnregisterCommu, neid = %#lx rubbish commuinfo %p.\n", static_cast<unsigned long>(neId),
                        c->second);
      ToRubbish(c->second);
    }
    m_CommuMap.erase(c);
  }
  return 0;
}

// Drops what hangs on one GNE connection. The first loop goes by the GNE alone, as m_AllCommuNeMap
// knows no groups; the second needs group and GNE to match. The TL1 manager is asked only for
// group 0.
uint64_t TELyrexProtocolMgrImpl_::UnregistConnectorReleated(int groupId, uint64_t gneId) {
  if (groupId == 0 && NeProtocolType(gneId) == kTl1Protocol)
    return static_cast<uint64_t>(static_cast<uint32_t>(
        ZetoTL1ProtocolMgr::Instance()->UnregistConnectorReleated(groupId, static_cast<unsigned long>(gneId))));
  ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
  for (auto it = m_AllCommuNeMap.begin(); it != m_AllCommuNeMap.end();) {
    if (it->second != gneId) {
      ++it;
      continue;
    }
    LyrexAdapterTrace(3, "======erase  m_AllCommuNeMap neid = %#lx, GneID = %#lx\n ",
                      static_cast<unsigned long>(it->first), static_cast<unsigned long>(gneId));
    it = m_AllCommuNeMap.erase(it);
  }
  for (auto it = m_CommuMap.begin(); it != m_CommuMap.end();) {
    if (it->first.m_ullGroupId != static_cast<uint64_t>(groupId) || it->first.m_ullGneId != gneId) {
      ++it;
      continue;
    }
    if (it->second != nullptr) {
      LyrexAdapterTrace(3, "UnregistConnectorReleated,recycle neid = %#lx rubbish  commuinfo %p.\n",
                        static_cast<unsigned long>(it->first.m_ullNeId), it->second);
      ToRubbish(it->second);
    }
    // Has to come before the erase, since the key is passed by reference and lives in the map
    // entry.
    ForgetUnregisteredLocked(it->first);
    it = m_CommuMap.erase(it);
  }
  return 0;
}

// Takes a failed info out of the map and hands it to the rubbish list. The NE's entry in
// m_AllCommuNeMap stays, so its GNE is still known and a later registration makes a fresh info.
// The pointer remains usable for the caller as long as the caller holds its reference.
void TELyrexProtocolMgrImpl_::RecycleTEQxCommuInfo(TEQxCommuInfo* commuInfo) {
  if (commuInfo == nullptr) {
    LyrexAdapterTrace(3, "RecycleTEQxCommuInfo, pCommuInfo = NULL \n");
    return;
  }
  LyrexAdapterTrace(3, "RecycleTEQxCommuInfo thread id = %#lx\n", static_cast<unsigned long>(pthread_self()));
  const TECommuInfoKey key(commuInfo->GetNeId(), commuInfo->GetGroupId(), commuInfo->GetGneId());
  ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
  auto it = m_CommuMap.find(key);
  // The timer handlers send without the map lock, so another thread may have removed the entry
  // meanwhile. That thread has then already seen to the info.
  if (it == m_CommuMap.end()) return;
  if (it->second == commuInfo) {
    LyrexAdapterTrace(3, "Recycle rubbish commuinfo %#x.\n", TraceAddress(commuInfo));
    ToRubbish(commuInfo);
  } else {
    LyrexAdapterTrace(3, "Error:when Recycle rubbish neid = %#lx, commuinfo  %p.\n",
                      static_cast<unsigned long>(key.m_ullNeId), commuInfo);
  }
  ForgetUnregisteredLocked(key);
  m_CommuMap.erase(it);
}

// 0 stands for an unknown NE, and NE 0 itself is answered without a lookup. Takes m_CommuLock, so
// it must not be called with that lock held.
uint64_t TELyrexProtocolMgrImpl_::GetGneIdByNeId(uint64_t neId) {
  if (neId == 0) return 0;
  ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
  auto it = m_AllCommuNeMap.find(neId);
  return it == m_AllCommuNeMap.end() ? 0 : it->second;
}

// Null if neither connection exists. The callers in this class hand a found connector back to the
// manager with Release when they are done with it.
ZetoConnector* TELyrexProtocolMgr::FindGneConnection(uint64_t groupId, uint64_t gneId) {
  ZetoConnectorMgr* mgr = ZetoConnectorMgr::Instance();
  const unsigned long group = static_cast<unsigned long>(groupId);
  const unsigned long gne = static_cast<unsigned long>(gneId);
  // The connection for every target of the group, else the GNE's own.
  ZetoConnector* c = mgr->FindExact(group, kAnyTarget);
  if (c == nullptr) c = mgr->FindExact(group, gne);
  return c;
}

// In a process that is not an SMP process the answer is false without a lookup. The ids are read
// before Release, as the connector may not be used after it.
bool TELyrexProtocolMgr::IsSmpConnection(int handle) {
  if (!LyrexIsSmpProcess()) return false;
  ZetoConnectorMgr* mgr = ZetoConnectorMgr::Instance();
  ZetoConnector* c = mgr->Find(handle);
  if (c == nullptr) return false;
  const bool smp = c->GetGroupID() == 0 && c->GetTargetID() == kAnyTarget;
  mgr->Release(c);
  return smp;
}

// 0xFFFFFFFF stands for no handle, both when there is no connection and when the connection has a
// negative handle. Looks in group 0 only.
uint32_t TELyrexProtocolMgrImpl_::GetHandleByGneId(uint64_t gneId) {
  ZetoConnector* c = FindGneConnection(0, gneId);
  if (c == nullptr) return 0xFFFFFFFFu;
  const int h = c->GetHandle();
  ZetoConnectorMgr::Instance()->Release(c);
  return h < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(h);
}

uint32_t TELyrexProtocolMgrImpl_::GetHandleByNeId(uint64_t neId) {
  const uint64_t gne = GetGneIdByNeId(neId);
  return gne == 0 ? 0xFFFFFFFFu : GetHandleByGneId(gne);
}

// Treats the GNE as an NE behind itself: the key has the same id in both places, and the info is
// made if it is missing. What the send returns is not used; the answered flag, read afterwards,
// decides. False can also mean that memory ran out.
bool TELyrexProtocolMgrImpl_::CheckGneNmid(int groupId, uint64_t gneId) {
  TEQxCommuInfo* c = nullptr;
  bool created = false;
  {
    ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
    c = FindOrCreate(TECommuInfoKey(gneId, static_cast<uint64_t>(groupId), gneId), created);
    if (c == nullptr) return false;
  }
  if (created ? !c->IsNmidAwaited() : (!c->IsNmidAnswered() && !c->IsNmidAwaited()))
    c->SendNMIDPacket(PKG_TYPE_APPLY_NMID, 1);
  const bool answered = c->IsNmidAnswered();
  DropCommuRef(c);
  return answered;
}

void TELyrexProtocolMgrImpl_::MarkAllNmidApplied() {
  ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
  for (auto& e : m_CommuMap)
    if (e.second != nullptr) e.second->MarkNmidApplied();
}

void TELyrexProtocolMgrImpl_::RaiseNmidEvent() {
  ACE_Guard<ACE_Thread_Mutex> g(m_NmidEventLock);
  m_bNmidEvent = true;
}

// Collects infos under the lock so that the timer handlers can send after releasing it. Each
// pointer returned carries a reference that the caller must drop. `due` runs with m_CommuLock
// held, so it must not call a method that takes this lock. Entries with a null pointer are removed
// on the way.
std::vector<TEQxCommuInfo*> TELyrexProtocolMgrImpl_::TakeDueCommus(
    const std::function<bool(const TECommuInfoKey& key, TEQxCommuInfo& commuInfo)>& due) {
  std::vector<TEQxCommuInfo*> taken;
  ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
  for (auto it = m_CommuMap.begin(); it != m_CommuMap.end();) {
    TEQxCommuInfo* c = it->second;
    if (c == nullptr) {
      it = m_CommuMap.erase(it);
      continue;
    }
    if (due(it->first, *c)) {
      c->AddRef();
      taken.push_back(c);
    }
    ++it;
  }
  return taken;
}

// Sends a recycle packet for each due info. If that works the info stays; if it fails the GNE
// connection may be reopened and the info leaves the map. Each path ends in DropCommuRef, as a
// missed one would keep the info on the rubbish list until Stop.
void TELyrexProtocolMgrImpl_::RecycleTimeHandler() {
  if (IsStopping()) return;
  ++m_TimerRuns[0];
  // An info is due once its NMID was answered. With forced loopback an unanswered one is due too,
  // provided recycling is enabled for it.
  const std::vector<TEQxCommuInfo*> due = TakeDueCommus([this](const TECommuInfoKey&, TEQxCommuInfo& c) {
    return c.IsNmidAnswered() || (IsForceLoopback() && c.IsRecycleEnabled());
  });
  for (TEQxCommuInfo* c : due) {
    if (c == nullptr) {
      LyrexAdapterTrace(3, "Error: RecycleTimeHandler ,pCommuInfo = NULL! \n");
      continue;
    }
    bool changed = false;
    int handle = -1;
    if (c->SendNERecyclePacket(changed, handle)) {
      DropCommuRef(c);
      continue;
    }
    const uint64_t gne = c->GetGneId();
    LyrexAdapterTrace(2, "SendNERecyclePacket error ,begin recycle neid = %#lx, handle is %d, commuinfo %p.\n",
                      static_cast<unsigned long>(c->GetNeId()), handle, c);
    // The connection is reset only if the failed send reports a change and a handle of 0 or more.
    // Otherwise just the info is recycled and the link is left as it is.
    if (changed && handle >= 0 && LyrexIsSmpProcess()) {
      // Through SMP the peer holds the GNE link: a GNE it reports connected
      // is asked to be dropped and connected again.
      TESMPConnectMgr* smp = TESMPConnectMgr::Instance();
      if (smp->GetGneState(static_cast<unsigned long>(gne)) == 1 &&
          smp->RequestDisconnect(static_cast<unsigned long>(gne)) == 0)
        smp->RequestConnect(static_cast<unsigned long>(gne));
    } else if (changed && handle >= 0) {
      // The connection is closed now and opened again once the reactor
      // thread has paused for 2 s (the connector manager dials it when the
      // pause ends). A stop ends the pause early.
      ZetoConnectorMgr::Instance()->Recycle(static_cast<unsigned long>(c->GetGroupId()),
                                            static_cast<unsigned long>(gne), kReopenPauseMs);
      if (RecordReasons()) TENECommuStateCheck::Instance()->AddGneConnectFailReason(gne, COMMU_REASON_GNE_RECYCLE_LOST);
      // This holds up the reactor thread, so the other timers and the remaining due infos wait as
      // well.
      zeto::SleepFor(std::chrono::milliseconds(kReopenPauseMs), &ReactorStopping);
    }
    RecycleTEQxCommuInfo(c);
    DropCommuRef(c);
  }
}

// Sends link packets, ages the unregistered NEs and then frees rubbish. Apart from Stop, this is
// where infos leave the rubbish list.
void TELyrexProtocolMgrImpl_::LinkTimeHandler() {
  if (IsStopping()) return;
  ++m_TimerRuns[1];
  // Leaves out a GNE's own info until its NMID was answered. With GNE 5, the info of NE 5 is
  // skipped while unanswered, but NE 7 behind GNE 5 is due in either state.
  const std::vector<TEQxCommuInfo*> due = TakeDueCommus([](const TECommuInfoKey& key, TEQxCommuInfo& c) {
    return !(key.m_ullNeId == key.m_ullGneId && !c.IsNmidAnswered());
  });
  for (TEQxCommuInfo* c : due) {
    if (c == nullptr) {
      LyrexAdapterTrace(3, "Error:LinkTimeHandler,pCommuInfo = NULL\n ");
      continue;
    }
    if (!c->SendNELinkPacket()) {
      LyrexAdapterTrace(2, "LinkTimeHandler,SendNELinkPacket err,neid=%#lx, begin recycle commuinfo %#x.\n",
                        static_cast<unsigned long>(c->GetNeId()), TraceAddress(c));
      RecycleTEQxCommuInfo(c);
    }
    DropCommuRef(c);
  }
  // Stays ahead of the guard below: it takes m_CommuLock and may call ToRubbish, which takes
  // m_RubbishLock.
  AgeUnregistered();
  ACE_Guard<ACE_Thread_Mutex> g(m_RubbishLock);
  for (auto it = m_Rubbish.begin(); it != m_Rubbish.end();) {
    TEQxCommuInfo* c = *it;
    if (c == nullptr) {
      it = m_Rubbish.erase(it);
      continue;
    }
    // A count of 1 is the list's own reference. As the info is no longer in the map, nobody can
    // find it and take a new one, so it can go.
    if (c->GetRef() == 1) {
      LyrexAdapterTrace(3, "Timer delete the Rubbish Commuinfo - %p. \n", c);
      delete c;
      it = m_Rubbish.erase(it);
      continue;
    }
    ++it;
  }
}

void TELyrexProtocolMgrImpl_::FrameTimeHandler() {
  if (IsStopping()) return;
  ++m_TimerRuns[2];
  {
    // The block ends before AgeUnregistered, which takes the same lock itself.
    ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
    for (auto it = m_CommuMap.begin(); it != m_CommuMap.end();) {
      if (it->second == nullptr) {
        it = m_CommuMap.erase(it);
        continue;
      }
      it->second->RefreshFrame();
      ++it;
    }
  }
  AgeUnregistered();
  m_pKept->Age();
  TEQx5MsgAssembleMgr::Instance()->HandleTimeoutQx5Mssage();
}

size_t TELyrexProtocolMgrImpl_::GetCommuCount() {
  ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
  return m_CommuMap.size();
}

size_t TELyrexProtocolMgrImpl_::GetUnregisteredCommuCount() {
  ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
  return m_Unregistered.size();
}

// Puts the key at the fresh end of the recency list, stamped with the present time; the caller
// holds m_CommuLock. Removing an old entry first keeps one list node per key. Beyond the limit the
// longest silent go, together with their infos: with a limit of 3, noting a fourth key drops the
// oldest.
void TELyrexProtocolMgrImpl_::NoteUnregisteredLocked(const TECommuInfoKey& key) {
  ForgetUnregisteredLocked(key);
  m_UnregisteredLru.push_back(key);
  m_Unregistered[key] = TEUnregisteredCommu{std::prev(m_UnregisteredLru.end()), HostNowNs()};
  // At least 1, so that the key just noted survives even if the setting is 0 or negative.
  const size_t most = static_cast<size_t>(std::max(1, LyrexAdapter::g_nQxUnknownNeMax));
  while (m_Unregistered.size() > most && !m_UnregisteredLru.empty()) {
    const TECommuInfoKey oldest = m_UnregisteredLru.front();
    DropUnregisteredLocked(oldest, "more NEs than the most kept");
  }
}

// Marks the NE as heard just now. A key that isn't on the list, such as that of a registered NE,
// is ignored. The splice moves the node without copying it, so the stored iterator stays valid.
void TELyrexProtocolMgrImpl_::TouchUnregisteredLocked(const TECommuInfoKey& key) {
  auto it = m_Unregistered.find(key);
  if (it == m_Unregistered.end()) return;
  m_UnregisteredLru.splice(m_UnregisteredLru.end(), m_UnregisteredLru, it->second.m_itLru);
  it->second.m_llHeardNs = HostNowNs();
}

// Removes only the bookkeeping, from both containers; the info stays in m_CommuMap. The list node
// goes first because its iterator is stored in the map entry.
void TELyrexProtocolMgrImpl_::ForgetUnregisteredLocked(const TECommuInfoKey& key) {
  auto it = m_Unregistered.find(key);
  if (it == m_Unregistered.end()) return;
  m_UnregisteredLru.erase(it->second.m_itLru);
  m_Unregistered.erase(it);
}

// Unlike ForgetUnregisteredLocked this also removes the info. `why` is only for the trace. The
// caller holds m_CommuLock.
void TELyrexProtocolMgrImpl_::DropUnregisteredLocked(const TECommuInfoKey& which, const char* why) {
  // A copy: `which` may be the entry of the recency list that goes first.
  const TECommuInfoKey key = which;
  ForgetUnregisteredLocked(key);
  auto it = m_CommuMap.find(key);
  if (it == m_CommuMap.end()) return;
  TEQxCommuInfo* c = it->second;
  m_CommuMap.erase(it);
  LyrexAdapterTrace(2, "Commu info of unregistered NE %#lx (group %lu, GNE %#lx) dropped: %s\n",
                    static_cast<unsigned long>(key.m_ullNeId), static_cast<unsigned long>(key.m_ullGroupId),
                    static_cast<unsigned long>(key.m_ullGneId), why);
  if (c == nullptr) return;
  // Nobody else can take a reference while the map lock is held: an
  // unused one goes at once, one in use waits on the rubbish list.
  if (c->GetRef() == 1)
    delete c;
  else
    ToRubbish(c);
}

// Noting and touching both move a key to the back with a new time, so the front is the longest
// silent and the first key still fresh ends the loop. With 300 s allowed and keys heard at 0, 100
// and 350 s, a run at 400 s drops the first two and stops at the third.
void TELyrexProtocolMgrImpl_::AgeUnregistered() {
  // Widened to 64 bits before multiplying, as 3 s in nanoseconds is already too large for a 32-bit
  // int.
  const int64_t idleNs = int64_t(std::max(1, LyrexAdapter::g_nQxUnknownNeIdleSec)) * 1000000000;
  const int64_t now = HostNowNs();
  ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
  while (!m_UnregisteredLru.empty()) {
    auto it = m_Unregistered.find(m_UnregisteredLru.front());
    // A list key without a map entry is just removed; left at the front, it would keep the loop
    // from ending.
    if (it == m_Unregistered.end()) {
      m_UnregisteredLru.pop_front();
      continue;
    }
    if (now - it->second.m_llHeardNs < idleNs) break;
    DropUnregisteredLocked(m_UnregisteredLru.front(), "silent for the idle time");
  }
}

size_t TELyrexProtocolMgrImpl_::GetRubbishCount() {
  ACE_Guard<ACE_Thread_Mutex> g(m_RubbishLock);
  return m_Rubbish.size();
}

bool TELyrexProtocolMgrImpl_::HasCommuInfo(const TECommuInfoKey& key) {
  ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
  return m_CommuMap.count(key) != 0;
}

// 0 is the recycle timer, 1 the link timer and 2 the frame timer; other values give 0. Runs cut
// short by a stop are not counted.
uint64_t TELyrexProtocolMgrImpl_::GetTimerRuns(int which) const {
  return which >= 0 && which < 3 ? m_TimerRuns[which].load() : 0;
}

// Null is refused and the present handler stays. Init and Stop both clear the handler, so it has
// to be set after Init.
uint32_t TELyrexProtocolMgrImpl_::SetEqxDataHandler(EqxDataHandler* handler) {
  if (handler == nullptr) return 0xFFFFFFFFu;
  m_pEqxHandler = handler;
  return 0;
}

// Replaces the Qx5 adapter that Init installs, so it too takes lasting effect only after Init.
// Null is accepted here, unlike above.
void TELyrexProtocolMgrImpl_::SetQxMessageHandler(TEQxMessageHandler* handler) { m_pMsgHandler = handler; }
