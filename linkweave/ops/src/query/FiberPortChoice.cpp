// Candidate ports of a new fibre's source and sink ends, and the two
// commands that list them (11534919, 11534923).
#include "FiberPortChoice.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "AsnFiberCreate.h"
#include "AsnFiberNeSide.h"
#include "AsnFiberRecord.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberCreate.h"
#include "FiberDebug.h"
#include "FiberEndOps.h"
#include "FiberDBAccess.h"
#include "FiberOneBoards.h"
#include "Fiber_TypeMapping.h"
#include "TNFiberAdapter.h"
#include "VUDOCfgReturn.h"
#include "VUDOTrace.h"
#include "VirtualFiberConf.h"
#include "ZetoTask.h"
#include "asnglobal.h"

using ns_utilmib::TNCPPortIndex;

namespace {

constexpr int kLinkVirtual = 311;
constexpr int kLinkMicrowave = 313;

std::string PortText(const TEFiberPort& p) {
  return "ne=" + std::to_string(p.neID) + ",shelf=" + std::to_string(p.shelfID) + ",s=" + std::to_string(p.slotID) +
         ",ss=" + std::to_string(p.ssID) + ",port=" + std::to_string(p.portID) + ",cli=" + p.cliname +
         ",portName=" + p.portName + ",type=" + std::to_string(p.type) + ",level=" + std::to_string(p.level) +
         ",usable=" + std::to_string(p.usable ? 1 : 0);
}

TNCPPortIndex IndexOf(const TEFiberPort& p, unsigned long oneId = 0) {
  return TNCPPortIndex(oneId, p.neID, p.shelfID, p.slotID, p.ssID, p.portID, p.cliname);
}

bool InList(const std::vector<int>& list, int v) { return std::find(list.begin(), list.end(), v) != list.end(); }

std::list<unsigned long> AllowedPortTypes(int linkType) {
  std::list<unsigned long> types;
  Fiber_TypeMapping* conf = Fiber_TypeMapping::Instance();
  if (conf == nullptr) return types;
  auto it = conf->m_mapFiber2Port.find(linkType);
  if (it != conf->m_mapFiber2Port.end())
    for (int t : it->second) types.push_back(static_cast<unsigned long>(t));
  return types;
}

std::string TypeListText(const std::list<unsigned long>& types) {
  std::string s;
  for (unsigned long t : types) s += std::to_string(t) + ",";
  return s;
}

std::map<unsigned long, bool> VirtualNeFlags(const std::list<TNNEInfo>& nes) {
  std::set<std::pair<unsigned long, bool>> flags;
  isVirtualNe(nes, flags);
  std::map<unsigned long, bool> out;
  for (const auto& [id, v] : flags) out[id] = v;
  return out;
}

// The signal rule of the fibre verification: signal types that differ (and
// neither is 255, any) cannot be joined.
bool SignalsJoin(int a, int b) { return a == b || a == 255 || b == 255; }

bool LevelsJoin(const Fiber_TypeMapping& conf, int src, int dst) { return conf.IsPortLevelPairAllowed(src, dst); }

// The NEs (shelves) that make up a ONE.
}  // namespace

std::list<ns_utilmib::TNOneCPKey> BoardsOfOne(unsigned long oneId, uint32_t* rc) {
  std::list<ns_utilmib::TNOneCPKey> boards;
  if (oneId == 0) return boards;
  const unsigned long read = NeDBaccess::GetOneShelfSlot(boards, oneId, 0);
  if (read != 0) {
    FiberTraceStep("call NeDBaccess::GetOneShelfSlot failed!", static_cast<long>(read));
    if (rc != nullptr) *rc = static_cast<uint32_t>(read);
  }
  return boards;
}

bool IsBoardOfOne(const std::list<ns_utilmib::TNOneCPKey>& boards, unsigned long oneId, unsigned long neId, int shelf,
                  unsigned long slot) {
  return FindOneByShelfSlot(boards, neId, shelf, slot) == oneId;
}

void GetMicrowavePortTypes(std::list<unsigned long>& types) {
  types = AllowedPortTypes(kLinkMicrowave);
  FiberTrace(1, "[GetSrcFiberPort]%s", ("support port type:" + TypeListText(types)).c_str());
}

