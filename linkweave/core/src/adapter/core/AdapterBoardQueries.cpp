// Board, sub-board, NE and ONE queries of the adapter, the id-to-name rows
// of NEs, boards and ports, and the port type.
#include <vector>

#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberInventAccessIF.h"
#include "TNFiberAdapter.h"

using ns_utilmib::TNCPPortIndex;
using ns_utilmib::TNSubSlotIndex;

namespace {

constexpr int kAllShelves = 0x7FFFFFFF;

// What follows the first "-" of a sub-board name; the name when it has none.
std::string AfterFirstDash(const std::string& text) {
  // Only the first dash counts: "3-ABC" gives "ABC", "A-B-C" gives "B-C" and "X-" gives an empty
  // text.
  const size_t p = text.find('-');
  return p == std::string::npos ? text : text.substr(p + 1);
}

// Converts the signed ids of a fibre record to the unsigned ones of the key in one place, so both
// ends are built alike.
TNSubSlotIndex SubSlotKey(long one, long ne, int shelf, long slot, int subSlot) {
  return TNSubSlotIndex(static_cast<unsigned long>(one), static_cast<unsigned long>(ne), shelf,
                        static_cast<unsigned long>(slot), subSlot);
}

}  // namespace

// Reads the boards of many NEs in one call. The map is handed to the inventory as it came in and
// is not cleared here; on a failure the code is returned and the map stays as the inventory left
// it.
unsigned int TNFiberAdapter::GetCPInfo(const std::list<unsigned long>& neIDs,
                                       std::map<TNCircuitPack, TNCPInfo>& boards) {
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "[TNFiberAdapter::GetCPInfo]Failed to get the pointer of fiberInvtIf!");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  std::vector<TNCircuitPack> keys;
  keys.reserve(neIDs.size());
  // The key names an NE and no particular board: kAllShelves, slot 0 and sub-slot -1 take the
  // place of a position.
  for (unsigned long ne : neIDs) keys.emplace_back(0, ne, kAllShelves, 0, -1);
  const unsigned long rc = itf->GetCPInfo(keys, boards);
  if (rc != 0)
    FiberTrace(1, "[TNFiberAdapter::GetCPInfo]Call fiberInvtIf->GetCPInfo failed! error %d", static_cast<int>(rc));
  return static_cast<unsigned int>(rc);
}

unsigned int TNFiberAdapter::GetCPInfo(unsigned long neID, std::map<TNCircuitPack, TNCPInfo>& boards) {
  return GetCPInfo(std::list<unsigned long>{neID}, boards);
}

// Reads one board straight from the inventory, without the cache that GetCP uses. board is written
// only when a row matches NE, shelf and slot.
unsigned int TNFiberAdapter::GetCPInfo(unsigned long neID, int shelf, unsigned long slot, TNCPInfo& board) {
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "[TNFiberAdapter::GetCPInfo]Failed to get the pointer of fiberInvtIf!");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  // A combined slot number is reduced to its low 16 bits: 0x20005 becomes 5. Values up to and
  // including 0x10000 pass unchanged. The upper part is dropped, not turned into a shelf, so the
  // shelf must come from the caller.
  const unsigned long asked = slot > 0x10000UL ? (slot & 0xFFFFUL) : slot;
  std::vector<TNCircuitPack> keys{TNCircuitPack(0, neID, shelf, asked, -1)};
  std::list<TNCPInfo> found;
  const unsigned long rc = itf->GetCPInfo(keys, found);
  if (rc != 0) {
    FiberTrace(1, "[TNFiberAdapter::GetCPInfo]Call fiberInvtIf->GetCPInfo failed! error %d", static_cast<int>(rc));
    return static_cast<unsigned int>(rc);
  }
  // The rows are checked against the reduced slot, because that is what the request carried;
  // comparing with slot would miss every board asked for by a combined number.
  for (const TNCPInfo& b : found) {
    if (b.m_ulNeID == neID && b.m_iShelfID == shelf && b.m_ulSlotID == asked) {
      board = b;
      return 0;
    }
  }
  FiberTrace(1, "[TNFiberAdapter::GetCPInfo]Failed to get the information of slot! slot:ne %d shelf %d slot %d !",
             static_cast<int>(neID), shelf, static_cast<int>(slot));
  return FIBER_ERR_BOARD_NOT_FOUND;
}

