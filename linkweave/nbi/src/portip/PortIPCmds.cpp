// The port-IP commands of existing fibres: the address query (11535582),
// the allocation of pairs without configuring them (11535583), the support
// query of single ports (11535559), applying client-chosen pairs (11535584)
// and giving pre-allotted addresses back (11535591).

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AsnFiberPortIp.h"
#include "AsnFiberPower.h"
#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberConvert.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberEndKey.h"
#include "FiberEndOps.h"
#include "FiberOperLog.h"
#include "FiberErrors.h"
#include "FiberInventAccessIF.h"
#include "FiberPortIPRest.h"
#include "FiberRestCheck.h"
#include "FiberTextConv.h"
#include "SatchelRight.h"
#include "SatchelUtil.h"
#include "FiberProgressIF.h"
#include "TNProgressIF.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOTaskContext.h"
#include "VUDOText.h"
#include "VUDOTrace.h"
#include "ZETOCheckAccess.h"
#include "ZetoTask.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qconcordmgripalloc.h"

using ns_utilmib::TELinkweave;

namespace {

constexpr unsigned int kAllFailed = 1107329312;    // 0x42008120
constexpr unsigned int kSomeFailed = 1107329313;   // 0x42008121
constexpr unsigned int kNoToken = 1107316854;      // 0x42005076
constexpr unsigned int kTooMany = 1107316893;      // 0x4200509d
constexpr unsigned int kStaticFiber = 1107316922;  // 0x420050ba
constexpr unsigned int kNotManaged = 1107329334;   // 0x42008136
constexpr unsigned long kMaxNodeId = 0x2fffff;
constexpr size_t kMaxAllot = 1000;
constexpr int kReleaseTimeout = 90;

void Progress(int percent) {
  if (VUDO_util::fibre::TNProgressIF* p = VUDO_util::fibre::TNProgressIF::Instance()) p->SendProgress(percent, "");
}

// Any known caller of the message being served (the writes check the
// command's right after it).
bool TokenValid(const char* failText) {
  if (lwcaller::Check(nullptr, lwcaller::CallerNeed::kToken) == 0) return true;
  FiberTrace(1, "%s", failText);
  return false;
}

void SetResult(asnfiber::AsnPortIpAllotErrorInfo& r, unsigned int code) {
  *r.result.GetOrCreate() = static_cast<long long>(code);
}

// The nodes of the fibres' ends in the rights model: per end its ONE when
// it has one, else its NE.
std::set<uint64_t> EndKeysOf(const std::list<TELinkweave>& fibers) {
  std::set<uint64_t> keys;
  for (const TELinkweave& f : fibers) {
    keys.insert(static_cast<uint64_t>(lwend::SrcKey(f)));
    keys.insert(static_cast<uint64_t>(lwend::SnkKey(f)));
  }
  return keys;
}

// The nodes port FDNs touch in the rights model: per FDN the NE its address
// goes to (its "NE" value, 0 for none), or that NE's ONE when the inventory
// puts it on one. 0, or the inventory's failure.
uint32_t NodesOfFdns(const std::list<std::string>& fdns, std::set<uint64_t>& nodes) {
  std::list<unsigned long> neIds;
  for (const std::string& fdn : fdns) neIds.push_back(VUDO_fiber::GetNEIDFromFdn(fdn));
  neIds.sort();
  neIds.unique();
  std::list<TNNEInfo> infos;
  const int rc = VUDO_fiber::GetNEInfoByNEID(neIds, infos);
  if (rc != 0) {
    FiberTrace(1, "[NodesOfFdns] the NEs of the ports cannot be read: %d", rc);
    return rc == -1 ? FIBER_ERR_NO_INVENT_ACCESS : static_cast<uint32_t>(rc);
  }
  std::set<unsigned int> ones;
  VUDO_fiber::GetONEIDFromNEInfo(infos, ones);
  nodes.insert(ones.begin(), ones.end());
  std::set<unsigned long> known;
  for (const TNNEInfo& ne : infos) known.insert(ne.m_ulNeID);
  for (unsigned long ne : neIds)
    if (known.count(ne) == 0) nodes.insert(ne);  // unknown to the inventory (0: no NE), managed by no user
  return 0;
}

// The fallback rights check when the command right was refused: the token's
// per-NE rights of the command on every node (ONE or NE).
unsigned int FallbackRights(const std::set<uint64_t>& nodes, unsigned long cmdCode, ZetoGnlTask* task) {
  std::vector<ZetoRight> rights;
  for (uint64_t node : nodes) rights.push_back({31, 2, static_cast<int32_t>(node), static_cast<int32_t>(cmdCode)});
  std::string token;
  CmdMSG* msg = task != nullptr ? task->GetCurReqMsg() : nullptr;
  if (msg == nullptr || ZetoMsgGetToken(token, msg) != 1 || token.empty()) {
    FiberTrace(1, "Can not get Msg token.");
    return kNoToken;
  }
  std::vector<int> results;
  const long user = 0;
  const int rc = ZETOCheckAccess::checkAccess(token, user, rights, results);
  FiberTrace(3, "manageResults size: %d", static_cast<int>(results.size()));
  if (rc != 0 || results.empty()) return lwcaller::kRefused;
  for (int r : results)
    if (r == 0) return lwcaller::kRefused;
  return 0;
}

// The command's right: the result 0, or the refusal set as the result. The
// refusal is returned (the command may still pass by FallbackRights).
uint32_t CheckRight(ZetoGnlTask* task, asnfiber::AsnPortIpAllotErrorInfo& result) {
  SetResult(result, 0);
  const uint32_t right = lwcaller::CheckRight(task);
  if (right != 0) SetResult(result, right);
  return right;
}

// Whether the command goes on for the nodes it touches: with the command's
// right (CheckRight) and every node managed, or (refused) when the fallback
// rights check passes, the result 0 again; else its refusal is the result.
bool PassFallback(uint32_t right, const std::set<uint64_t>& nodes, unsigned long cmdCode, ZetoGnlTask* task,
                  asnfiber::AsnPortIpAllotErrorInfo& result) {
  if (right == 0) right = lwcaller::Check(task, lwcaller::CallerNeed::kRight, nodes);
  if (right == 0) {
    SetResult(result, 0);
    return true;
  }
  const unsigned int fallback = FallbackRights(nodes, cmdCode, task);
  if (fallback != 0) {
    SetResult(result, fallback);
    return false;
  }
  SetResult(result, 0);
  return true;
}

std::string FdnOf(const TELinkweave& f, bool src) { return src ? f.m_strSrcFDN : f.m_strSnkFDN; }

// One error entry per end of the fibres that has a result entry.
void AppendEndErrors(const std::list<TELinkweave>& fibers, const PortIPResultMap& results,
                     asnfiber::AsnPortIpAllotErrorInfo& out) {
  for (const TELinkweave& f : fibers)
    for (int end = 0; end < 2; ++end) {
      auto r = results.find(FdnOf(f, end == 0));
      if (r == results.end()) continue;
      asnfiber::AsnPortIpAllotResult* e = out.errList.Append();
      e->fiberId = f.m_iFiberID;
      e->errCode = static_cast<long long>(r->second.m_iCode);
      e->flag = end;
      if (!r->second.m_strDesc.empty()) e->strOperDesc = r->second.m_strDesc;
    }
}

uint32_t ClientIP(ZetoGnlTask* task) {
  const CmdMSG* msg = task != nullptr ? task->GetCurReqMsg() : nullptr;
  return msg != nullptr ? msg->m_ulEventId : 0;
}
uint64_t CmdCode(ZetoGnlTask* task) {
  const CmdMSG* msg = task != nullptr ? task->GetCurReqMsg() : nullptr;
  return msg != nullptr ? msg->m_ulCmdCode : 0;
}

bool BothNEs(const TELinkweave& f) {
  return static_cast<unsigned long>(f.m_llSrcNeID) > kMaxNodeId &&
         static_cast<unsigned long>(f.m_llSnkNeID) > kMaxNodeId;
}

}  // namespace

