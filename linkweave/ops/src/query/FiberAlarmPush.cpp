// Command 2172355 (no response): the alarm state of given fibres pushed to
// every client, 1000 fibres per notification. The push reaches every client
// process: it needs a server process or a user holding the command's right
// who manages the ends of the fibres.
#include <algorithm>
#include <set>
#include <vector>

#include "AsnFiberQuery.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberDebug.h"
#include "FiberToClient.h"
#include "TNFiberAdapter.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOTrace.h"
#include "ZetoTask.h"
#include "asnglobal.h"

namespace {
constexpr size_t kFibersPerNotice = 1000;
}

void OnGetFiberAlarmInfo(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  if (rspPtr == nullptr) FiberTrace(1, "[OnGetFiberAlarmInfo] pRsp is null");
  if (task == nullptr) FiberTrace(1, "[OnGetFiberAlarmInfo] pTask is null");
  auto* req = dynamic_cast<asnfiber::AsnGetFiberAttrReq*>(reqPtr);
  if (req == nullptr) return;
  std::set<int> idSet;
  std::vector<int> ids;
  for (const AsnInt& i : req->fiberIDList) {
    idSet.insert(static_cast<int>(i.Value()));
    ids.push_back(static_cast<int>(i.Value()));
  }
  std::vector<ns_utilmib::TELinkweave> fibers;
  if (const uint32_t rc = TNSDHDataMgrIF::GetFiberbyID(ids, fibers); rc != 0)
    FiberTrace(1, "TNSDHDataMgrIF::GetFiberbyID error = %d", static_cast<int>(rc));
  if (lwcaller::Check(task, lwcaller::CallerNeed::kRight, lwcaller::EndsOf(fibers)) != 0) {
    FiberTrace(1, "[OnGetFiberAlarmInfo] caller refused: nothing pushed");
    return;
  }
  std::vector<SSAlarmInfo> alarms;
  {
    VUDO_util::TESimpleTimeGuard timer("QueryAlarmByFiberID: ");
    TNFiberAdapter::QueryAlarmByFiberID(idSet, alarms);
  }
  for (size_t at = 0; at < fibers.size(); at += kFibersPerNotice) {
    const size_t end = std::min(fibers.size(), at + kFibersPerNotice);
    TNFiberToClient::SendFiberAlmChgNty(std::vector<ns_utilmib::TELinkweave>(fibers.begin() + at, fibers.begin() + end),
                                        alarms);
  }
}
