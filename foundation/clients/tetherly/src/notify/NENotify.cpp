// NE lifecycle notices as events of the process event managers.
#include "NENotify.h"

#include "PlinthTrace.h"
#include "ReliableEventProxy.h"
#include "TEAsnEventParam.h"
#include "TEEventMgr.h"
#include "TEEventMgrEx.h"
#include "TetherlyFrame.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskMgr.h"

namespace NEC {

namespace {

// Turns NE lifecycle calls into events for the event managers of this process. The creation,
// transfer and deletion functions choose the event and the source and destination process, then
// pass through PostNotice, which builds one message with both processes and the NE list. The
// start-up notice goes its own way: inside a task it is sent at once, otherwise a short-lived task
// sends it on its first timer tick.
CProcID OwnProcID() {
  return CProcID(static_cast<uint16_t>(ZetoGetProcId() & 0xFFFF), static_cast<uint16_t>(ZetoGetProcHandle() & 0xFFFF));
}

void SetProc(asn_frame::AsnFrameProcID& asn, const CProcID& proc, bool capHandle) {
  asn.procType = proc.GetProcType();
  uint16_t handle = proc.GetHandle();
  // Handles above 10000 are sent as 0, while 10000 itself passes. The NotifyNECreated functions
  // ask for this.
  if (capHandle && handle > 10000) handle = 0;
  asn.procHandle = handle;
}

void PostNotice(unsigned long eventId, const std::vector<unsigned long>& neIds, const CProcID& src, const CProcID& dst,
                bool capHandle) {
  asn_frame::AsnDevIDListOfNEMgr msg;
  msg.snkProcID.reset(new asn_frame::AsnFrameProcID());
  SetProc(*msg.srcProcID, src, capHandle);
  SetProc(*msg.snkProcID.get(), dst, capHandle);
  // An id keeps its low 32 bits and is sent as a signed value: 0xFFFFFFFF becomes -1.
  for (unsigned long id : neIds) msg.devIDList.Append()->Set(static_cast<int32_t>(static_cast<uint32_t>(id)));
  TEEventMgrEx* ex = TEEventMgrEx::Instance();
  if (ex == nullptr) return;
  const bool reliable = eventId == EVENT_NE_TRANSFERRED;
  VUDO_util::ReliableEventProxy* proxy = nullptr;
  // The proxy is looked up before anything is posted, so a missing one also stops the ordinary
  // event instead of leaving a transfer half announced.
  if (reliable) {
    proxy = VUDO_util::ReliableEventProxy::Instance();
    if (proxy == nullptr) return;
  }
  ex->PostEvent(eventId, 0, new TEAsnEventParam(msg));
  if (reliable && proxy->Send(RELIABLE_EVENT_NE_TRANSFERRED, msg) != 0)
    Plinth::Trace("VUDO_util::ReliableEventProxy::Instance()->Send fail");
}

void SendStartupNotice() {
  asn_frame::AsnFrameProcID proc;
  SetProc(proc, OwnProcID(), false);
  TEEventMgr* mgr = TEEventMgr::Instance();
  TEEventMgrEx* ex = TEEventMgrEx::Instance();
  // Both managers are checked before either event is posted, so one missing manager stops both.
  if (mgr == nullptr || ex == nullptr) return;
  mgr->PostEvent(EVENT_NEMGR_STARTUP, 0, new TEEventParam());
  ex->PostEvent(EVENT_NEMGR_STARTUP, 0, new TEAsnEventParam(proc));
}

}  // namespace

// Sends the start-up notice once, on its first timer tick, then leaves.
class NotifyNEMgrStartTask : public ZetoGnlTask {
 public:
  explicit NotifyNEMgrStartTask(ZetoTaskMgr* mgr) : ZetoGnlTask(mgr, "NotifyNEMgrStartTask") {}
  ~NotifyNEMgrStartTask() override = default;
  int ZetoTaskTimeInterval(long timerId) override {
    if (DelTaskTimeInterval(timerId) != 0) return 0;  // a tick that was already queued
    SendStartupNotice();
    ZetoSetTaskState(3);
    // Done: the task manager disposes of the task once this tick has returned.
    ZetoTaskMgr* mgr = GetTaskMgr();
    // Destroying the task directly here would delete the object whose method is still running.
    mgr->Post([mgr, this] { mgr->DestroyTask(this); });
    return 0;
  }
};

void NotifyNEMgrSvrStartup() {
  if (ZetoGetCurrentTask() != nullptr) {
    SendStartupNotice();
    return;
  }
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  ZetoTaskMgr* mgr = nullptr;
  // id is an int because a uint8_t would wrap from 255 to 0 and the range would not end.
  for (int id = 0; id <= 255 && mgr == nullptr; ++id) mgr = app->FindTaskMgrByID(static_cast<uint8_t>(id));
  if (mgr == nullptr) return;
  auto* task = new NotifyNEMgrStartTask(mgr);
  const uint32_t reqId = mgr->AllocReqID();
  // Task ids have 16 bits: a request id of 0x10000 would give task id 0, so it is refused.
  if ((reqId & 0xFFFF) == 0) {
    delete task;
    return;
  }
  task->SetTaskID(static_cast<uint16_t>(reqId));
  // Until the insert succeeds, this function owns the task and deletes it; afterwards it has to be
  // destroyed through the task manager.
  if (!mgr->TMInitInsertTask(task)) {
    delete task;
    return;
  }
  if (task->SetTaskTimeInterval(1) < 0) mgr->DestroyTask(task);
}

void NotifyNECreated(unsigned long neId) {
  const CProcID self = OwnProcID();
  PostNotice(EVENT_NE_CREATED, {neId}, self, self, true);
}

void NotifyNECreated(unsigned long neId, const CProcID& owner) {
  PostNotice(EVENT_NE_CREATED, {neId}, owner, owner, true);
}

void NotifyNETransfer(const std::vector<unsigned long>& neIds, const CProcID& src, const CProcID& dst) {
  if (neIds.empty()) return;
  // Because this goes out as a creation event, PostNotice sends no reliable event for it, unlike
  // the transfers from this process below.
  PostNotice(EVENT_NE_CREATED, neIds, src, dst, false);
}

void NotifyNETransfer(unsigned long neId, const CProcID& dst) {
  PostNotice(EVENT_NE_TRANSFERRED, {neId}, OwnProcID(), dst, false);
}

void NotifyNETransfer(const std::vector<unsigned long>& neIds, const CProcID& dst) {
  if (neIds.empty()) return;
  PostNotice(EVENT_NE_TRANSFERRED, neIds, OwnProcID(), dst, false);
}

void NotifyNEDelete(unsigned long neId) {
  const CProcID self = OwnProcID();
  PostNotice(EVENT_NE_DELETED, {neId}, self, self, false);
}

}  // namespace NEC
