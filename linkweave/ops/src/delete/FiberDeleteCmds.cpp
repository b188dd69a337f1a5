// The delete commands 11534910 and 11535413 (forced): token, user, right,
// backup, managed-NE and NE-operation guards, then batches of 100 fibres
// with progress 20 .. 100 and cancellation between fibres.

#include <set>
#include <string>
#include <vector>

#include "AsnFiberCreate.h"
#include "CmdMSG.h"
#include "DBBackupGuard.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberDebug.h"
#include "FiberEndKey.h"
#include "FiberDelete.h"
#include "FiberOperLog.h"
#include "FiberQif.h"
#include "OnAsnCmdRecvLog.h"
#include "TNFiberAdapter.h"
#include "FiberProgressIF.h"
#include "TNProgressIF.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOMutexOperNE.h"
#include "VUDOProgress.h"
#include "VUDOTaskContext.h"
#include "VUDOTrace.h"
#include "ZetoTask.h"
#include "asnglobal.h"

using ns_utilmib::TELinkweave;

namespace {

// Serves fibre deletion for both the plain and the forced command. OnDeleteFiber and
// OnForceDeleteFiber check the message types and the token, then meet in OnDeleteFiberOptimize,
// where the forced flag is the main difference left. That function passes its guards in order,
// each ending the request before anything is deleted, sets static fibres aside and hands full
// batches to DelOneBatchFiber. Each batch deletes, logs and adds its failures to the shared
// answer, while one progress window is carried from batch to batch.
constexpr uint64_t kDeleteCmd = 11534910;

// Appends one entry to the answer's error list. The code passes through unsigned int, so its low
// 32 bits reach the wider field as a positive number: 0xFFFFFFFF becomes 4294967295, not -1.
void AddErr(AsnErrInfoReturn& rsp, unsigned long code, const std::string& obj, const std::string& desc) {
  AsnErrInfo* e = rsp.errList.Append();
  e->errCode = static_cast<long long>(static_cast<unsigned int>(code));
  e->strObjName = obj;
  e->strOperDesc = desc;
}

// Creates the optional result field on the first call and overwrites it on later ones, so the last
// call before the return decides what the client sees.
void SetResult(AsnErrInfoReturn& rsp, unsigned long code) {
  *rsp.result.GetOrCreate() = static_cast<long long>(static_cast<unsigned int>(code));
}

// Takes the value from m_ulEventId of the current request message. Without a task or a message it
// is 0, so the log calls need no check of their own.
uint32_t ClientIP(ZetoGnlTask* task) {
  const CmdMSG* msg = task != nullptr ? task->GetCurReqMsg() : nullptr;
  return msg != nullptr ? msg->m_ulEventId : 0;
}

void Progress(int percent) {
  if (VUDO_util::fibre::TNProgressIF* p = VUDO_util::fibre::TNProgressIF::Instance()) p->SendProgress(percent, "");
}

}  // namespace

// Deletes one batch and returns 0, FIBER_ERR_SOME_FAILED or FIBER_ERR_ALL_FAILED. The user it logs
// is read from req.userID, so OnDeleteFiberOptimize must have put the token's user there first.
unsigned int DelOneBatchFiber(const asnfiber::AsnDeleteFiberReq& req, ZetoGnlTask* task,
                              const std::list<TELinkweave>& batch, int step, bool forced, FiberProgressWindow& window,
                              AsnErrInfoReturn& rsp) {
  // The new window starts where the last one ended: with a step of 26, a window that ended at 46
  // is followed by 46 to 72. The caller must therefore pass the same window object to every batch.
  window.from = window.to;
  window.to += step;
  const int operateOn = static_cast<int>(static_cast<long long>(req.operateOn));
  FiberDeletePairList pairs;
  DeleteFibersByPackage(batch, operateOn, forced, "", pairs, {window.from, window.to});
  const uint32_t user = static_cast<uint32_t>(static_cast<long long>(req.userID));
  WriteDeleteFiberLog(pairs, forced ? 11535413 : kDeleteCmd, static_cast<uint32_t>(operateOn), ClientIP(task), user,
                      false);
  VUDO_util::fibre::TNProgressIF* progress = VUDO_util::fibre::TNProgressIF::Instance();
  if (progress == nullptr) return static_cast<unsigned int>(-1);
  progress->SendProgress(window.to, "");
  size_t failed = 0;
  for (const FiberDeletePair& p : pairs) {
    FiberTrace(3, "[DelOneBatchFiber]OnDeleteFiberOptimize. fiberID=%d, ret=%d ", p.first.m_iFiberID,
               static_cast<int>(p.second.m_ulResult));
    // Only failures go into the answer; deleted fibres appear in the operation log alone.
    if (p.second.m_ulResult == 0) continue;
    ++failed;
    AddErr(rsp, p.second.m_ulResult, p.first.m_strName, p.second.m_strReason);
  }
  // This test also covers an empty pair list, which would otherwise match the comparison below as
  // 0 of 0 and count as all failed. With 100 pairs, 3 failures give the partial code and 100 the
  // total one.
  if (failed == 0) return 0;
  return failed == pairs.size() ? FIBER_ERR_ALL_FAILED : FIBER_ERR_SOME_FAILED;
}

