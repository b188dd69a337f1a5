// One fibre's creation, in four layers: the client request with its
// microwave port names and operation log (CreateFiberAndNotif), the
// announcements of a created fibre (CreateFiberAndNotif2), the choice of NM
// and NE creation with its rollback (CreateFiber), and the NM store in a
// creation turn (CreateFiberOnOSS).

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>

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

constexpr unsigned long kSetPortNameCmd = 0x280034;  // 2621492
constexpr unsigned int kNotifyWdmCreated = 68;
constexpr int kLevelWdm = 12289;

bool IsMicrowaveNameLinkage(const asnfiber::AsnFiber& f) { return IsNameLinkageFiber(f); }

// The set-port-info request that names both end ports of a microwave link.
unsigned int SetNEPortName(const qinventoryport::QAsnSetPortInfoReq& req) {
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
  while (cmd->Receive(err, rsp)) {
    const unsigned int r = err != ZETO_SUCCESS ? err : static_cast<unsigned int>(static_cast<long long>(rsp.result));
    if (r != 0) {
      FiberTrace(1, "MicroMaveLinkAssist::SetNEPortName error:%ul", r);
      if (first == 0) first = r;
    }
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

unsigned int SetMicrowavePortNames(const asnfiber::AsnFiber& f) {
  qinventoryport::QAsnSetPortInfoReq req;
  req.attrTemplate->name.GetOrCreate();
  AddPortName(req, *f.src, f.name.str());
  AddPortName(req, *f.dst, f.name.str());
  return SetNEPortName(req);
}

void RestoreMicrowavePortNames(const asnfiber::AsnFiber& f) {
  qinventoryport::QAsnSetPortInfoReq req;
  req.attrTemplate->name.GetOrCreate();
  AddPortName(req, *f.src, f.src->portName.str());
  AddPortName(req, *f.dst, f.dst->portName.str());
  SetNEPortName(req);
}

}  // namespace

namespace {

// The creation turns of the process. A turn first takes its NEs: once none
// is taken by another turn and no turn that came before it waits for one of
// them (so that none waits for ever); then the mutex of the turn that
// verifies. A turn that lets others in gives the mutex up and keeps its NEs
// until it ends; the NEs have a mutex of their own, so that a turn can give
// them back while another verifies (and the verifying one may wait for that
// turn's created event, whose place it holds).
struct CreationTurns {
  std::mutex verifying;
  std::mutex nesMutex;
  std::condition_variable nesFreed;
  std::set<unsigned long> taken;
  std::list<const std::set<unsigned long>*> waiting;
  // Turns that found their NEs or the mutex taken and wait for them.
  size_t blocked = 0;
  std::condition_variable blockedChanged;
};

CreationTurns& Turns() {
  static CreationTurns* turns = new CreationTurns();  // used until the process ends
  return *turns;
}

// Counts a turn into or out of the blocked ones; under nesMutex.
void NoteBlocked(CreationTurns& t, bool blocked) {
  if (blocked)
    ++t.blocked;
  else
    --t.blocked;
  t.blockedChanged.notify_all();
}

bool Meet(const std::set<unsigned long>& a, const std::set<unsigned long>& b) {
  for (unsigned long ne : a)
    if (b.count(ne) != 0) return true;
  return false;
}

}  // namespace

FiberCreationTurn::FiberCreationTurn(std::set<unsigned long> nes) : m_nes(std::move(nes)) {
  CreationTurns& t = Turns();
  {
    std::unique_lock<std::mutex> lock(t.nesMutex);
    auto me = t.waiting.insert(t.waiting.end(), &m_nes);
    auto free = [&] {
      if (Meet(m_nes, t.taken)) return false;
      for (auto it = t.waiting.begin(); it != me; ++it)
        if (Meet(m_nes, **it)) return false;
      return true;
    };
    if (!free()) {
      NoteBlocked(t, true);
      t.nesFreed.wait(lock, free);
      NoteBlocked(t, false);
    }
    t.waiting.erase(me);
    t.taken.insert(m_nes.begin(), m_nes.end());
  }
  // Turns behind this one that share none of its NEs may take theirs now.
  t.nesFreed.notify_all();
  if (!t.verifying.try_lock()) {
    {
      std::lock_guard<std::mutex> lock(t.nesMutex);
      NoteBlocked(t, true);
    }
    t.verifying.lock();
    std::lock_guard<std::mutex> lock(t.nesMutex);
    NoteBlocked(t, false);
  }
  m_holdsMutex = true;
}

bool FiberCreationTurn::AwaitBlocked(size_t n, std::chrono::milliseconds max) {
  CreationTurns& t = Turns();
  std::unique_lock<std::mutex> lock(t.nesMutex);
  return t.blockedChanged.wait_for(lock, max, [&] { return t.blocked == n; });
}

FiberCreationTurn::~FiberCreationTurn() {
  CreationTurns& t = Turns();
  if (m_holdsMutex) t.verifying.unlock();
  {
    std::lock_guard<std::mutex> lock(t.nesMutex);
    for (unsigned long ne : m_nes) t.taken.erase(ne);
  }
  t.nesFreed.notify_all();
}

void FiberCreationTurn::LetOthersIn() {
  if (!m_holdsMutex) return;
  m_holdsMutex = false;
  Turns().verifying.unlock();
}

void FiberCreationTurn::AddNesOf(const TELinkweave& fiber, std::set<unsigned long>& nes) {
  for (long id : {fiber.m_llSrcNeID, fiber.m_llSnkNeID, fiber.m_llSrcOneID, fiber.m_llSnkOneID})
    if (id != 0) nes.insert(static_cast<unsigned long>(id));
}

void CreateFiberAndNotif(asnfiber::AsnCreateFiberReq& req, asnfiber::AsnCreateFiberRsp& rsp, ZetoGnlTask* task,
                         TELinkweave& out, bool notify) {
  TNAdapterGuard adapter;
  unsigned int result = 0;
  if (IsMicrowaveNameLinkage(*req.fiber)) {
    result = SetMicrowavePortNames(*req.fiber);
    if (result != 0) {
      VUDO_util::CfgFillRspRslt(result, *rsp.result);
    } else {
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
                                    ZetoGnlTask* task, TELinkweave& out, bool notify, const std::string& uniqueId) {
  ZetoCommonDBUtility* users = ZetoCommonDBUtility::Instance();
  if (users == nullptr || TENetNotifyMgr::Instance() == nullptr) return TESingleReturn();
  FiberCreateItem item;
  AsnFiber2LinkweaveForCreate(req.fiber.get(), item.m_fiber);
  item.m_uiOperateOn = FIBER_OPERATE_ON_NM;
  item.m_ucFlag = 1;
  // The builder is the caller's user (none for a server process).
  const lwcaller::Caller caller = lwcaller::Of(task);
  if (caller.kind == lwcaller::CallerKind::kUser) {
    char name[256] = {0};
    users->ZetoGetUserName(caller.userId, name, sizeof name);
    item.m_fiber.m_strBuildUser = name;
    if (item.m_fiber.m_strMaintainUser.empty()) item.m_fiber.m_strMaintainUser = name;
  }
  item.m_fiber.m_strUniqueID = uniqueId;
  item.m_uiOperateOn = static_cast<uint32_t>(static_cast<long long>(req.operateOn));
  if (req.taskFlag) item.m_strTaskFlag = (*req.taskFlag).str();

  const TESingleReturn ret = CreateFiber(item, "");
  VUDO_util::CfgFillSingleReturn(ret, *rsp.result);
  rsp.fakeID = static_cast<long long>(req.fiber->id);
  rsp.fiber->name = req.fiber->name.str();
  rsp.fiber->id = 0;
  if (ret.m_ulResult != 0) {
    FiberTraceStep("CreateFiberAndNotif2 CreateFiber FAILED.", static_cast<long>(ret.m_ulResult));
    return ret;
  }
  if (item.m_uiOperateOn == FIBER_OPERATE_ON_NONE) return TESingleReturn();

  std::list<TELinkweave> list{item.m_fiber};
  const TELinkweave& f = item.m_fiber;
  if (notify)
    TNFiberAdapter::SendCreateFiberRelEvent(list, item.m_strTaskFlag, static_cast<int>(lwcaller::UserOf(caller)));
  out = f;
  if (f.m_usType != ns_utilmib::FIBER_TYPE_VIRTUAL && f.m_usType != ns_utilmib::FIBER_TYPE_STATIC &&
      (f.m_llSrcOneID == 0 || f.m_llSrcOneID != f.m_llSnkOneID)) {
    const unsigned int rc = TNFiberAdapter::SendCreatedFibersToTopo(list, 90);
    if (rc != 0) {
      FiberTrace(1, "TNFiberAdapter::SendCreateFiberToTopo FAILED error:%d.", static_cast<int>(rc));
      VUDO_util::CfgFillRspRslt(FIBER_ERR_TOPO_SEND, *rsp.result);
      VUDO_util::CfgFillRspRslt(FIBER_ERR_TOPO_SEND, *rsp.retSendTopo);
    }
  }
  const std::list<int> ids{f.m_iFiberID};
  TENetNotifyMgr::Instance()->Notify(FIBER_NOTIFY_CREATED, ids);
  if (f.m_iLevel == kLevelWdm) TENetNotifyMgr::Instance()->Notify(kNotifyWdmCreated, ids);
  TNFiberToClient::SendCreateFiberNty(list);
  SendFiberChangeEvent(list, 1);
  Linkweave2AsnFiberForCreate(f, *rsp.fiber);
  return TESingleReturn();
}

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
      const int id = f.m_iFiberID;
      const uint64_t rc = CreateFiberOnOSS(item, text);
      if (rc != 0) return TESingleReturn(rc);
      ScriptPortStateCache* imports = ScriptPortStateCache::Instance();
      if (imports == nullptr || imports->IsImportRunning()) return TESingleReturn();
      const TESingleReturn ne = CreateFiberOnNE(f.GetSrcPort(), f.GetSnkPort());
      if (ne.m_ulResult != 0) {
        FiberTraceStep("CreateFiber CreateFiberOnNE failed. rollback.", static_cast<long>(ne.m_ulResult));
        DeleteFiberOnNM(f, 0, false, "");
        DeleteFiberOnNE(f.GetSrcPort(), f.GetSnkPort());
        f.m_iFiberID = id;
        return ne;
      }
      return TESingleReturn();
    }
    default:
      return TESingleReturn(CreateFiberOnOSS(item, text));
  }
}