uint32_t GetFiberPorts(const std::list<unsigned long>& neIds, unsigned long oneId, unsigned long slotId,
                       std::list<TEFiberPort>& ports, const std::list<unsigned long>& portTypes, FiberPortFilter filter,
                       int linkType, unsigned long cmdCode) {
  VUDO_util::TESimpleTimeGuard timer("GetSrcFiberPort -> GetFiberPorts");
  ports.clear();
  std::list<TNNEInfo> nes;
  uint32_t rc = TNFiberAdapter::GetNE_Batch(neIds, nes);
  if (rc != 0) {
    FiberTraceStep("call TNFiberAdapter::GetNE_Batch failed!", static_cast<long>(rc));
    return rc;
  }
  const std::map<unsigned long, bool> virtualNe = VirtualNeFlags(nes);
  std::list<TNCircuitPack> keys;
  for (unsigned long ne : neIds) keys.emplace_back(oneId, ne, 0x7FFFFFFF, slotId, -1);
  const bool filterCmd = cmdCode == FIBER_CMD_FILTER_PORT;
  if (linkType == kLinkVirtual || filterCmd) {
    TEFiberPort vf;
    vf.type = kLinkVirtual;
    vf.portFDN = "virtualFiber";
    vf.useState = 4;
    ports.push_back(vf);
  }
  std::list<TNCPPort> raw;
  {
    VUDO_util::TESimpleTimeGuard listTimer("GetSrcFiberPort -> GetFiberPorts->GetPortList");
    rc = TNFiberAdapter::GetPortList(keys, portTypes, raw);
  }
  if (rc != 0) {
    FiberTraceStep("call TNFiberAdapter::GetPortList failed!", static_cast<long>(rc));
    return rc;
  }
  std::list<ns_utilmib::TNOneCPKey> oneBoards;
  if (oneId != 0) {
    VUDO_util::TESimpleTimeGuard oneTimer("GetSrcFiberPort -> GetFiberPorts->GetOneShelfSlot");
    oneBoards = BoardsOfOne(oneId);
  }
  std::map<TNCircuitPack, TNCPInfo> boards;
  {
    VUDO_util::TESimpleTimeGuard boardTimer("GetSrcFiberPort -> GetFiberPorts->GetCPInfo");
    rc = TNFiberAdapter::GetCPInfo(neIds, boards);
  }
  if (rc != 0) {
    FiberTraceStep("call TNFiberAdapter::GetCPInfo(mapCp) failed!", static_cast<long>(rc));
    return rc;
  }
  FiberTrace(1, "[GetFiberPorts]begin\n");
  for (TNCPPort& port : raw) {
    const TNCPPortIndex& x = port.m_index;
    if (!(linkType == kLinkVirtual || (linkType == 0 && filterCmd))) {
      VirtualFiberConf* portConf = VirtualFiberConf::Instance();
      if (portConf == nullptr) return static_cast<uint32_t>(-1);
      if (InList(portConf->m_vecPortFilter, port.m_iPortType)) {
        FiberTrace(3, "[GetFiberPorts] portfilter, cliname: %s, portid: %d, porttype: %d", x.m_strCliName.c_str(),
                   static_cast<int>(x.m_ulPortID), port.m_iPortType);
        continue;
      }
    }
    const TNCPInfo* board = nullptr;
    for (const auto& [key, info] : boards)
      if (info.m_ulNeID == x.m_ulNeID && info.m_iShelfID == x.m_iShelfID && info.m_ulSlotID == x.m_ulSlotID &&
          info.m_iSubSlotID == x.m_iSubSlotID) {
        board = &info;
        break;
      }
    if (board == nullptr && port.m_iPortType != FIBER_PORT_TYPE_NO_BOARD) {
      FiberTrace(1, "cp not found! neid:%d, shelfid:%d, slotid:%d", static_cast<int>(x.m_ulNeID), x.m_iShelfID,
                 static_cast<int>(x.m_ulSlotID));
      return FIBER_ERR_PORT_BOARD_MISSING;
    }
    TEFiberPort p;
    FiberPort2TEFiberPort(port, p);
    p.ssID = x.m_iSubSlotID;
    p.cliname = x.m_strCliName;
    p.portName = port.m_strPortName;
    p.singnal = port.m_ucSignalKind;
    p.state = port.m_usUseState;
    p.portFDN = port.m_strFDN;
    p.direction = port.m_ucFiberDir;
    p.speed = port.m_strText5;
    p.tdd = static_cast<int>(port.m_uiNumber3);
    const bool virtualPortType = port.m_iPortType == FIBER_PORT_TYPE_VIRTUAL_SDH ||
                                 port.m_iPortType == FIBER_PORT_TYPE_VIRTUAL_ETH ||
                                 port.m_iPortType == FIBER_PORT_TYPE_NO_BOARD;
    if (!(linkType == 0 && filterCmd) && virtualPortType && linkType != kLinkVirtual) {
      FiberTrace(1, "virtual SDH port and virtual ETH port is not supported for fiber!");
      continue;
    }
    const auto v = virtualNe.find(x.m_ulNeID);
    const bool neVirtual = v != virtualNe.end() && v->second;
    Fiber_TypeMapping* conf = Fiber_TypeMapping::Instance();
    if (conf == nullptr) return static_cast<uint32_t>(-1);
    if (conf->GetPortSupportFiber(port.m_iPortType, port.m_ucSignalKind, linkType, p.codes) != 0 && !neVirtual) {
      FiberTrace(1, "[GetFiberPorts]GetPortSupportFiber failed:%s", PortText(p).c_str());
      continue;
    }
    if (board != nullptr) {
      p.bETH = TNFiberAdapter::IsETHSlot(*board);
      p.bWDM = TNFiberAdapter::IsWDMSlot(*board);
      p.bIF = TNFiberAdapter::IsIFSlot(*board);
    }
    p.level = static_cast<int>(port.m_uiLevel);
    p.usable = filter != nullptr ? filter(port) : true;
    p.useState = port.m_usUseState2;
    if (oneId != 0 && port.m_iPortType != FIBER_PORT_TYPE_NO_BOARD &&
        !IsBoardOfOne(oneBoards, oneId, x.m_ulNeID, x.m_iShelfID, x.m_ulSlotID)) {
      FiberTrace(1, "[GetFiberPorts]ne %d, shelf %d, slot %d not in one %d", static_cast<int>(x.m_ulNeID), x.m_iShelfID,
                 static_cast<int>(x.m_ulSlotID), static_cast<int>(oneId));
      p.usable = false;
    }
    if (board != nullptr) {
      p.bdtype = board->m_iBoardType & 0xFFFF;
      p.boardName = board->m_strName;
    }
    FiberTrace(3, "[GetFiberPorts]push_back:%s", PortText(p).c_str());
    ports.push_back(p);
  }
  FiberTrace(1, "[GetFiberPorts]end listFiberPort size %d", static_cast<int>(ports.size()));
  return 0;
}

