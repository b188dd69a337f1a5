// The port record and port-name caches.
#include <algorithm>

#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberInventAccessIF.h"
#include "TNFiberAdapter.h"
#include "VUDOTrace.h"

using ns_utilmib::TNCPPortIndex;

namespace {

// The form ports are looked up in: a shelf of -1 with a slot above 0x10000
// takes the shelf from the slot's upper half.
TNCPPortIndex LookupForm(const TNCPPortIndex& idx) {
  TNCPPortIndex n = idx;
  // Example: shelf -1 with slot 0x20003 becomes shelf 2, slot 3. The test is strict, so slot
  // 0x10000 itself stays whole, and a port with a real shelf number is left alone.
  if (n.m_iShelfID == -1 && n.m_ulSlotID > 0x10000UL) {
    n.m_iShelfID = static_cast<int>(n.m_ulSlotID >> 16);
    n.m_ulSlotID &= 0xFFFFUL;
  }
  return n;
}

}  // namespace

// Looks in the cache first; on a miss it queries the port's whole board and files the records it
// walks through, so neighbouring ports may be answered from memory next time. record is written
// only when 0 is returned. A cached record is returned as it was last fetched, without asking the
// interface again.
unsigned int TNFiberAdapter::GetPort(const TNCPPortIndex& port, TNCPPort& record, bool isVirtualFiber) {
  const TNCPPortIndex key = LookupForm(port);
  // The board is described by the port exactly as the caller passed it; the lookup form serves
  // only for the cache search and for recognising the port among the fetched records.
  const TNCircuitPack board(port.m_ulOneID, port.m_ulNeID, port.m_iShelfID, port.m_ulSlotID, port.m_iSubSlotID);
  const std::string cliName = port.m_strCliName;
  {
    // The lock ends with this block, before the interface call, so a slow query does not hold up
    // other users of the caches. Two threads missing the same port may therefore both query; the
    // later record simply replaces the earlier one.
    ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
    auto it = m_portMap.find(key);
    if (it != m_portMap.end()) {
      record = it->second;
      return 0;
    }
  }
  FiberTrace(1, "[TNFiberAdapter::GetPort]begin!");
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "[TNFiberAdapter::GetPort]Failed to get the pointer of fiberInvtIf!");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  std::list<TNCPPort> ports;
  // The placeholder must be in the list before the query, because the interface receives the same
  // list as its in/out argument.
  if (isVirtualFiber) {
    TNCPPort vf;
    vf.m_iPortType = FIBER_PORT_TYPE_VIRTUAL;
    vf.m_strFDN = "virtualFiber";
    ports.push_back(vf);
  }
  unsigned long rc = 0;
  {
    VUDO_util::TESimpleTimeGuard timer("efficiency analysis: total fiberInvtIf->GetPortList");
    rc = itf->GetPortList(board, std::list<unsigned long>(), ports, cliName);
  }
  if (rc != 0) {
    FiberTrace(1, "[TNFiberAdapter::GetPort]Failed to Get the information of ports,err=%d", static_cast<int>(rc));
    return static_cast<unsigned int>(rc);
  }
  FiberTrace(1, "[TNFiberAdapter::GetPort]end!");
  if (!ports.empty()) {
    ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
    for (const TNCPPort& p : ports) {
      m_portMap[p.m_index] = p;
      // The walk stops at the wanted port: records before it have been cached by now, those after
      // it are not cached by this call.
      if (p.m_index == key) {
        record = p;
        return 0;
      }
    }
  }
  // Reached when the query succeeded but brought no ports, or none whose index equals the lookup
  // form.
  FiberTrace(1,
             "Failed to get the information of port! port:ne %d, shelf %d, slot %d, subslot %d, port %d, cliname %s!",
             static_cast<int>(port.m_ulNeID), port.m_iShelfID, static_cast<int>(port.m_ulSlotID), port.m_iSubSlotID,
             static_cast<int>(port.m_ulPortID), port.m_strCliName.c_str());
  return FIBER_ERR_PORT_NOT_FOUND;
}

// Asks the interface every time and passes the type filter on to it. Its use of the cache is
// one-way: a successful result refreshes the records GetPort reads, a failed one leaves them
// untouched.
unsigned int TNFiberAdapter::GetPortList(const TNCircuitPack& board, const std::list<unsigned long>& portTypes,
                                         std::list<TNCPPort>& ports) {
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "In TNFiberAdapter::GetPortList: Failed to get the pointer of fiberInvtIf");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  const unsigned long rc = itf->GetPortList(board, portTypes, ports, std::string());
  if (rc != 0)
    FiberTrace(1,
               "In TNFiberAdapter::GetPortList: Called GetPortList. result %d. Failed to Get the information of ports!",
               static_cast<int>(rc));
  else
    BuildPortIndex(ports);
  return static_cast<unsigned int>(rc);
}

