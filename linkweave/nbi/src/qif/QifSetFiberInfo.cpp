// Setting fibre attributes from the northbound interface (3276800): the
// template names the attributes, the fibre message holds their values, the
// fibre is named by its unique id. ChangeFiberAndFillRsp runs the change of
// the fibre operations and fills a change answer.

#include <cmath>
#include <cstdlib>
#include <list>
#include <string>

#include "AsnFiberCreate.h"
#include "DBBackupGuard.h"
#include "FiberCaller.h"
#include "FiberChange.h"
#include "FiberCmdHandlers.h"
#include "FiberCreate.h"
#include "FiberDebug.h"
#include "FiberLookups.h"
#include "FiberQif.h"
#include "TNFiberAdapter.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOCfgReturn.h"
#include "VUDOTrace.h"
#include "ZetoTask.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

using ns_utilmib::TELinkweave;

// Applies attribute changes to fibres and reports the outcome. OnCorbaSetFiberInfo checks the
// caller, refuses to run during a database backup, loads the fibre by unique id, checks the caller
// again for the fibre's ends, and overlays the requested values on the loaded copy. It then hands
// that copy to ChangeFiberAndFillRsp, which runs the change, lists the failed fibres in the answer
// and returns the overall code. Nothing is passed to the change before all values are set, but a
// level change is sent to the topology earlier, while the values are still being applied.
unsigned int ChangeFiberAndFillRsp(std::list<TELinkweave>& fibers, asnfiber::AsnChangeFiberRspEx& rsp,
                                   unsigned int userId, bool withProgress, const std::string& text) {
  FiberChangeFailures failures;
  const uint32_t ret = VUDO_fiber::ChangeFiberAndNotif(fibers, failures, userId, withProgress, text);
  for (const auto& [id, failure] : failures) {
    asnfiber::AsnChangeFiberFailDetailResult* e = rsp.errList.Append();
    e->fiberID = id;
    e->fiberName = failure.first;
    e->errCode = static_cast<long long>(failure.second);
  }
  *rsp.result->retCode.GetOrCreate() = static_cast<long long>(ret);
  // Both conditions are needed: the call may return 0 while single fibres failed, and the answer
  // then has code 0 but is not successful. The return value carries the code alone.
  rsp.result->isSuccess = ret == 0 && failures.empty();
  VUDO_util::AsnTrace(&rsp, GetFiberDebugInterface());
  return ret;
}

namespace {

std::string Text(const AsnOcts* o) { return o != nullptr ? o->str() : std::string(); }

}  // namespace

