// One fibre's creation, in four layers: the client request with its
// microwave port names and operation log (CreateFiberAndNotif), the
// announcements of a created fibre (CreateFiberAndNotif2), the choice of NM
// and NE creation with its rollback (CreateFiber), and the NM store under
// the module-wide creation mutex (CreateFiberOnOSS).

#include <ace/Guard_T.h>
#include <ace/Thread_Mutex.h>

#include <algorithm>
#include <list>

#include "AsnFiberCreate.h"
#include "AsnFiberRecord.h"
#include "CAsnCmd.h"
#include "FiberCaller.h"
#include "FiberChangeNotify.h"
#include "FiberConvert.h"
#include "FiberCreate.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberEndOps.h"
#include "FiberErrors.h"
#include "FiberLookups.h"
#include "FiberNbiCreate.h"
#include "FiberOnNE.h"
#include "FiberOperLog.h"
#include "FiberToClient.h"
#include "FiberToNEMGR.h"
#include "NEPMultiNECmd.h"
#include "SatchelRight.h"
#include "ScriptPortStateCache.h"
#include "TENetNotifyMgr.h"
#include "TNFiberAdapter.h"
#include "TNSDHDataMgrIF.h"
#include "UtilMibIds.h"
#include "VUDOCfgReturn.h"
#include "VUDOText.h"
#include "VUDOTrace.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoTask.h"
#include "qcommon.h"
#include "qinventoryport.h"

using ns_utilmib::TELinkweave;

namespace {

// Turns a client request into a stored fibre record and, when asked, into configuration on the
// NEs. The request becomes a FiberCreateItem whose record is passed down by reference; the lower
// layers complete its ends, level, speed and type, and the upper ones announce and answer with
// that same record. Errors come back as result codes: failed NE or edge point creation deletes the
// stored fibre again, and a failed microwave creation puts the port names back. The creation mutex
// covers only the work inside CreateFiberOnOSS, so port naming, NE creation and notifications run
// without it.
constexpr unsigned long kSetPortNameCmd = 0x280034;  // 2621492
constexpr unsigned int kNotifyWdmCreated = 68;
constexpr int kLevelWdm = 12289;

bool IsMicrowaveNameLinkage(const asnfiber::AsnFiber& f) { return IsNameLinkageFiber(f); }

// The NE port-name changes of microwave links.
struct MicroMaveLinkAssist {
  // Sends the set-port-info request to the NEs' processes; the first
  // non-zero result of their answers, 0 when every answer is 0.
  static unsigned int SetNEPortName(const qinventoryport::QAsnSetPortInfoReq& req);
};

// Entries are grouped by the NE id of their port index, so the two ends of one link can go to
// different NEs in a single command.
unsigned int MicroMaveLinkAssist::SetNEPortName(const qinventoryport::QAsnSetPortInfoReq& req) {
  VUDO_util::AsnTrace(&req, GetFiberDebugInterface());
  std::unique_ptr<NEP::CAsnMultiNECmd> cmd(NEP::CNEPHelper::New_MultiNECmdImpl(
      kSetPortNameCmd, req, &qinventoryport::QAsnSetPortInfoReq::portInfoList,
      std::function<uint64_t(const qinventoryport::QAsnPortInfo&)>([](const qinventoryport::QAsnPortInfo& p) {
        return static_cast<uint64_t>(static_cast<long long>(p.portIndex->neID));
      }),
      20));
  if (cmd == nullptr) return 0;
  cmd->Send(nullptr);
  unsigned int first = 0;
  ZetoErrorCode err = ZETO_SUCCESS;
  qcommon::QAsnErrInfoReturn rsp;
  // The loop goes on after a failure so that every answer is collected and traced; only the first
  // failure is kept for the caller.
  while (cmd->Receive(err, rsp)) {
    // A transport error takes precedence over the answer's own result, which counts only when the
    // exchange itself succeeded.
    const unsigned int r = err != ZETO_SUCCESS ? err : static_cast<unsigned int>(static_cast<long long>(rsp.result));
    if (r != 0) {
      FiberTrace(1, "MicroMaveLinkAssist::SetNEPortName error:%ul", r);
      if (first == 0) first = r;
    }
    // Starts each round with an empty answer, so that nothing of one NE's reply is left when the
    // next is received.
    rsp = qcommon::QAsnErrInfoReturn();
  }
  return first;
}

void AddPortName(qinventoryport::QAsnSetPortInfoReq& req, const asnfiber::FAsnFiberAZInfo& end,
                 const std::string& name) {
  qinventoryport::QAsnPortInfo* p = req.portInfoList.Append();
  FAsnFiberAZInfo2QAsnPortIndex(end, *p->portIndex);
  p->name = name;
}

// Gives both end ports the name of the fibre.
unsigned int SetMicrowavePortNames(const asnfiber::AsnFiber& f) {
  qinventoryport::QAsnSetPortInfoReq req;
  req.attrTemplate->name.GetOrCreate();
  AddPortName(req, *f.src, f.name.str());
  AddPortName(req, *f.dst, f.name.str());
  return MicroMaveLinkAssist::SetNEPortName(req);
}

// Sends the port names carried in the request's two ends, not names read back from the NEs, so the
// rollback is only as good as those fields. Its result is dropped: the caller already reports the
// failed creation.
void RestoreMicrowavePortNames(const asnfiber::AsnFiber& f) {
  qinventoryport::QAsnSetPortInfoReq req;
  req.attrTemplate->name.GetOrCreate();
  AddPortName(req, *f.src, f.src->portName.str());
  AddPortName(req, *f.dst, f.dst->portName.str());
  MicroMaveLinkAssist::SetNEPortName(req);
}

}  // namespace

