#include "CAsnCmd.h"

#include "AsnCodec.h"
#include "AsnType.h"
#include "CmdMSG.h"
#include "ZetoAnswerSlot.h"
#include "ZetoAppMgr.h"
#include "ZetoHostLog.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoWarnLimit.h"

#include <algorithm>

namespace {
// Largest body the framework encodes for a command or an answer.
constexpr long kMaxBody = 64L * 1024 * 1024;
const char* kLog = "asncmd";

bool Encode(const AsnType* value, std::string& out) {
  out.clear();
  if (value == nullptr) return true;
  try {
    return AsnEncode(*value, out, kMaxBody) != 0;
  } catch (...) {
    return false;
  }
}

bool Decode(AsnType* value, const CmdMSG* msg) {
  try {
    return AsnDecode(*value, reinterpret_cast<const char*>(msg->Body()), static_cast<long>(msg->BodyLen())) != 0;
  } catch (...) {
    return false;
  }
}
}  // namespace

CAsnCmd::~CAsnCmd() = default;

CAsnPhyCmd::CAsnPhyCmd(unsigned long cmdCode, const AsnType* req, const CProcID& target, int timeoutSec,
                       unsigned char taskMgrId, unsigned short taskId)
    : m_ulCmdCode(static_cast<uint32_t>(cmdCode)), m_ucTaskMgrId(taskMgrId), m_usTaskId(taskId) {
  m_target = target;
  m_pReq = req;
  m_nTimeout = timeoutSec;
  m_bEncoded = Encode(req, m_strReq);
  if (!m_bEncoded) ZetoHostLog(ZETO_HLOG_ERROR, kLog, "command 0x%x: the request cannot be encoded", m_ulCmdCode);
}

CAsnPhyCmd::~CAsnPhyCmd() = default;

int CAsnPhyCmd::SendTo(const CProcID& target, bool broadcast) {
  CmdMSG* msg = ZetoMakeCmdMsg(m_strReq.data(), m_strReq.size());
  if (msg == nullptr) return ZETO_ERR_BAD_MSG;
  msg->m_usSrcDeskId = ZetoGetDeskId();
  msg->m_usSrcHandle = ZetoGetProcHandle();
  msg->m_usSrcProcId = static_cast<uint16_t>(ZetoGetProcId());
  msg->m_usDstHandle = target.m_usHandle;
  msg->m_usDstProcId = target.m_usProcType;
  msg->m_ulCmdCode = m_ulCmdCode;
  msg->m_ucKind = ZETO_MSG_SYN_REQ;
  msg->SetTimeoutBE(static_cast<uint16_t>(std::max(0, std::min(m_nTimeout, 65535))));
  msg->SetFinalProcBE(target.m_usProcType);
  msg->m_ucFinalTm = m_ucTaskMgrId;
  msg->m_usDstTaskId = m_usTaskId;
  msg->m_ucDstTmId = m_ucTaskMgrId;
  if (m_pTask != nullptr) {
    msg->m_usSrcTaskId = m_pTask->GetTaskID();
    msg->m_ucSrcTmId = m_pTask->GetTaskMgrID();
  }
  if (broadcast) msg->m_ucFlags |= ZETO_MSGFLAG_BCAST;
  msg->m_usSn = m_usSn;
  // A client's command passed on (the same code as the one being handled)
  // keeps the client's token, so that the serving process checks the client
  // rather than the process that forwards it. Other commands a handler sends
  // go as this process's own.
  CmdMSG* current = ZetoMsgCurrent();
  std::string token;
  if (current != nullptr && current->m_ulCmdCode == m_ulCmdCode && ZetoMsgGetToken(token, current) == 1 &&
      ZetoMsgSetToken(msg, token) != 0) {
    delete msg;
    return ZETO_ERR_BAD_MSG;
  }
  return ZetoAppMgr::Instance()->SendMSG(msg);
}

bool CAsnPhyCmd::BeginSend(ZetoTask* task, int& rc) {
  if (m_bSent) {
    rc = ZETO_SUCCESS;
    return false;
  }
  m_bSent = true;
  m_pTask = task;
  if (!m_bEncoded) {
    rc = m_nSendError = ZETO_ERR_ENCODE;
    return false;
  }
  if (!ZetoAppMgr::Instance()->IsInit()) {
    rc = m_nSendError = ZETO_ERR_NOT_INIT;
    return false;
  }
  // Answers come to a slot of this command whatever thread waits for them.
  m_usSn = ZetoAllocSn();
  m_slot.reset(new ZetoAnswerSlot(m_usSn, m_ulCmdCode));
  return true;
}

int CAsnPhyCmd::Send(ZetoTask* task) {
  int rc = 0;
  if (!BeginSend(task, rc)) return rc;
  m_nSendError = SendTo(m_target, false);
  return m_nSendError;
}

