// The checks a new fibre's two ends must pass before it is stored: port
// directions, the fibre type against port types and signals, the medium, the
// ports' use states, the virtual-fibre rules, and the detection of microwave
// links among fibres given without a type.

#include <algorithm>
#include <locale>
#include <sstream>

#include "FiberCreate.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberEndOps.h"
#include "FiberTextConv.h"
#include "FiberWavePort.h"
#include "Fiber_TypeMapping.h"
#include "SDHDataManager.h"
#include "TNFiberAdapter.h"
#include "TNLockMgr.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOTrace.h"
#include "VirtualFiberConf.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

namespace {

constexpr unsigned long kFirstManagedNe = 0x300000;
constexpr unsigned int kMicrowaveRateBase = 61440;  // 0xF000: levels above carry a rate in Mbps

bool Contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// The virtual NE types, read from the database each time.
bool VirtualTypes(std::vector<int>& types) { return TNFiberDBAccess::GetVirtualNeType(types) == 0; }

// The port types the type mapping allows for microwave links.
std::vector<int> MicrowavePortTypes(const Fiber_TypeMapping& conf) {
  auto it = conf.m_mapFiber2Port.find(ns_utilmib::FIBER_TYPE_MICROWAVE);
  return it == conf.m_mapFiber2Port.end() ? std::vector<int>() : it->second;
}

}  // namespace

std::string UInt2Str(unsigned int value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << value;
  return out.fail() ? std::string() : out.str();
}

void ClearFlagIfDiffer(bool& flag, unsigned char a, unsigned char b) {
  if (a != b && a != 255 && b != 255) flag = false;
}

void CheckMicrowaveLevelPair(const Fiber_TypeMapping& conf, bool& flag, unsigned int srcLevel, unsigned int snkLevel) {
  if (srcLevel == 0 || snkLevel == 0) return;
  if (srcLevel >= kMicrowaveRateBase && snkLevel >= kMicrowaveRateBase) return;
  if (srcLevel == snkLevel) return;
  const auto pair = std::make_pair(static_cast<int>(srcLevel), static_cast<int>(snkLevel));
  if (std::find(conf.m_vecPortLevel.begin(), conf.m_vecPortLevel.end(), pair) == conf.m_vecPortLevel.end())
    flag = false;
}

bool isVirtualNe(unsigned long neId, int neType) {
  std::vector<int> types;
  if (!VirtualTypes(types)) {
    FiberTrace(1, "Function isVirtualNe: get virtual device type failed!");
    return false;
  }
  if (neType >= 1) return Contains(types, neType);
  TNNEInfo ne;
  if (TNFiberAdapter::GetNE(neId, ne) != 0) {
    FiberTrace(1, "Function isVirtualNe GetNE failed! NE=%d", static_cast<int>(neId));
    return false;
  }
  return Contains(types, ne.m_usNeType);
}

void isVirtualNe(const std::list<TNNEInfo>& nes, std::set<std::pair<unsigned long, bool>>& out) {
  std::vector<int> types;
  if (!VirtualTypes(types)) {
    FiberTrace(1, "Function isVirtualNe: get virtual device type failed!");
    return;
  }
  for (const TNNEInfo& ne : nes) out.insert(std::make_pair(ne.m_ulNeID, Contains(types, ne.m_usNeType)));
}

unsigned int VerifyFiberEnds(SrcSnkResource& res, FiberCreateItem& item) {
  const TELinkweave& f = item.m_fiber;
  if (isVirtualNe(res.m_srcNe.m_ulNeID, res.m_srcNe.m_usNeType) ||
      isVirtualNe(res.m_snkNe.m_ulNeID, res.m_snkNe.m_usNeType))
    return 0;
  if (static_cast<unsigned long>(f.m_llSrcNeID) < kFirstManagedNe ||
      static_cast<unsigned long>(f.m_llSnkNeID) < kFirstManagedNe)
    return 0;
  return VerifyAll(item, res.m_srcNe, res.m_snkNe, res.m_srcBoard, res.m_snkBoard, res.m_srcPort, res.m_snkPort);
}

