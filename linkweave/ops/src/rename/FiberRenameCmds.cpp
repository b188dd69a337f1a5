// The batch rename commands: 11534899 works out new names into the user's
// file, 11534900 saves (1) or drops (2) them, 11534901 drops the file. The
// file is always the one of the caller's user (the token's; 0 for a server
// process). All three are writes: the command's right, and for 11534899 and
// the save of 11534900 every end NE of the fibres renamed.
#include <unistd.h>

#include <algorithm>
#include <set>
#include <vector>

#include "AsnFiberNeSide.h"
#include "AsnFiberPipe.h"
#include "DBBackupGuard.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberCreate.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberJumper.h"
#include "FiberRename.h"
#include "SatchelRight.h"
#include "FiberProgressIF.h"
#include "TNProgressIF.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOCfgReturn.h"
#include "VUDOTaskContext.h"
#include "VUDOTrace.h"
#include "ZetoTask.h"
#include "asnglobal.h"

using ns_utilmib::TELinkweave;

namespace {

void Report(int percent) {
  // Does nothing when there is no progress object.
  if (VUDO_util::fibre::TNProgressIF* p = VUDO_util::fibre::TNProgressIF::Instance()) p->SendProgress(percent, "");
}

// May be called repeatedly; the last code set is the one answered.
void SetRenameResult(AsnErrInfoReturn& r, uint32_t code) { *r.result.GetOrCreate() = static_cast<long long>(code); }

// The name is the fibre's old name for a failed fibre, or its id as text for one that was not
// found.
void AddRenameError(AsnErrInfoReturn& r, const std::string& name, uint32_t code) {
  AsnErrInfo* e = r.errList.Append();
  e->strObjName = name;
  e->errCode = static_cast<long long>(code);
  e->strOperDesc = "";
}

}  // namespace

// Checks the caller, looks up the fibres, checks their end NEs, then lets a Job work out the
// names. Failed and missing fibres are listed one by one in the answer, next to the overall
// result.
void OnFiberRename(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnRenameFiberBatchReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnRenameFiberBatchRsp*>(rspPtr);
  if (req == nullptr || rsp == nullptr) return;
  VUDO_util::AsnTrace(req, GetFiberDebugInterface());
  SetRenameResult(*rsp->result, 0);
  lwcaller::Caller caller;
  // Checked without NEs at first, because the ends are known only after the fibres are read; a
  // second check with them follows the lookup. This one also fills caller, from which the user is
  // taken.
  if (const uint32_t right = lwcaller::Check(task, lwcaller::CallerNeed::kRight, {}, lwcaller::kRefused, &caller);
      right != 0) {
    SetRenameResult(*rsp->result, right);
    return;
  }
  const uint32_t user = lwcaller::UserOf(caller);
  VUDO_util::TETaskContext context(task);
  context.SetUserID(user);
  const long mission = static_cast<long long>(req->missionID);
  // Created before the first Report and kept until the handler returns, so it spans the whole
  // batch.
  VUDO_util::fibre::TNProgressRegister registered(mission, task);
  context.SetMissionID(mission);

  std::vector<int> ids;
  for (const AsnInt& i : req->fiberIdList) ids.push_back(static_cast<int>(i.Value()));
  if (VUDO_util::fibre::TNProgressIF::Instance() == nullptr) return;
  Report(1);
  std::list<TELinkweave> fibers;
  if (const uint32_t rc = TNSDHDataMgrIF::GetFiberbyID(ids, fibers); rc != 0) {
    FiberTraceStep("OnFiberRename GetSomeRangeFiber error.", static_cast<long>(rc));
    SetRenameResult(*rsp->result, rc);
    return;
  }
  std::vector<int> notFound;
  uint32_t partial = 0;
  // The lookup can succeed with fewer fibres than asked for. With 9, 4 and 7 asked and only 7
  // found, notFound becomes 4, 9, in ascending order. The fibres that were found are still
  // renamed.
  if (fibers.size() < ids.size()) {
    std::set<int> found;
    for (const TELinkweave& f : fibers) found.insert(f.m_iFiberID);
    std::vector<int> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    for (int id : sorted)
      if (found.count(id) == 0) notFound.push_back(id);
    partial = FIBER_RENAME_NOT_FOUND;
  }
  Report(3);
  // Every end NE of the fibres found must be the caller's.
  if (const uint32_t rc = lwcaller::Check(task, lwcaller::CallerNeed::kRight, lwcaller::EndsOf(fibers)); rc != 0) {
    SetRenameResult(*rsp->result, rc);
    return;
  }
  Report(4);
  std::list<FiberRenameRule> rules;
  // The order of the request is kept, because it is the order of the pieces in the name. The
  // values are copied unchecked; MakeFiberName refuses the ones it cannot use.
  for (const asnfiber::AsnCustomerRuleItem& item : req->ruleItemlist) {
    FiberRenameRule r;
    r.m_iRuleId = static_cast<int>(item.typeId.Value());
    r.m_strRule = item.itemName.str();
    r.m_iItemCount = static_cast<int>(item.itemLength.Value());
    for (const AsnOcts& v : item.valueList) r.m_lstItems.push_back(v.str());
    rules.push_back(r);
  }
  Report(5);
  FiberRenameService::Job job(static_cast<int>(user));
  uint32_t rc = 0;
  // With no fibre found the batch is not run, rc stays 0 and the result comes from partial.
  if (!fibers.empty()) rc = job.FiberRenameBatch(static_cast<int>(static_cast<long long>(req->ruleId)), fibers, rules);
  // A fibre that could not be named gets an error entry and its id in fiberIdList; a missing one
  // gets only the error entry.
  for (const auto& [id, code] : job.Failures()) {
    auto old = job.OldNames().find(id);
    AddRenameError(*rsp->result, old != job.OldNames().end() ? old->second : std::string(), code);
    *rsp->fiberIdList.Append() = id;
  }
  for (int id : notFound) AddRenameError(*rsp->result, std::to_string(id), FIBER_RENAME_NOT_FOUND);
  Report(100);
  uint32_t result = rc;
  // The batch's own error comes first, then failed fibres, then missing ones. Of 5 asked with 1
  // missing and 2 failed, the answer is FIBER_RENAME_SOME_FAILED; with only the missing one it is
  // FIBER_RENAME_NOT_FOUND.
  if (result == 0) {
    if (!job.Failures().empty() && job.Failures().size() != ids.size())
      result = FIBER_RENAME_SOME_FAILED;
    else
      result = partial;
  }
  SetRenameResult(*rsp->result, result);
  FiberTrace(1, "[OnFiberRename]ret=%d", static_cast<int>(result));
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
}

