// Services of the client-chosen port addresses: the NEs' port capability,
// setting and removing addresses on port pairs, the IP pool's usage, the
// release to the IP allocation module, the addresses the NE managers report
// and port FDNs by index.

#include <json/json.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "CAsnCmd.h"
#include "FiberDebug.h"
#include "FiberInventAccessIF.h"
#include "FiberPortIP.h"
#include "FiberPortIPNeCmd.h"
#include "FiberPortIPRest.h"
#include "FiberRestCheck.h"
#include "FiberUtil.h"
#include "InvUtil.h"
#include "JsonUtils.h"
#include "MantlePaths.h"
#include "NEPMultiNECmd.h"
#include "NETPHttpMsg.h"
#include "SendRestReq.h"
#include "StrUID.h"
#include "TNFiberAdapter.h"
#include "VUDOText.h"
#include "VUDOTrace.h"
#include "qcommon.h"
#include "qconcordmgripalloc.h"
#include "qinventoryfiber.h"
#include "qinvinterfacemodel.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

namespace {

constexpr int kReleaseTimeout = 90;
constexpr long long kReleaseUser = -105;

std::string Text(const AsnOcts* o) { return o != nullptr ? o->str() : std::string(); }

unsigned long NeOfFdn(const std::string& fdn) { return VUDO_fiber::GetNEIDFromFdn(fdn); }

// A port index of the NE commands; false when the FDN does not parse.
bool FillPort(const std::string& fdn, qcommon::QAsnUniResID& out) {
  Plinth::StrUIDParser parser;
  if (!parser.Parse(fdn.c_str())) return false;
  unsigned long ne = 0;
  parser.GetValue(ne, "NE");
  out.strFDN = fdn;
  out.strMOC = parser.GetMOC();
  out.neID = static_cast<int>(ne);
  return true;
}

std::string ErrText(int code) { return VUDO_fiber::GetErrcodeText(code); }

uint64_t NeOfCapability(const qcommon::QAsnUniResID& e) {
  return static_cast<uint64_t>(static_cast<uint32_t>(e.neID.Value()));
}
uint64_t NeOfSetting(const qinventoryfiber::QAsnPortIPSetInfo& e) {
  return static_cast<uint64_t>(static_cast<uint32_t>(e.portIndex->neID.Value()));
}

// Sends the setting to the NEs' managers and reads their answers: the code
// of the last answer (its result, or its command error).
unsigned int SendSetPortIP(const qinventoryfiber::QAsnSetPortIPReq& req, PortIPResultMap& results) {
  unsigned int last = 0;
  qinventoryfiber::QAsnSetPortIPRsp rsp;
  lwportip::SendToNes(
      FIBER_CMD_SET_PORT_IP, req, &qinventoryfiber::QAsnSetPortIPReq::portIPList, &NeOfSetting, rsp,
      [&](ZetoErrorCode err, const CAsnPhyCmdBlockRef* ref) {
        if (err == ZETO_SUCCESS) {
          last = static_cast<unsigned int>(rsp.result->result.Value());
          if (last != 0)
            for (const qinvinterfacemodel::QAsnPortResult& p : rsp.portResultList) {
              const AsnTinyInt* code = p.result->retCode.get();
              if (code == nullptr || code->Value() == 0) continue;
              PortIPItem& item = results[p.portIndex->strFDN.str()];
              item.m_iCode = code->Value();
              item.m_strDesc = Text(p.result->reason.get());
            }
        } else {
          last = static_cast<unsigned int>(err);
          FiberTraceStep("Set Port IP Rsp Failed.", static_cast<long>(err));
          if (static_cast<int>(err) != FIBER_NE_CMD_NOT_SERVED)
            lwportip::FailPart(ref, &qinventoryfiber::QAsnSetPortIPReq::portIPList, static_cast<int>(err),
                               [](const qinventoryfiber::QAsnPortIPSetInfo& p) { return p.portIndex->strFDN.str(); },
                               results);
        }
      });
  return last;
}

// The pool's answer: every port whose address the pool has "Configured" is
// marked. A missing list or member ends the reading with its code (ports
// marked before stay marked).
int FillRestRspInfo(const Json::Value& answer, const PortIPAddrMap& addrs,
                    const std::function<void(const std::string&)>& mark) {
  Json::Value list;
  int rc = InvGetJsonValue(list, answer, "ipOccupyList");
  if (rc == 0)
    for (const Json::Value& e : list) {
      std::string ip, state;
      rc = InvGetJsonValue(ip, e, "ipaddr");
      if (rc == 0) rc = InvGetJsonValue(state, e, "confState");
      if (rc != 0) break;
      if (state != "Configured") continue;
      for (const auto& [fdn, addr] : addrs)
        if (addr == ip) mark(fdn);
    }
  if (rc != 0) FiberTrace(1, "[FillRestRspInfo] Fill Info Failed: %d", rc);
  return rc;
}

}  // namespace

