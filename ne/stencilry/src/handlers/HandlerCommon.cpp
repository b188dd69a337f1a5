// The caller check, batch rules, resource texts, the operation-log writer
// and its object texts.
#include <cstdio>
#include <functional>

#include "CmdMSG.h"
#include "NEPMultiNECmd.h"
#include "PlinthOperLog.h"
#include "PlinthSecurity.h"
#include "SatchelCaller.h"
#include "SatchelRight.h"
#include "StencilryHandlers.h"
#include "StencilryLog.h"
#include "ZetoLogInfo.h"
#include "ZetoRes.h"
#include "ZetoTask.h"
#include "dmf_res_asn.h"
#include "qcommon.h"
#include "qinventoryne.h"
#include "securec.h"

namespace stencilry {

namespace {
// The record's object type keys: 100 first (the subtype member), 201 second.
constexpr uint8_t kLogObjType = 201;
constexpr int32_t kLogObjSubType = 100;
constexpr const char* kLogObject = "Telnet/STelnet";

CmdMSG* CurrentMsg() {
  ZetoTask* t = ZetoGetCurrentTask();
  return t != nullptr ? t->GetCurrMsg() : nullptr;
}

// The caller of the request being handled.
ns_satchel::Caller RequestCaller() { return ns_satchel::CallerOf(CurrentMsg()); }
}  // namespace

int32_t CheckRequest(ZetoGnlTask* task, ns_satchel::CallerNeed need, const std::set<uint64_t>& nes, const char* name,
                     bool ownLines) {
  const uint32_t refused = ns_satchel::CheckRequestCaller(task, need);
  if (refused == ns_satchel::SATCHEL_ERR_TOKEN_REFUSED) {
    if (ownLines) Log(1, "[%s] CheckTokenValid %d", name, ERR_TOKEN_REFUSED);
    return ERR_TOKEN_REFUSED;
  }
  if (refused != 0) {
    // A missing right is logged by the right check; a client asking for a
    // server-only command is named here.
    if (ownLines && need == ns_satchel::CallerNeed::kServer)
      LogError((std::string("[") + name + "]refused: the caller may not have it served").c_str(), ERR_NO_RIGHT);
    return ERR_NO_RIGHT;
  }
  if (nes.empty()) return 0;
  // The NEs of a request whose handler checks no managed NEs of its own: a
  // user must manage every one, refused with the right check's code.
  std::set<uint64_t> managed;
  if (const int32_t rc = ManagedNEs(nes, managed); rc != 0) {
    if (ownLines) LogError((std::string("[") + name + "]the managed NEs cannot be read").c_str(), rc);
    return rc;
  }
  if (managed.size() == nes.size()) return 0;
  // The caller check writes the refusal to the operation log.
  ns_satchel::CheckRequestCaller(task, need, nes);
  if (ownLines) LogError((std::string("[") + name + "]refused: an NE is not managed by the user").c_str(), ERR_NO_RIGHT);
  return ERR_NO_RIGHT;
}

int32_t CheckManagedNEs(const std::set<uint64_t>& nes) {
  std::set<uint64_t> managed, unmanaged;
  if (const int32_t rc = ns_satchel::UMGetManagedNE(nes, managed, unmanaged); rc != 0) return rc;
  if (!unmanaged.empty()) return ERR_NE_NOT_MANAGED;
  return managed.size() < nes.size() ? ERR_NOT_ALL_MANAGED : 0;
}

int32_t CheckRightThenRequest(ZetoGnlTask* task, ns_satchel::CallerNeed need, const std::set<uint64_t>& nes,
                              const char* name) {
  // The right check writes its refusal to the operation log; the handler
  // logs nothing further.
  if (const uint32_t right = ns_satchel::CheckRightCross(task, nullptr); right != 0) return static_cast<int32_t>(right);
  return CheckRequest(task, need, nes, name);
}

int32_t ManagedNEs(const std::set<uint64_t>& ids, std::set<uint64_t>& managed) {
  return ns_satchel::ManagedNEsOf(RequestCaller(), ids, managed);
}

bool FromClient() { return RequestCaller().kind == ns_satchel::CallerKind::kUser; }

int32_t GetBatchResult(size_t total, size_t ok) { return (ok == 0 || ok == total) ? 0 : ERR_BATCH_SOME; }

int32_t GetBatchResultStrict(size_t total, size_t ok) {
  if (total == 0 || ok == total) return 0;
  return ok != 0 ? ERR_BATCH_SOME : ERR_BATCH_ALL;
}

std::string ResText(const char* key) {
  const char* t = ZetoGetResString(key);
  return t != nullptr ? t : "";
}

uint32_t TokenUserID() {
  const ns_satchel::Caller c = RequestCaller();
  return c.kind == ns_satchel::CallerKind::kUser ? c.userId : 0;
}

uint32_t LogUserID(uint32_t requestUserId) { return FromClient() ? TokenUserID() : requestUserId; }

uint32_t ClientAddress() { return Plinth::getClientIP(); }

uint32_t CurrentCmdCode() {
  CmdMSG* m = CurrentMsg();
  return m != nullptr ? m->m_ulCmdCode : 0;
}

int WriteTelnetOperationLog(uint32_t userId, uint32_t clientAddr, uint32_t cmdCode, const std::string& object,
                            int32_t result, uint8_t status) {
  ZetoLogInfo info;
  info.m_uiUserID = userId;
  info.m_uiClientIP = clientAddr;
  info.m_ucObjTypeID = kLogObjType;
  info.m_iCmdID = static_cast<int32_t>(cmdCode);
  // Both texts go through the bounded formatter: a text that does not fit
  // is kept cut to its buffer and the failure traced.
  if (const int rc =
          snprintf_s(info.OperateObject, ZetoLogInfo::OBJECT_LEN, ZetoLogInfo::OBJECT_LEN - 1, "%s", kLogObject);
      rc < 0)
    Log(1, "[WriteTelnetOperationLog] snprintf_s OperateObject failed, err: %d", rc);
  if (const int rc =
          snprintf_s(info.OperateDesc, ZetoLogInfo::DESC_LEN, ZetoLogInfo::DESC_LEN - 1, "%s", object.c_str());
      rc < 0)
    Log(1, "[WriteTelnetOperationLog] snprintf_s OperateDesc failed, err: %d", rc);
  info.m_iErrorCode = result;
  info.m_iObjSubTypeID = kLogObjSubType;
  info.m_ucResult = status;
  return static_cast<int>(Plinth::WriteOperationLog(&info, 0));
}

std::string MakeTemplateLogObject(const std::string& name) {
  if (name.empty()) return "";
  const std::string res = ResText("TELNET_TEMPLATE_NAME");
  return res.empty() ? "" : res + ":" + name;
}

std::string MakeDeviceLogObject(const dmf_res_asn::AsnResTelnetPara* m) {
  if (m == nullptr || !m->iDevID) return "";
  const uint32_t ne = static_cast<uint32_t>(m->iDevID->Value());
  const std::string res = ResText("TELNET_DEVICE_NAME");
  if (res.empty()) return ":" + std::to_string(ne);
  return res + ":" + GetNENameFromNEMgr(ne);
}

std::string GetNENameFromNEMgr(uint32_t ne) {
  qinventoryne::QAsnGetNEInfoReq req;
  req.userID.Set(0);
  req.emsID.Set(0);
  req.attrTemplate.GetOrCreate()->name.GetOrCreate();
  req.neList.Append()->Set(static_cast<long long>(ne));
  std::function<uint64_t(const AsnTinyInt&)> neOf = [](const AsnTinyInt& v) {
    return static_cast<uint64_t>(v.Value());
  };
  NEP::CAsnMultiNECmd* cmd =
      NEP::CNEPHelper::New_MultiNECmdImpl<qinventoryne::QAsnGetNEInfoReq, qcommon::QAsnNEIDList, AsnTinyInt>(
          CMD_GET_NE_INFO, req, &qinventoryne::QAsnGetNEInfoReq::neList, neOf, 10);
  if (cmd == nullptr) return "";
  std::string name;
  cmd->Send(nullptr);
  ZetoErrorCode err = ZETO_SUCCESS;
  qinventoryne::QAsnGetNEInfoRsp rsp;
  while (cmd->Receive(err, &rsp)) {
    if (err != ZETO_SUCCESS) {
      Log(1, "asncmd send failed!\n");
      break;
    }
    if (rsp.result->result.Value() != 0) {
      Log(1, "nemgr have error!\n");
      break;
    }
    for (unsigned long i = 0; i < rsp.neInfoList.Count(); ++i) name = rsp.neInfoList.At(i)->name.str();
    rsp = qinventoryne::QAsnGetNEInfoRsp();
  }
  cmd->Destroy();
  return name;
}

int32_t MapTelnetTestError(int32_t code) {
  switch (code) {
    case -10:
      return 0x420050BE;
    case -20:
      return 0x420050BF;
    case -30:
      return 0x420050C0;
    case -40:
      return 0x420050C1;
    case -50:
      return 0x420050C2;
    case -60:
      return 0x420050C3;
    case -70:
      return 0x420050C4;
    default:
      return code;
  }
}

}  // namespace stencilry