// Looks the board up through GetCPInfo, so each call reads the inventory, and leaves the domain
// decision to the overload that takes a board. The flag is false on an error, so the return code
// has to be checked as well.
unsigned int TNFiberAdapter::IsWDMSlot(unsigned long neID, int shelf, unsigned long slot, bool& isWDM) {
  isWDM = false;
  TNCPInfo board;
  const unsigned int rc = GetCPInfo(neID, shelf, slot, board);
  if (rc != 0) {
    FiberTrace(1, "In TNFiberAdapter::IsWDMSlot: Failed to get the information of slot! slot:ne %d slot %d !",
               static_cast<int>(neID), static_cast<int>(slot));
    return rc;
  }
  if (IsWDMSlot(board)) {
    FiberTrace(1, "In TNFiberAdapter::IsWDMSlot: The slot: ne %d slot %d is in DOMAIN_WDM !", static_cast<int>(neID),
               static_cast<int>(slot));
    isWDM = true;
  }
  return 0;
}

// The map is input and output at once: the caller puts in the sub-slots as keys and gets the names
// as values.
unsigned int TNFiberAdapter::GetSubSlotName(std::map<TNSubSlotIndex, std::string>& names) {
  if (names.empty()) return 0;
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "TNFiberAdapter::GetSubSlotName: Failed to get the pointer of fiberInvtIf");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  const unsigned long rc = itf->GetSubSlotName(names);
  if (rc != 0) FiberTrace(1, "TNFiberAdapter::GetSubSlotName error = %d!", static_cast<int>(rc));
  // Cuts every name, also after a failed call, when the values may be just what the caller put in.
  // Each pass removes one more piece: "1-A-B" becomes "A-B" and, if the same text came through
  // again, "B".
  for (auto& n : names) n.second = AfterFirstDash(n.second);
  return static_cast<unsigned int>(rc);
}

// Collects the sub-slots of both ends of all fibres, asks for their names in one call and then
// writes them back. Fibres that share a sub-board share one key in the map.
unsigned int TNFiberAdapter::GetSubSlotName(std::list<ns_utilmib::TELinkweave>& fibers) {
  if (fibers.empty()) return 0;
  std::map<TNSubSlotIndex, std::string> names;
  // The sub-slot is taken from the port id, not from the fibre's m_iSrcSubSlotID. Both passes over
  // the list must use these same functions, or the names would not be found again.
  auto srcKey = [](const ns_utilmib::TELinkweave& f) {
    return SubSlotKey(f.m_llSrcOneID, f.m_llSrcNeID, f.m_iSrcShelfID, f.m_llSrcSlotID,
                      ns_utilmib::GetSubSlotOfPort(static_cast<unsigned long>(f.m_llSrcPortID)));
  };
  auto snkKey = [](const ns_utilmib::TELinkweave& f) {
    return SubSlotKey(f.m_llSnkOneID, f.m_llSnkNeID, f.m_iSnkShelfID, f.m_llSnkSlotID,
                      ns_utilmib::GetSubSlotOfPort(static_cast<unsigned long>(f.m_llSnkPortID)));
  };
  for (const auto& f : fibers) {
    TNSubSlotIndex s = srcKey(f), z = snkKey(f);
    // A sub-slot of 0 from the port id means that there is nothing to ask for. emplace leaves an
    // existing key as it is, so repeated ends do no harm.
    if (s.m_iSubSlotID != 0) names.emplace(s, std::string());
    if (z.m_iSubSlotID != 0) names.emplace(z, std::string());
  }
  // A failure does not stop the filling: names that did arrive are used, and the code is returned
  // at the end.
  const unsigned int rc = GetSubSlotName(names);
  if (rc != 0) FiberTrace(1, "GetSubSlotName error = %d!", static_cast<int>(rc));
  // A name that is missing or empty leaves the fibre's old text in place, so an unsuccessful query
  // does not wipe a name that is already there.
  auto fill = [&](const TNSubSlotIndex& key, std::string& target) {
    if (key.m_iSubSlotID == 0) return;
    auto it = names.find(key);
    if (it != names.end() && !it->second.empty()) target = it->second;
  };
  for (auto& f : fibers) {
    fill(srcKey(f), f.m_strSrcSubSlotName);
    fill(snkKey(f), f.m_strSnkSubSlotName);
  }
  return rc;
}