unsigned int VerifyAll(FiberCreateItem& item, const TNNEInfo& srcNe, const TNNEInfo& snkNe, const TNCPInfo& srcBoard,
                       const TNCPInfo& snkBoard, TNCPPort& srcPort, TNCPPort& snkPort) {
  TELinkweave& f = item.m_fiber;
  unsigned int rc = VerifyDirection(srcPort, snkPort, f);
  if (rc != 0) {
    FiberTraceStep("VerifyAll VerifyDirection failed!", rc);
    return rc;
  }
  if (f.m_usType == ns_utilmib::FIBER_TYPE_UNKNOWN)
    DetectMicrowaveLink(item, srcNe, snkNe, srcBoard, snkBoard, srcPort, snkPort);
  Fiber_TypeMapping* conf = Fiber_TypeMapping::Instance();
  if (conf == nullptr) return 0xFFFFFFFF;
  if ((rc = conf->ChangeFBTypeBySignal(srcPort, snkPort, f)) != 0) {
    FiberTraceStep("VerifyAll ChangeFBTypeBySignal failed!", rc);
    return rc;
  }
  if ((rc = conf->CheckMatchPortType(srcPort, f.m_usType)) != 0) {
    FiberTraceStep("VerifyAll CheckMatchPortType src failed!", rc);
    return rc;
  }
  if ((rc = conf->CheckMatchPortType(snkPort, f.m_usType)) != 0) {
    FiberTraceStep("VerifyAll CheckMatchPortType dst failed!", rc);
    return rc;
  }
  const int medium = GetValidMediumType(f.m_usType, f.m_ucMediumType);
  if (medium != -1 && medium != f.m_ucMediumType) {
    FiberTrace(1, "VerifyAll Input mediumtype is invalid. Change it! newMediumType %d, oldMediumType %d", medium,
               f.m_ucMediumType);
    f.m_ucMediumType = static_cast<unsigned char>(medium);
  } else if (medium == -1) {
    FiberTrace(1, "VerifyAll Input fibertype is invalid. fibertype %d, mediumType %d", f.m_usType, f.m_ucMediumType);
  }
  if (f.m_usType == ns_utilmib::FIBER_TYPE_VIRTUAL) {
    rc = VerifyVFResource(f.GetSrcPort(), f.GetSnkPort(), f.m_ucDirection, f.m_strSrcFDN, f.m_strSnkFDN, srcPort,
                          snkPort);
    if (rc != 0) FiberTraceStep("VerifyAll VerifyVFResource failed!", rc);
    return rc;
  }
  rc = VerifyResource(srcPort, snkPort, f.m_ucDirection, f.m_usType);
  if (rc != 0) FiberTraceStep("VerifyAll VerifyResource failed!", rc);
  return rc;
}

unsigned int VerifyResource(TNCPPort& srcPort, TNCPPort& snkPort, unsigned char direction, int fiberType) {
  VUDO_util::TESimpleTimeGuard timer("Create fiber Verify Resource:");
  if (srcPort.m_index.isEqualOther(snkPort.m_index) && (direction & ~0x2u) == 1) return FIBER_ERR_SAME_PORT;
  if (!isVirtualNe(srcPort.m_index.m_ulNeID, 0)) {
    const unsigned int rc = CheckPortState(srcPort, direction, fiberType, true);
    if (rc != 0) {
      FiberTrace(1, "fibermgr::VerifyResource CheckPortState error:%d", static_cast<int>(rc));
      return rc;
    }
  }
  if (isVirtualNe(snkPort.m_index.m_ulNeID, 0)) return 0;
  const unsigned int rc = CheckPortState(snkPort, direction, fiberType, false);
  if (rc != 0) FiberTrace(1, "fibermgr::VerifyResource CheckPortState error:%d", static_cast<int>(rc));
  return rc;
}

unsigned int VerifyResource(const TNCPPortIndex& src, const TNCPPortIndex& snk, unsigned char direction,
                            int fiberType) {
  const bool samePort = src.m_ulNeID == snk.m_ulNeID && src.m_iShelfID == snk.m_iShelfID &&
                        src.m_ulSlotID == snk.m_ulSlotID && src.m_iSubSlotID == snk.m_iSubSlotID &&
                        src.m_ulPortID == snk.m_ulPortID && src.m_strCliName == snk.m_strCliName;
  if (samePort && (direction & ~0x2u) == 1) return FIBER_ERR_SAME_PORT;
  const bool vf = fiberType == ns_utilmib::FIBER_TYPE_VIRTUAL;
  const TNCPPortIndex* ends[2] = {&src, &snk};
  for (int i = 0; i < 2; ++i) {
    TNCPPort port;
    unsigned int rc = TNFiberAdapter::GetPort(*ends[i], port, vf);
    if (rc != 0) {
      FiberTrace(1, "in fibermgr::VerifyResource TNFiberAdapter::GetPort have error:%d,%s", static_cast<int>(rc),
                 ends[i]->toString().c_str());
      return rc;
    }
    rc = CheckPortState(port, direction, fiberType, i == 0);
    if (rc != 0) {
      FiberTrace(1, "in fibermgr::VerifyResource CheckPortState have error:%d, %s", static_cast<int>(rc),
                 ends[i]->toString().c_str());
      return rc;
    }
  }
  return 0;
}

