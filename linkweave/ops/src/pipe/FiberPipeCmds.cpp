// The fibre pipe commands: create (11534902), change (11534903), delete
// (11534904), filter (11534905), get in four modes (11534906), add fibres to
// or remove them from pipes (11534907), and every pipe with its fibres for
// other management systems (11534908).
//
// Every client command needs a valid token and the user's right; the
// changes write one operation log each and report to the resource service
// (which never changes their result). Fibres are listed only as far as the
// token's user may see them.
#include <algorithm>
#include <ctime>

#include "AsnFiberPipe.h"
#include "AsnFiberRecord.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberConvert.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberJumper.h"
#include "FiberListUtil.h"
#include "FiberOperLog.h"
#include "FiberPipe.h"
#include "FiberRights.h"
#include "FiberTextConv.h"
#include "FiberToClient.h"
#include "OnAsnCmdRecvLog.h"
#include "StrUID.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOCfgReturn.h"
#include "VUDOTrace.h"
#include "ZetoTask.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

using ns_utilmib::TELinkweave;

namespace {

const CmdMSG* CurrentMsg(ZetoGnlTask* task) { return task != nullptr ? task->GetCurReqMsg() : nullptr; }

// The right check of a pipe command and the caller check: 0, or the right
// check's code (0x42000042 when the task serves no request, 0x42005079 when
// refused). The caller check refuses with the right check's code what that
// check lets pass: a client message without a token, a token that does not
// verify. `user` is the user the logs name: the one the request names when a
// server process sends it, else the token's (a client cannot have another
// user named); `server` whether the caller is a server process (no token's
// user).
uint32_t CheckCaller(ZetoGnlTask* task, long long requestUser, uint32_t& user, bool* server = nullptr) {
  lwcaller::Caller caller;
  const uint32_t rc = lwcaller::CheckRight(task, &caller);
  user = lwcaller::LogUserOf(caller, requestUser);
  if (server != nullptr) *server = caller.kind == lwcaller::CallerKind::kServer;
  return rc;
}

void WriteLog(const std::string& object, ZetoGnlTask* task, uint32_t user, uint32_t result) {
  TEFiberLog log(object);
  log.WriteOperationLog(CurrentMsg(task), user, result, 0);
}

std::string Lang(const char* key) { return FiberLangRes::GetResStr(key); }

void AppendFiber(int id, asnfiber::AsnFiberList& list) {
  asnfiber::AsnFiber fiber;
  if (tnfiberutil::FiberInfo2AsnFiber(id, fiber, &Linkweave2AsnFiber) == 0) list.Append(fiber);
}

bool Visible(uint32_t user, int fiberID) {
  std::vector<int> ids{fiberID};
  FilterFiberByUserRight(user, ids);
  return !ids.empty();
}

void FillPortIndex(const TELinkweave& f, bool src, qcommon::QAsnPortIndex& p) {
  p.oneID = static_cast<long long>(src ? f.m_llSrcOneID : f.m_llSnkOneID);
  p.neID = static_cast<long long>(src ? f.m_llSrcNeID : f.m_llSnkNeID);
  const int shelf = src ? f.m_iSrcShelfID : f.m_iSnkShelfID;
  if (shelf != -1) p.shelfID.reset(new AsnTinyInt(shelf));
  p.slotID = static_cast<long long>(src ? f.m_llSrcSlotID : f.m_llSnkSlotID);
  p.subSlotID.reset(new AsnTinyInt(src ? f.m_iSrcSubSlotID : f.m_iSnkSubSlotID));
  p.portID = static_cast<long long>(src ? f.m_llSrcPortID : f.m_llSnkPortID);
}

// An early stop: the code goes into the result's retCode, nothing else.
void StopWith(AsnSingleReturn& result, uint32_t code) {
  *EnsureOptAsnInt(result.retCode) = static_cast<long long>(static_cast<int>(code));
}

void AddAttr(qcommon::QAsnNVSList& list, const char* name, const std::string& value) {
  qcommon::QAsnNameAndValueString* nv = list.Append();
  nv->name = name;
  nv->value = value;
}

}  // namespace

