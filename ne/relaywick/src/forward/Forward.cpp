// Forwarding of the commands the dispatcher does not answer itself: the
// request goes unchanged to instance 0 of the process the message header
// names, on the task manager it names, and the answer (or each package of a
// multi-package answer) goes back to the requester. A client's command goes
// on with the client's token (CAsnPhyCmd::SendTo), so the target checks the
// client; the target's refusal goes back to the requester as it came.
//
// Two guards keep the workers free: a header naming this process (or no
// process) as the target is answered at once with ZETO_ERR_NO_ROUTE, since
// the forward would come back here hop after hop, each hop holding a worker;
// and the wait for an answer is capped at kForwardWaitCap (ForwardWait),
// after which the requester gets ZETO_ERR_TIMEOUT. The header passed on keeps
// the time-out derived from the requester's.
//
// Each forward is named by one trace line (command, sender, target, task
// manager, the time-out passed on).
#include <cstring>
#include <memory>

#include "AsnList.h"
#include "AsnSequence.h"
#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "PlinthTrace.h"
#include "RelaywickCommands.h"
#include "RelaywickModule.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"

namespace VUDO_relaywick {

namespace {

struct Header {
  unsigned spid;
  unsigned cmd;
  unsigned kind;
  unsigned timeout;
  unsigned rpid;
  unsigned rm;
  unsigned rectaskid;
};

// The header fields at their byte positions (little-endian ones in host
// order, the big-endian ones composed high byte first).
Header ReadHeader(const CmdMSG* msg) {
  const uint8_t* b = msg->Bytes();
  Header h{};
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  std::memcpy(&u16, b + 16, 2);
  h.spid = u16;
  std::memcpy(&u32, b + 20, 4);
  h.cmd = u32;
  h.kind = b[24];
  h.timeout = static_cast<unsigned>(b[29] << 8 | b[30]);
  h.rpid = static_cast<unsigned>(b[33] << 8 | b[34]);
  h.rm = b[35];
  std::memcpy(&u16, b + 38, 2);
  h.rectaskid = u16;
  return h;
}

// After a failed forward the requester gets the response at its defaults,
// never the part of an answer that decoded before the failure.
void ResetToDefaults(unsigned cmd, AsnType* rsp) {
  if (auto* list = dynamic_cast<AsnListBase*>(rsp)) {
    list->Clear();
    return;
  }
  auto* seq = dynamic_cast<AsnSequence*>(rsp);
  const relaywick_msg::Command* c = relaywick_msg::FindCommand(cmd);
  if (seq == nullptr || c == nullptr || c->rsp == nullptr) return;
  std::unique_ptr<AsnType> fresh(c->rsp());
  if (auto* def = dynamic_cast<AsnSequence*>(fresh.get())) AsnSequence::Assign(*seq, *def);
}

// The total number of packages an answer package announces.
long FrameTotal(unsigned cmd, const AsnType* rsp) {
  if (cmd == 2158) {
    if (auto* r = dynamic_cast<const AsnSvrToOtherQryResp*>(rsp)) return static_cast<long>(r->ulFrameTotal);
  } else if (cmd == 4526) {
    if (auto* r = dynamic_cast<const AsnOtherToSvrQryAlmOptionalRsp*>(rsp)) return static_cast<long>(r->ucTotolFrame);
  }
  return 0;
}

// True when the forward would come back to this process: its target is this
// process's own number (every dispatcher forwards by the same header, so any
// instance would send it on to itself again) or no process at all. Logs the
// refusal.
bool RefuseOwnTarget(const char* handler, const Header& h) {
  if (h.rpid != 0 && h.rpid != ZetoGetProcId()) return false;
  Plinth::Trace("%s: CMD=%d from SPID=%d names RPID=%d, no process that serves it; not forwarded", handler, h.cmd,
                h.spid, h.rpid);
  return true;
}

}  // namespace

int ForwardWait(int t) { return t < kForwardWaitCap ? t : kForwardWaitCap; }

int ForwardTimeout(unsigned T) {
  const long t = static_cast<long>(T) - 2;
  return t > 1 ? static_cast<int>(t) : 3;
}

void OnMsgDispatchHandle(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  if (req == nullptr || task == nullptr) return;
  CmdMSG* msg = task->GetCurReqMsg();
  if (msg == nullptr) return;
  const Header h = ReadHeader(msg);
  const int t = ForwardTimeout(h.timeout);
  Plinth::Trace("OnMsgDispatchHandle: forward msg: CMD=%d,SPID=%d,RPID=%d,RM=%d,timeout=%d", h.cmd, h.spid, h.rpid,
                     h.rm, t);
  if (RefuseOwnTarget("OnMsgDispatchHandle", h)) {
    // A command without an answer is dropped; one with an answer is refused.
    if (rsp != nullptr) ZetoSetCmdErrorCode(ZETO_ERR_NO_ROUTE);
    return;
  }
  const CProcID target(static_cast<uint16_t>(h.rpid), 0);
  if (rsp != nullptr) {
    // The target is told t; this worker waits at most the cap. The result is
    // the error code of the target's answer, if it carried one.
    CAsnPhyCmd cmd(h.cmd, req, target, t, static_cast<unsigned char>(h.rm), 0);
    int rc = cmd.Send(nullptr);
    if (rc == 0) {
      cmd.BlockRef().ResetTimeout(ForwardWait(t));
      ZetoErrorCode err = ZETO_ERR_TIMEOUT;
      while (cmd.Receive(err, rsp)) {
        if (err != 0) break;
      }
      rc = static_cast<int>(err);
    }
    if (rc != 0) Plinth::Trace("CAsnPhyCmd::Exec faild: %d", rc);
    if (rc == static_cast<int>(ZETO_ERR_CALLER_REFUSED)) {
      Plinth::Trace("OnMsgDispatchHandle: CMD=%d refused by %d", h.cmd, h.rpid);
      ZetoSetCmdErrorCode(ZETO_ERR_CALLER_REFUSED);
      return;
    }
    if (rc == static_cast<int>(ZETO_ERR_TIMEOUT)) {
      Plinth::Trace("OnMsgDispatchHandle: CMD=%d not answered by %d within %d s", h.cmd, h.rpid, ForwardWait(t));
      ZetoSetCmdErrorCode(ZETO_ERR_TIMEOUT);
      return;
    }
    if (rc != 0) ResetToDefaults(h.cmd, rsp);
    return;
  }
  Plinth::Trace("OnMsgDispatchHandle: forward asyn msg : rectaskid=%d ", h.rectaskid);
  const unsigned short taskId = h.kind == 7 ? static_cast<unsigned short>(h.rectaskid & 0xFF) : 0;
  CAsnCmd* cmd = new CAsnPhyCmd(h.cmd, req, target, t, static_cast<unsigned char>(h.rm), taskId);
  cmd->Send(nullptr);
  cmd->Destroy();
}

void OnMultiPkgMsgDispatchHandle(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  if (rsp == nullptr || task == nullptr || req == nullptr) return;
  ZetoErrorCode err = 0;
  CmdMSG* msg = task->GetCurReqMsg();
  if (msg == nullptr) return;
  const Header h = ReadHeader(msg);
  const int t = ForwardTimeout(h.timeout);
  Plinth::Trace("OnMultiPkgMsgDispatchHandle: forward msg: CMD=%d,SPID=%d,RPID=%d,RM=%d,timeout=%d", h.cmd, h.spid,
                     h.rpid, h.rm, t);
  if (RefuseOwnTarget("OnMultiPkgMsgDispatchHandle", h)) {
    ZetoSetCmdErrorCode(ZETO_ERR_NO_ROUTE);
    return;
  }
  // The target is told 3 x t; each package is awaited at most the cap.
  const int wait = ForwardWait(3 * t);
  auto* cmd =
      new CAsnPhyCmd(h.cmd, req, CProcID(static_cast<uint16_t>(h.rpid), 0), 3 * t, static_cast<unsigned char>(h.rm), 0);
  cmd->Send(nullptr);
  CAsnPhyCmdBlockRef& ref = cmd->BlockRef();
  ref.ResetTimeout(wait);
  for (;;) {
    if (!cmd->Receive(err, rsp)) break;
    if (err == ZETO_ERR_CALLER_REFUSED) {
      Plinth::Trace("OnMultiPkgMsgDispatchHandle: CMD=%d refused by %d", h.cmd, h.rpid);
      ZetoSetCmdErrorCode(ZETO_ERR_CALLER_REFUSED);
      break;
    }
    if (err == ZETO_ERR_TIMEOUT && ref.CurrRspMum() == 0) {
      // No package at all within the wait.
      Plinth::Trace("OnMultiPkgMsgDispatchHandle: CMD=%d not answered by %d within %d s", h.cmd, h.rpid, wait);
      ZetoSetCmdErrorCode(ZETO_ERR_TIMEOUT);
      break;
    }
    if (err != 0) {
      Plinth::Trace("OnMultiPkgMsgDispatchHandle get response error, errorcode is :%d ", err);
      // The failed package's body is not decoded by the transport (or only
      // in part): the final answer is the response at its defaults rather
      // than a repeat of the last package relayed.
      ResetToDefaults(h.cmd, rsp);
      break;
    }
    const long n = static_cast<long>(ref.CurrRspMum());
    if (n < FrameTotal(h.cmd, rsp)) {
      SendAsnRsp(rsp);
      ref.ResetTimeout(wait);
      ref.NeedNextRsp();
    }
  }
  cmd->Destroy();
}

}  // namespace VUDO_relaywick