// ", <FIBER_SRC_IP>[src], <FIBER_DST_IP>[dst]" after the object name.
void AddPortIPText(TEFiberLog& log, const PortIPItem& ips) {
  log.m_strObjName += ", " + FiberLangRes::GetResStr("FIBER_SRC_IP") + "[" + ips.m_strDesc + "], " +
                      FiberLangRes::GetResStr("FIBER_DST_IP") + "[" + ips.m_strText2 + "]";
}

// The fibres of the list whose both ends support allocation and hold no
// address yet get 1 in `permissions`; per-port errors into `results`.
void CheckFiberPortIPAllot(const std::list<TELinkweave>& fibers, std::map<int, int>& permissions,
                           PortIPResultMap& results) {
  std::list<std::string> fdns;
  std::list<TELinkweave> nes;
  for (const TELinkweave& f : fibers)
    if (BothNEs(f)) {
      nes.push_back(f);
      fdns.push_back(f.m_strSrcFDN);
      fdns.push_back(f.m_strSnkFDN);
    }
  std::map<std::string, int> support;
  GetPortIsSupportIP(fdns, UM_PORT_SUPPORT_IP_ALLOC, support, results);
  std::list<std::string> next;
  std::list<TELinkweave> supported;
  for (const TELinkweave& f : nes) {
    auto a = support.find(f.m_strSrcFDN), b = support.find(f.m_strSnkFDN);
    if (a != support.end() && b != support.end() && a->second == 1 && b->second == 1) {
      supported.push_back(f);
      next.push_back(f.m_strSrcFDN);
      next.push_back(f.m_strSnkFDN);
    }
  }
  Progress(40);
  std::map<std::string, int> has;
  GetPortIsSupportIP(next, UM_PORT_WHETHER_HAVE_IP, has, results);
  for (const TELinkweave& f : supported) {
    auto a = has.find(f.m_strSrcFDN), b = has.find(f.m_strSnkFDN);
    if (a != has.end() && b != has.end() && a->second == 0 && b->second == 0) permissions[f.m_iFiberID] = 1;
  }
  Progress(70);
}

