// Read-only commands of other server processes and northbound clients: a
// filtered fibre query in the inventory message form (5658198), the fibres
// between pairs of NEs (11534927) and the request to push the fibre data as
// event 0x29000 (2172732).
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "AsnFiberQuery.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberConvert.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberQueryCommon.h"
#include "FiberQueryEvents.h"
#include "FiberTextConv.h"
#include "StrUID.h"
#include "TEEventMgr.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOTrace.h"
#include "ZetoTask.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

namespace {

// A read: any known caller (a user with a valid token, a server process).
bool TokenValid(ZetoGnlTask* task) { return lwcaller::Check(task, lwcaller::CallerNeed::kToken) == 0; }

}  // namespace

TNFiberInfoEventParam::TNFiberInfoEventParam(uint32_t fiberType, uint32_t procID, uint32_t userID)
    : m_uiFiberType(fiberType), m_uiProcID(procID), m_uiUserID(userID) {}

uint32_t GetFiberBetweenTwoNe(const std::list<std::pair<long, long>>& nePairs,
                              std::map<std::pair<long, long>, std::list<asnfiber::AsnOneFiberInfo>>& result) {
  std::list<TELinkweave> fibers;
  const uint32_t rc = TNSDHDataMgrIF::GetAllFiber(fibers, 0xFFFFFFFF);
  if (rc != 0) {
    FiberTraceStep("GetFiberBetweenTwoNe GetAllFiber", static_cast<long>(rc));
    return rc;
  }
  const std::set<std::pair<long, long>> wanted(nePairs.begin(), nePairs.end());
  for (const TELinkweave& f : fibers) {
    std::pair<long, long> key(f.m_llSrcNeID, f.m_llSnkNeID);
    if (wanted.count(key) == 0) {
      key = std::make_pair(f.m_llSnkNeID, f.m_llSrcNeID);
      if (wanted.count(key) == 0) continue;
    }
    result[key].push_back(OneFiberInfoOf(f));
  }
  return 0;
}

void OnNetFilterFiber(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  if (!TokenValid(task)) {
    FiberTrace(1, "[OnNetFilterFiber] CheckTokenValid failed.");
    return;
  }
  auto* req = dynamic_cast<qinventoryfiber::QAsnQueryFiberReq*>(reqPtr);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetFiberInfoRsp*>(rspPtr);
  if (req == nullptr || rsp == nullptr) return;
  FiberFilterCondition cond;
  VUDO_util::TEOperErrorLogGuard collector;
  if (req->fiberFilter.get() != nullptr) QAsnFiberFilter2FiberFilterCondition(*req->fiberFilter.get(), cond);
  std::vector<int> ids;
  uint32_t rc = TNFiberDBAccess::GetAllFiberIDByCondition(ids, cond);
  std::list<TELinkweave> fibers;
  if (rc == 0) {
    std::sort(ids.begin(), ids.end());
    rc = TNSDHDataMgrIF::GetFiberbyID(ids, fibers);
  }
  for (const TELinkweave& f : fibers) {
    qinventoryfiber::QAsnFiberInfo* q = rsp->fiberInfoList.Append();
    q->fiberUniqueID = f.m_strUniqueID;
    q->fiberPhyID = f.m_iFiberID;
    q->name = f.m_strName;
    q->type = f.m_usType;
    q->direction = f.m_ucDirection;
    *q->level.GetOrCreate() = f.m_iLevel;
    *q->weight.GetOrCreate() = f.m_iWeight;
    TNCPPortIndex2QAsnPortIndex(f.GetSrcPort(), f.GetSrcPort().m_ulOneID, *q->srcPort);
    TNCPPortIndex2QAsnPortIndex(f.GetSnkPort(), f.GetSnkPort().m_ulOneID, *q->snkPort);
    FillUniResID(f.m_strSrcFDN, f.m_llSrcNeID, *q->poSrcPortFDN.GetOrCreate());
    FillUniResID(f.m_strSnkFDN, f.m_llSnkNeID, *q->poSnkPortFDN.GetOrCreate());
  }
  // A failed read is an error, not an empty success.
  lwquery::SetResult(collector.Log(), *rsp->result, rc);
}

void OnQueryFiberBetweenNe(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnSpecFiberInfoReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnSpecFiberInfoRsp*>(rspPtr);
  if (req == nullptr || rsp == nullptr || task == nullptr) {
    FiberTrace(1, "OnQueryFiberBetweenNe req, rsp, pTask is null.");
    return;
  }
  VUDO_util::AsnTrace(req, GetFiberDebugInterface());
  std::list<std::pair<long, long>> pairs;
  for (const asnfiber::AsnFiberNodePair& p : req->nodePairVector)
    pairs.emplace_back(static_cast<long>(p.srcNEID.Value()), static_cast<long>(p.dstNEID.Value()));
  uint32_t rc = 0;
  if (!pairs.empty()) {
    std::map<std::pair<long, long>, std::list<asnfiber::AsnOneFiberInfo>> found;
    rc = GetFiberBetweenTwoNe(pairs, found);
    for (const auto& [key, list] : found) {
      asnfiber::AsnNodeFiberInfo* node = rsp->fiberVector.Append();
      node->srcNEID = key.first;
      node->dstNEID = key.second;
      for (const asnfiber::AsnOneFiberInfo& i : list) *node->nodeFiberVector.Append() = i;
    }
  }
  rsp->errorCode->isSuccess = rc == 0;
  *rsp->errorCode->retCode.GetOrCreate() = static_cast<long long>(rc);
  *rsp->errorCode->reason.GetOrCreate() = "";
}

void OnSyncFiberData(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  if (task == nullptr) FiberTrace(1, "[OnSyncFiberData] pTask is null");
  if (!TokenValid(task)) {
    FiberTrace(1, "[OnSyncFiberData] CheckTokenValid failed.");
    return;
  }
  auto* req = dynamic_cast<qinventoryfiber::QAsnSyncFiberDataReq*>(reqPtr);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnSyncFiberDataRsp*>(rspPtr);
  if (req == nullptr || rsp == nullptr) return;
  auto* param =
      new TNFiberInfoEventParam(static_cast<uint32_t>(req->fiberType.Value()),
                                static_cast<uint32_t>(req->procID.Value()), static_cast<uint32_t>(req->userID.Value()));
  TEEventMgr* events = TEEventMgr::Instance();
  if (events == nullptr) {
    FiberTrace(1, "[OnSyncFiberData] TEEventMgr::Instance() return null");
    delete param;
    return;
  }
  events->PostEvent(FIBER_INFO_SYNC_EVENT, 0, param);
  lwquery::SetResult(*rsp->errInfo, 0);
  rsp->procID = req->procID.Value();
}
