// The NE record cache and the NE kinds.
#include <algorithm>
#include <vector>

#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberInventAccessIF.h"
#include "TNFiberAdapter.h"

namespace {

// An NE can list several domains, so the kind predicates below do not exclude each other.
bool HasDomain(const TNNEInfo& ne, unsigned long code) {
  return std::find(ne.m_lstDomain.begin(), ne.m_lstDomain.end(), code) != ne.m_lstDomain.end();
}

}  // namespace

// Serves the record from m_neMap or reads it from the host and stores it. Failures are not cached,
// so the next call asks again. It takes m_mutexresource itself and must not be called with that
// mutex held.
unsigned int TNFiberAdapter::GetNE(unsigned long neID, TNNEInfo& ne) {
  {
    ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
    auto it = m_neMap.find(neID);
    if (it != m_neMap.end()) {
      ne = it->second;
      return 0;
    }
  }
  // The host is called without the lock, so a slow query does not block other cache users. Two
  // threads may miss the same NE and both ask; the later one overwrites the entry.
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "[TNFiberAdapter::GetNE]Failed to get the pointer of fiberInvtIf!");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  std::list<TNNEInfo> found;
  const unsigned long rc = itf->GetNeInfo(std::list<unsigned long>{neID}, found);
  if (rc != 0) {
    FiberTrace(1, "[TNFiberAdapter::GetNE]Failed to Get the information of ne: %d,err=%d", static_cast<int>(neID),
               static_cast<int>(rc));
    return static_cast<unsigned int>(rc);
  }
  if (found.empty()) {
    FiberTrace(1, "Failed to Get the information of ne: %d !", static_cast<int>(neID));
    return FIBER_ERR_NE_NOT_EXIST;
  }
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
  m_neMap[neID] = found.front();
  ne = found.front();
  return 0;
}

