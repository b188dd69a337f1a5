#include "ZetoTask.h"

#include "CmdMSG.h"
#include "TaskInternal.h"
#include "ZetoAppMgr.h"
#include "ZetoHostLog.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"
#include "ZetoTransport.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace zeto_internal {
namespace {
thread_local ZetoTask* t_task = nullptr;
thread_local ZetoTaskMgr* t_mgr = nullptr;
thread_local CmdMSG* t_msg = nullptr;
}  // namespace

CurrentMsgScope::CurrentMsgScope(CmdMSG* msg) : m_prev(t_msg) { t_msg = msg; }
CurrentMsgScope::~CurrentMsgScope() { t_msg = m_prev; }
CmdMSG* CurrentThreadMsg() { return t_msg; }

CurrentTaskScope::CurrentTaskScope(ZetoTask* task) : m_prev(t_task) { t_task = task; }
CurrentTaskScope::~CurrentTaskScope() { t_task = m_prev; }
ZetoTask* CurrentTask() { return t_task; }
void SetCurrentTask(ZetoTask* task) { t_task = task; }
ZetoTaskMgr* CurrentTaskMgr() { return t_mgr; }
void SetCurrentTaskMgr(ZetoTaskMgr* mgr) { t_mgr = mgr; }

CmdMSG* MakeErrorMsg(uint32_t code) {
  CmdMSG* msg = ZetoAllocCmdMsg(0);
  if (msg != nullptr) {
    msg->m_ucKind = ZETO_MSG_SYN_RSP;
    msg->m_ulErrorCode = code;
  }
  return msg;
}

bool ExpectsAnswer(const CmdMSG* req) {
  return req != nullptr && (req->m_ucKind == ZETO_MSG_SYN_REQ || req->m_ucKind == ZETO_MSG_EXT_REQ);
}

bool IsAnswer(const CmdMSG* msg) {
  return msg != nullptr && (msg->m_ucKind == ZETO_MSG_SYN_RSP || msg->m_ucKind == ZETO_MSG_ASYN_RSP);
}

void AddressAnswer(CmdMSG* ans, const CmdMSG* req, uint32_t err, uint8_t srcTm) {
  ZetoAddressAnswerTo(ans, req, err, static_cast<uint16_t>(ZetoGetProcId()), ZetoGetProcHandle(), ZetoGetDeskId(),
                      srcTm);
}

CmdMSG* MakeAnswer(const CmdMSG* req, const void* body, size_t len, uint32_t err, uint8_t srcTm) {
  CmdMSG* ans = ZetoMakeCmdMsg(body, len);
  if (ans != nullptr) AddressAnswer(ans, req, err, srcTm);
  return ans;
}

namespace {
thread_local AnswerBodyScope* t_answerBody = nullptr;
}  // namespace

AnswerBodyScope::AnswerBodyScope(const CmdMSG* req) : m_req(req), m_prev(t_answerBody) { t_answerBody = this; }
AnswerBodyScope::~AnswerBodyScope() {
  t_answerBody = m_prev;
  delete m_msg;
}
CmdMSG* AnswerBodyScope::Take() {
  CmdMSG* m = m_msg;
  m_msg = nullptr;
  return m;
}
uint8_t* AnswerBodyScope::Reserve(size_t len) {
  delete m_msg;
  m_msg = ZetoAllocCmdMsg(len, m_req != nullptr ? m_req->Body() : nullptr);
  return m_msg != nullptr ? m_msg->Body() : nullptr;
}

AnswerBodyScope* CurrentAnswerBody() { return t_answerBody; }

}  // namespace zeto_internal

using namespace zeto_internal;

ZetoTask::ZetoTask(ZetoTaskMgr* mgr, const char* name) : m_pTaskMgr(mgr), m_strName(name != nullptr ? name : "") {
  if (m_pTaskMgr != nullptr) {
    m_usTaskId = static_cast<uint16_t>(m_pTaskMgr->AllocReqID());
    m_pTaskMgr->AddTask(this);
  }
}

