#include "MessageHelper.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "AsnCodec.h"
#include "AsnType.h"
#include "CSM_Exception.h"
#include "CmdMSG.h"
#include "PlinthTrace.h"
#include "ZetoAppMgr.h"
#include "ZetoClock.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "securec.h"

namespace {

constexpr long kMaxEncoded = 100000;

CmdMSG* NewMsg(size_t payloadLen) {
  try {
    return new (payloadLen + ZETO_MSG_HEAD_LEN) CmdMSG();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The payload of a send: the caller's buffer, or the BER encoding of the body.
struct Payload {
  const char* data = nullptr;
  uint32_t len = 0;
  std::string encoded;
};

// 0, or the code of a failed encoding (the caller logs it).
uint32_t MakePayload(Payload& p, const void* body, bool bufMode, uint32_t bufLen) {
  if (bufMode) {
    p.data = static_cast<const char*>(body);
    p.len = bufLen;
    return 0;
  }
  const AsnType* asn = static_cast<const AsnType*>(body);
  if (asn == nullptr) return 0;
  try {
    if (AsnEncode(*asn, p.encoded, kMaxEncoded) == 0) return DFW_ERR_ASN_ENCODE;
  } catch (...) {
    return DFW_ERR_ASN_ENCODE;
  }
  p.data = p.encoded.data();
  p.len = static_cast<uint32_t>(p.encoded.size());
  return 0;
}

void CopyPayload(CmdMSG* msg, const Payload& p, int line) {
  if (p.len == 0) return;
  if (memcpy_s(msg->Body(), p.len, p.data, p.len) != 0)
    Plinth::Trace("memcpy_s failed at line %d errno: %d", line, errno);
}

// Hands the reply's payload to the caller. 0 or DFW_ERR_ASN_DECODE.
uint32_t Deliver(const CmdMSG* reply, void* response, bool bufMode, uint32_t* rspLen, bool taskPath) {
  const char* data = reinterpret_cast<const char*>(reply->Body());
  uint32_t len = reply->BodyLen();
  if (bufMode) {
    char* copy = new char[len > 0 ? len : 1];
    if (len > 0 && memcpy_s(copy, len, data, len) != 0)
      Plinth::Trace("memcpy_s failed at line %d errno: %d", taskPath ? 351 : 226, errno);
    if (response != nullptr) {
      *static_cast<void**>(response) = copy;
    } else {
      delete[] copy;
    }
    if (rspLen != nullptr) *rspLen = len;
    return 0;
  }
  AsnType* obj = response != nullptr ? *static_cast<AsnType**>(response) : nullptr;
  if (obj == nullptr) return 0;
  bool ok = false;
  try {
    ok = AsnDecode(*obj, data, static_cast<long>(len)) != 0;
  } catch (CSM_Exception*& e) {
    delete e;
  } catch (...) {
  }
  if (!ok) {
    DFWTrace(1, taskPath ? "No.2 Asn Decode failed in MessageHelper::SendDFWSyncMsg().\n"
                         : "No.1 Asn Decode failed in MessageHelper::SendDFWSyncMsg().\n");
    return DFW_ERR_ASN_DECODE;
  }
  return 0;
}

bool NoResponseObject(const void* response) {
  return response == nullptr || *static_cast<void* const*>(response) == nullptr;
}

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(zeto::GetClock().Now().time_since_epoch()).count();
}

}  // namespace

uint32_t MessageHelper::SendDFWSyncMsg(uint64_t cmdCode, const DFWTarget& target, const void* body, void* response,
                                       int timeout, bool transFlag, bool bufMode, uint32_t bufLen, uint32_t* rspLen) {
  DFWTrace(3, "call MessageHelper::SendDFWSyncMsg, the parameter:CMD=%d, PID=%d, PH=%d, TID=%d, CH=%d \n",
           static_cast<int>(cmdCode), target.m_usProcID, target.m_usProcHandle, target.m_ucTaskMgrID,
           target.m_usTaskID);
  ZetoAppMgr* app = ZetoAppMgr::IsReady() ? ZetoAppMgr::Instance() : nullptr;
  if (app == nullptr || !app->IsInit()) {
    DFWTrace(1, " ZetoApp initializtion failed in MessageHelper::SendDFWSyncMsg().\n");
    return DFW_ERR_APP_NOT_INIT;
  }
  if (bufMode && (bufLen == 0 || body == nullptr)) {
    DFWTrace(1, " buf Length is 0 in MessageHelper::SendDFWSyncMsg().\n");
    return DFW_ERR_ZERO_BUFFER;
  }
  Payload payload;
  if (MakePayload(payload, body, bufMode, bufLen) != 0) {
    DFWTrace(1, "AsnEncode failed in MessageHelper::SendDFWSyncMsg().\n");
    return DFW_ERR_ASN_ENCODE;
  }
  CmdMSG* msg = NewMsg(payload.len);
  if (msg == nullptr) {
    DFWTrace(1, "allocate memory failed in MessageHelper::SendDFWSyncMsg().\n");
    return DFW_ERR_ALLOC;
  }
  CopyPayload(msg, payload, 139);
  msg->m_ucMsgClass = ZETO_MSG_CLASS;
  msg->m_ulEventId = 0;
  msg->m_usSrcDeskId = ZetoGetDeskId();
  msg->m_usDstDeskId = target.m_usDeskID;
  msg->m_usSrcHandle = ZetoGetProcHandle();
  msg->m_usDstHandle = target.m_usProcHandle;
  msg->m_usSrcProcId = static_cast<uint16_t>(ZetoGetProcId());
  msg->m_usDstProcId = target.m_usProcID;
  msg->m_ulCmdCode = static_cast<uint32_t>(cmdCode);
  msg->m_ucKind = target.m_usProcHandle != 0 ? ZETO_MSG_SYN_REQ : ZETO_MSG_ASYN_REQ;
  msg->m_usSrcTaskId = 0;
  msg->m_usDstTaskId = target.m_usTaskID;
  msg->m_ulDataLen = payload.len + 2;
  msg->m_ucSrcTmId = 0;
  msg->m_ucDstTmId = target.m_ucTaskMgrID;
  if (target.m_bBroadcast) msg->m_ucFlags |= ZETO_MSGFLAG_BCAST;
  if (transFlag) ZetoMsgSetMdpTransFlag(msg, 1);
  const bool sendOnly = NoResponseObject(response) && timeout == -1;

  ZetoTask* task = ZetoGetCurrentTask();
  if (task == nullptr) {
    if (sendOnly) {
      if (app->SendMSG(msg) != 0) {
        DFWTrace(1, "send message failed in MessageHelper::SendDFWSyncMsg().\n");
        return DFW_ERR_SEND_ASYNC;
      }
      return 0;
    }
    msg->m_ucKind = ZETO_MSG_SYN_REQ;
    CmdMSG* reply = nullptr;
    bool ok = app->ZetoSendSynMsgToMDP(msg, reply, timeout);
    uint32_t rc = 0;
    if (!ok) {
      uint32_t err = ZetoMsgGetErrorCode(reply);
      DFWTrace(1, "call ZetoSendSynMsgToMDP() failed in MessageHelper::SendDFWSyncMsg(). errCode = %d \n",
               static_cast<int>(err));
      rc = DFW_ERR_HOST_BASE + err;
    } else if (reply != nullptr) {
      rc = Deliver(reply, response, bufMode, rspLen, false);
    }
    delete reply;
    return rc;
  }

  msg->m_usSrcTaskId = task->GetTaskID();
  msg->m_ucSrcTmId = task->GetTaskMgrID();
  uint16_t sn = task->AllocMsgSn();
  if (sn == 0) {
    DFWTrace(1, "applying msgSN failed in MessageHelper::SendDFWSyncMsg().\n");
    delete msg;
    return DFW_ERR_NO_SN;
  }
  ZetoMsgSetSn(msg, sn);
  // Messages that reach the task from now on stay in its inbox for the wait
  // below instead of going to the task's ordinary processing.
  if (!sendOnly) task->HoldForWait();
  int sent = task->ZetoCmdSendAnsFrameCB(msg);
  task->RevokeMsgSn(sn);
  if (sent != 0) {
    if (!sendOnly) task->ReleaseWait();
    DFWTrace(1, "send message failed in MessageHelper::SendDFWSyncMsg(). errCode = %d \n", sent);
    return DFW_ERR_HOST_BASE + static_cast<uint32_t>(sent);
  }
  if (sendOnly) return 0;

  const uint16_t wantProc = target.m_usProcID;
  const uint32_t wantCmd = static_cast<uint32_t>(cmdCode);
  const int64_t deadline = NowSeconds() + timeout;
  int remaining = timeout;
  std::vector<CmdMSG*> setAside;
  uint32_t rc = 0;
  for (;;) {
    CmdMSG* got = nullptr;
    if (!task->ZetoSynRecvEx(got, remaining > 0 ? remaining : 0)) {
      uint32_t err = ZetoMsgGetErrorCode(got);
      DFWTrace(1, "Send MSG TO failed in MessageHelper::SendDFWSyncMsg(). errCode = %d \n", static_cast<int>(err));
      rc = DFW_ERR_HOST_BASE + err;
      delete got;
      break;
    }
    if (got == nullptr) {
      DFWTrace(1, "the msg pointer is null in MessageHelper::SendDFWSyncMsg().\n");
      rc = DFW_ERR_NULL_MSG;
      break;
    }
    uint16_t gotSn = ZetoMsgGetSn(got);
    if (got->m_ulCmdCode != wantCmd || got->m_usSrcProcId != wantProc || (gotSn != 0 && gotSn != sn)) {
      setAside.push_back(got);
      remaining = static_cast<int>(deadline - NowSeconds());
      continue;
    }
    uint32_t err = ZetoMsgGetErrorCode(got);
    if (err != 0) {
      DFWTrace(1, "call ZetoMsgGetErrorCode() failed in MessageHelper::SendDFWSyncMsg(). errCode = %d \n",
               static_cast<int>(err));
      rc = DFW_ERR_HOST_BASE + err;
    } else {
      rc = Deliver(got, response, bufMode, rspLen, true);
    }
    delete got;
    break;
  }
  // Back to the head of the queue in arrival order: the last one ends up first.
  for (CmdMSG* m : setAside) task->EnqueueHead(m);
  task->ReleaseWait();
  return rc;
}

uint32_t MessageHelper::SendDFWAsyncMsg(uint64_t cmdCode, const DFWTarget& target, const void* body, bool transFlag,
                                        bool bufMode, uint32_t bufLen) {
  void* slot = nullptr;
  uint32_t rc = SendDFWSyncMsg(cmdCode, target, body, &slot, -1, transFlag, bufMode, bufLen, nullptr);
  if (slot != nullptr) {
    if (bufMode) {
      delete[] static_cast<char*>(slot);
    } else {
      delete static_cast<AsnType*>(slot);
    }
  }
  return rc;
}

uint32_t MessageHelper::SendDFWResp(const CmdMSG* request, const void* body, bool bufMode, uint32_t bufLen) {
  if (request == nullptr) {
    DFWTrace(1, "the message pointer is null in MessageHelper::SendDFWResp().\n");
    return DFW_ERR_NULL_MSG;
  }
  uint8_t kind = request->m_ucKind;
  if (kind != ZETO_MSG_ASYN_REQ && kind != ZETO_MSG_SYN_REQ && kind != ZETO_MSG_EXT_REQ) {
    DFWTrace(1, "message type is not for request in MessageHelper::SendDFWResp().\n");
    return DFW_ERR_NOT_REQUEST;
  }
  ZetoTask* task = ZetoGetCurrentTask();
  if (task == nullptr) {
    DFWTrace(1, "not in any work task in MessageHelper::SendDFWResp().\n");
    return DFW_ERR_NOT_IN_TASK;
  }
  if (bufMode && (bufLen == 0 || body == nullptr)) {
    DFWTrace(1, " buf Length is 0 in MessageHelper::SendDFWResp().\n");
    return DFW_ERR_ZERO_BUFFER;
  }
  Payload payload;
  if (MakePayload(payload, body, bufMode, bufLen) != 0) {
    DFWTrace(1, "Asn Encode failed in MessageHelper::SendDFWResp().\n");
    return DFW_ERR_ASN_ENCODE;
  }
  CmdMSG* msg = NewMsg(payload.len);
  if (msg == nullptr) {
    DFWTrace(1, "allocate memoery failed in MessageHelper::SendDFWResp().\n");
    return DFW_ERR_ALLOC;
  }
  CopyPayload(msg, payload, 508);
  msg->m_ucMsgClass = request->m_ucMsgClass;
  msg->m_ulEventId = 0;
  msg->m_usSrcDeskId = ZetoGetDeskId();
  msg->m_usDstDeskId = request->m_usSrcDeskId;
  msg->m_usSrcHandle = ZetoGetProcHandle();
  msg->m_usDstHandle = request->m_usSrcHandle;
  msg->m_usSrcProcId = static_cast<uint16_t>(ZetoGetProcId());
  msg->m_usDstProcId = request->m_usSrcProcId;
  msg->m_ulCmdCode = request->m_ulCmdCode;
  msg->m_ucKind = (kind == ZETO_MSG_SYN_REQ || kind == ZETO_MSG_EXT_REQ) ? ZETO_MSG_SYN_RSP : ZETO_MSG_ASYN_RSP;
  msg->m_usSrcTaskId = 0;
  msg->m_usDstTaskId = request->m_usSrcTaskId;
  msg->m_ulDataLen = payload.len + 2;
  msg->m_ucSrcTmId = task->GetTaskMgrID();
  msg->m_ucDstTmId = request->m_ucSrcTmId;
  uint16_t sn = ZetoMsgGetSn(request);
  if (sn == 0) DFWTrace(1, "ZetoMsgGetSn() <= 0, Sn = %d !\n", 0);
  ZetoMsgSetSn(msg, sn);
  task->ZetoCmdSendAnsFrameCB(msg);
  return 0;
}
