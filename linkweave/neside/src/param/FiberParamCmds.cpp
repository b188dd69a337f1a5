// Fibre parameters on the NEs: sending parameters to the owning NE processes
// (0xb00baa) and the three client commands 11537091 (set new values),
// 11535406 (send the stored values) and 11535453 (read the NEs' values).

#include <cmath>
#include <cstdlib>
#include <set>

#include "AsnFiberNeSide.h"
#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberConvert.h"
#include "FiberDebug.h"
#include "FiberEndKey.h"
#include "FiberErrors.h"
#include "FiberLookups.h"
#include "FiberParam.h"
#include "FiberTextConv.h"
#include "TEOperErrorLogIF.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOTaskContext.h"
#include "VUDOTrace.h"
#include "ZetoRight.h"
#include "ZetoTask.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinventoryfiber.h"
#include "qinvtolvarq4410.h"

using ns_utilmib::TELinkweave;

namespace {

constexpr unsigned long kSetParaCmd = 11537091, kSetStoredCmd = 11535406, kReadCmd = 11535453;

bool TaskRunning() {
  VUDO_util::TETaskContext* ctx = VUDO_util::GetTaskContext();
  return ctx != nullptr && !ctx->IsCanceled();
}

void Progress(int percent) {
  if (VUDO_util::TETaskContext* ctx = VUDO_util::GetTaskContext()) ctx->SendProgress(percent);
}

// The per-NE access of the user to every end of the fibres for the command:
// 0, 0x42005076 without a message token, 0x42005079 when refused.
uint32_t CheckEndsAccess(const std::list<TELinkweave>& fibers, unsigned long cmdCode) {
  std::vector<ZetoRight> rights;
  for (const TELinkweave& f : fibers)
    for (long long end : {lwend::SrcKey(f), lwend::SnkKey(f)})
      rights.push_back(ZetoRight{31, 2, static_cast<int32_t>(end), static_cast<int32_t>(cmdCode)});
  std::string token;
  if (ZetoMsgGetToken(token, nullptr) != 1) {
    FiberTrace(1, "Can not get Msg token.");
    return FIBER_PARA_NO_TOKEN;
  }
  return lwcaller::TokenGrantsAll(token, rights);
}

}  // namespace

void FillSetFiberParaResult(const FiberParaResultMap& results, qcommon::QAsnErrInfoReturn& rsp) {
  qcommon::QAsnErrInfoList& list = *rsp.errList.GetOrCreate();
  size_t listed = 0;
  for (const auto& [id, r] : results) {
    // Only a fibre whose both ends took the values counts as set.
    if (r.m_uiSrcCode == 0 && r.m_uiSnkCode == 0) continue;
    uint32_t code = FIBER_PARA_END_FAILED;
    const std::string* text = &r.m_strSnkText;
    if (r.m_uiSrcCode != 0 && r.m_uiSrcCode != FIBER_PARA_END_FAILED) {
      code = r.m_uiSrcCode;
      text = &r.m_strSrcText;
    } else if (r.m_uiSnkCode != 0 && r.m_uiSnkCode != FIBER_PARA_END_FAILED) {
      code = r.m_uiSnkCode;
    } else if (r.m_uiSrcCode > r.m_uiSnkCode) {
      code = r.m_uiSrcCode;
      text = &r.m_strSrcText;
    }
    qcommon::QAsnErrInfo* e = list.Append();
    e->objID.Append()->Set(id);
    e->errCode = static_cast<long long>(code);
    *e->objName.GetOrCreate() = *text;
    ++listed;
  }
  rsp.result = static_cast<long long>(listed != 0 ? FIBER_PARA_ALL_FAILED : 0);
}

