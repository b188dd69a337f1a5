// Loading the fibre cache from the inventory database.
#include <algorithm>
#include <new>

#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberLookups.h"
#include "FiberPipeDBAccess.h"
#include "PlinthMemory.h"
#include "SDHDataManager.h"

using ns_utilmib::TELinkweave;

uint32_t SDHDataManager::LoadALLFibers() {
  ClearPortIndex();
  {
    std::unique_lock<std::shared_mutex> lock(m_fiberLock);
    for (TELinkweave* f : m_fiberVec) FreeFiber(f);
    m_fiberVec.clear();
    m_nativeIdMap.clear();
    m_srcPortIndex.clear();
  }
  std::list<TELinkweave> rows;
  {
    dao::CSqlSession session("InventoryDB");
    uint32_t rc = TNFiberDBAccess::ExcuteSQLByCondition(session, "", rows);
    if (rc != 0) {
      FiberTrace(1, "load all fibers failed: %d", static_cast<int>(rc));
      return rc;
    }
  }
  {
    std::unique_lock<std::shared_mutex> lock(m_fiberLock);
    m_fiberVec.reserve(rows.size());
  }
  while (!rows.empty()) {
    void* mem = Plinth::Malloc(sizeof(TELinkweave));
    if (mem == nullptr) {
      FiberTrace(1, "Alloc Mem failed for fiber ID %d.", rows.front().m_iFiberID);
      return FIBER_ERR_NO_INVENT_ACCESS;
    }
    TELinkweave* rec = new (mem) TELinkweave(std::move(rows.front()));
    rows.pop_front();
    bool known = false;
    {
      std::unique_lock<std::shared_mutex> lock(m_fiberLock);
      if (m_fiberVec.empty() || rec->m_iFiberID > m_fiberVec.back()->m_iFiberID) {
        m_fiberVec.push_back(rec);
      } else {
        const auto at = LowerFiber(rec->m_iFiberID);
        if (at != m_fiberVec.end() && (*at)->m_iFiberID == rec->m_iFiberID) {
          // The id is cached already (a row read twice, or a fibre entered
          // since the cache was emptied): the cached record takes the row, so
          // that each id stays once and its port entries stay as they are.
          TELinkweave* cached = *at;
          UnindexSrcPortLocked(*cached);
          const auto native = m_nativeIdMap.find(cached->GetNativeID());
          if (native != m_nativeIdMap.end() && native->second == cached) m_nativeIdMap.erase(native);
          *cached = std::move(*rec);
          FreeFiber(rec);
          rec = cached;
          known = true;
        } else {
          m_fiberVec.insert(at, rec);
        }
      }
      m_nativeIdMap[rec->GetNativeID()] = rec;
      IndexSrcPortLocked(*rec);
    }
    FiberTrace(3, "id=%d, uuid=%s.", rec->m_iFiberID, rec->m_strUniqueID.c_str());
    if (!known && rec->m_usType != ns_utilmib::FIBER_TYPE_VIRTUAL) AddFiberPorts(rec);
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
