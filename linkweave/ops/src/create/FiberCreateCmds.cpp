// The create-fibre commands: the list command (11534909 without and
// 11534939 with a response) that answers in packages of 10, the single-fibre
// command 11534928, the create-by-input-link command 11535585 and the two
// token-only codes 11534940 and 11534941.

#include <list>
#include <set>
#include <string>

#include "AsnFiberCreate.h"
#include "AsnFiberRecord.h"
#include "DBBackupGuard.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberConvert.h"
#include "FiberCreate.h"
#include "FiberDebug.h"
#include "FiberEndKey.h"
#include "FiberNbiCreate.h"
#include "FiberQif.h"
#include "SatchelUtil.h"
#include "TNFiberAdapter.h"
#include "FiberProgressIF.h"
#include "TNProgressIF.h"
#include "VUDOCfgReturn.h"
#include "VUDOMutexOperNE.h"
#include "VUDOProgress.h"
#include "VUDOTaskContext.h"
#include "VUDOTrace.h"
#include "ZetoTask.h"
#include "qinventoryfiber.h"

using ns_utilmib::TELinkweave;

namespace {

// Serves the commands that create fibres: each handler checks the caller, and the creating ones
// hand the work to CreateFiberAndNotif or QifCreateFibers. The list command checks and locks the
// ends of all its fibres before it creates the first, then answers in packages while it reports
// progress. The single command runs the same kinds of checks for one fibre and answers only in its
// response. The guards for NEs and backup are local objects, so they last until their handler
// returns. The two token-only handlers create nothing and fill no response.
constexpr size_t kPackageSize = 10;
constexpr uint8_t kFrameKind = 7;
constexpr uint8_t kFrameClass = 11;
constexpr uint16_t kInventoryProc = 3023;

// Sends the package message to the requesting client as an answer frame of
// the command being served.
void SendPackage(ZetoGnlTask* task, asnfiber::AsnCreateFibersRsp& pkg) {
  ns_satchel::SendClientNBCMsgEx(task, &pkg, 8, kInventoryProc, kFrameKind, kFrameClass);
}

// Reports the progress of the mission registered for the task, without a
// trace when the progress interface is missing.
void ReportProgress(int percent) {
  if (VUDO_util::fibre::TNProgressIF* progress = VUDO_util::fibre::TNProgressIF::Instance())
    progress->SendProgress(percent, "");
}

// The same where a missing progress interface is traced (and the caller then
// sends nothing).
bool Progress(int percent) {
  VUDO_util::fibre::TNProgressIF* progress = VUDO_util::fibre::TNProgressIF::Instance();
  if (progress == nullptr) {
    FiberTrace(1, "[OnCreateFiber] VUDO_util::TNProgressIF::Instance() return null");
    return false;
  }
  progress->SendProgress(percent, "");
  return true;
}

// An early stop with one package carrying the code.
void StopWithPackage(ZetoGnlTask* task, asnfiber::AsnCreateFibersRsp& pkg, unsigned int code) {
  pkg.totalPackage = 1;
  pkg.errCode = static_cast<long long>(code);
  if (Progress(100)) SendPackage(task, pkg);
}

}  // namespace

void FillCreateFibersBackupError(const asnfiber::AsnCreateFibersReq& req, asnfiber::AsnCreateFibersRsp& rsp) {
  // With nothing requested there are no rows to write, but the answer still counts as one package.
  if (req.creatFiberReqList.size() == 0 || req.creatFiberReqList.First() == nullptr) {
    rsp.totalPackage = 1;
    return;
  }
  for (const asnfiber::AsnCreateFiberReq& f : req.creatFiberReqList) {
    asnfiber::AsnCreateFiberRsp* e = rsp.createResult.Append();
    *e->result->retCode.GetOrCreate() = static_cast<long long>(FIBER_ERR_DB_BACKUP);
    e->result->isSuccess = false;
    *e->retSendTopo->retCode.GetOrCreate() = static_cast<long long>(FIBER_ERR_DB_BACKUP);
    e->retSendTopo->isSuccess = false;
    // The client's own ID goes back as fakeID so that it can match the row to its request, while
    // the fibre's ID is 0 because none was created.
    e->fakeID = static_cast<long long>(f.fiber->id);
    e->fiber->name = f.fiber->name.str();
    e->fiber->id = 0;
  }
  rsp.totalPackage = 1;
}

