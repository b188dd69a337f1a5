// The host module "FiberInventAccess": FiberInventAccessIF answered from the
// host inventory tables.
#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "CAsnCmd.h"
#include "DaoSession.h"
#include "FiberInventAccessIF.h"
#include "HostInvStore.h"
#include "HostModule.h"
#include "NEP.h"
#include "UtilMibIds.h"
#include "ZetoHostLog.h"
#include "qinventoryfiber.h"

namespace {

using ns_hostinv::HostBoard;
using ns_hostinv::HostNE;
using ns_hostinv::HostPort;
using ns_utilmib::TNCPPortIndex;

const char* const kLog = "FiberInventAccess";

unsigned long Fail(int rc, const char* what) {
  ZetoHostLog(ZETO_HLOG_ERROR, kLog, "%s failed, ErrorCode: 0x%08X", what, static_cast<unsigned int>(rc));
  return static_cast<unsigned long>(static_cast<unsigned int>(rc));
}

// The fibre configured on (removed from) the NEs at its ends by the NE
// managers that own them: 11535721 (11535722) to each owner the centre
// names, once per owner. An NE without a known owner is the inventory's
// alone. 0, or the first owner's failure (the transport's code, or the code
// of its answer's first error entry); a creation one owner fails is taken
// back from the owners that took it.
constexpr unsigned long kNeFibreCreated = 11535721, kNeFibreDeleted = 11535722;
constexpr int kOwnerWaitSec = 60;

void PortOf(const TNCPPortIndex& p, qcommon::QAsnPortIndex& out) {
  out.oneID = static_cast<long long>(p.m_ulOneID);
  out.neID = static_cast<long long>(p.m_ulNeID);
  if (p.m_iShelfID >= 0) out.shelfID.GetOrCreate()->Set(p.m_iShelfID);
  out.slotID = static_cast<long long>(p.m_ulSlotID);
  out.portID = static_cast<long long>(p.m_ulPortID);
}

unsigned long PostToOwners(unsigned long code, const PairPort& pair) {
  qinventoryfiber::QAsnCreateFiberPostReq req;
  req.userID = 0;
  req.needRsp = 1;
  qinventoryfiber::QAsnFiberInfo* f = req.fiberInfoList.Append();
  f->fiberPhyID = 0;
  PortOf(pair.m_srcPort, *f->srcPort);
  PortOf(pair.m_snkPort, *f->snkPort);
  std::vector<CProcID> owners;
  for (unsigned long ne : {pair.m_srcPort.m_ulNeID, pair.m_snkPort.m_ulNeID}) {
    CProcID owner;
    if (NEP::GetDevOwner(owner, ne) != 0) continue;
    if (std::find(owners.begin(), owners.end(), owner) == owners.end()) owners.push_back(owner);
  }
  for (size_t i = 0; i < owners.size(); ++i) {
    const CProcID& owner = owners[i];
    qinventoryfiber::QAsnCreateFiberPostRsp rsp;
    const int rc = CAsnPhyCmd::Exec(code, req, rsp, owner, kOwnerWaitSec);
    unsigned long failed = static_cast<unsigned long>(static_cast<unsigned int>(rc));
    if (failed == 0 && rsp.result->errList.get() != nullptr && rsp.result->errList.get()->Count() > 0)
      failed =
          static_cast<unsigned long>(static_cast<unsigned int>(rsp.result->errList.get()->begin()->errCode.Value()));
    if (failed == 0) continue;
    ZetoHostLog(ZETO_HLOG_WARN, kLog, "fibre %lu-%lu-%lu:%lu-%lu-%lu %s by NE manager %u/%u: 0x%08lX",
                pair.m_srcPort.m_ulNeID, pair.m_srcPort.m_ulSlotID, pair.m_srcPort.m_ulPortID, pair.m_snkPort.m_ulNeID,
                pair.m_snkPort.m_ulSlotID, pair.m_snkPort.m_ulPortID,
                code == kNeFibreCreated ? "not created" : "not removed", owner.GetProcType(), owner.GetHandle(),
                failed);
    for (size_t j = 0; code == kNeFibreCreated && j < i; ++j) {
      qinventoryfiber::QAsnCreateFiberPostRsp ignored;
      CAsnPhyCmd::Exec(kNeFibreDeleted, req, ignored, owners[j], kOwnerWaitSec);
    }
    return failed;
  }
  return 0;
}

// The board key in lookup form (shelf taken out of a combined slot).
TNCircuitPack NormaliseKey(const TNCircuitPack& k) {
  TNCircuitPack n = k;
  if (n.m_iShelfID == -1 && n.m_ulSlotID > 0x10000UL) {
    n.m_iShelfID = static_cast<int>(n.m_ulSlotID >> 16);
    n.m_ulSlotID &= 0xFFFFUL;
  }
  if (n.m_iSubSlotID == 0) n.m_iSubSlotID = -1;  // 0 also means "no sub-board"
  return n;
}

bool BoardMatches(const TNCPInfo& b, const TNCircuitPack& key) {
  if (b.m_ulNeID != key.m_ulNeID) return false;
  if (key.IsAllBoardsOfNe()) return true;
  TNCircuitPack k = NormaliseKey(key);
  return (k.m_iShelfID == -1 || b.m_iShelfID == k.m_iShelfID) && b.m_ulSlotID == k.m_ulSlotID &&
         b.m_iSubSlotID == k.m_iSubSlotID;
}

// A port is on a board key when it is on the board or on one of its
// sub-boards (a key with a sub-slot: only that sub-board).
bool PortOnBoard(const TNCPPortIndex& p, const TNCircuitPack& key) {
  if (p.m_ulNeID != key.m_ulNeID) return false;
  // Every shelf: every board, or the boards of the slot the key names.
  if (key.IsAllBoardsOfNe()) return key.m_ulSlotID == 0 || p.m_ulSlotID == key.m_ulSlotID;
  TNCircuitPack k = NormaliseKey(key);
  return (k.m_iShelfID == -1 || p.m_iShelfID == k.m_iShelfID) && p.m_ulSlotID == k.m_ulSlotID &&
         (k.m_iSubSlotID <= 0 || p.m_iSubSlotID == k.m_iSubSlotID);
}

std::list<unsigned long> NeIDsOf(const std::list<TNCPPortIndex>& ports) {
  std::list<unsigned long> ids;
  for (const auto& p : ports) ids.push_back(p.m_ulNeID);
  ids.sort();
  ids.unique();
  return ids;
}

template <class K>
std::list<unsigned long> NeIDsOfKeys(const K& keys) {
  std::list<unsigned long> ids;
  for (const auto& k : keys) ids.push_back(k.m_ulNeID);
  ids.sort();
  ids.unique();
  return ids;
}

std::string TopoKey(const LinkStruct& l) {
  return !l.m_strTopoLinkID.empty() ? l.m_strTopoLinkID : "FIBER=" + std::to_string(l.m_iFiberID);
}

class FiberInventAccessImpl : public FiberInventAccessIF {
 public:
  unsigned long GetPortList(const TNCircuitPack& board, const std::list<unsigned long>& portTypes,
                            std::list<TNCPPort>& ports, const std::string& cliName) override {
    TNCircuitPack key = board;
    if (!key.IsAllBoardsOfNe() && key.m_iSubSlotID <= 0) key.m_iSubSlotID = -1;
    auto boardKnown = [&](int& rc) {
      std::list<HostBoard> boards;
      rc = ns_hostinv::GetBoards({board.m_ulNeID}, boards);
      return rc == 0 &&
             std::any_of(boards.begin(), boards.end(), [&](const HostBoard& b) { return BoardMatches(b.info, key); });
    };
    std::list<HostPort> all;
    int rc = 0;
    if (!cliName.empty() && !key.IsAllBoardsOfNe()) {
      // A named port of a board comes with the board's check in one read;
      // only when none comes is the board looked for, to tell a missing
      // board from a missing port.
      const TNCircuitPack k = NormaliseKey(key);
      rc = ns_hostinv::GetPortsOfBoardSlot(board.m_ulNeID, k.m_iShelfID, k.m_ulSlotID, k.m_iSubSlotID, {cliName}, all);
      if (rc != 0) return Fail(rc, "GetPortList");
      if (all.empty() && !boardKnown(rc)) return rc != 0 ? Fail(rc, "GetPortList") : FIA_ERR_BOARD_NOT_FOUND;
    } else {
      if (!boardKnown(rc)) return rc != 0 ? Fail(rc, "GetPortList") : FIA_ERR_BOARD_NOT_FOUND;
      rc = key.IsAllBoardsOfNe()
               ? ns_hostinv::GetPorts({board.m_ulNeID}, all)
               : ns_hostinv::GetPortsOfSlot(board.m_ulNeID, NormaliseKey(key).m_ulSlotID, all, cliName);
      if (rc != 0) return Fail(rc, "GetPortList");
    }
    for (const auto& p : all) {
      if (!PortOnBoard(p.port.m_index, board)) continue;
      if (!portTypes.empty() && std::find(portTypes.begin(), portTypes.end(),
                                          static_cast<unsigned long>(p.port.m_iPortType)) == portTypes.end())
        continue;
      if (!cliName.empty() && p.port.m_index.m_strCliName != cliName) continue;
      ports.push_back(p.port);
    }
    return 0;
  }