void OnDeleteFiberOptimize(asnfiber::AsnDeleteFiberReq& req, AsnErrInfoReturn& rsp, ZetoGnlTask* task, bool forced) {
  TESingleReturn lookup;
  VUDO_util::AsnTrace(&req);
  // The token's user replaces the one the request names (the operation
  // logs name it); a request whose token names no user is not served and
  // gets no answer fields.
  lwcaller::Caller caller = lwcaller::Of(task);
  if (caller.kind != lwcaller::CallerKind::kUser) return;
  const uint32_t user = lwcaller::UserOf(caller);
  req.userID = static_cast<long long>(user);
  SetResult(rsp, 0);
  const uint32_t right = lwcaller::Check(task, lwcaller::CallerNeed::kRight, {}, lwcaller::kRefused, &caller);
  if (right != 0) {
    SetResult(rsp, right);
    return;
  }
  TNAdapterGuard adapter;
  // The context lives until the function returns, because the batch loop asks it whether the task
  // was cancelled.
  VUDO_util::TETaskContext context(task);
  const long mission = static_cast<long long>(req.missionID);
  context.SetMissionID(mission);
  VUDO_util::fibre::TNProgressRegister registered(mission, task);

  std::vector<int> ids;
  for (const auto& id : req.fiberIdList) ids.push_back(static_cast<int>(static_cast<long long>(id)));
  VUDO_util::ClientMissionID clientMission(static_cast<int32_t>(mission),
                                           task != nullptr ? task->GetCurReqMsg() : nullptr);
  (void)clientMission;
  FiberTrace(3, "FIBER_TRACE: '%s', errCode(%d). \n", "[OnDeleteFiberOptimize]", 1);

  // The guard is a local object that stays in scope through all batches, not just for the test
  // below.
  BAKKREL::DBBackupGuard backup(FIBER_BACKUP_GUARD_NAME);
  if (backup.IsBlocked()) {
    FiberTrace(1, "[OnDeleteFiberOptimize]DBBackUp running[%d]", static_cast<int>(FIBER_ERR_DB_BACKUP));
    SetResult(rsp, FIBER_ERR_DB_BACKUP);
    Progress(100);
    return;
  }
  FiberTrace(3, "[OnDeleteFiberOptimize]delete fibers num=%d", static_cast<int>(ids.size()));
  std::list<TELinkweave> fibers;
  lookup.m_ulResult = TNSDHDataMgrIF::GetFiberbyID(ids, fibers);
  if (lookup.m_ulResult != 0)
    FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "TNSDHDataMgrIF::GetFiberbyID error!",
               static_cast<int>(lookup.m_ulResult));
  // A lookup error ends the request only when no fibre came back; with a partial list the found
  // ones are still deleted. An empty id list that reads without error answers 0. The error entries
  // carry the ids as text, since no fibre names are known here.
  if (fibers.empty()) {
    SetResult(rsp, lookup.m_ulResult);
    if (lookup.m_ulResult != 0)
      for (int id : ids) AddErr(rsp, lookup.m_ulResult, std::to_string(id), lookup.m_strReason);
    return;
  }
  // Static fibres are only counted. They take no part in the checks on NEs or in the batches, and
  // are reported once at the end.
  std::list<TELinkweave> normal;
  size_t statics = 0;
  for (const TELinkweave& f : fibers) {
    if (f.IsStaticFiber())
      ++statics;
    else
      normal.push_back(f);
  }
  // The NE ids for the NE-operation guard (source first, duplicates kept)
  // and every end's key for the managed-NE check.
  std::list<uint64_t> neList;
  std::set<uint64_t> ends;
  for (const TELinkweave& f : normal) {
    neList.push_back(static_cast<uint64_t>(f.m_llSrcNeID));
    neList.push_back(static_cast<uint64_t>(f.m_llSnkNeID));
    VUDO_fiber::CollectFiberEndNeIDs(ends, f);
  }
  // One refused end rejects the whole request, so this has to come before the first batch.
  if (const uint32_t managed = lwcaller::ManagesAll(caller, ends); managed != 0) {
    SetResult(rsp, managed);
    return;
  }
  // Held until the function returns, so it spans every batch. When it reports an error, each fibre
  // gets its own entry with the guard's code and reason.
  VUDO_util::TEMutexOperNEGuard neGuard(neList, true);
  if (neGuard.GetErrorCode() != 0) {
    SetResult(rsp, neGuard.GetErrorCode());
    for (const TELinkweave& f : normal) AddErr(rsp, neGuard.GetErrorCode(), f.m_strName, neGuard.m_strReason);
    return;
  }
  const size_t n = normal.size();
  // Rounds up: 250 fibres give (250 + 99) / 100 = 3 batches. With no deletable fibre the count is
  // set to 1, which keeps the division for the step from dividing by zero.
  const size_t batches = n == 0 ? 1 : (n + FIBER_DELETE_BATCH - 1) / FIBER_DELETE_BATCH;
  Progress(20);
  // Integer division can fall short of 80: 3 batches give steps of 26, 78 together, and the
  // Progress(100) after the last batch closes the gap.
  const int step = static_cast<int>(80 / batches);
  FiberProgressWindow window;
  if (VUDO_util::fibre::TNProgressIF::Instance() == nullptr) return;

  unsigned int lastError = 0;
  bool cancelled = false;
  std::list<TELinkweave> batch;
  for (const TELinkweave& f : normal) {
    batch.push_back(f);
    const bool cancelNow = context.IsCanceled();  // asked once per fibre
    // Once set, the flag stays set. From then on no batch is run or cleared, so the list goes on
    // collecting every fibre that was not attempted.
    cancelled = cancelled || cancelNow;
    if (!cancelled && batch.size() == FIBER_DELETE_BATCH) {
      if (const unsigned int rc = DelOneBatchFiber(req, task, batch, step, forced, window, rsp); rc != 0)
        lastError = rc;
      batch.clear();
    }
  }
  // Batches finished before the cancel stay deleted. If it is noticed at fibre 150 of 250, the
  // first 100 are gone and the other 150 are logged as cancelled.
  if (cancelled) {
    FiberTrace(1, "[OnDeleteFiberOptimize]delete fibers is cancel.");
    FiberDeletePairList pairs;
    for (const TELinkweave& f : batch) pairs.emplace_back(f, TESingleReturn(FIBER_ERR_DELETE_CANCELLED));
    WriteDeleteFiberLog(pairs, kDeleteCmd, static_cast<uint32_t>(static_cast<long long>(req.operateOn)), ClientIP(task),
                        user, true);
    SetResult(rsp, lastError);
    return;
  }
  // The loop runs full batches only, so the remainder is deleted here, for example the last 50 of
  // 250.
  if (!batch.empty()) {
    if (const unsigned int rc = DelOneBatchFiber(req, task, batch, step, forced, window, rsp); rc != 0) lastError = rc;
  }
  Progress(100);
  if (statics == 0) {
    SetResult(rsp, lastError);
  } else {
    // A request made up of static fibres alone ran no batch, so its lastError is 0 and it still
    // counts as all failed. One static fibre beside two deleted ones gives the partial code. A
    // single entry stands for all static fibres, however many there are.
    const bool allFailed = lastError == FIBER_ERR_ALL_FAILED || (normal.empty() && lastError == 0);
    SetResult(rsp, allFailed ? FIBER_ERR_ALL_FAILED : FIBER_ERR_SOME_FAILED);
    AddErr(rsp, FIBER_ERR_STATIC_NOT_DELETABLE, FiberLangRes::GetResStr("RENAME_STATIC_FIBER"), "");
  }
  VUDO_util::AsnTrace(&rsp);
}