namespace {

// The creation mutex of the module, created when the library is loaded.
ACE_Thread_Mutex g_fiberCreateMutex;

}  // namespace

// ACE_Thread_Mutex is not recursive, so code running under this lock must not construct a second
// one in the same thread. The outcome of the acquire is kept so that the destructor releases only
// a mutex it really holds.
FiberCreationLock::FiberCreationLock() : m_bLocked(g_fiberCreateMutex.acquire() == 0) {}

FiberCreationLock::~FiberCreationLock() {
  if (m_bLocked) g_fiberCreateMutex.release();
}

// For a microwave link the port names are set first, so a refusal there ends the request before
// anything is stored. The operation log is written last, for success and failure alike, because it
// needs the final result and the fibre id in the answer.
void CreateFiberAndNotif(asnfiber::AsnCreateFiberReq& req, asnfiber::AsnCreateFiberRsp& rsp, ZetoGnlTask* task,
                         TELinkweave& out, bool notify) {
  TNAdapterGuard adapter;
  unsigned int result = 0;
  if (IsMicrowaveNameLinkage(*req.fiber)) {
    result = SetMicrowavePortNames(*req.fiber);
    if (result != 0) {
      VUDO_util::CfgFillRspRslt(result, *rsp.result);
    } else {
      // The result is narrowed to 32 bits; the all-ones code of CreateFiberOnOSS becomes
      // 0xFFFFFFFF and still counts as a failure.
      result = static_cast<unsigned int>(CreateFiberAndNotif2(req, rsp, task, out, notify, "").m_ulResult);
      if (result != 0) {
        FiberTraceStep("CreateFiberAndNotif faild.", result);
        RestoreMicrowavePortNames(*req.fiber);
      }
    }
  } else {
    result = static_cast<unsigned int>(CreateFiberAndNotif2(req, rsp, task, out, notify, "").m_ulResult);
    if (result != 0) FiberTraceStep("CreateFiberAndNotif faild.", result);
  }
  if (result == 0) {
    rsp.ipdisresult.reset(new AsnErrInfoReturn());
    *rsp.ipdisresult->result = 0;
  }
  WriteCreateFiberLog(result, req, rsp, task);
}

