// Parameter deletion: a client's list behind the caller's right, the second
// factor, the backup guard and the right over the NEs (11535446), and one NE
// removed by the topology (13) behind the right over that NE.
#include <set>

#include "CmdMSG.h"
#include "DBBackupGuard.h"
#include "DmfResChunnelParaDBOper.h"
#include "DmfResChunnelParaMgr.h"
#include "SatchelCaller.h"
#include "SatchelSecondaryAuth.h"
#include "securec.h"
#include "StencilryHandlers.h"
#include "StencilryLog.h"
#include "StencilryModule.h"
#include "TelnetRSA.h"
#include "VUDOTaskContext.h"
#include "VUDOTrace.h"
#include "asnemsif.h"
#include "asnglobal.h"
#include "asntelnetdelete.h"
#include "dmf_res_asn.h"

using namespace stencilry;

namespace {
constexpr const char* kBackupGuard = "CONCORDMGR_TELNETPARA_MANAGE_BLACK_GUARD";
}  // namespace

void OnDeleteTelnetPara(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  auto* req = dynamic_cast<AsnDeleteTelnetParaReq*>(reqT);
  auto* rsp = dynamic_cast<dmf_res_asn::AsnDeleteTelnetParaRsp*>(rspT);
  if (req == nullptr || rsp == nullptr || task == nullptr) {
    LogAssert("dmf_res_chunnel_para_task", 1770, "false");
    return;
  }
  DmfResChunnelParaMgr* mgr = DmfResChunnelParaMgr::Instance();
  AsnErrInfoReturn& result = *rsp->result;
  mgr->SetRetCode(0, result.result);
  int32_t code = CheckRequest(task, ns_satchel::CallerNeed::kRight, {}, "DMF_CMD_RES_DEL_TELNETPARA");
  if (code != 0) return mgr->SetRetCode(code, result.result);
  rsp->secAuthResult.Set(0);
  std::string token;
  ZetoMsgGetToken(token, task->GetCurReqMsg());
  const uint32_t user = LogUserID(static_cast<uint32_t>(req->iUserID.Value()));
  if (!req->secAuthName && !req->secAuthPass) {
    const int need = ns_satchel::ChkNeedSecondaryAuth(token, "201_100", "11535446", "DelTelnetPara",
                                                      static_cast<int>(req->neInfoList.Count()), {});
    if (need != 0) {
      rsp->secAuthResult.Set(need);
      Log(1, "[Del Telnet Para]ChkNeedSecondaryAuth:%d", need);
      return;
    }
  } else {
    AsnOcts* pass = req->secAuthPass.GetOrCreate();
    int auth = TelnetRSA::Decrypt(*pass);
    if (auth == 0) auth = ns_satchel::DoSecondaryAuth(token, req->secAuthName ? req->secAuthName.get() : nullptr, pass);
    {
      refl::CBinary& b = pass->GetBinary();
      SecureWipe(b.empty() ? nullptr : b.data(), b.length());
    }
    if (auth != 0) {
      rsp->secAuthResult.Set(auth);
      Log(1, "[Del Telnet Para]DoSecondaryAuth:%d", auth);
      WriteTelnetOperationLog(user, ClientAddress(), CMD_DELETE_TELNET_PARA, ResText("TELNET_SECAUTH_FAIL"),
                              ERR_BATCH_ALL, 0x20);
      return;
    }
    WriteTelnetOperationLog(user, ClientAddress(), CMD_DELETE_TELNET_PARA, ResText("TELNET_SECAUTH_SUCC"), 0, 0);
  }
  if (req->neInfoList.Count() == 0) return mgr->SetRetCode(0, result.result);
  BAKKREL::DBBackupGuard guard(kBackupGuard);
  if (guard.IsBlocked()) {
    LogError("[Delete TelnetPara] DBBackUp is running[%d]", ERR_BACKUP_RUNNING);
    return mgr->SetRetCode(ERR_BACKUP_RUNNING, result.result);
  }
  VUDO_util::TETaskContext ctx(task);
  ctx.SetMissionID(static_cast<long>(req->missionID.Value()));
  std::string object = ResText("TELNET_DEVICE_NAME");
  std::list<uint64_t> nes;
  std::set<uint64_t> ids;
  for (unsigned long i = 0; i < req->neInfoList.Count(); ++i) {
    object += " :" + req->neInfoList.At(i)->strDevName.str();
    nes.push_back(static_cast<uint64_t>(static_cast<uint32_t>(req->neInfoList.At(i)->iDevID.Value())));
    ids.insert(nes.back());
  }
  code = CheckManagedNEs(ids);
  if (code != 0) return mgr->SetRetCode(code, result.result);
  ctx.SendProgress(20);
  code = ctx.IsCanceled() ? ERR_CANCELLED : mgr->DeleteTelnetParaByNeID(nes);
  int32_t batch = 0;
  if (code != 0) {
    for (unsigned long i = 0; i < req->neInfoList.Count(); ++i)
      mgr->AddErrInfo(code, req->neInfoList.At(i)->strDevName.str(), result.errList);
    batch = ERR_BATCH_ALL;
  }
  ctx.SendProgress(90);
  mgr->SetRetCode(batch, result.result);
  // The record carries the deletion's own code.
  WriteTelnetOperationLog(user, ClientAddress(), CMD_DELETE_TELNET_PARA, object, code,
                          static_cast<uint8_t>(code & 0xFF));
  ctx.SendProgress(100);
  VUDO_util::AsnTrace(rsp);
}

// The topology dropped one NE: its parameters go, for a caller with the
// right over the NE. The command has no answer and is not repeated, so a
// running backup does not hold it back.
void OnDelTelnetPara(AsnType* reqT, AsnType*, ZetoGnlTask* task) {
  auto* req = dynamic_cast<AsnEmsIfDelDevReq*>(reqT);
  if (req == nullptr) return;
  const uint32_t ne = static_cast<uint32_t>(req->iDevID.Value());
  // A refusal, whatever its reason, writes this line alone.
  if (CheckRequest(task, ns_satchel::CallerNeed::kRight, {ne}, "OnDelTelnetPara", false) != 0) {
    Log(1, "[OnDelTelnetPara] CheckTokenUserValid failed\n");
    return;
  }
  DmfResChunnelParaDBOper::DelDevChunnelPara(ne);
}