void OnCreateFiber(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnCreateFibersReq*>(reqIn);
  auto* rsp = dynamic_cast<asnfiber::AsnCreateFibersRsp*>(rspIn);
  // A missing response is not a reason to stop, since one of the two list commands has none; every
  // later use of rsp therefore tests it.
  if (req == nullptr || task == nullptr) return;
  asnfiber::AsnCreateFibersRsp pkg;
  pkg.errCode = 0;
  pkg.totalPackage = 0;
  // A caller that shows no valid token gets no answer at all.
  if (lwcaller::Check(task, lwcaller::CallerNeed::kToken) != 0) {
    FiberTrace(1, "[OnCreateFiber] CheckTokenUserValid failed.");
    return;
  }
  VUDO_util::AsnTrace(req);
  VUDO_util::TETaskContext context(task);
  const long missionId = static_cast<long long>(req->missionID);
  VUDO_util::ClientMissionID mission(static_cast<int32_t>(missionId), task->GetCurReqMsg());
  (void)mission;
  VUDO_util::fibre::TNProgressRegister registered(missionId, task);
  // Ends the registration on every return path. It is declared after registered, so it is
  // destroyed first and its reference is still valid when UnRegister runs.
  struct Unregister {
    VUDO_util::fibre::TNProgressRegister& r;
    ~Unregister() { r.UnRegister(); }
  } unregister{registered};

  // The command's right first, then the ends. The user is the first
  // requested fibre's for a server process, which asks for its users; a
  // user's token names the user, whatever user the request names.
  lwcaller::Caller caller;
  const uint32_t right = lwcaller::Check(task, lwcaller::CallerNeed::kRight, {}, lwcaller::kRefused, &caller);
  if (right != 0) {
    StopWithPackage(task, pkg, right);
    return;
  }
  pkg.errCode = 0;
  unsigned int userId = lwcaller::UserOf(caller);
  // One user serves the whole list: the first fibre's userID, or 0 if the list is empty.
  if (caller.kind == lwcaller::CallerKind::kServer)
    userId = req->creatFiberReqList.First() != nullptr
                 ? static_cast<unsigned int>(static_cast<long long>(req->creatFiberReqList.First()->userID))
                 : 0;
  std::list<uint64_t> neList;
  std::set<uint64_t> neSet;
  // Two collections with different uses: neList holds the raw NE IDs of both ends for the lock,
  // neSet the IDs that CollectFiberEndNeIDs finds in the converted record for the management
  // check.
  for (const asnfiber::AsnCreateFiberReq& f : req->creatFiberReqList) {
    const asnfiber::FAsnFiberAZInfo& a = *f.fiber->src;
    const asnfiber::FAsnFiberAZInfo& z = *f.fiber->dst;
    neList.push_back(static_cast<uint64_t>(static_cast<long long>(a.neID)));
    neList.push_back(static_cast<uint64_t>(static_cast<long long>(z.neID)));
    TELinkweave record;
    AsnFiber2LinkweaveForCreate(f.fiber.get(), record);
    VUDO_fiber::CollectFiberEndNeIDs(neSet, record);
  }
  // Covers the ends of the whole list, so a single end the caller does not manage refuses the
  // command before any fibre is created.
  const unsigned int manageCode = lwcaller::ManagesAll(caller, neSet);
  if (manageCode != 0) {
    // The code goes into the response where the command has one, and into a package of its own
    // otherwise, not into both.
    if (rsp != nullptr)
      rsp->errCode = static_cast<long long>(manageCode);
    else
      StopWithPackage(task, pkg, manageCode);
    return;
  }
  // Taken for all ends at once and held until the handler returns, so the lock spans the entire
  // loop and not one fibre at a time.
  VUDO_util::TEMutexOperNEGuard neGuard(neList, true);
  if (neGuard.GetErrorCode() != 0) {
    // The lock failure is answered with one row for the whole list, not one for each fibre.
    VUDO_util::CfgFillRspRslt(neGuard.GetErrorCode(), *pkg.createResult.Append()->result);
    if (rsp != nullptr)
      *rsp = pkg;
    else
      SendPackage(task, pkg);
    ReportProgress(100);
    return;
  }
  BAKKREL::DBBackupGuard backup(FIBER_BACKUP_GUARD_NAME);
  if (backup.IsBlocked()) {
    FiberTrace(3, "[OnCreateFiber]DBBackUp running[%d]", 1207888201);
    FillCreateFibersBackupError(*req, pkg);
    if (rsp != nullptr) *rsp = pkg;
    // Sent even when a response was filled just above, unlike the lock failure, which answers one
    // way or the other.
    SendPackage(task, pkg);
    ReportProgress(100);
    return;
  }
  const size_t n = req->creatFiberReqList.size();
  if (n < 1) return;
  const std::string taskFlag = req->taskFlag ? (*req->taskFlag).str() : std::string();
  VUDO_util::fibre::TNProgressIF* progress = VUDO_util::fibre::TNProgressIF::Instance();
  if (progress == nullptr) {
    FiberTrace(1, "[OnCreateFiber] VUDO_util::TNProgressIF::Instance() return null");
    return;
  }
  std::list<TELinkweave> created;
  long sent = 0;
  size_t i = 0;
  for (asnfiber::AsnCreateFiberReq& f : req->creatFiberReqList) {
    ++i;
    // A flag on the list replaces the flag of each fibre; without one the fibres keep their own.
    if (req->taskFlag) *f.taskFlag.GetOrCreate() = taskFlag;
    // The same user is set for each fibre, even where a later one names another userID.
    context.SetUserID(userId);
    TELinkweave out;
    // The row is appended before the outcome is known, so a failed fibre still has its row in the
    // package.
    CreateFiberAndNotif(f, *pkg.createResult.Append(), task, out, false);
    // Only fibres that came back with a positive ID are announced by the event that follows the
    // package.
    if (out.m_iFiberID > 0) created.push_back(out);
    // Whole-number division rounds down: after 3 of 7 fibres it reports 42.
    progress->SendProgress(static_cast<int>((100 * i) / n), "");
    VUDO_util::ProgressMgr* missions = VUDO_util::ProgressMgr::Instance();
    if (missions == nullptr) return;
    // Asked after the creation, so a cancelled task stops before the next fibre and the one just
    // made is still in the last package.
    const bool cancelled = missions->IsTaskCanceled(task);
    if (cancelled || i == n) {
      // The last package states the true count. With 25 fibres the packages after 10, 20 and 25
      // carry totals 2, 3 and 3.
      pkg.totalPackage = sent + 1;
      SendPackage(task, pkg);
      // Rows are dropped once sent, so that the next package holds only new ones; created is
      // cleared below for the same reason, or fibres would be announced twice.
      pkg.createResult = asnfiber::AsnCreateFiberRspList();
      TNFiberAdapter::SendCreateFiberRelEvent(created, taskFlag, static_cast<int>(userId));
      created.clear();
      break;
    }
    // Not reached for the last fibre, so a list of exactly 20 sends its second package once,
    // through the branch above.
    if (i % kPackageSize == 0) {
      // Counts this package and at least one more, so that the total stays ahead of the packages
      // sent while fibres remain.
      pkg.totalPackage = sent + 2;
      SendPackage(task, pkg);
      pkg.createResult = asnfiber::AsnCreateFiberRspList();
      TNFiberAdapter::SendCreateFiberRelEvent(created, taskFlag, static_cast<int>(userId));
      created.clear();
      ++sent;
    }
  }
  // The rows have already gone out in packages and the list was emptied, so the response carries
  // the last total and code but no rows.
  if (rsp != nullptr) *rsp = pkg;
  // Matters after a cancellation, where the loop stops below 100; a full run has already reported
  // 100 for its last fibre.
  progress->SendProgress(100, "");
}

