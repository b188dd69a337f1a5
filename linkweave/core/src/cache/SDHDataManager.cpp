/*
 * Keeps the in-memory cache of fibres and jumpers together with the indexes used to search it.
 * Fibre records live in a vector sorted by id; the native-id map, the port-use map and the NE
 * index refer to them by pointer or id, so a change to a fibre has to be carried into those as
 * well. Where locks nest, the order is m_portMutex, then m_neLock, then m_fiberLock; the reverse
 * could deadlock. Inserts and erasures can be gathered in a batch that takes effect on the vector
 * when it is closed. Id draws and loads take turns by ticket.
 */
#include "SDHDataManager.h"

#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>
#include <ace/Recursive_Thread_Mutex.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <unordered_map>

#include "FiberDebug.h"
#include "FiberErrors.h"
#include "PlinthMemory.h"
#include "TNLockMgr.h"
#include "VUDOTrace.h"
#include "WicketIdMap.h"
#include "asnglobal.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

// Calling Instance() during static initialisation works although g_instance is defined further
// down: a std::atomic built from a constant is initialised before dynamic initialisers run.
SDHDataManager* pSDHDataManager = SDHDataManager::Instance();
std::atomic<uint32_t> s_neIndexChangeCount{0};

namespace {

std::atomic<SDHDataManager*> g_instance{nullptr};

constexpr unsigned short kVirtual = ns_utilmib::FIBER_TYPE_VIRTUAL;
constexpr uint32_t kNEIndexRebuildEvery = 100;

bool IsBidirectional(const TELinkweave& f) { return f.m_ucDirection == 1 || f.m_ucDirection == 3; }
// Equality is derived from operator<, the ordering EnterPort uses on the port-use map, so ports
// that are the same here share one map entry.
bool SamePort(const TNCPPortIndex& a, const TNCPPortIndex& b) { return !(a < b) && !(b < a); }

}  // namespace

// ---- IDSequence --------------------------------------------------------------

// Draws and loads go in the order they came (a load waits for the draws
// before it, a draw for the loads before it), so that neither starves the
// other; draws that follow one another run together.
IdDraws::Draw::Draw(IdDraws& draws) : m_draws(&draws) {
  std::unique_lock<std::mutex> lock(draws.m_mutex);
  const uint64_t ticket = draws.m_nextTicket++;
  ++draws.m_drawsWaiting;
  draws.m_changed.wait(lock, [&draws, ticket] { return ticket == draws.m_serving && !draws.m_loading; });
  --draws.m_drawsWaiting;
  // The turn passes on at once, while m_drawing marks this draw as still running. With tickets 0
  // and 1 for draws, 2 for a load and 3 for a draw, 0 and 1 overlap, 2 waits until both have
  // ended, and 3 waits until the load is destroyed.
  ++draws.m_serving;
  ++draws.m_drawing;
  lock.unlock();
  // The waiters share one condition variable but wait for different tickets, so notify_one could
  // wake a thread whose turn it is not and leave the right one asleep.
  draws.m_changed.notify_all();
}

int IdDraws::DrawsWaiting() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_drawsWaiting;
}

int IdDraws::LoadsWaiting() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_loadsWaiting;
}

void IdDraws::Draw::End() {
  // A null m_draws marks a draw that has ended, so a repeated End does not lower m_drawing twice.
  if (m_draws == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(m_draws->m_mutex);
    --m_draws->m_drawing;
  }
  m_draws->m_changed.notify_all();
  m_draws = nullptr;
}

IdDraws::Load::Load(IdDraws& draws) : m_draws(draws) {
  std::unique_lock<std::mutex> lock(draws.m_mutex);
  const uint64_t ticket = draws.m_nextTicket++;
  ++draws.m_loadsWaiting;
  draws.m_changed.wait(lock, [&draws, ticket] {
    // A load also needs the running draws to be gone. While its ticket is being served no later
    // draw can start, so m_drawing can only fall.
    return ticket == draws.m_serving && !draws.m_loading && draws.m_drawing == 0;
  });
  --draws.m_loadsWaiting;
  // The turn moves on already, but nobody can take it while m_loading is set; the destructor
  // clears the flag and wakes the waiters.
  ++draws.m_serving;
  draws.m_loading = true;
}

IdDraws::Load::~Load() {
  {
    std::lock_guard<std::mutex> lock(m_draws.m_mutex);
    m_draws.m_loading = false;
  }
  m_draws.m_changed.notify_all();
}

uint32_t IDSequence::Next() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_next++;
}

void IDSequence::Alloc(int count, std::list<int>& ids) {
  ids.clear();
  std::lock_guard<std::mutex> lock(m_mutex);
  // The lock covers the whole run, so the ids are consecutive even while other threads draw: from
  // 8, a count of 3 gives 8, 9, 10 and leaves 11 as the next. A count of zero or less leaves the
  // list empty.
  for (int i = 0; i < count; ++i) ids.push_back(static_cast<int>(m_next++));
}

void IDSequence::Set(uint32_t next) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_next = next;
}

void IDSequence::Reset() { Set(1); }

uint32_t IDSequence::Peek() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_next;
}

// ---- life ----------------------------------------------------------------------

// Made and destroyed under the process-wide static-object lock, so that
// concurrent first callers get one instance.
SDHDataManager* SDHDataManager::Instance() {
  // Fast path without the lock. The acquire load pairs with the release store below, so a thread
  // that sees the pointer also sees the constructor's writes.
  if (SDHDataManager* p = g_instance.load(std::memory_order_acquire)) return p;
  ACE_GUARD_RETURN(ACE_Recursive_Thread_Mutex, guard, *ACE_Static_Object_Lock::instance(), nullptr);
  // Read again under the lock, since another thread may have built the instance after the first
  // load. Relaxed is enough here because the lock orders the accesses.
  SDHDataManager* p = g_instance.load(std::memory_order_relaxed);
  if (p == nullptr) {
    p = new SDHDataManager();
    g_instance.store(p, std::memory_order_release);
  }
  return p;
}

void SDHDataManager::Destroy() {
  ACE_GUARD(ACE_Recursive_Thread_Mutex, guard, *ACE_Static_Object_Lock::instance());
  // The exchange empties the slot before the delete runs, so a second Destroy deletes a null
  // pointer, which does nothing.
  delete g_instance.exchange(nullptr);
  pSDHDataManager = nullptr;
}

SDHDataManager::SDHDataManager() {
  m_fiberVec.reserve(512);
  m_jumperVec.reserve(512);
}

SDHDataManager::~SDHDataManager() { ClearAll(); }

