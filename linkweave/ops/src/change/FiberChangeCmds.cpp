// The change command 11534912 and the batch modify 11534897.

#include <set>

#include "AsnFiberCreate.h"
#include "AsnFiberRecord.h"
#include "CmdMSG.h"
#include "DBBackupGuard.h"
#include "FiberCaller.h"
#include "FiberChange.h"
#include "FiberChangeNotify.h"
#include "FiberCmdHandlers.h"
#include "FiberConvert.h"
#include "FiberCreate.h"
#include "FiberDebug.h"
#include "FiberEndOps.h"
#include "FiberNbiRest.h"
#include "FiberOperLog.h"
#include "FiberProgress.h"
#include "FiberQif.h"
#include "FiberUtil.h"
#include "PlinthSecurity.h"
#include "SatchelRight.h"
#include "TEOperErrorLogIF.h"
#include "TNFiberAdapter.h"
#include "FiberProgressIF.h"
#include "TNProgressIF.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOProgress.h"
#include "VUDOTaskContext.h"
#include "VUDOTrace.h"
#include "ZetoTask.h"
#include "asnglobal.h"

using ns_utilmib::TELinkweave;

namespace {

// Equals 11534912 in decimal. The batch modify 11534897 writes its log entries under this number
// as well.
constexpr uint64_t kChangeCmd = 0xb00240;

// Yields the m_ulEventId of the request the current task is serving, or 0 when there is no task,
// the task is of another kind, or it has no request.
uint32_t ClientIP() {
  ZetoTask* task = ZetoGetCurrentTask();
  auto* gnl = dynamic_cast<ZetoGnlTask*>(task);
  const CmdMSG* msg = gnl != nullptr ? gnl->GetCurReqMsg() : nullptr;
  return msg != nullptr ? msg->m_ulEventId : 0;
}

// User 0 stands for a caller without a user and leaves no log entry. The result is passed on, so
// failed changes are logged as well as successful ones.
void WriteChangeFiberLog(uint32_t user, uint32_t result, TEFiberLog& log) {
  if (user == 0) return;
  log.WriteOperationLog(kChangeCmd, ClientIP(), user, result, 0, 3);
}

// 0 when the caller manages every id of the set (per fibre end its ONE id,
// else its NE id); the user directory's code when it cannot be read, else
// 0x42005079.
uint32_t CheckManaged(ZetoGnlTask* task, const std::set<uint64_t>& ends) {
  return lwcaller::ManagesAll(lwcaller::Of(task), ends);
}

// A request whose token names no user is not served and its answer is left
// as it is (a server process's request carries no token and is served).
bool TokenRefused(ZetoGnlTask* task) {
  return lwcaller::Check(task, lwcaller::CallerNeed::kToken) != 0;
}

// Tells whether the topology has a link for the fibre. Virtual and static fibres have none, nor
// has a fibre inside one ONE: ids 7 and 7 give false, 7 and 9 give true. Two zero ids mean no ONE
// is known, so 0 and 0 give true.
bool TopoLink(const TELinkweave& f) {
  if (f.m_usType == ns_utilmib::FIBER_TYPE_VIRTUAL || f.m_usType == ns_utilmib::FIBER_TYPE_STATIC) return false;
  return !(f.m_llSrcOneID != 0 && f.m_llSrcOneID == f.m_llSnkOneID);
}

}  // namespace

