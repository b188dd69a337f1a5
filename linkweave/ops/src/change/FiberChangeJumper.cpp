// Command 11534916: one jumper of a fibre replaced by the client's data.

#include <set>

#include "AsnFiberPipe.h"
#include "CmdMSG.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberDebug.h"
#include "FiberEndKey.h"
#include "FiberErrors.h"
#include "FiberJumper.h"
#include "FiberOperLog.h"
#include "TEJumper.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOCfgReturn.h"
#include "ZetoTask.h"
#include "asnglobal.h"

// Replaces one jumper of a fibre with the values the client sent. The checks run in a fixed order:
// the caller's command right, the fibre's existence, then the caller's hold on the NEs at its
// ends. ChangeJumper is reached only when all three pass. Refusals before that point answer
// through the fail lambda and write no operation log, while an attempt that reaches ChangeJumper
// is logged with its code, successful or not.
void OnChangeJumper(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnChangeJumperReq*>(reqIn);
  auto* rsp = dynamic_cast<AsnSingleReturn*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  *rsp->retCode.GetOrCreate() = 0;
  // Codes pass through unsigned 32 bits before they are widened, so a negative code arrives as a
  // positive number: -1 from UMGetManagedNE becomes 4294967295.
  auto fail = [&](unsigned long code) {
    rsp->isSuccess = false;
    *rsp->retCode.GetOrCreate() = static_cast<long long>(static_cast<unsigned int>(code));
  };
  lwcaller::Caller caller;
  if (const uint32_t right = lwcaller::Check(task, lwcaller::CallerNeed::kRight, {}, lwcaller::kRefused, &caller);
      right != 0)
    return fail(right);
  const uint32_t user = lwcaller::UserOf(caller);
  const int fiberID = static_cast<int>(req->fiberId.Value());
  ns_utilmib::TELinkweave fiber;
  if (const uint32_t rc = TNSDHDataMgrIF::GetFiberbyID(fiberID, fiber); rc != 0) {
    FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "OnChangeJumper GetFiberbyID failed.", static_cast<int>(rc));
    return fail(rc);
  }
  std::set<uint64_t> ends;
  VUDO_fiber::CollectFiberEndNeIDs(ends, fiber);
  std::set<uint64_t> managed;
  std::set<uint64_t> unmanaged;
  if (const int32_t rc = ns_satchel::UMGetManagedNE(ends, managed, unmanaged); rc != 0)
    return fail(static_cast<uint32_t>(rc));
  if (!unmanaged.empty()) return fail(FIBER_ERR_NE_NOT_EXIST);
  // An end found in neither set counts as refused, which only the sizes reveal: ends {5, 9} with
  // managed {5} and unmanaged empty gives 1 < 2.
  if (managed.size() < ends.size()) return fail(lwcaller::kRefused);
  const asnfiber::AsnJumper& j = *req->chgAsnJumper;
  TEJumper jumper;
  jumper.m_iJumperID = static_cast<int>(j.id.Value());
  // The owning fibre comes from the request, the same ID whose ends were checked above.
  jumper.m_iFiberID = fiberID;
  jumper.m_ulInIndex = static_cast<uint64_t>(j.inIndex.Value());
  jumper.m_ulOutIndex = static_cast<uint64_t>(j.outIndex.Value());
  jumper.m_strName = j.name.str();
  jumper.m_strMemo = j.memo.str();
  jumper.m_strAddress = j.addr.str();
  const unsigned int rc = ChangeJumper(fiberID, jumper);
  if (rc != 0) FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "ChangeJumper ERROR!", static_cast<int>(rc));
  TEFiberLog log(fiberID, std::list<int>{jumper.m_iJumperID});
  log.WriteOperationLog(task != nullptr ? task->GetCurReqMsg() : nullptr, user, rc, 0);
  VUDO_util::CfgFillRspRslt(rc, *rsp);
}
