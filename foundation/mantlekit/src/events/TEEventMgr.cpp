// The in-process event manager over the host task framework.

#include "TEEventMgr.h"

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

#include "CmdMSG.h"
#include "TEEventMgrEx.h"
#include "TEReliableBridge.h"
#include "ZetoAnswerSlot.h"
#include "ZetoAppMgr.h"
#include "ZetoClock.h"
#include "ZetoEmgrTrace.h"
#include "ZetoIDMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskMgr.h"
#include "securec.h"

namespace {

constexpr uint32_t kBlockMsgLen = sizeof(TEEventBlock) + 2;  // 58

struct Subscription {
  TEEventHandler* handler;
  unsigned int module;
  unsigned int priority;
};

// The task that runs event deliveries: as static task 30 it receives the
// prioritised events in its inbox; as a per-message task the application
// manager calls the event entry for it directly.
class TEEventTask : public ZetoGnlTask {
 public:
  explicit TEEventTask(ZetoTaskMgr* mgr) : ZetoGnlTask(mgr, "ZetoGnlTask") {}
  int ZetoTaskCmdRecv(CmdMSG* msg) override {
    if (msg == nullptr) return 0;
    if (msg->m_ulCmdCode == TE_EVENT_CMD) return TEEventMgr::ProcessEventMsg_i(msg);
    if (msg->m_ulCmdCode == TE_EVENT_EX_CMD) return TEEventMgrEx::ProcessEventMsg_i(msg);
    return 0;
  }
};

// A trace text formatted into a 1024-byte buffer. When the formatting fails
// the operation's own failure text is traced at error level, and the buffer
// (empty or partial) is traced all the same.
__attribute__((format(printf, 3, 4))) void TraceBuilt(int level, const char* failText, const char* fmt, ...) {
  char buf[1024] = {0};
  va_list ap;
  va_start(ap, fmt);
  const int n = vsnprintf_s(buf, sizeof buf, sizeof buf - 1, fmt, ap);
  va_end(ap);
  if (n < 0) ZetoEmgrTrace(1, "%s", failText);
  ZetoEmgrTrace(level, "%s", buf);
}

// Copies one event block; a failed copy is traced with the given text and
// the operation goes on.
void CopyBlock(void* dst, const void* src, const char* failText) {
  if (memcpy_s(dst, sizeof(TEEventBlock), src, sizeof(TEEventBlock)) != EOK) ZetoEmgrTrace(1, "%s", failText);
}

TEEventHandler* HandlerOf(const TEEventBlock& b) {
  TEEventHandler* h;
  std::memcpy(&h, &b.pHandler, sizeof h);
  return h;
}
TEEventParam* ParamOf(const TEEventBlock& b) {
  TEEventParam* p;
  std::memcpy(&p, &b.pParam, sizeof p);
  return p;
}

// Every block this process hands to the transport carries a random 48-bit
// ticket in its padding. The receiving side only touches the handler and the
// parameter of a block whose ticket it issued, for that very handler and
// parameter: a message from elsewhere (or a replayed one) names pointers
// that mean nothing here.
uint64_t TicketOf(const TEEventBlock& b) {
  uint64_t t = 0;
  std::memcpy(&t, b.aucPad, sizeof b.aucPad);
  return t;
}
void SetTicket(TEEventBlock& b, uint64_t t) { std::memcpy(b.aucPad, &t, sizeof b.aucPad); }

struct Ticket {
  TEEventHandler* handler;
  TEEventParam* param;
  uint64_t eventId;
};

class TEEventMgrImpl : public TEEventMgr {
 public:
  int SubscibeEvent(TEEventHandler* handler, unsigned long eventId, unsigned int module,
                    unsigned int priority) override;
  int UnSubscibeEvent(TEEventHandler* handler, unsigned long eventId) override;
  int SendEvent(unsigned long eventId, unsigned long subId, TEEventParam* param) override;
  int PostEvent(unsigned long eventId, unsigned long subId, TEEventParam* param) override;
  int DispatchEvent(unsigned long eventId, unsigned long subId, TEEventParam* param) override;
  int RegTaskFactory(TETaskFactory factory) override;
  int ProcessEventMsg(CmdMSG* msg) override;

