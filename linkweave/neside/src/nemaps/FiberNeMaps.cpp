// NE identities for the fibre scripts: id maps, NE names from the NE
// managers, ONEs of boards, shelf-capable NEs.
#include "FiberNeMaps.h"

#include <list>
#include <vector>

#include "CAsnCmd.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberInvRestAgent.h"
#include "Fiber_TypeMapping.h"
#include "InvRestAgent.h"
#include "NEP.h"
#include "NETPIsQuery.h"
#include "TNFiberAdapter.h"
#include "TNWicketIF.h"
#include "UtilMibIds.h"
#include "UtilMibPortIndex.h"
#include "VUDOScriptProgress.h"
#include "VUDOTrace.h"
#include "qcommon.h"
#include "qinventoryne.h"
#include "qsdhone.h"

namespace {

constexpr uint64_t kNameBit = 0x4000000;

// Reads the NE id pairs of the IS service and enters each pair into `into`
// by `key` (the later pair of a key wins; other entries stay).
template <class Key>
unsigned long FillIdMap(std::map<uint64_t, uint64_t>& into, std::map<std::string, uint64_t>* ipMap, const char* name,
                        const char* firstFormat, const char* totalFormat, Key key) {
  std::vector<NETP::DevIDPhyID> pairs;
  const unsigned long rc = ns_wicket::GetDevIDPhyIDPair(pairs, ipMap);
  if (rc != 0) {
    FiberTraceStep("Exec p_GetDevIDPhyIDPair fail!", static_cast<long>(rc));
    return rc;
  }
  FiberTrace(1, "%s, NETP::GetDevIDPhyIDPair, size:%d", name, static_cast<int>(pairs.size()));
  bool first = true;
  for (const NETP::DevIDPhyID& p : pairs) {
    key(into, p);
    if (first) {
      FiberTrace(3, firstFormat, static_cast<int>(p.devID), static_cast<int>(p.phyID));
      first = false;
    }
  }
  FiberTrace(3, totalFormat, static_cast<int>(into.size()));
  return 0;
}

// Asks the managers of the NEs with bit 26 for their names; `store` takes
// each (id, name) of the answers.
template <class Store>
unsigned long AskNames(std::map<uint64_t, uint64_t>& physical, const char* who, Store store) {
  std::list<NEP::NEInstInfo> nes;
  const int rc = NEP::GetNEInstList(nes);
  if (rc != 0) {
    FiberTraceStep((std::string(who) + " NEP::GetNEIDList failed").c_str(), rc);
    return static_cast<unsigned long>(rc);
  }
  // One request per managing process, the NEs in list order.
  std::map<CProcID, qinventoryne::QAsnGetNeNameReq> byOwner;
  for (const NEP::NEInstInfo& ne : nes) {
    auto it = physical.find(ne.m_ulDevID);
    if (it == physical.end()) it = physical.emplace(ne.m_ulDevID, 0).first;
    if ((it->second & kNameBit) == 0) continue;
    qinventoryne::QAsnGetNeNameReq& req = byOwner[ne.m_owner];
    req.userID = 0;
    *req.neIDList.Append() = static_cast<long>(ne.m_ulDevID);
  }
  if (byOwner.empty()) return 0;
  const int timeout = 30 + static_cast<int>(nes.size());
  CAsnPackCmd pack;
  for (auto& o : byOwner) {
    VUDO_util::AsnTrace(&o.second);
    pack.AddCmd(new CAsnPhyCmd(FIBER_CMD_GET_NE_NAME, o.second, o.first, timeout));
  }
  pack.Send(nullptr);
  ZetoErrorCode err = 0;
  qinventoryne::QAsnGetNeNameRsp rsp;
  while (pack.Receive(err, &rsp)) {
    if (err != 0) {
      FiberTrace(1, "%s asncmd send failed! %d", who, static_cast<int>(err));
    } else {
      if (rsp.errInfo->result.Value() != 0)
        FiberTrace(1, "%s nemgr have error! %d", who, static_cast<int>(rsp.errInfo->result.Value()));
      for (const qinventoryne::QAsnNeName& n : rsp.neNameList)
        store(static_cast<uint64_t>(n.neID.Value()), n.neName.str());
    }
    rsp = qinventoryne::QAsnGetNeNameRsp();
  }
  return 0;
}

}  // namespace

unsigned long GetPhyIDMap(std::map<uint64_t, uint64_t>& physical, std::map<std::string, uint64_t>* ipMap) {
  return FillIdMap(physical, ipMap, "GetPhyIDMap", "NeDBaccess::GetPhyIDMap, devID=%d, phyID=%d",
                   "NeDBaccess::GetPhyIDMap, total %d",
                   [](std::map<uint64_t, uint64_t>& m, const NETP::DevIDPhyID& p) { m[p.devID] = p.phyID; });
}

unsigned long GetLogicIDMap(std::map<uint64_t, uint64_t>& logical, std::map<std::string, uint64_t>* ipMap) {
  return FillIdMap(logical, ipMap, "GetLogicIDMap", "NeDBaccess::GetLogicIDMap,devID=%d, phyID=%d",
                   "NeDBaccess::GetLogicIDMap,total %d",
                   [](std::map<uint64_t, uint64_t>& m, const NETP::DevIDPhyID& p) { m[p.phyID] = p.devID; });
}

