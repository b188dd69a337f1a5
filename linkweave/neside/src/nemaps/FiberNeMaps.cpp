// NE identities for the fibre scripts: id maps, NE names from the NE
// managers, ONEs of boards, shelf-capable NEs.
#include "FiberNeMaps.h"

#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "CAsnCmd.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberInvRestAgent.h"
#include "Fiber_TypeMapping.h"
#include "InvRestAgent.h"
#include "NEP.h"
#include "NEPMultiNECmd.h"
#include "NETPIsQuery.h"
#include "TNFiberAdapter.h"
#include "TNWicketIF.h"
#include "UtilMibIds.h"
#include "UtilMibPortIndex.h"
#include "VUDOScriptProgress.h"
#include "VUDOTrace.h"
#include "qcommon.h"
#include "qinventoryne.h"

namespace {

constexpr uint64_t kNameBit = 0x4000000;

// Reads the NE id pairs of the IS service and enters each pair into `into`
// by `key` (the later pair of a key wins; other entries stay).
template <class Key>
unsigned long FillIdMap(std::map<uint64_t, uint64_t>& into, std::map<std::string, uint64_t>* ipMap,
                        const char* sizeFormat, const char* firstFormat, const char* totalFormat, Key key) {
  std::vector<NETP::DevIDPhyID> pairs;
  const unsigned long rc = ns_wicket::GetDevIDPhyIDPair(pairs, ipMap);
  if (rc != 0) {
    FiberTraceStep("Exec p_GetDevIDPhyIDPair fail!", static_cast<long>(rc));
    return rc;
  }
  FiberTrace(1, sizeFormat, static_cast<int>(pairs.size()));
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

// The traces of one form of the name query.
struct NameTexts {
  const char* listResult;  // the NE list's result, traced always; or null
  const char* listFailed;  // traced when the NE list fails; or null
  const char* sendFailed;
  const char* nemgrError;
  bool traceLastAnswer;
};

// Asks the managers of the NEs with bit 26 for their names in one command
// split by owner; `store` takes each (id, name) of the answers.
template <class Store>
unsigned long AskNames(std::map<uint64_t, uint64_t>& physical, const NameTexts& texts, Store store) {
  std::vector<uint64_t> nes;
  const int rc = NEP::GetNEIDList(nes);
  if (texts.listResult != nullptr) FiberTrace(1, texts.listResult, rc);
  if (rc != 0) {
    if (texts.listFailed != nullptr) FiberTraceStep(texts.listFailed, rc);
    return static_cast<unsigned long>(rc);
  }
  qinventoryne::QAsnGetNeNameReq req;
  req.userID = 0;
  for (uint64_t ne : nes) {
    auto it = physical.find(ne);
    if (it == physical.end()) it = physical.emplace(ne, 0).first;
    if ((it->second & kNameBit) != 0) *req.neIDList.Append() = static_cast<long>(ne);
  }
  if (req.neIDList.size() == 0) return 0;
  VUDO_util::AsnTrace(&req);
  std::unique_ptr<NEP::CAsnMultiNECmd> cmd(NEP::CNEPHelper::New_MultiNECmdImpl(
      FIBER_CMD_GET_NE_NAME, req, &qinventoryne::QAsnGetNeNameReq::neIDList,
      std::function<uint64_t(const AsnTinyInt&)>(
          [](const AsnTinyInt& id) { return static_cast<uint64_t>(id.Value()); }),
      30 + static_cast<int>(nes.size())));
  if (cmd == nullptr) return 0;
  cmd->Send(nullptr);
  ZetoErrorCode err = 0;
  qinventoryne::QAsnGetNeNameRsp rsp;
  qinventoryne::QAsnGetNeNameRsp last;
  while (cmd->Receive(err, &rsp)) {
    if (err != 0) {
      FiberTrace(1, texts.sendFailed, static_cast<int>(err));
    } else {
      if (rsp.errInfo->result.Value() != 0)
        FiberTrace(1, texts.nemgrError, static_cast<int>(rsp.errInfo->result.Value()));
      for (const qinventoryne::QAsnNeName& n : rsp.neNameList)
        store(static_cast<uint64_t>(n.neID.Value()), n.neName.str());
      if (texts.traceLastAnswer) last = rsp;
    }
    rsp = qinventoryne::QAsnGetNeNameRsp();
  }
  if (texts.traceLastAnswer) VUDO_util::AsnTrace(&last);
  return 0;
}

}  // namespace

unsigned long NeDBaccess::GetPhyIDMap(std::map<uint64_t, uint64_t>& physical, std::map<std::string, uint64_t>* ipMap) {
  return FillIdMap(physical, ipMap, "GetPhyIDMap, NETP::GetDevIDPhyIDPair, size:%d",
                   "NeDBaccess::GetPhyIDMap, devID=%d, phyID=%d", "NeDBaccess::GetPhyIDMap, total %d",
                   [](std::map<uint64_t, uint64_t>& m, const NETP::DevIDPhyID& p) { m[p.devID] = p.phyID; });
}

unsigned long NeDBaccess::GetLogicIDMap(std::map<uint64_t, uint64_t>& logical, std::map<std::string, uint64_t>* ipMap) {
  return FillIdMap(logical, ipMap, "GetLogicIDMap, NETP::GetDevIDPhyIDPair, size:%d",
                   "NeDBaccess::GetLogicIDMap,devID=%d, phyID=%d", "NeDBaccess::GetLogicIDMap,total %d",
                   [](std::map<uint64_t, uint64_t>& m, const NETP::DevIDPhyID& p) { m[p.phyID] = p.devID; });
}

VUDO_script::TESingleReturn GetNeScriptInfoMap(std::map<uint64_t, NeScriptInfo>& out) {
  VUDO_script::TESingleReturn ret;
  std::map<uint64_t, uint64_t> physical;
  const unsigned long rc = NeDBaccess::GetPhyIDMap(physical, nullptr);
  if (rc != 0) {
    FiberTrace(2, "FIBER_TRACE: '%s', errCode(%d). \n", "call NeDBaccess::GetPhyIDMap error ", static_cast<int>(rc));
    ret.m_ulRetCode = static_cast<uint64_t>(rc);
    return ret;
  }
  for (const auto& p : physical) out[p.first].m_ulPhyID = p.second;
  std::map<uint64_t, std::string> names;
  const unsigned long nameRc = GetNaNeID2NameMap(physical, names);
  if (nameRc != 0) FiberTraceStep("call NeDBaccess::GetNaNeNameMap error ", static_cast<long>(nameRc));
  for (const auto& n : names) out[n.first].m_strName = n.second;
  std::map<unsigned long, std::string> ips;
  GetInvEmfRestAgent().GetDevIPByDevID({}, ips);
  for (const auto& ip : ips) {
    NeScriptInfo& rec = out[ip.first];
    if (ip.second != "NOIP") rec.m_strIP = ip.second;
  }
  VUDO_script::SendDetail();
  return ret;
}

unsigned long GetNaNeName2IDMap(std::map<uint64_t, uint64_t>& physical, std::map<std::string, uint64_t>& byName) {
  return AskNames(physical,
                  {"NEP::GetNEIDList the result is: %d", nullptr, "GetNaNeName2IDMap asncmd send failed! %d",
                   "GetNaNeName2IDMap nemgr have error! %d", false},
                  [&](uint64_t id, const std::string& name) { byName[name] = id; });
}

unsigned long GetNaNeID2NameMap(std::map<uint64_t, uint64_t>& physical, std::map<uint64_t, std::string>& byId) {
  return AskNames(physical,
                  {nullptr, "GetNaNeID2NameMap NEP::GetNEIDList failed", "GetNaNeID2NameMap asncmd send failed! %d",
                   "GetNaNeID2NameMap nemgr have error! %d", true},
                  [&](uint64_t id, const std::string& name) { byId[id] = name; });
}

bool IsShelfCapableNe(uint64_t neID) {
  TNNEInfo ne;
  const unsigned int rc = TNFiberAdapter::GetNE(static_cast<unsigned long>(neID), ne);
  if (rc != 0) {
    FiberTrace(2, "FIBER_TRACE: '%s', errCode(%d). \n", "call TNFiberAdapter::GetNE error.", static_cast<int>(rc));
    return false;
  }
  return Fiber_TypeMapping::IsSupportShelfNeType(ne.m_usNeType);
}
