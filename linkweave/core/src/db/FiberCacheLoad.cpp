// Loading the fibre cache from the inventory database.
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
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

// An empty record in the cache's own memory, for the row of fibre `id` to be
// read into; null (logged) when out of memory.
TELinkweave* NewRecord(int id) {
  void* mem = Plinth::Malloc(sizeof(TELinkweave));
  if (mem == nullptr) {
    FiberTrace(1, "Alloc Mem failed for fiber ID %d.", id);
    return nullptr;
  }
  return new (mem) TELinkweave();
}

// Makes room for about `bytes` of allocations of the calling thread. A
// thread's heap grows by what each allocation lacks, a page at a time, and
// each growth changes the protection of the process's mapping, which holds up
// the page faults of every other thread meanwhile: a million records and their
// index entries grew it a few hundred thousand times. Blocks below the size
// that is mapped on its own grow it in large steps; freed, the room stays.
void GrowHeap(size_t bytes) {
  constexpr size_t kStep = 120 * 1024;
  std::vector<void*> blocks;
  blocks.reserve(bytes / kStep + 1);
  for (size_t done = 0; done < bytes; done += kStep)
    if (void* b = std::malloc(kStep)) blocks.push_back(b);
  for (void* b : blocks) std::free(b);
}

// The heap room of `count` entries of a tree of T.
template <class T>
size_t TreeBytes(size_t count) {
  return count * (sizeof(T) + 48);
}

// One end of a fibre, in the order of the rows (seq, from the fibre id: the
// rows come in ascending ids when the ends are used): every source end goes
// to the source-port index, every end of a fibre that is not virtual to the
// port-use map. The port's numbers are copied for sorting (the CLI name is
// asked of the record only between equal numbers), its index made only when
// it enters a map.
struct PortEvent {
  unsigned long one, ne, slot, port;
  int shelf, subSlot;
  TELinkweave* fiber;
  uint64_t seq;
  int32_t fiberId;
  bool source;
  bool virtualFiber;
  bool bidirectional;

  const std::string& Cli() const { return source ? fiber->m_strSrcCliName : fiber->m_strSnkCliName; }
  ns_utilmib::TNCPPortIndex Port() const { return source ? fiber->GetSrcPort() : fiber->GetSnkPort(); }
};

// The place of a fibre id in ascending order, as an unsigned number.
uint64_t RowOrder(int32_t id) { return static_cast<uint64_t>(static_cast<uint32_t>(id) ^ 0x80000000u); }

bool Bidirectional(const TELinkweave& f) { return f.m_ucDirection == 1 || f.m_ucDirection == 3; }

// The end's port numbers as TELinkweave::GetSrcPort / GetSnkPort make them.
PortEvent EndOf(TELinkweave* f, uint64_t seq, bool source, bool isVirtual) {
  const bool both = Bidirectional(*f);
  if (source)
    return PortEvent{static_cast<unsigned long>(f->m_llSrcOneID), static_cast<unsigned long>(f->m_llSrcNeID),
                     static_cast<unsigned long>(f->m_llSrcSlotID), static_cast<unsigned long>(f->m_llSrcPortID),
                     f->m_iSrcShelfID, f->m_iSrcSubSlotID, f, seq, f->m_iFiberID, true, isVirtual, both};
  return PortEvent{static_cast<unsigned long>(f->m_llSnkOneID), static_cast<unsigned long>(f->m_llSnkNeID),
                   static_cast<unsigned long>(f->m_llSnkSlotID), static_cast<unsigned long>(f->m_llSnkPortID),
                   f->m_iSnkShelfID, f->m_iSnkSubSlotID, f, seq, f->m_iFiberID, false, isVirtual, both};
}