void OnAllotPortIpAddress(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnAllotPortIpAddressReq*>(reqIn);
  auto* rsp = dynamic_cast<asnfiber::AsnAllotPortIpAddressRsp*>(rspIn);
  if (!TokenValid("[OnAllotPortIpAddress] CheckTokenValid failed\n")) return;
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  const uint32_t right = CheckRight(task, *rsp->result);
  VUDO_util::TETaskContext context(task);
  context.SetUserID(static_cast<unsigned int>(req->userID.Value()));
  VUDO_util::fibre::TNProgressRegister progress(static_cast<long>(req->missionID.Value()), task);
  std::vector<int> ids;
  for (const AsnInt& i : req->fiberIdList) ids.push_back(static_cast<int>(i.Value()));
  if (ids.size() > kMaxAllot) {
    FiberTrace(1, "[OnAllotPortIpAddress] the max size of alloting ip address over 1000:%d",
               static_cast<int>(ids.size()));
    SetResult(*rsp->result, kTooMany);
    return;
  }
  Progress(5);
  std::list<TELinkweave> fibers;
  const uint32_t read = TNFiberDBAccess::GetFiberByID(ids, fibers);
  if (read != 0) {
    FiberTrace(1, "[OnAllotPortIpAddress] call function GetFiberbyID failed:%d", static_cast<int>(read));
    SetResult(*rsp->result, read);
    Progress(100);
    return;
  }
  if (!PassFallback(right, EndKeysOf(fibers), 11535582, task, *rsp->result)) return;
  Progress(10);
  std::map<int, int> permissions;
  PortIPResultMap results;
  CheckFiberPortIPAllot(fibers, permissions, results);
  std::list<TELinkweave> good, bad;
  for (const TELinkweave& f : fibers)
    (results.count(f.m_strSrcFDN) == 0 && results.count(f.m_strSnkFDN) == 0 ? good : bad).push_back(f);
  PortIPAddrMap addrs;
  const unsigned int got = GetFiberPortIpAddress(good, addrs);
  if (got != 0) FiberTrace(2, "GetFiberPortIpAddress failed %d", static_cast<int>(got));
  Progress(90);
  SetAllotPortIpAddressRsp(fibers, permissions, addrs, *rsp);
  AppendEndErrors(bad, results, *rsp->result);
  SetResult(*rsp->result, results.empty() ? 0 : (good.empty() ? kAllFailed : kSomeFailed));
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
  Progress(100);
}