  unsigned long GetPortList(const std::list<TNCircuitPack>& boards, std::list<TNCPPort>& ports) override {
    std::list<HostPort> all;
    int rc = ns_hostinv::GetPorts(NeIDsOfKeys(boards), all);
    if (rc != 0) return Fail(rc, "GetPortList");
    for (const auto& p : all)
      for (const auto& key : boards)
        if (PortOnBoard(p.port.m_index, key)) {
          ports.push_back(p.port);
          break;
        }
    return 0;
  }

  unsigned long GetShelfIDListByDWDMNEID(unsigned long oneID, std::list<unsigned long>& neIDs) override {
    std::list<TNONEInfo> ones;
    int rc = ns_hostinv::GetONEs({oneID}, ones);
    if (rc != 0) return Fail(rc, "GetShelfIDListByDWDMNEID");
    if (ones.empty()) return FIA_ERR_NE_NOT_FOUND;
    neIDs.insert(neIDs.end(), ones.front().m_lstNeID.begin(), ones.front().m_lstNeID.end());
    return 0;
  }

  unsigned long GetCircuitPackInfo(const std::vector<unsigned long>& neIDs, std::list<TNCPInfo>& boards) override {
    std::list<unsigned long> ids(neIDs.begin(), neIDs.end());
    ids.sort();
    ids.unique();
    std::list<HostBoard> found;
    int rc = ns_hostinv::GetBoards(ids, found);
    if (rc != 0) return Fail(rc, "GetCircuitPackInfo");
    for (const auto& b : found) boards.push_back(b.info);
    return 0;
  }