namespace {

// A request without a valid token is not served and gets no answer fields.
bool TokenRefused(ZetoGnlTask* task) {
  if (lwcaller::Check(task, lwcaller::CallerNeed::kToken) == 0) return false;
  VUDO_util::TETrace("CheckTokenValid failed\n");
  return true;
}

}  // namespace

// A message of another type makes the casts yield null and is dropped without an answer.
void OnDeleteFiber(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnDeleteFiberReq*>(reqIn);
  auto* rsp = dynamic_cast<AsnErrInfoReturn*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  if (TokenRefused(task)) return;
  FiberTrace(3, "[OnDeleteFiberOptimize]delete fibers");
  OnDeleteFiberOptimize(*req, *rsp, task, false);
}

// Checks the right itself before entering the shared path, which checks it again with the resolved
// caller. The true it passes reaches DeleteFibersByPackage and selects the command number in the
// batch log.
void OnForceDeleteFiber(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535413);
  auto* req = dynamic_cast<asnfiber::AsnDeleteFiberReq*>(reqIn);
  auto* rsp = dynamic_cast<AsnErrInfoReturn*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  if (TokenRefused(task)) return;
  VUDO_util::AsnTrace(req);
  SetResult(*rsp, 0);
  if (const uint32_t right = lwcaller::Check(task, lwcaller::CallerNeed::kRight); right != 0) {
    SetResult(*rsp, right);
    return;
  }
  OnDeleteFiberOptimize(*req, *rsp, task, true);
}
