// Frame start-up, the frame commands and the trap-server queries.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cstring>

#include "AsnInt.h"
#include "CProcID.h"
#include "FrameTaskMgr.h"
#include "MantlePaths.h"
#include "MsgTrace.h"
#include "PlinthProcess.h"
#include "PlinthTrap.h"
#include "RestGroup.h"
#include "SynSendMsg.h"
#include "TEEventMgr.h"
#include "TrapServer.h"
#include "ZetoTask.h"

namespace Plinth {
namespace {

const unsigned long kForceRelease = 9900001;
const unsigned long kMasterNode = 4193182;
const unsigned long kFrameUpEvent = 0x1000C;

SMsgTarget FaultTarget() {
  SMsgTarget t;
  t.procType = FAULT_PROC_TYPE;
  t.procHandle = 0;
  t.taskMgrId = FAULT_TASKMGR_ID;
  t.taskId = 0;
  return t;
}

bool BelongsToThisNode(const AsnTrapServerState& s) {
  const AsnTrapServerStruct* srv = s.sTrapServer.get();
  if (srv->lDefaultFlag.Value() != 0) return IsLocalIP(srv->strServerIP.str());
  return IsMasterNode();
}

void ForceReleaseHandler(AsnType*, AsnType*, ZetoGnlTask*) {
  msgdetail::Trace("Force release connection start");
  msgdetail::Trace("Force release connection end");
}

void MasterNodeHandler(AsnType*, AsnType* rsp, ZetoGnlTask*) {
  if (AsnInt* out = dynamic_cast<AsnInt*>(rsp)) out->Set(IsMasterNode() ? 0 : 1);
}

void TrapServerHandler(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  auto* request = dynamic_cast<AsnCltToSvrGetTrapServerReq*>(req);
  auto* response = dynamic_cast<AsnCltToSvrGetTrapServerResp*>(rsp);
  if (!request || !response) return;
  int rc = SynSendMsg(FaultTarget(), CMD_GET_TRAP_SERVER, *request, response, 60);
  if (rc != 0) {
    msgdetail::Trace(
        "[GetRemoteTrapServer] send message to target process failure, procType = %ld, procHandle = %ld, iRet = %d",
        static_cast<long>(FAULT_PROC_TYPE), 0L, rc);
    return;
  }
  if (response->errorCode->lError.Value() != 0) {
    msgdetail::Trace("[GetRemoteTrapServer] Error from FaultDm is %d.", static_cast<int>(response->errorCode->lError.Value()));
    return;
  }
  AsnTrapServerStateLst& lst = response->lstTrapServerState;
  msgdetail::Trace("[GetRemoteTrapServer] The count of fault's Response trap server is %d", static_cast<int>(lst.Count()));
  if (!ns_mantlekit::IsCloudNode()) {
    AsnTrapServerStateLst kept;
    for (AsnTrapServerState& s : lst)
      if (BelongsToThisNode(s)) kept.Append(s);
    lst.Clear();
    for (AsnTrapServerState& s : kept) lst.Append(s);
  }
  msgdetail::Trace("[GetRemoteTrapServer] The count of Response trap server is %d", static_cast<int>(lst.Count()));
}

AsnType* NewTrapReq() { return new AsnCltToSvrGetTrapServerReq(); }
AsnType* NewTrapRsp() { return new AsnCltToSvrGetTrapServerResp(); }
AsnType* NewInt() { return new AsnInt(); }

// The frame commands every process that loads the library serves.
TModel_RegisterCmd g_forceRelease(kForceRelease, nullptr, nullptr, 200, CreateZetoGnlTask, ForceReleaseHandler, false);
TModel_RegisterCmd g_trapServer(CMD_GET_REMOTE_TRAP_SERVER, NewTrapReq, NewTrapRsp, 200, CreateZetoGnlTask,
                                TrapServerHandler, false);
TModel_RegisterCmd g_masterNode(kMasterNode, NewInt, NewInt, 200, CreateZetoGnlTask, MasterNodeHandler, false);

}  // namespace

unsigned int DoTrapServerResult(std::list<TrapServerState>& out, AsnCltToSvrGetTrapServerResp& rsp, bool localOnly) {
  if (rsp.errorCode->lError.Value() != 0) {
    msgdetail::Trace("[DoTrapServerResult] Error from FaultDm is %d.", static_cast<int>(rsp.errorCode->lError.Value()));
    return static_cast<unsigned int>(rsp.errorCode->lError.Value());
  }
  bool filter = localOnly && rsp.lstTrapServerState.Count() > 1;
  for (AsnTrapServerState& st : rsp.lstTrapServerState) {
    AsnTrapServerState* s = &st;
    if (filter && !BelongsToThisNode(*s)) continue;
    const AsnTrapServerStruct& srv = *s->sTrapServer.get();
    TrapServerState t;
    t.almAgentId = static_cast<unsigned int>(srv.lAlmAgentID.Value());
    t.almAgentName = srv.strAlmAgentName.str();
    t.serverId = static_cast<unsigned int>(srv.lServerID.Value());
    t.serverName = srv.strServerName.str();
    t.serverIP = srv.strServerIP.str();
    t.udpPort = static_cast<unsigned int>(srv.lServerUdpPort.Value());
    t.notes = srv.strServerNotes.str();
    t.defaultFlag = static_cast<unsigned int>(srv.lDefaultFlag.Value());
    t.runFlag = static_cast<unsigned int>(srv.lRunFlag.Value());
    if (srv.lListenPort) t.listenPort = static_cast<unsigned int>(srv.lListenPort.get()->Value());
    t.state = static_cast<unsigned int>(s->lState.Value());
    for (AsnTrapServerConnState& cr : s->lstTrapServerConnState) {
      AsnTrapServerConnState* c = &cr;
      TrapServerConnState cs;
      cs.localProcId = static_cast<unsigned int>(c->sConnID->iLocalProcID.Value());
      cs.remoteProcId = static_cast<unsigned int>(c->sConnID->iRemoteProcID.Value());
      cs.trapReceiverId = static_cast<unsigned int>(c->sConnID->iTrapReceiverID.Value());
      cs.regConnOK = static_cast<unsigned int>(c->sConnID->bRegConnOK.Value());
      cs.remoteProcIP = c->sConnID->strRemoteProcIP.str();
      cs.remoteListenPort = static_cast<unsigned int>(c->sConnID->iRemoteLstPort.Value());
      cs.queueFullFlag = static_cast<unsigned int>(c->iQueueFullFlag.Value());
      t.connStates.push_back(cs);
    }
    out.push_back(t);
  }
  msgdetail::Trace("[DoTrapServerResult] The count of trap server is %d", static_cast<int>(out.size()));
  return 0;
}

unsigned int GetLocalTrapServer(std::list<TrapServerState>& out) {
  AsnCltToSvrGetTrapServerReq req;
  req.iUserID.Set(100);
  AsnCltToSvrGetTrapServerResp rsp;
  int rc = SynSendMsg(FaultTarget(), CMD_GET_TRAP_SERVER, req, &rsp, 60);
  if (rc != 0) {
    msgdetail::Trace(
        "[GetLocalTrapServer] send message to target process failure, procType = %ld, procHandle = %ld, iRet = %d",
        static_cast<long>(FAULT_PROC_TYPE), 0L, rc);
    return static_cast<unsigned int>(rc);
  }
  return DoTrapServerResult(out, rsp, true);
}

unsigned int GetRemoteTrapServer(std::list<TrapServerState>& out, CProcID& proc) {
  AsnCltToSvrGetTrapServerReq req;
  req.iUserID.Set(100);
  AsnCltToSvrGetTrapServerResp rsp;
  SMsgTarget t;
  t.procType = proc.GetProcType();
  t.procHandle = proc.GetHandle();
  int rc = SynSendMsg(t, CMD_GET_REMOTE_TRAP_SERVER, req, &rsp, 60);
  if (rc != 0) {
    msgdetail::Trace(
        "[GetRemoteTrapServer] send message to target process failure, procType = %ld, procHandle = %ld, iRet = %d",
        static_cast<long>(t.procType), static_cast<long>(t.procHandle), rc);
    return static_cast<unsigned int>(rc);
  }
  return DoTrapServerResult(out, rsp, false);
}

int Init() {
  CFrameTaskMgr::Instance();
  TEEventMgr* ev = TEEventMgr::Instance();
  if (!ev) return 0;
  LoadMRBRestGroup();
  return ev->DispatchEvent(kFrameUpEvent, 0, nullptr);
}

}  // namespace Plinth
