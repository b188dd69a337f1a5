// Commands 11535065 (run the fibre report export) and 11535066 (cancel it).
#include "AsnInt.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberDebug.h"
#include "FiberReportExport.h"
#include "PlinthSecurity.h"
#include "VUDOTrace.h"
#include "asntopo.h"

// The export runs as the user behind the request's token: a request without
// a valid token starts nothing.
void OnFiberExportRun(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask*) {
  auto* req = dynamic_cast<AsnZETOScheduleRunReq*>(reqIn);
  auto* rsp = dynamic_cast<AsnZETOScheduleRunRsq*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  VUDO_util::AsnTrace(req);
  unsigned int userID = 0;
  if (Plinth::GetUserIDFromToken(userID) == 0xFFFFFFFF) {
    FiberTrace(1, "[OnFiberExportRun] CheckTokenValid failed.");
    rsp->result = FIBER_EXPORT_START_FAILED;
    rsp->reason = "the request carries no valid token";
    VUDO_util::AsnTrace(rsp);
    return;
  }
  std::string reason;
  const int result = CFiberReportsExport::Instance()->Run(req->taskParam.str(), req->userInfo.str(),
                                                          static_cast<int>(req->taskID.Value()), userID, reason);
  rsp->result = result;
  rsp->reason = reason;
  VUDO_util::AsnTrace(rsp);
}

// Any known caller may cancel the export.
void OnFiberExportCancel(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  VUDO_util::AsnTrace(reqIn);
  auto* rsp = dynamic_cast<AsnInt*>(rspIn);
  if (const uint32_t refused = lwcaller::Check(task, lwcaller::CallerNeed::kToken); refused != 0) {
    if (rsp != nullptr) *rsp = static_cast<long long>(refused);
    return;
  }
  CFiberReportsExport::Instance()->Cancel();
  if (rsp != nullptr) *rsp = 0;
}