void OnCreateFiberPipe(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnCreateFiberPipeReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnCreateFiberPipeRsp*>(rspPtr);
  if (req == nullptr || rsp == nullptr) return;
  InitOptAsnInt(rsp->result->retCode);
  uint32_t user = 0;
  uint32_t rc = CheckCaller(task, req->userId.Value(), user);
  if (rc != 0) {
    StopWith(*rsp->result, rc);
    return;
  }
  TEFiberPipe pipe;
  pipe.m_strName = req->name.str();
  pipe.m_strBuildUser = req->buildPerson.str();
  pipe.m_strMemo = req->memo.str();
  pipe.m_iFiberCnt = static_cast<int>(req->fiberCnt.Value());
  pipe.m_iBuildTime = static_cast<int>(std::time(nullptr));
  rc = TEFiberPipeMgr::Instance()->CreatePipe(pipe);
  VUDO_util::CfgFillRspRslt(rc, *rsp->result);
  if (rc == 0) {
    TEFiberPipe2AsnFiberPipe(*rsp->fiberPipe, pipe);
    FiberPipeReport report;
    report.SendFiberPipeAddEvent({pipe});
  }
  WriteLog(Lang("FIBERPIPE_NAME_RES") + pipe.m_strName, task, user, rc);
}

void OnModifyFiberPipe(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnModifFiberPipeReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnModifFiberPipeRsp*>(rspPtr);
  if (req == nullptr || rsp == nullptr) return;
  InitOptAsnInt(rsp->result->retCode);
  uint32_t user = 0;
  uint32_t rc = CheckCaller(task, req->userId.Value(), user);
  if (rc != 0) {
    StopWith(*rsp->result, rc);
    return;
  }
  uint32_t result = 0;
  std::string names;
  std::vector<TEFiberPipe> changed;
  for (const asnfiber::AsnFiberPipe& msg : req->pipeIdList) {
    TEFiberPipe pipe;
    AsnFiberPipe2TEFiberPipe(msg, pipe);
    rc = TEFiberPipeMgr::Instance()->ModifyPipe(pipe);
    if (rc != 0) {
      asnfiber::AsnModifPipeRet* failed = rsp->failIDList.Append();
      failed->pipeid = pipe.m_iPipeId;
      failed->name = pipe.m_strName;
      std::vector<TEFiberPipe> stored;
      std::vector<TELinkweave> fibers;
      if (TEFiberPipeMgr::Instance()->GetPipeAndFiber(pipe.m_iPipeId, stored, fibers, true) == 0 && !stored.empty())
        failed->name = stored.front().m_strName;
      VUDO_util::CfgFillRspRslt(rc, *failed->errCode);
      result = rc;
      continue;
    }
    changed.push_back(pipe);
    names += (names.empty() ? "" : ", ") + pipe.m_strName;
  }
  FiberPipeReport report;
  report.SendFiberPipeUpdateEvent(changed);
  VUDO_util::CfgFillRspRslt(result, *rsp->result);
  WriteLog(Lang("FIBERPIPE_NAME_RES") + names, task, user, result);
}

void OnDeleteFiberPipe(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnDeleteFiberPipeReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnDeleteFiberPipeRsp*>(rspPtr);
  if (req == nullptr || rsp == nullptr) return;
  InitOptAsnInt(rsp->result->retCode);
  uint32_t user = 0;
  uint32_t rc = CheckCaller(task, req->userId.Value(), user);
  if (rc != 0) {
    StopWith(*rsp->result, rc);
    return;
  }
  std::list<int> ids;
  std::set<int> fibers;
  std::string names;
  for (const AsnInt& i : req->deleteIDList) {
    const int id = static_cast<int>(i.Value());
    ids.push_back(id);
    GetFiberIdByPipeId(id, fibers);
    std::vector<TEFiberPipe> stored;
    std::vector<TELinkweave> unused;
    if (TEFiberPipeMgr::Instance()->GetPipeAndFiber(id, stored, unused, true) == 0 && !stored.empty())
      names += stored.front().m_strName + " ";
    else
      names += std::to_string(id) + " ";
  }
  rc = ids.empty() ? 0 : TEFiberPipeMgr::Instance()->DeletePipes(ids);
  if (rc == 0) {
    FiberPipeReport report;
    report.SendFiberPipeDeleteEvent(std::vector<int>(ids.begin(), ids.end()));
    SendFiberPipeRelToODRS(report, std::vector<int>(fibers.begin(), fibers.end()));
  }
  VUDO_util::CfgFillRspRslt(rc, *rsp->result);
  WriteLog(Lang("FIBERPIPE_NAME_RES") + names, task, user, rc);
}