// TNCPPortIndex's order (its operator<: ONE, NE, shelf, slot, sub-slot, port,
// CLI name) on two ends: < 0, 0 or > 0.
int ComparePorts(const PortEvent& a, const PortEvent& b) {
  if (a.one != b.one) return a.one < b.one ? -1 : 1;
  if (a.ne != b.ne) return a.ne < b.ne ? -1 : 1;
  if (a.shelf != b.shelf) return a.shelf < b.shelf ? -1 : 1;
  if (a.slot != b.slot) return a.slot < b.slot ? -1 : 1;
  if (a.subSlot != b.subSlot) return a.subSlot < b.subSlot ? -1 : 1;
  if (a.port != b.port) return a.port < b.port ? -1 : 1;
  return a.Cli().compare(b.Cli());
}
bool ByPortAndRow(const PortEvent& a, const PortEvent& b) {
  const int c = ComparePorts(a, b);
  return c != 0 ? c < 0 : a.seq < b.seq;
}

typedef std::map<std::string, TELinkweave*> NativeIdMap;
typedef std::multimap<ns_utilmib::TNCPPortIndex, int32_t> SrcPortIndex;
typedef std::map<ns_utilmib::TNCPPortIndex, PortUseInfo> PortUseMap;

// A record's native id with its place in the rows: sorted, equal ids keep
// the order of the rows.
struct NativeKey {
  std::string id;
  uint64_t row = 0;
  TELinkweave* fiber = nullptr;
  bool operator<(const NativeKey& o) const {
    const int c = id.compare(o.id);
    return c != 0 ? c < 0 : row < o.row;
  }
};

// The place of `key` in `tree` from `at` on, keys being looked for in
// ascending order: the first entry not below it (`afterEqual`: above it),
// stepped to when near, else looked up.
template <class Tree, class Key>
typename Tree::iterator Seek(Tree& tree, typename Tree::iterator at, const Key& key, bool afterEqual) {
  int steps = 0;
  while (at != tree.end() && (afterEqual ? !(key < at->first) : at->first < key)) {
    if (++steps == 16) return afterEqual ? tree.upper_bound(key) : tree.lower_bound(key);
    ++at;
  }
  return at;
}

// The entry of a port after later ends of it, given as the entry they make
// on their own: only a later end that is not bidirectional changes it, each
// as EnterPort enters the end of a port in use (the last leaving and the
// last entering fibre stand).
void JoinPortUse(PortUseInfo& use, const PortUseInfo& later) {
  if (later.m_pOutFiber != nullptr && !Bidirectional(*later.m_pOutFiber)) {
    use.m_state = 1;
    use.m_outFiberId = later.m_outFiberId;
    use.m_pOutFiber = later.m_pOutFiber;
  }
  if (later.m_pInFiber != nullptr && !Bidirectional(*later.m_pInFiber)) {
    use.m_state = 1;
    use.m_inFiberId = later.m_inFiberId;
    use.m_pInFiber = later.m_pInFiber;
  }
}

// The entry that the ends of one port make in row order, as EnterPort makes
// it one end after the other; false when none counts (virtual fibres only).
typedef std::vector<PortEvent>::const_iterator EventIt;
bool PortUseOf(EventIt from, EventIt to, PortUseInfo& use) {
  bool any = false;
  for (EventIt j = from; j != to; ++j) {
    if (j->virtualFiber) continue;
    TELinkweave* f = j->fiber;
    const int32_t id = j->fiberId;
    const bool first = !any;
    any = true;
    if (j->bidirectional) {  // holds a port it finds free
      if (first) use = PortUseInfo{1, id, id, f, f};
    } else if (j->source) {
      if (first) {
        use = PortUseInfo{2, id, -1, f, nullptr};
      } else {
        use.m_state = 1;
        use.m_outFiberId = id;
        use.m_pOutFiber = f;
      }
    } else {
      if (first) {
        use = PortUseInfo{3, -1, id, nullptr, f};
      } else {
        use.m_state = 1;
        use.m_inFiberId = id;
        use.m_pInFiber = f;
      }
    }
  }
  return any;
}

// The three indexes of one part's records, built while its rows come in.
struct PartIndexes {
  NativeIdMap natives;
  SrcPortIndex sources;
  PortUseMap ports;
  void Clear() {
    natives.clear();
    sources.clear();
    ports.clear();
  }
};