// The first fibre decides for the whole list: if one of its ends has a sub-slot but no name, the
// names are fetched for all fibres, otherwise for none.
void TNFiberAdapter::FillSubSlotNameIfMissing(std::list<ns_utilmib::TELinkweave>& fibers) {
  if (fibers.empty()) return;
  const ns_utilmib::TELinkweave& f = fibers.front();
  // In the fibre record -1 stands for "no sub-slot", whereas the value derived from the port id in
  // GetSubSlotName uses 0.
  const bool missing = (f.m_iSrcSubSlotID != -1 && f.m_strSrcSubSlotName.empty()) ||
                       (f.m_iSnkSubSlotID != -1 && f.m_strSnkSubSlotName.empty());
  if (missing) GetSubSlotName(fibers);
}

unsigned int TNFiberAdapter::GetNEListbyONE(unsigned long oneID, std::list<unsigned long>& neIDs) {
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "In TNFiberAdapter::GetNEListbyONE: Failed to get the pointer of fiberInvtIf");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  const unsigned long rc = itf->GetShelfIDListByDWDMNEID(oneID, neIDs);
  if (rc != 0)
    FiberTrace(1,
               "In TNFiberAdapter::GetNEListbyONE: Called GetShelfIDListByDWDMNEID. result: %d. "
               "Failed to get the information of one: %d !",
               static_cast<int>(rc), static_cast<int>(oneID));
  return static_cast<unsigned int>(rc);
}

unsigned int TNFiberAdapter::GetONEName(unsigned long oneID, std::string& name) {
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "In TNFiberAdapter::GetONEName: Failed to get the pointer of fiberInvtIf! return false");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  return static_cast<unsigned int>(itf->GetONEName(oneID, name, 1));
}

unsigned int TNFiberAdapter::IsNeSupportFiberSync(const std::list<unsigned long>& neIDs,
                                                  std::map<unsigned long, bool>& flags) {
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(3, "[TNFiberAdapter::IsNeSupportFiberSync]Failed to get the pointer of fiberInvtIf");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  return static_cast<unsigned int>(itf->IsNeSupportFiberSync(neIDs, flags));
}

// Without the interface this returns 0 and leaves waves untouched, unlike the neighbouring
// queries, so the caller has to look at the map to know whether there are results.
unsigned int TNFiberAdapter::TranceWaveFByPortInfo(const std::list<TNCPPortIndex>& ports,
                                                   std::map<TNCPPortIndex, std::vector<int>>& waves) {
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "In TNFiberAdapter::TranceWaveFByPortInfo: Failed to get the pointer of fiberInvtIf");
    return 0;
  }
  return static_cast<unsigned int>(itf->TranceWaveFByPortInfo(ports, waves));
}

// Appends one row per NE the inventory delivers. Once the interface is there the result is 0 even
// if the read failed; a shortfall shows only in the trace and in the number of rows.
unsigned int TNFiberAdapter::GetNeNameList(const std::list<unsigned long>& neIDs, std::list<ID2NameIndex>& rows) {
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "Failed to get the pointer of fiberInvtIf!");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  std::list<TNNEInfo> nes;
  const unsigned long rc = itf->GetNeInfo(neIDs, nes);
  if (rc != 0)
    FiberTrace(1, "in TNFiberAdapter::GetNeNameList call fiberInvtIf->GetNeInfo failed! error:%d",
               static_cast<int>(rc));
  if (nes.size() != neIDs.size())
    FiberTrace(1, "Failed to Batch Get the Ne information lstNeID.size=%d, neInfoList.size=%d",
               static_cast<int>(neIDs.size()), static_cast<int>(nes.size()));
  // The rows follow the order of the inventory's list, not that of neIDs, so a caller has to match
  // them by m_neID and not by position.
  for (const TNNEInfo& ne : nes) {
    ID2NameIndex row;
    row.m_neID = static_cast<int64_t>(ne.m_ulNeID);
    row.m_name = ne.m_strName;
    rows.push_back(row);
  }
  return 0;
}