uint32_t GetSrcFiberPort(const std::list<unsigned long>& neIds, unsigned long oneId, unsigned long slotId,
                         std::list<TEFiberPort>& ports, int linkType) {
  VUDO_util::TESimpleTimeGuard timer("GetSrcFiberPort");
  std::list<unsigned long> types;
  if (linkType == kLinkMicrowave) GetMicrowavePortTypes(types);
  return GetFiberPorts(neIds, oneId, slotId, ports, types, &FilterSrcPort, linkType, 0);
}

uint32_t GetPtnDstFiberPort(const std::list<unsigned long>& neIds, unsigned long oneId, unsigned long slotId,
                            const TNCPPort& src, std::list<TEFiberPort>& ports, int& linkType, bool& handled) {
  handled = false;
  Fiber_TypeMapping* conf = Fiber_TypeMapping::Instance();
  if (conf == nullptr) return static_cast<uint32_t>(-1);
  TNNEInfo srcNe;
  uint32_t rc = TNFiberAdapter::GetNE(src.m_index.m_ulNeID, srcNe);
  if (rc != 0) {
    FiberTraceStep("call TNFiberAdapter::GetNE failed!", static_cast<long>(rc));
    return rc;
  }
  std::list<TNNEInfo> nes;
  rc = TNFiberAdapter::GetNE_Batch(neIds, nes);
  if (rc != 0) {
    FiberTraceStep("call TNFiberAdapter::GetNE_Batch failed!", static_cast<long>(rc));
    return rc;
  }
  const bool srcPtn = TNFiberAdapter::IsPTNNe(srcNe);
  for (const TNNEInfo& ne : nes) {
    const bool dstPtn = TNFiberAdapter::IsPTNNe(ne);
    if (!srcPtn && !dstPtn) continue;
    handled = (src.m_uiLevel != 16389 && src.m_uiLevel != 16390) || (srcPtn && dstPtn);
    break;
  }
  if (!handled) return 0;
  std::list<TNNEInfo> all = nes;
  all.push_back(srcNe);
  const std::map<unsigned long, bool> virtualNe = VirtualNeFlags(all);
  ports.clear();
  bool srcWdm = false;
  rc = TNFiberAdapter::IsWDMSlot(src.m_index.m_ulNeID, src.m_index.m_iShelfID, src.m_index.m_ulSlotID, srcWdm);
  if (rc != 0) {
    FiberTraceStep("call TNFiberAdapter::IsWDMSlot failed!", static_cast<long>(rc));
    return rc;
  }
  if (src.m_uiLevel == 4097)
    linkType = 7;
  else if (src.m_iPortType == 1802)
    linkType = kLinkMicrowave;
  rc = GetFiberPorts(neIds, oneId, slotId, ports, {}, &FilterDstPort, linkType, 0);
  if (rc != 0) {
    FiberTraceStep("call GetFiberPorts failed!", static_cast<long>(rc));
    return rc;
  }
  const bool srcVirtual = virtualNe.count(srcNe.m_ulNeID) != 0 && virtualNe.at(srcNe.m_ulNeID);
  for (TEFiberPort& p : ports) {
    p.usable = true;
    const bool dstVirtual =
        virtualNe.count(static_cast<unsigned long>(p.neID)) != 0 && virtualNe.at(static_cast<unsigned long>(p.neID));
    if (!srcVirtual && !dstVirtual && src.m_uiLevel != 0 && p.level != 0) {
      if (!SignalsJoin(src.m_ucSignalKind, p.singnal)) p.usable = false;
      if (!LevelsJoin(*conf, static_cast<int>(src.m_uiLevel), p.level)) p.usable = false;
    }
    unsigned short state = 0;
    if (const uint32_t read = TNFiberAdapter::GetPortUseState(IndexOf(p), state); read != 0) {
      FiberTrace(1, "call TNSDHDataMgrIF::GetPortUseState fiberstate failed! %d", static_cast<int>(read));
      p.usable = false;
      continue;
    }
    if (srcWdm || p.bWDM)
      p.usable = true;
    else if (p.useState == 1 || p.useState == 3 || state == 1 || state == 3)
      p.usable = false;
  }
  return 0;
}