TESingleReturn CreateFiberAndNotif2(asnfiber::AsnCreateFiberReq& req, asnfiber::AsnCreateFiberRsp& rsp,
                                    ZetoGnlTask* /*task*/, TELinkweave& out, bool notify, const std::string& uniqueId) {
  ZetoCommonDBUtility* users = ZetoCommonDBUtility::Instance();
  if (users == nullptr || TENetNotifyMgr::Instance() == nullptr) return TESingleReturn();
  FiberCreateItem item;
  AsnFiber2LinkweaveForCreate(req.fiber.get(), item.m_fiber);
  item.m_uiOperateOn = FIBER_OPERATE_ON_NM;
  // A non-zero flag lets CreateFiberOnOSS create the default edge points for WDM boards.
  item.m_ucFlag = 1;
  // The builder is the user behind the request's token (none for a server
  // process).
  uint32_t userId = 0;
  if (ns_satchel::getUserIDFromToken(userId, nullptr) == 1) {
    char name[256] = {0};
    users->ZetoGetUserName(userId, name, sizeof name);
    item.m_fiber.m_strBuildUser = name;
    // A maintainer named in the request is kept; the builder is only the default.
    if (item.m_fiber.m_strMaintainUser.empty()) item.m_fiber.m_strMaintainUser = name;
  }
  item.m_fiber.m_strUniqueID = uniqueId;
  item.m_uiOperateOn = static_cast<uint32_t>(static_cast<long long>(req.operateOn));
  if (req.taskFlag) item.m_strTaskFlag = (*req.taskFlag).str();

  const TESingleReturn ret = CreateFiber(item, "");
  VUDO_util::CfgFillSingleReturn(ret, *rsp.result);
  // Echoes the id the client sent, so that it can match the answer to its own fibre; the real id
  // travels in rsp.fiber.
  rsp.fakeID = static_cast<long long>(req.fiber->id);
  rsp.fiber->name = req.fiber->name.str();
  // Stays 0 unless the fibre is created, and WriteCreateFiberLog uses that to choose between
  // logging by id and logging by ports.
  rsp.fiber->id = 0;
  if (ret.m_ulResult != 0) {
    FiberTraceStep("CreateFiberAndNotif2 CreateFiber FAILED.", static_cast<long>(ret.m_ulResult));
    return ret;
  }
  // CreateFiber stored nothing in this case, so there is nothing to announce, and out is left
  // untouched.
  if (item.m_uiOperateOn == FIBER_OPERATE_ON_NONE) return TESingleReturn();

  std::list<TELinkweave> list{item.m_fiber};
  const TELinkweave& f = item.m_fiber;
  if (notify)
    TNFiberAdapter::SendCreateFiberRelEvent(list, item.m_strTaskFlag, static_cast<int>(userId));
  out = f;
  // Virtual and static fibres stay out of the topology, and so do fibres inside one ONE. A source
  // ONE of 0 means no ONE: ends 5 and 5 are skipped, while 0 and 0 are sent.
  if (f.m_usType != ns_utilmib::FIBER_TYPE_VIRTUAL && f.m_usType != ns_utilmib::FIBER_TYPE_STATIC &&
      (f.m_llSrcOneID == 0 || f.m_llSrcOneID != f.m_llSnkOneID)) {
    const unsigned int rc = TNFiberAdapter::SendCreatedFibersToTopo(list, 90);
    // The fibre exists by now, so a topology failure is only put into the answer. The function
    // still returns success, which keeps the microwave port names and logs the creation with
    // result 0.
    if (rc != 0) {
      FiberTrace(1, "TNFiberAdapter::SendCreateFiberToTopo FAILED error:%d.", static_cast<int>(rc));
      VUDO_util::CfgFillRspRslt(FIBER_ERR_TOPO_SEND, *rsp.result);
      VUDO_util::CfgFillRspRslt(FIBER_ERR_TOPO_SEND, *rsp.retSendTopo);
    }
  }
  const std::list<int> ids{f.m_iFiberID};
  TENetNotifyMgr::Instance()->Notify(FIBER_NOTIFY_CREATED, ids);
  // WDM fibres get this notification in addition to the general one.
  if (f.m_iLevel == kLevelWdm) TENetNotifyMgr::Instance()->Notify(kNotifyWdmCreated, ids);
  TNFiberToClient::SendCreateFiberNty(list);
  SendFiberChangeEvent(list, 1);
  Linkweave2AsnFiberForCreate(f, *rsp.fiber);
  return TESingleReturn();
}

