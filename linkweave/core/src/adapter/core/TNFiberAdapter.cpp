// The adapter's class-wide state, its user count, the interface fetch and
// the classification predicates.
#include "TNFiberAdapter.h"

#include <algorithm>

#include "FiberInventAccessIF.h"
#include "ModuleMgr.h"
#include "UtilMibIds.h"

// Number of current users, guarded by m_mutexnum. Init raises it and Release lowers it; the caches
// below live until it drops under 1.
int TNFiberAdapter::m_num = 0;
ACE_Thread_Mutex TNFiberAdapter::m_mutexnum;
// Guards the cache maps. Release takes m_mutexnum first and this one second; code that needs both
// must keep that order, or two threads can deadlock.
ACE_Thread_Mutex TNFiberAdapter::m_mutexresource;
std::map<unsigned long, TNNEInfo> TNFiberAdapter::m_neMap;
std::map<unsigned long, std::string> TNFiberAdapter::m_neNameMap;
std::map<ns_utilmib::TNCPPortIndex, TNCPPort> TNFiberAdapter::m_portMap;
std::map<ns_utilmib::TNCPPortIndex, TNPortName> TNFiberAdapter::m_portNameMap;
std::map<unsigned long, std::map<unsigned long, TNCPInfo>> TNFiberAdapter::m_slotMap;
std::map<unsigned long, bool> TNFiberAdapter::m_syncNeMap;

namespace {

bool HasDomain(const std::list<unsigned long>& domains, unsigned long code) {
  return std::find(domains.begin(), domains.end(), code) != domains.end();
}

}  // namespace

// A negative count, left by more Release than Init calls, restarts at 1, so the new user counts in
// full. From -2, plain counting would give -1 and the next Release would clear caches still in
// use.
void TNFiberAdapter::Init() {
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutexnum);
  if (m_num < 0)
    m_num = 1;
  else
    ++m_num;
}

// The last user empties the caches: after two Init calls the first Release leaves 1 and keeps
// them, the second leaves 0 and clears them. Both locks are held throughout, so no Init can slip
// in between the count and the clearing.
void TNFiberAdapter::Release() {
  ACE_Guard<ACE_Thread_Mutex> num(m_mutexnum);
  ACE_Guard<ACE_Thread_Mutex> res(m_mutexresource);
  --m_num;
  if (m_num < 1) {
    m_portMap.clear();
    m_slotMap.clear();
    m_neMap.clear();
    m_syncNeMap.clear();
    m_portNameMap.clear();
    m_neNameMap.clear();
  }
}

int TNFiberAdapter::UserCount() {
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutexnum);
  return m_num;
}

// The cast gives null when the module returns no interface or one of another type, so callers must
// test the result before use.
FiberInventAccessIF* TNFiberAdapter::GetFiberInvtIf() {
  uint64_t word = FIBER_INVENT_IF_WORD;
  return dynamic_cast<FiberInventAccessIF*>(
      ModuleMgr::Instance()->GetModuleInterface(FIBER_INVENT_MODULE, FIBER_INVENT_IF, &word));
}

// Decided from the ID alone, without a cache lookup or host call. The domain predicates below need
// a record that the caller has already fetched.
bool TNFiberAdapter::IsWDMNe(unsigned long neID) { return ns_utilmib::IsONeID(neID); }
bool TNFiberAdapter::IsPTNNe(const TNNEInfo& ne) { return HasDomain(ne.m_lstDomain, DOMAIN_PTN); }
bool TNFiberAdapter::IsSDHSlot(const TNCPInfo& board) { return HasDomain(board.m_lstDomain, DOMAIN_SDH); }
bool TNFiberAdapter::IsWDMSlot(const TNCPInfo& board) { return HasDomain(board.m_lstDomain, DOMAIN_WDM); }
bool TNFiberAdapter::IsETHSlot(const TNCPInfo& board) { return HasDomain(board.m_lstDomain, DOMAIN_ETH); }
bool TNFiberAdapter::IsIFSlot(const TNCPInfo& board) { return HasDomain(board.m_lstDomain, DOMAIN_QMR); }
bool TNFiberAdapter::IsWDMPort(const TNCPPort& port) {
  return ns_utilmib::GetPortKindOfPort(port.m_index.m_ulPortID) == DOMAIN_WDM;
}
bool TNFiberAdapter::IsETHPort(const TNCPPort& port) {
  return ns_utilmib::GetPortKindOfPort(port.m_index.m_ulPortID) == DOMAIN_ETH;
}

// Fills NE, shelf, slot and port of both ends. The slot is combined with its shelf, while the
// shelf field keeps its own value.
void TNFiberAdapter::GetEdgePoint(PairPort& pair, const ns_utilmib::TELinkweave& fiber) {
  pair.m_srcPort.m_ulNeID = static_cast<unsigned long>(fiber.m_llSrcNeID);
  pair.m_srcPort.m_iShelfID = fiber.m_iSrcShelfID;
  pair.m_srcPort.m_ulSlotID =
      ns_utilmib::GetBigSlotByShelfSlot(fiber.m_iSrcShelfID, static_cast<unsigned long>(fiber.m_llSrcSlotID));
  pair.m_srcPort.m_ulPortID = static_cast<unsigned long>(fiber.m_llSrcPortID);
  pair.m_snkPort.m_ulNeID = static_cast<unsigned long>(fiber.m_llSnkNeID);
  pair.m_snkPort.m_iShelfID = fiber.m_iSnkShelfID;
  pair.m_snkPort.m_ulSlotID =
      ns_utilmib::GetBigSlotByShelfSlot(fiber.m_iSnkShelfID, static_cast<unsigned long>(fiber.m_llSnkSlotID));
  pair.m_snkPort.m_ulPortID = static_cast<unsigned long>(fiber.m_llSnkPortID);
}
