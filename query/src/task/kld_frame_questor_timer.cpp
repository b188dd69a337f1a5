/*
 * Runs periodic work and outgoing messages as tasks of the frame. One task arms two timers at its
 * start; their events run the session check or clear old handshakes and then arm the same timer
 * again. The progress task has a started flag and a timer id that is set to -1 once its timer is
 * gone; its event ends the timer without renewing it. The send task wraps a payload in a frame
 * message, fills in both addresses and hands it on.
 */
#include "kld_frame_questor_timer.h"

#include <cstring>
#include <new>

#include "CmdMSG.h"
#include "PlinthTrace.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"
#include "kld_frame_questor_175_mgr.h"
#include "securec.h"

namespace Questor {

namespace {
constexpr long kSessionCheckPeriod = 900;
constexpr int kProgressPeriod = 2;

std::mutex g_checkMutex;
// A function-local static is built on first use, so a check can be set even during the static
// initialisation of another file. Callers hold g_checkMutex while they use the returned reference.
std::function<void(ZetoTask*)>& SessionCheck() {
  static std::function<void(ZetoTask*)> fn;
  return fn;
}
}  // namespace

// ---- session check ----

CKLDWinMemTimerTask::CKLDWinMemTimerTask(ZetoTaskMgr* mgr, const char* name) : ZetoTask(mgr, name) {}
CKLDWinMemTimerTask::~CKLDWinMemTimerTask() = default;

void CKLDWinMemTimerTask::SetSessionCheck(std::function<void(ZetoTask*)> check) {
  std::lock_guard<std::mutex> lock(g_checkMutex);
  SessionCheck() = std::move(check);
}

int CKLDWinMemTimerTask::InitTaskCmdReqProcess(CmdMSG*) {
  m_tTimerIDUserSession = SetTaskTimeInterval(kSessionCheckPeriod);
  m_tTimerIDHandshake = SetTaskTimeInterval(kHandshakeCheckPeriod);
  ZetoSetTaskState(5);
  return 0;
}

int CKLDWinMemTimerTask::ZetoTaskTimeInterval(long timerId) {
  if (timerId == m_tTimerID) {
    Plinth::Trace("%s", "[CKLDWinMemTimerTask::ZetoTaskTimeInterval] begin \n");
  } else if (timerId == m_tTimerIDUserSession) {
    Plinth::Trace("%s", "[CKLDWinMemTimerTask::ZetoTaskTimeInterval]m_tTimerIDUserSession begin \n");
    // The old timer goes first and a new one is armed after the work, so the period of 900 counts
    // from the end of the check.
    DelTaskTimeInterval(m_tTimerIDUserSession);
    std::function<void(ZetoTask*)> check;
    {
      // The check is copied under the mutex and called after its release, so a check that itself
      // calls SetSessionCheck does not deadlock, and a setter need not wait for a slow check.
      std::lock_guard<std::mutex> lock(g_checkMutex);
      check = SessionCheck();
    }
    if (check)
      check(this);
    else
      CUQSessionMgr::Instance()->CheckSessions(this);
    m_tTimerIDUserSession = SetTaskTimeInterval(kSessionCheckPeriod);
  } else if (timerId == m_tTimerIDHandshake) {
    DelTaskTimeInterval(m_tTimerIDHandshake);
    CKLDHandshakeMgr::Instance()->ClearGarbage(kHandshakeThreshold);
    m_tTimerIDHandshake = SetTaskTimeInterval(kHandshakeCheckPeriod);
  }
  ZetoSetTaskState(5);
  return 0;
}

// ---- progress timer ----

CKLDReportProgressTimerTask::CKLDReportProgressTimerTask(ZetoTaskMgr* mgr)
    : ZetoTask(mgr, "CKLDReportProgressTimerTask") {}
CKLDReportProgressTimerTask::~CKLDReportProgressTimerTask() = default;

int CKLDReportProgressTimerTask::InitTaskCmdReqProcess(CmdMSG*) {
  {
    // The lock ends with this block because Start() takes the same mutex, which is not recursive;
    // holding it across the call would deadlock.
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    m_iPeriod = kProgressPeriod;
  }
  Start();
  ZetoSetTaskState(5);
  return 0;
}

void CKLDReportProgressTimerTask::Start() {
  std::unique_lock<std::shared_mutex> lock(m_mutex);
  if (m_iStarted != 0) return;
  m_iStarted = 1;
  m_lTimerID = SetTaskTimeInterval(m_iPeriod);
}

void CKLDReportProgressTimerTask::Stop() {
  std::unique_lock<std::shared_mutex> lock(m_mutex);
  DelTaskTimeInterval(m_lTimerID);
  m_iStarted = 0;
  m_lTimerID = -1;
}

// Unlike Start(), switching on does not look at m_iStarted, so it also arms again after an event,
// when the flag is still 1 and the id is -1.
void CKLDReportProgressTimerTask::Switch(bool on) {
  std::unique_lock<std::shared_mutex> lock(m_mutex);
  if (on) {
    // A timer still armed runs on; its event is then an unknown one.
    m_iStarted = 1;
    m_lTimerID = SetTaskTimeInterval(m_iPeriod);
  } else {
    if (m_lTimerID != -1) DelTaskTimeInterval(m_lTimerID);
    m_iStarted = 0;
    m_lTimerID = -1;
  }
}

int CKLDReportProgressTimerTask::ZetoTaskTimeInterval(long timerId) {
  long armed = timerId;
  // Works without m_mutex, as the id is atomic: with 12 armed, event 12 turns it into -1, while a
  // late event 9 leaves 12 in place and is traced. A failed exchange overwrites `armed`, so the
  // deletion below uses timerId.
  if (!m_lTimerID.compare_exchange_strong(armed, -1))
    Plinth::Trace("%s", "[CKLDReportProgressTimerTask::ZetoTaskTimeInterval] : unkonwn timer.");
  DelTaskTimeInterval(timerId);
  ZetoSetTaskState(5);
  return 0;
}

int CKLDReportProgressTimerTask::GetStarted() {
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  return m_iStarted;
}
long CKLDReportProgressTimerTask::GetTimerID() { return m_lTimerID.load(); }
int CKLDReportProgressTimerTask::GetPeriod() {
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  return m_iPeriod;
}

// ---- send task ----

CKLDQuestorSendTask::CKLDQuestorSendTask(ZetoTaskMgr* mgr, const char* name) : ZetoTask(mgr, name) {}
CKLDQuestorSendTask::~CKLDQuestorSendTask() = default;

// Returns -1 when the allocation fails; 0 says that the message was handed over, not that it
// arrived. A null payload sends an empty body.
int CKLDQuestorSendTask::SendAsynMsg(const void* payload, uint32_t len, uint32_t cmdCode, uint16_t dstProcId,
                                     uint16_t dstProcHandle, uint16_t dstDeskId, uint8_t kind, uint16_t dstTaskId,
                                     int dstTaskMgrId, uint16_t serial) {
  if (payload == nullptr && len != 0) len = 0;
  ZetoCmdMSG* msg = nullptr;
  try {
    msg = new (static_cast<size_t>(len) + ZETO_MSG_HEAD_LEN) ZetoCmdMSG();
  } catch (const std::bad_alloc&) {
    msg = nullptr;
  }
  if (msg == nullptr) {
    Plinth::Trace("%s", "[CKLDQuestorSendTask::SendAsynMsg]: new ZetoCmdMSG Failed!");
    return -1;
  }
  // The data length counts two bytes more than the body: 10 payload bytes give 12, an empty body
  // gives 2.
  msg->m_ulDataLen = len + 2;
  msg->m_ulCmdCode = cmdCode;
  if (len != 0) {
    errno_t rc = memcpy_s(msg->Body(), len, payload, len);
    if (rc != 0) Plinth::Trace("memcpy_s failed at line 71 errno: %d", static_cast<int>(rc));
  }
  msg->m_usDstProcId = dstProcId;
  msg->m_usDstHandle = dstProcHandle;
  msg->m_usDstDeskId = dstDeskId;
  // -1 leaves the manager id as the constructor set it; other values are cut to 8 bits.
  if (dstTaskMgrId != -1) msg->m_ucDstTmId = static_cast<uint8_t>(dstTaskMgrId);
  msg->m_usSrcProcId = static_cast<uint16_t>(ZetoGetProcId());
  msg->m_usSrcHandle = ZetoGetProcHandle();
  msg->m_ucSrcTmId = GetTaskMgrID();
  msg->m_ucMsgClass = ZETO_MSG_CLASS;
  msg->m_ucKind = kind;
  msg->m_usDstTaskId = dstTaskId;
  msg->m_usSrcTaskId = GetTaskID();
  msg->m_usSn = serial;
  ZetoAppMgr::Instance()->ZetoSendAsynMsgToMDP(msg);
  return 0;
}

}  // namespace Questor
