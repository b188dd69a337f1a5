// Command 4533 (FAULT_CMD_MODIFY_ACKALM_COLUMN_INFO): the fault service's
// acknowledgement of stored alarms, which drops them from the alarm file.
#include <set>

#include "BalebinAlarm.h"
#include "BalebinZip.h"
#include "OnAsnCmdRecvLog.h"
#include "RelaywickAlarmReport.h"
#include "SatchelCaller.h"
#include "VUDOTrace.h"
#include "ZetoTaskCreator.h"

namespace {

ZetoGnlTask* CreateAlarmCmdTask(ZetoTaskMgr* mgr) { return CreateZetoGnlTask(mgr); }
AsnType* CreateAckReq() { return new ::AsnSvrFaultToOtherAckRsp(); }

const CRegisterAsnCmd_WhenLoadModule g_ackCmd(4533, &CreateAckReq, nullptr, 1, &CreateAlarmCmdTask,
                                              &OnModifyAckAlmColumnInfo, false);

}  // namespace

// Marker of the command the library serves.
extern "C" __attribute__((visibility("default"))) const unsigned cmdcode___FAULT_CMD_MODIFY_ACKALM_COLUMN_INFO = 4533;

void OnModifyAckAlmColumnInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  (void)rsp;
  OnAsnCmdRecvLog(4533);
  auto* ack = dynamic_cast<::AsnSvrFaultToOtherAckRsp*>(req);
  if (ack == nullptr) return;
  VUDO_util::AsnTrace(ack, VUDO_util::GetDefaultDebugInterface());
  // Acknowledging drops stored alarms: a server process (the fault service)
  // or a user holding the command's right; anyone else changes nothing.
  if (ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kRight) != 0) {
    BalebinTrace(1, "[FAULT_CMD_MODIFY_ACKALM_COLUMN_INFO] refused: the caller may not acknowledge alarms");
    return;
  }
  const ::AsnSyncIndexList* lst = ack->sucAlmSynIdxLst.get();
  if (lst == nullptr) {
    BalebinTrace(1, "[FAULT_CMD_MODIFY_ACKALM_COLUMN_INFO] null sucAlmSynIdxLst");
    return;
  }
  std::set<AsnInt> nums;
  bool first = true;
  for (const auto& idx : *lst) {
    nums.insert(idx.lIndex);
    if (first) BalebinTrace(3, "[FAULT_CMD_MODIFY_ACKALM_COLUMN_INFO]syncNum=%d", static_cast<int>(idx.lIndex));
    first = false;
  }
  BalebinTrace(1, "[FAULT_CMD_MODIFY_ACKALM_COLUMN_INFO] %d", static_cast<int>(lst->size()));
  CAlarmMgr::Instance()->DeleteAlarmBySyncNum(nums);
}
