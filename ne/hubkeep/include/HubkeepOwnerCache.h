#pragma once
// The NE owner caches of the NE manager centre: owners found one NE at a
// time (TNEOwnerCache), the full copy of every owner loaded from the IS
// service 300 s after start and every 3600 s after that
// (DevOwnerCatcheFromDB, CDevOwnerCatcheTimerTask), and the time of the last
// look-up that found no owner (TNEOwnerMissTime). Process-wide singletons,
// each with its own reader/writer lock; no call takes two of these locks.

#include <ace/RW_Thread_Mutex.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "CProcID.h"
#include "ZetoTask.h"

class ZetoTaskMgr;

namespace Hubkeep {

using DevIDList = std::vector<uint64_t>;
using DevOwnerMap = std::map<uint64_t, CProcID>;

class TNEOwnerCache {
 public:
  static TNEOwnerCache* Instance();
  // Leaves owner unchanged for an NE that is not cached.
  void GetNEOwner(uint64_t devId, CProcID& owner);
  void SetNEOwner(uint64_t devId, const CProcID& owner);
  void AddNEOwner(const DevIDList& devIds, const CProcID& owner);
  void DelNEOwner(const DevIDList& devIds);

 private:
  TNEOwnerCache() = default;
  ACE_RW_Thread_Mutex m_lock;
  DevOwnerMap m_owners;
};

class DevOwnerCatcheFromDB {
 public:
  static DevOwnerCatcheFromDB* Instance();
  // Fetches every owner from the IS service (outside the lock) and replaces
  // the copy; a failed fetch keeps the copy as it was. Returns the fetch's
  // result.
  unsigned long RefreshAllDevOwnerFromDB();
  // Ignored (traced) until the first successful load.
  void AddNEOwner(const DevIDList& devIds, const CProcID& owner);
  void DelNEOwner(const DevIDList& devIds);
  // 0 and a copy of every owner; -1 before the first successful load.
  int GetAllDevOwner(DevOwnerMap& owners);
  bool IsLoaded();

 private:
  DevOwnerCatcheFromDB() = default;
  ACE_RW_Thread_Mutex m_lock;
  DevOwnerMap m_owners;
  bool m_bLoaded = false;
};

class TNEOwnerMissTime {
 public:
  static TNEOwnerMissTime* Instance();
  // True when the NE's last miss is at most 300 s old.
  bool IsMissRecent(uint64_t devId);
  void MarkMiss(uint64_t devId);
  // Moves an existing miss 360 s back, so that it is no longer recent.
  void ExpireMiss(uint64_t devId);
  // Seconds on the host clock (ZetoClock.h).
  static int64_t Now();

 private:
  TNEOwnerMissTime() = default;
  ACE_RW_Thread_Mutex m_lock;
  std::map<uint64_t, int64_t> m_missTimes;
};

// Reloads the full copy on its timer: first after 300 s (Start), then 3600 s
// after each load, whether the load succeeded or not.
class CDevOwnerCatcheTimerTask : public ZetoGnlTask {
 public:
  explicit CDevOwnerCatcheTimerTask(ZetoTaskMgr* mgr);
  ~CDevOwnerCatcheTimerTask() override = default;
  // Arms the first timer (300 s).
  void Start();
  int ZetoTaskTimeInterval(long timerId) override;
  long GetTimerID() const { return m_lTimerID.load(); }

 private:
  std::atomic<long> m_lTimerID{-1};  // -1 until armed
};

}  // namespace Hubkeep
