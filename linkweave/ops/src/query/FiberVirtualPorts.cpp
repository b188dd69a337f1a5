// Candidate ports of a virtual fibre (type 311): ports whose other ends are
// tied by real fibres to WDM boards, and the command that lists them
// (11534929).
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "AsnFiberNeSide.h"
#include "AsnFiberRecord.h"
#include "FiberCmdHandlers.h"
#include "FiberCreate.h"
#include "FiberDebug.h"
#include "FiberEndOps.h"
#include "FiberPortChoice.h"
#include "TNFiberAdapter.h"
#include "VUDOCfgReturn.h"
#include "VUDOTrace.h"
#include "VirtualFiberConf.h"
#include "ZetoTask.h"
#include "asnglobal.h"

using ns_utilmib::TNCPPortIndex;

namespace {

// Maps one port index to another. The code below keeps two of these, one for each direction, has
// GetVFPortsUseState fill them and hands them on to IsCanCreateVF without reading them itself.
typedef std::map<TNCPPortIndex, TNCPPortIndex> PortMap;

bool In(const std::vector<int>& list, int v) { return std::find(list.begin(), list.end(), v) != list.end(); }

// Builds the key by which a listed port is looked up among the virtual fibre ends. Shelf, sub-slot
// and CLI name are part of it, so they must be set on the port beforehand.
TNCPPortIndex IndexOf(const TEFiberPort& p) {
  return TNCPPortIndex(0, p.neID, p.shelfID, p.slotID, p.ssID, p.portID, p.cliname);
}

bool IsVfEnd(const std::list<TNCPPortIndex>& vfPorts, const TNCPPortIndex& port) {
  for (const TNCPPortIndex& p : vfPorts)
    if (p == port) return true;
  return false;
}

std::list<unsigned long> AllVirtualPortTypes(const VirtualFiberConf& conf) {
  std::list<unsigned long> types;
  for (int t : conf.m_lstAllVirtualPort) types.push_back(static_cast<unsigned long>(t));
  return types;
}

// Decides one candidate from its port type, board and other ends.
uint32_t FilterVFiberPortType(TEFiberPort& port, const PortMap& srcToSnk, const PortMap& snkToSrc,
                              const std::list<TNCPPortIndex>& vfPorts) {
  VirtualFiberConf* conf = VirtualFiberConf::Instance();
  if (conf == nullptr) return static_cast<uint32_t>(-1);
  // This test comes first, so a type listed in m_vecPortFilter is accepted without the virtual
  // fibre, real fibre and SDH checks below.
  if (In(conf->m_vecPortFilter, port.type)) {
    FiberTrace(3, "[FilterVFiberPortType] filter, porttype: %d, portid: %d", port.type, static_cast<int>(port.portID));
    port.usable = true;
    return 0;
  }
  const bool virtualBoard = In(conf->m_vecVirtualBoardType, port.bdtype);
  // The flag is input as well as output: a port that arrives usable is taken as idle, with no
  // other end to examine. It is refused, unless its board is of a virtual type, in which case the
  // flag stays true.
  if (port.usable) {
    if (!virtualBoard) {
      port.usable = false;
      FiberTrace(1, "[GetPortsOtherEndIsWdm]idle port");
    }
    return 0;
  }
  const TNCPPortIndex index = IndexOf(port);
  // The flag is false from here on, because the true case has returned above. Returning 0 without
  // touching it therefore keeps a port refused that already ends a virtual fibre.
  if (IsVfEnd(vfPorts, index)) return 0;
  bool canCreate = false;
  if (const long long rc = IsCanCreateVF(index, srcToSnk, snkToSrc, canCreate); rc != 0) {
    FiberTraceStep("GetPortsOtherEndIsWdm IsCanCreateVF error.", static_cast<long>(rc));
    return static_cast<uint32_t>(rc);
  }
  bool sdh = false;
  if (const uint32_t rc = TNFiberAdapter::IsSDHSlot(index.m_ulNeID, index.m_iShelfID, index.m_ulSlotID, sdh); rc != 0) {
    FiberTraceStep("GetPortsOtherEndIsWdm IsSDHSlot error.", static_cast<long>(rc));
    return rc;
  }
  // In an SDH slot the port must also be unregistered, while elsewhere canCreate decides alone.
  // With canCreate true and registered true, the port stays unusable in an SDH slot, unless the
  // virtual board rule below accepts it.
  if (sdh) {
    bool registered = false;
    if (const uint32_t rc = TNFiberAdapter::IsSDHPortReg(index, registered); rc != 0) return rc;
    if (canCreate && !registered) {
      port.usable = true;
      FiberTrace(1, "[GetPortsOtherEndIsWdm]can use");
    }
  } else if (canCreate) {
    port.usable = true;
  }
  // A virtual board overrides the outcome above, even when canCreate is false. It does not
  // override the earlier return for ports that already end a virtual fibre, nor a failed call.
  if (virtualBoard) {
    port.usable = true;
    FiberTrace(1, "[FilterVFiberPortType]virtual board type, the port can be used");
  }
  return 0;
}

}  // namespace

