/*
 * Runs the fibre module's start-up and periodic work from timers. The constructor arms one of two
 * timer groups; when a timer expires, ZetoTaskTimeInterval matches its id to a slot, clears the
 * slot and runs the step through the function table of GetFiberStartupWork. Topology
 * synchronisation and the cache check arm themselves again, while the other steps run once.
 */
#include "FiberInitTimerTask.h"

#include <ace/Guard_T.h>
#include <ace/RW_Thread_Mutex.h>

#include "FiberDebug.h"
#include "FiberStartupFuncs.h"
#include "FiberToClient.h"

FiberStartupWork DefaultFiberStartupWork() {
  return FiberStartupWork{&RegFiberNBIRest,          &TNFiberUtil::SyncNameFromNemgr,     &RefreshMicroLinkLevel,
                          &GetFiberSyncRWMutex,      &SyncLinkWithTopoFiber, &RefreshPortFDN,
                          &LoadMapFiberID2FiberUUID, &CheckCacheWithDB,      &SyncFiberCache};
}

// Hands out the one shared table by mutable reference. An entry replaced through it takes effect
// at the next firing, since the timers look it up each time.
FiberStartupWork& GetFiberStartupWork() {
  static FiberStartupWork work = DefaultFiberStartupWork();
  return work;
}

FiberInitTimerTask::FiberInitTimerTask(ZetoTaskMgr* mgr, const char* name, bool second) : ZetoGnlTask(mgr, name) {
  // -1 marks a slot without a timer; the slots of the group not armed below keep it.
  for (std::atomic<long>& t : m_lTimer) t = -1;
  if (second) {
    m_lTimer[NAME_SYNC] = SetTaskTimeInterval(NAME_SYNC_DELAY);
    m_lTimer[FIBER_UUID] = SetTaskTimeInterval(FIBER_UUID_DELAY);
  } else {
    m_lTimer[PORT_FDN] = SetTaskTimeInterval(PORT_FDN_DELAY);
    m_lTimer[TOPOLOGY] = SetTaskTimeInterval(TOPOLOGY_DELAY);
    m_lTimer[CACHE_CHECK] = SetTaskTimeInterval(CACHE_CHECK_PERIOD);
  }
  ZetoSetTaskState(5);
}

FiberInitTimerTask::~FiberInitTimerTask() = default;

long FiberInitTimerTask::GetTimerId(Timer t) const { return m_lTimer[t]; }

unsigned int FiberInitTimerTask::GetMismatchCount() const { return m_uiMismatch; }

int FiberInitTimerTask::ZetoTaskTimeInterval(long timerId) {
  // Without this check an id of -1 would match an unused slot.
  if (timerId < 0) return 0;
  if (timerId == m_lTimer[NAME_SYNC]) {
    DelTaskTimeInterval(timerId);
    m_lTimer[NAME_SYNC] = 0;
    FireNameSync();
  } else if (timerId == m_lTimer[TOPOLOGY]) {
    DelTaskTimeInterval(timerId);
    m_lTimer[TOPOLOGY] = -1;
    FireTopology();
  } else if (timerId == m_lTimer[PORT_FDN]) {
    DelTaskTimeInterval(timerId);
    m_lTimer[PORT_FDN] = -1;
    GetFiberStartupWork().refreshPortFDN();
  } else if (timerId == m_lTimer[FIBER_UUID]) {
    DelTaskTimeInterval(timerId);
    m_lTimer[FIBER_UUID] = -1;
    GetFiberStartupWork().loadFiberUUID();
  } else if (timerId == m_lTimer[CACHE_CHECK]) {
    DelTaskTimeInterval(timerId);
    m_lTimer[CACHE_CHECK] = -1;
    FireCacheCheck();
  }
  return 0;
}

void FiberInitTimerTask::FireNameSync() {
  const FiberStartupWork& work = GetFiberStartupWork();
  work.regNbiRest();
  const int rc = work.syncNameFromNemgr();
  // A failure is only traced; the micro link levels are refreshed all the same.
  if (rc != 0) FiberTraceStep("SyncNameFromNemgr failed", rc);
  work.refreshMicroLinkLevel();
}

// The synchronisation holds the fibre synchronisation lock for writing, so
// that no fibre change runs beside it. Without that lock the timer is not
// armed again.
void FiberInitTimerTask::FireTopology() {
  const FiberStartupWork& work = GetFiberStartupWork();
  ACE_RW_Thread_Mutex* lock = work.getSyncMutex();
  if (lock == nullptr) return;
  {
    ACE_Write_Guard<ACE_RW_Thread_Mutex> held(*lock);
    // A lock that could not be taken counts as -1 and is traced like a failed synchronisation; the
    // timer is still armed again.
    const int rc = held.locked() ? work.syncLinkWithTopo() : -1;
    if (rc != 0) FiberTraceStep("Call SyncLinkWithTopoFiber failed", rc);
  }
  m_lTimer[TOPOLOGY] = SetTaskTimeInterval(TOPOLOGY_PERIOD);
}

// The first difference only raises the count to 1; the next makes it 2, reloads the cache and sets
// it back to 0. A failed check or one without a difference leaves the count alone.
void FiberInitTimerTask::FireCacheCheck() {
  const FiberStartupWork& work = GetFiberStartupWork();
  bool differ = false;
  if (work.checkCacheWithDB(&differ) == 0 && differ) {
    if (++m_uiMismatch > 1) {
      work.syncFiberCache();
      m_uiMismatch = 0;
    }
  }
  m_lTimer[CACHE_CHECK] = SetTaskTimeInterval(CACHE_CHECK_PERIOD);
}