  unsigned long GetNeInfo(const std::list<unsigned long>& neIDs, std::list<TNNEInfo>& nes) override {
    std::list<HostNE> found;
    int rc = ns_hostinv::GetNEs(neIDs, found);
    if (rc != 0) return Fail(rc, "GetNeInfo");
    for (const auto& n : found) {
      nes.push_back(n.info);
      nes.back().m_strIpAddr = n.ipAddr;
    }
    return 0;
  }

  unsigned long GetNeSyncValue(const std::list<unsigned long>& neIDs,
                               std::map<unsigned long, unsigned long>& values) override {
    std::list<HostNE> found;
    int rc = ns_hostinv::GetNEs(neIDs, found);
    if (rc != 0) return Fail(rc, "GetNeSyncValue");
    for (const auto& n : found) values[n.info.m_ulNeID] = n.syncValue;
    return 0;
  }

  unsigned long IsNeSupportFiberSync(const std::list<unsigned long>& neIDs,
                                     std::map<unsigned long, bool>& flags) override {
    std::list<HostNE> found;
    int rc = ns_hostinv::GetNEs(neIDs, found);
    if (rc != 0) return Fail(rc, "IsNeSupportFiberSync");
    for (const auto& n : found) flags[n.info.m_ulNeID] = n.fiberSync;
    return 0;
  }