// While the rows of a part come in, a thread of its own enters each chunk of
// its records into the part's indexes, the chunk's ends and native ids sorted
// first so that each is placed near the one before; after the read only the
// parts' indexes are left to join. It also sees whether the ids ascend; once
// they do not, it stops (the row-by-row way needs none of it).
class RunSorter {
 public:
  static constexpr size_t kChunk = 16384;
  RunSorter() : m_worker([this] { Work(); }) {}
  ~RunSorter() { Finish(); }
  RunSorter(const RunSorter&) = delete;
  RunSorter& operator=(const RunSorter&) = delete;

  // The next records, in row order.
  void Hand(std::vector<TELinkweave*>&& records) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_queue.push_back(std::move(records));
    }
    m_ready.notify_one();
  }
  // Waits for the chunks handed; after it the indexes are complete.
  void Finish() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done = true;
    }
    m_ready.notify_one();
    if (m_worker.joinable()) m_worker.join();
  }
  bool Ascending() const { return m_ascending; }
  PartIndexes& Indexes() { return m_index; }

 private:
  void Work() {
    for (;;) {
      std::vector<TELinkweave*> chunk;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [this] { return m_done || !m_queue.empty(); });
        if (m_queue.empty()) return;
        chunk = std::move(m_queue.front());
        m_queue.pop_front();
      }
      if (m_ascending) Enter(chunk);
    }
  }
  void Enter(const std::vector<TELinkweave*>& records) {
    for (const TELinkweave* rec : records) {
      if (m_any && !(m_lastId < rec->m_iFiberID)) {
        m_ascending = false;
        m_index.Clear();
        return;
      }
      m_any = true;
      m_lastId = rec->m_iFiberID;
    }
    GrowHeap(TreeBytes<NativeIdMap::value_type>(records.size()) +
             TreeBytes<SrcPortIndex::value_type>(records.size()) +
             TreeBytes<PortUseMap::value_type>(2 * records.size()));
    // Two ends a record; a virtual fibre's ends count for the source-port
    // index only.
    std::vector<PortEvent> events(2 * records.size());
    std::vector<NativeKey> natives;
    natives.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      TELinkweave* rec = records[i];
      const bool isVirtual = rec->m_usType == ns_utilmib::FIBER_TYPE_VIRTUAL;
      const uint64_t row = RowOrder(rec->m_iFiberID);
      events[2 * i] = EndOf(rec, 2 * row, true, isVirtual);
      events[2 * i + 1] = EndOf(rec, 2 * row + 1, false, isVirtual);
      natives.push_back(NativeKey{rec->GetNativeID(), row, rec});
    }
    std::sort(events.begin(), events.end(), ByPortAndRow);
    std::sort(natives.begin(), natives.end());
    // The last record of a native id stands, as when entered one by one.
    auto native = m_index.natives.begin();
    for (NativeKey& k : natives) {
      native = Seek(m_index.natives, native, k.id, false);
      if (native != m_index.natives.end() && native->first == k.id)
        native->second = k.fiber;
      else
        native = m_index.natives.emplace_hint(native, std::move(k.id), k.fiber);
    }
    // Equal source ports keep the order of the rows.
    auto source = m_index.sources.begin();
    for (const PortEvent& e : events) {
      if (!e.source) continue;
      ns_utilmib::TNCPPortIndex port = e.Port();
      source = Seek(m_index.sources, source, port, true);
      m_index.sources.emplace_hint(source, std::move(port), e.fiberId);
    }
    auto use = m_index.ports.begin();
    for (EventIt i = events.cbegin(); i != events.cend();) {
      EventIt j = i + 1;
      while (j != events.cend() && ComparePorts(*i, *j) == 0) ++j;
      PortUseInfo entry;
      if (PortUseOf(i, j, entry)) {
        ns_utilmib::TNCPPortIndex port = i->Port();
        use = Seek(m_index.ports, use, port, false);
        if (use != m_index.ports.end() && !(port < use->first))
          JoinPortUse(use->second, entry);
        else
          use = m_index.ports.emplace_hint(use, std::move(port), entry);
      }
      i = j;
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<std::vector<TELinkweave*>> m_queue;
  bool m_done = false;
  // Written by the worker only, read after Finish.
  bool m_ascending = true;
  bool m_any = false;
  int32_t m_lastId = 0;
  PartIndexes m_index;
  std::thread m_worker;
};

