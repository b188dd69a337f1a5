// Fibre parameters from the NEs: the take-over into the stored fibres, the
// query to the owning NE processes, the per-fibre results and the client
// error list with its operation logs.

#include <cmath>

#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "FiberChangeNotify.h"
#include "FiberConvert.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberOperLog.h"
#include "FiberParam.h"
#include "FiberTextConv.h"
#include "SDHDataManager.h"
#include "TNFiberAdapter.h"
#include "TNLockMgr.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOTaskContext.h"
#include "VUDOTrace.h"
#include "ZetoTask.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

using ns_utilmib::TELinkweave;

namespace {

// These two values and the fibre ID together form the key of the change lock taken in
// ChangeFiberInfoPara.
constexpr int kFiberType = 1;
constexpr int kObjChange = 3;

// Flags are read by position: 0 is wane, 1 is length and 2 is medium type. A vector that is too
// short counts as not set, and so does a value other than 1.
bool Flag(const std::vector<int>& flags, size_t i) { return i < flags.size() && flags[i] == 1; }

// Puts a column into a template slot to mark that field as changed. A slot left alone means the
// field kept its value.
template <class Slot>
void Mark(Slot& slot, const char* name) {
  auto* c = new qcommon::QAsnColumn();
  c->strCondition = name;
  slot.reset(c);
}

// A fibre that gets a topology link: neither virtual nor static, and not
// inside one ONE.
bool TopoLink(const TELinkweave& f) {
  if (f.m_usType == ns_utilmib::FIBER_TYPE_VIRTUAL || f.m_usType == ns_utilmib::FIBER_TYPE_STATIC) return false;
  // An ONE ID of 0 means no ONE, so two zeros are not the same ONE: 0 and 0 get a topology link, 5
  // and 5 do not, 5 and 7 do.
  return !(f.m_llSrcOneID != 0 && f.m_llSrcOneID == f.m_llSnkOneID);
}

// A thread without a task context counts as not running, the same as a cancelled task, so the
// query does not start there.
bool TaskRunning() {
  VUDO_util::TETaskContext* ctx = VUDO_util::GetTaskContext();
  return ctx != nullptr && !ctx->IsCanceled();
}

// Without a task context the progress is dropped silently, so callers need no check of their own.
void Progress(int percent) {
  if (VUDO_util::TETaskContext* ctx = VUDO_util::GetTaskContext()) ctx->SendProgress(percent);
}

// Takes the value from m_ulEventId of the request being served. The result is 0 when the current
// task is absent or of another kind, since the cast then gives null, or when it holds no message.
uint32_t ClientIP() {
  ZetoTask* task = ZetoGetCurrentTask();
  auto* gnl = dynamic_cast<ZetoGnlTask*>(task);
  const CmdMSG* msg = gnl != nullptr ? gnl->GetCurReqMsg() : nullptr;
  return msg != nullptr ? msg->m_ulEventId : 0;
}

// Writes one operation log for one fibre, with the flags that were asked for and the result code.
void WriteParaLog(uint64_t cmdCode, uint32_t userID, int fiberID, const std::vector<int>& flags, uint32_t result) {
  TEFiberLog log(fiberID, "");
  AddObjectLog(std::list<int>(flags.begin(), flags.end()), fiberID, log);
  log.WriteOperationLog(cmdCode, ClientIP(), userID, result, 0, 3);
}

}  // namespace