void OnCorbaSetFiberInfo(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnSetFiberInfoReq*>(reqIn);
  auto* rsp = dynamic_cast<qcommon::QAsnSingleReturn*>(rspIn);
  if (req == nullptr || rsp == nullptr || task == nullptr) {
    FiberTrace(1, "[OnCorbaSetFiberInfo]Parameter Invalid");
    return;
  }
  // A server process, or a user with the command's right; the fibre's ends
  // are checked once it is found.
  if (const uint32_t refused = lwcaller::Check(task, lwcaller::CallerNeed::kRight); refused != 0) {
    FiberTrace(1, "[OnCorbaSetFiberInfo] CheckTokenValid failed");
    VUDO_util::CfgFillRspRslt(refused, *rsp);
    return;
  }
  VUDO_util::AsnTrace(req, GetFiberDebugInterface());
  // Taken before the fibre is read and held until the handler returns, so the guard spans both the
  // read and the change.
  BAKKREL::DBBackupGuard backup(FIBER_BACKUP_GUARD_NAME);
  if (backup.IsBlocked()) {
    FiberTrace(1, "[OnCorbaSetFiberInfo]DBBackUp running[%d]", static_cast<int>(FIBER_ERR_DB_BACKUP));
    rsp->isSuccess = false;
    *rsp->retCode.GetOrCreate() = static_cast<int>(FIBER_ERR_DB_BACKUP);
    VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
    return;
  }
  FiberTrace(3, "[OnCorbaSetFiberInfo]IsBlocked is false");
  // An absent template is created empty. No attribute is then named, and the request is turned
  // down below.
  const qinventoryfiber::QAsnFiberInfoTemplate& t = *req->attrTemplate.GetOrCreate();
  const qinventoryfiber::QAsnFiberInfo* msg = req->fiberInfo.get();
  const bool any = t.owner || t.level || t.userLabel || t.name || t.length || t.wane || t.maintain || t.type ||
                   t.memo || t.mediumType || t.exAttribList;
  if (!any || msg == nullptr) {
    FiberTrace(1, "OnCorbaSetFiberInfo() Parameter Invalid");
    return;
  }
  const std::string operatorText = req->taskFlag ? req->taskFlag.get()->str() : std::string();
  TELinkweave fiber;
  const uint32_t found = TNSDHDataMgrIF::GetFiberbyUniqueID(msg->fiberUniqueID.str(), fiber);
  if (found != 0) {
    FiberTrace(1, "[OnCorbaSetFiberInfo]Get fiber Fail");
    VUDO_util::CfgFillRspRslt(found, *rsp);
    return;
  }
  // A lookup can return 0 and still leave the fibre empty; id 0 is taken as not found and gets its
  // own error code.
  if (fiber.m_iFiberID == 0) {
    FiberTrace(1, "OnCorbaSetFiberInfo() Not find fiber,err=%d", static_cast<int>(found));
    VUDO_util::CfgFillRspRslt(FIBER_ERR_UNIQUE_ID_UNKNOWN, *rsp);
    return;
  }
  // The second check needs the fibre's ends, which are known only after the lookup. It must stay
  // ahead of the level branch, the first step with an outside effect.
  if (const uint32_t refused =
          lwcaller::Check(task, lwcaller::CallerNeed::kRight, lwcaller::EndsOf(std::list<TELinkweave>{fiber}));
      refused != 0) {
    FiberTrace(1, "[OnCorbaSetFiberInfo] an end of the fibre is not managed");
    VUDO_util::CfgFillRspRslt(refused, *rsp);
    return;
  }
  // The name has no presence test, so the template alone decides and an empty name in the message
  // is taken over. For optional fields such as the label, a named attribute without a value keeps
  // the stored one.
  if (t.name) fiber.m_strName = msg->name.str();
  if (t.userLabel && msg->userLabel) fiber.m_strUserLabel = Text(msg->userLabel.get());
  if (t.owner && msg->owner) fiber.m_strOwner = Text(msg->owner.get());
  if (t.level) {
    // The topology draws links by level: the link is withdrawn and drawn
    // again. A failed send stops the change with the answer untouched (not
    // successful, without a code).
    unsigned int rc = TNFiberAdapter::SendDeleteFiberToTopo({fiber});
    if (rc != 0) {
      FiberTrace(1, "[OnCorbaSetFiberInfo]SendDeleteFiberToTopo failed! error=%d", static_cast<int>(rc));
      return;
    }
    // Set between the two sends, so the deletion goes out with the old level and the creation with
    // the new one.
    if (msg->level) fiber.m_iLevel = msg->level.get()->Value();
    rc = TNFiberAdapter::SendCreateFiberToTopo({fiber}, 90);
    if (rc != 0) {
      FiberTrace(1, "[OnCorbaSetFiberInfo]SendCreateFiberToTopo failed! error=%d", static_cast<int>(rc));
      return;
    }
  }
  // strtod reads as far as the text is a number: "12.5km" gives 12.5, and text without a number
  // gives 0.
  if (t.length && msg->length) fiber.m_dLength = std::strtod(Text(msg->length.get()).c_str(), nullptr);
  if (t.wane && msg->wane) fiber.m_fWane = static_cast<float>(std::strtod(Text(msg->wane.get()).c_str(), nullptr));
  if (t.type) fiber.m_usType = static_cast<unsigned short>(msg->type.Value());
  if (t.mediumType && msg->mediumType)
    fiber.m_ucMediumType = static_cast<unsigned char>(msg->mediumType.get()->Value());
  if (t.maintain && msg->maintain) fiber.m_strMaintainUser = Text(msg->maintain.get());
  // Memo, Reserve, MaintenanceState and DelayTime travel as name and value pairs. Each needs its
  // template flag and an entry in the list, so a name that is not sent leaves the stored value
  // alone instead of setting the default.
  if (msg->exAttribList) {
    const qcommon::QAsnNVSList& attrs = *msg->exAttribList.get();
    auto has = [&attrs](const char* name) {
      for (const qcommon::QAsnNameAndValueString& nv : attrs)
        if (nv.name.str() == name) return true;
      return false;
    };
    if (t.memo && has("Memo")) fiber.m_strMemo = GetNVSValue(attrs, "Memo", "");
    if (t.exAttribList) {
      if (has("Reserve"))
        fiber.m_usReserveStatus = static_cast<unsigned short>(std::atoi(GetNVSValue(attrs, "Reserve", "0").c_str()));
      if (has("MaintenanceState"))
        fiber.m_iMaintainState = std::atoi(GetNVSValue(attrs, "MaintenanceState", "0").c_str());
      if (has("DelayTime"))
        fiber.m_llDelayTime =
            static_cast<long>(std::strtoul(GetNVSValue(attrs, "DelayTime", "0").c_str(), nullptr, 10));
    }
  }
  // Runs after all values are in place and before the copy into the list, so the change gets the
  // adjusted fibre.
  if (fiber.FixInvalidFiberParam()) FiberTrace(2, "[OnCorbaSetFiberInfo]FixInvalidFiberParam");
  // The northbound change runs as the system: user 0, no operation log.
  std::list<TELinkweave> list{fiber};
  asnfiber::AsnChangeFiberRspEx change;
  const unsigned int rc = ChangeFiberAndFillRsp(list, change, 0, false, operatorText);
  // The northbound answer is filled from the return code; the per-fibre details stay in the local
  // change answer, which has been traced.
  VUDO_util::CfgFillRspRslt(rc, *rsp);
}