void OnFilterFiberPipe(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11534905);
  auto* req = dynamic_cast<asnfiber::AsnFilterFiberPipeReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnGetFiberPipeRsp*>(rspPtr);
  if (req == nullptr || rsp == nullptr) return;
  if (req->filterPipe.get() == nullptr) {
    VUDO_util::CfgFillRspRslt(FIBER_ERR_NO_INVENT_ACCESS, *rsp->result);
    return;
  }
  uint32_t user = 0;
  bool server = false;
  uint32_t rc = CheckCaller(task, req->userId.Value(), user, &server);
  if (rc != 0) {
    StopWith(*rsp->result, rc);
    return;
  }
  // The fibres listed are those of the token's user: without one the
  // response stays as it is.
  if (server) return;
  TEFiberPipeFilter filter;
  AsnFilterPipe2TEFiberPipeFilter(*req->filterPipe, filter);
  PipeFiberMap pipes;
  rc = TEFiberPipeMgr::Instance()->FilterPipeAndFiber(filter, pipes);
  GetFiberPipeByDomain(pipes, user);
  if (rc == 0) {
    for (const auto& e : pipes) {
      asnfiber::AsnPipeRelFiber* rel = rsp->fiberPipeLst.Append();
      TEFiberPipe2AsnFiberPipe(*rel->pipeInfo, e.first);
      for (const TELinkweave& f : e.second) AppendFiber(f.m_iFiberID, rel->listFiber);
    }
  }
  VUDO_util::CfgFillRspRslt(rc, *rsp->result);
}

void OnGetFiberPipe(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnGetFiberPipeReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnGetFiberPipeRsp*>(rspPtr);
  if (req == nullptr || rsp == nullptr) return;
  VUDO_util::AsnTrace(req);
  uint32_t user = 0;
  bool server = false;
  uint32_t rc = CheckCaller(task, req->userId.Value(), user, &server);
  if (rc != 0) {
    StopWith(*rsp->result, rc);
    return;
  }
  if (server) return;  // no token's user: the response stays as it is
  TEFiberPipeMgr* mgr = TEFiberPipeMgr::Instance();
  const int id = static_cast<int>(req->pipeID.Value());
  uint32_t result = 0;
  switch (req->staus.Value()) {
    case 0: {  // every pipe with its fibres
      PipeFiberMap pipes;
      result = mgr->GetAllPipeAndFiber(pipes, true);
      GetFiberPipeByDomain(pipes, user);
      if (result != 0) break;
      std::list<TELinkweave> all;
      for (const auto& e : pipes) all.insert(all.end(), e.second.begin(), e.second.end());
      all.sort();
      all.unique();
      asnfiber::AsnFiberList converted;
      TNFiberUtil::FiberInfoList2AsnFiberList(all, converted);
      for (const auto& e : pipes) {
        asnfiber::AsnPipeRelFiber* rel = rsp->fiberPipeLst.Append();
        TEFiberPipe2AsnFiberPipe(*rel->pipeInfo, e.first);
        for (const TELinkweave& f : e.second)
          for (const asnfiber::AsnFiber& a : converted)
            if (a.id.Value() == f.m_iFiberID) rel->listFiber.Append(a);
      }
      break;
    }
    case 1: {  // one pipe with its fibres
      std::vector<TEFiberPipe> found;
      std::list<TELinkweave> fibers;
      result = mgr->GetPipeAndFiber(id, found, fibers, true);
      PipeFiberListMap pipes;
      if (!found.empty()) pipes[found.front()] = fibers;
      FilterPipeFiberListByDomain(pipes, user);
      if (result != 0) break;
      asnfiber::AsnPipeRelFiber* rel = rsp->fiberPipeLst.Append();
      if (!pipes.empty()) {
        TEFiberPipe2AsnFiberPipe(*rel->pipeInfo, pipes.begin()->first);
        TNFiberUtil::FiberInfoList2AsnFiberList(pipes.begin()->second, rel->listFiber);
      }
      break;
    }
    case 2: {  // the pipes holding a fibre the user may see
      std::vector<TEFiberPipe> found;
      std::vector<TELinkweave> unused;
      result = mgr->GetPipeAndFiber(id, found, unused, false);
      if (result != 0) break;
      if (!Visible(user, id)) break;
      for (const TEFiberPipe& p : found) {
        asnfiber::AsnPipeRelFiber* rel = rsp->fiberPipeLst.Append();
        TEFiberPipe2AsnFiberPipe(*rel->pipeInfo, p);
        std::vector<TEFiberPipe> self;
        std::vector<TELinkweave> fibers;
        if (mgr->GetPipeAndFiber(p.m_iPipeId, self, fibers, true) != 0) continue;
        std::vector<int> ids;
        for (const TELinkweave& f : fibers) ids.push_back(f.m_iFiberID);
        FilterFiberByUserRight(user, ids);
        for (int fiber : ids) AppendFiber(fiber, rel->listFiber);
      }
      break;
    }
    case 3: {  // the pipes alone
      std::vector<TEFiberPipe> all;
      result = mgr->GetAllPipes(all);
      if (result != 0) break;
      for (const TEFiberPipe& p : all) TEFiberPipe2AsnFiberPipe(*rsp->fiberPipeLst.Append()->pipeInfo, p);
      break;
    }
    default:
      break;
  }
  VUDO_util::CfgFillRspRslt(result, *rsp->result);
}