uint64_t CreateFiberOnOSS(FiberCreateItem& item, const std::string& text) {
  VUDO_util::TESimpleTimeGuard timer("Create Fiber on OSS:");
  SrcSnkResource res;
  uint64_t rc = FillFiberEnds(item, res);
  if (rc != 0) return rc;
  // The verification sees every fibre stored before on the fibre's NEs, and
  // no other creation stores on them between it and this store.
  std::set<unsigned long> nes;
  FiberCreationTurn::AddNesOf(item.m_fiber, nes);
  FiberCreationTurn turn(std::move(nes));
  rc = VerifyFiberInfo(item, res);
  if (rc != 0) return rc;
  TELinkweave& f = item.m_fiber;
  const uint32_t stored = TNSDHDataMgrIF::CreateTEFiber(f);
  if (stored != 0) {
    FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d)->new error code(%d) .\n", "CreateFiberOnOSS Failed to creating fiber",
               static_cast<int>(stored), 184549376);
    item.m_ullResult = stored;
    return FIBER_ERR_CACHE_INSERT;
  }
  ScriptPortStateCache* imports = ScriptPortStateCache::Instance();
  if (imports == nullptr) {
    item.m_ullResult = stored;
    return 0xFFFFFFFFFFFFFFFFull;
  }
  if (imports->IsImportRunning()) imports->AddFiber(f);
  rc = CreateFiberOnNeMgr(item, res.m_srcNe);
  if (rc == 0 && text.find("nemove") == std::string::npos && item.m_ucFlag != 0 &&
      TNFiberAdapter::IsWDMSlot(res.m_srcBoard) && TNFiberAdapter::IsWDMSlot(res.m_snkBoard) &&
      f.m_llSrcNeID != f.m_llSnkNeID) {
    rc = TNFiberAdapter::DefaultCreateEdgePoint(f);
    if (rc != 0) {
      FiberTrace(1, " TNFiberAdapter::DefaultCreateEdgePoint error");
      DeleteFiber(f, true, 1, "");
    }
  }
  item.m_ullResult = rc;
  return rc;
}

