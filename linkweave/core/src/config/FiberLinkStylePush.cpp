// The link-style push of command 11535407.

#include "FiberLinkStylePush.h"

#include <list>
#include <string>

#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberProgress.h"
#include "FiberQueryCond.h"
#include "FiberTopoSync.h"
#include "InvRestAgent.h"
#include "LinkInventAccessIF.h"
#include "ModuleMgr.h"
#include "SatchelRight.h"
#include "TNSDHDataMgrIF.h"
#include "UtilMibLinkweave.h"
#include "FiberProgressIF.h"
#include "VUDOCfgReturn.h"
#include "VUDOTaskContext.h"
#include "ZetoTask.h"
#include "VUDOTrace.h"
#include "asntopo.h"

namespace {

constexpr size_t kChunk = 1000;
constexpr size_t kLinksPerRequest = 100;
constexpr int kViewId = 101;

void SetRetCode(LinkStyleReqRspPair& pair, unsigned int code) {
  *pair.m_rsp.result->retCode.GetOrCreate() = static_cast<long long>(code);
}

}  // namespace

void BuildLinkStyleItem(int fiberId, const FiberLinkStyle& style, AsnLinkPropertyList& list) {
  AsnLinkProperty* l = list.Append();
  std::string linkId;
  FiberIdToLinkID(fiberId, linkId);
  l->strLinkID = linkId;
  *l->iLineType.GetOrCreate() = static_cast<long long>(style.m_iLinkStyle);
  *l->iLineWidth.GetOrCreate() = static_cast<long long>(style.m_iLinkWidth);
  if (style.m_iLinkDirection != -1) *l->iDirection.GetOrCreate() = static_cast<long long>(style.m_iLinkDirection);
  *l->iViewID.GetOrCreate() = kViewId;
}

LinkStylePushServices& LinkStylePushServices::Get() {
  static LinkStylePushServices s{
      // The rights service's split for the user of the current request's
      // token. It names only the managed elements: every other one asked is
      // one the user does not manage.
      [](const std::set<uint64_t>& asked, std::set<uint64_t>& managed, std::set<uint64_t>& unmanaged) {
        const int32_t rc = ns_satchel::UMGetManagedNE(asked, managed, unmanaged);
        if (rc == 0)
          for (uint64_t ne : asked)
            if (managed.count(ne) == 0) unmanaged.insert(ne);
        return rc;
      },
      [](const AsnMapIfUpdateLinkPropertyReq& req, FiberCfgCounter& counter) {
        UpdateLinkPropertyToRes(req, counter, GetLinkPropertyRestAgent());
      }};
  return s;
}

NsInvRestAgent::InvAsnRestAgent& GetLinkPropertyRestAgent() {
  static auto* agent = new NsInvRestAgent::InvAsnRestAgent(
      {"/rest/resource/v2/nes", "/rest/resource/v2/nes/action/delete", "/rest/resource/v2/links",
       "/rest/resource/v2/links/action/delete"},
      "/rest/topology/v3/links");
  return *agent;
}

namespace {

// The process's reader of the agent's answers.
NsInvRestAgent::InvAsnRestAgentRspHandler& LinkPropertyRspHandler() {
  static auto* handler = new NsInvRestAgent::InvAsnRestAgentRspHandler(
      {"RET_CODE_SUCCESS", "RET_CODE_PART_SUCCESS", "RET_CODE_FAILED", "RET_CODE_EXCEPTION"});
  return *handler;
}

}  // namespace

// Both services are told, the resource service also when the topology
// refused; a message that either refuses counts once as failed.
void UpdateLinkPropertyToRes(const AsnMapIfUpdateLinkPropertyReq& req, FiberCfgCounter& counter,
                             NsInvRestAgent::InvAsnRestAgent& agent) {
  ++counter.m_uiItems;
  NsInvRestAgent::InvAsnRestAgentRspHandler& handler = LinkPropertyRspHandler();
  std::string answer;
  int topo = agent.ModifyLinkTopoAttr(req, answer);
  if (topo != 0) FiberTrace(1, "rest call ModifyLinkTopoAttr failed:%d", topo);
  const int topoAnswer = handler.HandleRestTopoRsp(answer);
  answer.clear();
  int res = agent.ModifyLinkEAMAttr(req, answer);
  if (res != 0) FiberTrace(1, "rest call ModifyLinkEAMAttr failed:%d", res);
  const int resAnswer = handler.HandleRestResouceRsp(answer);
  if (topo != 0 || topoAnswer != 0 || res != 0 || resAnswer != 0) ++counter.m_uiFailed;
}