  unsigned long GetPortName(const std::list<TNCPPortIndex>& ports,
                            std::map<TNCPPortIndex, TNPortName>& names) override {
    std::map<TNCPPortIndex, HostPort> found;
    int rc = ns_hostinv::FindPorts(ports, found);
    std::list<HostBoard> boards;
    if (rc == 0) rc = ns_hostinv::GetBoards(NeIDsOf(ports), boards);
    if (rc != 0) return Fail(rc, "GetPortName");
    for (const auto& f : found) {
      const TNCPPortIndex& idx = f.second.port.m_index;
      TNPortName n;
      for (const auto& b : boards)
        if (b.info.m_ulNeID == idx.m_ulNeID && b.info.m_iShelfID == idx.m_iShelfID &&
            b.info.m_ulSlotID == idx.m_ulSlotID && b.info.m_iSubSlotID == idx.m_iSubSlotID)
          n.m_strBoardName = b.info.m_strName;
      n.m_strCliName = idx.m_strCliName;
      n.m_strPortName = f.second.port.m_strPortName;
      names[f.first] = n;
    }
    return 0;
  }

  unsigned long TranceWaveFByPortInfo(const std::list<TNCPPortIndex>& ports,
                                      std::map<TNCPPortIndex, std::vector<int>>& waves) override {
    std::map<TNCPPortIndex, HostPort> found;
    int rc = ns_hostinv::FindPorts(ports, found);
    if (rc != 0) return Fail(rc, "TranceWaveFByPortInfo");
    for (const auto& f : found)
      if (!f.second.waves.empty()) waves[f.first] = f.second.waves;
    return 0;
  }

  unsigned long GetONEName(unsigned long oneID, std::string& name, int) override {
    std::list<TNONEInfo> ones;
    int rc = ns_hostinv::GetONEs({oneID}, ones);
    if (rc != 0) return Fail(rc, "GetONEName");
    if (ones.empty()) return FIA_ERR_NE_NOT_FOUND;
    name = ones.front().m_strName;
    return 0;
  }

  unsigned long GetCPInfo(const std::vector<TNCircuitPack>& keys, std::list<TNCPInfo>& boards) override {
    std::list<HostBoard> found;
    int rc = ns_hostinv::GetBoards(NeIDsOfKeys(keys), found);
    if (rc != 0) return Fail(rc, "GetCPInfo");
    for (const auto& b : found)
      for (const auto& k : keys)
        if (BoardMatches(b.info, k)) {
          boards.push_back(b.info);
          break;
        }
    return 0;
  }

  unsigned long GetCPInfo(const std::vector<TNCircuitPack>& keys, std::map<TNCircuitPack, TNCPInfo>& boards) override {
    std::list<HostBoard> found;
    int rc = ns_hostinv::GetBoards(NeIDsOfKeys(keys), found);
    if (rc != 0) return Fail(rc, "GetCPInfo");
    for (const auto& b : found) {
      for (const auto& k : keys) {
        if (!BoardMatches(b.info, k)) continue;
        // A key for all boards of an NE enters each board under its own key.
        TNCircuitPack own = k.IsAllBoardsOfNe() ? TNCircuitPack(b.info.m_ulOneID, b.info.m_ulNeID, b.info.m_iShelfID,
                                                                b.info.m_ulSlotID, b.info.m_iSubSlotID)
                                                : k;
        boards[own] = b.info;
      }
    }
    return 0;
  }