namespace VUDO_fiber {

uint32_t SetFiberParaToNE(const std::list<TELinkweave>& fibers, const std::vector<int>& flags,
                          FiberParaResultMap& results, bool progress) {
  FiberTrace(1, "SetFiberParaToNE  begin.");
  if (progress && !TaskRunning()) {
    FiberTrace(1, "SetFiberParaToNE call GetTaskContext failed.");
    return FIBER_PARA_ALL_FAILED;
  }
  std::list<TELinkweave> normal;
  for (const TELinkweave& f : fibers) {
    if (!f.IsStaticFiber()) {
      normal.push_back(f);
      continue;
    }
    FiberParaResult& r = results[f.m_iFiberID];
    r = FiberParaResult();
    r.m_iFiberID = f.m_iFiberID;
    r.m_uiSrcCode = r.m_uiSnkCode = FIBER_PARA_STATIC;
    FiberTrace(1, "SetFiberParaToNE has static fiber. fiberid = %d,fibername = %s", f.m_iFiberID, f.m_strName.c_str());
  }
  if (progress) Progress(30);
  FiberProcFibers groups;
  FiberProcNEs nes;
  for (const TELinkweave& f : normal) insert2mapFiber(f, groups, nes);
  if (groups.empty()) return 0;

  CAsnPackCmd pack;
  std::list<qinventoryfiber::QAsnSetFiberParaToDevReq> reqs;  // handed back with failed answers
  for (const auto& [proc, list] : groups) {
    qinventoryfiber::QAsnSetFiberParaToDevReq& req = reqs.emplace_back();
    req.userID = 0;
    Fiberlst2QAsnFiberlst(list, req.fiberInfoList, flags, 1);
    VUDO_util::AsnTrace(&req, GetFiberDebugInterface());
    pack.AddCmd(new CAsnPhyCmd(FIBER_CMD_SET_PARA_TO_DEV, req, proc, static_cast<int>(list.size()) + 30));
  }
  const int n = static_cast<int>(groups.size());
  pack.Send(nullptr);
  uint32_t result = 0;
  int k = 0;
  ZetoErrorCode err = ZETO_SUCCESS;
  qinventoryfiber::QAsnFiberErrorCodeList answer;
  CAsnPhyCmdBlockRef* ref = nullptr;
  while (pack.Receive(err, &answer, ref)) {
    ++k;
    if (progress) {
      if (!TaskRunning()) {
        FiberTrace(1, "SetFiberParaToNE call GetTaskContext failed.");
        break;
      }
      Progress(30 + 55 * k / n);
    }
    if (err == ZETO_SUCCESS) {
      VUDO_util::AsnTrace(&answer, GetFiberDebugInterface());
      if (answer.size() != 0) result = FIBER_PARA_ALL_FAILED;
      FillFiberParaResults(answer, results);
    } else {
      FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "[SetFiberParaToNE] QAsnSetFiberParaToDevReq Send Failed!",
                 static_cast<int>(err));
      auto* req = ref != nullptr ? dynamic_cast<const qinventoryfiber::QAsnSetFiberParaToDevReq*>(ref->GetAsnReqPtr())
                                 : nullptr;
      if (req != nullptr) {
        const CProcID proc = ref->TargetProcID();
        const std::list<uint64_t>& neList = nes[proc];
        FiberTrace(1, "[SetFiberParaToNE] Target procID:%d, handle:%d, ne:%s", proc.GetProcType(), proc.GetHandle(),
                   JoinULongList(neList, ", ").c_str());
        for (const qinventoryfiber::QAsnFiberInfo& m : req->fiberInfoList)
          AddFiberParaResult(static_cast<int>(m.fiberPhyID.Value()), static_cast<uint32_t>(err), m.name.str(), results,
                             neList);
      }
    }
    answer = qinventoryfiber::QAsnFiberErrorCodeList();
  }
  return result;
}

}  // namespace VUDO_fiber

namespace {

// Reads the fibres (all when no id is given; an id that names no fibre is
// listed with its error and fails the command in part), checks the per-NE
// access when the rights check failed, then reads (mode 0) or sets (mode 1)
// the parameters and fills the response.
void RunFiberParaOnNE(const asnfiber::AsnQueryFiberInfoFromNeReq& req, AsnErrInfoReturn& rsp, int mode) {
  std::vector<int> ids, flags;
  for (const auto& id : req.fiberIdList) ids.push_back(static_cast<int>(static_cast<long long>(id)));
  for (const auto& t : req.typeList) flags.push_back(static_cast<int>(static_cast<long long>(t)));
  VUDO_util::TEOperErrorLogGuard operation;
  std::list<TELinkweave> fibers;
  if (GetFibersByIDVec(ids, fibers, rsp) != 0) {
    FiberTrace(1, "QueryFiberInfo failed.");
    return;
  }
  std::set<int> found;
  for (const TELinkweave& f : fibers) found.insert(f.m_iFiberID);
  size_t unknown = 0;
  for (const int id : ids) {
    if (found.count(id) != 0) continue;
    AsnErrInfo* e = rsp.errList.Append();
    e->strObjName = std::to_string(id);
    e->errCode = static_cast<long long>(FIBER_ERR_NOT_CACHED);
    ++unknown;
  }
  const unsigned long cmd = mode == 0 ? kReadCmd : kSetStoredCmd;
  if (static_cast<long long>(*rsp.result.GetOrCreate()) != 0) {
    if (const uint32_t rc = CheckEndsAccess(fibers, cmd); rc != 0) {
      *rsp.result.GetOrCreate() = static_cast<long long>(rc);
      return;
    }
  }
  FiberParaResultMap results;
  if (mode == 0) {
    if (VUDO_fiber::QueryFiberInfoAndChange(fibers, flags, results) != 0)
      FiberTrace(1, "VUDO_fiber::QueryFiberInfoAndChange error!");
  } else if (VUDO_fiber::SetFiberParaToNE(fibers, flags, results, true) != 0) {
    FiberTrace(1, "VUDO_fiber::SetFiberParaToNE error!");
  }
  FiberTrace(1, "mapErrInfo size is %d", static_cast<int>(results.size()));
  PushErrInfo2Asn(cmd, static_cast<uint32_t>(static_cast<long long>(req.userID)), results, flags, rsp);
  if (unknown != 0 && static_cast<long long>(*rsp.result.GetOrCreate()) == 0)
    *rsp.result.GetOrCreate() = static_cast<long long>(fibers.empty() ? FIBER_PARA_ALL_FAILED : FIBER_PARA_SOME_FAILED);
}

void FiberParaOnNE(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task, int mode) {
  auto* req = dynamic_cast<asnfiber::AsnQueryFiberInfoFromNeReq*>(reqIn);
  auto* rsp = dynamic_cast<asnfiber::AsnQueryFiberInfoFromNeRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr || task == nullptr) {
    FiberTrace(1, "AsnQueryFiberInfoFromNeReq Parameter Invalid.\n");
    return;
  }
  VUDO_util::AsnTrace(req, GetFiberDebugInterface());
  *rsp->result->result.GetOrCreate() = 0;
  if (const uint32_t right = lwcaller::Check(task, lwcaller::CallerNeed::kRight); right != 0) {
    *rsp->result->result.GetOrCreate() = static_cast<long long>(right);
    // Reading stops here; setting goes on when the user may act on every
    // fibre end (checked before anything is sent).
    if (mode == 0) return;
  }
  VUDO_util::TETaskContext context(task);
  context.SetMissionID(static_cast<long long>(req->missionID));
  context.SendProgress(10);
  RunFiberParaOnNE(*req, *rsp->result, mode);
  context.SendProgress(90);
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
  context.SendProgress(100);
}

}  // namespace