void OnAddOrRemovePipeFiber(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnAddOrRemoveFiberReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnAddOrRemoveFiberRsp*>(rspPtr);
  if (req == nullptr || rsp == nullptr) return;
  InitOptAsnInt(rsp->result->retCode);
  uint32_t user = 0;
  uint32_t rc = CheckCaller(task, req->userId.Value(), user);
  if (rc != 0) {
    StopWith(*rsp->result, rc);
    return;
  }
  std::list<int> pipeIds, fiberIds;
  for (const AsnInt& i : req->fiberpipeIdList) pipeIds.push_back(static_cast<int>(i.Value()));
  for (const AsnInt& i : req->fiberIdList) fiberIds.push_back(static_cast<int>(i.Value()));
  std::list<TELinkweave> fibers;
  const std::list<int> askedPipes = pipeIds, askedFibers = fiberIds;
  const int exist = CheckFiberOrPipeExist(pipeIds, fiberIds, fibers, *rsp->result);
  if (exist != 0) {
    FiberTrace(1, "CheckFiberOrPipeExist error:%d.", exist);
    return;
  }
  // The lists keep the request's order (the first pipe is the one a removal
  // names), narrowed to what exists, each id once.
  auto keepOrder = [](const std::list<int>& asked, std::list<int>& found) {
    const std::set<int> exists(found.begin(), found.end());
    std::set<int> seen;
    found.clear();
    for (int id : asked)
      if (exists.count(id) != 0 && seen.insert(id).second) found.push_back(id);
  };
  keepOrder(askedPipes, pipeIds);
  keepOrder(askedFibers, fiberIds);
  // The NEs of the fibres' ends (the managed-NE split of the request's
  // token): the split's code when it fails, 0x42005079 when fewer are managed
  // than asked for.
  rc = lwcaller::ManagesAll(lwcaller::EndsOf(fibers));
  if (rc != 0) {
    StopWith(*rsp->result, rc);
    return;
  }
  const bool remove = req->staus.Value() != 0;
  std::string object;
  rc = 0;
  if (remove) {
    // The client removes fibres from one pipe at a time: the first existing one.
    rc = TEFiberPipeMgr::Instance()->RemoveFiberFromPipe(pipeIds.front(), fiberIds);
    object = Lang("FIBERPIPE_REMOVE_FIBER");
  } else if (!pipeIds.empty() && !fiberIds.empty()) {
    rc = TEFiberPipeMgr::Instance()->AddFiber2Pipe(pipeIds, fiberIds);
    object = Lang("FIBERPIPE_ADD_FIBER");
  }
  if (rc == 0 && !fiberIds.empty()) {
    FiberPipeReport report;
    const std::vector<int> fiberList(fiberIds.begin(), fiberIds.end());
    SendFiberPipeRelToODRS(report, fiberList);
    // Only the relations that changed are reported deleted.
    if (remove)
      report.SendSrlgLinkDeleteEvent({pipeIds.front()}, fiberList);
    else
      report.SendSrlgLinkAddEvent(std::vector<int>(pipeIds.begin(), pipeIds.end()), fiberList);
  }
  for (int pipe : pipeIds) {
    std::vector<TEFiberPipe> stored;
    std::vector<TELinkweave> held;
    if (TEFiberPipeMgr::Instance()->GetPipeAndFiber(pipe, stored, held, true) != 0) continue;
    *rsp->fiberCnt.Append() = static_cast<long long>(held.size());
    *rsp->fiberpipeIdList.Append() = pipe;
  }
  VUDO_util::CfgFillRspRslt(rc, *rsp->result);
  WriteLog(object, task, user, rc);
}