unsigned int GetVFPortsUseState(const std::list<unsigned long>& neIds, std::map<TNCPPortIndex, TNCPPortIndex>& srcToSnk,
                                std::map<TNCPPortIndex, TNCPPortIndex>& snkToSrc, std::list<TNCPPortIndex>& vfPorts) {
  TNGuardRoot guard(1, 0x12);
  if (guard.m_iResult != 0) return static_cast<unsigned int>(guard.m_iResult);
  SDHDataManager* cache = SDHDataManager::Instance();
  std::set<int> ids;
  for (unsigned long ne : neIds) {
    std::vector<int> some;
    cache->GetFiberIDByNE(ne, some);
    ids.insert(some.begin(), some.end());
  }
  std::list<TELinkweave> fibers;
  const unsigned int rc = cache->GetFiberbyID(std::vector<int>(ids.begin(), ids.end()), fibers);
  if (rc != 0) return rc;
  for (const TELinkweave& f : fibers) {
    if (f.m_usType == ns_utilmib::FIBER_TYPE_VIRTUAL) {
      vfPorts.push_back(f.GetSrcPort());
      vfPorts.push_back(f.GetSnkPort());
    } else {
      srcToSnk[f.GetSrcPort()] = f.GetSnkPort();
      snkToSrc[f.GetSnkPort()] = f.GetSrcPort();
    }
  }
  vfPorts.sort();
  vfPorts.unique();
  return 0;
}

unsigned int VerifyVFResource(const TNCPPortIndex& src, const TNCPPortIndex& snk, unsigned char direction,
                              const std::string& srcFdn, const std::string& snkFdn, const TNCPPort& srcPort,
                              const TNCPPort& snkPort) {
  if (direction != 1) return FIBER_ERR_VF_DIRECTION;
  int srcType = 0, snkType = 0;
  std::string text = srcFdn;
  GetPortTypeFromFdn(text, srcType);
  text = snkFdn;
  GetPortTypeFromFdn(text, snkType);
  if (srcType == 0) srcType = srcPort.m_iPortType;
  if (snkType == 0) snkType = snkPort.m_iPortType;
  FiberTrace(3, "[VerifyVFResource] iSrcPortType: %d, iSnkPortType: %d", srcType, snkType);
  const VirtualFiberConf* conf = VirtualFiberConf::Instance();
  if (conf == nullptr) return 0xFFFFFFFF;
  const bool freeType = Contains(conf->m_vecVirtualPort, srcType) || Contains(conf->m_vecVirtualPort, snkType);
  if (!freeType) {
    std::map<TNCPPortIndex, TNCPPortIndex> srcToSnk, snkToSrc;
    std::list<TNCPPortIndex> vfPorts;
    unsigned int rc = GetVFPortsUseState({src.m_ulNeID, snk.m_ulNeID}, srcToSnk, snkToSrc, vfPorts);
    if (rc != 0) return rc;
    for (const TNCPPortIndex* p : {&src, &snk}) {
      bool can = false;
      const long long r = IsCanCreateVF(*p, srcToSnk, snkToSrc, can);
      if (r != 0) return static_cast<unsigned int>(r);
      if (!can) return FIBER_ERR_VF_PORT;
    }
    bool sdh = false;
    rc = TNFiberAdapter::IsSDHSlot(src.m_ulNeID, src.m_iShelfID, src.m_ulSlotID, sdh);
    if (rc != 0) return rc;
    if (sdh) {
      for (const TNCPPortIndex* p : {&src, &snk}) {
        bool reg = false;
        rc = TNFiberAdapter::IsSDHPortReg(*p, reg);
        if (rc != 0) return rc;
        if (reg) return FIBER_ERR_VF_SDH_REG;
      }
    }
  }
  bool found = false;
  int id = 0;
  const unsigned int rc = TNSDHDataMgrIF::GetVirtualFiberByPort(src, snk, found, id);
  if (rc != 0 && !freeType) return rc;
  return found ? FIBER_ERR_VF_EXISTS : 0;
}