void SetLineStyleByChunks(const std::vector<int>& fiberIds, LinkStyleReqRspPair& pair, FiberCfgCounter& counter) {
  FiberTrace(1, "[SetLineStyleBatchs]Batch set begin!");
  for (size_t at = 0; at < fiberIds.size(); at += kChunk) {
    const size_t end = std::min(fiberIds.size(), at + kChunk);
    SetLineStyleBatch(std::vector<int>(fiberIds.begin() + at, fiberIds.begin() + end), pair, counter);
  }
  FiberTrace(1, "[SetLineStyleBatchs]Batch set finished!");
}

void SetLineStyleBatch(const std::vector<int>& fiberIds, LinkStyleReqRspPair& pair, FiberCfgCounter& counter) {
  FiberTrace(3, "[SetLineStyleBatch]Fiber counts: %d", static_cast<int>(fiberIds.size()));
  if (fiberIds.empty()) return;
  std::list<ns_utilmib::TELinkweave> fibers;
  if (uint32_t rc = TNSDHDataMgrIF::GetFiberbyID(fiberIds, fibers)) {
    FiberTraceStep("[SetLineStyleBatch]GetFiberbyID failed", rc);
    return;
  }
  const std::set<uint64_t> asked = lwcaller::EndsOf(fibers);
  std::set<uint64_t> managed, unused;
  LinkStylePushServices& services = LinkStylePushServices::Get();
  const int32_t rc = services.managedNE(asked, managed, unused);
  if (rc != 0) {
    SetRetCode(pair, static_cast<unsigned int>(rc));
    return;
  }
  if (!unused.empty()) {
    SetRetCode(pair, FIBER_ERR_NE_NOT_EXIST);
    return;
  }
  if (managed.size() < asked.size()) {
    SetRetCode(pair, lwcaller::kRefused);
    return;
  }

  AsnMapIfUpdateLinkPropertyReq req;
  req.iUserID = pair.m_iUserId;
  FiberLinkStyle style;
  style.m_iLinkStyle = static_cast<int>(static_cast<long long>(pair.m_req.linkStyle));
  style.m_iLinkWidth = static_cast<int>(static_cast<long long>(pair.m_req.linkWidth));
  style.m_iLinkDirection = static_cast<int>(static_cast<long long>(pair.m_req.linkDirection));
  for (const auto& f : fibers) {
    const bool sameOne = f.m_llSrcOneID != 0 && f.m_llSrcOneID == f.m_llSnkOneID;
    if (f.m_usType == ns_utilmib::FIBER_TYPE_VIRTUAL || f.m_usType == ns_utilmib::FIBER_TYPE_STATIC || sameOne ||
        f.m_llSrcNeID == f.m_llSnkNeID) {
      FiberTrace(3, "[SetLineStyleBatch]virtual or staric or otm inner fiber,name=%s", f.m_strName.c_str());
      ++counter.m_uiItems;
      continue;
    }
    BuildLinkStyleItem(f.m_iFiberID, style, req.lstLink);
    if (req.lstLink.size() == kLinksPerRequest) {
      services.send(req, counter);
      req.lstLink = AsnLinkPropertyList();
    }
  }
  if (req.lstLink.size() != 0) services.send(req, counter);
}