// The part whose first key is the least, the first such part on a tie; none
// (parts.size()) when all are empty.
template <class Tree>
size_t LeastPart(const std::vector<Tree*>& parts) {
  size_t best = parts.size();
  for (size_t p = 0; p < parts.size(); ++p)
    if (!parts[p]->empty() && (best == parts.size() || parts[p]->begin()->first < parts[best]->begin()->first))
      best = p;
  return best;
}

// The parts' trees (parts in row order) joined into `out` in key order, each
// entry moved as it is: none is made anew and each is placed at once. An
// entry whose key a later part has too is given to join(kept entry, later
// entry), which tells whether the later one is dropped; a multimap keeps both.
template <class Tree, class Join>
void JoinParts(std::vector<Tree*> parts, Tree& out, Join join) {
  for (size_t best; (best = LeastPart(parts)) != parts.size();) {
    auto node = parts[best]->extract(parts[best]->begin());
    for (size_t q = best + 1; q < parts.size(); ++q) {
      if (parts[q]->empty() || node.key() < parts[q]->begin()->first) continue;
      if (join(node, parts[q]->begin())) parts[q]->erase(parts[q]->begin());
    }
    out.insert(out.end(), std::move(node));
  }
}

// Every fibre, in id order, as a record of the cache's memory. The rows are
// streamed from the server and made into records a batch at a time: neither
// the whole result nor all the rows are ever held next to the records, and
// each batch mostly takes the memory the one before gave back. Every chunk of
// records goes to the sorter as it is complete. On a failure the records made
// so far stay in `loaded` for the caller to free (after the sorter finished).
uint32_t ReadRecords(const std::string& idCondition, std::vector<TELinkweave*>& loaded, RunSorter& sorter) {
  constexpr size_t kBatch = 4096;
  size_t handed = 0;
  const auto hand = [&](size_t least) {
    if (loaded.size() - handed < least || loaded.size() == handed) return;
    sorter.Hand(std::vector<TELinkweave*>(loaded.begin() + static_cast<std::ptrdiff_t>(handed), loaded.end()));
    handed = loaded.size();
  };
  try {
    dao::CSqlSession session("InventoryDB");
    dao::CCursorTable cursor;
    cursor.StreamRows();
    if (idCondition.empty())
      impl_dao::CSqlSession_Impl::Select(session, "TNFiberDBAccessDAO::ExcuteSQLByCondition__ExecSql__branch_0",
                                         dao::no_param, cursor);
    else
      fiberdb::RunJoined(session, "TNFiberDBAccessDAO::ExcuteSQLByCondition__ExecSql__branch_1",
                         fiberdb::Params().Set("condition", idCondition), cursor);
    if (Plinth::GetDBErrCode(cursor, "") != 0) return FIBER_ERR_DB;
    size_t got = 0;
    do {
      GrowHeap(kBatch * sizeof(TELinkweave));
      bool outOfMemory = false;
      got = fiberdb::ReadFiberRecords(cursor, kBatch, NewRecord, loaded, outOfMemory);
      if (outOfMemory) return FIBER_ERR_NO_INVENT_ACCESS;
      hand(RunSorter::kChunk);
    } while (got == kBatch);
    // A failure while the rows came in ends them: none of them is kept.
    if (Plinth::GetDBErrCode(cursor, "") != 0) return FIBER_ERR_DB;
    hand(1);
    return 0;
  } catch (...) {
    return FIBER_ERR_DB;
  }
}