// Files a fibre under the process of each end, so that each process is asked about the fibres it
// can answer for. A fibre between processes A and B lands in both groups; one with both ends in A
// lands there once. An end whose process cannot be found is traced and left out, and the other end
// is still used.
void insert2mapFiber(const TELinkweave& f, FiberProcFibers& fibers, FiberProcNEs& nes) {
  CProcID src;
  const int srcRc = GetProcIDbyNEID(static_cast<unsigned long>(f.m_llSrcNeID), src);
  if (srcRc != 0) {
    FiberTrace(1, "insert2mapFiber call GetProcIDbyNEID src Failed. ret:%d", srcRc);
  } else {
    FiberTrace(3, "insert2mapFiber src procID=%d, handle=%d, fiberID=%d", src.GetProcType(), src.GetHandle(),
               f.m_iFiberID);
    fibers[src].push_back(f);
    nes[src].push_back(static_cast<uint64_t>(f.m_llSrcNeID));
  }
  CProcID snk;
  if (const int rc = GetProcIDbyNEID(static_cast<unsigned long>(f.m_llSnkNeID), snk); rc != 0) {
    FiberTrace(1, "insert2mapFiber call GetProcIDbyNEID snk Failed. ret:%d", rc);
    return;
  }
  // The NE is noted before the same-process test, because AddFiberParaResult needs both NEs of a
  // fibre that is listed only once.
  nes[snk].push_back(static_cast<uint64_t>(f.m_llSnkNeID));
  // The comparison counts only when the source lookup succeeded; otherwise src holds no found
  // process and the fibre was not yet added.
  if (srcRc == 0 && src == snk) {
    FiberTrace(3, "insert2mapFiber srcProcID == snkProcID, procID=%d, handle=%d, fiberID=%d", snk.GetProcType(),
               snk.GetHandle(), f.m_iFiberID);
    return;
  }
  FiberTrace(3, "insert2mapFiber snk procID=%d, handle=%d, fiberID=%d", snk.GetProcType(), snk.GetHandle(),
             f.m_iFiberID);
  fibers[snk].push_back(f);
}

// Records a failed command for the fibre's ends whose NEs are in nes. The stored fibre is read to
// learn which NE sits at which end.
void AddFiberParaResult(int fiberID, uint32_t code, const std::string& text, FiberParaResultMap& results,
                        const std::list<uint64_t>& nes) {
  // A failed NE command is turned into the general end failure, which PushErrInfo2Asn ranks below
  // a more specific code and does not log.
  if (code == FIBER_PARA_NE_CMD_FAILED) code = FIBER_PARA_END_FAILED;
  FiberParaResult& r = results[fiberID];
  r.m_iFiberID = fiberID;
  TELinkweave f;
  if (const uint32_t rc = TNSDHDataMgrIF::GetFiberbyID(fiberID, f); rc != 0) {
    FiberTrace(1, "GetFiberbyID Failed. ret:%d", static_cast<int>(rc));
    return;
  }
  auto has = [&nes](long long ne) {
    for (uint64_t n : nes)
      if (n == static_cast<uint64_t>(ne)) return true;
    return false;
  };
  // Each end is tested separately. An end outside the list keeps what another process's answer may
  // already have recorded, and both are written when the process owns both.
  if (has(f.m_llSrcNeID)) {
    r.m_uiSrcCode = code;
    r.m_strSrcText = text;
  }
  if (has(f.m_llSnkNeID)) {
    r.m_uiSnkCode = code;
    r.m_strSnkText = text;
  }
}

// Copies a process's error entries into the results. Position 0 is the source end and 1 the sink
// end; another position leaves both codes as they were. An entry without eolError gets the general
// end failure.
void FillFiberParaResults(const qinventoryfiber::QAsnFiberErrorCodeList& answer, FiberParaResultMap& results) {
  for (const qinventoryfiber::QAsnFiberErrorCode& e : answer) {
    const int id = static_cast<int>(e.fiberID.Value());
    FiberParaResult& r = results[id];
    r.m_iFiberID = id;
    const uint32_t code =
        e.eolError.get() != nullptr ? static_cast<uint32_t>(e.eolError.get()->Value()) : FIBER_PARA_END_FAILED;
    if (e.errPos.Value() == 0) {
      r.m_strSrcText = e.objectName.str();
      r.m_uiSrcCode = code;
    } else if (e.errPos.Value() == 1) {
      r.m_strSnkText = e.objectName.str();
      r.m_uiSnkCode = code;
    }
  }
}

