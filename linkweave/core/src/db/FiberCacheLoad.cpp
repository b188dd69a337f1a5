// Loading the fibre cache from the inventory database.
#include <list>
#include <new>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "DaoHelpers.h"
#include "FiberDBAccess.h"
#include "FiberDbCommon.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberLookups.h"
#include "FiberPipeDBAccess.h"
#include "PlinthDb.h"
#include "PlinthMemory.h"
#include "SDHDataManager.h"
#include "VUDOTrace.h"

using ns_utilmib::TELinkweave;

// Every row of "tFiber" in one query into a list, then each fibre, in the
// order of the rows, copied into a record of the cache's memory and entered:
// the id position (rows in id order are appended), its native id (a later
// fibre of the same native id replaces an earlier one) and, unless it is
// virtual, the port-use map. Nothing else reads the cache while it loads
// (its callers hold the fibre root lock for writing); the fibre lock is
// taken around each insertion only. A failed load leaves no fibre cached.
uint32_t SDHDataManager::LoadALLFibers() {
  // Without the process's cache (its instance could not be made) nothing
  // is loaded.
  if (SDHDataManager::Instance() == nullptr) return static_cast<uint32_t>(-1);
  auto dropAll = [this] {
    ClearPortIndex();
    for (TELinkweave* f : m_fiberVec) FreeFiber(f);
    m_fiberVec.clear();
    m_nativeIdMap.clear();
  };
  dropAll();
  std::list<TELinkweave> fibers;
  {
    dao::CSqlSession session("InventoryDB");
    const uint32_t rc = TNFiberDBAccess::ExcuteSQLByCondition(session, "", fibers);
    if (rc != 0) {
      FiberTrace(1, "load all fibers failed: %d", static_cast<int>(rc));
      return rc;
    }
  }
  for (TELinkweave& f : fibers) {
    void* mem = Plinth::Malloc(sizeof(TELinkweave));
    if (mem == nullptr) {
      FiberTrace(1, "Alloc Mem failed for fiber ID %d.", f.m_iFiberID);
      // A load that cannot finish leaves no fibre cached.
      dropAll();
      return FIBER_ERR_NO_INVENT_ACCESS;
    }
    TELinkweave* rec = new (mem) TELinkweave(std::move(f));
    {
      std::unique_lock<std::shared_mutex> lock(m_fiberLock);
      if (m_fiberVec.empty() || rec->m_iFiberID >= m_fiberVec.back()->m_iFiberID)
        m_fiberVec.push_back(rec);
      else
        m_fiberVec.insert(LowerFiber(rec->m_iFiberID), rec);
    }
    m_nativeIdMap[rec->GetNativeID()] = rec;
    FiberTrace(3, "id=%d, uuid=%s.", rec->m_iFiberID, rec->m_strUniqueID.c_str());
    if (rec->m_usType != ns_utilmib::FIBER_TYPE_VIRTUAL) AddFiberPorts(rec);
  }
  return 0;
}

uint32_t SDHDataManager::LoadALLMBfromDB() {
  // The stored end names first, so that the cache reads them up to date.
  SyncAllFiberNameParam();
  uint32_t rc = LoadALLFibers();
  if (rc != 0) {
    FiberTrace(1, "Call LoadALLFibers failed!");
    return rc;
  }
  {
    std::shared_lock<std::shared_mutex> lock(m_fiberLock);
    m_fiberIdSeq.Set(m_fiberVec.empty() ? 1 : static_cast<uint32_t>(m_fiberVec.back()->m_iFiberID) + 1);
  }
  std::vector<TEJumper> jumpers;
  rc = TNJumperDBAccessDAO::LoadJumper(jumpers);
  if (rc != 0) {
    FiberTrace(1, "Call LoadJumper failed!");
    return rc;
  }
  {
    std::unique_lock<std::shared_mutex> lock(m_jumperLock);
    for (TEJumper* j : m_jumperVec) FreeJumper(j);
    m_jumperVec.clear();
    for (const TEJumper& j : jumpers) {
      void* mem = Plinth::Malloc(sizeof(TEJumper));
      if (mem == nullptr) return FIBER_ERR_NO_INVENT_ACCESS;
      TEJumper* rec = new (mem) TEJumper(j);
      m_jumperVec.insert(LowerJumper(rec->m_iJumperID), rec);
    }
    if (!m_jumperVec.empty()) m_jumperIdSeq.Set(static_cast<uint32_t>(m_jumperVec.back()->m_iJumperID) + 1);
  }
  {
    // Each jumper joins its fibre's jumper list, in jumper id order; a jumper
    // whose fibre is not cached stays in the jumper index only.
    std::shared_lock<std::shared_mutex> jumperLock(m_jumperLock);
    std::unique_lock<std::shared_mutex> lock(m_fiberLock);
    for (const TEJumper* j : m_jumperVec)
      if (TELinkweave* f = FindFiberLocked(j->m_iFiberID)) f->m_lstJumperID.push_back(j->m_iJumperID);
  }
  RebuildNEIndex(true);
  return 0;
}