// The lowest and highest fibre id stored (lo > hi without fibres); false
// when the database did not answer.
bool StoredIdRange(int64_t& lo, int64_t& hi) {
  try {
    dao::CSqlSession session("InventoryDB");
    // Each bound asked on its own: a select of both aggregates together
    // walks the whole id index on SQLite, one of either reads one end of it.
    const std::string table = Plinth::CombineDbNameObject("InventoryDB", "tFiber");
    const std::string sql = "select coalesce((select min(cID) from " + table + "), 0), coalesce((select max(cID) from " +
                            table + "), -1)";
    dao::CCursorTable cursor;
    const dao::CExecStatus st = impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame(
        session, dao::AutoAssembleSqlID(__FILE__, "StoredIdRange", __LINE__), dao::SQL_TYPE_ANY, sql, dao::no_param,
        cursor);
    if (!st.IsOK() || !cursor.FetchNextRow()) return false;
    cursor >> lo >> hi;
    return true;
  } catch (...) {
    return false;
  }
}

// The parts of the table read side by side, each on a session of its own,
// in id order; one part (the whole table) when its ids are unknown. Fibres
// are written only under the fibre root lock, which the load holds for
// writing: the parts read together see the table as one read would.
std::vector<std::string> IdParts() {
  int64_t lo = 0, hi = -1;
  if (!StoredIdRange(lo, hi)) return {std::string()};
  return SDHDataManager::LoadIdParts(lo, hi);
}

}  // namespace

std::vector<std::string> SDHDataManager::LoadIdParts(int64_t lo, int64_t hi) {
  constexpr int64_t kLeastSpan = 200000;
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t parts = std::min<size_t>(4, cores);
  if (parts < 2 || hi - lo < kLeastSpan) return {std::string()};
  std::vector<std::string> out;
  const int64_t span = hi - lo + 1;
  for (size_t p = 0; p < parts; ++p) {
    const int64_t from = lo + span * static_cast<int64_t>(p) / static_cast<int64_t>(parts);
    const int64_t to = lo + span * static_cast<int64_t>(p + 1) / static_cast<int64_t>(parts);
    std::string c;
    if (p > 0) c = "cID >= " + std::to_string(from);
    if (p + 1 < parts) c += std::string(c.empty() ? "" : " and ") + "cID < " + std::to_string(to);
    out.push_back(c);
  }
  return out;
}