uint32_t GetDstFiberPort(const std::list<unsigned long>& neIds, unsigned long oneId, unsigned long slotId,
                         const TNCPPortIndex& srcIndex, std::list<TEFiberPort>& ports, int& linkType) {
  Fiber_TypeMapping* conf = Fiber_TypeMapping::Instance();
  if (conf == nullptr) return static_cast<uint32_t>(-1);
  TNCPPort src;
  uint32_t rc = TNFiberAdapter::GetPort(srcIndex, src, linkType == kLinkVirtual);
  if (rc != 0) {
    FiberTraceStep("call TNFiberAdapter::GetPort error!", static_cast<long>(rc));
    return rc;
  }
  bool handled = false;
  rc = GetPtnDstFiberPort(neIds, oneId, slotId, src, ports, linkType, handled);
  if (handled || rc != 0) return rc;
  rc = GetFiberPorts(neIds, oneId, slotId, ports, {}, &FilterDstPort, linkType, 0);
  if (rc != 0) {
    FiberTraceStep("call GetFiberPorts error!", static_cast<long>(rc));
    return rc;
  }
  TNCPInfo srcBoard;
  rc = TNFiberAdapter::GetCPInfo(srcIndex.m_ulNeID, srcIndex.m_iShelfID, srcIndex.m_ulSlotID, srcBoard);
  if (rc != 0) {
    FiberTraceStep("call TNFiberAdapter::GetCPInfo error!", static_cast<long>(rc));
    return rc;
  }
  const bool srcWdm = TNFiberAdapter::IsWDMSlot(srcBoard);
  TNNEInfo srcNe;
  rc = TNFiberAdapter::GetNE(srcIndex.m_ulNeID, srcNe);
  if (rc != 0) {
    FiberTraceStep("call TNFiberAdapter::GetNE failed!", static_cast<long>(rc));
    return rc;
  }
  std::list<TNNEInfo> nes;
  TNFiberAdapter::GetNE_Batch(neIds, nes);
  nes.push_back(srcNe);
  const std::map<unsigned long, bool> virtualNe = VirtualNeFlags(nes);
  auto isVirtual = [&](unsigned long ne) { return virtualNe.count(ne) != 0 && virtualNe.at(ne); };
  FiberTrace(1, "[GetDstFiberPort]begin\n");
  for (TEFiberPort& p : ports) {
    if (!isVirtual(srcNe.m_ulNeID) && !isVirtual(static_cast<unsigned long>(p.neID)) && src.m_uiLevel != 0 &&
        p.level != 0) {
      FiberTrace(3, "[GetDstFiberPort]FilterPortBySignal%s", PortText(p).c_str());
      if (!SignalsJoin(src.m_ucSignalKind, p.singnal)) p.usable = false;
    }
    if (srcWdm) {
      FiberTrace(3, "[GetDstFiberPort]bSrcWDMBoard=%d", 1);
    } else if (p.bWDM) {
      FiberTrace(3, "[GetDstFiberPort]bDstWDMBoard=%d", 1);
    } else {
      if (!LevelsJoin(*conf, static_cast<int>(src.m_uiLevel), p.level)) p.usable = false;
      if (p.useState == 1 || p.useState == 3) {
        FiberTrace(1, "[GetDstFiberPort]usestate, and the usestate is:%d", p.useState);
        p.usable = false;
      }
      if (p.state == 1 || p.state == 3) {
        FiberTrace(1, "[GetDstFiberPort]fiberstate, and the fiberstate is:%d", p.state);
        p.usable = false;
      }
    }
  }
  FiberTrace(1, "[GetDstFiberPort]end\n");
  return 0;
}

