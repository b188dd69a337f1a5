// Whether NEs keep fibres of their own: fibre synchronisation (asked every
// time) and fibres created on the NE side (cached, negative answers too).
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberInventAccessIF.h"
#include "TNFiberAdapter.h"

// Answers two yes/no questions about a single NE by sending the inventory interface a one-element
// list and reading that NE's entry from the returned map. The synchronisation question goes to the
// interface on each call, except for ids in the exempt range, which return 0 with the caller's
// flag left as it was. The NE-side fibre question tries m_syncNeMap first and files a successful
// reply there. m_mutexresource guards that map and is released while the interface is queried.
unsigned int TNFiberAdapter::IsNeSupportFiberSync(unsigned long neID, bool& supported) {
  if (neID >= FIBER_SYNC_EXEMPT_FIRST && neID <= FIBER_SYNC_EXEMPT_LAST) return 0;
  supported = false;
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(3, "[TNFiberAdapter::IsNeSupportFiberSync]Failed to get the pointer of fiberInvtIf");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  std::map<unsigned long, bool> flags;
  const unsigned long rc = itf->IsNeSupportFiberSync(std::list<unsigned long>{neID}, flags);
  if (rc != 0) {
    FiberTrace(3, "[TNFiberAdapter::IsNeSupportFiberSync]]Call IsNeSupportFiberSync,neID:%d,result:%d",
               static_cast<int>(neID), static_cast<int>(rc));
    return static_cast<unsigned int>(rc);
  }
  auto it = flags.find(neID);
  supported = it != flags.end() && it->second;
  return 0;
}

bool TNFiberAdapter::IsSupportCSFiber(unsigned long neID) {
  {
    ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
    auto it = m_syncNeMap.find(neID);
    if (it != m_syncNeMap.end()) return it->second;
  }
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "In TNFiberAdapter::IsSupportCSFiber: Failed to get the pointer of fiberInvtIf! return false");
    return false;
  }
  std::map<unsigned long, bool> flags;
  const unsigned long rc = itf->IsSupportCSFiber(std::list<unsigned long>{neID}, flags);
  if (rc != 0) {
    FiberTrace(1,
               "In TNFiberAdapter::IsSupportCSFiber: Failed to get the information of ne %d. result: %d, return false",
               static_cast<int>(neID), static_cast<int>(rc));
    return false;
  }
  // If the reply has no entry for this NE, emplace adds one as false, so the absence is cached as
  // well; an entry already present keeps its value. The failure exits above cache nothing, so the
  // next call asks again.
  const bool answer = flags.emplace(neID, false).first->second;
  AddSupportCSFiber(flags);
  return answer;
}

void TNFiberAdapter::AddSupportCSFiber(const std::map<unsigned long, bool>& flags) {
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
  for (const auto& f : flags) m_syncNeMap.emplace(f.first, f.second);
}