unsigned int FillFiberInfo(FiberCreateItem& item, SrcSnkResource& res) {
  const unsigned int rc = FillFiberEnds(item, res);
  return rc != 0 ? rc : VerifyFiberInfo(item, res);
}

unsigned int FillFiberEnds(FiberCreateItem& item, SrcSnkResource& res) {
  TELinkweave& f = item.m_fiber;
  res.m_haveVirtualTypes = false;
  std::map<int, int> boardTypes;
  const TESingleReturn found = GetSrcSnkResource(f, res.m_srcNe, res.m_snkNe, res.m_srcBoard, res.m_snkBoard,
                                                 res.m_srcPort, res.m_snkPort, boardTypes);
  item.m_ullResult = found.m_ulResult;
  item.m_strErrText = found.m_strReason;
  if (found.m_ulResult != 0) {
    FiberTraceStep("FillFiberInfo call GetSrcSnkResource error!", static_cast<long>(found.m_ulResult));
    return static_cast<unsigned int>(found.m_ulResult);
  }
  if (f.m_ucDirection == 0) {
    const unsigned char a = res.m_srcPort.m_ucFiberDir, z = res.m_snkPort.m_ucFiberDir;
    f.m_ucDirection = (a == 2 || z == 2) ? 2 : (a == 3 || z == 3) ? 3 : 1;
  }
  if (f.m_iLevel == -1)
    f.m_iLevel = static_cast<int>(GetFiberLevelByPorts(res.m_srcBoard, res.m_snkBoard, res.m_srcPort, res.m_snkPort));
  if (f.m_strSpeed.empty()) f.m_strSpeed = GetMinPortSpeed(res.m_srcPort, res.m_snkPort);
  // The link state reads only the ports' states, never the other fibres.
  FillFiberLinkState(res, f);
  // The virtual NE types of this fibre's verification, read with its ends:
  // the verification runs in the creation turn, which waits on no database.
  res.m_virtualTypes.clear();
  res.m_virtualTypesRead = TNFiberDBAccess::GetVirtualNeType(res.m_virtualTypes) == 0;
  res.m_haveVirtualTypes = true;
  return 0;
}

