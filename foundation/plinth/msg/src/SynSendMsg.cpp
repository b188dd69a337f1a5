/*
 * Encodes a request, puts it into a command message and sends it, then waits for the answer if the
 * caller passes a response object. On a framework task the message gets a serial number and the
 * function itself picks the answer out of the task's queue; elsewhere the application manager does
 * the sending and waiting. The result is 0 or a failure code, which may come from the framework. A
 * small constructor at the end enters command handlers in the task creator's table.
 */
#include "SynSendMsg.h"

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "AsnCodec.h"
#include "AsnType.h"
#include "CmdMSG.h"
#include "MsgTrace.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "securec.h"

namespace Plinth {
namespace {

const int kEncodeFailed = 0x4101F009;
const int kAllocFailed = 0x4101F00E;
const int kSendFailed = 0x41016903;
const int kNoSerial = 0x45312D17;
const int kNullMsg = 0x45312D18;
const int kDecodeFailed = 0x4101F00A;

// The lengths are tested before the body is read, since the decoder relies on them. An exception
// becomes false, so that the callers still get to delete the answer and release the wait.
bool DecodeAnswer(const CmdMSG* answer, AsnType* response) {
  if (!answer->LengthsValid()) return false;
  try {
    return AsnDecode(*response, reinterpret_cast<const char*>(answer->Body()), static_cast<long>(answer->BodyLen())) != 0;
  } catch (...) {
    return false;
  }
}

// A failure code that is never 0, also when the framework reports none.
int FailureCode(const CmdMSG* msg) {
  uint32_t code = msg ? ZetoMsgGetErrorCode(msg) : static_cast<uint32_t>(ZETO_ERR_NULL_MSG);
  return code ? static_cast<int>(code) : static_cast<int>(ZETO_ERR_TIMEOUT);
}

}  // namespace

int SynSendMsg(const SMsgTarget& target, unsigned long cmdCode, AsnType& request, AsnType* response, int timeoutSec) {
  ZetoAppMgr* app = ZetoAppMgr::IsReady() ? ZetoAppMgr::Instance() : nullptr;
  if (!app || !app->IsInit()) {
    msgdetail::Trace("[SynSendMsg] ZetoApp initializtion failed.");
    return -1;
  }
  std::string enc;
  if (!AsnEncode(request, enc, 100000)) {
    msgdetail::Trace("[SynSendMsg] AsnEncode failed.");
    return kEncodeFailed;
  }
  CmdMSG* msg = ZetoAllocCmdMsg(enc.size(), enc.data());
  if (!msg) {
    msgdetail::Trace("[SynSendMsg] allocate memory failed.");
    return kAllocFailed;
  }
  if (!enc.empty()) {
    const errno_t copied = memcpy_s(msg->Body(), enc.size(), enc.data(), enc.size());
    if (copied != EOK) msgdetail::Trace("memcpy_s failed at line 192 errno: %d", static_cast<int>(copied));
  }
  const uint32_t code = static_cast<uint32_t>(cmdCode);
  msg->m_ucMsgClass = ZETO_MSG_CLASS;
  msg->m_ulEventId = 0;
  msg->m_usSrcDeskId = ZetoGetDeskId();
  msg->m_usDstDeskId = 0;
  msg->m_usSrcHandle = ZetoGetProcHandle();
  msg->m_usDstHandle = target.procHandle;
  msg->m_usSrcProcId = static_cast<uint16_t>(ZetoGetProcId());
  msg->m_usDstProcId = target.procType;
  msg->m_ulCmdCode = code;
  msg->m_ucKind = ZETO_MSG_SYN_REQ;
  msg->m_usSrcTaskId = 0;
  msg->m_usDstTaskId = target.taskId;
  msg->m_ulDataLen = static_cast<uint32_t>(enc.size() + 2);
  msg->m_ucSrcTmId = 0;
  msg->m_ucDstTmId = target.taskMgrId;

  ZetoTask* task = ZetoGetCurrentTask();
  if (task) {
    msg->m_usSrcTaskId = task->GetTaskID();
    msg->m_ucSrcTmId = task->GetTaskMgrID();
    // Serial 0 marks failure here and a missing serial in the matching below, so it is never sent
    // as a real one. The message has not been handed over yet and is deleted here.
    uint16_t sn = task->AllocMsgSn();
    if (sn == 0) {
      delete msg;
      msgdetail::Trace("[SynSendMsg] applying msgSN failed.");
      return kNoSerial;
    }
    ZetoMsgSetSn(msg, sn);
    // Without a response object nothing is waited for: 0 means that the message was handed over,
    // not that it was handled.
    if (!response) {
      task->ZetoCmdSendAnsFrameCB(msg);
      task->RevokeMsgSn(sn);
      return 0;
    }
    // The answer may come before the wait below starts: keep it for the wait.
    task->HoldForWait();
    task->ZetoCmdSendAnsFrameCB(msg);
    task->RevokeMsgSn(sn);

    const time_t deadline = time(nullptr) + timeoutSec;
    int wait = timeoutSec < 0 ? 0 : timeoutSec;
    std::vector<CmdMSG*> aside;
    int result = 0;
    for (;;) {
      CmdMSG* got = nullptr;
      if (!task->ZetoSynRecvEx(got, wait)) {
        result = FailureCode(got);
        msgdetail::Trace("[SynSendMsg] Send MSG TO failed, errCode = %d \n", result);
        delete got;
        break;
      }
      if (!got) {
        msgdetail::Trace("[SynSendMsg] the msg pointer is null.");
        result = kNullMsg;
        break;
      }
      uint16_t gotSn = ZetoMsgGetSn(got);
      // With sn 7, an answer to the same command with serial 7 is taken from any process, one with
      // serial 0 only from the target's process type, and one with serial 8 is put aside even if
      // the target sent it.
      bool mine = got->m_ulCmdCode == code &&
                  ((gotSn != 0 && gotSn == sn) || (gotSn == 0 && got->m_usSrcProcId == target.procType));
      if (!mine) {
        aside.push_back(got);
        // Waits only for what is left of the whole timeout, or a stream of other messages could
        // prolong it without end. With 10 seconds given and a foreign message after 4, the next
        // wait is 6; past the deadline it is 0.
        long left = static_cast<long>(deadline - time(nullptr));
        wait = left < 0 ? 0 : static_cast<int>(left);
        continue;
      }
      uint32_t err = ZetoMsgGetErrorCode(got);
      if (err != 0) {
        result = static_cast<int>(err);
        msgdetail::Trace("[SynSendMsg] call ZetoMsgGetErrorCode() failed. errCode = %d", result);
      } else if (!DecodeAnswer(got, response)) {
        msgdetail::Trace("[SynSendMsg] No.2 Asn Decode failed.");
        result = kDecodeFailed;
      }
      delete got;
      break;
    }
    // Back at the head of the queue, in the order they arrived.
    for (auto it = aside.rbegin(); it != aside.rend(); ++it) task->EnqueueHead(*it);
    // Comes after the messages put aside are back in the queue. The loop is left only by break, so
    // every outcome reaches this call to match HoldForWait.
    task->ReleaseWait();
    return result;
  }

  if (response) {
    CmdMSG* answer = nullptr;
    if (!app->ZetoSendSynMsgToMDP(msg, answer, timeoutSec)) {
      int result = FailureCode(answer);
      msgdetail::Trace("[SynSendMsg] call ZetoSendSynMsgToMDP() failed, errCode = %d.", result);
      delete answer;
      return result;
    }
    // A send that succeeds without an answer counts as success and leaves response as it was.
    if (!answer) return 0;
    int result = 0;
    if (!DecodeAnswer(answer, response)) {
      msgdetail::Trace("[SynSendMsg]No.1 Asn Decode failed.");
      result = kDecodeFailed;
    }
    delete answer;
    return result;
  }
  if (app->SendMSG(msg) != 0) {
    msgdetail::Trace("[SynSendMsg] send message failed.");
    return kSendFailed;
  }
  return 0;
}

}  // namespace Plinth

// Constructing an object registers the command. With onFrameTaskMgr set, task manager 200 replaces
// the taskMgrId given; without a task creator nothing is registered and no error is reported.
TModel_RegisterCmd::TModel_RegisterCmd(unsigned long cmdCode, AsnType* (*reqFactory)(), AsnType* (*rspFactory)(),
                                       unsigned char taskMgrId, ZetoGnlTask* (*taskFactory)(ZetoTaskMgr*),
                                       void (*handler)(AsnType*, AsnType*, ZetoGnlTask*), bool onFrameTaskMgr) {
  CmdTableEntry e{};
  e.m_ulTaskMgrId = onFrameTaskMgr ? 200 : taskMgrId;
  e.m_ulCmdCode = cmdCode;
  e.m_pfnCreateTask = taskFactory;
  e.m_pfnCreateReq = reqFactory;
  e.m_pfnCreateRsp = rspFactory;
  e.m_ulReserved = 0;
  e.m_pfnHandler = handler;
  if (ZetoTaskCreator* c = ZetoTaskCreator::Instance()) c->RegisterCmd(e);
}