// Turns the collected results into one client error per failed fibre, an operation log where one
// is due, and an overall code.
void PushErrInfo2Asn(uint64_t cmdCode, uint32_t userID, const FiberParaResultMap& results,
                     const std::vector<int>& flags, AsnErrInfoReturn& rsp) {
  size_t failed = 0;
  for (const auto& [id, r] : results) {
    // A fibre succeeded only when neither end reported an error.
    if (r.m_uiSrcCode == 0 && r.m_uiSnkCode == 0) {
      WriteParaLog(cmdCode, userID, id, flags, 0);
      continue;
    }
    // One code is chosen from two ends. A specific source code wins; a general source failure
    // gives way to any sink error. With FIBER_PARA_END_FAILED at the source and 0 at the sink the
    // source is reported; with 7 at the sink, 7 is reported.
    const bool firstWins =
        (r.m_uiSrcCode != 0 && r.m_uiSrcCode != FIBER_PARA_END_FAILED) || r.m_uiSnkCode == 0;
    const uint32_t code = firstWins ? r.m_uiSrcCode : r.m_uiSnkCode;
    const std::string& text = firstWins ? r.m_strSrcText : r.m_strSnkText;
    ++failed;
    AsnErrInfo* e = rsp.errList.Append();
    e->errCode = static_cast<long long>(code);
    // This text is what the client sees if the fibre can no longer be read. Otherwise the fibre's
    // name, or the fixed text for a static fibre, replaces it below.
    e->strObjName = text;
    TELinkweave f;
    if (TNSDHDataMgrIF::GetFiberbyID(id, f) != 0) {
      FiberTrace(1, "[PushErrInfo2Asn]TNSDHDataMgrIF::GetFiberbyID failed!");
      continue;
    }
    e->strObjName = f.IsStaticFiber() ? FiberLangRes::GetResStr("RENAME_STATIC_FIBER") : f.m_strName;
    // The general end failure goes to the client but is not logged.
    if (code != FIBER_PARA_END_FAILED) WriteParaLog(cmdCode, userID, id, flags, code);
  }
  uint32_t result = 0;
  // Three failures out of three give FIBER_PARA_ALL_FAILED and two out of three
  // FIBER_PARA_SOME_FAILED. No failure, or no results at all, gives 0.
  if (failed != 0) result = failed == results.size() ? FIBER_PARA_ALL_FAILED : FIBER_PARA_SOME_FAILED;
  *rsp.result.GetOrCreate() = static_cast<long long>(result);
}