void DetectMicrowaveLink(FiberCreateItem& item, const TNNEInfo& srcNe, const TNNEInfo& snkNe, const TNCPInfo& srcBoard,
                         const TNCPInfo& snkBoard, const TNCPPort& srcPort, const TNCPPort& snkPort) {
  TELinkweave& f = item.m_fiber;
  if (f.m_usType != ns_utilmib::FIBER_TYPE_UNKNOWN) return;
  Fiber_TypeMapping* conf = Fiber_TypeMapping::Instance();
  const std::vector<int> types = conf != nullptr ? MicrowavePortTypes(*conf) : std::vector<int>();
  if (!IsPortSupportWave(srcNe, srcBoard, srcPort, types) || !IsPortSupportWave(snkNe, snkBoard, snkPort, types))
    return;
  if (srcPort.m_ucCode4 == 0 && snkPort.m_ucCode4 == 0) {
    f.m_iLevel = static_cast<int>(std::min(srcPort.m_uiLevel, snkPort.m_uiLevel));
  } else {
    f.m_strRatio = UInt2Str(srcPort.m_uiLevel - kMicrowaveRateBase) + "Mbps" + ":" +
                   UInt2Str(snkPort.m_uiLevel - kMicrowaveRateBase) + "Mbps";
    f.m_iLevel = static_cast<int>(srcPort.m_uiLevel);
  }
  TNNEInfo a, z;
  if (TNFiberAdapter::GetNE(srcPort.m_index.m_ulNeID, a) != 0 ||
      TNFiberAdapter::GetNE(snkPort.m_index.m_ulNeID, z) != 0) {
    FiberTrace(1, "call TNFiberAdapter::GetNE failed!");
    return;
  }
  if (conf == nullptr) return;
  bool flag = true;
  if (!isVirtualNe(a.m_ulNeID, a.m_usNeType) && !isVirtualNe(z.m_ulNeID, z.m_usNeType) && srcPort.m_uiLevel != 0 &&
      snkPort.m_uiLevel != 0) {
    ClearFlagIfDiffer(flag, srcPort.m_ucSignalKind, snkPort.m_ucSignalKind);
    if (!flag) return;
  }
  CheckMicrowaveLevelPair(*conf, flag, srcPort.m_uiLevel, snkPort.m_uiLevel);
  if (flag) f.m_usType = ns_utilmib::FIBER_TYPE_MICROWAVE;
}

namespace {

// The port and its states for the filter traces.
std::string PortStateText(const TNCPPort& p, bool usable) {
  const TNCPPortIndex& x = p.m_index;
  return "ne=" + std::to_string(x.m_ulNeID) + ",shelf=" + std::to_string(x.m_iShelfID) +
         ",s=" + std::to_string(x.m_ulSlotID) + ",ss=" + std::to_string(x.m_iSubSlotID) +
         ",port=" + std::to_string(x.m_ulPortID) + ",cli=" + x.m_strCliName + ",portName=" + p.m_strPortName +
         ",state=" + std::to_string(p.m_usUseState) + ",fiberState=" + std::to_string(p.m_usUseState2) +
         ",bUsful=" + std::to_string(usable ? 1 : 0);
}

// Free, or used only on the side `other` names, in the inventory and in the
// fibre cache (whose use state the port record takes).
bool Usable(TNCPPort& port, unsigned short other) {
  port.m_usUseState2 = SDHDataManager::Instance()->GetPortUseState(port.m_index);
  return (port.m_usUseState == 0 || port.m_usUseState == other) &&
         (port.m_usUseState2 == 0 || port.m_usUseState2 == other);
}

}  // namespace

bool FilterSrcPort(TNCPPort& port) {
  const bool usable = Usable(port, 3);
  FiberTrace(3, "[FilterSrcPort]portState:%s,err=%d", PortStateText(port, usable).c_str(), 0);
  return usable;
}

bool FilterDstPort(TNCPPort& port) {
  const bool usable = Usable(port, 2);
  FiberTrace(3, "[FilterDstPort]portState:%s,err=%d", PortStateText(port, usable).c_str(), 0);
  return usable;
}