  unsigned long GetSubSlotName(std::map<ns_utilmib::TNSubSlotIndex, std::string>& names) override {
    std::list<unsigned long> ids;
    for (const auto& n : names) ids.push_back(n.first.m_ulNeID);
    ids.sort();
    ids.unique();
    std::list<HostBoard> found;
    int rc = ns_hostinv::GetBoards(ids, found);
    if (rc != 0) return Fail(rc, "GetSubSlotName");
    for (auto& n : names) {
      TNCircuitPack k(n.first.m_ulOneID, n.first.m_ulNeID, n.first.m_iShelfID, n.first.m_ulSlotID,
                      n.first.m_iSubSlotID);
      for (const auto& b : found)
        if (b.info.m_iSubSlotID > 0 && BoardMatches(b.info, k)) n.second = b.info.m_strName;
    }
    return 0;
  }

  unsigned long CreateEdgePoint(const std::list<PairPort>& pairs) override {
    unsigned long rc = CheckPairs(pairs, "CreateEdgePoint");
    for (auto it = pairs.begin(); rc == 0 && it != pairs.end(); ++it) {
      int r = ns_hostinv::PutEdgePoint(it->m_srcPort.m_ulNeID, it->m_srcPort.m_ulSlotID, it->m_srcPort.m_ulPortID);
      if (r == 0)
        r = ns_hostinv::PutEdgePoint(it->m_snkPort.m_ulNeID, it->m_snkPort.m_ulSlotID, it->m_snkPort.m_ulPortID);
      if (r != 0) rc = Fail(r, "CreateEdgePoint");
    }
    return rc;
  }

  unsigned long DelEdgePoint(const std::list<PairPort>& pairs) override {
    for (const auto& p : pairs) {
      int r = ns_hostinv::DeleteEdgePoint(p.m_srcPort.m_ulNeID, p.m_srcPort.m_ulSlotID, p.m_srcPort.m_ulPortID);
      if (r == 0) r = ns_hostinv::DeleteEdgePoint(p.m_snkPort.m_ulNeID, p.m_snkPort.m_ulSlotID, p.m_snkPort.m_ulPortID);
      if (r != 0) return Fail(r, "DelEdgePoint");
    }
    return 0;
  }

  TESingleReturn CreateFiberFromNE(const std::list<PairPort>& pairs, std::list<NEFiberPortPair>& onNe) override {
    unsigned long rc = CheckPairs(pairs, "CreateFiberFromNE");
    if (rc != 0) return TESingleReturn(rc, "port not found");
    std::list<unsigned long> ids;
    for (const auto& p : pairs) {
      ids.push_back(p.m_srcPort.m_ulNeID);
      ids.push_back(p.m_snkPort.m_ulNeID);
    }
    ids.sort();
    ids.unique();
    std::list<HostNE> nes;
    int r = ns_hostinv::GetNEs(ids, nes);
    if (r != 0) return TESingleReturn(Fail(r, "CreateFiberFromNE"), "inventory not readable");
    for (const auto& n : nes)
      if (!n.csFiber) return TESingleReturn(FIA_ERR_NOT_SUPPORTED, "the NE does not keep fibres", n.info.m_strName);
    for (const auto& p : pairs) {
      // The NEs first: a fibre they do not take is not recorded as theirs.
      if (const unsigned long ne = PostToOwners(kNeFibreCreated, p); ne != 0)
        return TESingleReturn(ne, "the NE did not take the fibre");
      r = ns_hostinv::PutNEFiber(p);
      if (r != 0) return TESingleReturn(Fail(r, "CreateFiberFromNE"), "the fibre was not stored");
    }
    FillOnNe(ids, onNe);
    return TESingleReturn(0);
  }

  TESingleReturn DeleteFiberFromNE(const std::list<PairPort>& pairs, std::list<NEFiberPortPair>& onNe) override {
    std::list<unsigned long> ids;
    for (const auto& p : pairs) {
      // Removed from the NEs that can be reached; the record goes in any case.
      PostToOwners(kNeFibreDeleted, p);
      long deleted = 0;
      int r = ns_hostinv::DeleteNEFiber(p, deleted);
      if (r != 0) return TESingleReturn(Fail(r, "DeleteFiberFromNE"), "the fibre was not removed");
      ids.push_back(p.m_srcPort.m_ulNeID);
      ids.push_back(p.m_snkPort.m_ulNeID);
    }
    ids.sort();
    ids.unique();
    FillOnNe(ids, onNe);
    return TESingleReturn(0);
  }