// The item's operation target decides how far the creation goes. Idle ONEs are refused before the
// target is even looked at.
TESingleReturn CreateFiber(FiberCreateItem& item, const std::string& text) {
  VUDO_util::TESimpleTimeGuard timer("Create Fiber:");
  TELinkweave& f = item.m_fiber;
  if (ns_utilmib::IsIdelONeID(static_cast<unsigned long>(f.m_llSrcOneID)) ||
      ns_utilmib::IsIdelONeID(static_cast<unsigned long>(f.m_llSnkOneID))) {
    FiberTraceStep("CreateFiber ", 1107329338);
    return TESingleReturn(FIBER_ERR_IDLE_ONE);
  }
  switch (item.m_uiOperateOn) {
    case FIBER_OPERATE_ON_NONE:
      return TESingleReturn();
    case FIBER_OPERATE_ON_NM_NE: {
      // The id from before the store, put back after a rollback so that the caller does not keep
      // the id of a deleted fibre.
      const int id = f.m_iFiberID;
      const uint64_t rc = CreateFiberOnOSS(item, text);
      if (rc != 0) return TESingleReturn(rc);
      ScriptPortStateCache* imports = ScriptPortStateCache::Instance();
      // During a script import the NE step is left out and the NM creation alone counts as
      // success.
      if (imports == nullptr || imports->IsImportRunning()) return TESingleReturn();
      const TESingleReturn ne = CreateFiberOnNE(f.GetSrcPort(), f.GetSnkPort());
      if (ne.m_ulResult != 0) {
        FiberTraceStep("CreateFiber CreateFiberOnNE failed. rollback.", static_cast<long>(ne.m_ulResult));
        // Both deletions use the record as stored, so the old id may be restored only after them.
        // Their results are ignored; the caller gets the NE's error.
        DeleteFiberOnNM(f, 0, false, "");
        DeleteFiberOnNE(f.GetSrcPort(), f.GetSnkPort());
        f.m_iFiberID = id;
        return ne;
      }
      return TESingleReturn();
    }
    // Every other target value, FIBER_OPERATE_ON_NM included, creates on the NM only.
    default:
      return TESingleReturn(CreateFiberOnOSS(item, text));
  }
}

uint64_t CreateFiberOnOSS(FiberCreateItem& item, const std::string& text) {
  VUDO_util::TESimpleTimeGuard timer("Create Fiber on OSS:");
  // From the ends' look-up to the edge points: the verification sees every
  // fibre stored before, and no other creation stores in between. Released
  // after the resources are gone, on every exit.
  const FiberCreationLock lock;
  SrcSnkResource res;
  // Nothing is stored yet, so a failure here needs no clean-up.
  uint64_t rc = FillFiberInfo(item, res);
  if (rc != 0) {
    item.m_ullResult = rc;
    return rc;
  }
  TELinkweave& f = item.m_fiber;
  const uint32_t stored = TNSDHDataMgrIF::CreateTEFiber(f);
  if (stored != 0) {
    FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d)->new error code(%d) .\n", "CreateFiberOnOSS Failed to creating fiber",
               static_cast<int>(stored), 184549376);
    // The item keeps the store's own code, while the caller gets the general
    // FIBER_ERR_CACHE_INSERT.
    item.m_ullResult = stored;
    return FIBER_ERR_CACHE_INSERT;
  }
  ScriptPortStateCache* imports = ScriptPortStateCache::Instance();
  if (imports == nullptr) {
    item.m_ullResult = stored;
    return 0xFFFFFFFFFFFFFFFFull;
  }
  // Fibres stored while an import runs are also entered in its port state cache.
  if (imports->IsImportRunning()) imports->AddFiber(f);
  rc = CreateFiberOnNeMgr(item, res.m_srcNe);
  // Edge points are made only between WDM slots of two different NEs, and not when the text
  // contains "nemove". CreateFiberAndNotif2 passes an empty text and flag 1, so there the boards
  // and NEs decide.
  if (rc == 0 && text.find("nemove") == std::string::npos && item.m_ucFlag != 0 &&
      TNFiberAdapter::IsWDMSlot(res.m_srcBoard) && TNFiberAdapter::IsWDMSlot(res.m_snkBoard) &&
      f.m_llSrcNeID != f.m_llSnkNeID) {
    rc = TNFiberAdapter::DefaultCreateEdgePoint(f);
    if (rc != 0) {
      FiberTrace(1, " TNFiberAdapter::DefaultCreateEdgePoint error");
      // Without its edge points the fibre must not remain, so it is deleted again; rc still holds
      // the edge point error.
      DeleteFiber(f, true, 1, "");
    }
  }
  item.m_ullResult = rc;
  return rc;
}

