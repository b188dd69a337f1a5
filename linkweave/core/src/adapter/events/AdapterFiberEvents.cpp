// The reliable events the module publishes about fibres: created
// (0x340007), deleted (0x340008) and attributes changed (0x34000e).
#include <memory>

#include "FiberConvert.h"
#include "FiberDebug.h"
#include "ReliableEventProxy.h"
#include "TNFiberAdapter.h"
#include "VUDOTaskContext.h"
#include "VUDOTrace.h"
#include "qinventoryfiber.h"

using ns_utilmib::TELinkweave;

namespace {

// The task flag of an event: the given text, else the calling task
// context's fibre task flag (also an empty one); false, no flag, outside a
// context.
bool EventTaskFlag(const std::string& given, std::string& flag) {
  if (!given.empty()) {
    flag = given;
    return true;
  }
  VUDO_util::TETaskContext* ctx = VUDO_util::GetTaskContext();
  if (ctx == nullptr) return false;
  flag = ctx->GetTaskFlag(FIBER_TASK_FLAG);
  return true;
}

// Takes a flag that is already resolved, so it does not touch the task context. Without hasFlag
// the optional taskFlag field is not created, which differs from sending an empty flag.
void FillListEvent(const std::list<TELinkweave>& fibers, bool hasFlag, const std::string& flag, int userID,
                   qinventoryfiber::QAsnCreateFiberRpt& rpt) {
  rpt.userID = userID;
  Linkweave2QAsnFiberLst(fibers, rpt.fiberInfoList);
  if (hasFlag) *rpt.taskFlag.GetOrCreate() = flag;
}

// Resolves the flag at the moment of the call, for events that are sent at once from the calling
// task.
void FillListEvent(const std::list<TELinkweave>& fibers, const std::string& taskFlag, int userID,
                   qinventoryfiber::QAsnCreateFiberRpt& rpt) {
  std::string flag;
  const bool hasFlag = EventTaskFlag(taskFlag, flag);
  FillListEvent(fibers, hasFlag, flag, userID, rpt);
}

// Shared by the created and deleted events, which use the same message type and differ in the
// event ID. resultLine must take two %d values: the send result, then the event ID.
int SendListEvent(unsigned long eventId, const std::list<TELinkweave>& fibers, const std::string& taskFlag, int userID,
                  const char* resultLine) {
  // Nothing to report counts as success, so 0 does not prove that an event went out.
  if (fibers.empty()) return 0;
  VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
  if (proxy == nullptr) return -1;
  qinventoryfiber::QAsnCreateFiberRpt rpt;
  FillListEvent(fibers, taskFlag, userID, rpt);
  const int rc = proxy->Send(eventId, rpt);
  FiberTrace(1, resultLine, rc, static_cast<int>(eventId));
  VUDO_util::AsnTrace(&rpt);
  return rc;
}

}  // namespace

int TNFiberAdapter::SendCreateFiberRelEvent(const std::list<TELinkweave>& fibers, const std::string& taskFlag,
                                            int userID) {
  return SendListEvent(FIBER_EVENT_CREATED, fibers, taskFlag, userID,
                       "SendCreateFiberRelEvent Send reliable even. result=%d, eventID=%d");
}

// The flag is read from the task context of whoever constructs the body. Make then uses the stored
// copy, so it does not matter in which context Make runs.
TNFiberAdapter::CreatedEventBody::CreatedEventBody() { m_hasFlag = EventTaskFlag("", m_taskFlag); }

void TNFiberAdapter::CreatedEventBody::Make(const std::list<TELinkweave>& fibers) {
  m_empty = fibers.empty();
  // An empty body is not encoded. PostCreateFiberRelEvent tests m_empty before m_encoded, so the
  // value of m_encoded does not count here.
  if (m_empty) return;
  qinventoryfiber::QAsnCreateFiberRpt rpt;
  FillListEvent(fibers, m_hasFlag, m_taskFlag, 0, rpt);
  m_encoded = VUDO_util::ReliableEventProxy::Encode(FIBER_EVENT_CREATED, rpt, m_body);
  VUDO_util::AsnTrace(&rpt);
}

// Posts a body that Make has already encoded, so no conversion is done here. The slot must be held
// by the caller for anything but an empty body.
VUDO_util::ReliableEventPending TNFiberAdapter::PostCreateFiberRelEvent(const CreatedEventBody& body,
                                                                        VUDO_util::ReliableEventSlot& slot) {
  if (body.m_empty) return VUDO_util::ReliableEventPending(0);
  if (!slot.Holds()) return VUDO_util::ReliableEventPending(-1);
  if (!body.m_encoded) {
    // A body that cannot be posted has no use for the slot, so the slot is given back before the
    // error is returned.
    slot.Release();
    return VUDO_util::ReliableEventPending(VUDO_util::RELIABLE_EVENT_ERR_PARAM);
  }
  return slot.Post(FIBER_EVENT_CREATED, body.m_body.data(), body.m_body.size());
}

int TNFiberAdapter::SendDeleteFiberRelEvent(const std::list<TELinkweave>& fibers, const std::string& taskFlag) {
  return SendListEvent(FIBER_EVENT_DELETED, fibers, taskFlag, 0,
                       "SendDeleteFiberRelEvent Send reliable even. result=%d, eventID=%d");
}

int TNFiberAdapter::SendFiberInfoChgEvent(const TELinkweave& fiber,
                                          qinventoryfiber::QAsnFiberInfoTemplate* attrTemplate,
                                          const std::string& taskFlag) {
  // The message owns the template from here on, whatever happens.
  qinventoryfiber::QAsnSetFiberInfoReq req;
  if (attrTemplate != nullptr) req.attrTemplate.reset(attrTemplate);
  VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
  if (proxy == nullptr) return -1;
  req.userID = 0;
  Fiber2QAsnFiberTemplate(fiber, req.fiberInfo.get(), 0);
  // Unlike the list events, this one does not fall back to the task context: an empty text means
  // the message carries no flag.
  if (!taskFlag.empty()) *req.taskFlag.GetOrCreate() = taskFlag;
  const int rc = proxy->Send(FIBER_EVENT_INFO_CHANGED, req);
  FiberTrace(1, "In TNFiberAdapter::SendFiberInfoChgEvent: Send reliable event, result = %d, eventId = %d", rc,
             static_cast<int>(FIBER_EVENT_INFO_CHANGED));
  VUDO_util::AsnTrace(&req);
  return rc;
}
