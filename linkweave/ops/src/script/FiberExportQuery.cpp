// Command 11535067: the progress of the fibre report export; on completion
// the report file's path, handed out once (the record is reset with it).
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberDebug.h"
#include "FiberReportExport.h"
#include "VUDOTrace.h"
#include "ZetoRes.h"
#include "asntopo.h"

void OnFiberExportQuery(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<AsnZETOScheduleQueryReq*>(reqIn);
  auto* rsp = dynamic_cast<AsnZETOScheduleQueryRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  VUDO_util::AsnTrace(req);
  // A read of any known caller, but only of its own export.
  lwcaller::Caller caller;
  if (lwcaller::Check(task, lwcaller::CallerNeed::kToken, {}, lwcaller::kRefused, &caller) != 0) {
    rsp->result = 1;
    rsp->state = 2;
    VUDO_util::AsnTrace(rsp);
    return;
  }
  CFiberReportsExport* record = CFiberReportsExport::Instance();
  const int taskID = record->GetTaskID();
  if ((record->GetState() != CFiberReportsExport::STATE_RUNNING && taskID == -1) ||
      static_cast<int>(req->taskID.Value()) != taskID) {
    rsp->result = 1;
    rsp->state = 2;
    VUDO_util::AsnTrace(rsp);
    return;
  }
  const uint64_t holder = caller.kind == lwcaller::CallerKind::kUser ? caller.userId : lwcaller::kServerHolder;
  if (!record->HeldBy(holder)) {
    // Another caller's export: neither its progress nor its file is handed out.
    FiberTrace(1, "[OnFiberExportQuery] task %d belongs to another caller", taskID);
    rsp->result = static_cast<long long>(lwcaller::kRefused);
    rsp->state = 2;
    VUDO_util::AsnTrace(rsp);
    return;
  }
  const int percent = record->GetProgress();
  rsp->percent = percent;
  rsp->result = 0;
  if (percent <= 99) {
    rsp->state = 1;
  } else if (percent == 100) {
    const int failed = record->GetResult();
    if (failed != 0) {
      // No report: the export's failure, no path.
      rsp->result = static_cast<long long>(failed);
      rsp->state = 2;
    } else {
      const char* text = ZetoGetResString("FIBER_EXPORT_SUCCEED_DESC");
      rsp->description = text != nullptr ? std::string(text) + record->GetPath() : std::string();
      rsp->state = 4;
    }
    record->Reset();
  }
  VUDO_util::AsnTrace(rsp);
}