// The ids are NE ids: the result is a row for each board of these NEs, not one row per id. As in
// GetNeNameList, a failed read is traced and still gives 0.
unsigned int TNFiberAdapter::GetCpNameList(const std::vector<int>& ids, std::list<ID2NameIndex>& rows) {
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "Failed to get the pointer of fiberInvtIf!");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  std::vector<unsigned long> asked;
  asked.reserve(ids.size());
  // The detour through unsigned int keeps a negative id within 32 bits: -1 becomes 4294967295
  // instead of being sign-extended to a 64-bit unsigned long.
  for (int id : ids) asked.push_back(static_cast<unsigned long>(static_cast<unsigned int>(id)));
  std::list<TNCPInfo> boards;
  const unsigned long rc = itf->GetCircuitPackInfo(asked, boards);
  if (rc != 0)
    FiberTrace(1, "in TNFiberAdapter::GetCpNameList call fiberInvtIf->GetCircuitPackInfo Failed! error:%d",
               static_cast<int>(rc));
  for (const TNCPInfo& b : boards) {
    ID2NameIndex row;
    row.m_neID = static_cast<int64_t>(b.m_ulNeID);
    row.m_shelfID = b.m_iShelfID;
    row.m_slotID = static_cast<int64_t>(b.m_ulSlotID);
    row.m_name = b.m_strName;
    rows.push_back(row);
  }
  return 0;
}

// The rows keep the order of ports, and a port listed twice gives two rows. Ports without a name
// are left out, so row and port positions can drift apart; the full index is copied into each row
// for matching.
unsigned int TNFiberAdapter::GetPortNameList(const std::list<TNCPPortIndex>& ports, std::list<ID2NameIndex>& rows) {
  if (ports.empty()) return 0;
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "In TNFiberAdapter::GetPortNameList: Failed to get the pointer of fiberInvtIf! return %d",
               static_cast<int>(FIBER_ERR_NO_INVENT_ACCESS));
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  std::map<TNCPPortIndex, TNPortName> names;
  const unsigned long rc = itf->GetPortName(ports, names);
  // The failure is traced only: names that were delivered still become rows, and the function
  // returns 0.
  if (rc != 0)
    FiberTrace(1, "In TNFiberAdapter::GetPortNameList: Called GetPortName, result: %d", static_cast<int>(rc));
  for (const TNCPPortIndex& p : ports) {
    auto it = names.find(p);
    if (it == names.end()) {
      FiberTrace(1, "in TNFiberAdapter::GetPortNameList portname not found!");
      continue;
    }
    ID2NameIndex row;
    row.m_neID = static_cast<int64_t>(p.m_ulNeID);
    row.m_shelfID = p.m_iShelfID;
    row.m_slotID = static_cast<int64_t>(p.m_ulSlotID);
    row.m_subSlotID = p.m_iSubSlotID;
    row.m_portID = static_cast<int64_t>(p.m_ulPortID);
    row.m_cliName = p.m_strCliName;
    row.m_name = it->second.m_strPortName;
    rows.push_back(row);
  }
  return 0;
}

// The cache lock is held for the whole operation, the board read included.
unsigned int TNFiberAdapter::GetPortType(TNCPPortIndex port, int& type) {
  // GetCP and BuildCPInfoIndex take the same mutex, which is not recursive, so a thread that
  // already holds it must not call this function, and nothing called below may come back to them.
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
  // m_portMap is only read here; a type found through the board below is returned but not added to
  // it.
  auto cached = m_portMap.find(port);
  if (cached != m_portMap.end()) {
    type = cached->second.m_iPortType;
    return 0;
  }
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "[TNFiberAdapter::GetPortType]Failed to get the pointer of fiberInvtIf!");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  // The inventory is asked for the ports of the whole board that carries the port, and the wanted
  // one is picked from that list.
  TNCircuitPack board(port.m_ulOneID, port.m_ulNeID, port.m_iShelfID, port.m_ulSlotID, port.m_iSubSlotID);
  std::list<TNCPPort> ports;
  const unsigned long rc = itf->GetPortList(board, std::list<unsigned long>(), ports, std::string());
  // The search goes on after a failed read, so a port that was delivered all the same still gives
  // its type and 0.
  if (rc != 0)
    FiberTrace(1, "[TNFiberAdapter::GetPortType]Call fiberInvtIf->GetPortList failed! error %d", static_cast<int>(rc));
  for (const TNCPPort& p : ports) {
    // NE and shelf were fixed by the board key, so port and slot are what is left to compare.
    if (p.m_index.m_ulPortID == port.m_ulPortID && p.m_index.m_ulSlotID == port.m_ulSlotID) {
      type = p.m_iPortType;
      return 0;
    }
  }
  // A port its board does not list is not found, also when the board read
  // itself succeeded.
  return rc != 0 ? static_cast<unsigned int>(rc) : FIBER_ERR_PORT_NOT_FOUND;
}
