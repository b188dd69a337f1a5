// ASN.1 commands of the test peer (see testpeer.cpp):
//   0x7101 on task manager 8:  AsnOcts -> AsnOcts "<tm>:<handle>:<text>"
//   0x7102 on task manager 14: AsnInt n -> packages AsnInt 1..n, the last one
//                              being the framework's answer
//   0x7103 on task manager 8:  AsnOcts "<number>/<handle>": asks that process
//                              for 0x7101 with "relayed" and answers its answer
//   0x7104 on task manager 8:  AsnInt -> no response
//   0x7105 on task manager 8:  AsnOcts "<number>/<handle>/<n>": asks that
//                              process for 0x7102 with n and relays each
//                              package as it arrives
#include "AsnInt.h"
#include "AsnOcts.h"
#include "CAsnCmd.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

#include <cstdio>
#include <string>

namespace {

AsnType* NewOcts() { return new AsnOcts(); }
AsnType* NewInt() { return new AsnInt(); }

void OnEcho(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  ZetoTaskMgr* mgr = ZetoGetCurrentTaskMgr();
  std::string text(static_cast<AsnOcts*>(req)->c_str(), static_cast<AsnOcts*>(req)->Len());
  static_cast<AsnOcts*>(rsp)->Set(std::to_string(mgr != nullptr ? mgr->TaskMgrID() : 0) + ":" +
                                  std::to_string(ZetoGetProcHandle()) + ":" + text);
}

void OnCount(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  long long n = *static_cast<AsnInt*>(req);
  for (long long i = 1; i < n; ++i) SendAsnRsp(AsnInt(i));
  static_cast<AsnInt*>(rsp)->Set(n);
}

void OnRelay(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  std::string text(static_cast<AsnOcts*>(req)->c_str(), static_cast<AsnOcts*>(req)->Len());
  unsigned number = 0, handle = 0;
  if (std::sscanf(text.c_str(), "%u/%u", &number, &handle) != 2) return;
  AsnOcts ask("relayed");
  int rc = CAsnPhyCmd::Exec(0x7101, ask, *static_cast<AsnOcts*>(rsp),
                            CProcID(static_cast<uint16_t>(number), static_cast<uint16_t>(handle)), 5, 8, 0);
  if (rc != 0) static_cast<AsnOcts*>(rsp)->Set("error " + std::to_string(rc));
}

void OnMultiRelay(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  std::string text(static_cast<AsnOcts*>(req)->c_str(), static_cast<AsnOcts*>(req)->Len());
  unsigned number = 0, handle = 0;
  int total = 0;
  if (std::sscanf(text.c_str(), "%u/%u/%d", &number, &handle, &total) != 3) return;
  CAsnPhyCmd* cmd = new CAsnPhyCmd(0x7102, AsnInt(total),
                                   CProcID(static_cast<uint16_t>(number), static_cast<uint16_t>(handle)), 5, 14, 0);
  cmd->Send(nullptr);
  ZetoErrorCode err = 0;
  while (cmd->Receive(err, rsp)) {
    if (err != 0) break;
    if (static_cast<int>(cmd->CurrRspMum()) < total) {
      SendAsnRsp(rsp);
      cmd->ResetTimeout(5);
      cmd->NeedNextRsp();
    }
  }
  cmd->Destroy();
}

void OnForget(AsnType*, AsnType*, ZetoGnlTask*) {}

CRegisterAsnCmd_WhenLoadModule g_echo(0x7101, &NewOcts, &NewOcts, 8, &CreateTETask, &OnEcho, false);
CRegisterAsnCmd_WhenLoadModule g_count(0x7102, &NewInt, &NewInt, 14, nullptr, &OnCount, false);
CRegisterAsnCmd_WhenLoadModule g_relay(0x7103, &NewOcts, &NewOcts, 8, nullptr, &OnRelay, false);
CRegisterAsnCmd_WhenLoadModule g_multiRelay(0x7105, &NewOcts, &NewInt, 8, nullptr, &OnMultiRelay, false);
CRegisterAsnCmd_WhenLoadModule g_forget(0x7104, &NewInt, nullptr, 8, nullptr, &OnForget, false);

}  // namespace

void TestPeerRegisterAsnCommands() {}