  // The subscribers of the id with that module, each with a reference.
  std::vector<TEEventHandler*> SubscribersOf(unsigned long eventId, unsigned int module);
  bool IsSubscribed(TEEventHandler* handler, unsigned long eventId, unsigned int module);

 private:
  int SubscribeLocked(TEEventHandler* handler, unsigned long eventId, unsigned int module, unsigned int priority);
  std::vector<Subscription> Snapshot(unsigned long eventId);
  int SendEventBlock(const TEEventBlock& block, ZetoTask* task, uint16_t headerSn);
  int WaitEventBlock(TEEventBlock& block, uint16_t sn, ZetoAnswerSlot& slot);

  uint64_t IssueTicket(const TEEventBlock& block);
  void RevokeTicket(uint64_t ticket);
  bool RedeemTicket(const TEEventBlock& block);

  ZetoIDMgr m_idMgr;
  std::mutex m_ticketMutex;
  std::mt19937_64 m_ticketRng{std::random_device{}()};
  std::unordered_map<uint64_t, Ticket> m_tickets;
  std::recursive_mutex m_mutex;
  std::map<uint64_t, std::vector<Subscription>> m_subs;
  int m_nextHandlerId = 1;
  std::set<int> m_handlerIds;
};

TEEventMgrImpl& Manager() {
  static TEEventMgrImpl* mgr = new TEEventMgrImpl;  // lives until the process ends
  return *mgr;
}

void UnsubscribeAll(TEEventHandler* h) { Manager().UnSubscibeEvent(h, 0); }

int TEEventMgrImpl::SubscibeEvent(TEEventHandler* handler, unsigned long eventId, unsigned int module,
                                  unsigned int priority) {
  int id = SubscribeLocked(handler, eventId, module, priority);
  // Reliable events of other processes for the id, outside the lock (the
  // bridge talks to the event service).
  if (handler != nullptr) te_bridge::Subscribed(eventId, module);
  return id;
}

int TEEventMgrImpl::SubscribeLocked(TEEventHandler* handler, unsigned long eventId, unsigned int module,
                                    unsigned int priority) {
  if (handler == nullptr) return 0;
  if (priority > 1) {
    TraceBuilt(1, "TEEventMgrImpl::SubscibeEvent: snprintf_s failed!",
               "TEEventMgrImpl::SubscibeEvent(): enevnt id=%d, moudle=%d, priority illegitimate!\n",
               static_cast<int>(eventId), static_cast<int>(module));
    priority = 1;
  }
  std::lock_guard<std::recursive_mutex> l(m_mutex);
  if (handler->GetHandlerID() == 0) {
    int id = m_nextHandlerId;
    while (m_handlerIds.count(id) != 0) id = id == 2147483647 ? 1 : id + 1;
    m_handlerIds.insert(id);
    handler->SetHandlerID(id);
    m_nextHandlerId = id == 2147483647 ? 1 : id + 1;
  }
  std::vector<Subscription>& list = m_subs[eventId];
  for (const Subscription& s : list) {
    if (s.handler->GetHandlerID() == handler->GetHandlerID()) return handler->GetHandlerID();
  }
  list.push_back({handler, module, priority});
  return handler->GetHandlerID();
}

int TEEventMgrImpl::UnSubscibeEvent(TEEventHandler* handler, unsigned long eventId) {
  if (handler == nullptr) return 0;
  std::vector<std::pair<unsigned long, unsigned int>> gone;
  int id;
  {
    std::lock_guard<std::recursive_mutex> l(m_mutex);
    id = handler->GetHandlerID();
    for (auto it = m_subs.begin(); it != m_subs.end();) {
      if (eventId != 0 && it->first != eventId) {
        ++it;
        continue;
      }
      std::vector<Subscription>& list = it->second;
      for (auto s = list.begin(); s != list.end(); ++s) {
        if (s->handler->GetHandlerID() == id) {
          gone.emplace_back(it->first, s->module);
          list.erase(s);
          m_handlerIds.erase(id);
          break;
        }
      }
      it = list.empty() ? m_subs.erase(it) : std::next(it);
    }
  }
  // A delivery to the handler on another thread ends before this returns,
  // and deliveries not yet begun skip it, so that the caller may delete the
  // handler.
  if (!gone.empty()) te_bridge::Unsubscribed(handler, gone);
  return id;
}

std::vector<TEEventHandler*> TEEventMgrImpl::SubscribersOf(unsigned long eventId, unsigned int module) {
  std::lock_guard<std::recursive_mutex> l(m_mutex);
  std::vector<TEEventHandler*> out;
  auto it = m_subs.find(eventId);
  if (it == m_subs.end()) return out;
  for (const Subscription& s : it->second) {
    if (s.module != module) continue;
    s.handler->AddRef(1);
    out.push_back(s.handler);
  }
  return out;
}

bool TEEventMgrImpl::IsSubscribed(TEEventHandler* handler, unsigned long eventId, unsigned int module) {
  std::lock_guard<std::recursive_mutex> l(m_mutex);
  auto it = m_subs.find(eventId);
  if (it == m_subs.end()) return false;
  for (const Subscription& s : it->second)
    if (s.handler == handler && s.module == module) return true;
  return false;
}

std::vector<Subscription> TEEventMgrImpl::Snapshot(unsigned long eventId) {
  std::lock_guard<std::recursive_mutex> l(m_mutex);
  auto it = m_subs.find(eventId);
  if (it == m_subs.end()) return {};
  std::vector<Subscription> copy = it->second;
  for (const Subscription& s : copy) s.handler->AddRef(1);
  return copy;
}

TEEventBlock MakeBlock(const Subscription& s, TEEventParam* param, unsigned long eventId, unsigned long subId,
                       uint32_t wait, uint16_t sn) {
  TEEventBlock b;
  std::memset(&b, 0, sizeof b);
  std::memcpy(&b.pHandler, &s.handler, sizeof s.handler);
  b.iModule = s.module;
  b.iPriority = s.priority;
  std::memcpy(&b.pParam, &param, sizeof param);
  b.ulEventID = eventId;
  b.ulSubID = subId;
  b.iWait = wait;
  b.usSn = sn;
  return b;
}

int TEEventMgrImpl::SendEvent(unsigned long eventId, unsigned long subId, TEEventParam* param) {
  ZetoTask* task = ZetoGetCurrentTask();
  if (task == nullptr) {
    ZetoEmgrTrace(1, "SendEvent() pTask is NULL!\n");
    return -1;
  }
  std::vector<Subscription> subs = Snapshot(eventId);
  if (param != nullptr) {
    param->AddRef(1);
    param->AddRef(static_cast<int>(subs.size()));
  }
  uint16_t sn = m_idMgr.Allocate();
  // The answers carry a process-wide serial number in their header and are
  // taken by an answer slot, whatever the task is doing when they come.
  uint16_t headerSn = ZetoAllocSn();
  ZetoAnswerSlot slot(headerSn, TE_EVENT_CMD);
  for (const Subscription& s : subs) SendEventBlock(MakeBlock(s, param, eventId, subId, 1, sn), task, headerSn);
  int result = 0;
  for (size_t i = 0; i < subs.size(); ++i) {
    TEEventBlock answer;
    if (WaitEventBlock(answer, sn, slot) != 0) {
      TraceBuilt(1, "TEEventMgrImpl::SendEvent: snprintf_s failed!", "Time out when wait the response of event:%d \n",
                 static_cast<int>(eventId));
      result = -1;  // each subscriber has its own window: the others are still waited for
    } else if (answer.iResult != 0) {
      result = answer.iResult;
    }
  }
  if (param != nullptr) param->Release(1);
  m_idMgr.Release(sn);
  return result;
}

int TEEventMgrImpl::PostEvent(unsigned long eventId, unsigned long subId, TEEventParam* param) {
  std::vector<Subscription> subs = Snapshot(eventId);
  if (param != nullptr) {
    if (!param->m_bAutoDelete) ZetoEmgrTrace(3, "PostEvent()pParam->m_bAutoDelete != true!");
    param->AddRef(1);
    param->AddRef(static_cast<int>(subs.size()));
  }
  for (const Subscription& s : subs) SendEventBlock(MakeBlock(s, param, eventId, subId, 0, 0), nullptr, 0);
  if (param != nullptr) param->Release(1);
  return static_cast<int>(subs.size());
}

int TEEventMgrImpl::DispatchEvent(unsigned long eventId, unsigned long subId, TEEventParam* param) {
  std::vector<Subscription> subs = Snapshot(eventId);
  if (param != nullptr) param->AddRef(1);
  int result = 0;
  for (const Subscription& s : subs) {
    int r = s.handler->ReceiveEvent(eventId, subId, param);
    s.handler->Release(1);
    if (r != 0) result = r;
  }
  if (param != nullptr) param->Release(1);
  return result;
}

int TEEventMgrImpl::RegTaskFactory(TETaskFactory factory) { return ZetoAppMgr::Instance()->RegTaskFactory(factory, 0); }

// Makes sure the task manager has its event task 30.
bool EnsureEventTask(ZetoTaskMgr* tm, unsigned int module, uint64_t eventId) {
  if (tm->FindTaskByID(TE_EVENT_TASK_ID) != nullptr) return true;
  CmdMSG* probe = ZetoAllocCmdMsg(0);
  if (probe == nullptr) {
    TraceBuilt(1, "TEEventMgrImpl::SendEventBlock: ZetoCmdMSG_1 snprintf_s failed!",
               "TEEventMgrImpl::SendEventBlock, failed to new ZetoCmdMSG  taskmgr=%d   eventid=%d\n",
               static_cast<int>(module), static_cast<int>(eventId));
    return false;
  }
  probe->m_ulCmdCode = TE_EVENT_CMD;
  ZetoGnlTask* task = tm->CreateTask(probe);
  delete probe;
  if (task == nullptr) {
    TraceBuilt(1, "TEEventMgrImpl::SendEventBlock: no register event process task snprintf_s failed!",
               "no register event process task, taskmgr=%d\n", static_cast<int>(module));
    return false;
  }
  if (!tm->TMInsertStaticTask(task, TE_EVENT_TASK_ID)) {
    delete task;
    // Another sender may have inserted it in the meantime.
    if (tm->FindTaskByID(TE_EVENT_TASK_ID) != nullptr) return true;
    TraceBuilt(1, "TEEventMgrImpl::SendEventBlock: TMInsertStaticTask() failed snprintf_s failed!",
               "TMInsertStaticTask() failed! taskmgr=%d\n", static_cast<int>(module));
    return false;
  }
  return true;
}

uint64_t TEEventMgrImpl::IssueTicket(const TEEventBlock& block) {
  std::lock_guard<std::mutex> l(m_ticketMutex);
  uint64_t t = 0;
  while (t == 0 || m_tickets.count(t) != 0) t = m_ticketRng() & 0xFFFFFFFFFFFFull;
  m_tickets[t] = {HandlerOf(block), ParamOf(block), block.ulEventID};
  return t;
}

void TEEventMgrImpl::RevokeTicket(uint64_t ticket) {
  std::lock_guard<std::mutex> l(m_ticketMutex);
  m_tickets.erase(ticket);
}

// True (and the ticket used up) when the block is one this process sent.
bool TEEventMgrImpl::RedeemTicket(const TEEventBlock& block) {
  std::lock_guard<std::mutex> l(m_ticketMutex);
  auto it = m_tickets.find(TicketOf(block));
  if (it == m_tickets.end()) return false;
  const Ticket& t = it->second;
  if (t.handler != HandlerOf(block) || t.param != ParamOf(block) || t.eventId != block.ulEventID) return false;
  m_tickets.erase(it);
  return true;
}

int TEEventMgrImpl::SendEventBlock(const TEEventBlock& issued, ZetoTask* task, uint16_t headerSn) {
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  TEEventBlock block = issued;
  SetTicket(block, IssueTicket(block));
  TEEventParam* param = ParamOf(block);
  TEEventHandler* handler = HandlerOf(block);
  auto dropRefs = [&] {
    RevokeTicket(TicketOf(block));
    if (param != nullptr) param->Release(1);
    handler->Release(1);
  };
  if (block.iPriority != 0) {
    ZetoTaskMgr* tm = app->FindTaskMgrByID(static_cast<uint8_t>(block.iModule & 0xFF));
    if (tm == nullptr) {
      TraceBuilt(1, "TEEventMgrImpl::SendEventBlock: can not find taskmgr snprintf_s failed!",
                 "TEEventMgrImpl::SendEventBlock(): can not find taskmgr(%d)!\n", static_cast<int>(block.iModule));
      dropRefs();
      return -1;
    }
    if (!EnsureEventTask(tm, block.iModule, block.ulEventID)) {
      dropRefs();
      return -1;
    }
  }
  CmdMSG* msg = TEBuildEventRequest(block, task);
  if (msg == nullptr) {
    TraceBuilt(1, "TEEventMgrImpl::SendEventBlock: ZetoCmdMSG_2 snprintf_s failed!",
               "TEEventMgrImpl::SendEventBlock, failed to new ZetoCmdMSG, taskmgr=%d  eventid=%d",
               static_cast<int>(block.iModule), static_cast<int>(block.ulEventID));
    dropRefs();
    return -1;
  }
  ZetoMsgSetSn(msg, headerSn);
  if (ZetoGetAppMgr()->ZetoOutSendMsg(msg, static_cast<int>(block.iModule)) == 0) dropRefs();
  return 0;
}

int TEEventMgrImpl::WaitEventBlock(TEEventBlock& block, uint16_t sn, ZetoAnswerSlot& slot) {
  // The window is measured on the host clock, so that a test can pass it.
  const auto deadline = zeto::GetClock().Now() + std::chrono::seconds(TE_EVENT_WAIT_SECONDS);
  while (zeto::GetClock().Now() < deadline) {
    if (ZetoIsExit()) {
      ZetoEmgrTrace(3, "TEEventMgrImpl::WaitEventBlock return because of ExitFlag==TRUE!\n");
      return -1;
    }
    CmdMSG* msg = slot.Wait(10000);
    if (msg == nullptr) continue;
    if (msg->m_ulDataLen != kBlockMsgLen || msg->m_ulCmdCode != TE_EVENT_CMD) {
      ZetoEmgrTrace(3, "TEEventMgrImpl::WaitEventBlock receive a illegal msg!\n");
      delete msg;
      continue;
    }
    CopyBlock(&block, msg->Body(), "TEEventMgrImpl::WaitEventBlock: memcpy_s failed!");
    delete msg;
    if (block.usSn == sn) return 0;
    TraceBuilt(3, "TEEventMgrImpl::WaitEventBlock: snprintf_s failed!",
               "WaitEventBlock, expected msg no. is %d, receive msg no. is %d\n", sn, block.usSn);
  }
  return -1;
}

int TEEventMgrImpl::ProcessEventMsg(CmdMSG* msg) {
  ZetoTask* task = ZetoGetCurrentTask();
  if (task == nullptr) {
    ZetoEmgrTrace(1, "ProcessEventMsg() pTask is NULL!\n");
    return -1;
  }
  if (msg == nullptr || msg->m_ulDataLen != kBlockMsgLen || msg->m_ulCmdCode != TE_EVENT_CMD ||
      msg->Capacity() < ZETO_MSG_HEAD_LEN + sizeof(TEEventBlock)) {
    ZetoEmgrTrace(1, "ProcessEventMsg() nLength or cmdcode is invalid!\n");
    return 0;
  }
  TEEventBlock b;
  CopyBlock(&b, msg->Body(), "TEEventMgrImpl::ProcessEventMsg: memcpy_s_1 failed!");
  if (msg->m_usSrcProcId != static_cast<uint16_t>(ZetoGetProcId() & 0xFFFF) ||
      msg->m_usSrcHandle != ZetoGetProcHandle() || !RedeemTicket(b)) {
    ZetoEmgrTrace(1,
                  "TEEventMgrImpl::ProcessEventMsg dropped an event message that this process did not send "
                  "(source %u/%u, event %llu)\n",
                  static_cast<unsigned>(msg->m_usSrcProcId), static_cast<unsigned>(msg->m_usSrcHandle),
                  static_cast<unsigned long long>(b.ulEventID));
    return 0;
  }
  TEEventHandler* handler = HandlerOf(b);
  TEEventParam* param = ParamOf(b);
  // A handler that unsubscribed since the event was sent may be gone: it is
  // not touched, and the sender hears of no failure.
  const unsigned long eventId = static_cast<unsigned long>(b.ulEventID);
  const unsigned int module = static_cast<unsigned int>(b.iModule);
  if (te_bridge::EnterDelivery(handler, eventId, module)) {
    b.iResult = handler->ReceiveEvent(eventId, static_cast<unsigned long>(b.ulSubID), param);
    handler->Release(1);
    te_bridge::LeaveDelivery(handler);
  }
  if (param != nullptr) param->Release(1);
  CmdMSG* answer = TEBuildEventAnswer(msg, b);
  if (answer == nullptr) {
    TraceBuilt(1, "TEEventMgrImpl::ProcessEventMsg: snprintf_s failed!",
               "TEEventMgrImpl::ProcessEventMsg, failed to new ZetoCmdMSG, taskmgr=%d  eventid=%d\n",
               static_cast<int>(b.iModule), static_cast<int>(b.ulEventID));
    return -1;
  }
  if (b.iModule != static_cast<uint32_t>(task->GetTaskMgrID()))
    ZetoEmgrTrace(3, "eb.iModule != pTask->m_pTaskMgrInst->TaskMgrID!\n");
  task->ZetoCmdSendAnsFrameCB(answer);
  return 0;
}

ZetoGnlTask* EventTaskFactory(ZetoTaskMgr* mgr) { return TECreateEventTask(mgr); }

}  // namespace

