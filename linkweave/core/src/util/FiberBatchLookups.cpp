// The per-batch table of NE owners and virtual NE types.

#include "FiberBatchLookups.h"

#include <mutex>

#include "NEP.h"
#include "TNFiberAdapter.h"
#include "ZetoClock.h"

namespace {

thread_local FiberBatchLookups* t_current = nullptr;

// Answers kept across batches, each with the time it was given.
template <class Key, class Value>
class Remembered {
 public:
  bool Find(const Key& key, Value& value) {
    const zeto::Clock::time_point now = zeto::GetClock().Now();
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_map.find(key);
    if (it == m_map.end()) return false;
    if (now - it->second.first > Lifetime()) {
      m_map.erase(it);
      return false;
    }
    value = it->second.second;
    return true;
  }
  void Keep(const Key& key, const Value& value) {
    const zeto::Clock::time_point now = zeto::GetClock().Now();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_map.size() >= FiberBatchLookups::kRememberedMax && m_map.find(key) == m_map.end()) {
      for (auto it = m_map.begin(); it != m_map.end();)
        it = now - it->second.first > Lifetime() ? m_map.erase(it) : std::next(it);
      if (m_map.size() >= FiberBatchLookups::kRememberedMax) m_map.clear();
    }
    m_map[key] = std::make_pair(now, value);
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_map.clear();
  }

 private:
  static std::chrono::milliseconds Lifetime() { return std::chrono::milliseconds(FiberBatchLookups::kRememberForMs); }
  std::mutex m_mutex;
  std::map<Key, std::pair<zeto::Clock::time_point, Value>> m_map;
};

Remembered<uint64_t, CProcID>& RememberedOwners() {
  static Remembered<uint64_t, CProcID> owners;
  return owners;
}

Remembered<unsigned long, bool>& RememberedFiberSync() {
  static Remembered<unsigned long, bool> flags;
  return flags;
}

}  // namespace

void FiberBatchLookups::Forget() {
  RememberedOwners().Clear();
  RememberedFiberSync().Clear();
}

FiberBatchLookups::FiberBatchLookups() {
  if (t_current != nullptr) return;
  t_current = this;
  m_active = true;
}

FiberBatchLookups::~FiberBatchLookups() {
  if (m_active) t_current = nullptr;
}

FiberBatchLookups* FiberBatchLookups::Current() { return t_current; }

int FiberBatchLookups::DevOwner(CProcID& owner, uint64_t neId) {
  FiberBatchLookups* table = t_current;
  if (table == nullptr) return NEP::GetDevOwner(owner, neId);
  auto it = table->m_owners.find(neId);
  if (it == table->m_owners.end()) {
    CProcID found;
    int rc = 0;
    if (!RememberedOwners().Find(neId, found)) {
      rc = NEP::GetDevOwner(found, neId);
      ++table->m_ownerQueries;
      if (rc == 0) RememberedOwners().Keep(neId, found);
    }
    it = table->m_owners.emplace(neId, std::make_pair(rc, found)).first;
  }
  owner = it->second.second;
  return it->second.first;
}

unsigned int FiberBatchLookups::FiberSyncFlags(const std::list<unsigned long>& neIds,
                                               std::map<unsigned long, bool>& flags) {
  std::list<unsigned long> asked;
  for (unsigned long ne : neIds) {
    bool flag = false;
    if (RememberedFiberSync().Find(ne, flag))
      flags[ne] = flag;
    else
      asked.push_back(ne);
  }
  if (asked.empty()) return 0;
  std::map<unsigned long, bool> answered;
  const unsigned int rc = TNFiberAdapter::IsNeSupportFiberSync(asked, answered);
  if (rc != 0) return rc;
  for (const auto& [ne, flag] : answered) {
    RememberedFiberSync().Keep(ne, flag);
    flags[ne] = flag;
  }
  return 0;
}

bool FiberBatchLookups::FindVirtualNeTypes(uint32_t& rc, std::vector<int>& types) const {
  if (!m_haveVirtualTypes) return false;
  rc = m_virtualTypesRc;
  types = m_virtualTypes;
  return true;
}

void FiberBatchLookups::KeepVirtualNeTypes(uint32_t rc, const std::vector<int>& types) {
  m_haveVirtualTypes = true;
  m_virtualTypesRc = rc;
  m_virtualTypes = types;
}