void OnGetAllDuckInfo(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnGetAllDuckInfoReq*>(reqPtr);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetAllDuckInfoRsp*>(rspPtr);
  if (req == nullptr || rsp == nullptr) return;
  VUDO_util::AsnTrace(req);
  // Other management systems ask from server processes, which may name the
  // user whose fibres are listed (-1: every fibre); a client's user is the
  // token's, and needs the command's right.
  lwcaller::Caller caller;
  const uint32_t right = lwcaller::Check(task, lwcaller::CallerNeed::kRight, {}, lwcaller::kRefused, &caller);
  if (right != 0) {
    VUDO_util::CfgFillRspRslt(right, *rsp->result);
    return;
  }
  PipeFiberMap pipes;
  const uint32_t rc = TEFiberPipeMgr::Instance()->GetAllPipeAndFiber(pipes, true);
  if (caller.kind == lwcaller::CallerKind::kUser)
    GetFiberPipeByDomain(pipes, caller.userId);
  else if (req->userID.Value() != -1)
    GetFiberPipeByDomain(pipes, static_cast<uint32_t>(req->userID.Value()));
  if (req->duckIDList.get() != nullptr) {
    std::set<long long> wanted;
    for (const AsnTinyInt& i : *req->duckIDList) wanted.insert(i.Value());
    for (auto it = pipes.begin(); it != pipes.end();)
      it = wanted.count(it->first.m_iPipeId) != 0 ? std::next(it) : pipes.erase(it);
  }
  if (rc == 0) {
    for (const auto& e : pipes) {
      const TEFiberPipe& p = e.first;
      qinventoryfiber::QAsnDuckInfo* duck = rsp->duckInfoList.Append();
      duck->duckID = p.m_iPipeId;
      *duck->duckName.GetOrCreate() = p.m_strName;
      qcommon::QAsnNVSList& attrs = *duck->poExAttrList.GetOrCreate();
      AddAttr(attrs, "cMemo", p.m_strMemo);
      AddAttr(attrs, "cBuildUser", p.m_strBuildUser);
      AddAttr(attrs, "cBuildtime", std::to_string(p.m_iBuildTime));
      AddAttr(attrs, "cUniqueId", p.m_strUniqueId);
      AddAttr(attrs, "cFiberCnt", std::to_string(p.m_iFiberCnt));
      for (const TELinkweave& f : e.second) {
        qinventoryfiber::QAsnFiberInfo* info = duck->fiberList.Append();
        info->fiberUniqueID = f.m_strUniqueID;
        info->name = f.m_strName;
        info->level.reset(new AsnTinyInt(f.m_iLevel));
        info->direction = f.m_ucDirection;
        FillPortIndex(f, true, *info->srcPort);
        FillPortIndex(f, false, *info->snkPort);
        FillUniResID(f.m_strSrcFDN, f.m_llSrcNeID, *info->poSrcPortFDN.GetOrCreate());
        FillUniResID(f.m_strSnkFDN, f.m_llSnkNeID, *info->poSnkPortFDN.GetOrCreate());
        info->weight.reset(new AsnTinyInt(f.m_iWeight));
      }
    }
  }
  VUDO_util::CfgFillRspRslt(rc, *rsp->result);
  VUDO_util::AsnTrace(rsp);
}
