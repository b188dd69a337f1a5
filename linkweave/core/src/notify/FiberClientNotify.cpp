// Fibres created, deleted and their alarm state, to the client processes
// (process type 3003).
#include <vector>

#include "AsnFiberCreate.h"
#include "AsnFiberRecord.h"
#include "FiberConvert.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberToClient.h"
#include "VUDOSendMsg.h"
#include "VUDOTaskContext.h"
#include "VUDOTrace.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoTask.h"

using ns_utilmib::TELinkweave;

// Common exit of the notices in this file; the command code tells the client which message type
// follows.
void SendToClients(unsigned long cmdCode, const AsnType& msg) {
  // The send's result is not examined.
  VUDO_util::SendMsgToProc(ZetoGetCurrentTask(), msg, cmdCode, FIBER_CLIENT_PROC_TYPE, 0, 0, 6, true);
}

// Uses only the IDs of the given fibres and converts the records read back from the database, so
// clients see what was stored and not the caller's copy. On a read error out is left untouched.
unsigned int TNFiberUtil::FiberInfoList2AsnFiberList(const std::list<TELinkweave>& fibers,
                                                     asnfiber::AsnFiberList& out) {
  if (fibers.empty()) return 0;
  std::vector<int> ids;
  ids.reserve(fibers.size());
  for (const TELinkweave& f : fibers) ids.push_back(f.m_iFiberID);
  std::list<TELinkweave> stored;
  const uint32_t rc = TNFiberDBAccess::GetFiberByIDs(ids, stored);
  if (rc != 0) {
    FiberTraceStep("in tnfiberutil::FiberInfo2AsnFiber call TNFiberDBAccess::GetFiberByID failed!",
                   static_cast<long>(rc));
    return rc;
  }
  TEFiber2AsnFiber(stored, out);
  return 0;
}

void TNFiberToClient::SendCreateFiberNty(const std::list<TELinkweave>& fibers) {
  if (fibers.empty() || ZetoCommonDBUtility::Instance() == nullptr) return;
  asnfiber::AsnCreateFiberNty nty;
  unsigned int userID = 0;
  // The first fibre's creator stands for the whole list. Only a return value of 1 counts as found;
  // otherwise the ID is reset to 0, as the failed call may have written to it.
  if (ZetoCommonDBUtility::ZetoGetUserIDByName(fibers.front().m_strBuildUser, userID) != 1) {
    userID = 0;
    FiberTrace(1, "call ZetoCommonDBUtility::ZetoGetUserIDByName failed!");
  }
  nty.userID = static_cast<long>(userID);
  // A failed conversion is only traced: the notice still goes out, with the user ID and no fibres.
  if (TNFiberUtil::FiberInfoList2AsnFiberList(fibers, nty.fiberList) != 0)
    FiberTrace(1, "call TNFiberUtil::FiberInfoList2AsnFiberList failed!");
  VUDO_util::AsnTrace(&nty);
  SendToClients(FIBER_CMD_CREATE_NOTIFY, nty);
}

void TNFiberToClient::SendAlmChangeToClient(const std::vector<int>& fiberIDs) {
  if (fiberIDs.empty()) return;
  std::list<TELinkweave> stored;
  const uint32_t rc = TNFiberDBAccess::GetFiberByIDs(fiberIDs, stored);
  if (rc != 0) {
    FiberTrace(1, "in TNFiberToClient::SendAlmChangeToClient call TNFiberDBAccess::GetFiberByID failed error=%d",
               static_cast<int>(rc));
    return;
  }
  asnfiber::AsnFiberList list;
  for (const TELinkweave& f : stored) {
    asnfiber::AsnFiber* e = list.Append();
    Linkweave2AsnFiber(f, *e);
    // When neither field is 7, both are set to 1; a 7 in either leaves both as converted. So 3 and
    // 2 become 1 and 1, while 7 and 2 stay.
    if (e->almNotAck.Value() != 7 && e->almNotEnd.Value() != 7) {
      e->almNotAck = 1;
      e->almNotEnd = 1;
    }
  }
  SendToClients(FIBER_CMD_ALARM_CHANGE_NOTIFY, list);
}

// Sends IDs alone, with no database read, because the records may already be gone. Without a task
// context the user ID is 0.
void TNFiberToClient::SendDeleteFiberNty(const std::list<int>& fiberIDs) {
  asnfiber::AsnDeleteFiberNty nty;
  VUDO_util::TETaskContext* ctx = VUDO_util::GetTaskContext();
  nty.userID = ctx != nullptr ? static_cast<long>(ctx->GetUserID()) : 0;
  for (int id : fiberIDs) *nty.idList.Append() = id;
  SendToClients(FIBER_CMD_DELETE_NOTIFY, nty);
}