uint32_t GetFilterFiberPorts(unsigned long neId, unsigned long oneId, std::list<TEFiberPort>& ports, int linkType,
                             unsigned long cmdCode) {
  const std::list<unsigned long> types = AllowedPortTypes(linkType);
  FiberTrace(1, "[GetFilterFiberPorts]typelst: %s", TypeListText(types).c_str());
  const uint32_t rc = GetFiberPorts({neId}, oneId, 0, ports, types, &IsPortTypeNotOne, linkType, cmdCode);
  if (rc != 0) {
    FiberTraceStep("Call GetFiberPorts!", static_cast<long>(rc));
    return rc;
  }
  ports.remove_if([](const TEFiberPort& p) { return !p.usable; });
  return 0;
}

namespace {

// 0, the managed-NE split's code, or 0x42005079 when the user does not
// manage every id.
uint32_t CheckManagedIds(const std::set<uint64_t>& ids) {
  return lwcaller::ManagesAll(ids);
}

uint32_t PortsOfNes(const std::list<unsigned long>& nes, unsigned long oneId, unsigned long slotId,
                    const asnfiber::AsnGetBoardFromNeListReq& req, int linkType, std::list<TEFiberPort>& ports,
                    asnfiber::AsnGetFiberPortFromNeRsp& rsp) {
  if (req.src.get() != nullptr) {
    TNCPPortIndex src;
    AsnFiberPortInfo2TNCPPortIndex(*req.src.get(), src);
    const uint32_t rc = GetDstFiberPort(nes, oneId, slotId, src, ports, linkType);
    if (linkType != 0) *rsp.tLinkType.GetOrCreate() = linkType;
    return rc;
  }
  return GetSrcFiberPort(nes, oneId, slotId, ports, linkType);
}

void OnGetFiberPortTemp(const asnfiber::AsnGetBoardFromNeListReq& req, const asnfiber::AsnOneIDShelfIDPair& pair,
                        asnfiber::AsnGetFiberPortFromNeRsp& rsp, ZetoGnlTask* task) {
  if (task == nullptr) FiberTrace(1, "[OnGetFiberPortTemp] pTask is null");
  const unsigned long oneId = static_cast<unsigned long>(pair.oneID.Value());
  std::list<unsigned long> shelves;
  uint32_t rc = TNFiberAdapter::GetNEListbyONE(oneId, shelves);
  if (rc == 0) rc = CheckManagedIds({oneId});
  if (rc != 0) {
    VUDO_util::CfgFillRspRslt(rc, *rsp.result);
    return;
  }
  std::list<TEFiberPort> ports;
  rc = PortsOfNes(shelves, oneId, 0, req, static_cast<int>(pair.linkType.Value()), ports, rsp);
  if (rc == 0) FiberPortList2AsnPhyFiberPort(oneId, ports, rsp.fiberPortList);
  VUDO_util::CfgFillRspRslt(rc, *rsp.result);
  VUDO_util::AsnTrace(&rsp, GetFiberDebugInterface());
}

}  // namespace

