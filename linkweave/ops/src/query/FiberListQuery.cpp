// The fibre window's list commands: every id a filter selects (sorted by
// the table, or by alarm level or time), the fibres of one page by id (with
// the names of a pending batch rename), chosen attributes, and the old filter
// command that answers no fibres.
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AlarmCommonIF.h"
#include "AsnFiberQuery.h"
#include "AsnFiberRecord.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberConvert.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberFilterSql.h"
#include "FiberQueryCommon.h"
#include "FiberRename.h"
#include "FiberRights.h"
#include "FiberTextConv.h"
#include "InvLogger.h"
#include "ModuleMgr.h"
#include "SatchelRight.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOCfgReturn.h"
#include "VUDOTrace.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoTask.h"
#include "asnglobal.h"

using ns_utilmib::TELinkweave;

namespace {

AlarmCommonIF* AlarmInterface() {
  uint64_t v = ALARMCOMMON_IF_VERSION;
  // dynamic_cast gives null both when the module returns no interface and when it is of another
  // type, so callers need a single null test.
  return dynamic_cast<AlarmCommonIF*>(ModuleMgr::Instance()->GetModuleInterface("invcore", "AlarmCommonIF", &v));
}

// The user of the request's token: false, the response left as it is, for a
// request without a user token (a server process's) and for a token that
// does not verify.
bool TokenUser(ZetoGnlTask* task, lwcaller::Caller& caller) {
  if (lwcaller::Check(task, lwcaller::CallerNeed::kToken, {}, lwcaller::kRefused, &caller) != 0) return false;
  return caller.kind == lwcaller::CallerKind::kUser;
}

}  // namespace

// Sorts keyed in place and rewrites ids from it. Descending order walks the ascending result
// backwards, so equal keys come out in reverse input order: (1,5), (2,3), (3,5) gives 2, 1, 3
// ascending and 3, 1, 2 descending.
void ReorderIDsByAlarmKey(std::vector<std::pair<int, long>>& keyed, bool ascending, std::vector<int>& ids) {
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const std::pair<int, long>& a, const std::pair<int, long>& b) { return a.second < b.second; });
  ids.clear();
  if (ascending) {
    for (const auto& k : keyed) ids.push_back(k.first);
  } else {
    for (auto it = keyed.rbegin(); it != keyed.rend(); ++it) ids.push_back(it->first);
  }
}

namespace VUDO_fiber {

// Filters and reorders ids in place. Without the alarm interface it returns an error and leaves
// ids untouched, even if the condition asks for neither an alarm filter nor an alarm order.
uint32_t OrderByAlmState(FiberFilterCondition& cond, std::vector<int>& ids) {
  AlarmCommonIF* alarm = AlarmInterface();
  if (alarm == nullptr) {
    FiberTrace(1, "Failed to get the pointer of AlarmCommonIF!");
    return lwquery::kNoInterface;
  }
  // -1 means no filter on the alarm level. Otherwise just the fibres with exactly this level stay,
  // in their previous order.
  if (cond.m_iFiberAlarm != -1) {
    FiberTrace(1, "filter by alarm. level:%d", cond.m_iFiberAlarm);
    std::vector<int> kept;
    for (int id : ids)
      if (alarm->GetAlarmLevel(static_cast<unsigned long>(id), ALARM_OBJ_FIBER) == cond.m_iFiberAlarm)
        kept.push_back(id);
    // When nothing was dropped, kept equals ids and the swap can be left out.
    if (kept.size() != ids.size()) ids.swap(kept);
  }
  std::vector<std::pair<int, long>> keyed;
  // 17 orders by alarm level and 20 by the time GetFiberAlarm reports. For other values the
  // function returns early, and the order the table query produced stands.
  if (cond.m_iOrderBy == 17) {
    for (int id : ids) keyed.emplace_back(id, alarm->GetAlarmLevel(static_cast<unsigned long>(id), ALARM_OBJ_FIBER));
  } else if (cond.m_iOrderBy == 20) {
    for (int id : ids) {
      // Both start at 0 for each fibre, so no value is carried over from the one before. Only time
      // becomes a sort key.
      int state = 0;
      int time = 0;
      alarm->GetFiberAlarm(id, state, time);
      keyed.emplace_back(id, time);
    }
  } else {
    return 0;
  }
  ReorderIDsByAlarmKey(keyed, cond.m_bAscend, ids);
  return 0;
}

}  // namespace VUDO_fiber