  unsigned long QueryFiberOnNe(unsigned long neID, std::list<PairPort>& pairs) override {
    std::list<HostNE> nes;
    int rc = ns_hostinv::GetNEs({neID}, nes);
    if (rc == 0 && nes.empty()) return FIA_ERR_NE_NOT_FOUND;
    if (rc == 0) rc = ns_hostinv::GetNEFibers(neID, pairs);
    return rc == 0 ? 0 : Fail(rc, "QueryFiberOnNe");
  }

  unsigned long SendCreateFiberToTopo(const std::list<LinkStruct>& links, int mode) override {
    for (const auto& l : links)
      if (l.m_ulSrcNeID == 0 && l.m_ulSrcOneID == 0) return FIA_ERR_BAD_LINK;
    for (const auto& l : links)
      if (l.m_ulSnkNeID == 0 && l.m_ulSnkOneID == 0) return FIA_ERR_BAD_LINK;
    // The links of one call are drawn together, in one statement run once
    // per link: none of them when one fails.
    std::vector<ns_hostinv::HostTopoLinkPut> puts;
    puts.reserve(links.size());
    for (const auto& l : links) puts.push_back({TopoKey(l), l.m_iFiberID, l.m_strLinkName, l.m_iLinkType});
    const int rc = ns_hostinv::PutTopoLinks(puts, mode);
    return rc == 0 ? 0 : Fail(rc, "SendCreateFiberToTopo");
  }

  unsigned long SendChangeFiberToTopo(const std::list<LinkStruct>& links,
                                      const std::list<std::string>& attrNames) override {
    // The fibre module names the attribute by its record member ("m_name").
    bool name = attrNames.empty() || std::find(attrNames.begin(), attrNames.end(), "name") != attrNames.end() ||
                std::find(attrNames.begin(), attrNames.end(), "m_name") != attrNames.end();
    if (!name) return 0;
    for (const auto& l : links) {
      int rc = ns_hostinv::RenameTopoLink(TopoKey(l), l.m_strLinkName);
      if (rc != 0) return Fail(rc, "SendChangeFiberToTopo");
    }
    return 0;
  }

  unsigned long SendDeleteFiberToTopo(const std::list<LinkStruct>& links) override {
    for (const auto& l : links) {
      int rc = ns_hostinv::DeleteTopoLink(TopoKey(l));
      if (rc != 0) return Fail(rc, "SendDeleteFiberToTopo");
    }
    return 0;
  }

  unsigned long SendDeleteFiberToTopo(const std::list<std::string>& fiberDNs) override {
    for (const auto& dn : fiberDNs) {
      int rc = ns_hostinv::DeleteTopoLink(dn);
      if (rc != 0) return Fail(rc, "SendDeleteFiberToTopo");
    }
    return 0;
  }

  unsigned long IsSupportCSFiber(const std::list<unsigned long>& neIDs, std::map<unsigned long, bool>& flags) override {
    std::list<HostNE> found;
    int rc = ns_hostinv::GetNEs(neIDs, found);
    if (rc != 0) return Fail(rc, "IsSupportCSFiber");
    for (const auto& n : found) flags[n.info.m_ulNeID] = n.csFiber;
    return 0;
  }

  unsigned long GetWavePortLevel(const std::list<TNCPPortIndex>& ports, std::map<TNCPPortIndex, int>& levels) override {
    std::map<TNCPPortIndex, HostPort> found;
    int rc = ns_hostinv::FindPorts(ports, found);
    if (rc != 0) return Fail(rc, "GetWavePortLevel");
    for (const auto& f : found) levels[f.first] = f.second.waveLevel;
    return 0;
  }

  unsigned long IsPortReg(const std::list<TNCPPortIndex>& ports, std::map<TNCPPortIndex, bool>& flags) override {
    std::map<TNCPPortIndex, HostPort> found;
    int rc = ns_hostinv::FindPorts(ports, found);
    if (rc != 0) return Fail(rc, "IsPortReg");
    for (const auto& f : found) flags[f.first] = f.second.regEnable;
    return 0;
  }