// Pairs from the allocation module for the fibres whose ends hold no
// address yet; nothing is configured.
unsigned int SchedulePortIPAllot(const std::list<TELinkweave>& fibers, PortIPAddrMap& addrs, PortIPResultMap& results) {
  VUDO_util::TETaskContext* context = VUDO_util::GetTaskContext();
  if (context == nullptr || context->IsCanceled()) {
    FiberTrace(1, "SchedulePortIPAllot call pTaskContext failed.");
    return kAllFailed;
  }
  std::list<std::string> fdns;
  for (const TELinkweave& f : fibers) {
    fdns.push_back(f.m_strSrcFDN);
    fdns.push_back(f.m_strSnkFDN);
  }
  std::map<std::string, int> has;
  GetPortIsSupportIP(fdns, UM_PORT_WHETHER_HAVE_IP, has, results);
  Progress(40);
  std::list<TELinkweave> candidates;
  for (const TELinkweave& f : fibers) {
    auto a = has.find(f.m_strSrcFDN), b = has.find(f.m_strSnkFDN);
    if (a == has.end() || b == has.end()) continue;
    if (a->second != 0)
      results[f.m_strSrcFDN] = PortIPItem{FIBER_ERR_PORT_HAS_IP, std::string(), std::string()};
    else if (b->second != 0)
      results[f.m_strSnkFDN] = PortIPItem{FIBER_ERR_PORT_HAS_IP, std::string(), std::string()};
    else
      candidates.push_back(f);
  }
  const unsigned int rc = GetPortIPListFromAddrbroker(candidates, addrs, results);
  if (rc != 0) FiberTrace(1, "GetPortIPListFromAddrbroker have error, error code:%d", static_cast<int>(rc));
  Progress(70);
  return rc;
}

void OnSchedulePortIPAllot(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnSchedulePortIPAllotReq*>(reqIn);
  auto* rsp = dynamic_cast<asnfiber::AsnSchedulePortIPAllotRsp*>(rspIn);
  if (!TokenValid("CheckTokenValid failed\n")) return;
  if (req == nullptr || rsp == nullptr || task == nullptr) {
    FiberTrace(1, "AsnSchedulePortIPAllotReq Parameter Invalid.\n");
    return;
  }
  const uint32_t right = CheckRight(task, *rsp->result);
  VUDO_util::TETaskContext context(task);
  context.SetMissionID(static_cast<long>(req->missionID.Value()), false);
  std::vector<int> ids;
  for (const AsnInt& i : req->fiberIdList) ids.push_back(static_cast<int>(i.Value()));
  Progress(5);
  std::list<TELinkweave> fibers;
  const uint32_t read = TNSDHDataMgrIF::GetFiberbyID(ids, fibers);
  if (read != 0) {
    FiberTrace(1, "[OnAllotPortIpAddress] call function GetFiberbyID failed:%d", static_cast<int>(read));
    SetResult(*rsp->result, read);
    Progress(100);
    return;
  }
  std::list<TELinkweave> plain;
  const TELinkweave* firstStatic = nullptr;
  for (const TELinkweave& f : fibers) {
    if (f.IsStaticFiber()) {
      if (firstStatic == nullptr) firstStatic = &f;
    } else {
      plain.push_back(f);
    }
  }
  if (firstStatic != nullptr) {
    asnfiber::AsnPortIpAllotResult* e = rsp->result->errList.Append();
    e->errCode = static_cast<long long>(kStaticFiber);
    e->fiberId = firstStatic->m_iFiberID;
    e->flag = 0;
    e->strOperDesc = FiberLangRes::GetResStr("RENAME_STATIC_FIBER");
  }
  if (!PassFallback(right, EndKeysOf(fibers), 11535583, task, *rsp->result)) return;
  Progress(10);
  PortIPAddrMap addrs;
  PortIPResultMap results;
  const unsigned int rc = SchedulePortIPAllot(plain, addrs, results);
  if (rc != 0) {
    SetResult(*rsp->result, rc);
    FiberTrace(1, "[OnAllotPortIpAddress]Schedule port ip address failed:%d", static_cast<int>(rc));
  } else {
    for (const TELinkweave& f : plain) {
      asnfiber::AsnScheduleAllotIp* s = rsp->scheduleAllotIpList.Append();
      s->fiberId = f.m_iFiberID;
      auto a = addrs.find(f.m_strSrcFDN), b = addrs.find(f.m_strSnkFDN);
      if (a != addrs.end()) s->srcPortIP = a->second;
      if (b != addrs.end()) s->dstPortIP = b->second;
    }
    Progress(90);
    AppendEndErrors(plain, results, *rsp->result);
    SetResult(*rsp->result,
              addrs.empty() ? kAllFailed : (results.empty() && firstStatic == nullptr ? 0u : kSomeFailed));
  }
  const uint32_t user = lwcaller::LogUserOf(lwcaller::Of(task), req->userID.Value());
  for (const TELinkweave& f : fibers) {
    TEFiberLog log(f.m_iFiberID, std::string());
    auto a = addrs.find(f.m_strSrcFDN), b = addrs.find(f.m_strSnkFDN);
    if (a == addrs.end() || b == addrs.end()) {
      auto snk = results.find(f.m_strSnkFDN), src = results.find(f.m_strSrcFDN);
      const unsigned int code = snk != results.end()   ? static_cast<unsigned int>(snk->second.m_iCode)
                                : src != results.end() ? static_cast<unsigned int>(src->second.m_iCode)
                                                       : kAllFailed;
      log.WriteOperationLog(CmdCode(task), ClientIP(task), user, code, 0, 3);
    } else {
      AddPortIPText(log, PortIPItem{0, a->second, b->second});
      log.WriteOperationLog(CmdCode(task), ClientIP(task), user, 0, 0, 3);
    }
  }
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
  Progress(100);
}

