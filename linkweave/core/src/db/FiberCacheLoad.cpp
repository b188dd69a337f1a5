// Loading the fibre cache from the inventory database.
#include <condition_variable>
#include <deque>
#include <iterator>
#include <list>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <thread>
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

namespace {

// Runs handed from one stage of the load to the next, in row order; at most
// kRunsAhead runs wait, so a stage stays at most that far ahead of the next.
template <typename Run>
class RunHandOff {
 public:
  static constexpr size_t kRunsAhead = 64;

  // Waits for room; false (the run kept) once the taker takes no more.
  bool Put(Run& run) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_runs.size() < kRunsAhead || m_dropped; });
    if (m_dropped) return false;
    m_runs.push_back(std::move(run));
    m_changed.notify_all();
    return true;
  }
  // Waits for the next run; false once the giver has ended and all are taken.
  bool Take(Run& run) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_runs.empty() || m_ended; });
    if (m_runs.empty()) return false;
    run = std::move(m_runs.front());
    m_runs.pop_front();
    m_changed.notify_all();
    return true;
  }
  // The giver has handed over its last run.
  void End() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ended = true;
    m_changed.notify_all();
  }
  // The taker takes no more runs (a waiting giver returns).
  void Drop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dropped = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Run> m_runs;
  bool m_ended = false;
  bool m_dropped = false;
};

// Runs whose records were moved out, handed back to the reading thread that
// made their nodes: freed there, a node does not go back to that thread's
// heap from another thread while it makes the next ones. At most the runs
// handed over since the reader's last run are held.
class SpentRuns {
 public:
  void Give(std::list<ns_utilmib::TELinkweave>& run) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_runs.push_back(std::move(run));
  }
  // Frees what was given back.
  void Free() {
    std::vector<std::list<ns_utilmib::TELinkweave>> runs;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      runs.swap(m_runs);
    }
  }

 private:
  std::mutex m_mutex;
  std::vector<std::list<ns_utilmib::TELinkweave>> m_runs;
};

constexpr size_t kRowRun = 2048;

}  // namespace

// Every row of "tFiber" in one query, then each fibre, in the order of the
// rows, copied into a record of the cache's memory and entered: the id
// position (rows in id order are appended), its native id (a later fibre of
// the same native id replaces an earlier one) and, unless it is virtual, the
// port-use map. Three threads overlap: one reads the rows, one enters the
// records by id and native id, one enters their ports in the port-use map;
// each structure is filled in row order, and nothing else reads them while the
// cache loads. A failed read leaves no fibre cached.
uint32_t SDHDataManager::LoadALLFibers() {
  auto dropAll = [this] {
    ClearPortIndex();
    std::unique_lock<std::shared_mutex> lock(m_fiberLock);
    for (TELinkweave* f : m_fiberVec) FreeFiber(f);
    m_fiberVec.clear();
    m_nativeIdMap.clear();
  };
  dropAll();
  RunHandOff<std::list<TELinkweave>> rows;
  SpentRuns spent;
  uint32_t readRc = FIBER_ERR_DB;
  std::thread reader([&rows, &spent, &readRc] {
    try {
      dao::CSqlSession session("InventoryDB");
      readRc = TNFiberDBAccess::ExcuteSQLByCondition(session, "", kRowRun, [&](std::list<TELinkweave>& run) {
        spent.Free();
        rows.Put(run);
      });
    } catch (...) {
    }
    rows.End();
  });
  // The records of each run whose ports are entered, in row order.
  RunHandOff<std::vector<TELinkweave*>> toPorts;
  std::thread ports([this, &toPorts] {
    std::vector<TELinkweave*> run;
    while (toPorts.Take(run)) {
      std::lock_guard<std::mutex> lock(m_portMutex);
      for (TELinkweave* f : run) EnterFiberPortsLocked(f);
    }
  });
  // A million lines that are not written cost a million level checks.
  VUDO_util::TEDebugInterface* debug = GetFiberDebugInterface();
  const bool traceIds = debug != nullptr && debug->IsTraceOn(3);
  // Valid throughout: nothing else changes the cache while it loads.
  auto nativeNext = m_nativeIdMap.end();
  uint32_t rc = 0;
  std::list<TELinkweave> run;
  while (rc == 0 && rows.Take(run)) {
    std::vector<TELinkweave*> entered;
    entered.reserve(run.size());
    for (TELinkweave& row : run) {
      void* mem = Plinth::Malloc(sizeof(TELinkweave));
      if (mem == nullptr) {
        FiberTrace(1, "Alloc Mem failed for fiber ID %d.", row.m_iFiberID);
        rc = FIBER_ERR_NO_INVENT_ACCESS;
        break;
      }
      TELinkweave* rec = new (mem) TELinkweave(std::move(row));
      {
        std::unique_lock<std::shared_mutex> lock(m_fiberLock);
        if (m_fiberVec.empty() || rec->m_iFiberID >= m_fiberVec.back()->m_iFiberID)
          m_fiberVec.push_back(rec);
        else
          m_fiberVec.insert(LowerFiber(rec->m_iFiberID), rec);
        // Rows in id order mostly give native ids ("FIBER=<id>") in text order
        // too: each is tried right after the one before it, and found by a
        // descent only when it does not go there.
        auto entry = m_nativeIdMap.emplace_hint(nativeNext, rec->GetNativeID(), rec);
        entry->second = rec;
        nativeNext = std::next(entry);
      }
      if (traceIds) FiberTrace(3, "id=%d, uuid=%s.", rec->m_iFiberID, rec->m_strUniqueID.c_str());
      if (rec->m_usType != ns_utilmib::FIBER_TYPE_VIRTUAL) entered.push_back(rec);
    }
    spent.Give(run);
    toPorts.Put(entered);
  }
  rows.Drop();
  toPorts.End();
  reader.join();
  ports.join();
  if (rc == 0 && readRc != 0) {
    rc = readRc;
    FiberTrace(1, "load all fibers failed: %d", static_cast<int>(rc));
  }
  if (rc != 0) {
    // What was entered of a failed read goes again.
    dropAll();
    return rc;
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