ZetoGnlTask* TECreateEventTask(ZetoTaskMgr* mgr) { return new TEEventTask(mgr); }

namespace te_bridge {
std::vector<TEEventHandler*> SubscribersOf(unsigned long eventId, unsigned int module) {
  return Manager().SubscribersOf(eventId, module);
}
bool IsSubscribed(TEEventHandler* handler, unsigned long eventId, unsigned int module) {
  return Manager().IsSubscribed(handler, eventId, module);
}
}  // namespace te_bridge

CmdMSG* TEBuildEventRequest(const TEEventBlock& block, ZetoTask* task) {
  CmdMSG* msg = ZetoAllocCmdMsg(sizeof(TEEventBlock));
  if (msg == nullptr) return nullptr;
  CopyBlock(msg->Body(), &block, "TEEventMgrImpl::SendEventBlock: memcpy_s failed!");
  uint16_t desk = ZetoGetDeskId();
  uint16_t handle = ZetoGetProcHandle();
  uint16_t proc = static_cast<uint16_t>(ZetoGetProcId() & 0xFFFF);
  msg->m_ucMsgClass = ZETO_MSG_CLASS;
  msg->m_ulEventId = static_cast<uint32_t>(block.ulEventID & 0xFFFFFFFFu);
  msg->m_usSrcDeskId = desk;
  msg->m_usDstDeskId = desk;
  msg->m_usSrcHandle = handle;
  msg->m_usDstHandle = handle;
  msg->m_usSrcProcId = proc;
  msg->m_usDstProcId = proc;
  msg->m_ulCmdCode = TE_EVENT_CMD;
  msg->m_ucKind = ZETO_MSG_SYN_REQ;
  // A request id of the sending task's manager; the answers come back to the
  // sender's answer slot by their serial number.
  ZetoTaskMgr* tm = task != nullptr ? task->GetTaskMgr() : nullptr;
  msg->m_usSrcTaskId = tm != nullptr ? static_cast<uint16_t>(tm->AllocReqID()) : 0;
  msg->m_usDstTaskId = block.iPriority != 0 ? TE_EVENT_TASK_ID : TE_EVENT_ANY_TASK;
  msg->m_ulDataLen = kBlockMsgLen;
  msg->m_ucSrcTmId = task != nullptr ? task->GetTaskMgrID() : 0;
  msg->m_ucDstTmId = static_cast<uint8_t>(block.iModule);
  return msg;
}