namespace VUDO_fiber {

unsigned int PortIPAllocateRestHandler::SendGetPortCmd(const std::list<std::string>& fdns, int functionId,
                                                       PortIPValueMap& values, PortIPResultMap& results) {
  qinventoryfiber::QAsnGetPortCapabilityAdaptReq req;
  req.functionID = functionId;
  for (const std::string& fdn : fdns) {
    qcommon::QAsnUniResID id;
    if (FillPort(fdn, id)) req.lstPortIndex.Append(id);
  }
  if (req.lstPortIndex.size() == 0) return 0;
  qinventoryfiber::QAsnGetPortCapabilityAdaptRsp rsp;
  lwportip::SendToNes(
      FIBER_CMD_PORT_CAPABILITY, req, &qinventoryfiber::QAsnGetPortCapabilityAdaptReq::lstPortIndex, &NeOfCapability,
      rsp, [&](ZetoErrorCode err, const CAsnPhyCmdBlockRef* ref) {
        if (err == ZETO_SUCCESS) {
          if (rsp.result->result.Value() != 0 && rsp.result->errList)
            for (const qcommon::QAsnErrInfo& e : *rsp.result->errList.get()) {
              if (!e.objName) continue;
              PortIPItem& item = results[Text(e.objName.get())];
              item.m_iCode = e.errCode.Value();
              item.m_strDesc = ErrText(item.m_iCode);
            }
          for (const qinventoryfiber::QAsnPortCapabilityAdapt& c : rsp.portCapabilityAdaptList)
            values[c.portIndex->strFDN.str()] = c.support.Value();
        } else if (static_cast<int>(err) == FIBER_NE_CMD_NOT_SERVED) {
          FiberTrace(1, "[SendGetPortCmd] Command Code Not Registry, result:%d!", static_cast<int>(err));
        } else {
          lwportip::FailPart(ref, &qinventoryfiber::QAsnGetPortCapabilityAdaptReq::lstPortIndex, static_cast<int>(err),
                             [](const qcommon::QAsnUniResID& p) { return p.strFDN.str(); }, results);
        }
      });
  return 0;
}

unsigned int PortIPAllocateRestHandler::SetPortIPList(const std::list<AllocPortInfo>& pairs, int taskFlag,
                                                      const PortIPAddrMap& addrs, PortIPResultMap& results) {
  if (addrs.empty()) return 0;
  qinventoryfiber::QAsnSetPortIPReq req;
  req.poTaskFlg = taskFlag;
  for (const AllocPortInfo& p : pairs)
    for (const std::string* fdn : {&p.m_strFdn1, &p.m_strFdn2}) {
      auto a = addrs.find(*fdn);
      if (a == addrs.end()) continue;
      qinventoryfiber::QAsnPortIPSetInfo* info = req.portIPList.Append();
      FillPort(*fdn, *info->portIndex);
      info->portIndex->strFDN = *fdn;
      info->portIndex->neID = static_cast<int>(NeOfFdn(*fdn));
      info->ipAddr->address = a->second;
      info->ipAddr->mask = std::string(FIBER_LINK_IP_MASK);
    }
  if (req.portIPList.size() == 0) return 0;
  const unsigned int last = SendSetPortIP(req, results);
  if (last != 0) FiberTrace(1, "[SendSetPortIP]Failed, result:%d", static_cast<int>(last));
  return last;
}

unsigned int PortIPAllocateRestHandler::GetIPUseStatusPara(const PortIPAddrMap& addrs, PortIPCodeMap& codes,
                                                           PortIPResultMap& results) {
  if (addrs.empty()) return static_cast<unsigned int>(-1);
  Json::Value params(Json::objectValue);
  params["ip"] = Json::Value(Json::arrayValue);
  for (const auto& [fdn, ip] : addrs) params["ip"].append(ip);
  auto mark = [&](const std::string& fdn) {
    codes[fdn] = FIBER_ERR_IP_IN_POOL;
    PortIPItem& item = results[fdn];
    item.m_iCode = FIBER_ERR_IP_IN_POOL;
    item.m_strDesc = ErrText(FIBER_ERR_IP_IN_POOL);
  };
  // The IR service of the process's configuration; without one the
  // platform's REST access point.
  const std::string url = ns_mantlekit::GetIRBaseURL() + FIBER_IPPOOL_USAGE_PATH;
  Json::Value answer;
  const int rc = SendRestReq::Send(params, url, "GET", "Query IP Usage Info", answer);
  if (rc != 0) {
    FiberTrace(1, "[SendRestReq] Failed : %d, URL: %s", rc, url.c_str());
    for (const auto& a : addrs) mark(a.first);
    return static_cast<unsigned int>(rc);
  }
  FillRestRspInfo(answer, addrs, mark);
  return 0;
}

unsigned int PortIPAllocateRestHandler::ReleasePortIPAddr(const PortIPAddrMap& addrs) {
  qconcordmgripalloc::QAsnReleasePortIpReq req;
  req.userID = static_cast<long long>(kReleaseUser);
  for (const auto& [fdn, ip] : addrs) {
    qconcordmgripalloc::QAsnPortIpInfo* e = req.olstPortIp.Append();
    uint32_t value = 0;
    if (!VUDO_util::TEStr2Ip(ip, value)) {
      FiberTrace(1, "[ReleasePortIPAddr]TEStr2Ip failed, ip:%s", ip.c_str());
      value = 0;
    }
    e->portIp = static_cast<long long>(static_cast<int32_t>(value));
    e->allocErrCode = 0;
    e->ipMask = 0;
    e->portIndex->strFDN = fdn;
    Plinth::StrUIDParser parser;
    if (!parser.Parse(fdn.c_str())) {
      FiberTrace(1, "[ReleasePortIPAddr]Parse failed, fdn:%s", fdn.c_str());
      continue;
    }
    e->portIndex->strMOC = parser.GetMOC();
    unsigned long ne = 0;
    if (!parser.GetValue(ne, "NE")) FiberTrace(1, "[ReleasePortIPAddr]GetValue failed, fdn:%s", fdn.c_str());
    e->portIndex->neID = static_cast<long long>(ne);
  }
  VUDO_util::AsnTrace(&req, GetFiberDebugInterface());
  qcommon::QAsnErrInfoReturn rsp;
  int rc = CAsnPhyCmd::Exec(FIBER_CMD_RELEASE_PORT_IP, req, rsp, CProcID(FIBER_IPALLOC_PROC, 0), kReleaseTimeout);
  // A refusal of the allocation module (its operation lock held) is a
  // failure too: the addresses stay taken.
  if (rc == 0) rc = rsp.result.Value();
  if (rc != 0) {
    FiberTrace(1, "[ReleasePortIPAddr]Release Ip Failed, result:%d", rc);
    return static_cast<unsigned int>(rc);
  }
  VUDO_util::AsnTrace(&rsp, GetFiberDebugInterface());
  return 0;
}

}  // namespace VUDO_fiber