// The rows are read as the server hands them over, the table's id ranges
// side by side, and become records at once; each range's records enter that
// range's own indexes while the rows still come in. Into an empty cache (the
// usual case) the ranges' indexes are then joined, each entry moved once,
// instead of a million look-ups in trees of a million entries; what is found
// cached already (a fibre entered during the load, a row read twice) takes
// the row by row way, with the same outcome.
uint32_t SDHDataManager::LoadALLFibers() {
  ClearPortIndex();
  {
    std::unique_lock<std::shared_mutex> lock(m_fiberLock);
    for (TELinkweave* f : m_fiberVec) FreeFiber(f);
    m_fiberVec.clear();
    m_nativeIdMap.clear();
    m_srcPortIndex.clear();
  }
  // The parts of the table read side by side, each into its own records and
  // runs; together, in part order, they are the rows in id order.
  const std::vector<std::string> parts = IdParts();
  std::vector<std::vector<TELinkweave*>> partRecords(parts.size());
  std::vector<std::unique_ptr<RunSorter>> sorters;
  for (size_t p = 0; p < parts.size(); ++p) sorters.emplace_back(new RunSorter());
  std::vector<uint32_t> partRc(parts.size(), 0);
  {
    std::vector<std::thread> readers;
    for (size_t p = 1; p < parts.size(); ++p)
      readers.emplace_back([&, p] { partRc[p] = ReadRecords(parts[p], partRecords[p], *sorters[p]); });
    partRc[0] = ReadRecords(parts[0], partRecords[0], *sorters[0]);
    for (std::thread& t : readers) t.join();
  }
  for (auto& sorter : sorters) sorter->Finish();
  std::vector<TELinkweave*> loaded;
  if (parts.size() == 1) {
    loaded.swap(partRecords[0]);
  } else {
    size_t total = 0;
    for (const auto& part : partRecords) total += part.size();
    loaded.reserve(total);
    for (auto& part : partRecords) {
      loaded.insert(loaded.end(), part.begin(), part.end());
      std::vector<TELinkweave*>().swap(part);
    }
  }
  uint32_t rc = 0;
  for (uint32_t partCode : partRc)
    if (rc == 0) rc = partCode;
  if (rc != 0) {
    FreeFiberPtrVector(loaded);
    FiberTrace(1, "load all fibers failed: %d", static_cast<int>(rc));
    return rc;
  }
  // A million lines that are not written cost a million level checks.
  VUDO_util::TEDebugInterface* debug = GetFiberDebugInterface();
  if (debug != nullptr && debug->IsTraceOn(3))
    for (const TELinkweave* f : loaded) FiberTrace(3, "id=%d, uuid=%s.", f->m_iFiberID, f->m_strUniqueID.c_str());
  bool ascending = true;
  for (auto& sorter : sorters) ascending = ascending && sorter->Ascending();
  // Each part ascends and the parts follow one another in id: so do the rows.
  if (ascending) {
    // The parts' indexes joined, the three side by side, off the locks, and
    // swapped in when the cache is still as the load left it.
    NativeIdMap natives;
    SrcPortIndex sources;
    PortUseMap ports;
    std::vector<NativeIdMap*> nativeParts;
    std::vector<SrcPortIndex*> sourceParts;
    std::vector<PortUseMap*> portParts;
    for (auto& sorter : sorters) {
      nativeParts.push_back(&sorter->Indexes().natives);
      sourceParts.push_back(&sorter->Indexes().sources);
      portParts.push_back(&sorter->Indexes().ports);
    }
    {
      // The last record of a native id stands; equal source ports keep the
      // order of the rows; a port's later ends join its entry.
      std::thread nativeJoin([&] {
        JoinParts(nativeParts, natives, [](NativeIdMap::node_type& kept, NativeIdMap::iterator later) {
          kept.mapped() = later->second;
          return true;
        });
      });
      std::thread sourceJoin([&] {
        JoinParts(sourceParts, sources, [](SrcPortIndex::node_type&, SrcPortIndex::iterator) { return false; });
      });
      JoinParts(portParts, ports, [](PortUseMap::node_type& kept, PortUseMap::iterator later) {
        JoinPortUse(kept.mapped(), later->second);
        return true;
      });
      nativeJoin.join();
      sourceJoin.join();
    }
    sorters.clear();
    bool bulk = false;
    {
      std::unique_lock<std::shared_mutex> lock(m_fiberLock);
      if (m_fiberVec.empty() && m_nativeIdMap.empty() && m_srcPortIndex.empty()) {
        bulk = true;
        m_fiberVec = loaded;
        m_nativeIdMap.swap(natives);
        m_srcPortIndex.swap(sources);
      }
    }
    if (bulk) {
      std::lock_guard<std::mutex> lock(m_portMutex);
      if (m_portUseMap.empty()) {
        m_portUseMap.swap(ports);
      } else {
        for (TELinkweave* f : loaded) {
          if (f->m_usType == ns_utilmib::FIBER_TYPE_VIRTUAL) continue;
          EnterPort(f->GetSrcPort(), f, true);
          EnterPort(f->GetSnkPort(), f, false);
        }
      }
      return 0;
    }
  }
  sorters.clear();
  // Row by row: a record whose id is cached already gives its row to the
  // cached one, so that each id stays once and its port entries stay as they are.
  for (TELinkweave* rec : loaded) {
    bool known = false;
    {
      std::unique_lock<std::shared_mutex> lock(m_fiberLock);
      if (m_fiberVec.empty() || rec->m_iFiberID > m_fiberVec.back()->m_iFiberID) {
        m_fiberVec.push_back(rec);
      } else {
        const auto at = LowerFiber(rec->m_iFiberID);
        if (at != m_fiberVec.end() && (*at)->m_iFiberID == rec->m_iFiberID) {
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