unsigned int VerifyFiberInfo(FiberCreateItem& item, SrcSnkResource& res) {
  TELinkweave& f = item.m_fiber;
  const VirtualNeTypesOf types(res);
  const unsigned int rc = VerifyFiberEnds(res, item);
  if (rc != 0) {
    FiberTraceStep("CreateFiberOnOSS call VerifyAll error!", rc);
    item.m_ullResult = rc;
    return rc;
  }
  if (f.m_usType == ns_utilmib::FIBER_TYPE_UNKNOWN) {
    f.m_usType = ns_utilmib::FIBER_TYPE_FIBER;
    FiberTrace(1, "CreateFiberOnOSS call fiber type error!");
  }
  f.m_iSrcShelfID = res.m_srcBoard.m_ulNeID != 0 ? res.m_srcBoard.m_iShelfID : f.m_iSrcShelfID;
  f.m_iSnkShelfID = res.m_snkBoard.m_ulNeID != 0 ? res.m_snkBoard.m_iShelfID : f.m_iSnkShelfID;
  return 0;
}

void WriteCreateFiberLog(unsigned int result, const asnfiber::AsnCreateFiberReq& req,
                         const asnfiber::AsnCreateFiberRsp& rsp, ZetoGnlTask* task) {
  std::string detail;
  GetCreateFiberResultText(result, detail);
  const long long id = static_cast<long long>(rsp.fiber->id);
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