namespace {

constexpr unsigned int kNoLinkModule = 0x42000030;

LinkInventAccessIF* LinkModule() {
  uint64_t version = LINKINVENTACCESS_IF_VERSION;
  return dynamic_cast<LinkInventAccessIF*>(
      ModuleMgr::Instance()->GetModuleInterface("linkmgr", "LinkInventAccessIF", &version));
}

// Fibre type 0 stands for the links of the link module: the style goes to
// its interface with the requested ids, once the caller manages the NEs at
// both ends of every link that exists (unknown ids are skipped by the
// module).
void SetLinkModuleStyle(const asnfiber::AsnSetFiberLinkStyleReq& req, asnfiber::AsnSetFiberLinkStyleRsp& rsp,
                        unsigned int userId, VUDO_util::TETaskContext& context, ZetoGnlTask* task) {
  LinkInventAccessIF* links = LinkModule();
  if (links == nullptr) {
    VUDO_util::CfgFillRspRslt(kNoLinkModule, *rsp.result);
    return;
  }
  std::list<unsigned long long> ids;
  std::set<uint64_t> nes;
  for (const AsnInt& id : req.fiberIdList) {
    const auto linkId = static_cast<unsigned long long>(static_cast<long long>(id));
    ids.push_back(linkId);
    ns_utilmib::CLinkMgrModel link;
    if (links->GetLinkInfo(linkId, link) != 0) continue;
    lwcaller::AddEnd(static_cast<long long>(link.m_srcPort.m_ulOneID), static_cast<long long>(link.m_srcPort.m_ulNeID),
                     nes);
    lwcaller::AddEnd(static_cast<long long>(link.m_dstPort.m_ulOneID), static_cast<long long>(link.m_dstPort.m_ulNeID),
                     nes);
  }
  if (const uint32_t refused = lwcaller::Check(task, lwcaller::CallerNeed::kRight, nes); refused != 0) {
    VUDO_util::CfgFillRspRslt(refused, *rsp.result);
    return;
  }
  // The link module's answer is not examined: the response keeps code 0.
  links->SetLinkStyle(userId, std::list<int>{0}, static_cast<int>(static_cast<long long>(req.linkStyle)),
                      static_cast<int>(static_cast<long long>(req.linkWidth)),
                      static_cast<int>(static_cast<long long>(req.linkDirection)), ids, &context, task);
  rsp.result->isSuccess = true;
}

// The result of the counters: 0 when nothing failed, -1 when everything
// failed, else 0x42008121; a refusal already in the answer stays.
void FinishCfgResponse(const FiberCfgCounter& counter, asnfiber::AsnSetFiberLinkStyleRsp& rsp) {
  SendFiberProgress(100, 0);
  const auto* refused = rsp.result->retCode.get();
  if (refused != nullptr && static_cast<long long>(*refused) != 0) {
    rsp.result->isSuccess = false;
    return;
  }
  long long code = 0;
  if (counter.m_uiFailed != 0)
    code = counter.m_uiFailed == counter.m_uiItems ? -1LL : static_cast<long long>(FIBER_ERR_PART_FAILED);
  rsp.result->isSuccess = code == 0;
  *rsp.result->retCode.GetOrCreate() = code;
}

}  // namespace

// 11535407: the handler of the push. The listed fibres are restyled in one
// batch; without ids every fibre of the type, read from the database, in
// chunks of 1000.
void SetLineStyleBatchs(AsnType* reqIn, AsnType* rspOut, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnSetFiberLinkStyleReq*>(reqIn);
  auto* rsp = dynamic_cast<asnfiber::AsnSetFiberLinkStyleRsp*>(rspOut);
  if (req == nullptr || rsp == nullptr) return;
  VUDO_util::AsnTrace(req, GetFiberDebugInterface());
  *rsp->result->retCode.GetOrCreate() = 0;
  // The right check first (0x42000042 for a task serving no request), then
  // the caller check, which refuses with the right check's code what that
  // check lets pass (the ends of the fibres are checked per batch).
  lwcaller::Caller caller;
  const uint32_t refused = lwcaller::CheckRight(task, &caller);
  if (refused != 0) {
    rsp->result->isSuccess = false;
    *rsp->result->retCode.GetOrCreate() = static_cast<long long>(refused);
    return;
  }
  // The user of the token: a request whose token names none (a server
  // process's) ends here, the response as it stands.
  if (caller.kind != lwcaller::CallerKind::kUser) return;
  const unsigned int userId = caller.userId;
  // The client follows the batch by the request's mission (50, then 100).
  VUDO_util::TETaskContext context(task);
  context.SetUserID(userId);
  const long mission = static_cast<long>(static_cast<long long>(req->missionID));
  context.SetMissionID(mission);
  VUDO_util::fibre::TNProgressRegister registered(mission, task);
  const int fiberType = static_cast<int>(static_cast<long long>(req->fiberType));
  if (fiberType == 0) {
    SetLinkModuleStyle(*req, *rsp, userId, context, task);
    VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
    return;
  }
  LinkStyleReqRspPair pair;
  pair.m_req = *req;
  pair.m_rsp = *rsp;
  pair.m_iUserId = static_cast<int>(userId);
  std::vector<int> ids;
  for (const AsnInt& id : req->fiberIdList) ids.push_back(static_cast<int>(static_cast<long long>(id)));
  FiberCfgCounter counter;
  if (!ids.empty()) {
    SendFiberProgress(50, 0);
    SetLineStyleBatch(ids, pair, counter);
  } else {
    FiberFilterCondition cond;
    cond.m_iFiberType = fiberType;
    if (const uint32_t rc = TNFiberDBAccess::GetAllFiberIDByCondition(ids, cond); rc != 0) {
      FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "[SetLineStyleBatchs]GetDB failed", static_cast<int>(rc));
      VUDO_util::CfgFillRspRslt(rc, *rsp->result);
      return;
    }
    SetLineStyleByChunks(ids, pair, counter);
    SendFiberProgress(50, 0);
  }
  *rsp = pair.m_rsp;
  FinishCfgResponse(counter, *rsp);
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
}