void SDHDataManager::FreeFiber(TELinkweave* fiber) {
  // Records are built with placement new in Plinth memory, so the destructor is run by hand and
  // the block returned with the size it was requested with; a plain delete would not match.
  fiber->~TELinkweave();
  Plinth::Free(fiber, sizeof(TELinkweave));
}

void FreeFiberPtrVector(std::vector<TELinkweave*>& fibers) {
  for (TELinkweave* f : fibers)
    if (f != nullptr) SDHDataManager::FreeFiber(f);
  // Swapping with an empty temporary drops the dangling pointers and releases the vector's
  // storage, which clear() would keep.
  std::vector<TELinkweave*>().swap(fibers);
}

void SDHDataManager::FreeJumper(TEJumper* jumper) {
  jumper->~TEJumper();
  Plinth::Free(jumper, sizeof(TEJumper));
}

void SDHDataManager::ClearAll() {
  // The port entries hold raw record pointers, so they go before the records are freed.
  ClearPortIndex();
  {
    std::unique_lock<std::shared_mutex> lock(m_fiberLock);
    // Closing the batch moves pending inserts into m_fiberVec and carries out pending erasures, so
    // the loop below meets each remaining record once and the batch keeps none.
    CloseIdBatchLocked();
    for (TELinkweave* f : m_fiberVec) FreeFiber(f);
    m_fiberVec.clear();
    m_nativeIdMap.clear();
  }
  {
    std::unique_lock<std::shared_mutex> lock(m_jumperLock);
    for (TEJumper* j : m_jumperVec) FreeJumper(j);
    m_jumperVec.clear();
  }
}

// ---- ids -----------------------------------------------------------------------

uint32_t SDHDataManager::AllocateID(uint8_t type) {
  if (type == TYPE_FIBER) return m_fiberIdSeq.Next();
  if (type == TYPE_JUMPER) return m_jumperIdSeq.Next();
  FiberTrace(1, "SDHDataManager::AllocateID cType fail to default case");
  return 0;
}

uint32_t SDHDataManager::AllocateID(uint8_t type, int count, std::list<int>& ids) {
  ids.clear();
  if (type == TYPE_FIBER) {
    m_fiberIdSeq.Alloc(count, ids);
  } else if (type == TYPE_JUMPER) {
    m_jumperIdSeq.Alloc(count, ids);
  } else {
    FiberTrace(1, "SDHDataManager::AllocateID cType fail to default case");
    return 0;
  }
  // The count comes back only when the full run was drawn; 0 stands for an unknown type as well as
  // for a count of zero or less.
  return count > 0 && ids.size() == static_cast<size_t>(count) ? static_cast<uint32_t>(count) : 0;
}

// ---- loading and single fibres ---------------------------------------------------

uint32_t SDHDataManager::LoadRecords(const std::vector<TELinkweave>& fibers, const std::vector<TEJumper>& jumpers) {
  // The load replaces the whole cache. Its steps build on one another: the vector must be sorted
  // and rid of duplicates before the native-id map, the ports, the id sequence and the NE index
  // are derived from it.
  ClearAll();
  {
    std::unique_lock<std::shared_mutex> lock(m_fiberLock);
    for (const TELinkweave& f : fibers) {
      void* mem = Plinth::Malloc(sizeof(TELinkweave));
      if (mem == nullptr) {
        FiberTrace(1, "Alloc Mem failed for fiber ID %d.", f.m_iFiberID);
        return FIBER_ERR_NO_INVENT_ACCESS;
      }
      m_fiberVec.push_back(new (mem) TELinkweave(f));
    }
    // The stable sort keeps records of one id in input order, which the pass below relies on: 7a,
    // 5, 7b becomes 5, 7a, 7b, then 7a is freed and 7b stays.
    std::stable_sort(m_fiberVec.begin(), m_fiberVec.end(),
                     [](const TELinkweave* a, const TELinkweave* b) { return a->m_iFiberID < b->m_iFiberID; });
    // One record per id: a later duplicate replaces the earlier one.
    FiberVec unique;
    unique.reserve(m_fiberVec.size());
    for (TELinkweave* f : m_fiberVec) {
      if (!unique.empty() && unique.back()->m_iFiberID == f->m_iFiberID) {
        FreeFiber(unique.back());
        unique.back() = f;
      } else {
        unique.push_back(f);
      }
    }
    m_fiberVec.swap(unique);
    // Filled after the duplicates are gone, so no freed record gets into the map. If two fibres
    // share a native id, the one with the higher id is entered last and wins.
    for (TELinkweave* f : m_fiberVec) m_nativeIdMap[f->GetNativeID()] = f;
  }
  {
    std::lock_guard<std::mutex> lock(m_portMutex);
    for (TELinkweave* f : m_fiberVec) {
      // Virtual fibres get no port entries; AddFiber, UpdateFiber and RemoveFiberPortsLocked pass
      // over them too.
      if (f->m_usType == kVirtual) continue;
      EnterPort(f->GetSrcPort(), f, true);
      EnterPort(f->GetSnkPort(), f, false);
    }
  }
  // The last record of the sorted vector has the highest id: with 5 and 7 loaded, the next id
  // drawn is 8. An empty load starts again at 1.
  m_fiberIdSeq.Set(m_fiberVec.empty() ? 1 : static_cast<uint32_t>(m_fiberVec.back()->m_iFiberID) + 1);
  {
    std::unique_lock<std::shared_mutex> lock(m_jumperLock);
    for (const TEJumper& j : jumpers) {
      void* mem = Plinth::Malloc(sizeof(TEJumper));
      if (mem == nullptr) return FIBER_ERR_NO_INVENT_ACCESS;
      m_jumperVec.push_back(new (mem) TEJumper(j));
    }
    std::stable_sort(m_jumperVec.begin(), m_jumperVec.end(),
                     [](const TEJumper* a, const TEJumper* b) { return a->m_iJumperID < b->m_iJumperID; });
    if (!m_jumperVec.empty()) m_jumperIdSeq.Set(static_cast<uint32_t>(m_jumperVec.back()->m_iJumperID) + 1);
  }
  // Forced, because ClearAll leaves the NE index alone and the ids of the former cache would
  // otherwise remain in it.
  RebuildNEIndex(true);
  return 0;
}

SDHDataManager::FiberVec::iterator SDHDataManager::LowerFiber(int id) {
  // Finds the first record whose id is not below the given one, which is also the place to insert
  // that id. The search needs m_fiberVec sorted and m_fiberLock held by the caller.
  return std::lower_bound(m_fiberVec.begin(), m_fiberVec.end(), id,
                          [](const TELinkweave* f, int v) { return f->m_iFiberID < v; });
}

