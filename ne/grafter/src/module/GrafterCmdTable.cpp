// The command registrations of the module, made when the library loads, and
// their exported markers.
#include "CAsnCmd.h"
#include "GrafterLog.h"
#include "GrafterPnp.h"
#include "OnAsnCmdRecvLog.h"
#include "PlinthTrace.h"
#include "PnpCommands.h"
#include "SatchelCaller.h"
#include "ZetoCmdRegistration.h"
#include "ZetoErrorCode.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"

namespace {

// GET_PNP_DATA comes from the NE managers (server processes) only; a refused
// one is dropped unanswered.
void GetPnpEntry(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(4193186);
  if (ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kServer) != 0) {
    Plinth::TraceWarn("CMD:%d not from server,please Check !", 4193186);
    return;
  }
  Grafter::OnAsnCmd_4193186(req, rsp, task);
}

// CHECK_PNP_DATA hands out files: a server process, or a user holding the
// command's right. A refused client gets one answer with the refusal code.
void CheckPnpEntry(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(4193192);
  if (const uint32_t refused = ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kRight); refused != 0) {
    LogProcess::Warn("CHECK_PNP_DATA refused: the caller may not receive plug-and-play files", GRAFTER_HERE);
    AsnClientGetPnpRsp answer;
    answer.iResult.Set(static_cast<long long>(refused));
    answer.packageSum.Set(0);
    SendAsnRsp(answer);
    return;
  }
  Grafter::OnAsnCmd_4193192(req, rsp, task);
}

CRegisterAsnCmd_WhenLoadModule g_getPnp(4193186, &ZetoMakeAsn<AsnGetPnpComReq>, nullptr, 4, &CreateZetoGnlTask,
                                        &GetPnpEntry, false);
CRegisterAsnCmd_WhenLoadModule g_checkPnp(4193192, &ZetoMakeAsn<AsnClientGetPnpReq>, nullptr, 3, &CreateZetoGnlTask,
                                          &CheckPnpEntry, false);

}  // namespace

ZETO_CMD_MARKER_ECHO(4193186)
ZETO_CMD_MARKER_ECHO(4193192)