void OnCreateSingleFiber(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnCreateFiberReq*>(reqIn);
  auto* rsp = dynamic_cast<asnfiber::AsnCreateFiberRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  // Creates the code up front, because the refusals below write through retCode without creating
  // it.
  rsp->result->retCode.GetOrCreate();
  const uint32_t right = lwcaller::Check(task, lwcaller::CallerNeed::kRight);
  if (right != 0) {
    *rsp->result->retCode = static_cast<long long>(right);
    return;
  }
  VUDO_util::AsnTrace(req);
  // The backup is tested before the NE lock here, the reverse of the list command, so a blocked
  // request returns without locking its ends.
  BAKKREL::DBBackupGuard backup(FIBER_BACKUP_GUARD_NAME);
  if (backup.IsBlocked()) {
    FiberTrace(3, "[OnCreateFiber]DBBackUp running[%d]", 1207888201);
    *rsp->result->retCode = static_cast<long long>(FIBER_ERR_DB_BACKUP);
    rsp->fakeID = static_cast<long long>(req->fiber->id);
    rsp->fiber->name = req->fiber->name.str();
    rsp->fiber->id = 0;
    return;
  }
  const asnfiber::FAsnFiberAZInfo& a = *req->fiber->src;
  const asnfiber::FAsnFiberAZInfo& z = *req->fiber->dst;
  VUDO_util::TEMutexOperNEGuard neGuard(
      {static_cast<uint64_t>(static_cast<long long>(a.neID)), static_cast<uint64_t>(static_cast<long long>(z.neID))},
      true);
  if (neGuard.GetErrorCode() != 0) {
    VUDO_util::CfgFillRspRslt(neGuard.GetErrorCode(), *rsp->result);
    return;
  }
  // IDs below 1 count as no ONE ID, so -1 and 0 reach AddEnd alike as 0.
  auto oneOf = [](const asnfiber::FAsnFiberAZInfo& e) {
    const long long one = static_cast<long long>(e.oneID);
    return one >= 1 ? one : 0;
  };
  std::set<uint64_t> neSet;
  lwcaller::AddEnd(oneOf(a), static_cast<long long>(a.neID), neSet);
  lwcaller::AddEnd(oneOf(z), static_cast<long long>(z.neID), neSet);
  // Runs with the NE lock already held, whereas the list command checks management before it
  // locks.
  if (const unsigned int manageCode = lwcaller::ManagesAll(lwcaller::Of(task), neSet); manageCode != 0) {
    *rsp->result->retCode = static_cast<long long>(manageCode);
  } else {
    TELinkweave out;
    // The last argument is true here and out is not used afterwards; the list command passes false
    // and sends the creation events itself, one batch for each package.
    CreateFiberAndNotif(*req, *rsp, task, out, true);
  }
}