ZetoTask::~ZetoTask() {
  std::set<long> timers;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    timers.swap(m_timers);
  }
  for (long id : timers) ZetoAppMgr::Instance()->DelTimer(id);
  if (m_pTaskMgr != nullptr) m_pTaskMgr->RemoveTask(this);
  AwaitUnreferenced();
  std::lock_guard<std::mutex> lock(m_mutex);
  for (CmdMSG* m : m_inbox) delete m;
  m_inbox.clear();
}

void ZetoTask::AddRef() {
  std::lock_guard<std::mutex> lock(m_refMutex);
  ++m_nRefs;
}

void ZetoTask::DropRef() {
  // Notified under the lock: the waiter cannot delete the task (and its
  // condition variable) before this call has left it.
  std::lock_guard<std::mutex> lock(m_refMutex);
  if (--m_nRefs == 0) m_refCv.notify_all();
}

void ZetoTask::AwaitUnreferenced() {
  // The work of a framework thread cannot be cut short, and the task must
  // outlive it: the wait goes on until it ends, saying so now and then.
  constexpr auto kReport = std::chrono::seconds(10);
  std::unique_lock<std::mutex> lock(m_refMutex);
  while (!m_refCv.wait_for(lock, kReport, [this] { return m_nRefs == 0; })) {
    ZetoHostLog(ZETO_HLOG_WARN, "taskmgr", "task %s: still in use by %d framework threads, waiting", m_strName.c_str(),
                m_nRefs);
  }
}

int ZetoTask::InitTaskCmdReqProcess(CmdMSG*) { return 0; }
int ZetoTask::ZetoTaskCmdRecv(CmdMSG*) { return 0; }
int ZetoTask::ZetoTaskCmdResp(ZetoErrorCode, CmdMSG*) { return 0; }
int ZetoTask::ZetoTaskTimeInterval(long) { return 0; }
int ZetoTask::HandleNoAsn1Msg(CmdMSG*) { return 0; }

CmdMSG* ZetoTask::GetCurrMsg() const {
  if (CurrentTask() == this && CurrentThreadMsg() != nullptr) return CurrentThreadMsg();
  return m_pCurMsg;
}

uint8_t ZetoTask::GetTaskMgrID() const { return m_pTaskMgr != nullptr ? m_pTaskMgr->TaskMgrID() : 0; }

long ZetoTask::SetTaskTimeInterval(long seconds) {
  if (seconds <= 0 || m_pTaskMgr == nullptr) return -1;
  long id = ZetoAppMgr::Instance()->AddTimer(m_pTaskMgr->TaskMgrID(), m_usTaskId, seconds);
  if (id > 0) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timers.insert(id);
  }
  return id;
}

int ZetoTask::DelTaskTimeInterval(long timerId) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_timers.erase(timerId) == 0) return -1;
  }
  ZetoAppMgr::Instance()->DelTimer(timerId);
  return 0;
}

int ZetoTask::ZetoSetTaskState(int state) {
  m_nState = state;
  return 1;
}

uint16_t ZetoTask::AllocMsgSn() {
  uint16_t sn = ZetoAllocSn();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sns.insert(sn);
  return sn;
}

void ZetoTask::RevokeMsgSn(uint16_t sn) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sns.erase(sn);
}

void ZetoTask::FillCmdMsgHead(CmdMSG* msg) {
  if (msg == nullptr) return;
  msg->m_ucMsgClass = ZETO_MSG_CLASS;
  msg->m_usSrcDeskId = ZetoGetDeskId();
  msg->m_usSrcHandle = ZetoGetProcHandle();
  msg->m_usSrcProcId = static_cast<uint16_t>(ZetoGetProcId());
  msg->m_usSrcTaskId = m_usTaskId;
  msg->m_ucSrcTmId = GetTaskMgrID();
}