// The operation type selects saving or dropping; another value does nothing and keeps the 0 filled
// in at the start.
void OnSaveFiberRename(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnSaveFiberRenameReq*>(reqPtr);
  auto* rsp = dynamic_cast<AsnSingleReturn*>(rspPtr);
  if (req == nullptr || rsp == nullptr) return;
  VUDO_util::CfgFillRspRslt(0, *rsp);
  lwcaller::Caller caller;
  if (const uint32_t right = lwcaller::Check(task, lwcaller::CallerNeed::kRight, {}, lwcaller::kRefused, &caller);
      right != 0) {
    VUDO_util::CfgFillRspRslt(right, *rsp);
    return;
  }
  const uint32_t user = lwcaller::UserOf(caller);
  // Overwrites the user named in the request with the checked caller, whose file is the one used
  // below.
  req->userId = static_cast<long long>(user);
  FiberRenameService::Job job(static_cast<int>(user));
  const long long oper = static_cast<long long>(req->operType);
  if (oper == 1) {
    VUDO_util::TETaskContext context(task);
    context.SetUserID(user);
    const long mission = static_cast<long long>(req->missionID);
    VUDO_util::fibre::TNProgressRegister registered(mission, task);
    context.SetMissionID(mission);
    // Held until the save is over. If it is blocked, the Job has not read or changed the file yet,
    // so the names stay pending for another try.
    BAKKREL::DBBackupGuard backup(FIBER_BACKUP_GUARD_NAME);
    if (backup.IsBlocked()) {
      FiberTrace(1, "[OnSaveFiberRename]DBBackUp running[%d]", static_cast<int>(FIBER_ERR_DB_BACKUP));
      VUDO_util::CfgFillRspRslt(FIBER_ERR_DB_BACKUP, *rsp);
    } else {
      // The pending fibres are written only when the caller manages every end NE.
      auto allowed = [task](const std::list<TELinkweave>& fibers) {
        return lwcaller::Check(task, lwcaller::CallerNeed::kRight, lwcaller::EndsOf(fibers));
      };
      // The end NEs are checked from inside the save, as the pending fibres are known only once
      // the file is read.
      const uint32_t rc = job.SaveFiberRename(task != nullptr ? task->GetCurReqMsg() : nullptr, user, allowed);
      VUDO_util::CfgFillRspRslt(rc, *rsp);
    }
    // Sent for a refused or failed save too, so the client's progress ends in each case.
    Report(100);
  } else if (oper == 2) {
    // The rules and the count go with the names, so the next batch numbers from the start again
    // even with the same rules.
    if (job.TempFileExists()) ::unlink(job.FilePath().c_str());
  }
}

// Removes the caller's file and leaves the answer unfilled. A null answer or task is traced but
// does not end the handler; a caller who fails the check is turned away silently.
void OnDelRenameTempFile(AsnType*, AsnType* rspPtr, ZetoGnlTask* task) {
  if (rspPtr == nullptr) FiberTrace(1, "[OnDelRenameTempFile] pRsp is null");
  if (task == nullptr) FiberTrace(1, "[OnDelRenameTempFile] pTask is null");
  lwcaller::Caller caller;
  if (lwcaller::Check(task, lwcaller::CallerNeed::kToken, {}, lwcaller::kRefused, &caller) != 0) return;
  FiberRenameService::Job job(static_cast<int>(lwcaller::UserOf(caller)));
  if (job.TempFileExists()) {
    ::unlink(job.FilePath().c_str());
    FiberTrace(1, "[OnDelRenameTempFile]file=%s", job.FilePath().c_str());
  }
}