TELinkweave* SDHDataManager::FindFiberLocked(int id) {
  auto it = LowerFiber(id);
  // Looks at m_fiberVec alone: a record waiting in an open insert batch is not found, while one
  // marked in an erase batch still is.
  return it != m_fiberVec.end() && (*it)->m_iFiberID == id ? *it : nullptr;
}

TELinkweave* SDHDataManager::FindFiber(int id) {
  std::shared_lock<std::shared_mutex> lock(m_fiberLock);
  // The lock ends with the return, so the pointer is good only until the record is removed or
  // replaced; the caller has to rule that out while using it.
  return FindFiberLocked(id);
}

void SDHDataManager::EraseFiber(int id) {
  std::unique_lock<std::shared_mutex> lock(m_fiberLock);
  auto it = LowerFiber(id);
  if (it == m_fiberVec.end() || (*it)->m_iFiberID != id) return;
  // In an erase batch the record is merely marked, which saves shifting the vector for each
  // erasure; the close frees the marked ones in one pass. Ports, the native-id entry and the NE
  // index are left to the caller.
  if (m_idBatchMode == IdBatchMode::kErase) {
    m_idBatchErased.insert(*it);
    return;
  }
  FreeFiber(*it);
  m_fiberVec.erase(it);
}

void SDHDataManager::OpenIdBatch(IdBatchMode mode) {
  std::unique_lock<std::shared_mutex> lock(m_fiberLock);
  // A batch still open is finished first, so that its pending inserts or erasures are carried out
  // before the mode changes.
  CloseIdBatchLocked();
  m_idBatchMode = mode;
}

void SDHDataManager::CloseIdBatch() {
  std::unique_lock<std::shared_mutex> lock(m_fiberLock);
  CloseIdBatchLocked();
}

void SDHDataManager::CloseIdBatchLocked() {
  if (m_idBatchMode == IdBatchMode::kInsert && !m_idBatchAdded.empty()) {
    // One merge of two id-ordered runs (AddFiber let no id into both).
    FiberVec merged;
    merged.reserve(m_fiberVec.size() + m_idBatchAdded.size());
    auto added = m_idBatchAdded.begin();
    // Walks the cached records and slips in added ones with smaller ids. Cached 1, 4, 9 and added
    // 2, 3, 12 give 1, 2, 3, 4, 9, 12, where 12 comes from the loop after this one.
    for (TELinkweave* f : m_fiberVec) {
      for (; added != m_idBatchAdded.end() && added->first < f->m_iFiberID; ++added) merged.push_back(added->second);
      merged.push_back(f);
    }
    for (; added != m_idBatchAdded.end(); ++added) merged.push_back(added->second);
    m_fiberVec.swap(merged);
  } else if (m_idBatchMode == IdBatchMode::kErase && !m_idBatchErased.empty()) {
    // The predicate is applied once to each element, so freeing inside it frees a marked record
    // once. Records are recognised by address, and the slots past the kept part are cut off
    // without following their pointers.
    auto kept = std::remove_if(m_fiberVec.begin(), m_fiberVec.end(), [&](TELinkweave* f) {
      if (m_idBatchErased.count(f) == 0) return false;
      FreeFiber(f);
      return true;
    });
    m_fiberVec.erase(kept, m_fiberVec.end());
  }
  m_idBatchAdded.clear();
  m_idBatchErased.clear();
  m_idBatchMode = IdBatchMode::kNone;
}

size_t SDHDataManager::GetFiberCount() {
  std::shared_lock<std::shared_mutex> lock(m_fiberLock);
  return m_fiberVec.size();
}

void SDHDataManager::AddNEIndex(const TELinkweave& fiber) {
  AddFiberToNEIndex(static_cast<uint64_t>(fiber.m_llSrcNeID), static_cast<uint64_t>(fiber.m_llSnkNeID),
                    fiber.m_iFiberID);
}

void SDHDataManager::DropStaleNEIndex(const TELinkweave& old, const TELinkweave& now) {
  const uint64_t keep1 = static_cast<uint64_t>(now.m_llSrcNeID), keep2 = static_cast<uint64_t>(now.m_llSnkNeID);
  std::unique_lock<std::shared_mutex> lock(m_neLock);
  // NEs that the fibre still touches keep their entry: when the ends change from 10 and 20 to 20
  // and 30, the id leaves the list of 10 only. An emptied list keeps its key until a forced
  // rebuild.
  for (uint64_t ne : {static_cast<uint64_t>(old.m_llSrcNeID), static_cast<uint64_t>(old.m_llSnkNeID)}) {
    if (ne == keep1 || ne == keep2) continue;
    auto it = m_neFiberMap.find(ne);
    if (it == m_neFiberMap.end()) continue;
    std::vector<int32_t>& ids = it->second;
    ids.erase(std::remove(ids.begin(), ids.end(), old.m_iFiberID), ids.end());
  }
}

void SDHDataManager::AddFiberToNEIndex(uint64_t srcNe, uint64_t snkNe, int id) {
  std::unique_lock<std::shared_mutex> lock(m_neLock);
  // When both ends lie on one NE, the second turn finds the id in place and adds nothing.
  for (uint64_t ne : {srcNe, snkNe}) {
    // Kept sorted and unique: the id goes in at its place (new ids come last).
    std::vector<int32_t>& ids = m_neFiberMap[ne];
    auto at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at == ids.end() || *at != id) ids.insert(at, id);
  }
}