namespace VUDO_fiber {

// Takes the flagged values from the NEs into the stored fibres and announces those that really
// changed. A fibre that cannot be found, locked or stored is traced and skipped, and the rest go
// on.
uint32_t ChangeFiberInfoPara(const std::list<TELinkweave>& fibers, const std::vector<int>& flags) {
  uint32_t code = 0;
  std::list<TELinkweave> changed, topo;
  for (const TELinkweave& n : fibers) {
    TELinkweave s;
    // The unique ID is preferred for the lookup; the fibre ID serves only when it is empty.
    const uint32_t rc = n.m_strUniqueID.empty() ? TNSDHDataMgrIF::GetFiberbyID(n.m_iFiberID, s)
                                                : TNSDHDataMgrIF::GetFiberbyUniqueID(n.m_strUniqueID, s);
    if (rc != 0 || s.m_strUniqueID.empty()) {
      FiberTrace(1, "ChangeFiberInfoPara call GetFiberbyID failed! ret:%d, %s", static_cast<int>(rc),
                 n.GetUniqueString().c_str());
      code = rc != 0 ? rc : FIBER_ERR_NOT_CACHED;
      continue;
    }
    // Collects the marks of changed fields for the event. Each path that leaves this round before
    // the event is sent has to delete it.
    auto* tmpl = new qinventoryfiber::QAsnFiberInfoTemplate();
    {
      // Read again, merge and store under the fibre's change lock, so that a
      // change landing meanwhile is not lost.
      TNGuard guard(kFiberType, static_cast<uint32_t>(s.m_iFiberID), kObjChange);
      // A lock that was not obtained is handled like a failed read, so nothing is merged without
      // it.
      uint32_t m = guard.m_iResult != 0 ? static_cast<uint32_t>(guard.m_iResult)
                                        : pSDHDataManager->GetFiberbyID(s.m_iFiberID, s);
      if (m != 0) {
        FiberTrace(1, "ChangeFiberInfoPara call GetFiberbyID failed! ret:%d, %s", static_cast<int>(m),
                   n.GetUniqueString().c_str());
        delete tmpl;
        code = m;
        continue;
      }
      bool any = false;
      // Differences below 0.0001 are no change: 0.25 against 0.25005 stores nothing and sends no
      // event. Length uses the same limit.
      if (Flag(flags, 0) && std::fabs(n.m_fWane - s.m_fWane) >= 0.0001) {
        s.m_fWane = n.m_fWane;
        Mark(tmpl->wane, "wane");
        any = true;
      }
      if (Flag(flags, 1) && std::fabs(n.m_dLength - s.m_dLength) >= 0.0001) {
        s.m_dLength = n.m_dLength;
        Mark(tmpl->length, "length");
        any = true;
      }
      if (Flag(flags, 2) && n.m_ucMediumType != s.m_ucMediumType) {
        s.m_ucMediumType = n.m_ucMediumType;
        Mark(tmpl->mediumType, "mediumType");
        any = true;
      }
      if (!any) {
        delete tmpl;
        continue;
      }
      // The store must stay inside this block, while the guard still holds the lock.
      m = TNSDHDataMgrIF::ModifyFiberHeld(s);
      if (m != 0) {
        FiberTrace(1, "ChangeFiberInfoPara call ModifyFiber failed! ret:%d", static_cast<int>(m));
        delete tmpl;
        code = m;
        continue;
      }
    }
    // The correction is made on a copy, so the lists for the topology and the later notices carry
    // the fibre as it was stored.
    TELinkweave event = s;
    if (event.FixInvalidFiberParam()) FiberTrace(1, "[ChangeFiberInfoPara]FixInvalidFiberParam");
    TNFiberAdapter::SendFiberInfoChgEvent(event, tmpl, "");
    changed.push_back(s);
    if (TopoLink(s))
      topo.push_back(s);
    else
      FiberTrace(1, "[ChangeFiberInfoPara] virtual or otm inner fiber no topo link.");
  }
  // With nothing changed, neither the topology nor the alarm and change notices are triggered.
  if (changed.empty()) return code;
  if (!topo.empty()) {
    code = TNFiberAdapter::SendChangeFiberToTopo(topo);
    if (code != 0)
      FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "[ChangeFiberInfoPara] Send Topo fail.",
                 static_cast<int>(code));
  }
  NotifyFiberAlarmState(changed);
  SendFiberChangeEvent(changed, FIBER_CHANGE_CHANGED);
  return code;
}