namespace {

// The support answer of the ports: nothing for none; else the result of the
// support query, an error entry per port it names, and each answered port in
// the supported or the unsupported list.
void GetPortIPSupportList(std::vector<ns_utilmib::TNCPPortIndex>& ports,
                          std::map<ns_utilmib::TNCPPortIndex, std::string>& names,
                          asnfiber::AsnGetPortIPDistributeRsp& rsp) {
  if (ports.empty()) return;
  std::map<ns_utilmib::TNCPPortIndex, std::string> fdns;
  VUDO_fiber::GetPortFdnByIndex(ports, fdns);
  std::list<std::string> list;
  std::map<std::string, ns_utilmib::TNCPPortIndex> portOf;
  for (const auto& [port, fdn] : fdns) {
    list.push_back(fdn);
    portOf[fdn] = port;
  }
  std::map<std::string, int> values;
  PortIPResultMap results;
  const unsigned int rc = GetPortIsSupportIP(list, UM_PORT_SUPPORT_IP_ALLOC, values, results);
  *rsp.result->result.GetOrCreate() = static_cast<long long>(rc);
  for (const auto& [fdn, item] : results) {
    AsnErrInfo* e = rsp.result->errList.Append();
    auto port = portOf.find(fdn);
    e->strObjName = port != portOf.end() ? names[port->second] : fdn;
    e->errCode = static_cast<long long>(item.m_iCode);
  }
  for (const auto& [fdn, value] : values) {
    auto port = portOf.find(fdn);
    if (port == portOf.end()) continue;
    asnfiber::AsnPortAndNameInfo* out = (value != 0 ? rsp.supportlst : rsp.unsupportlst).Append();
    TNCPPortIndex2AsnFiberPortInfo(port->second, *out->portinfo);
  }
}

}  // namespace

void OnGetPortIPSupport(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnGetPortIPDistributeReq*>(reqIn);
  auto* rsp = dynamic_cast<asnfiber::AsnGetPortIPDistributeRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr || task == nullptr) {
    FiberTrace(2, "TECMDCODE_GET_PORT_IP_SUPPORT Parameter Invalid.");
    return;
  }
  // No token or rights check: whether ports support addresses is read by
  // every caller.
  std::vector<ns_utilmib::TNCPPortIndex> ports;
  std::map<ns_utilmib::TNCPPortIndex, std::string> names;
  for (const asnfiber::AsnPortAndNameInfo& p : req->portlst) {
    ns_utilmib::TNCPPortIndex index;
    AsnFiberPortInfo2TNCPPortIndex(*p.portinfo, index);
    ports.push_back(index);
    names[index] = p.fullname.str();
  }
  GetPortIPSupportList(ports, names, *rsp);
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
}