unsigned int GetFiberPortIpAddress(const std::list<TELinkweave>& fibers, PortIPAddrMap& addrs) {
  if (fibers.empty()) return 0;
  FiberInventAccessIF* itf = TNFiberAdapter::GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "Failed to get the pointer of fiberInvtIf!");
    return FIBER_ERR_NO_INVENT_IF;
  }
  std::list<TNCPPortIndex> ports;
  std::map<TNCPPortIndex, std::string> fdnOf;
  for (const TELinkweave& f : fibers) {
    ports.push_back(f.GetSrcPort());
    ports.push_back(f.GetSnkPort());
    fdnOf[f.GetSrcPort()] = f.m_strSrcFDN;
    fdnOf[f.GetSnkPort()] = f.m_strSnkFDN;
  }
  std::map<TNCPPortIndex, TNPortIpDesc> info;
  const unsigned long rc = itf->GetPortIpAndDescFromNEMgr(ports, info);
  if (rc != 0) FiberTraceStep("[GetFiberPortIpAddress] GetPortIpAndDescFromNEMgr error:", static_cast<long>(rc));
  for (const auto& [port, desc] : info) {
    auto fdn = fdnOf.find(port);
    if (fdn == fdnOf.end()) continue;
    addrs[fdn->second] = desc.m_strIpAddr == "--" ? std::string() : desc.m_strIpAddr;
  }
  return static_cast<unsigned int>(rc);
}