// Decides the usable flag of the listed ports in place. With a null src they are candidate
// sources, each judged alone; otherwise they are candidate sinks, judged against that source. A
// failing filter call returns at once, so the ports after it keep the flags they came with.
uint32_t GetPortsOtherEndIsWdm(unsigned long neId, unsigned long oneId, std::list<TEFiberPort>& ports,
                               const TNCPPort* src) {
  std::list<unsigned long> nes{neId};
  // The source may sit on another NE. Its virtual fibres must be loaded too, or the checks on the
  // source port would run without the data of its own NE. The comparison avoids listing the same
  // NE twice.
  if (src != nullptr && src->m_index.m_ulNeID != neId) nes.push_back(src->m_index.m_ulNeID);
  PortMap srcToSnk;
  PortMap snkToSrc;
  std::list<TNCPPortIndex> vfPorts;
  if (const uint32_t rc = GetVFPortsUseState(nes, srcToSnk, snkToSrc, vfPorts); rc != 0) {
    FiberTraceStep("GetPortsOtherEndIsWdm GetVFPortsUseState error.", static_cast<long>(rc));
    return rc;
  }
  VirtualFiberConf* conf = VirtualFiberConf::Instance();
  if (conf == nullptr) return static_cast<uint32_t>(-1);
  uint32_t result = 0;
  std::list<ns_utilmib::TNOneCPKey> oneBoards;
  // A code that BoardsOfOne leaves in result does not stop the work: the ports are still judged,
  // and the code is returned at the end.
  if (oneId != 0) {
    VUDO_util::TESimpleTimeGuard oneTimer("GetSrcFiberPort -> GetFiberPorts->GetOneShelfSlot");
    oneBoards = BoardsOfOne(oneId, &result);
  }
  // Runs after a port has been decided and can only take usability away, so a port outside the
  // ONE's boards is refused whatever the other rules said. It changes nothing when oneId is 0 or
  // the port has the no-board type.
  auto oneCheck = [&](TEFiberPort& p) {
    if (oneId != 0 && p.type != FIBER_PORT_TYPE_NO_BOARD &&
        !IsBoardOfOne(oneBoards, oneId, static_cast<unsigned long>(p.neID), p.shelfID,
                      static_cast<unsigned long>(p.slotID)))
      p.usable = false;
  };
  // The virtual-fibre entry of the list stands for no port: it is left as
  // it is (it has no board to look at).
  const auto isEntry = [](const TEFiberPort& p) { return p.portFDN == "virtualFiber"; };
  if (src == nullptr) {
    for (TEFiberPort& p : ports) {
      if (isEntry(p)) continue;
      // Types in m_vecVirtualPort skip the filter. For them it is enough that the port does not
      // yet end a virtual fibre.
      if (!In(conf->m_vecVirtualPort, p.type)) {
        if (const uint32_t rc = FilterVFiberPortType(p, srcToSnk, snkToSrc, vfPorts); rc != 0) {
          FiberTraceStep("GetPortsOtherEndIsWdm FilterVFiberPortType error when select src port.",
                         static_cast<long>(rc));
          return rc;
        }
      } else {
        p.usable = !IsVfEnd(vfPorts, IndexOf(p));
      }
      oneCheck(p);
    }
    return result;
  }
  FiberTrace(3, "[GetPortsOtherEndIsWdm] srcport, porttype: %d, portname: %s", src->m_iPortType,
             src->m_strPortName.c_str());
  // The source is judged by the same rules as in the source list above. The outcome is read only
  // in the branch for source type 256, but a failure of the check ends the call for every source
  // type.
  bool srcUsable = false;
  if (!In(conf->m_vecVirtualPort, src->m_iPortType)) {
    TEFiberPort s;
    FiberPort2TEFiberPort(*src, s);
    // Both fields are set after the conversion because IndexOf reads them when the filter looks
    // the port up.
    s.ssID = src->m_index.m_iSubSlotID;
    s.cliname = src->m_index.m_strCliName;
    if (const uint32_t rc = FilterVFiberPortType(s, srcToSnk, snkToSrc, vfPorts); rc != 0) {
      FiberTraceStep(
          "GetPortsOtherEndIsWdm FilterVFiberPortType error while check src port is enable or not, when select snk "
          "port",
          static_cast<long>(rc));
      return rc;
    }
    srcUsable = s.usable;
  } else {
    srcUsable = !IsVfEnd(vfPorts, src->m_index);
  }
  // The pair is ordered, source type first: an entry (256, 7) matches a source of type 256 with a
  // sink of type 7, but not the reverse.
  const auto pairListed = [&](int a, int b) {
    return std::find(conf->m_vecPortPair.begin(), conf->m_vecPortPair.end(), std::make_pair(a, b)) !=
           conf->m_vecPortPair.end();
  };
  for (TEFiberPort& p : ports) {
    if (isEntry(p)) continue;
    // The order of these tests matters. A port that already ends a virtual fibre is refused even
    // if its type pair is listed, and a listed pair is accepted without the filter, even when
    // srcUsable is false.
    if (IsVfEnd(vfPorts, IndexOf(p))) {
      p.usable = false;
    } else if (pairListed(src->m_iPortType, p.type)) {
      p.usable = true;
    } else if (src->m_iPortType == 256) {
      // For this source type a sink is worth filtering only if the source itself passed; otherwise
      // every sink that gets here is refused.
      if (srcUsable) {
        if (const uint32_t rc = FilterVFiberPortType(p, srcToSnk, snkToSrc, vfPorts); rc != 0) {
          FiberTraceStep(
              "GetPortsOtherEndIsWdm FilterVFiberPortType error when select snk port, and src port is usable",
              static_cast<long>(rc));
          return rc;
        }
      } else {
        p.usable = false;
      }
    } else if (src->m_iPortType != FIBER_PORT_TYPE_VIRTUAL_SDH && src->m_iPortType != FIBER_PORT_TYPE_VIRTUAL_ETH &&
               src->m_iPortType != FIBER_PORT_TYPE_NO_BOARD) {
      if (const uint32_t rc = FilterVFiberPortType(p, srcToSnk, snkToSrc, vfPorts); rc != 0) {
        FiberTraceStep("GetPortsOtherEndIsWdm FilterVFiberPortType error when select snk port", static_cast<long>(rc));
        return rc;
      }
    } else {
      // The three source types excluded by the condition above can reach a sink only through a
      // listed pair.
      p.usable = false;
    }
    oneCheck(p);
    FiberTrace(3, "[GetPortsOtherEndIsWdm] portinfo: %s", FiberPortText(p).c_str());
  }
  return result;
}

