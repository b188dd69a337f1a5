// The fibre alarm states to the clients (command 11534922).

#include "FiberToClient.h"

#include "AsnFiberRecord.h"
#include "FiberConvert.h"
#include "FiberListUtil.h"
#include "TNFiberAdapter.h"
#include "VUDOSendMsg.h"
#include "ZetoTask.h"

// Re-reads each fibre by ID and leaves out those that cannot be read. Both fields start at 7 and
// drop to 1 as soon as one matching alarm has a zero clear or acknowledge time. Two alarms, one
// uncleared but acknowledged and one cleared but unacknowledged, give 1 and 1.
void TNFiberToClient::BuildFiberAlmList(const std::vector<ns_utilmib::TELinkweave>& fibers,
                                        const std::vector<SSAlarmInfo>& alarms, asnfiber::AsnFiberList& list) {
  for (const ns_utilmib::TELinkweave& f : fibers) {
    int id = f.m_iFiberID;
    asnfiber::AsnFiber fiber;
    if (tnfiberutil::FiberInfo2AsnFiber(id, fiber, &Linkweave2AsnFiber) != 0) continue;
    int notEnd = 7;
    int notAck = 7;
    for (const SSAlarmInfo& a : alarms) {
      // Element 5 of m_aiNumber is what ties an alarm to its fibre ID.
      if (a.m_aiNumber[5] != id) continue;
      if (a.m_llClearTime == 0) notEnd = 1;
      if (a.m_llAckTime == 0) notAck = 1;
    }
    fiber.almNotEnd = notEnd;
    fiber.almNotAck = notAck;
    list.Append(fiber);
  }
}

// Uses the same command code as SendAlmChangeToClient, but takes the alarm fields from the given
// alarms.
void TNFiberToClient::SendFiberAlmChgNty(const std::vector<ns_utilmib::TELinkweave>& fibers,
                                         const std::vector<SSAlarmInfo>& alarms) {
  asnfiber::AsnFiberList list;
  BuildFiberAlmList(fibers, alarms, list);
  // The send's result is not examined.
  VUDO_util::SendMsgToProc(ZetoGetCurrentTask(), list, FIBER_CMD_ALARM_CHANGE_NOTIFY, FIBER_CLIENT_PROC_TYPE, 0, 0, 6,
                           true);
}