VUDO_script::TESingleReturn GetNeScriptInfoMap(std::map<uint64_t, NeScriptInfo>& out) {
  VUDO_script::TESingleReturn ret;
  std::map<uint64_t, uint64_t> physical;
  const unsigned long rc = GetPhyIDMap(physical, nullptr);
  if (rc != 0) {
    FiberTrace(2, "FIBER_TRACE: '%s', errCode(%d). \n", "call NeDBaccess::GetPhyIDMap error ", static_cast<int>(rc));
    ret.m_ulRetCode = static_cast<uint32_t>(rc);
    return ret;
  }
  for (const auto& p : physical) out[p.first].m_ulPhyID = p.second;
  std::map<uint64_t, std::string> names;
  const unsigned long nameRc = GetNaNeID2NameMap(physical, names);
  if (nameRc != 0) FiberTraceStep("call NeDBaccess::GetNaNeNameMap error ", static_cast<long>(nameRc));
  for (const auto& n : names) out[n.first].m_strName = n.second;
  std::map<unsigned long, std::string> ips;
  const int ipRc = GetInvEmfRestAgent().GetDevIPByDevID({}, ips);
  if (ipRc != 0) FiberTrace(1, "GetNeScriptInfoMap: GetDevIPByDevID failed! %d", ipRc);
  for (const auto& ip : ips) {
    NeScriptInfo& rec = out[ip.first];
    if (ip.second != "NOIP") rec.m_strIP = ip.second;
  }
  VUDO_script::SendDetail();
  return ret;
}

unsigned long GetNaNeName2IDMap(std::map<uint64_t, uint64_t>& physical, std::map<std::string, uint64_t>& byName) {
  return AskNames(physical, "GetNaNeName2IDMap", [&](uint64_t id, const std::string& name) { byName[name] = id; });
}

unsigned long GetNaNeID2NameMap(std::map<uint64_t, uint64_t>& physical, std::map<uint64_t, std::string>& byId) {
  return AskNames(physical, "GetNaNeID2NameMap", [&](uint64_t id, const std::string& name) { byId[id] = name; });
}

unsigned long QiGetCPOneInfo(uint64_t neID, int shelf, uint64_t slot, uint64_t& oneID) {
  qsdhone::QAsnGetCPONEInfoReq req;
  req.userID = 0;
  qcommon::QAsnCPIndex* index = req.cpOneInfoList.Append();
  index->oneID = 0;
  index->neID = static_cast<long>(neID);
  if (shelf >= 0) index->shelfID.GetOrCreate()->Set(shelf);
  index->slotID = static_cast<long>(slot);
  FiberTrace(1, "QAsnGetCPONEInfoReq: NE=%d, FR=%d, S=%d", static_cast<int>(neID), shelf, static_cast<int>(slot));
  CProcID target;
  const int addr = NEP::GetEMProcAddr(target, neID, FIBER_CP_ONE_PROC);
  if (addr != 0) {
    FiberTrace(1, "NeDBaccess::QiGetCPOneInfo call asncmd.Send() failed! %d", addr);
    return static_cast<unsigned long>(addr);
  }
  CAsnPhyCmd cmd(FIBER_CMD_GET_CP_ONE, req, target, 60);
  const int sent = cmd.Send(nullptr);
  if (sent != 0) {
    FiberTrace(1, "NeDBaccess::QiGetCPOneInfo call asncmd.Send() failed! %d", sent);
    return static_cast<unsigned long>(sent);
  }
  ZetoErrorCode err = 0;
  qsdhone::QAsnGetCPONEInfoRsp rsp;
  while (cmd.Receive(err, &rsp)) {
    if (err != 0) {
      FiberTrace(1, "NeDBaccess::QiGetCPOneInfo call asncmd.Send() failed! %d", static_cast<int>(err));
      return static_cast<unsigned long>(err);
    }
    const qcommon::QAsnErrInfoReturn& r = *rsp.result;
    if (r.errList.get() != nullptr && r.errList.get()->Count() > 0) {
      // An answer that lists errors is a failure, also with result 0.
      long code = r.result.Value();
      if (code == 0) code = r.errList.get()->At(0)->errCode.Value();
      if (code == 0) code = FIBER_ERR_BOARD_NOT_FOUND;
      FiberTrace(1, "NeDBaccess::QiGetCPOneInfo asn return failed! %d", static_cast<int>(code));
      return static_cast<unsigned long>(code);
    }
    if (rsp.cpOneInfoList.Count() > 0) {
      const qcommon::QAsnCPIndex& first = *rsp.cpOneInfoList.At(0);
      oneID = static_cast<uint64_t>(first.oneID.Value());
      FiberTrace(1, "get cp one info. ne:%d, cp:%d, one:%d", static_cast<int>(first.neID.Value()),
                 static_cast<int>(first.slotID.Value()), static_cast<int>(oneID));
    } else {
      FiberTrace(1, "get cp one info.failed.");
    }
    rsp = qsdhone::QAsnGetCPONEInfoRsp();
  }
  return 0;
}

uint64_t GetONEIDByShelfSlot(uint64_t neID, int shelf, uint64_t slot) {
  try {
    uint64_t one = 0;
    QiGetCPOneInfo(neID, shelf, ns_utilmib::GetBigSlotByShelfSlot(shelf, static_cast<unsigned long>(slot)), one);
    return one;
  } catch (...) {
    return 0;
  }
}

bool IsShelfCapableNe(uint64_t neID) {
  TNNEInfo ne;
  const unsigned int rc = TNFiberAdapter::GetNE(static_cast<unsigned long>(neID), ne);
  if (rc != 0) {
    FiberTraceStep("call TNFiberAdapter::GetNE error.", static_cast<long>(rc));
    return false;
  }
  Fiber_TypeMapping* mapping = Fiber_TypeMapping::Instance();
  return mapping != nullptr && mapping->IsSupportShelfNeType(ne.m_usNeType);
}