void OnGetAllFiberID(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnFiberInitReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnFiberInitRsp*>(rspPtr);
  if (task == nullptr) FiberTrace(1, "[OnGetAllFiberID] pTask is null");
  if (req == nullptr || rsp == nullptr) return;
  lwcaller::Caller caller;
  if (!TokenUser(task, caller)) return;
  VUDO_util::TESimpleTimeGuard timer("efficiency analysis: OnGetAllFiberID");
  VUDO_util::TEOperErrorLogGuard errors;
  FiberFilterCondition cond;
  ClientFilterReqAsn2Ems(*req, cond);
  FiberTrace(3, "OnGetAllFiberID: ClientFilterReqAsn2Ems finished!");
  std::vector<int> ids;
  // A failed read ends the command with an error and no ids, because there is nothing to order or
  // filter.
  if (const uint32_t rc = TNFiberDBAccess::GetAllFiberIDByCondition(ids, cond); rc != 0) {
    FiberTrace(1, "TNFiberDBAccess::GetAllFiberIDByCondition failed. %d", static_cast<int>(rc));
    lwquery::SetError(errors.Log(), *rsp->result, rc);
    return;
  }
  // A failed ordering is not fatal: the ids are still answered in the table's order, and the code
  // goes into the result at the end so the client can tell.
  const uint32_t order = VUDO_fiber::OrderByAlmState(cond, ids);
  if (order != 0) FiberTrace(1, "VUDO_fiber::OrderByAlmState failed. %d", static_cast<int>(order));
  if (ZetoCommonDBUtility::Instance() == nullptr) return;
  // An administrator sees every fibre, another user the fibres of the
  // managed domain.
  if (ZetoCommonDBUtility::isAdmin(caller.userId)) {
    for (int id : ids) *rsp->fiberIdList.Append() = id;
  } else {
    FilterFiberIdsByDomain(caller.userId, ids, &rsp->fiberIdList);
  }
  lwquery::SetResult(errors.Log(), *rsp->result, order);
}

void OnGetSomeRangeFiber(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnQuerySomeRangeFiberlistReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnQuerySomeRangeFiberlistRsp*>(rspPtr);
  if (task == nullptr) FiberTrace(1, "[OnGetSomeRangeFiber] pTask is null");
  if (req == nullptr || rsp == nullptr) return;
  lwcaller::Caller caller;
  if (!TokenUser(task, caller)) return;
  std::vector<int> ids;
  for (const AsnInt& i : req->fiberIdList) ids.push_back(static_cast<int>(i.Value()));
  // Long requests are logged as their count and first 20 ids to keep the log small; up to 20 ids,
  // the whole request is traced.
  if (ids.size() > 20) {
    const std::vector<int> first(ids.begin(), ids.begin() + 20);
    UMINV_util::InvLogger::InvLog(1, "AsnQuerySomeRangeFiberlistReq idlist %d(%s)", static_cast<int>(ids.size()),
                                  JoinULongVector(std::vector<uint64_t>(first.begin(), first.end()), ", ").c_str());
  } else {
    VUDO_util::AsnTrace(req);
  }
  VUDO_util::TESimpleTimeGuard timer("efficiency analysis: OnGetSomeRangeFiber");
  VUDO_util::TEOperErrorLogGuard errors;
  std::list<TELinkweave> fibers;
  if (const uint32_t rc = TNFiberDBAccess::GetFiberByID(ids, fibers); rc != 0) {
    FiberTrace(1, "OnGetSomeRangeFiber GetFiberByID failed. %d", static_cast<int>(rc));
    lwquery::SetError(errors.Log(), *rsp->result, rc);
    return;
  }
  // Only fibres the caller may see are answered.
  lwcaller::KeepVisibleFibres(caller, fibers);
  // The caller's own pending rename shows in place of the stored names.
  FiberRenameService::Job rename(static_cast<int>(lwcaller::UserOf(caller)));
  if (rename.TempFileExists()) {
    // If a pending rename exists but cannot be read, the command fails instead of answering stored
    // names that differ from what the user entered.
    if (const uint32_t rc = rename.ReadTempFile(); rc != 0) {
      FiberTrace(1, "OnGetSomeRangeFiber pRenameSer.ReadTempFile failed. %d", static_cast<int>(rc));
      lwquery::SetError(errors.Log(), *rsp->result, rc);
      return;
    }
    for (TELinkweave& f : fibers) {
      // Changes the names in the local copies, so nothing is stored here. Fibres outside the
      // pending rename keep their stored names.
      auto it = rename.PendingNames().find(f.m_iFiberID);
      if (it != rename.PendingNames().end()) f.m_strName = it->second;
    }
  }
  TEFiber2AsnFiber(fibers, rsp->fiberList);
  lwquery::SetResult(errors.Log(), *rsp->result, 0);
}

