/*
 * Remembers which process owns each NE, so that owner queries can often be answered without asking
 * the IS service. Single look-ups fill one map as they succeed, and a look-up that finds no owner
 * is timestamped so that it is not repeated for a while. The full copy is separate: a timer task
 * replaces it as a whole, and its readers are turned away until the first load has succeeded.
 * Additions and removals between two loads keep that copy current.
 */
#include <ace/Guard_T.h>

#include <chrono>
#include <stdexcept>

#include "HubkeepOwnerCache.h"
#include "NETPIsQuery.h"
#include "PlinthTrace.h"
#include "ZetoClock.h"
#include "ZetoStaticLockOnce.h"

namespace Hubkeep {

namespace {

constexpr int64_t kMissSeconds = 300;
// Must stay larger than kMissSeconds, otherwise an expired miss would still count as recent.
constexpr int64_t kExpireBack = 360;
constexpr long kFirstLoadSeconds = 300;
constexpr long kReloadSeconds = 3600;

}  // namespace

// ---- TNEOwnerCache ----

TNEOwnerCache* TNEOwnerCache::Instance() {
  static TNEOwnerCache* s = nullptr;
  return ZetoMakeUnderStaticLock(s, [] { return new TNEOwnerCache(); });
}

// A caller must preset owner, for example to (0,0), because a miss and a lock that cannot be taken
// both return without touching it.
void TNEOwnerCache::GetNEOwner(uint64_t devId, CProcID& owner) {
  ACE_READ_GUARD(ACE_RW_Thread_Mutex, guard, m_lock);
  auto it = m_owners.find(devId);
  if (it != m_owners.end()) owner = it->second;
}

void TNEOwnerCache::SetNEOwner(uint64_t devId, const CProcID& owner) {
  ACE_WRITE_GUARD(ACE_RW_Thread_Mutex, guard, m_lock);
  m_owners[devId] = owner;
}

void TNEOwnerCache::AddNEOwner(const DevIDList& devIds, const CProcID& owner) {
  ACE_WRITE_GUARD(ACE_RW_Thread_Mutex, guard, m_lock);
  for (uint64_t id : devIds) m_owners[id] = owner;
}

void TNEOwnerCache::DelNEOwner(const DevIDList& devIds) {
  ACE_WRITE_GUARD(ACE_RW_Thread_Mutex, guard, m_lock);
  for (uint64_t id : devIds) m_owners.erase(id);
}

// ---- DevOwnerCatcheFromDB ----

DevOwnerCatcheFromDB* DevOwnerCatcheFromDB::Instance() {
  static DevOwnerCatcheFromDB* s = nullptr;
  return ZetoMakeUnderStaticLock(s, [] { return new DevOwnerCatcheFromDB(); });
}

unsigned long DevOwnerCatcheFromDB::RefreshAllDevOwnerFromDB() {
  std::vector<NETP::stDevOwner> owners;
  // Fetched before the lock is taken, so readers keep using the previous copy during a slow query.
  unsigned long ret = NETP::GetAllDevOwnerFromIS(owners);
  if (ret != 0) {
    Plinth::Trace("[DevOwnerCatcheFromDB] RefreshAllDevOwnerFromDB failed. uRet = %d", static_cast<int>(ret));
    return ret;
  }
  ACE_WRITE_GUARD_RETURN(ACE_RW_Thread_Mutex, guard, m_lock, ret);
  // Never set back to false: after one success, a later failed reload still leaves the older copy
  // readable.
  m_bLoaded = true;
  m_owners.clear();
  for (const NETP::stDevOwner& o : owners) {
    // An NE listed under two owners ends up with the later one in the list.
    for (uint64_t id : o.devIDList) m_owners[id] = CProcID(o.procType, o.procHandle);
  }
  return 0;
}

void DevOwnerCatcheFromDB::AddNEOwner(const DevIDList& devIds, const CProcID& owner) {
  ACE_WRITE_GUARD(ACE_RW_Thread_Mutex, guard, m_lock);
  // Before the first load the map would hold only a few single changes, which a reader could
  // mistake for the full set.
  if (!m_bLoaded) {
    Plinth::Trace("[DevOwnerCatcheFromDB] DevOwnerCatche has not been loaded. no need to AddNEOwner");
    return;
  }
  for (uint64_t id : devIds) m_owners[id] = owner;
}

void DevOwnerCatcheFromDB::DelNEOwner(const DevIDList& devIds) {
  ACE_WRITE_GUARD(ACE_RW_Thread_Mutex, guard, m_lock);
  if (!m_bLoaded) {
    Plinth::Trace("[DevOwnerCatcheFromDB] DevOwnerCatche has not been loaded. no need to DelNEOwner");
    return;
  }
  for (uint64_t id : devIds) m_owners.erase(id);
}

int DevOwnerCatcheFromDB::GetAllDevOwner(DevOwnerMap& owners) {
  ACE_READ_GUARD_RETURN(ACE_RW_Thread_Mutex, guard, m_lock, -1);
  if (!m_bLoaded) {
    Plinth::Trace("[DevOwnerCatcheFromDB] DevOwnerCatche has not been loaded.  Can not get cache data.");
    return -1;
  }
  // Copied under the read lock, so the caller can walk the result without holding it.
  owners = m_owners;
  return 0;
}

bool DevOwnerCatcheFromDB::IsLoaded() {
  ACE_READ_GUARD_RETURN(ACE_RW_Thread_Mutex, guard, m_lock, false);
  return m_bLoaded;
}

// ---- TNEOwnerMissTime ----

TNEOwnerMissTime* TNEOwnerMissTime::Instance() {
  static TNEOwnerMissTime* s = nullptr;
  return ZetoMakeUnderStaticLock(s, [] { return new TNEOwnerMissTime(); });
}

int64_t TNEOwnerMissTime::Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(zeto::GetClock().Now().time_since_epoch()).count();
}

