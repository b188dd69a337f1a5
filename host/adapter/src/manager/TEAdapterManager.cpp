/*
 * Keeps the links between messages sent on (sinks) and the messages they came from (sources),
 * along with the table of protocol adapters. One map leads from a sink to its source, a second
 * from a source back to its sinks, and a third holds the info of a source; one recursive lock
 * covers all three, while adapters have their own mutex. The two link maps must change together,
 * and their removed nodes are kept as spares for later inserts.
 */
#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "ZetoAdapter.h"

namespace {

// More holds than any thread takes of the map lock: the bound of a full release.
constexpr int kMaxMapLockNesting = 1 << 16;
std::atomic<TEAdapterManager*> g_manager{nullptr};
std::mutex g_managerMutex;
}  // namespace

unsigned long ZetoProtocolAdapter::RequireMessageSerial() {
  std::lock_guard<std::mutex> lock(m_serialMutex);
  // Zero is never handed out: when the counter wraps from its largest value to 0, the second
  // increment makes it 1.
  if (++m_ulSerialNO == 0) ++m_ulSerialNO;
  return m_ulSerialNO;
}

TEAdapterManager* TEAdapterManager::Instance() {
  // Pairs with the release store below: a thread that sees the pointer also sees the finished
  // object, without taking the mutex.
  TEAdapterManager* m = g_manager.load(std::memory_order_acquire);
  if (m != nullptr) return m;
  std::lock_guard<std::mutex> lock(g_managerMutex);
  // Looked at again because another thread may have created the manager while this one waited for
  // the mutex.
  m = g_manager.load(std::memory_order_relaxed);
  if (m == nullptr) {
    m = new TEAdapterManager();
    g_manager.store(m, std::memory_order_release);
  }
  return m;
}

void TEAdapterManager::Destroy() {
  std::lock_guard<std::mutex> lock(g_managerMutex);
  // Pointers from earlier Instance calls dangle after this, and a later Instance call builds a
  // new, empty manager.
  delete g_manager.exchange(nullptr);
}

TEAdapterManager::~TEAdapterManager() {
  for (auto& e : m_adapters)
    if (e.second.owned) delete e.second.adapter;
}

// On -1 (null adapter, or an id already in use) nothing is stored, and the adapter stays the
// caller's even if `owned` is true.
int TEAdapterManager::RegisterProtocolAdapter(unsigned long id, ZetoProtocolAdapter* adapter, bool owned) {
  if (adapter == nullptr) return -1;
  std::lock_guard<std::mutex> lock(m_adapterMutex);
  if (!m_adapters.emplace(id, AdapterEntry{adapter, owned}).second) return -1;
  return 0;
}

int TEAdapterManager::UnRegisterProtocolAdapter(unsigned long id) {
  AdapterEntry e{nullptr, false};
  {
    std::lock_guard<std::mutex> lock(m_adapterMutex);
    auto it = m_adapters.find(id);
    if (it == m_adapters.end()) return -1;
    e = it->second;
    m_adapters.erase(it);
  }
  // Deleted after the lock is released, so an adapter's destructor can call the adapter methods
  // here without deadlock.
  if (e.owned) delete e.adapter;
  return 0;
}

ZetoProtocolAdapter* TEAdapterManager::GetProtocolAdapter(unsigned long id) {
  std::lock_guard<std::mutex> lock(m_adapterMutex);
  auto it = m_adapters.find(id);
  return it == m_adapters.end() ? nullptr : it->second.adapter;
}

bool TEAdapterManager::InsertToUnitMap(const TEMessageUnit& sink, const TEMessageUnit& source) {
  ACE_Guard<ACE_Recursive_Thread_Mutex> g(m_msgMapMtx);
  if (m_spareUnits.empty()) {
    if (!m_unitMap.emplace(sink, source).second) return false;
  } else {
    // Reusing a removed node saves an allocation; its key may be rewritten only while it is
    // outside the map.
    UnitNode node = std::move(m_spareUnits.back());
    m_spareUnits.pop_back();
    node.key() = sink;
    node.mapped() = source;
    auto r = m_unitMap.insert(std::move(node));
    if (!r.inserted) {
      // The sink is already linked: the map keeps the old link and hands the node back, which
      // becomes a spare again.
      KeepSpare(std::move(r.node));
      return false;
    }
  }
  auto of = m_sinksOf.find(source);
  if (of == m_sinksOf.end()) {
    if (m_spareSinks.empty()) {
      of = m_sinksOf.emplace(source, std::vector<TEMessageUnit>()).first;
    } else {
      SinksNode node = std::move(m_spareSinks.back());
      m_spareSinks.pop_back();
      node.key() = source;
      // A node kept by UnRegisterSourceMessage still lists its former sinks, which would otherwise
      // pass to the new source.
      node.mapped().clear();
      of = m_sinksOf.insert(std::move(node)).position;
    }
  }
  of->second.push_back(sink);
  return true;
}

void TEAdapterManager::KeepSpare(UnitNode node) {
  // Beyond the limit the node is simply freed when the parameter goes out of scope.
  if (m_spareUnits.size() >= kSpareEntries) return;
  if (m_spareUnits.capacity() == 0) m_spareUnits.reserve(kSpareEntries);
  m_spareUnits.push_back(std::move(node));
}