  unsigned long GetONEAttribList(const std::list<unsigned long>& oneIDs, std::list<TNONEInfo>& ones) override {
    int rc = ns_hostinv::GetONEs(oneIDs, ones);
    return rc == 0 ? 0 : Fail(rc, "GetONEAttribList");
  }

  unsigned long GetPortStatusFromNEMgr(const std::list<TNCPPortIndex>& ports,
                                       std::map<TNCPPortIndex, TNPortStatus>& states) override {
    std::map<TNCPPortIndex, HostPort> found;
    int rc = ns_hostinv::FindPorts(ports, found);
    if (rc != 0) return Fail(rc, "GetPortStatusFromNEMgr");
    for (const auto& f : found) states[f.first] = f.second.status;
    return 0;
  }

  unsigned long GetPortFdnByIndex(const std::vector<TNCPPortIndex>& ports,
                                  std::map<TNCPPortIndex, std::string>& fdns) override {
    std::map<TNCPPortIndex, HostPort> found;
    int rc = ns_hostinv::FindPorts(std::list<TNCPPortIndex>(ports.begin(), ports.end()), found);
    if (rc != 0) return Fail(rc, "GetPortFdnByIndex");
    for (const auto& f : found) fdns[f.first] = f.second.port.m_strFDN;
    return 0;
  }

  unsigned long GetPortIpAndDescFromNEMgr(const std::list<TNCPPortIndex>& ports,
                                          std::map<TNCPPortIndex, TNPortIpDesc>& info) override {
    std::map<TNCPPortIndex, HostPort> found;
    int rc = ns_hostinv::FindPorts(ports, found);
    if (rc != 0) return Fail(rc, "GetPortIpAndDescFromNEMgr");
    for (const auto& f : found) info[f.first] = f.second.ip;
    return 0;
  }

  unsigned long GetPortByScriptPortKey(const std::list<TNScriptPortKey>& keys,
                                       std::map<TNScriptPortKey, TNCPPortIndex>& ports) override {
    std::list<unsigned long> ids;
    for (const auto& k : keys) ids.push_back(k.m_ulNeID);
    ids.sort();
    ids.unique();
    std::list<HostBoard> boards;
    std::list<HostPort> all;
    int rc = ns_hostinv::GetBoards(ids, boards);
    if (rc == 0) rc = ns_hostinv::GetPorts(ids, all);
    if (rc != 0) return Fail(rc, "GetPortByScriptPortKey");
    for (const auto& k : keys) {
      unsigned long bigSlot = 0, portNo = 0;
      int subSlot = -1;
      std::string label;
      if (!ParseScriptPort(k.m_strPort, bigSlot, label, portNo, subSlot)) continue;
      int shelf = -1;
      unsigned long slot = 0;
      ns_utilmib::SplitBigSlot(bigSlot, shelf, slot);
      for (const auto& p : all) {
        const TNCPPortIndex& i = p.port.m_index;
        if (i.m_ulNeID != k.m_ulNeID || i.m_ulSlotID != slot || (shelf != -1 && i.m_iShelfID != shelf) ||
            (i.m_ulPortID & 0xFFFFUL) != portNo || (subSlot > 0 ? i.m_iSubSlotID != subSlot : i.m_iSubSlotID > 0))
          continue;
        bool labelled = std::any_of(boards.begin(), boards.end(), [&](const HostBoard& b) {
          return b.info.m_ulNeID == i.m_ulNeID && b.info.m_iShelfID == i.m_iShelfID &&
                 b.info.m_ulSlotID == i.m_ulSlotID && b.info.m_iSubSlotID == -1 && b.info.m_SlotTypeName == label;
        });
        if (!labelled) continue;
        ports[k] = i;
        break;
      }
    }
    return 0;
  }