bool TNEOwnerMissTime::IsMissRecent(uint64_t devId) {
  ACE_READ_GUARD_RETURN(ACE_RW_Thread_Mutex, guard, m_lock, false);
  auto it = m_missTimes.find(devId);
  if (it == m_missTimes.end()) return false;
  // The limit is inclusive: a miss at second 1000 is recent up to 1300 and no longer at 1301.
  return it->second + kMissSeconds >= Now();
}

void TNEOwnerMissTime::MarkMiss(uint64_t devId) {
  ACE_WRITE_GUARD(ACE_RW_Thread_Mutex, guard, m_lock);
  m_missTimes[devId] = Now();
}

void TNEOwnerMissTime::ExpireMiss(uint64_t devId) {
  ACE_WRITE_GUARD(ACE_RW_Thread_Mutex, guard, m_lock);
  auto it = m_missTimes.find(devId);
  // At second 1000 the miss becomes 640, and 640 + 300 is below 1000, so the next query asks
  // again. An NE without a miss gets no entry.
  if (it != m_missTimes.end()) it->second = Now() - kExpireBack;
}

// ---- CDevOwnerCatcheTimerTask ----

CDevOwnerCatcheTimerTask::CDevOwnerCatcheTimerTask(ZetoTaskMgr* mgr) : ZetoGnlTask(mgr, "CDevOwnerCatcheTimerTask") {}

void CDevOwnerCatcheTimerTask::Start() { m_lTimerID = SetTaskTimeInterval(kFirstLoadSeconds); }

int CDevOwnerCatcheTimerTask::ZetoTaskTimeInterval(long timerId) {
  Plinth::Trace("[CDevOwnerCatcheTimerTask] RefreshAllDevOwnerFromDB begin.");
  // A timer id other than the armed one triggers no load and leaves the armed timer alone.
  if (timerId == m_lTimerID) {
    try {
      // The timer is removed before the load and armed anew after it, so the 3600 s count from the
      // end of a load and a slow one cannot overlap the next.
      DelTaskTimeInterval(m_lTimerID.load());
      DevOwnerCatcheFromDB::Instance()->RefreshAllDevOwnerFromDB();
      m_lTimerID = SetTaskTimeInterval(kReloadSeconds);
      ZetoSetTaskState(5);
      Plinth::Trace("[CDevOwnerCatcheTimerTask] RefreshAllDevOwnerFromDB");
    } catch (...) {
      // Armed here too, since an exception from the load would otherwise end the reloading for
      // good.
      m_lTimerID = SetTaskTimeInterval(kReloadSeconds);
      ZetoSetTaskState(5);
      Plinth::Trace("[CDevOwnerCatcheTimerTask] RefreshAllDevOwnerFromDB failed. Restart timer");
    }
  } else {
    ZetoSetTaskState(5);
    Plinth::Trace("[CDevOwnerCatcheTimerTask] RefreshAllDevOwnerFromDB waitnext.");
  }
  Plinth::Trace("[CDevOwnerCatcheTimerTask] RefreshAllDevOwnerFromDB");
  return 0;
}

}  // namespace Hubkeep