namespace {

// The missing-argument traces of one command.
struct MissingTexts {
  const char* req;
  const char* rsp;
  const char* task;
};

// Commands that change nothing: any known caller.
template <class Req, class Rsp>
void TokenOnly(const MissingTexts& texts, AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  // Missing arguments are traced and do not end the handler: the token check still follows, and
  // its failure is only traced too.
  if (dynamic_cast<Req*>(reqIn) == nullptr) FiberTrace(1, "%s", texts.req);
  if (dynamic_cast<Rsp*>(rspIn) == nullptr) FiberTrace(1, "%s", texts.rsp);
  if (task == nullptr) FiberTrace(1, "%s", texts.task);
  if (lwcaller::Check(task, lwcaller::CallerNeed::kToken) != 0) VUDO_util::TETrace("CheckTokenValid failed\n");
}

}  // namespace

void OnGetCreateFibersRes(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  TokenOnly<asnfiber::AsnGetCreateFiberBatchResReq, asnfiber::AsnGetCreateFiberBatchResRsp>(
      {"[OnGetCreateFibersRes] pReq is null", "[OnGetCreateFibersRes] pRsp is null",
       "[OnGetCreateFibersRes] pTask is null"},
      req, rsp, task);
}

void OnCreateFibersBatch(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  TokenOnly<asnfiber::AsnCreateFiberBatchReq, asnfiber::AsnCreateFiberBatchRsp>(
      {"[OnCreateFibersBatch] pReq is null", "[OnCreateFibersBatch] pRsp is null",
       "[OnCreateFibersBatch] pTask is null"},
      req, rsp, task);
}

void OnCreateFiberByInputLink(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnCreateFibersReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnCreateFibersByInputLinkRsp*>(rspIn);
  // A caller without a valid token gets no answer fields.
  if (lwcaller::Check(task, lwcaller::CallerNeed::kToken) != 0) {
    // Tested before the messages are looked at, so a caller without a token gets no result even if
    // its request is complete.
    FiberTrace(1, "[OnCreateFiberByInputLink] CheckTokenValid failed.");
    return;
  }
  if (req == nullptr || rsp == nullptr) return;
  VUDO_util::AsnTrace(req);
  // Done before the right is checked, so a refused request also answers with a list, though an
  // empty one if none was there.
  if (!rsp->fiberIDList) rsp->fiberIDList.reset(new qcommon::QAsnTinyIntList());
  // The caller's right and the ends' NEs stand where the creation would
  // fail: the refusal goes into the result and the response is traced.
  if (const uint32_t refused = CheckQifCreator(*req, task); refused != 0) {
    rsp->result->result = static_cast<long long>(refused);
  } else {
    std::list<int> created;
    QifCreateFibers(*req, *rsp->result, nullptr, task, &created);
    // The result code is not consulted here: whatever IDs QifCreateFibers put into created are
    // passed on along with the code it stored.
    for (int id : created) *rsp->fiberIDList.get()->Append() = id;
  }
  VUDO_util::AsnTrace(rsp);
}