// Works in two steps whose order matters: GetFiberPorts collects the ports, then
// GetPortsOtherEndIsWdm reads their usable flags and rewrites them. The null source selects its
// rules for choosing a source.
uint32_t GetSrcVirtualFiberPort(unsigned long neId, unsigned long oneId, unsigned long slotId,
                                std::list<TEFiberPort>& ports, int linkType) {
  VirtualFiberConf* conf = VirtualFiberConf::Instance();
  if (conf == nullptr) return static_cast<uint32_t>(-1);
  uint32_t rc = GetFiberPorts({neId}, oneId, slotId, ports, AllVirtualPortTypes(*conf), &FilterSrcPort, linkType, 0);
  if (rc != 0) {
    FiberTraceStep("GetSrcVirtualFiberPort GetFiberPorts error.", static_cast<long>(rc));
    return rc;
  }
  rc = GetPortsOtherEndIsWdm(neId, oneId, ports, nullptr);
  if (rc != 0) FiberTraceStep("GetSrcVirtualFiberPort GetPortsOtherEndIsWdm error.", static_cast<long>(rc));
  return rc;
}

uint32_t GetDstVirtualFiberPort(unsigned long neId, unsigned long oneId, unsigned long slotId,
                                const TNCPPortIndex& srcIndex, std::list<TEFiberPort>& ports, int linkType) {
  // Cleared before anything can fail, so an error in reading the configuration or the source port
  // leaves no ports from an earlier call.
  ports.clear();
  VirtualFiberConf* conf = VirtualFiberConf::Instance();
  if (conf == nullptr) return static_cast<uint32_t>(-1);
  TNCPPort src;
  // The source is read before the sinks are collected, since its type steers the pairing rules and
  // its level the comparison at the end.
  uint32_t rc = TNFiberAdapter::GetPort(srcIndex, src, linkType == 311);
  if (rc != 0) {
    FiberTraceStep("GetDstVirtualFiberPort GetPort error.", static_cast<long>(rc));
    return rc;
  }
  FiberTrace(3, "[GetDstVirtualFiberPort] srcport, porttype: %d, portname: %s, level: %d", src.m_iPortType,
             src.m_strPortName.c_str(), static_cast<int>(src.m_uiLevel));
  rc = GetFiberPorts({neId}, oneId, slotId, ports, AllVirtualPortTypes(*conf), &FilterDstPort, linkType, 0);
  if (rc != 0) {
    FiberTraceStep("GetDstVirtualFiberPort GetFiberPorts error.", static_cast<long>(rc));
    return rc;
  }
  rc = GetPortsOtherEndIsWdm(neId, oneId, ports, &src);
  if (rc != 0) {
    FiberTraceStep("GetDstVirtualFiberPort GetPortsOtherEndIsWdm error.", static_cast<long>(rc));
    return rc;
  }
  for (TEFiberPort& p : ports) {
    if (p.portFDN == "virtualFiber") continue;
    if (In(conf->m_vecVirtualBoardType, p.bdtype)) {
      // A port on a virtual board takes over the source's level instead of being compared with it.
      p.level = static_cast<int>(src.m_uiLevel);
    } else {
      if (src.m_iPortType == FIBER_PORT_TYPE_NO_BOARD) break;
      // Other ports must match the source's level: with a source at level 4, a sink at level 3
      // becomes unusable. This step never makes a refused port usable again.
      if (p.type != FIBER_PORT_TYPE_NO_BOARD && p.level != static_cast<int>(src.m_uiLevel)) p.usable = false;
    }
  }
  return 0;
}