// Puts the cached records first and the fetched ones after them, so the order of neIDs is not
// kept: for 4, 6, 9 with 6 cached, 6 comes first. On an error nes already holds the cached
// records.
unsigned int TNFiberAdapter::GetNE_Batch(const std::list<unsigned long>& neIDs, std::list<TNNEInfo>& nes) {
  std::list<unsigned long> pending(neIDs);
  {
    ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
    for (auto it = pending.begin(); it != pending.end();) {
      auto cached = m_neMap.find(*it);
      if (cached != m_neMap.end()) {
        nes.push_back(cached->second);
        // erase returns the next element, so the iterator is advanced in just one of the two
        // branches.
        it = pending.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (pending.empty()) return 0;
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "[TNFiberAdapter::GetNE]Failed to get the pointer of fiberInvtIf!");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  std::list<TNNEInfo> found;
  const unsigned long rc = itf->GetNeInfo(pending, found);
  if (rc != 0) {
    FiberTrace(1, "[TNFiberAdapter::GetNE]Failed to Get the information of ne,err=%d", static_cast<int>(rc));
    return static_cast<unsigned int>(rc);
  }
  // An error is raised when none of the pending NEs is found. If some are found the result is 0,
  // and the caller has to compare the IDs to see which are absent.
  if (found.empty()) {
    FiberTrace(1, "Failed to Get the information of ne because of ne not exist!");
    return FIBER_ERR_NE_NOT_EXIST;
  }
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
  for (const TNNEInfo& ne : found) {
    m_neMap[ne.m_ulNeID] = ne;
    nes.push_back(ne);
  }
  return 0;
}

// Unlike GetNE_Batch, it answers in the order of neIDs and repeats duplicates. For 8, 3, 8 with
// nothing cached the host is asked for 3 and 8, and nes receives 8, 3, 8.
unsigned int TNFiberAdapter::BatchGetNE(const std::list<unsigned long>& neIDs, std::list<TNNEInfo>& nes) {
  std::vector<unsigned long> missing;
  for (unsigned long id : neIDs) {
    ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
    if (m_neMap.count(id) == 0) missing.push_back(id);
  }
  // unique removes adjacent duplicates, so the list must be sorted first.
  std::sort(missing.begin(), missing.end());
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
  unsigned int result = 0;
  if (!missing.empty()) {
    FiberInventAccessIF* itf = GetFiberInvtIf();
    if (itf == nullptr) {
      FiberTrace(1, "[TNFiberAdapter::BatchGetNE]Failed to get the pointer of fiberInvtIf!");
      return FIBER_ERR_NO_INVENT_ACCESS;
    }
    std::list<TNNEInfo> found;
    const std::list<unsigned long> asked(missing.begin(), missing.end());
    result = static_cast<unsigned int>(itf->GetNeInfo(asked, found));
    if (result != 0)
      FiberTrace(1, "[TNFiberAdapter::BatchGetNE]Failed to Batch Get the Ne information,err=%d",
                 static_cast<int>(result));
    if (found.size() != asked.size())
      FiberTrace(1, "[TNFiberAdapter::BatchGetNE]Failed to Batch Get the Ne information");
    // Records that came along with an error are kept too; the error itself is still returned at
    // the end.
    if (!found.empty()) {
      ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
      for (const TNNEInfo& ne : found) m_neMap[ne.m_ulNeID] = ne;
    }
  }
  // A second pass over the cache fills nes, so cached and new records are treated alike. Unknown
  // NEs are traced and left out, which can make nes shorter than neIDs.
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
  for (unsigned long id : neIDs) {
    auto it = m_neMap.find(id);
    if (it != m_neMap.end())
      nes.push_back(it->second);
    else
      FiberTrace(1, "[TNFiberAdapter::BatchGetNE]ne is not exist, neid =  %d !", static_cast<int>(id));
  }
  return result;
}

// Replaces the whole record cache. An empty list empties it, whereas BuildNeName keeps its old
// content in that case; if an ID is repeated, the last record wins.
void TNFiberAdapter::BuildNeInfoIndex(const std::list<TNNEInfo>& nes) {
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
  m_neMap.clear();
  for (const TNNEInfo& ne : nes) m_neMap[ne.m_ulNeID] = ne;
}

// Asks the host even if the NE is cached, and also adds an NE that was not cached before. After an
// error the old entry stays.
unsigned int TNFiberAdapter::UpdateNeMap(unsigned long neID) {
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "[TNFiberAdapter::UpdateNeMap]Failed to get the pointer of fiberInvtIf!");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  std::list<TNNEInfo> found;
  const unsigned long rc = itf->GetNeInfo(std::list<unsigned long>{neID}, found);
  if (rc != 0) {
    FiberTrace(1, "[TNFiberAdapter::UpdateNeMap]Failed to Get the information of ne: %d,err=%d", static_cast<int>(neID),
               static_cast<int>(rc));
    return static_cast<unsigned int>(rc);
  }
  // An NE the host does not know is no error here, and its cached record is not removed.
  if (found.empty()) return 0;
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
  m_neMap[neID] = found.front();
  return 0;
}

// False also stands for a failed lookup, so it does not prove that the NE lacks the domain; the
// trace tells the two apart. On a cache miss the call goes to the host.
bool TNFiberAdapter::IsSDHNe(unsigned long neID) {
  TNNEInfo ne;
  if (GetNE(neID, ne) != 0) {
    FiberTrace(1, "[TNFiberAdapter::IsSDHNe]Failed to get the infomation of ne %d", static_cast<int>(neID));
    return false;
  }
  if (!HasDomain(ne, DOMAIN_SDH)) return false;
  FiberTrace(1, "[TNFiberAdapter::IsSDHNe]neiD=%d is DOMAIN_SDH", static_cast<int>(neID));
  return true;
}

bool TNFiberAdapter::IsSonetNe(unsigned long neID) {
  TNNEInfo ne;
  if (GetNE(neID, ne) != 0) {
    FiberTrace(1, "[TNFiberAdapter::IsSonetNe]Failed to get the infomation of ne %d", static_cast<int>(neID));
    return false;
  }
  if (!HasDomain(ne, DOMAIN_SONET)) return false;
  FiberTrace(1, "[TNFiberAdapter::IsSonetNe]neID=%d is DOMAIN_SONET", static_cast<int>(neID));
  return true;
}

// Finds the record by ID first; the overload that takes a TNNEInfo makes the same test without a
// lookup and so cannot fail on one.
bool TNFiberAdapter::IsPTNNe(unsigned long neID) {
  TNNEInfo ne;
  if (GetNE(neID, ne) != 0) {
    FiberTrace(1, "[TNFiberAdapter::IsPTNNe]Failed to get the infomation of ne %d", static_cast<int>(neID));
    return false;
  }
  if (!HasDomain(ne, DOMAIN_PTN)) return false;
  FiberTrace(1, "[TNFiberAdapter::IsPTNNe]ne %d is DOMAIN_PTN", static_cast<int>(neID));
  return true;
}