void AsnPortIpList2PortIpInfo(const asnfiber::AsnApplicatePortIpReq& req, std::list<PortIpPairInfo>& out) {
  out.clear();
  for (const asnfiber::AsnAppPortIpInfo& i : req.appPortIpInfoList) {
    PortIpPairInfo p;
    p.m_strAFdn = i.srcPortIP->portIndex->strFDN.str();
    p.m_strAIp = VUDO_util::TEIP2Str(static_cast<uint32_t>(i.srcPortIP->portIp.Value()));
    p.m_strZFdn = i.dstPortIP->portIndex->strFDN.str();
    p.m_strZIp = VUDO_util::TEIP2Str(static_cast<uint32_t>(i.dstPortIP->portIp.Value()));
    p.m_fiber.m_iFiberID = static_cast<int>(i.fiberId.Value());
    out.push_back(p);
  }
}

void OnApplicatePortIp(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnApplicatePortIpReq*>(reqIn);
  auto* rsp = dynamic_cast<asnfiber::AsnApplicatePortIpRsp*>(rspIn);
  if (!TokenValid("CheckTokenValid failed\n")) return;
  if (req == nullptr || rsp == nullptr || task == nullptr) {
    FiberTrace(1, "AsnApplicatePortIpReq Parameter Invalid.\n");
    return;
  }
  const uint32_t right = CheckRight(task, *rsp->result);
  VUDO_util::TETaskContext context(task);
  context.SetMissionID(static_cast<long>(req->missionID.Value()), false);
  Progress(10);
  std::list<PortIpPairInfo> portIps;
  AsnPortIpList2PortIpInfo(*req, portIps);
  // The services take the pairs source end first; the error entries name
  // each pair's fibre.
  std::list<AllocPortInfo> pairs;
  for (const PortIpPairInfo& p : portIps) pairs.push_back({p.m_strAFdn, p.m_strZFdn, p.m_strAIp, p.m_strZIp});
  // The rights cover the NEs the FDNs name: the addresses go to those.
  std::list<std::string> fdns;
  for (const AllocPortInfo& p : pairs) fdns.insert(fdns.end(), {p.m_strFdn1, p.m_strFdn2});
  std::set<uint64_t> nodes;
  if (const uint32_t read = NodesOfFdns(fdns, nodes)) {
    SetResult(*rsp->result, read);
    return;
  }
  if (!PassFallback(right, nodes, 11535584, task, *rsp->result)) return;
  VUDO_fiber::PortIPAllocateRestHandler services;
  PortIPAddrMap success;
  PortIPResultMap results;
  const unsigned int rc = services.CheckAndApplicatePortIP(pairs, success, results);
  if (rc != 0) FiberTrace(1, "[CheckAndApplicatePortIP] Failed, result: %d", static_cast<int>(rc));
  for (const PortIpPairInfo& p : portIps)
    for (int end = 0; end < 2; ++end) {
      auto r = results.find(end == 0 ? p.m_strAFdn : p.m_strZFdn);
      if (r == results.end()) continue;
      asnfiber::AsnPortIpAllotResult* e = rsp->result->errList.Append();
      e->fiberId = p.m_fiber.m_iFiberID;
      e->errCode = static_cast<long long>(r->second.m_iCode);
      e->flag = 0;
      if (!r->second.m_strDesc.empty()) e->strOperDesc = r->second.m_strDesc;
    }
  SetResult(*rsp->result, results.empty() ? 0 : (success.empty() ? kAllFailed : kSomeFailed));
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
  Progress(100);
}

namespace {

// The allocation module's release request of the request's addresses (its
// user, its address type when given, one entry per address with its mask,
// code, add flag and port index); the ports' FDNs into `fdns`.
void FillReleasePortIpReq(const asnfiber::AsnReleasePreAllotIpReq& req,
                          qconcordmgripalloc::QAsnReleasePortIpReq& release, std::list<std::string>& fdns) {
  release.userID = static_cast<long long>(req.userID.Value());
  if (req.poIPType) *release.poIPType.GetOrCreate() = req.poIPType.get()->Value();
  for (const asnfiber::AsnIPPortInfo& p : req.olstPortIp) {
    qconcordmgripalloc::QAsnPortIpInfo* e = release.olstPortIp.Append();
    e->portIp = p.portIp.Value();
    e->ipMask = p.ipMask.Value();
    e->allocErrCode = p.allocErrCode.Value();
    if (p.isadd) *e->isadd.GetOrCreate() = p.isadd.get()->Value();
    e->portIndex->strFDN = p.portIndex->strFDN.str();
    e->portIndex->strMOC = p.portIndex->strMOC.str();
    e->portIndex->neID = static_cast<long long>(p.portIndex->neID.Value());
    if (p.portIndex->poSerialNum) *e->portIndex->poSerialNum.GetOrCreate() = p.portIndex->poSerialNum.get()->str();
    fdns.push_back(p.portIndex->strFDN.str());
  }
}

}  // namespace