namespace {

uint32_t VirtualPortsOfNe(unsigned long ne, unsigned long oneId, unsigned long slotId,
                          const asnfiber::AsnGetBoardFromNeListReq& req, int linkType,
                          asnfiber::AsnGetFiberPortFromNeRsp& rsp) {
  std::list<TEFiberPort> ports;
  uint32_t rc = 0;
  // The presence of a source in the request chooses the question: with one, the NE is searched for
  // matching sinks, without one for possible sources.
  if (req.src.get() != nullptr) {
    const asnfiber::AsnFiberPortInfo& s = *req.src.get();
    TNCPPortIndex src;
    src.m_ulNeID = static_cast<unsigned long>(s.neId.Value());
    src.m_ulSlotID = static_cast<unsigned long>(s.slotId.Value());
    src.m_ulPortID = static_cast<unsigned long>(s.portId.Value());
    // The shelf is optional in the request, and -1 marks it as not given.
    src.m_iShelfID = s.shelfId.get() != nullptr ? static_cast<int>(*s.shelfId.get()) : -1;
    rc = GetDstVirtualFiberPort(ne, oneId, slotId, src, ports, linkType);
  } else {
    rc = GetSrcVirtualFiberPort(ne, oneId, slotId, ports, linkType);
  }
  // Ports go into the answer only on success, so an NE whose query failed adds none.
  if (rc == 0) FiberPortList2AsnPhyFiberPort(oneId, ports, rsp.fiberPortList);
  return rc;
}

}  // namespace