uint32_t SDHDataManager::AddFiber(const TELinkweave& fiber) {
  const TELinkweave* old = FindFiber(fiber.m_iFiberID);
  if (old == nullptr) {
    // A record of that id may wait in an open insert batch.
    std::shared_lock<std::shared_mutex> lock(m_fiberLock);
    auto pending = m_idBatchAdded.find(fiber.m_iFiberID);
    if (pending != m_idBatchAdded.end()) old = pending->second;
  }
  const bool replacing = old != nullptr;
  TELinkweave replaced;
  if (replacing) {
    // A fibre of that id is replaced, so that ids stay unique.
    const TELinkweave copy = *old;
    replaced = copy;
    // ClearFiberPortRef locks m_portMutex itself, and std::mutex is not recursive, so this call
    // comes before the guard below.
    if (copy.m_usType == kVirtual) ClearFiberPortRef(copy);
    std::lock_guard<std::mutex> portLock(m_portMutex);
    // This takes m_fiberLock shared, so it must run before the exclusive lock is requested.
    // Holding the port mutex over both steps keeps another thread from entering this record's
    // ports again before it is freed.
    if (copy.m_usType != kVirtual) RemoveFiberPortsLocked(copy);
    std::unique_lock<std::shared_mutex> lock(m_fiberLock);
    EraseLocked(copy.m_iFiberID, &copy);
  }
  if (replacing) DropStaleNEIndex(replaced, fiber);
  // The NE index learns of the fibre before its ports are entered, because RemoveFiberPortsLocked
  // finds the other users of a port through that index.
  AddNEIndex(fiber);
  void* mem = Plinth::Malloc(sizeof(TELinkweave));
  if (mem == nullptr) {
    FiberTrace(1, "Alloc Mem failed for fiber ID %d.", fiber.m_iFiberID);
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  TELinkweave* rec = new (mem) TELinkweave(fiber);
  // These two fields are reset whatever the caller passed; UpdateFiber does the same.
  rec->m_iEms = 0;
  rec->m_strTaskFlag.clear();
  {
    std::unique_lock<std::shared_mutex> lock(m_fiberLock);
    // With an insert batch open the record waits in m_idBatchAdded, which spares an insertion into
    // the middle of the vector for each fibre.
    if (m_idBatchMode == IdBatchMode::kInsert)
      m_idBatchAdded[fiber.m_iFiberID] = rec;
    else
      m_fiberVec.insert(LowerFiber(fiber.m_iFiberID), rec);
    // Entered at once even during a batch, so a pending record can be found by native id before it
    // can be found by id. Another fibre with the same native id loses its entry to this one.
    m_nativeIdMap[rec->GetNativeID()] = rec;
  }
  if (rec->m_usType != kVirtual) AddFiberPorts(rec);
  return 0;
}

uint32_t SDHDataManager::UpdateFiber(const TELinkweave& fiber) {
  TELinkweave* rec = FindFiber(fiber.m_iFiberID);
  // An id that is not cached is no error here: nothing changes and 0 is returned.
  if (rec == nullptr) return 0;
  AddNEIndex(fiber);
  const TELinkweave old = [&] {
    std::shared_lock<std::shared_mutex> lock(m_fiberLock);
    return *rec;
  }();
  DropStaleNEIndex(old, fiber);
  // Type and direction count as well as the ports, since virtual fibres have no entries and
  // EnterPort fills an entry by direction. If none of them changes, the entries can stay: the
  // record is overwritten in place, so their pointers still lead to it.
  const bool portsMove = !SamePort(old.GetSrcPort(), fiber.GetSrcPort()) ||
                         !SamePort(old.GetSnkPort(), fiber.GetSnkPort()) || old.m_usType != fiber.m_usType ||
                         old.m_ucDirection != fiber.m_ucDirection;
  {
    // The port entries follow the record's ends: the old ends are released
    // (other fibres keep theirs) and the new ones entered.
    std::lock_guard<std::mutex> portLock(m_portMutex);
    // Works from the old copy, because the former ports cannot be read from the record after the
    // assignment. It takes m_fiberLock shared, so it cannot move into the exclusive block below.
    if (portsMove && old.m_usType != kVirtual) RemoveFiberPortsLocked(old);
    {
      // Exclusive, so that no reader of another record meets a half-copied one.
      std::unique_lock<std::shared_mutex> lock(m_fiberLock);
      *rec = fiber;
      rec->m_iEms = 0;
      rec->m_strTaskFlag.clear();
      if (old.GetNativeID() != rec->GetNativeID()) {
        auto n = m_nativeIdMap.find(old.GetNativeID());
        // The old entry goes only if it points at this record, since another fibre may have taken
        // over the same native id.
        if (n != m_nativeIdMap.end() && n->second == rec) m_nativeIdMap.erase(n);
        m_nativeIdMap[rec->GetNativeID()] = rec;
      }
    }
    if (portsMove && rec->m_usType != kVirtual) {
      EnterPort(rec->GetSrcPort(), rec, true);
      EnterPort(rec->GetSnkPort(), rec, false);
    }
  }
  FiberTrace(3, "Update fiber ID is %d\n.", fiber.m_iFiberID);
  return 0;
}

// ---- lookups -----------------------------------------------------------------------

uint32_t SDHDataManager::GetFiberbyID(int id, TELinkweave& out) {
  std::shared_lock<std::shared_mutex> lock(m_fiberLock);
  TELinkweave* f = FindFiberLocked(id);
  // On a miss the output is left as it was, so callers have to look at the return value.
  if (f == nullptr) return FIBER_ERR_NOT_CACHED;
  out = *f;
  return 0;
}

template <typename Ids, typename Out>
static void CopyByIds(SDHDataManager& cache, const Ids& ids, Out& out) {
  // Appends without clearing, in the order of the ids; an id that is not cached is skipped and one
  // given twice comes out twice. The lock is taken anew for each id, so the result is not one
  // snapshot of the cache.
  TELinkweave f;
  for (auto id : ids)
    if (cache.GetFiberbyID(static_cast<int>(id), f) == 0) out.push_back(f);
}

uint32_t SDHDataManager::GetFiberbyID(const std::vector<int>& ids, std::list<TELinkweave>& out) {
  CopyByIds(*this, ids, out);
  return 0;
}

uint32_t SDHDataManager::GetFiberbyID(const std::vector<int>& ids, std::vector<TELinkweave>& out) {
  CopyByIds(*this, ids, out);
  return 0;
}

// The list, unsigned-vector and ASN-list forms walk the fibres from the start
// to the first record of each id, without a cache lock: their callers hold
// the fibre root read lock.
template <typename Ids, typename Id>
static void CopyByIdsInOrder(const std::vector<TELinkweave*>& fibers, const Ids& ids, Id idOf,
                             std::list<TELinkweave>& out) {
  for (const auto& entry : ids) {
    const int id = idOf(entry);
    // Each id costs a walk from the front, so the work grows with ids times fibres. The output
    // follows the order of the ids, and missing ones are left out.
    auto it = std::find_if(fibers.begin(), fibers.end(), [id](const TELinkweave* f) { return f->m_iFiberID == id; });
    if (it != fibers.end()) out.push_back(**it);
  }
}

uint32_t SDHDataManager::GetFiberbyID(const std::list<int>& ids, std::list<TELinkweave>& out) {
  out.clear();
  CopyByIdsInOrder(
      m_fiberVec, ids, [](int id) { return id; }, out);
  return 0;
}

uint32_t SDHDataManager::GetFiberbyID(const std::vector<unsigned int>& ids, std::list<TELinkweave>& out) {
  out.clear();
  CopyByIdsInOrder(
      m_fiberVec, ids, [](unsigned int id) { return static_cast<int>(id); }, out);
  return 0;
}

uint32_t SDHDataManager::GetFiberbyID(const AsnIntList& ids, std::list<TELinkweave>& out) {
  out.clear();
  CopyByIdsInOrder(
      m_fiberVec, ids, [](const AsnInt& id) { return static_cast<int>(id.Value()); }, out);
  return 0;
}

// GetAllFiber and GetAllVirtualFiber keep the fibre lock (shared): besides
// the facade's callers under the fibre root read lock, the start-up UUID load
// and the related-virtual-fibre step of a deletion read them holding no lock,
// while other threads change the cache.
uint32_t SDHDataManager::GetAllFiber(std::list<TELinkweave>& out, uint64_t maxCount) {
  out.clear();
  std::shared_lock<std::shared_mutex> lock(m_fiberLock);
  // Exactly maxCount fibres still pass. Above that the caller gets an empty list and 0xFFFFFFFF,
  // not a shortened list.
  if (m_fiberVec.size() > maxCount) {
    FiberTrace(1, "Max Count Size is %u, Current Size is %u", static_cast<unsigned>(maxCount),
               static_cast<unsigned>(m_fiberVec.size()));
    return static_cast<uint32_t>(-1);
  }
  for (const TELinkweave* f : m_fiberVec) out.push_back(*f);
  return 0;
}

uint32_t SDHDataManager::GetAllVirtualFiber(std::list<TELinkweave>& out) {
  out.clear();
  std::shared_lock<std::shared_mutex> lock(m_fiberLock);
  for (const TELinkweave* f : m_fiberVec)
    if (f->m_usType == kVirtual) out.push_back(*f);
  return 0;
}

uint32_t SDHDataManager::GetFiberbyUniqueID(const std::string& uniqueId, TELinkweave& out) {
  // The walk goes on after a match, so the highest id wins if several fibres share the unique id.
  // Without a match the output stays as it was and the result is still 0.
  for (const TELinkweave* f : m_fiberVec)
    if (f->m_strUniqueID == uniqueId) out = *f;
  return 0;
}

uint32_t SDHDataManager::GetFiberbyUniqueID(const std::set<std::string>& uniqueIds, std::list<TELinkweave>& out,
                                            std::map<std::string, uint64_t>& errors) {
  std::set<std::string> matched;
  for (const TELinkweave* f : m_fiberVec) {
    if (uniqueIds.count(f->m_strUniqueID) == 0) continue;
    out.push_back(*f);
    matched.insert(f->m_strUniqueID);
  }
  // Each requested id without a match gets its own error entry, while the return value stays 0;
  // callers learn of misses from the map.
  for (const std::string& k : uniqueIds)
    if (matched.count(k) == 0) errors[k] = FIBER_ERR_NO_NATIVE_ID;
  return 0;
}

uint32_t SDHDataManager::GetFiberbyNativeID(const std::string& nativeId, TELinkweave& out) {
  // The map holds one record for a native id, the one entered last, whereas the set form below
  // scans the vector and returns all fibres that share it.
  auto it = m_nativeIdMap.find(nativeId);
  if (it == m_nativeIdMap.end()) return FIBER_ERR_NO_NATIVE_ID;
  out = *it->second;
  return 0;
}

uint32_t SDHDataManager::GetFiberbyNativeID(const std::set<std::string>& nativeIds, std::list<TELinkweave>& out,
                                            std::map<std::string, uint64_t>& errors) {
  std::set<std::string> matched;
  for (const TELinkweave* f : m_fiberVec) {
    const std::string id = f->GetNativeID();
    if (nativeIds.count(id) == 0) continue;
    out.push_back(*f);
    matched.insert(id);
  }
  for (const std::string& k : nativeIds)
    if (matched.count(k) == 0) errors[k] = FIBER_ERR_NO_NATIVE_ID;
  return 0;
}

uint32_t SDHDataManager::GetFiberIdByNativeID(const std::string& nativeId, int& id) {
  auto it = m_nativeIdMap.find(nativeId);
  if (it == m_nativeIdMap.end()) return FIBER_ERR_NO_NATIVE_ID;
  id = it->second->m_iFiberID;
  return 0;
}

uint32_t SDHDataManager::GetAllUniqueID(std::list<std::string>& out) {
  for (const TELinkweave* f : m_fiberVec) out.push_back(f->m_strUniqueID);
  return 0;
}

uint32_t SDHDataManager::GetUniqueIDByNE(const std::vector<uint64_t>& neIds, std::list<std::string>& out) {
  const std::set<uint64_t> nes(neIds.begin(), neIds.end());
  // Both ends must lie on listed NEs: with 10 and 20 given, a fibre from 10 to 30 is left out.
  for (const TELinkweave* f : m_fiberVec)
    if (nes.count(static_cast<uint64_t>(f->m_llSrcNeID)) != 0 && nes.count(static_cast<uint64_t>(f->m_llSnkNeID)) != 0)
      out.push_back(f->m_strUniqueID);
  return 0;
}

uint32_t SDHDataManager::GetFiberCountOfNE(const std::list<uint64_t>& neIds, std::map<uint64_t, int>& counts) {
  counts.clear();
  // Seeding with zero reports NEs that have no fibre and also serves as the filter for the count
  // below.
  for (uint64_t ne : neIds) counts[ne] = 0;
  for (const TELinkweave* f : m_fiberVec) {
    // Ends are counted, so a fibre with both ends on NE 10 adds 2 to its count.
    for (uint64_t ne : {static_cast<uint64_t>(f->m_llSrcNeID), static_cast<uint64_t>(f->m_llSnkNeID)}) {
      auto it = counts.find(ne);
      if (it != counts.end()) ++it->second;
    }
  }
  return 0;
}

uint32_t SDHDataManager::GetFiberIDByPort(const TNCPPortIndex& port, std::vector<int>& ids) {
  ids.clear();
  for (const TELinkweave* f : m_fiberVec) {
    const TNCPPortIndex src = f->GetSrcPort(), snk = f->GetSnkPort();
    // Ports are compared with isEqualOther as well as ==, which a search of the port-use map by
    // operator< does not cover, hence the scan.
    if (src.isEqualOther(port) || src == port || snk.isEqualOther(port) || snk == port) ids.push_back(f->m_iFiberID);
  }
  return 0;
}

uint32_t SDHDataManager::GetResIDByFiberID(int id, std::string& resId) {
  // The caller holds the fibre root read lock, also while the resource
  // service answers.
  TELinkweave f;
  if (GetFiberbyID(id, f) == 0) ns_wicket::GetResIDByNativeID(f.GetNativeID(), resId);
  return 0;
}

uint32_t SDHDataManager::GetResIDByFiberIDs(const std::vector<int>& ids, std::vector<std::string>& resIds) {
  // The caller holds the fibre root read lock, also while the resource
  // service answers.
  TELinkweave f;
  for (int id : ids) {
    // Skipped ids leave no gap: for 5, 6, 7 with 6 not cached, two entries are added, so positions
    // need not match those of the input.
    if (GetFiberbyID(id, f) != 0) continue;
    std::string resId;
    ns_wicket::GetResIDByNativeID(f.GetNativeID(), resId);
    resIds.push_back(resId);
  }
  return 0;
}

// ---- NE index -------------------------------------------------------------------------

uint32_t SDHDataManager::GetFiberIDByNE(uint64_t neId, std::vector<int>& ids) {
  ids.clear();
  std::shared_lock<std::shared_mutex> neLock(m_neLock);
  auto it = m_neFiberMap.find(neId);
  if (it == m_neFiberMap.end()) return 0;
  std::shared_lock<std::shared_mutex> lock(m_fiberLock);
  // RemoveNode leaves the id in the index until a rebuild, so it is checked against the cache
  // here. Comparing with ids.back() drops the double that a rebuild makes for a fibre with both
  // ends on this NE; the two stand side by side.
  for (int32_t id : it->second)
    if ((ids.empty() || ids.back() != id) && FindFiberLocked(id) != nullptr) ids.push_back(id);
  return 0;
}

uint32_t SDHDataManager::GetAllFiberNEID(std::vector<uint64_t>& neIds) {
  std::shared_lock<std::shared_mutex> neLock(m_neLock);
  // Lists the keys as they are, so an NE whose fibres are gone can still appear until the next
  // forced rebuild.
  for (const auto& kv : m_neFiberMap) neIds.push_back(kv.first);
  return 0;
}

size_t SDHDataManager::GetNEIndexSize(uint64_t neId) {
  std::shared_lock<std::shared_mutex> neLock(m_neLock);
  auto it = m_neFiberMap.find(neId);
  return it == m_neFiberMap.end() ? 0 : it->second.size();
}

void SDHDataManager::RebuildNEIndex(bool force) {
  std::unique_lock<std::shared_mutex> neLock(m_neLock);
  // Without force an index that has entries is kept, so the call merely fills an empty one. The
  // exclusive lock is held to the end, so readers do not see a half-built index.
  if (force) {
    m_neFiberMap.clear();
  } else if (!m_neFiberMap.empty()) {
    return;
  }
  std::shared_lock<std::shared_mutex> lock(m_fiberLock);
  // Each NE's list is found by hash (and the last one kept at hand), not by a
  // walk down the ordered map: a million fibres name only thousands of NEs.
  std::unordered_map<uint64_t, std::vector<int32_t>*> lists;
  uint64_t lastNe = 0;
  std::vector<int32_t>* last = nullptr;
  const auto listOf = [&](uint64_t ne) -> std::vector<int32_t>& {
    // The null test matters on the first call: lastNe starts at 0, so a fibre on NE 0 would
    // otherwise pass for a repeat and a null list would be used.
    if (last == nullptr || ne != lastNe) {
      auto slot = lists.try_emplace(ne, nullptr);
      // Adding further keys to the ordered map does not move its nodes, so the stored addresses of
      // the lists stay valid during the walk.
      if (slot.second) slot.first->second = &m_neFiberMap[ne];
      lastNe = ne;
      last = slot.first->second;
    }
    return *last;
  };
  for (const TELinkweave* f : m_fiberVec) {
    // The fibres come in id order, so appending leaves each list sorted, as the binary search in
    // AddFiberToNEIndex requires.
    listOf(static_cast<uint64_t>(f->m_llSrcNeID)).push_back(f->m_iFiberID);
    listOf(static_cast<uint64_t>(f->m_llSnkNeID)).push_back(f->m_iFiberID);
  }
}

void SDHDataManager::CountNEIndexChange() {
  // Removals of different fibres run at once (each under its own object
  // lock): the count and its step back by 100 are one atomic change, so that
  // every 100 removals give exactly one rebuild.
  uint32_t count = s_neIndexChangeCount.load();
  uint32_t next = 0;
  do {
    // Counting from 0, the 100th removal stores 100; the 101st reaches 101, stores 1 and rebuilds,
    // and the next rebuild comes with the 201st. A failed exchange reloads count, so next is
    // worked out afresh.
    next = count + 1 > kNEIndexRebuildEvery ? count + 1 - kNEIndexRebuildEvery : count + 1;
  } while (!s_neIndexChangeCount.compare_exchange_weak(count, next));
  // After the loop, count is the value that the successful exchange replaced, so just the thread
  // that crossed the limit rebuilds.
  if (count + 1 > kNEIndexRebuildEvery) RebuildNEIndex(true);
}

// ---- port-use map ------------------------------------------------------------------------

void SDHDataManager::EnterPort(const TNCPPortIndex& port, TELinkweave* fiber, bool source) {
  // One descent of the map: a new port goes in where the search ended.
  auto it = m_portUseMap.lower_bound(port);
  const bool known = it != m_portUseMap.end() && !(port < it->first);
  // A bidirectional fibre takes both sides of a free port with state 1; on a port already entered
  // it changes nothing and the earlier holder stays.
  if (IsBidirectional(*fiber)) {
    if (!known) m_portUseMap.emplace_hint(it, port, PortUseInfo{1, fiber->m_iFiberID, fiber->m_iFiberID, fiber, fiber});
    return;
  }
  // A one-way fibre fills its own side. If fibre 5 starts at a free port, the entry is state 2,
  // out 5, in -1; if fibre 6 then ends there, it becomes state 1, out 5, in 6.
  if (source) {
    if (!known) {
      m_portUseMap.emplace_hint(it, port, PortUseInfo{2, fiber->m_iFiberID, -1, fiber, nullptr});
    } else {
      it->second.m_state = 1;
      it->second.m_outFiberId = fiber->m_iFiberID;
      it->second.m_pOutFiber = fiber;
    }
  } else {
    if (!known) {
      m_portUseMap.emplace_hint(it, port, PortUseInfo{3, -1, fiber->m_iFiberID, nullptr, fiber});
    } else {
      it->second.m_state = 1;
      it->second.m_inFiberId = fiber->m_iFiberID;
      it->second.m_pInFiber = fiber;
    }
  }
}

void SDHDataManager::EnterFiberPortsLocked(TELinkweave* fiber) {
  EnterPort(fiber->GetSrcPort(), fiber, true);
  EnterPort(fiber->GetSnkPort(), fiber, false);
}

void SDHDataManager::AddFiberPorts(TELinkweave* fiber) {
  if (fiber == nullptr) return;
  std::lock_guard<std::mutex> lock(m_portMutex);
  EnterFiberPortsLocked(fiber);
}

void SDHDataManager::RemoveFiberPorts(const TELinkweave& fiber) {
  std::lock_guard<std::mutex> lock(m_portMutex);
  RemoveFiberPortsLocked(fiber);
}

// Each end port of the fibre is entered again from the other cached fibres
// that still use it (found through the NE index, in id order), so that a port
// another fibre holds stays occupied; a port no other fibre uses is erased.
// The port mutex is held; the NE index is read under it, so that a fibre
// whose ports were entered before is among the candidates.
void SDHDataManager::RemoveFiberPortsLocked(const TELinkweave& fiber) {
  std::set<int32_t> candidates;
  {
    std::shared_lock<std::shared_mutex> neLock(m_neLock);
    for (uint64_t ne : {static_cast<uint64_t>(fiber.m_llSrcNeID), static_cast<uint64_t>(fiber.m_llSnkNeID)}) {
      auto it = m_neFiberMap.find(ne);
      if (it != m_neFiberMap.end()) candidates.insert(it->second.begin(), it->second.end());
    }
  }
  // The fibre's own record is still cached at this point, so without this step its ports would be
  // entered again at once.
  candidates.erase(fiber.m_iFiberID);
  std::vector<TNCPPortIndex> ports{fiber.GetSrcPort()};
  if (!SamePort(ports[0], fiber.GetSnkPort())) ports.push_back(fiber.GetSnkPort());
  std::shared_lock<std::shared_mutex> fiberLock(m_fiberLock);
  for (const TNCPPortIndex& port : ports) {
    // Erasing and building anew gives the right state for whoever is left. With out 5 and in 6 on
    // the port, removing 5 leaves state 3 with in 6, the same as if 5 had not been there.
    m_portUseMap.erase(port);
    for (int32_t id : candidates) {
      TELinkweave* other = FindFiberLocked(id);
      if (other == nullptr || other->m_usType == kVirtual) continue;
      if (SamePort(other->GetSrcPort(), port)) EnterPort(port, other, true);
      if (SamePort(other->GetSnkPort(), port)) EnterPort(port, other, false);
    }
  }
}

void SDHDataManager::ClearFiberPortRef(const TELinkweave& fiber) {
  std::lock_guard<std::mutex> lock(m_portMutex);
  for (const TNCPPortIndex& port : {fiber.GetSrcPort(), fiber.GetSnkPort()}) {
    auto it = m_portUseMap.find(port);
    if (it == m_portUseMap.end()) continue;
    PortUseInfo& u = it->second;
    // Only the pointers are dropped; ids and state remain, and GetFiberInfoByPortIndex looks the
    // fibre up by id when it meets a null pointer.
    if (u.m_outFiberId == fiber.m_iFiberID) {
      u.m_pOutFiber = nullptr;
      if (u.m_inFiberId == fiber.m_iFiberID) u.m_pInFiber = nullptr;
    } else if (u.m_inFiberId == fiber.m_iFiberID) {
      u.m_pInFiber = nullptr;
    }
  }
}

void SDHDataManager::ClearPortIndex() {
  std::lock_guard<std::mutex> lock(m_portMutex);
  m_portUseMap.clear();
}

uint8_t SDHDataManager::GetPortUseState(const TNCPPortIndex& port) {
  std::lock_guard<std::mutex> lock(m_portMutex);
  auto it = m_portUseMap.find(port);
  return it == m_portUseMap.end() ? 0 : it->second.m_state;
}

uint32_t SDHDataManager::GetFiberInfoByPortIndex(const TNCPPortIndex& port, TELinkweave& outFiber,
                                                 TELinkweave& inFiber) {
  // Held until both copies are made: UpdateFiber rewrites records under this mutex and RemoveNode
  // frees non-virtual ones under it, so neither can happen in the middle of a copy.
  std::lock_guard<std::mutex> lock(m_portMutex);
  auto it = m_portUseMap.find(port);
  if (it == m_portUseMap.end()) {
    outFiber.m_iFiberID = -1;
    inFiber.m_iFiberID = -1;
    return 0;
  }
  const PortUseInfo& u = it->second;
  // A dropped record pointer is looked up by its id (FindFiber takes the
  // fibre lock for the look-up).
  const TELinkweave* out = u.m_pOutFiber != nullptr ? u.m_pOutFiber : FindFiber(u.m_outFiberId);
  const TELinkweave* in = u.m_pInFiber != nullptr ? u.m_pInFiber : FindFiber(u.m_inFiberId);
  if (out == nullptr) {
    // A missing side is marked by the id alone; the other fields keep what the caller had in them.
    outFiber.m_iFiberID = -1;
  } else {
    outFiber = *out;
  }
  if (in == nullptr) {
    inFiber.m_iFiberID = -1;
  } else {
    inFiber = *in;
  }
  return 0;
}

uint32_t SDHDataManager::GetFiberIDByPortIndex(const TNCPPortIndex& port, int& outId, int& inId) {
  std::lock_guard<std::mutex> lock(m_portMutex);
  auto it = m_portUseMap.find(port);
  outId = it == m_portUseMap.end() ? -1 : it->second.m_outFiberId;
  inId = it == m_portUseMap.end() ? -1 : it->second.m_inFiberId;
  return 0;
}

uint32_t SDHDataManager::GetFiberIDByPortIndex(const std::list<PortPair>& pairs, std::vector<int>& ids,
                                               std::list<PortPair>& notFound) {
  std::lock_guard<std::mutex> lock(m_portMutex);
  for (const PortPair& p : pairs) {
    auto src = m_portUseMap.find(p.first);
    auto snk = m_portUseMap.find(p.second);
    // A pair matches when one fibre goes out at the first port and comes in at the second. Without
    // the test for -1, two entries with those sides empty would compare equal and yield -1 as a
    // fibre id.
    if (src != m_portUseMap.end() && src->second.m_outFiberId != -1 && snk != m_portUseMap.end() &&
        snk->second.m_inFiberId == src->second.m_outFiberId) {
      ids.push_back(src->second.m_outFiberId);
    } else {
      notFound.push_back(p);
    }
  }
  return 0;
}

uint32_t SDHDataManager::GetAllPortIndex(std::list<TNCPPortIndex>& out) {
  std::lock_guard<std::mutex> lock(m_portMutex);
  for (const auto& kv : m_portUseMap) out.push_back(kv.first);
  return 0;
}

// ---- jumpers ---------------------------------------------------------------------------------

std::vector<TEJumper*>::iterator SDHDataManager::LowerJumper(int id) {
  return std::lower_bound(m_jumperVec.begin(), m_jumperVec.end(), id,
                          [](const TEJumper* j, int v) { return j->m_iJumperID < v; });
}

uint32_t SDHDataManager::AddJumper(const TEJumper& jumper) {
  // Allocated before the cache is touched, so a failure leaves it as it was.
  void* mem = Plinth::Malloc(sizeof(TEJumper));
  if (mem == nullptr) {
    FiberTrace(1, "Alloc mem for new jumper(ID=%d) failed", jumper.m_iJumperID);
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  TEJumper* rec = new (mem) TEJumper(jumper);
  std::unique_lock<std::shared_mutex> lock(m_jumperLock);
  auto it = LowerJumper(jumper.m_iJumperID);
  // A jumper of the same id is freed and its slot reused, which keeps the vector in id order
  // without adding a second record.
  if (it != m_jumperVec.end() && (*it)->m_iJumperID == jumper.m_iJumperID) {
    FreeJumper(*it);
    *it = rec;
  } else {
    m_jumperVec.insert(it, rec);
  }
  return 0;
}

uint32_t SDHDataManager::GetJumperbyID(int id, TEJumper& out) {
  std::shared_lock<std::shared_mutex> lock(m_jumperLock);
  auto it = LowerJumper(id);
  if (it == m_jumperVec.end() || (*it)->m_iJumperID != id) return FIBER_ERR_NOT_CACHED;
  // The caller may pass the cached record itself, in which case there is nothing to copy.
  if (*it != &out) out = **it;
  return 0;
}

uint32_t SDHDataManager::UpdateJumper(const TEJumper& jumper) {
  TEJumper* rec = nullptr;
  {
    std::shared_lock<std::shared_mutex> lock(m_jumperLock);
    auto it = LowerJumper(jumper.m_iJumperID);
    if (it != m_jumperVec.end() && (*it)->m_iJumperID == jumper.m_iJumperID) rec = *it;
  }
  if (rec != nullptr) {
    if (rec != &jumper) {
      rec->m_iFiberID = jumper.m_iFiberID;
      rec->m_ulInIndex = jumper.m_ulInIndex;
      rec->m_ulOutIndex = jumper.m_ulOutIndex;
      rec->m_strName = jumper.m_strName;
      rec->m_strAddress = jumper.m_strAddress;
      rec->m_strMemo = jumper.m_strMemo;
    }
    VUDO_util::TETrace("Update jumper ID is %d\n.", jumper.m_iJumperID);
  }
  return 0;
}

// ---- removal ------------------------------------------------------------------------------

void SDHDataManager::EraseLocked(int id, const TELinkweave* copy) {
  const TELinkweave* freed[2] = {nullptr, nullptr};
  // The caller holds m_fiberLock exclusively. Both the vector and the insert batch are searched,
  // since the record AddFiber replaces may be in either.
  auto it = LowerFiber(id);
  if (it != m_fiberVec.end() && (*it)->m_iFiberID == id) {
    freed[0] = *it;
    // The mark must go with the record: a later record could be given the same address, and
    // closing the batch would then free that one.
    m_idBatchErased.erase(*it);
    FreeFiber(*it);
    m_fiberVec.erase(it);
  }
  auto pending = m_idBatchAdded.find(id);
  if (pending != m_idBatchAdded.end()) {
    freed[1] = pending->second;
    FreeFiber(pending->second);
    m_idBatchAdded.erase(pending);
  }
  // The native-id entry goes only when it is a removed record's (the address
  // is compared, never read): a fibre of the same native id keeps its own.
  if (copy != nullptr) {
    // The native id comes from the copy, as the record itself has been freed by now. Slots of
    // freed stay null when nothing was removed, hence the test that keeps a null map value from
    // matching them.
    auto n = m_nativeIdMap.find(copy->GetNativeID());
    if (n != m_nativeIdMap.end() && n->second != nullptr && (n->second == freed[0] || n->second == freed[1]))
      m_nativeIdMap.erase(n);
  }
}

void SDHDataManager::RemoveNode(int id, uint8_t type) {
  if (type == TYPE_FIBER) {
    TELinkweave copy;
    uint32_t ret = FIBER_ERR_NOT_CACHED;
    // The caller's object lock keeps the record as it is while it is copied.
    const TELinkweave* cached = FindFiber(id);
    if (cached != nullptr) {
      copy = *cached;
      ret = 0;
    }
    FiberTrace(1, "[SDHDataManager::RemoveNode]Delete Fiber ID is %d,ret=%d.", id, static_cast<int>(ret));
    if (copy.m_usType == kVirtual) {
      // The port map lets go of its pointers before the record is freed, so no entry is left
      // pointing at it.
      ClearFiberPortRef(copy);
      // Takes m_fiberLock itself, so it has to finish before the lock below is taken. With an
      // erase batch open, the record is freed when the batch is closed.
      EraseFiber(id);
      // The native-id entry goes only when it is the removed record's (the
      // address is compared, never read): a later fibre of the same native id
      // keeps its own.
      std::unique_lock<std::shared_mutex> lock(m_fiberLock);
      auto n = m_nativeIdMap.find(copy.GetNativeID());
      if (n != m_nativeIdMap.end() && n->second == cached) m_nativeIdMap.erase(n);
      return;
    }
    {
      // The ports and the record go together, so that a concurrent removal
      // never enters a fibre that is about to be freed.
      // An id that is not cached goes the same way with a default record: no
      // fibre of its own holds its ports or native id, so nothing changes.
      std::lock_guard<std::mutex> portLock(m_portMutex);
      // Ports first, as this call takes m_fiberLock shared; the exclusive lock may be requested
      // only after it returns.
      RemoveFiberPortsLocked(copy);
      std::unique_lock<std::shared_mutex> lock(m_fiberLock);
      EraseLocked(id, &copy);
    }
    // The id is still in the NE index, and this count is what brings on the purge. It runs after
    // the port mutex is released, so a rebuild does not hold up port lookups. Virtual fibres
    // return earlier and are not counted.
    CountNEIndexChange();
    return;
  }
  if (type == TYPE_JUMPER) {
    FiberTrace(1, "Delete Jumper ID is %d\n.", id);
    std::unique_lock<std::shared_mutex> lock(m_jumperLock);
    auto it = LowerJumper(id);
    if (it != m_jumperVec.end() && (*it)->m_iJumperID == id) {
      FreeJumper(*it);
      m_jumperVec.erase(it);
    }
    return;
  }
  FiberTrace(1, "SDHDataManager::RemoveNode cType fail to default case");
}