unsigned int GetFiberPortIpAddress(const std::list<std::string>& fdns, PortIPAddrMap& addrs) {
  std::list<std::string> plain;
  VUDO_fiber::GetNonSubIfFdns(fdns, plain);
  if (plain.empty()) return 0;
  FiberInventAccessIF* itf = TNFiberAdapter::GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "Failed to get the pointer of fiberInvtIf!");
    return static_cast<unsigned int>(-1);
  }
  std::list<TNCPPortIndex> ports;
  std::map<TNCPPortIndex, std::string> fdnOf;
  for (const std::string& f : plain) {
    TNCPPortIndex index;
    UMINV_util::ParseIndexFromFDN(f, index);
    ports.push_back(index);
    fdnOf[index] = f;
  }
  std::map<TNCPPortIndex, TNPortIpDesc> info;
  if (itf->GetPortIpAndDescFromNEMgr(ports, info) != 0)
    FiberTrace(1, "[GetFiberPortIpAddress] GetPortIpAndDescFromNEMgr error:");
  for (const auto& [port, desc] : info) {
    auto fdn = fdnOf.find(port);
    if (fdn == fdnOf.end()) continue;
    addrs[fdn->second] = desc.m_strIpAddr == "--" ? std::string() : desc.m_strIpAddr;
  }
  return 0;
}

void AddPeerPortIPForRollback(const std::pair<std::string, std::string>& fiberPorts, const PortIPCodeMap& keys,
                              const PortIPAddrMap& addrs, PortIPAddrMap& out) {
  if (keys.count(fiberPorts.first) != 0) {
    auto a = addrs.find(fiberPorts.second);
    if (a != addrs.end()) out[a->first] = a->second;
  }
  if (keys.count(fiberPorts.second) != 0) {
    auto a = addrs.find(fiberPorts.first);
    if (a != addrs.end()) out[a->first] = a->second;
  }
}

unsigned int GetAndReleasePortIP(VUDO_fiber::PortIPAllocateRestHandler& handler, const std::list<std::string>& ports,
                                 const PortIPAddrMap& addrs) {
  if (ports.empty()) return 0;
  PortIPAddrMap release;
  for (const std::string& p : ports) {
    auto a = addrs.find(p);
    if (a != addrs.end()) release[a->first] = a->second;
  }
  return handler.ReleasePortIPAddr(release);
}

void TraceImportFail() { FiberTrace(3, "Fail when importing! \n"); }
