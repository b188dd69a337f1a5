// The jumper commands: create (11534914), delete (11534915) and list
// (11534917) the jumpers of a fibre. Create and delete run the command's
// right check and the caller check; all three check that the user manages
// the NEs at the fibre's ends.
#include <set>

#include "AsnFiberPipe.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberJumper.h"
#include "FiberOperLog.h"
#include "TNFiberAdapter.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOCfgReturn.h"
#include "VUDOTrace.h"
#include "ZetoTask.h"
#include "asnglobal.h"

using ns_utilmib::TELinkweave;

namespace {

void FillResult(uint32_t code, AsnSingleReturn& r) { VUDO_util::CfgFillRspRslt(code, r); }

// A request whose token names no user is not served and its answer is left
// as it is (a server process's request carries no token and is served).
bool TokenRefused(ZetoGnlTask* task) { return lwcaller::Check(task, lwcaller::CallerNeed::kToken) != 0; }

// The command's right check (CheckRightCross, the task and no message), then
// the caller check: a server process, or a user with the right; every
// refusal of the caller check, nobody's too, is the right check's
// 0x42005079. `user` is the user the logs name: the token's, never one the
// request names; for a server process the user its request names
// (`requestUser`), 0 when the command names none.
uint32_t CheckCaller(ZetoGnlTask* task, uint32_t& user, long long requestUser = 0) {
  lwcaller::Caller caller;
  const uint32_t rc = lwcaller::CheckRight(task, &caller);
  user = lwcaller::LogUserOf(caller, requestUser);
  return rc;
}

// 0 when the caller manages every end NE (or ONE) of the fibres; the user
// directory's code when it cannot be read, else 0x42005079.
uint32_t CheckManaged(ZetoGnlTask* task, const std::list<TELinkweave>& fibers) {
  return lwcaller::ManagesAll(lwcaller::Of(task), lwcaller::EndsOf(fibers));
}

}  // namespace

void OnCreateJumper(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnCreateJumperReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnCreateJumperRsp*>(rspPtr);
  if (req == nullptr || rsp == nullptr) return;
  if (TokenRefused(task)) return;
  uint32_t user = 0;
  if (const uint32_t right = CheckCaller(task, user); right != 0) {
    FillResult(right, *rsp->result);
    return;
  }
  const int fiberID = static_cast<int>(req->fiberId.Value());
  TELinkweave fiber;
  uint32_t rc = TNSDHDataMgrIF::GetFiberbyID(fiberID, fiber);
  if (rc == 0 && fiberID == 0) rc = FIBER_ERR_NOT_CACHED;
  if (rc != 0) {
    FiberTrace(1, "OnCreateJumper -- GetFiberbyID ERROR! %d", static_cast<int>(rc));
    FillResult(rc, *rsp->result);
    return;
  }
  rc = CheckManaged(task, {fiber});
  if (rc != 0) {
    FillResult(rc, *rsp->result);
    return;
  }
  std::list<TEJumper> jumpers;
  for (const asnfiber::AsnJumper& j : req->jumperList) {
    TEJumper t;
    t.m_ulInIndex = static_cast<uint64_t>(j.inIndex.Value());
    t.m_ulOutIndex = static_cast<uint64_t>(j.outIndex.Value());
    t.m_strName = j.name.str();
    t.m_strMemo = j.memo.str();
    t.m_strAddress = j.addr.str();
    jumpers.push_back(t);
  }
  rc = CreateJumper(fiberID, jumpers);
  std::list<int> ids;
  for (const TEJumper& j : jumpers) ids.push_back(j.m_iJumperID);
  TEFiberLog log(fiberID, ids);
  log.WriteOperationLog(task != nullptr ? task->GetCurReqMsg() : nullptr, user, rc, 0);
  FillResult(rc, *rsp->result);
  if (rc != 0) {
    FiberTrace(1, "OnCreateJumper -- CreateJumper ERROR!\n");
    return;
  }
  rsp->fiberId = req->fiberId.Value();
  auto id = jumpers.begin();
  for (asnfiber::AsnJumper& j : req->jumperList) j.id = (id++)->m_iJumperID;
  rsp->jumperList = req->jumperList;
}

void OnDeleteJumper(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnDeleteJumperReq*>(reqPtr);
  auto* rsp = dynamic_cast<AsnSingleReturn*>(rspPtr);
  if (req == nullptr || rsp == nullptr) return;
  // The log names the request's user when a server process sends it, else
  // the token's user, never a user a client's request names.
  uint32_t user = 0;
  uint32_t rc = CheckCaller(task, user, req->userID.Value());
  if (rc != 0) {
    FillResult(rc, *rsp);
    return;
  }
  const int fiberID = static_cast<int>(req->fiberId.Value());
  TELinkweave fiber;
  rc = TNSDHDataMgrIF::GetFiberbyID(fiberID, fiber);
  if (rc == 0 && fiberID == 0) rc = FIBER_ERR_NOT_CACHED;
  if (rc != 0) {
    FiberTraceStep("OnDeleteJumper GetFiberbyID failed", static_cast<long>(rc));
    FillResult(rc, *rsp);
    return;
  }
  rc = CheckManaged(task, {fiber});
  if (rc != 0) {
    FillResult(rc, *rsp);
    return;
  }
  TNAdapterGuard guard;
  std::vector<int> ids;
  for (const AsnInt& i : req->listJumperId) ids.push_back(static_cast<int>(i.Value()));
  TEFiberLog log(fiberID, std::list<int>(ids.begin(), ids.end()));
  rc = VUDO_fiber::DeleteJumper(fiberID, ids);
  if (rc != 0) FiberTraceStep("VUDO_fiber::DeleteJumper error", static_cast<long>(rc));
  log.WriteOperationLog(task != nullptr ? task->GetCurReqMsg() : nullptr, user, rc, 0);
  FillResult(rc, *rsp);
}

void OnGetJumperByFiber(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnJumperInFiberReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnJumperInFiberRsp*>(rspPtr);
  if (req == nullptr || rsp == nullptr) return;
  if (task == nullptr) FiberTrace(1, "[OnGetJumperByFiber] pTask is null");
  // A read: no right is asked, only the NEs at the fibre's ends.
  const int fiberID = static_cast<int>(req->fiberId.Value());
  std::list<TELinkweave> fibers;
  uint32_t rc = TNSDHDataMgrIF::GetFiberbyID(fiberID, fibers);
  if (rc != 0) {
    FiberTraceStep("OnGetJumperByFiber GetFiberbyID failed", static_cast<long>(rc));
    return;
  }
  rc = CheckManaged(task, fibers);
  if (rc != 0) {
    FillResult(rc, *rsp->result);
    return;
  }
  std::list<TEJumper> jumpers;
  // The cached jumpers that belong to the fibre.
  rc = TNSDHDataMgrIF::GetJumperListByFiber(fiberID, jumpers);
  if (rc == 0) {
    for (const TEJumper& j : jumpers) {
      asnfiber::AsnJumper* a = rsp->jumperlist.Append();
      a->id = j.m_iJumperID;
      a->inIndex = static_cast<long>(j.m_ulInIndex);
      a->outIndex = static_cast<long>(j.m_ulOutIndex);
      a->name = j.m_strName;
      a->memo = j.m_strMemo;
      a->addr = j.m_strAddress;
    }
  }
  FillResult(rc, *rsp->result);
}