void OnReleasePreAllotIp(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnReleasePreAllotIpReq*>(reqIn);
  auto* rsp = dynamic_cast<AsnErrInfoReturn*>(rspIn);
  if (!TokenValid("CheckTokenValid failed\n")) return;
  if (req == nullptr || rsp == nullptr || task == nullptr) {
    FiberTrace(1, "AsnReleasePreAllotIpReq Parameter Invalid.\n");
    return;
  }
  VUDO_util::AsnTrace(req, GetFiberDebugInterface());
  *rsp->result.GetOrCreate() = 0;
  const uint32_t right = lwcaller::CheckRight(task);
  if (right != 0) {
    *rsp->result.GetOrCreate() = static_cast<long long>(right);
    return;
  }
  qconcordmgripalloc::QAsnReleasePortIpReq release;
  std::list<std::string> fdns;
  FillReleasePortIpReq(*req, release, fdns);
  // The NEs the FDNs name, which the allocation module releases the
  // addresses of (not the ids the client names beside them).
  std::set<uint64_t> nes;
  if (const uint32_t read = NodesOfFdns(fdns, nes)) {
    *rsp->result.GetOrCreate() = static_cast<long long>(read);
    return;
  }
  std::set<uint64_t> managed, unmanaged;
  const int32_t split = ns_satchel::UMGetManagedNE(nes, managed, unmanaged);
  // An NE asked that is not among the managed ones is one the user does not
  // manage, whether or not the split names it.
  for (uint64_t ne : nes)
    if (managed.count(ne) == 0) unmanaged.insert(ne);
  const unsigned int manage = split != 0                    ? static_cast<unsigned int>(split)
                              : !unmanaged.empty()          ? kNotManaged
                              : managed.size() < nes.size() ? lwcaller::kRefused
                                                            : 0u;
  if (manage != 0) {
    *rsp->result.GetOrCreate() = static_cast<long long>(manage);
    return;
  }
  qcommon::QAsnErrInfoReturn answer;
  const int rc =
      CAsnPhyCmd::Exec(FIBER_CMD_RELEASE_PORT_IP, release, answer, CProcID(FIBER_IPALLOC_PROC, 0), kReleaseTimeout);
  std::list<std::string> notReleased;
  if (rc != 0) {
    FiberTrace(1, "send cmd CONCORDMGR_RELEASEPORTIP_REQ failed %d", rc);
    *rsp->result.GetOrCreate() = static_cast<long long>(rc);
    // Nothing was released: the log lists every address as kept.
    for (const asnfiber::AsnIPPortInfo& p : req->olstPortIp)
      notReleased.push_back(VUDO_util::TEIP2Str(static_cast<uint32_t>(p.portIp.Value())));
  } else {
    QAsnErrInfoReturn2AsnErrInfoReturnEx(answer, *rsp, notReleased);
    // The module refusing the whole release (its lock held) names no
    // address: then none was released.
    if (answer.result.Value() != 0 && notReleased.empty())
      for (const asnfiber::AsnIPPortInfo& p : req->olstPortIp)
        notReleased.push_back(VUDO_util::TEIP2Str(static_cast<uint32_t>(p.portIp.Value())));
  }
  // The log's result is the execution's code, or the module's when it
  // answered but refused: a release it refused is not logged as done.
  TEFiberLog log(*req, notReleased);
  log.WriteOperationLog(
      CmdCode(task), ClientIP(task), lwcaller::LogUserOf(lwcaller::Of(task), req->userID.Value()),
      static_cast<uint32_t>(rc != 0 ? rc : static_cast<int>(rsp->result.get() ? rsp->result.get()->Value() : 0)), 0, 3);
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
}