// Fills only what the request left open, and in a fixed order: the ends are looked up first
// because the defaults come from their boards and ports, and verification follows so that it sees
// the completed direction, level and speed.
unsigned int FillFiberInfo(FiberCreateItem& item, SrcSnkResource& res) {
  TELinkweave& f = item.m_fiber;
  std::map<int, int> boardTypes;
  const TESingleReturn found = GetSrcSnkResource(f, res.m_srcNe, res.m_snkNe, res.m_srcBoard, res.m_snkBoard,
                                                 res.m_srcPort, res.m_snkPort, boardTypes);
  item.m_ullResult = found.m_ulResult;
  item.m_strErrText = found.m_strReason;
  if (found.m_ulResult != 0) {
    FiberTraceStep("FillFiberInfo call GetSrcSnkResource error!", static_cast<long>(found.m_ulResult));
    return static_cast<unsigned int>(found.m_ulResult);
  }
  // Direction 0 means not given. A 2 at either port wins over a 3, and anything else gives 1:
  // ports 3 and 2 give 2, ports 3 and 1 give 3, ports 0 and 1 give 1.
  if (f.m_ucDirection == 0) {
    const unsigned char a = res.m_srcPort.m_ucFiberDir, z = res.m_snkPort.m_ucFiberDir;
    f.m_ucDirection = (a == 2 || z == 2) ? 2 : (a == 3 || z == 3) ? 3 : 1;
  }
  // GetSrcSnkResource may already have set the level from logical ports; only a level still at -1
  // is derived here.
  if (f.m_iLevel == -1)
    f.m_iLevel = static_cast<int>(GetFiberLevelByPorts(res.m_srcBoard, res.m_snkBoard, res.m_srcPort, res.m_snkPort));
  if (f.m_strSpeed.empty()) f.m_strSpeed = GetMinPortSpeed(res.m_srcPort, res.m_snkPort);
  const unsigned int rc = VerifyFiberEnds(res, item);
  if (rc != 0) {
    FiberTraceStep("CreateFiberOnOSS call VerifyAll error!", rc);
    item.m_ullResult = rc;
    return rc;
  }
  // Replaced only after VerifyFiberEnds, which therefore still sees the unknown type.
  if (f.m_usType == ns_utilmib::FIBER_TYPE_UNKNOWN) {
    f.m_usType = ns_utilmib::FIBER_TYPE_FIBER;
    FiberTrace(1, "CreateFiberOnOSS call fiber type error!");
  }
  FillFiberLinkState(res, f);
  // A board record with NE id 0 was not filled by the look-up, so the shelf of the request is
  // kept.
  f.m_iSrcShelfID = res.m_srcBoard.m_ulNeID != 0 ? res.m_srcBoard.m_iShelfID : f.m_iSrcShelfID;
  f.m_iSnkShelfID = res.m_snkBoard.m_ulNeID != 0 ? res.m_snkBoard.m_iShelfID : f.m_iSnkShelfID;
  return 0;
}

// A fibre with an id is logged by that id. Otherwise, as after a failed creation, the entry
// identifies it by its two ports and their names.
void WriteCreateFiberLog(unsigned int result, const asnfiber::AsnCreateFiberReq& req,
                         const asnfiber::AsnCreateFiberRsp& rsp, ZetoGnlTask* task) {
  std::string detail;
  GetCreateFiberResultText(result, detail);
  const long long id = static_cast<long long>(rsp.fiber->id);
  // Without a task there is no request message, and the log is written with a null one.
  CmdMSG* msg = task != nullptr ? task->GetCurReqMsg() : nullptr;
  // The token's user, never the one the request names.
  const unsigned int userId = lwcaller::UserOf(lwcaller::Of(task));
  if (id != 0) {
    TEFiberLog log(static_cast<int>(id), req.fiber->name.str());
    log.PrependText(detail + ": ");
    log.WriteOperationLog(msg, userId, result, 0);
    return;
  }
  ns_utilmib::TNCPPortIndex src, snk;
  qcommon::QAsnPortIndex a, z;
  FAsnFiberAZInfo2QAsnPortIndex(*req.fiber->src, a);
  FAsnFiberAZInfo2QAsnPortIndex(*req.fiber->dst, z);
  QAsnPortIndex2TNCPPortIndex(&a, src);
  QAsnPortIndex2TNCPPortIndex(&z, snk);
  TEFiberLog log(src, snk, req.fiber->name.str(), req.fiber->src->portName.str(), req.fiber->dst->portName.str());
  log.PrependText(detail + ": ");
  log.WriteOperationLog(msg, userId, result, 0);
}