bool CAsnPhyCmd::Receive(ZetoErrorCode& err, AsnType* rsp) {
  if (m_bDone) return false;
  if (!m_bSent || m_nSendError != 0 || !m_slot) {
    m_bDone = true;
    err = m_nSendError != 0 ? static_cast<ZetoErrorCode>(m_nSendError) : static_cast<ZetoErrorCode>(ZETO_ERR_SEND);
    return true;
  }
  // The first answer is due one time-out after the send, however long the
  // caller took to come here (a pack waits for its commands in turn); each
  // further package gets the time-out anew.
  const int timeoutMs = m_nTimeout > 0 ? m_nTimeout * 1000 : 0;
  CmdMSG* msg = m_usCurrRspNum == 0 ? m_slot->WaitFromStart(timeoutMs) : m_slot->Wait(timeoutMs);
  if (msg == nullptr) {
    m_bDone = true;
    if (m_usCurrRspNum != 0) return false;
    // No answer at all: the command reports its failure once.
    err = ZetoIsExit() ? ZETO_ERR_STOPPED : ZETO_ERR_TIMEOUT;
    return true;
  }
  m_usCurrRspNum = msg->m_usRspNum != 0 ? msg->m_usRspNum : static_cast<uint16_t>(m_usCurrRspNum + 1);
  m_bNeedNext = false;
  if ((msg->m_ucFlags & ZETO_MSGFLAG_MORE) == 0) m_bDone = true;
  err = msg->m_ulErrorCode;
  if (err == 0 && rsp != nullptr && !Decode(rsp, msg)) {
    static ZetoWarnLimit limit;
    uint64_t held = 0;
    if (limit.Allow(held)) {
      ZetoHostLog(ZETO_HLOG_WARN, kLog,
                  "command 0x%x: the answer from %u does not decode (%llu more since the last report)", m_ulCmdCode,
                  msg->m_usSrcProcId, static_cast<unsigned long long>(held));
    }
    err = ZETO_ERR_DECODE;
  }
  delete msg;
  return true;
}

int CAsnPhyCmd::Exec(unsigned long cmdCode, const AsnType* req, AsnType* rsp, const CProcID& target, int timeoutSec,
                     unsigned char taskMgrId, unsigned short taskId) {
  CAsnPhyCmd cmd(cmdCode, req, target, timeoutSec, taskMgrId, taskId);
  int rc = cmd.Send(nullptr);
  if (rc != 0) return rc;
  ZetoErrorCode err = ZETO_ERR_TIMEOUT;
  while (cmd.Receive(err, rsp)) {
    if (err != 0) break;
  }
  return static_cast<int>(err);
}

CAsnPackCmd::CAsnPackCmd(int) {}

CAsnPackCmd::~CAsnPackCmd() {
  for (CAsnPhyCmd* c : m_cmds) delete c;
}

int CAsnPackCmd::AddCmd(CAsnPhyCmd* cmd, uint32_t userNo) {
  if (cmd == nullptr) return -1;
  cmd->m_ulUserNo = userNo;
  m_cmds.push_back(cmd);
  return 0;
}

int CAsnPackCmd::Send(ZetoTask* task) {
  int first = 0;
  for (CAsnPhyCmd* c : m_cmds) {
    int rc = c->Send(task);
    if (rc != 0 && first == 0) first = rc;
  }
  return first;
}

bool CAsnPackCmd::Receive(ZetoErrorCode& err, AsnType* rsp) {
  CAsnPhyCmdBlockRef* ref = nullptr;
  return Receive(err, rsp, ref);
}

bool CAsnPackCmd::Receive(ZetoErrorCode& err, AsnType* rsp, CAsnPhyCmdBlockRef*& ref) {
  ref = nullptr;
  while (m_next < m_cmds.size()) {
    CAsnPhyCmd* c = m_cmds[m_next];
    if (c->Receive(err, rsp)) {
      ref = c;
      return true;
    }
    ++m_next;
  }
  return false;
}

CAsnBcastCmd::CAsnBcastCmd(unsigned long cmdCode, const AsnType* req, unsigned short procType, int timeoutSec,
                           unsigned char taskMgrId)
    : CAsnPhyCmd(cmdCode, req, CProcID(procType, 0), timeoutSec, taskMgrId, 0) {}

CAsnBcastCmd::CAsnBcastCmd(unsigned long cmdCode, const AsnType* req, const std::list<CProcID>& targets,
                           int timeoutSec, unsigned char taskMgrId)
    : CAsnPhyCmd(cmdCode, req, targets.empty() ? CProcID() : targets.front(), timeoutSec, taskMgrId, 0),
      m_targets(targets) {}

int CAsnBcastCmd::Send(ZetoTask* task) {
  int rc = 0;
  if (!BeginSend(task, rc)) return rc;
  if (m_targets.empty()) return m_nSendError = SendTo(m_target, true);
  int first = 0;
  for (const CProcID& t : m_targets) {
    int rc = SendTo(t, !t.HasInstance());
    if (rc != 0 && first == 0) first = rc;
  }
  return m_nSendError = first;
}

bool CAsnBcastCmd::Receive(ZetoErrorCode& err, AsnType* rsp) {
  if (!m_slot) return false;
  CmdMSG* msg = m_slot->Wait(m_nTimeout > 0 ? m_nTimeout * 1000 : 0);
  if (msg == nullptr) return false;
  m_target = CProcID(msg->m_usSrcProcId, msg->m_usSrcHandle);
  m_usCurrRspNum = msg->m_usRspNum;
  err = msg->m_ulErrorCode;
  if (err == 0 && rsp != nullptr && !Decode(rsp, msg)) err = ZETO_ERR_DECODE;
  delete msg;
  return true;
}

int SendAsnRsp(const AsnType* rsp) {
  std::string body;
  if (!Encode(rsp, body)) return ZETO_ERR_ENCODE;
  return ZetoSendAnswerPackage(body.data(), body.size());
}