void OnGetVirtualFiberPort(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnGetBoardFromNeListReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnGetFiberPortFromNeRsp*>(rspPtr);
  if (task == nullptr) FiberTrace(1, "[OnGetVirtualFiberPort] pTask is null");
  // A null request or answer, or one of another type, ends the command with nothing written. A
  // null task is only traced, as the task is not used further.
  if (req == nullptr || rsp == nullptr) return;
  VUDO_util::AsnTrace(req, GetFiberDebugInterface());
  TNAdapterGuard guard;
  uint32_t rc = 0;
  const unsigned long slot = static_cast<unsigned long>(req->slotID.Value());
  for (const asnfiber::AsnOneIDShelfIDPair& p : req->oneIDShelfIDPairList) {
    const unsigned long oneId = static_cast<unsigned long>(p.oneID.Value());
    // The shelfID of the pair is used as an NE id, both for the SDH and SONET tests and for the
    // port query.
    const unsigned long ne = static_cast<unsigned long>(p.shelfID.Value());
    const int linkType = static_cast<int>(p.linkType.Value());
    if (TNFiberAdapter::IsWDMNe(oneId)) {
      std::list<unsigned long> shelves;
      if (const uint32_t r = TNFiberAdapter::GetNEListbyONE(oneId, shelves); r != 0) {
        FiberTrace(1, "[OnGetVirtualFiberPort]GetNEListbyONE failed. %d", static_cast<int>(r));
        return;
      }
      // A WDM ONE is expanded into its NEs, and their ports are gathered in the same answer.
      for (unsigned long shelf : shelves) rc = VirtualPortsOfNe(shelf, oneId, slot, *req, linkType, *rsp);
      VUDO_util::CfgFillRspRslt(rc, *rsp->result);
      return;
    }
    // Once a query has failed, later pairs that get this far are skipped, so a success among them
    // cannot replace the error code.
    if (rc != 0) continue;
    const bool sdh = TNFiberAdapter::IsSDHNe(ne);
    const bool sonet = TNFiberAdapter::IsSonetNe(ne);
    FiberTrace(1, "[OnGetVirtualFiberPort]isSDH=%d,issonet=%d", sdh ? 1 : 0, sonet ? 1 : 0);
    // An NE that is neither SDH nor SONET is passed over without an error. If all pairs are like
    // this, the answer reports 0 and gains no ports.
    if (!sdh && !sonet) continue;
    rc = VirtualPortsOfNe(ne, oneId, slot, *req, linkType, *rsp);
  }
  VUDO_util::CfgFillRspRslt(rc, *rsp->result);
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
}