unsigned int TNFiberAdapter::GetPortList(const std::list<TNCircuitPack>& boards,
                                         const std::list<unsigned long>& portTypes, std::list<TNCPPort>& ports) {
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "In TNFiberAdapter::GetPortList: Failed to get the pointer of fiberInvtIf");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  const unsigned long rc = itf->GetPortList(boards, ports);
  if (rc != 0) {
    FiberTrace(1,
               "In TNFiberAdapter::GetPortList: Called GetPortList. result %d. Failed to Get the information of ports!",
               static_cast<int>(rc));
    return static_cast<unsigned int>(rc);
  }
  // This form of the interface call takes no port types, so the filter is applied here, to the
  // whole list. An empty portTypes means no filter, not an empty result.
  if (!portTypes.empty()) {
    ports.remove_if([&](const TNCPPort& p) {
      // Both sides are compared as signed long, so a negative port type still matches: -1 in the
      // record equals a wanted type that holds -1 converted to unsigned long.
      return std::none_of(portTypes.begin(), portTypes.end(),
                          [&](unsigned long t) { return static_cast<long>(p.m_iPortType) == static_cast<long>(t); });
    });
  }
  // Runs after the filter, so ports of unwanted types are not cached.
  BuildPortIndex(ports);
  return 0;
}

void TNFiberAdapter::BuildPortIndex(const std::list<TNCPPort>& ports) {
  FiberTrace(1, "In TNFiberAdapter::BuildPortIndex portList size %d", static_cast<int>(ports.size()));
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
  // Assignment replaces an older record of the same port, which is how a fresh list updates what
  // GetPort returns. The key is the record's own index, not passed through LookupForm.
  for (const TNCPPort& p : ports) m_portMap[p.m_index] = p;
}

unsigned int TNFiberAdapter::GetPortFiberDir(const TNCPPortIndex& port, unsigned char& dir) {
  // Set before the lookup, so dir is 1 whenever an error code is returned.
  dir = 1;
  TNCPPort record;
  const unsigned int rc = GetPort(port, record, true);
  if (rc == 0) dir = record.m_ucFiberDir;
  return rc;
}

// Unlike GetPortFiberDir, this leaves the output untouched on failure, so the caller must check
// the result before using state. The value comes through GetPort and can be as old as the cached
// record.
unsigned int TNFiberAdapter::GetPortUseState(const TNCPPortIndex& port, unsigned short& state) {
  TNCPPort record;
  const unsigned int rc = GetPort(port, record, true);
  if (rc != 0) {
    FiberTrace(
        1, "[TNFiberAdapter::GetPortUseState]Failed to get the information of port! port:ne %d slot %d port %d,err=%d",
        static_cast<int>(port.m_ulNeID), static_cast<int>(port.m_ulSlotID), static_cast<int>(port.m_ulPortID),
        static_cast<int>(rc));
    return rc;
  }
  state = record.m_usUseState;
  return 0;
}

unsigned int TNFiberAdapter::GetPortName(const std::list<TNCPPortIndex>& ports,
                                         std::map<TNCPPortIndex, TNPortName>& names) {
  std::list<TNCPPortIndex> missing;
  {
    ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
    for (const TNCPPortIndex& p : ports) {
      // The search uses the lookup form, but the answer below is filed under the index as the
      // caller wrote it, so callers find their own keys in names.
      auto it = m_portNameMap.find(LookupForm(p));
      if (it != m_portNameMap.end())
        names[p] = it->second;
      else
        missing.push_back(p);
    }
  }
  // When each name was cached, the interface is not needed at all, and the call succeeds even if
  // it is unavailable.
  if (missing.empty()) return 0;
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "In TNFiberAdapter::GetPortName: Failed to get the pointer of fiberInvtIf");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  std::map<TNCPPortIndex, TNPortName> fetched;
  const unsigned long rc = itf->GetPortName(missing, fetched);
  // A failure does not end the call here: names that did arrive are still handed out and cached,
  // and the code is returned at the end. A caller can thus get an error together with a partly
  // filled map.
  if (rc != 0) FiberTrace(1, "In TNFiberAdapter::GetPortName: Called GetPortName, result: %d", static_cast<int>(rc));
  for (const auto& f : fetched) names.emplace(f.first, f.second);
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
  // emplace keeps a name that another thread cached during the query; this function does not
  // overwrite cached names.
  for (const auto& f : fetched) m_portNameMap.emplace(f.first, f.second);
  return static_cast<unsigned int>(rc);
}

unsigned int TNFiberAdapter::IsSDHPortReg(const TNCPPortIndex& port, bool& isReg) {
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "In TNFiberAdapter::IsSDHPortReg: Failed to get the pointer of fiberInvtIf");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  std::map<TNCPPortIndex, bool> flags;
  const unsigned long rc = itf->IsPortReg(std::list<TNCPPortIndex>{port}, flags);
  if (rc != 0) {
    FiberTrace(1, "In TNFiberAdapter::IsSDHPortReg: Called IsPortReg! result %d", static_cast<int>(rc));
    return static_cast<unsigned int>(rc);
  }
  // The answer is not cached. A port missing from the reply counts as not enabled, while on an
  // error return isReg keeps the caller's value.
  auto it = flags.find(port);
  isReg = it != flags.end() && it->second;
  if (isReg)
    FiberTrace(1, "In TNFiberAdapter::IsSDHPortReg: The port: ne %d slot %d port %d is reg enabled !",
               static_cast<int>(port.m_ulNeID), static_cast<int>(port.m_ulSlotID), static_cast<int>(port.m_ulPortID));
  return 0;
}