void OnGetFiberPort(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnGetBoardFromNeListReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnGetFiberPortFromNeRsp*>(rspPtr);
  if (req == nullptr || rsp == nullptr) return;
  VUDO_util::AsnTrace(req, GetFiberDebugInterface());
  TNAdapterGuard guard;
  std::set<uint64_t> ids;
  for (const asnfiber::AsnOneIDShelfIDPair& p : req->oneIDShelfIDPairList) {
    if (p.oneID.Value() != 0 && p.shelfID.Value() == 0) {
      FiberTrace(1, "[OnGetFiberPort]OnGetFiberPortTemp");
      OnGetFiberPortTemp(*req, p, *rsp, task);
      return;
    }
    ids.insert(static_cast<uint64_t>(p.oneID.Value() != 0 ? p.oneID.Value() : p.shelfID.Value()));
  }
  if (const uint32_t rc = CheckManagedIds(ids); rc != 0) {
    VUDO_util::CfgFillRspRslt(rc, *rsp->result);
    return;
  }
  uint32_t rc = 0;
  for (const asnfiber::AsnOneIDShelfIDPair& p : req->oneIDShelfIDPairList) {
    std::list<TEFiberPort> ports;
    const unsigned long oneId = static_cast<unsigned long>(p.oneID.Value());
    rc = PortsOfNes({static_cast<unsigned long>(p.shelfID.Value())}, oneId,
                    static_cast<unsigned long>(req->slotID.Value()), *req, static_cast<int>(p.linkType.Value()), ports,
                    *rsp);
    if (rc == 0) FiberPortList2AsnPhyFiberPort(oneId, ports, rsp->fiberPortList);
  }
  VUDO_util::CfgFillRspRslt(rc, *rsp->result);
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
}

void OnGetFilterFiberPort(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnGetFiberPortFromNeReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnGetFiberPortFromNeRsp*>(rspPtr);
  if (req == nullptr || rsp == nullptr) return;
  if (task == nullptr) FiberTrace(1, "[OnGetFilterFiberPort] pTask is null");
  VUDO_util::AsnTrace(req, GetFiberDebugInterface());
  TNAdapterGuard guard;
  std::set<uint64_t> ids;
  for (const asnfiber::AsnOneIDShelfIDPair& p : req->oneIDShelfIDPairList)
    ids.insert(static_cast<uint64_t>(p.oneID.Value() != 0 ? p.oneID.Value() : p.shelfID.Value()));
  if (const uint32_t rc = CheckManagedIds(ids); rc != 0) {
    VUDO_util::CfgFillRspRslt(rc, *rsp->result);
    return;
  }
  uint32_t rc = 0;
  bool first = true;
  for (const asnfiber::AsnOneIDShelfIDPair& p : req->oneIDShelfIDPairList) {
    if (first)
      FiberTrace(1, "[OnGetFilterFiberPort]oneID=%d,shelfid=%d,linktype=%d", static_cast<int>(p.oneID.Value()),
                 static_cast<int>(p.shelfID.Value()), static_cast<int>(p.linkType.Value()));
    first = false;
    std::list<TEFiberPort> ports;
    const unsigned long oneId = static_cast<unsigned long>(p.oneID.Value());
    rc = GetFilterFiberPorts(static_cast<unsigned long>(p.shelfID.Value()), oneId, ports,
                             static_cast<int>(p.linkType.Value()), FIBER_CMD_FILTER_PORT);
    if (rc == 0) FiberPortList2AsnPhyFiberPort(oneId, ports, rsp->fiberPortList);
  }
  VUDO_util::CfgFillRspRslt(rc, *rsp->result);
}
