// Loading the fibre cache from the inventory database.
#include <algorithm>
#include <list>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberLookups.h"
#include "FiberPipeDBAccess.h"
#include "PlinthDb.h"
#include "PlinthMemory.h"
#include "SDHDataManager.h"

using ns_utilmib::TELinkweave;

namespace {

// A record in the cache's own memory, made from a row read.
TELinkweave* NewRecord(TELinkweave&& row) {
  void* mem = Plinth::Malloc(sizeof(TELinkweave));
  if (mem == nullptr) return nullptr;
  return new (mem) TELinkweave(std::move(row));
}

// One end of a fibre, in the order of the rows (seq): every source end goes
// to the source-port index, every end of a fibre that is not virtual to the
// port-use map. The port's numbers are copied for sorting (the CLI name is
// asked of the record only between equal numbers), its index made only when
// it enters a map.
struct PortEvent {
  unsigned long one, ne, slot, port;
  int shelf, subSlot;
  TELinkweave* fiber;
  uint32_t seq;
  int32_t fiberId;
  bool source;
  bool virtualFiber;
  bool bidirectional;

  const std::string& Cli() const { return source ? fiber->m_strSrcCliName : fiber->m_strSnkCliName; }
  ns_utilmib::TNCPPortIndex Port() const { return source ? fiber->GetSrcPort() : fiber->GetSnkPort(); }
  // Asks for the record's port fields ahead of Port(): the ends are visited
  // in port order, the records lie in row order.
  void Prefetch() const {
    __builtin_prefetch(source ? static_cast<const void*>(&fiber->m_llSrcOneID) : &fiber->m_llSnkOneID);
    __builtin_prefetch(source ? &fiber->m_strSrcCliName : &fiber->m_strSnkCliName);
  }
};

// The end's port numbers as TELinkweave::GetSrcPort / GetSnkPort make them.
PortEvent EndOf(TELinkweave* f, uint32_t seq, bool source, bool isVirtual) {
  const bool both = f->m_ucDirection == 1 || f->m_ucDirection == 3;
  if (source)
    return PortEvent{static_cast<unsigned long>(f->m_llSrcOneID), static_cast<unsigned long>(f->m_llSrcNeID),
                     static_cast<unsigned long>(f->m_llSrcSlotID), static_cast<unsigned long>(f->m_llSrcPortID),
                     f->m_iSrcShelfID, f->m_iSrcSubSlotID, f, seq, f->m_iFiberID, true, isVirtual, both};
  return PortEvent{static_cast<unsigned long>(f->m_llSnkOneID), static_cast<unsigned long>(f->m_llSnkNeID),
                   static_cast<unsigned long>(f->m_llSnkSlotID), static_cast<unsigned long>(f->m_llSnkPortID),
                   f->m_iSnkShelfID, f->m_iSnkSubSlotID, f, seq, f->m_iFiberID, false, isVirtual, both};
}

constexpr ptrdiff_t kAhead = 16;  // ends asked for ahead of their turn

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

// The entries of `upper`, every key above those of `lower`, moved to the end
// of `lower`: no entry is made anew and none is looked for.
template <class Tree>
void Append(Tree& lower, Tree& upper) {
  while (!upper.empty()) lower.insert(lower.end(), upper.extract(upper.begin()));
}

// f(from, to) over [0, n) in up to four parts of at least `grain` side by side.
template <class F>
void InParts(size_t n, size_t grain, F f) {
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t parts = std::max<size_t>(1, std::min<size_t>({4, cores, n / grain}));
  std::vector<std::thread> others;
  const size_t step = (n + parts - 1) / parts;
  for (size_t p = 1; p < parts; ++p) {
    const size_t from = std::min(n, p * step), to = std::min(n, (p + 1) * step);
    others.emplace_back([&f, from, to] { f(from, to); });
  }
  f(0, std::min(n, step));
  for (std::thread& t : others) t.join();
}

// The native-id map of records in row order: the last record of an id
// stands, as when they are entered one by one.
void BuildNativeIds(const std::vector<TELinkweave*>& loaded, NativeIdMap& out) {
  std::vector<std::pair<std::string, uint32_t>> natives;
  natives.reserve(loaded.size());
  for (size_t i = 0; i < loaded.size(); ++i) natives.emplace_back(loaded[i]->GetNativeID(), static_cast<uint32_t>(i));
  std::sort(natives.begin(), natives.end());
  for (size_t i = 0; i < natives.size(); ++i)
    if (i + 1 == natives.size() || natives[i + 1].first != natives[i].first)
      out.emplace_hint(out.end(), std::move(natives[i].first), loaded[natives[i].second]);
}

// The source-port index from the ends sorted by port and row: equal ports
// keep the order of the rows, as a multimap keeps what is entered one by one.
typedef std::vector<PortEvent>::const_iterator EventIt;
void BuildSrcPorts(EventIt from, EventIt to, SrcPortIndex& out) {
  for (EventIt e = from; e != to; ++e) {
    if (to - e > kAhead) e[kAhead].Prefetch();
    if (e->source) out.emplace_hint(out.end(), e->Port(), e->fiberId);
  }
}

// The port-use map from the ends sorted by port and row: each port's ends in
// row order make its entry as EnterPort makes it one end after the other.
void BuildPortUse(EventIt from, EventIt to, PortUseMap& out) {
  for (EventIt i = from; i != to;) {
    PortUseInfo use;
    bool any = false;
    EventIt j = i;
    for (; j != to && (j == i || ComparePorts(*i, *j) == 0); ++j) {
      if (to - j > kAhead) j[kAhead].Prefetch();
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
    if (any) out.emplace_hint(out.end(), i->Port(), use);
    i = j;
  }
}

// Every fibre, in id order, as a record of the cache's memory. The rows are
// streamed from the server and made into records a batch at a time: neither
// the whole result nor all the rows are ever held next to the records, and
// each batch mostly takes the memory the one before gave back. On a failure
// the records made so far stay in `loaded` for the caller to free.
uint32_t ReadRecords(std::vector<TELinkweave*>& loaded) {
  constexpr size_t kBatch = 4096;
  try {
    dao::CSqlSession session("InventoryDB");
    dao::CCursorTable cursor;
    cursor.StreamRows();
    impl_dao::CSqlSession_Impl::Select(session, "TNFiberDBAccessDAO::ExcuteSQLByCondition__ExecSql__branch_0",
                                       dao::no_param, cursor);
    if (Plinth::GetDBErrCode(cursor, "") != 0) return FIBER_ERR_DB;
    std::list<TELinkweave> rows;
    size_t got = 0;
    do {
      got = TNFiberDBAccess::ReadFiberRows(cursor, rows, kBatch);
      while (!rows.empty()) {
        TELinkweave* rec = NewRecord(std::move(rows.front()));
        if (rec == nullptr) {
          FiberTrace(1, "Alloc Mem failed for fiber ID %d.", rows.front().m_iFiberID);
          return FIBER_ERR_NO_INVENT_ACCESS;
        }
        rows.pop_front();
        loaded.push_back(rec);
      }
    } while (got == kBatch);
    // A failure while the rows came in ends them: none of them is kept.
    if (Plinth::GetDBErrCode(cursor, "") != 0) return FIBER_ERR_DB;
    return 0;
  } catch (...) {
    return FIBER_ERR_DB;
  }
}

}  // namespace

// The rows are read as the server hands them over and become records at
// once. Into an empty cache (the usual case) the indexes are then built from
// sorted runs, each a linear fill, instead of a million look-ups in trees of
// a million entries; what is found cached already (a fibre entered during the
// load, a row read twice) takes the row by row way, with the same outcome.
uint32_t SDHDataManager::LoadALLFibers() {
  ClearPortIndex();
  {
    std::unique_lock<std::shared_mutex> lock(m_fiberLock);
    for (TELinkweave* f : m_fiberVec) FreeFiber(f);
    m_fiberVec.clear();
    m_nativeIdMap.clear();
    m_srcPortIndex.clear();
  }
  std::vector<TELinkweave*> loaded;
  const uint32_t rc = ReadRecords(loaded);
  if (rc != 0) {
    for (TELinkweave* f : loaded) FreeFiber(f);
    FiberTrace(1, "load all fibers failed: %d", static_cast<int>(rc));
    return rc;
  }
  bool ascending = true;
  for (size_t i = 1; i < loaded.size() && ascending; ++i)
    ascending = loaded[i - 1]->m_iFiberID < loaded[i]->m_iFiberID;
  if (ascending) {
    // The three indexes are built side by side, off the locks, and swapped
    // in when the cache is still as the load left it.
    NativeIdMap natives;
    SrcPortIndex sources;
    PortUseMap ports;
    std::thread nativeBuilder([&] { BuildNativeIds(loaded, natives); });
    // Two ends a record; a virtual fibre's sink end is entered nowhere.
    std::vector<PortEvent> events(2 * loaded.size());
    InParts(loaded.size(), 8192, [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) {
        TELinkweave* rec = loaded[i];
        const bool isVirtual = rec->m_usType == ns_utilmib::FIBER_TYPE_VIRTUAL;
        const uint32_t seq = static_cast<uint32_t>(2 * i);
        events[2 * i] = EndOf(rec, seq, true, isVirtual);
        events[2 * i + 1] = EndOf(rec, seq + 1, false, isVirtual);
      }
    });
    const auto byPortAndRow = [](const PortEvent& a, const PortEvent& b) { return ByPortAndRow(a, b); };
    // Sorted in four quarters side by side, merged in two rounds.
    {
      const size_t n = events.size();
      const auto at = [&](size_t q) { return events.begin() + static_cast<std::ptrdiff_t>(n * q / 4); };
      InParts(4, 1, [&](size_t from, size_t to) {
        for (size_t q = from; q < to; ++q) std::sort(at(q), at(q + 1), byPortAndRow);
      });
      std::thread upper([&] { std::inplace_merge(at(2), at(3), at(4), byPortAndRow); });
      std::inplace_merge(at(0), at(1), at(2), byPortAndRow);
      upper.join();
      std::inplace_merge(at(0), at(2), at(4), byPortAndRow);
    }
    // Both port indexes in two halves each (split between two ports), side by
    // side; the upper halves' entries then move to the end of the lower ones
    // as they are, each placed at once.
    size_t split = events.size() / 2;
    while (split > 0 && split < events.size() && ComparePorts(events[split - 1], events[split]) == 0) ++split;
    const EventIt mid = events.cbegin() + static_cast<std::ptrdiff_t>(split);
    SrcPortIndex upperSources;
    PortUseMap upperPorts;
    {
      std::thread lowSources([&] { BuildSrcPorts(events.cbegin(), mid, sources); });
      std::thread highSources([&] { BuildSrcPorts(mid, events.cend(), upperSources); });
      std::thread highPorts([&] { BuildPortUse(mid, events.cend(), upperPorts); });
      BuildPortUse(events.cbegin(), mid, ports);
      highPorts.join();
      lowSources.join();
      highSources.join();
    }
    std::thread sourceJoin([&] { Append(sources, upperSources); });
    Append(ports, upperPorts);
    sourceJoin.join();
    nativeBuilder.join();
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
        for (const PortEvent& e : events)
          if (!e.virtualFiber) EnterPort(e.Port(), e.fiber, e.source);
      }
      return 0;
    }
  }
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
