// The commands of a database backup: clean environment (4193195) waits until
// no guarded operation runs; cancel (4193196) refreshes the backup state.
// Both are accepted only from server processes (no client token).

#include "Bakkrel.h"
#include "BakkrelProxy.h"
#include "DBBackupGuard.h"
#include "OnAsnCmdRecvLog.h"
#include "PlinthSecurity.h"
#include "PlinthTrace.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoErrorCode.h"

namespace BAKKREL {

namespace {

constexpr unsigned long kCmdCleanEnv = 4193195;
constexpr unsigned long kCmdCancelCleanEnv = 4193196;
// Both commands are registered under this task manager number. A request has to name the same
// number, and the process needs a manager that carries it.
constexpr unsigned char kTaskMgr = 200;

AsnType* NewCleanEnvReq() { return new asn_frame_dbbackup::AsnCleanEnvReq(); }
AsnType* NewCleanEnvRes() { return new asn_frame_dbbackup::AsnCleanEnvRes(); }
AsnType* NewCancelReq() { return new asn_frame_dbbackup::AsnCancelCleanEnvReq(); }

// A zero from the check means the caller is a server process. Both handlers ask before they touch
// the proxy, so a refused request neither reads the REST service nor waits.
bool FromServer(unsigned long cmd) {
  if (Plinth::checkMsgFromTrustDomain(nullptr) == 0) return true;
  Plinth::TraceWarn("CMD:%d not from server,please Check !", static_cast<int>(cmd));
  ZetoSetCmdErrorCode(ZETO_ERR_CALLER_REFUSED);  // answered as a refusal, not as an empty success
  return false;
}

void OnCleanEnv(AsnType*, AsnType* rspType, ZetoGnlTask*) {
  OnAsnCmdRecvLog(kCmdCleanEnv);
  auto* rsp = static_cast<asn_frame_dbbackup::AsnCleanEnvRes*>(rspType);
  if (rsp == nullptr || !FromServer(kCmdCleanEnv)) return;
  CBakkrelProxy* proxy = CBakkrelProxy::Instance();
  Plinth::Trace("[CMD_BEGIN_DBBACKUP] begin");
  // Read before the loop so that the first pass judges a current value. The loop does not read
  // again itself: later changes come from the CheckTimeFlag thread, which the first guard starts,
  // or from another command.
  proxy->Refresh();
  int result = 0;
  for (;;) {
    Plinth::Trace("[CMD_BEGIN_DBBACKUP] process, in while");
    // Tested before the time limit, so a process without running operations answers 0 even when
    // the time difference is already 600 or more.
    if (proxy->NoneRunning()) {
      Plinth::Trace("[AsnCleanEnvReq] no app_func running.");
      result = 0;
      break;
    }
    // With one operation still running, 599 leads to another 3 second sleep, while 600 ends the
    // wait with DBBACKUP_ERR_APP_TIMEOUT.
    if (proxy->GetTimeDiff() >= DBBACKUP_WAIT_LIMIT) {
      Plinth::Trace("[AsnCleanEnvReq] app_func timeout.");
      proxy->TraceAppFuncHandle();
      result = DBBACKUP_ERR_APP_TIMEOUT;
      break;
    }
    if (ZetoIsExit()) break;
    ClockSleepSeconds(3);
  }
  rsp->iResult.Set(result);
  // Only the low 16 bits go into the answer: a process id of 70000 is sent as 4464.
  rsp->iProcID.Set(ZetoGetProcId() & 0xFFFF);
  rsp->iProcHandle.Set(ZetoGetProcHandle() & 0xFFFF);
  Plinth::Trace("[CMD_BEGIN_DBBACKUP] end, ProcID=%d; ProcHandle=%d; Result=%d", static_cast<int>(rsp->iProcID.Value()),
                static_cast<int>(rsp->iProcHandle.Value()), result);
}

void OnCancelCleanEnv(AsnType*, AsnType*, ZetoGnlTask*) {
  OnAsnCmdRecvLog(kCmdCancelCleanEnv);
  if (!FromServer(kCmdCancelCleanEnv)) return;
  CBakkrelProxy::Instance()->Refresh();
}

CRegisterAsnCmd_WhenLoadModule g_cleanEnv(kCmdCleanEnv, &NewCleanEnvReq, &NewCleanEnvRes, kTaskMgr, &CreateZetoGnlTask,
                                          &OnCleanEnv, false);
CRegisterAsnCmd_WhenLoadModule g_cancelCleanEnv(kCmdCancelCleanEnv, &NewCancelReq, nullptr, kTaskMgr,
                                                &CreateZetoGnlTask, &OnCancelCleanEnv, false);

}  // namespace

}  // namespace BAKKREL

// The command codes this library serves.
extern "C" int cmdcode___4193195() { return 4193195; }
extern "C" int cmdcode___4193196() { return 4193196; }