// Asks the owning processes for the parameters of the fibres, stores what they answer through
// ChangeFiberInfoPara and gathers the errors per fibre in results. It needs a running task
// context.
uint32_t QueryFiberInfoAndChange(const std::list<TELinkweave>& fibers, const std::vector<int>& flags,
                                 FiberParaResultMap& results) {
  FiberTrace(1, "QueryFiberInfoAndChange  begin.");
  if (!TaskRunning()) {
    FiberTrace(1, "QueryFiberInfoAndChange call pTaskContext failed.");
    return FIBER_PARA_ALL_FAILED;
  }
  // Static fibres are not asked: the first of them gets its result before
  // the others are grouped.
  std::list<const TELinkweave*> statics, others;
  for (const TELinkweave& f : fibers) (f.IsStaticFiber() ? statics : others).push_back(&f);
  if (!statics.empty()) {
    const TELinkweave& f = *statics.front();
    FiberParaResult& r = results[f.m_iFiberID];
    r.m_iFiberID = f.m_iFiberID;
    // Both ends get the code, so PushErrInfo2Asn counts the fibre as failed.
    r.m_uiSrcCode = r.m_uiSnkCode = FIBER_PARA_STATIC;
    FiberTrace(1, "QueryFiberInfoAndChange has static fiber. fiberid = %d,fibername = %s", f.m_iFiberID,
               f.m_strName.c_str());
  }
  FiberProcFibers groups;
  FiberProcNEs nes;
  for (const TELinkweave* f : others) insert2mapFiber(*f, groups, nes);
  if (groups.empty()) {
    FiberTrace(1, "QueryFiberInfoAndChange mapFiber is empty.");
    return 0;
  }
  Progress(20);
  CAsnPackCmd pack;
  std::vector<CProcID> order;
  // The pack hands the requests back with the failed answers: they live here.
  std::list<qinventoryfiber::QAsnGetFiberParaFromDevReq> reqs;
  // One request goes to each process. The list keeps earlier requests at their address while it
  // grows, which a vector would not.
  for (const auto& [proc, list] : groups) {
    qinventoryfiber::QAsnGetFiberParaFromDevReq& req = reqs.emplace_back();
    req.userID = 0;
    Fiberlst2QAsnFiberlst(list, req.fiberInfoList, flags, 0);
    VUDO_util::AsnTrace(&req, GetFiberDebugInterface());
    // The last argument grows with the group: 12 fibres give 42.
    pack.AddCmd(new CAsnPhyCmd(FIBER_CMD_GET_PARA_FROM_DEV, req, proc, static_cast<int>(list.size()) + 30),
                static_cast<uint32_t>(order.size()));
    order.push_back(proc);
  }
  // At least one group exists here, so the division in the progress step below cannot be by zero.
  const int n = static_cast<int>(order.size());
  Progress(30);
  pack.Send(nullptr);
  uint32_t code = 0;
  int k = 0;
  ZetoErrorCode err = ZETO_SUCCESS;
  qinventoryfiber::QAsnGetFiberParaFromDevRsp rsp;
  CAsnPhyCmdBlockRef* ref = nullptr;
  while (pack.Receive(err, &rsp, ref)) {
    // Cancelling stops the taking of answers; what earlier answers stored and recorded remains.
    if (!TaskRunning()) {
      FiberTrace(1, "QueryFiberInfoAndChange call GetTaskContext failed.");
      break;
    }
    ++k;
    // The answers share the range from 30 to 80: the third of four gives 30 + 150 / 4 = 67.
    Progress(30 + (50 * k) / n);
    code = static_cast<uint32_t>(err);
    if (code != 0) {
      FiberTrace(1, "[QueryFiberInfoAndChange] QAsnGetFiberParaFromDevReq send failed! %d", static_cast<int>(code));
      // Without a reference the process is a default one.
      const CProcID proc = ref != nullptr ? ref->TargetProcID() : CProcID();
      const std::list<uint64_t>& neList = nes[proc];
      FiberTrace(1, "[QueryFiberInfoAndChange] Target procID:%d, handle:%d, ne:%s", proc.GetProcType(),
                 proc.GetHandle(), JoinULongList(neList, ", ").c_str());
      // A failed answer names no fibres, so they are taken from the request that was sent. Each
      // gets the error at the ends this process owns.
      auto* req = ref != nullptr ? dynamic_cast<const qinventoryfiber::QAsnGetFiberParaFromDevReq*>(ref->GetAsnReqPtr())
                                 : nullptr;
      if (req != nullptr)
        for (const qinventoryfiber::QAsnFiberInfo& m : req->fiberInfoList)
          AddFiberParaResult(static_cast<int>(m.fiberPhyID.Value()), code, m.name.str(), results, neList);
    } else {
      VUDO_util::AsnTrace(&rsp, GetFiberDebugInterface());
      std::list<TELinkweave> answered;
      for (const qinventoryfiber::QAsnFiberInfo& m : rsp.fiberInfoList) {
        answered.emplace_back();
        QAsnFiber2FiberData(m, answered.back());
      }
      // The values are taken over even if the same answer also lists errors. A failure to store is
      // only traced and does not enter the results.
      if (const uint32_t c = ChangeFiberInfoPara(answered, flags); c != 0)
        FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "[QueryFiberInfoAndChange] ChangeFiberInfoPara Failed!",
                   static_cast<int>(c));
      Progress(85);
      if (rsp.result.size() != 0) code = FIBER_PARA_ALL_FAILED;
      FillFiberParaResults(rsp.result, results);
    }
    // The same object receives the next answer, so it is emptied to keep fibres and errors of this
    // one from being counted again.
    rsp = qinventoryfiber::QAsnGetFiberParaFromDevRsp();
  }
  return code;
}

}  // namespace VUDO_fiber