void TEAdapterManager::KeepSpare(SinksNode node) {
  if (m_spareSinks.size() >= kSpareEntries) return;
  if (m_spareSinks.capacity() == 0) m_spareSinks.reserve(kSpareEntries);
  m_spareSinks.push_back(std::move(node));
}

// The caller holds m_msgMapMtx and passes a valid iterator, which is dead afterwards.
void TEAdapterManager::EraseSink(std::map<TEMessageUnit, TEMessageUnit>::iterator it) {
  auto of = m_sinksOf.find(it->second);
  if (of != m_sinksOf.end()) {
    std::vector<TEMessageUnit>& sinks = of->second;
    auto at = std::find(sinks.begin(), sinks.end(), it->first);
    if (at != sinks.end()) {
      *at = sinks.back();
      sinks.pop_back();
    }
    // A source without sinks keeps no entry, so the reverse map does not fill with empty lists.
    if (sinks.empty()) KeepSpare(m_sinksOf.extract(of));
  }
  // Comes last because the steps above still read the sink and source through `it`.
  KeepSpare(m_unitMap.extract(it));
}

TEMessageUnit TEAdapterManager::FindSrcMsgUnit(const TEMessageUnit& sink, bool& found) {
  ACE_Guard<ACE_Recursive_Thread_Mutex> g(m_msgMapMtx);
  auto it = m_unitMap.find(sink);
  found = it != m_unitMap.end();
  return found ? it->second : TEMessageUnit();
}

bool TEAdapterManager::EraseFromUnitMap(const TEMessageUnit& sink) {
  ACE_Guard<ACE_Recursive_Thread_Mutex> g(m_msgMapMtx);
  auto it = m_unitMap.find(sink);
  if (it == m_unitMap.end()) return false;
  EraseSink(it);
  return true;
}

bool TEAdapterManager::InsertToInfoMap(const TEMessageUnit& source, const TEMessageInfo& info) {
  ACE_Guard<ACE_Recursive_Thread_Mutex> g(m_msgMapMtx);
  return m_infoMap.emplace(source, info).second;
}

// The pointer leads into the map: it survives changes to other entries but not the erasure of its
// own. The lock covers only the lookup, so a caller sharing the entry with other threads must hold
// m_msgMapMtx while using it.
TEMessageInfo* TEAdapterManager::FindSrcMsgInfo(const TEMessageUnit& source, bool& found) {
  ACE_Guard<ACE_Recursive_Thread_Mutex> g(m_msgMapMtx);
  auto it = m_infoMap.find(source);
  found = it != m_infoMap.end();
  return found ? &it->second : nullptr;
}

bool TEAdapterManager::EraseFromInfoMap(const TEMessageUnit& source) {
  ACE_Guard<ACE_Recursive_Thread_Mutex> g(m_msgMapMtx);
  return m_infoMap.erase(source) != 0;
}

void TEAdapterManager::UnRegisterSourceMessage(const TEMessageUnit& source) {
  ACE_Guard<ACE_Recursive_Thread_Mutex> g(m_msgMapMtx);
  m_infoMap.erase(source);
  auto of = m_sinksOf.find(source);
  if (of == m_sinksOf.end()) return;
  for (const TEMessageUnit& sink : of->second) {
    auto it = m_unitMap.find(sink);
    // Extracted directly, not through EraseSink, which would change the sink list this loop is
    // walking.
    if (it != m_unitMap.end()) KeepSpare(m_unitMap.extract(it));
  }
  KeepSpare(m_sinksOf.extract(of));
}

bool TEAdapterManager::FirstSinkOf(const TEMessageUnit& source, TEMessageUnit& sink) {
  ACE_Guard<ACE_Recursive_Thread_Mutex> g(m_msgMapMtx);
  auto of = m_sinksOf.find(source);
  if (of == m_sinksOf.end() || of->second.empty()) return false;
  sink = of->second.front();
  return true;
}

void TEAdapterManager::UnRegisterSinkMessage(const TEMessageUnit& sink) {
  ACE_Guard<ACE_Recursive_Thread_Mutex> g(m_msgMapMtx);
  auto it = m_unitMap.find(sink);
  if (it == m_unitMap.end()) return;
  // Looked up before EraseSink, which removes the link that names the source. The info entry
  // itself stays, even after its last sink.
  auto info = m_infoMap.find(it->second);
  if (info != m_infoMap.end()) info->second.DeleteSinkMessage(sink);
  EraseSink(it);
}

// Returns how many holds were given up, for AcquireMsgMapMtx to restore: a thread three levels
// deep gets 3 and must acquire three times before its outer guards unwind. Other threads may
// change the maps in between, so iterators and info pointers must be looked up again.
int TEAdapterManager::ReleaseMsgMapMtxFully() {
  // The native recursive mutex does not tell its nesting level (-1): it is
  // released until it is no longer this thread's.
  int n = 0;
  while (n < kMaxMapLockNesting && m_msgMapMtx.release() == 0) ++n;
  return n;
}

void TEAdapterManager::AcquireMsgMapMtx(int times) {
  for (int i = 0; i < times; ++i) m_msgMapMtx.acquire();
}

size_t TEAdapterManager::UnitMapSize() {
  ACE_Guard<ACE_Recursive_Thread_Mutex> g(m_msgMapMtx);
  return m_unitMap.size();
}

size_t TEAdapterManager::InfoMapSize() {
  ACE_Guard<ACE_Recursive_Thread_Mutex> g(m_msgMapMtx);
  return m_infoMap.size();
}