void OnQueryFiberInfoFromNE(AsnType* req, AsnType* rsp, ZetoGnlTask* task) { FiberParaOnNE(req, rsp, task, 0); }
void OnSetFiberParaToNE(AsnType* req, AsnType* rsp, ZetoGnlTask* task) { FiberParaOnNE(req, rsp, task, 1); }

void OnSetFiberPara(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  if (lwcaller::Check(task, lwcaller::CallerNeed::kToken) != 0) {
    FiberTrace(1, "CheckTokenValid failed\n");
    return;
  }
  auto* req = dynamic_cast<qinvtolvarq4410::QAsnSetFiberParaReq*>(reqIn);
  auto* rsp = dynamic_cast<qinvtolvarq4410::QAsnSetFiberParaRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr || task == nullptr) {
    FiberTrace(1, "QAsnSetFiberParaReq Parameter Invalid.\n");
    return;
  }
  VUDO_util::AsnTrace(req, GetFiberDebugInterface());
  std::list<TELinkweave> work;
  for (const qinvtolvarq4410::QAsnSetFiberPara& p : req->valuelist) {
    const int id = static_cast<int>(p.fiberPhyID.Value());
    TELinkweave f;
    if (const uint32_t rc = TNSDHDataMgrIF::GetFiberbyID(id, f); rc != 0) {
      FiberTrace(1, "[QAsnSetFiberParaReq] TNSDHDataMgrIF::GetFiberbyID error!,result=%d, fiberID=%d",
                 static_cast<int>(rc), id);
      continue;
    }
    if (!p.eolAtten.str().empty()) f.m_fWane = static_cast<float>(std::strtod(p.eolAtten.str().c_str(), nullptr));
    if (p.exAttribList.get() != nullptr)
      for (const qcommon::QAsnNameAndValueString& nv : *p.exAttribList.get())
        if (nv.name.str() == "cFiberMediumType") {
          f.m_ucMediumType = static_cast<unsigned char>(std::strtol(nv.value.str().c_str(), nullptr, 10));
          break;
        }
    if (f.FixInvalidFiberParam()) FiberTrace(1, "[Q_CMD_SET_FIBER_PARA]FixInvalidFiberParam");
    work.push_back(f);
  }
  // Writing NE configuration needs the command's right, or access to every
  // end of the fibres.
  if (const uint32_t right = lwcaller::Check(task, lwcaller::CallerNeed::kRight); right != 0) {
    if (const uint32_t rc = CheckEndsAccess(work, kSetParaCmd); rc != 0) {
      rsp->result->errList.GetOrCreate();
      rsp->result->result = static_cast<long long>(rc);
      return;
    }
  }
  const std::vector<int> flags{1, 0, 1};
  FiberParaResultMap results;
  if (const uint32_t rc = VUDO_fiber::SetFiberParaToNE(work, flags, results, false); rc != 0)
    FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "[QAsnSetFiberParaReq] VUDO_fiber::SetFiberParaToNE error!",
               static_cast<int>(rc));
  // Stored are the fibres an NE answer names and whose both ends took the
  // values.
  std::list<TELinkweave> taken;
  for (const auto& [id, r] : results) {
    if (r.m_uiSrcCode != 0 || r.m_uiSnkCode != 0) continue;
    for (const TELinkweave& f : work)
      if (f.m_iFiberID == id) {
        taken.push_back(f);
        break;
      }
  }
  if (!taken.empty())
    if (const uint32_t rc = VUDO_fiber::ChangeFiberInfoPara(taken, flags); rc != 0)
      FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "[QAsnSetFiberParaReq] VUDO_fiber::ChangeFiberInfoPara error!",
                 static_cast<int>(rc));
  FillSetFiberParaResult(results, *rsp->result);
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
}