  unsigned long CheckScriptPortKey(const std::list<TNScriptPortKey>& keys,
                                   const std::map<TNScriptPortKey, TNCPPortIndex>& ports) override {
    std::list<TNCPPortIndex> asked;
    for (const auto& k : keys) {
      auto it = ports.find(k);
      if (it == ports.end()) return FIA_ERR_PORT_NOT_FOUND;
      asked.push_back(it->second);
    }
    std::map<TNCPPortIndex, HostPort> found;
    int rc = ns_hostinv::FindPorts(asked, found);
    if (rc != 0) return Fail(rc, "CheckScriptPortKey");
    for (const auto& a : asked)
      if (found.count(a) == 0) return FIA_ERR_PORT_NOT_FOUND;
    return 0;
  }

 private:
  // "<big slot>-<label>[-<sub-slot>]-<port>"; the label may hold '-'.
  static bool ParseScriptPort(const std::string& text, unsigned long& bigSlot, std::string& label, unsigned long& port,
                              int& subSlot) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t p; (p = text.find('-', start)) != std::string::npos; start = p + 1)
      parts.push_back(text.substr(start, p - start));
    parts.push_back(text.substr(start));
    auto number = [](const std::string& s, unsigned long& v) {
      if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos) return false;
      v = std::stoul(s);
      return true;
    };
    if (parts.size() < 3 || !number(parts.front(), bigSlot)) return false;
    unsigned long last = 0, beforeLast = 0;
    if (!number(parts.back(), last)) return false;
    // With four or more parts and two trailing numbers, the one before the
    // port is the sub-slot.
    size_t labelEnd = parts.size() - 1;
    port = last;
    subSlot = -1;
    if (parts.size() >= 4 && number(parts[parts.size() - 2], beforeLast)) {
      subSlot = static_cast<int>(beforeLast);
      labelEnd = parts.size() - 2;
    }
    label.clear();
    for (size_t i = 1; i < labelEnd; ++i) label += (i > 1 ? "-" : "") + parts[i];
    return !label.empty() && port <= 0xFFFF;
  }

  // 0 when every end of every pair is a port of the inventory.
  unsigned long CheckPairs(const std::list<PairPort>& pairs, const char* what) {
    std::list<TNCPPortIndex> ends;
    for (const auto& p : pairs) {
      ends.push_back(p.m_srcPort);
      ends.push_back(p.m_snkPort);
    }
    std::map<TNCPPortIndex, HostPort> found;
    int rc = ns_hostinv::FindPorts(ends, found);
    if (rc != 0) return Fail(rc, what);
    for (const auto& e : ends)
      if (found.count(e) == 0) return FIA_ERR_PORT_NOT_FOUND;
    return 0;
  }

  void FillOnNe(const std::list<unsigned long>& neIDs, std::list<NEFiberPortPair>& onNe) {
    std::set<std::tuple<unsigned long, unsigned long, unsigned long, unsigned long, unsigned long, unsigned long>> seen;
    for (unsigned long ne : neIDs) {
      std::list<PairPort> pairs;
      if (ns_hostinv::GetNEFibers(ne, pairs) != 0) continue;
      for (const auto& p : pairs) {
        auto key = std::make_tuple(p.m_srcPort.m_ulNeID, p.m_srcPort.m_ulSlotID, p.m_srcPort.m_ulPortID,
                                   p.m_snkPort.m_ulNeID, p.m_snkPort.m_ulSlotID, p.m_snkPort.m_ulPortID);
        if (!seen.insert(key).second) continue;
        NEFiberPortPair f;
        f.m_ulNeID = ne;
        f.m_ulFiberNo = seen.size();
        f.m_srcPort = p.m_srcPort;
        f.m_snkPort = p.m_snkPort;
        onNe.push_back(f);
      }
    }
  }
};

class FiberInventAccessModule : public ns_hostinv::HostModuleObject {
 public:
  FiberInventAccessModule() : HostModuleObject("FiberInventAccess", 4101, true) {
    AddInterface(new FiberInventAccessImpl());
  }
};

FiberInventAccessModule g_module;

}  // namespace