namespace VUDO_fiber {

// Changes the fibres one at a time, then tells the topology, the alarm state and the subscribers
// once for the whole list. The failure of a single fibre is recorded in failures under its id and
// does not alter the return value, so a caller has to look at both. An empty list returns 0.
uint32_t ChangeFiberAndNotif(const std::list<TELinkweave>& fibers, FiberChangeFailures& failures, unsigned int userID,
                             bool progress, const std::string& taskFlag) {
  const int n = static_cast<int>(fibers.size());
  const std::string modifyText = FiberLangRes::GetResStr("FIBER_MODIFY");
  const std::string staticText = FiberLangRes::GetResStr("RENAME_STATIC_FIBER");
  std::list<TELinkweave> statics, changes, topo;
  // Static fibres are split off first and never reach ChangeFiber; they only shape the failure
  // entry and the code at the end.
  for (const TELinkweave& f : fibers) (f.IsStaticFiber() ? statics : changes).push_back(f);
  uint32_t code = 0;
  for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
    TEFiberLog log(it->GetSrcPort(), it->GetSnkPort(), it->m_strName, "", "");
    log.m_strObjName += "\n" + modifyText + "\n";
    const uint32_t rc = ChangeFiber(*it, log, 0, taskFlag);
    if (rc != 0) {
      failures[it->m_iFiberID] = {it->m_strName, rc};
      FiberTrace(1, "[ChangeFiberAndNotif]fiberName = %s, id = %d, err = %d", it->m_strName.c_str(), it->m_iFiberID,
                 static_cast<int>(rc));
    } else {
      CollectTopoLinkFiber(it, topo);  // traces a fibre that is no topology link
    }
    // Logged before the progress call, which may end the run, so every fibre that was tried has
    // its entry.
    WriteChangeFiberLog(userID, rc, log);
    if (progress) {
      // n counts the static fibres too, since it was taken from the whole request.
      if (const uint32_t p = SendFiberProgress(10, n); p != 0) return p;
    }
  }
  if (!topo.empty()) {
    code = TNFiberAdapter::SendChangeFiberToTopo(topo);
    FiberTrace(1, "[ChangeFiberAndNotif]SendChangeFiberToTopo, err = %d", static_cast<int>(code));
  }
  if (!fibers.empty()) {
    NotifyFiberAlarmState(fibers);
    SendFiberChangeEvent(fibers, FIBER_CHANGE_CHANGED);
  }
  if (progress) SendFiberProgress(100, n);
  // Static fibres are reported by one entry, under the id of the first. If nothing else was asked
  // the code is FIBER_ERR_ALL_FAILED. In a mixed request a topology error takes precedence, and
  // without one the code is FIBER_ERR_SOME_FAILED: two ordinary fibres and one static one, with
  // the topology answering 0, give the latter.
  if (!statics.empty()) {
    failures[statics.front().m_iFiberID] = {staticText, FIBER_ERR_STATIC_FIBER};
    FiberTrace(1, "[ChangeFiberAndNotif]static fiber Name = %s, id = %d", statics.front().m_strName.c_str(),
               statics.front().m_iFiberID);
    code = changes.empty() ? FIBER_ERR_ALL_FAILED : code != 0 ? code : FIBER_ERR_SOME_FAILED;
  }
  FiberTrace(1, "[ChangeFiberAndNotif]err = %d", static_cast<int>(code));
  return code;
}

}  // namespace VUDO_fiber

// Serves the change command by passing a row of gates before anything is written: token, right,
// running backup, then management of every fibre end. The order matters for the answer: a refused
// token leaves the response untouched, while the later refusals set retCode. The work itself is
// left to ChangeFiberAndFillRsp.
void OnChangeFiber(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnChangeFiberReq*>(reqIn);
  auto* rsp = dynamic_cast<asnfiber::AsnChangeFiberRspEx*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  VUDO_util::AsnTrace(req);
  if (TokenRefused(task)) return;
  AsnSingleReturn& result = *rsp->result;
  *result.retCode.GetOrCreate() = 0;
  lwcaller::Caller caller;
  // Besides the decision, the check fills caller, from which the user for the operation log is
  // taken.
  if (const uint32_t right = lwcaller::Check(task, lwcaller::CallerNeed::kRight, {}, lwcaller::kRefused, &caller);
      right != 0) {
    *result.retCode.GetOrCreate() = static_cast<long long>(right);
    return;
  }
  const uint32_t user = lwcaller::UserOf(caller);
  VUDO_util::TETaskContext context(task);
  // The mission id is optional; without one no progress is sent and the mission counts as 0.
  const bool progress = req->missionID.get() != nullptr;
  const long mission = progress ? static_cast<long>(req->missionID.get()->Value()) : 0;
  VUDO_util::ClientMissionID missionId(static_cast<int32_t>(mission), task != nullptr ? task->GetCurReqMsg() : nullptr);
  (void)missionId;
  VUDO_util::fibre::TNProgressRegister registered(mission, task);
  // The guard is a named local so that it lives until the handler returns, over the checks and the
  // changes alike.
  BAKKREL::DBBackupGuard backup(FIBER_BACKUP_GUARD_NAME);
  if (backup.IsBlocked()) {
    result.isSuccess = false;
    *result.retCode.GetOrCreate() = static_cast<long long>(FIBER_ERR_DB_BACKUP);
    // Nothing has been tried at this point, so every requested fibre is listed as failed with the
    // backup code.
    for (const asnfiber::AsnFiber& f : req->fiberList) {
      asnfiber::AsnChangeFiberFailDetailResult* e = rsp->errList.Append();
      e->fiberID = f.id.Value();
      e->fiberName = f.name.str();
      e->errCode = static_cast<long long>(FIBER_ERR_DB_BACKUP);
    }
    FiberTrace(1, "[OnChangeFiber]DBBackUp running[%d]", 1207888201);
    // A client that follows a mission gets its final 100 on this early exit too.
    if (progress) {
      if (VUDO_util::fibre::TNProgressIF* p = VUDO_util::fibre::TNProgressIF::Instance(); p != nullptr)
        p->SendProgress(100, "");
    }
    return;
  }
  std::list<TELinkweave> changes;
  std::set<uint64_t> ends;
  for (const asnfiber::AsnFiber& msg : req->fiberList) {
    TELinkweave f;
    AsnFiber2Linkweave(msg, f);
    TELinkweave stored;
    // Overwriting these fields means a request can neither move a fibre to other devices nor
    // change its identity or type. When the read fails the fields stay as sent, and ChangeFiber
    // looks the fibre up again by its id.
    if (TNSDHDataMgrIF::GetFiberbyID(f.m_iFiberID, stored) == 0) {
      // The identity, type and end devices stay as stored.
      f.m_strUniqueID = stored.m_strUniqueID;
      f.m_strDN = stored.m_strDN;
      f.m_usType = stored.m_usType;
      f.m_llSrcNeID = stored.m_llSrcNeID;
      f.m_llSrcOneID = stored.m_llSrcOneID;
      f.m_llSnkNeID = stored.m_llSnkNeID;
      f.m_llSnkOneID = stored.m_llSnkOneID;
    } else {
      FiberTrace(1, "[OnChangeFiber]Get fiber by ID:%d failed!", f.m_iFiberID);
    }
    // Must come after the stored ends were copied in; otherwise the management check would judge
    // the ends the client sent instead of the real ones.
    VUDO_fiber::CollectFiberEndNeIDs(ends, f);
    changes.push_back(f);
  }
  if (progress) {
    VUDO_util::fibre::TNProgressIF* p = VUDO_util::fibre::TNProgressIF::Instance();
    if (p == nullptr) return;
    p->SendProgress(10, "");
  }
  // One check covers the whole request: a single end the caller does not manage refuses all
  // fibres, before any has been changed.
  if (const uint32_t rc = CheckManaged(task, ends); rc != 0) {
    *result.retCode.GetOrCreate() = static_cast<long long>(rc);
    return;
  }
  TNAdapterGuard adapter;
  const uint32_t rc = ChangeFiberAndFillRsp(changes, *rsp, user, progress, "");
  if (rc != 0)
    FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "VUDO_fiber::ChangeFiberAndNotif error.", static_cast<int>(rc));
}