namespace {

// Converts fibres for an answer that is all or nothing on rights but tolerant of conversion
// errors. It returns the code of the last fibre that failed, or 0.
uint32_t FillFiberAttrRsp(const std::list<TELinkweave>& fibers, asnfiber::AsnGetFiberAttrRsp& rsp,
                          VUDO_util::TEOperErrorLogIF* errors) {
  // Checked for the whole list before anything is appended, so a refusal leaves the attribute list
  // empty. This differs from KeepVisibleFibres, which drops single fibres and keeps the rest.
  if (const uint32_t rc = lwquery::CheckManagedEnds(fibers); rc != 0) {
    lwquery::SetResult(*rsp.errInfo, rc);
    return rc;
  }
  uint32_t overall = 0;
  for (const TELinkweave& f : fibers) {
    // The entry is appended before the conversion runs, so a fibre that fails still has its place
    // in the list next to its error.
    const uint32_t rc = Linkweave2AsnFiber(f, *rsp.fiberAttrList.Append());
    if (rc != 0) {
      FiberTrace(1, "Failed to TEFiber2AsnFiber: result %d !", static_cast<int>(rc));
      overall = rc;
      if (errors != nullptr)
        errors->AddError(rc, f.m_strName);
      else
        lwquery::AddError(*rsp.errInfo, f.m_strName, rc);
    }
  }
  return overall;
}

}  // namespace

// opeType picks the route: 3 answers just ids and DNs, filtered fibre by fibre; 4 reads through
// TNFiberDBAccess; other values read through TNSDHDataMgrIF. The last two share FillFiberAttrRsp.
void OnGetFiberAttr(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnGetFiberAttrReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnGetFiberAttrRsp*>(rspPtr);
  if (task == nullptr) FiberTrace(1, "[OnGetFiberAttr] pTask is null");
  if (req == nullptr || rsp == nullptr) return;
  VUDO_util::TESimpleTimeGuard timer("OnGetFiberAttr: ");
  VUDO_util::TEOperErrorLogGuard errors;
  std::vector<int> ids;
  for (const AsnInt& i : req->fiberIDList) ids.push_back(static_cast<int>(i.Value()));
  // opeType is optional; a request without it counts as -1 and takes the general route.
  const long long ope = req->opeType.get() != nullptr ? static_cast<long long>(*req->opeType.get()) : -1;
  std::list<TELinkweave> fibers;
  uint32_t rc = 0;
  if (ope == 3) {
    // Ids and DNs of cached fibres: only those the caller may see; nobody is
    // refused with the command's refusal of fibres the caller may not see.
    lwcaller::Caller caller;
    if (lwcaller::Check(task, lwcaller::CallerNeed::kToken, {}, lwcaller::kRefused, &caller) != 0) {
      lwquery::SetResult(errors.Log(), *rsp->errInfo, lwcaller::kRefused);
      return;
    }
    // For this operation an empty id list asks for all fibres, so the visibility filter below is
    // what bounds the answer.
    rc = ids.empty() ? TNSDHDataMgrIF::GetAllFiber(fibers, 0xFFFFFFFF) : TNSDHDataMgrIF::GetFiberbyID(ids, fibers);
    if (rc != 0) {
      FiberTrace(1, "OnGetFiberAttr GetFiberByID failed. %d", static_cast<int>(rc));
      lwquery::SetError(errors.Log(), *rsp->errInfo, rc);
      return;
    }
    lwcaller::KeepVisibleFibres(caller, fibers);
    for (const TELinkweave& f : fibers) {
      asnfiber::AsnFiber* a = rsp->fiberAttrList.Append();
      a->id = f.m_iFiberID;
      *a->cUniqueID.GetOrCreate() = f.m_strDN;
    }
    lwquery::SetResult(errors.Log(), *rsp->errInfo, 0);
    return;
  }
  rc = ope == 4 ? TNFiberDBAccess::GetFiberByID(ids, fibers) : TNSDHDataMgrIF::GetFiberbyID(ids, fibers);
  if (rc != 0) {
    FiberTrace(1, "OnGetFiberAttr GetFiberByID failed. %d", static_cast<int>(rc));
    lwquery::SetError(errors.Log(), *rsp->errInfo, rc);
    return;
  }
  rc = FillFiberAttrRsp(fibers, *rsp, errors.Log());
  lwquery::SetResult(errors.Log(), *rsp->errInfo, rc);
}

void OnFilterFiber(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnFilterFiberReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnFilterFiberRsp*>(rspPtr);
  if (task == nullptr) FiberTrace(1, "[OnFilterFiber] pTask is null");
  if (req == nullptr || rsp == nullptr) return;
  lwcaller::Caller caller;
  if (!TokenUser(task, caller)) return;
  // The user id is taken from the verified token and replaces what the client wrote into the
  // request.
  req->userID = static_cast<long long>(caller.userId);
  VUDO_util::CfgFillRspRslt(0, *rsp->result);
}