CmdMSG* TEBuildEventAnswer(const CmdMSG* req, const TEEventBlock& block) {
  bool withBlock = block.iWait != 0;
  CmdMSG* a = ZetoAllocCmdMsg(withBlock ? sizeof(TEEventBlock) : 0);
  if (a == nullptr) return nullptr;
  if (withBlock) CopyBlock(a->Body(), &block, "TEEventMgrImpl::ProcessEventMsg: memcpy_s_2 failed!");
  a->m_ucMsgClass = ZETO_MSG_CLASS;
  a->m_usSn = req->m_usSn;
  a->m_usSrcDeskId = ZetoGetDeskId();
  a->m_usDstDeskId = req->m_usSrcDeskId;
  a->m_usSrcHandle = ZetoGetProcHandle();
  a->m_usDstHandle = req->m_usSrcHandle;
  a->m_usSrcProcId = static_cast<uint16_t>(ZetoGetProcId() & 0xFFFF);
  a->m_usDstProcId = req->m_usSrcProcId;
  a->m_ulCmdCode = withBlock ? req->m_ulCmdCode : 0;
  a->m_ucKind = ZETO_MSG_SYN_RSP;
  a->m_usSrcTaskId = 0;
  a->m_usDstTaskId = req->m_usSrcTaskId;
  a->m_ulDataLen = withBlock ? kBlockMsgLen : 2;
  a->m_ucSrcTmId = static_cast<uint8_t>(block.iModule);
  a->m_ucDstTmId = req->m_ucSrcTmId;
  return a;
}

TEEventMgr* TEEventMgr::Instance() {
  static std::once_flag once;
  std::call_once(once, [] {
    TEEventHandler::SetUnsubscribeAllFn(&UnsubscribeAll);
    int r = ZetoAppMgr::Instance()->RegEventMsgHandler(&TEEventMgr::ProcessEventMsg_i, 0);
    ZetoEmgrTrace(3, "TEEventMgr::Instance RegEventMsgHandler return %d.", r);
    r = Manager().RegTaskFactory(&EventTaskFactory);
    ZetoEmgrTrace(3, "TEEventMgr::Instance RegTaskFactory return %d.", r);
  });
  return &Manager();
}

int TEEventMgr::ProcessEventMsg_i(CmdMSG* msg) {
  std::string token;
  // The token of the message being processed (the host's current message).
  // Event messages come from server processes only: one that carries a
  // client's token, or whose sender nobody vouched for, is not processed.
  if (ZetoMsgGetToken(token, nullptr) != 0) {
    ZetoEmgrTrace(1, "TEEventMgr::ProcessEventMsg_i discard msg");
    return -1;
  }
  return Manager().ProcessEventMsg(msg);
}