// Applies one set of attributes to many fibres, behind the same gates as the single change. The
// ends to check are read from the store, since the request carries only ids.
void OnModifyFiberBatch(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnModifyFiberReq*>(reqIn);
  auto* rsp = dynamic_cast<AsnErrInfoReturn*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  if (TokenRefused(task)) return;
  *rsp->result.GetOrCreate() = 0;
  lwcaller::Caller caller;
  if (const uint32_t right = lwcaller::Check(task, lwcaller::CallerNeed::kRight, {}, lwcaller::kRefused, &caller);
      right != 0) {
    *rsp->result.GetOrCreate() = static_cast<long long>(right);
    return;
  }
  const uint32_t user = lwcaller::UserOf(caller);
  BAKKREL::DBBackupGuard backup(FIBER_BACKUP_GUARD_NAME);
  if (backup.IsBlocked()) {
    // Without the error log the result is still set: the refusal must not
    // read as success.
    if (VUDO_util::TEOperErrorLogIF* log = VUDO_util::TEOperErrorLogIF::Instance(); log != nullptr) {
      log->SetResult(FIBER_ERR_DB_BACKUP);
      log->FillErrInfoReturn(*rsp);
    } else {
      *rsp->result.GetOrCreate() = static_cast<long long>(FIBER_ERR_DB_BACKUP);
    }
    FiberTrace(3, "FIBER_TRACE: '%s', errCode(%d). \n", "[OnModifyFiberBatch]DBBackUp running[%d]", 1207888201);
    return;
  }
  FiberTrace(1, "[OnModifyFiberBatch]fiber num=%d", static_cast<int>(req->fiberIDList.size()));
  VUDO_util::TEOperErrorLogGuard errors;
  std::vector<int> ids;
  for (const auto& id : req->fiberIDList) ids.push_back(static_cast<int>(static_cast<long long>(id)));
  std::list<TELinkweave> fibers;
  // This read serves the management check; ModifyFiberBatchAndNotif fetches the fibres again for
  // the change itself.
  if (const uint32_t rc = TNSDHDataMgrIF::GetFiberbyID(ids, fibers); rc != 0) {
    FiberTrace(1, "ModifyFiberBatchAndNotif GetSomeRangeFiber error.");
    *rsp->result.GetOrCreate() = static_cast<long long>(rc);
    return;
  }
  // The attributes change, the ends stay: the caller must manage them.
  std::set<uint64_t> ends;
  // Being a set, ends holds a shared device once: fibres 5 to 6 and 6 to 7 leave 5, 6 and 7.
  for (const TELinkweave& f : fibers) VUDO_fiber::CollectFiberEndNeIDs(ends, f);
  if (const uint32_t rc = CheckManaged(task, ends); rc != 0) {
    *rsp->result.GetOrCreate() = static_cast<long long>(rc);
    return;
  }
  ns_utilmib::TENVList attrs;
  AsnNVSList2TENVList(req->nvList, attrs);
  TNAdapterGuard adapter;
  std::list<int> requested(ids.begin(), ids.end()), spare;
  const uint32_t code = ModifyFiberBatchAndNotif(requested, attrs, spare, user);
  // With an error log the answer is filled from it, after the overall code was set; without one
  // the bare code is the answer.
  if (errors.Log() != nullptr) {
    errors.Log()->SetResult(code);
    errors.Log()->FillErrInfoReturn(*rsp);
  } else {
    *rsp->result.GetOrCreate() = static_cast<long long>(code);
  }
}