int ZetoTask::ZetoCmdSendAnsFrameCB(CmdMSG* msg) {
  if (msg == nullptr) return ZETO_ERR_NULL_MSG;
  if (msg->m_usSrcProcId == 0) {
    msg->m_usSrcProcId = static_cast<uint16_t>(ZetoGetProcId());
    msg->m_usSrcHandle = ZetoGetProcHandle();
  }
  if (!IsAnswer(msg) && msg->m_usSrcTaskId == 0 && msg->m_ucSrcTmId == 0) {
    msg->m_usSrcTaskId = m_usTaskId;
    msg->m_ucSrcTmId = GetTaskMgrID();
  }
  return ZetoAppMgr::Instance()->SendMSG(msg);
}

void ZetoTask::Deliver(CmdMSG* msg) {
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inbox.push_back(msg);
    post = m_nWaiters == 0;
  }
  if (post && m_pTaskMgr != nullptr) {
    m_pTaskMgr->PostDrain(m_usTaskId);
  } else {
    m_cv.notify_all();
  }
}

void ZetoTask::DrainOne() {
  CmdMSG* msg = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nWaiters > 0 || m_inbox.empty()) return;
    msg = m_inbox.front();
    m_inbox.pop_front();
  }
  CurrentTaskScope scope(this);
  CurrentMsgScope msgScope(msg);
  try {
    ZetoTaskCmdRecv(msg);
  } catch (...) {
    ZetoHostLog(ZETO_HLOG_ERROR, "taskmgr", "task %s (%u) threw on message 0x%x", m_strName.c_str(), m_usTaskId,
                msg->m_ulCmdCode);
  }
  delete msg;
}

bool ZetoTask::WaitMatch(CmdMSG*& out, int timeoutSec, uint32_t cmdCode, uint16_t sn) {
  out = nullptr;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSec > 0 ? timeoutSec : 0);
  bool found = false;
  // The message may come on the subscription this thread reads.
  ZetoTransport::BeforeWait();
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_nWaiters;
    for (;;) {
      for (auto it = m_inbox.begin(); it != m_inbox.end(); ++it) {
        CmdMSG* m = *it;
        if ((cmdCode == 0 || m->m_ulCmdCode == cmdCode) && (sn == 0 || m->m_usSn == sn)) {
          out = m;
          m_inbox.erase(it);
          found = true;
          break;
        }
      }
      if (found || ZetoIsExit()) break;
      auto now = std::chrono::steady_clock::now();
      if (now >= deadline) break;
      auto slice = now + std::chrono::milliseconds(100);
      m_cv.wait_until(lock, slice < deadline ? slice : deadline);
    }
  }
  ReleaseWait();
  return found;
}

void ZetoTask::HoldForWait() {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_nWaiters;
}

bool ZetoTask::IsHeldForWait() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nWaiters > 0;
}

void ZetoTask::ReleaseWait() {
  size_t repost = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_nWaiters;
    if (m_nWaiters == 0) repost = m_inbox.size();
  }
  // Messages that came meanwhile and were not asked for go to the task as usual.
  for (size_t i = 0; i < repost && m_pTaskMgr != nullptr; ++i) {
    m_pTaskMgr->PostDrain(m_usTaskId);
  }
}

bool ZetoTask::ZetoSynRecvEx(CmdMSG*& msg, int timeoutSec) {
  if (WaitMatch(msg, timeoutSec, 0, 0)) return true;
  msg = MakeErrorMsg(ZetoIsExit() ? ZETO_ERR_STOPPED : ZETO_ERR_TIMEOUT);
  return false;
}

CmdMSG* ZetoTask::ZetoSynRecv(int timeoutSec, uint32_t cmdCode, uint16_t sn) {
  CmdMSG* m = nullptr;
  WaitMatch(m, timeoutSec, cmdCode, sn);
  return m;
}

