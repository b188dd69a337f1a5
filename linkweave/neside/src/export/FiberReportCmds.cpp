// Commands 11535065 (run the fibre report export) and 11535066 (cancel it).
#include "AsnInt.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberDebug.h"
#include "FiberReportExport.h"
#include "VUDOTrace.h"
#include "asntopo.h"

namespace {

// The holder of an export: the caller's user id, or the one holder of all
// server processes.
uint64_t HolderOf(const lwcaller::Caller& caller) {
  return caller.kind == lwcaller::CallerKind::kUser ? caller.userId : lwcaller::kServerHolder;
}

}  // namespace

// The export runs as the caller's user (a server process: the system) and
// belongs to the caller; nobody starts nothing.
void OnFiberExportRun(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<AsnZETOScheduleRunReq*>(reqIn);
  auto* rsp = dynamic_cast<AsnZETOScheduleRunRsq*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  lwcaller::Caller caller;
  if (lwcaller::Check(task, lwcaller::CallerNeed::kToken, {}, FIBER_EXPORT_START_FAILED, &caller) != 0) {
    FiberTrace(1, "[OnFiberExportRun] CheckTokenValid failed.");
    rsp->result = FIBER_EXPORT_START_FAILED;
    return;
  }
  // The answer is the result alone; its reason stays empty.
  rsp->result = CFiberReportsExport::Instance()->Run(req->taskParam.str(), req->userInfo.str(),
                                                     static_cast<int>(req->taskID.Value()), lwcaller::UserOf(caller),
                                                     HolderOf(caller));
}

// Only the caller that started the export cancels it (with the command's
// right); anybody else is refused and the export runs on.
void OnFiberExportCancel(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  VUDO_util::AsnTrace(reqIn);
  auto* rsp = dynamic_cast<AsnInt*>(rspIn);
  lwcaller::Caller caller;
  uint32_t refused = lwcaller::Check(task, lwcaller::CallerNeed::kRight, {}, lwcaller::kRefused, &caller);
  CFiberReportsExport* record = CFiberReportsExport::Instance();
  if (refused == 0 && !record->HeldBy(HolderOf(caller))) {
    FiberTrace(1, "[OnFiberExportCancel] the export belongs to another caller");
    refused = lwcaller::kRefused;
  }
  if (refused != 0) {
    if (rsp != nullptr) *rsp = static_cast<long long>(refused);
    return;
  }
  record->Cancel();
  if (rsp != nullptr) *rsp = 0;
}