// Takes the ids in the order given and, for each, sets the attributes on a copy of the fibre and
// sends it through ChangeFiber. An id with no stored fibre changes nothing. Failures of single
// fibres go to the error log, and the loop carries on with the next one.
uint32_t ModifyFiberBatchAndNotif(const std::list<int>& ids, const ns_utilmib::TENVList& attrs, std::list<int>& spare,
                                  unsigned int userID) {
  std::list<TELinkweave> fibers;
  if (const uint32_t rc = TNSDHDataMgrIF::GetFiberbyID(std::vector<int>(ids.begin(), ids.end()), fibers); rc != 0) {
    FiberTraceStep("ModifyFiberBatchAndNotif GetSomeRangeFiber error.", static_cast<long>(rc));
    return rc;
  }
  const std::string modifyText = FiberLangRes::GetResStr("FIBER_MODIFY");
  VUDO_util::TEOperErrorLogIF* errors = VUDO_util::TEOperErrorLogIF::Instance();
  std::list<TELinkweave> changed, topo;
  uint32_t code = 0;
  for (int id : ids) {
    for (const TELinkweave& stored : fibers) {
      if (stored.m_iFiberID != id) continue;
      // A copy, because ChangeFiber finds the differences by comparing it with the record it reads
      // under the lock.
      TELinkweave f = stored;
      code = ChangFiberAttr(attrs, f);
      if (code != 0) {
        // Without an error log a failure could not be reported per fibre, so the batch stops here;
        // fibres changed earlier stay changed.
        if (errors == nullptr) return 0xFFFFFFFF;
        errors->AddError(code, f.m_strName);
        continue;
      }
      TEFiberLog log(f.GetSrcPort(), f.GetSnkPort(), f.m_strName, "", "");
      log.m_strObjName += "\n" + modifyText + "\n";
      code = VUDO_fiber::ChangeFiber(f, log, 0, "");
      if (code != 0) {
        if (errors == nullptr) return 0xFFFFFFFF;
        errors->AddError(code, "");
        FiberTrace(1, "ModifyFiberBatchAndNotif -- ChangeFiber ERROR!\n %d:%d", f.m_iFiberID, static_cast<int>(code));
        spare.push_back(id);
        continue;
      }
      changed.push_back(f);
      // Only fibres with a topology link go to the topology, while every changed fibre is part of
      // the alarm and change notices below.
      if (TopoLink(f))
        topo.push_back(f);
      else
        FiberTrace(1, "virtual or static or otm inner fiber no topo link.");
      // Reached only after a successful change, hence the fixed result 0; failures appear in the
      // error log instead.
      if (userID != 0) log.WriteOperationLog(kChangeCmd, ClientIP(), userID, 0, 0, 3);
    }
    spare.push_back(id);
  }
  // Only fibres that were really changed are announced. A topology failure is traced and returned,
  // but it does not hold back the alarm state and the change event, as the fibres are already
  // stored.
  if (!changed.empty()) {
    if (!topo.empty()) {
      code = TNFiberAdapter::SendChangeFiberToTopo(topo);
      if (code != 0) FiberTraceStep("Send Topo fail.", static_cast<long>(code));
    }
    NotifyFiberAlarmState(changed);
    SendFiberChangeEvent(changed, FIBER_CHANGE_CHANGED);
  }
  return code;
}