CmdMSG* ZetoTask::ZetoSynRecvBySn(uint32_t cmdCode, uint16_t sn, int timeoutSec) {
  return ZetoSynRecv(timeoutSec, cmdCode, sn);
}

int ZetoTask::ZetoCmdSynSendCBEx(CmdMSG* msg, CmdMSG*& answer, int timeoutSec) {
  answer = nullptr;
  if (msg == nullptr) return ZETO_ERR_NULL_MSG;
  if (msg->m_usSrcProcId == 0) FillCmdMsgHead(msg);
  msg->m_usSrcTaskId = m_usTaskId;
  msg->m_ucSrcTmId = GetTaskMgrID();
  if (msg->m_ucKind == 0 || IsAnswer(msg)) msg->m_ucKind = ZETO_MSG_SYN_REQ;
  uint16_t sn = AllocMsgSn();
  msg->m_usSn = sn;
  uint32_t cmd = msg->m_ulCmdCode;
  HoldForWait();
  int rc = ZetoCmdSendAnsFrameCB(msg);
  if (rc != 0) {
    ReleaseWait();
    RevokeMsgSn(sn);
    return rc;
  }
  CmdMSG* a = ZetoSynRecv(timeoutSec, cmd, sn);
  ReleaseWait();
  RevokeMsgSn(sn);
  if (a == nullptr) return ZetoIsExit() ? ZETO_ERR_STOPPED : ZETO_ERR_TIMEOUT;
  answer = a;
  return static_cast<int>(a->m_ulErrorCode);
}

int ZetoTask::EnqueueHead(CmdMSG* msg) {
  if (msg == nullptr) return -1;
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inbox.push_front(msg);
    post = m_nWaiters == 0;
  }
  if (post && m_pTaskMgr != nullptr) {
    m_pTaskMgr->PostDrain(m_usTaskId);
  } else {
    m_cv.notify_all();
  }
  return 0;
}

ZetoGnlTask::ZetoGnlTask(ZetoTaskMgr* mgr, const char* name) : ZetoTask(mgr, name) {}
ZetoGnlTask::~ZetoGnlTask() = default;

ZetoTask* ZetoGetCurrentTask() { return CurrentTask(); }

ZetoCurrentTaskScope::ZetoCurrentTaskScope(ZetoTask* task) : m_prev(CurrentTask()) { SetCurrentTask(task); }
ZetoCurrentTaskScope::~ZetoCurrentTaskScope() { SetCurrentTask(m_prev); }

ZetoGnlTask* CreateZetoGnlTask(ZetoTaskMgr* mgr) { return new ZetoGnlTask(mgr, "ZetoGnlTask"); }

ZetoTaskMgr* ZetoGetCurrentTaskMgr() { return CurrentTaskMgr(); }

int ZetoSendAnswerPackage(const void* body, size_t len, uint32_t errorCode) {
  ZetoTask* task = CurrentTask();
  if (task == nullptr || task->GetCurrMsg() == nullptr) return ZETO_ERR_NULL_MSG;
  CmdMSG* ans = MakeAnswer(task->GetCurrMsg(), body, body != nullptr ? len : 0, errorCode, task->GetTaskMgrID());
  if (ans == nullptr) return ZETO_ERR_BAD_MSG;
  ans->m_ucFlags |= ZETO_MSGFLAG_MORE;
  ans->m_usRspNum = task->NextRspNum();
  return ZetoAppMgr::Instance()->SendMSG(ans);
}

uint8_t* ZetoAnswerBody(size_t len) {
  AnswerBodyScope* scope = CurrentAnswerBody();
  return scope != nullptr ? scope->Reserve(len) : nullptr;
}

int ZetoSetCmdErrorCode(uint32_t errorCode) {
  ZetoTask* task = CurrentTask();
  if (task == nullptr || task->GetCurrMsg() == nullptr) return ZETO_ERR_NULL_MSG;
  task->m_ulCmdError.store(errorCode);
  return ZETO_SUCCESS;
}
