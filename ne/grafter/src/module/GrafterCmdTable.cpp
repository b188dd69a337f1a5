// The command registrations of the module, made when the library loads, and
// their exported markers.
#include "GrafterLog.h"
#include "GrafterPnp.h"
#include "OnAsnCmdRecvLog.h"
#include "PlinthSecurity.h"
#include "PlinthTrace.h"
#include "PnpCommands.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoErrorCode.h"

namespace {

ZetoGnlTask* CreateGrafterTask(ZetoTaskMgr* mgr) { return new ZetoGnlTask(mgr, "ZetoGnlTask"); }

AsnType* MakeGetPnpReq() { return new AsnGetPnpComReq(); }
AsnType* MakeCheckPnpReq() { return new AsnClientGetPnpReq(); }

// GET_PNP_DATA comes from servers only.
void GetPnpEntry(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(4193186);
  if (Plinth::checkMsgFromTrustDomain(nullptr) != 0) {
    Plinth::TraceWarn("CMD:%d not from server,please Check !", 4193186);
    ZetoSetCmdErrorCode(ZETO_ERR_CALLER_REFUSED);
    return;
  }
  Grafter::OnAsnCmd_4193186(req, rsp, task);
}

void CheckPnpEntry(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(4193192);
  Grafter::OnAsnCmd_4193192(req, rsp, task);
}

CRegisterAsnCmd_WhenLoadModule g_getPnp(4193186, &MakeGetPnpReq, nullptr, 4, &CreateGrafterTask, &GetPnpEntry, false);
CRegisterAsnCmd_WhenLoadModule g_checkPnp(4193192, &MakeCheckPnpReq, nullptr, 3, &CreateGrafterTask, &CheckPnpEntry,
                                          false);

}  // namespace

extern "C" __attribute__((visibility("default"))) unsigned long cmdcode___4193186(unsigned long v) { return v; }
extern "C" __attribute__((visibility("default"))) unsigned long cmdcode___4193192(unsigned long v) { return v; }
