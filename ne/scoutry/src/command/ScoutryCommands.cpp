// The clients' commands of NE auto-detection.
#include "ScoutryCommands.h"

#include <mutex>
#include <vector>

#include "NEDectDataMgr.h"
#include "OnAsnCmdRecvLog.h"
#include "PlinthOperLog.h"
#include "SatchelCaller.h"
#include "ScoutryClientNtfer.h"
#include "ScoutryCreate.h"
#include "ScoutryUtil.h"
#include "TECmdMsg.h"
#include "VUDOCfgReturn.h"
#include "VUDOTaskContext.h"
#include "VUDOTrace.h"
#include "ZetoLogInfo.h"
#include "ZetoRes.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "asnglobal.h"
#include "asnscoutry.h"
#include "securec.h"

namespace {

constexpr uint8_t kLogObjType = 201;
constexpr int32_t kLogObjSubType = 100;

constexpr size_t kFormatBuf = 4096;

// A text through a buffer of `size` bytes: cut to size - 1 characters, with
// `failTrace` to the host trace when it did not fit.
std::string Bounded(const std::string& text, size_t size, const char* failTrace) {
  std::vector<char> buf(size, '\0');
  if (sprintf_s(buf.data(), buf.size(), "%s", text.c_str()) < 0) VUDO_util::TETrace("%s", failTrace);
  return buf.data();
}

// The texts replace the "%s" of a resource format in order; nothing else of
// the format is interpreted, so a resource text cannot read stray arguments.
// The result goes through the 4096-byte format buffer.
std::string FormatText(const std::string& format, const std::vector<std::string>& args, const char* failTrace) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      if (next < args.size()) out += args[next];
      ++next;
      ++i;
    } else {
      out += format[i];
    }
  }
  return Bounded(out, kFormatBuf, failTrace);
}

std::string Flag(bool on) { return ScoutryText(on ? "SCOUTRY_OPEN_FLAG" : "SCOUTRY_CLOSE_FLAG"); }

uint32_t ClientIp(ZetoGnlTask* task) {
  TECmdMsg view;
  if (task == nullptr || !view.FromCmdMsg(task->GetCurReqMsg())) return 0;
  return view.m_ulSenderIp;
}

CmdMSG* CurrentRequest(ZetoGnlTask* task) { return task != nullptr ? task->GetCurReqMsg() : nullptr; }

// The acting user of a request (its operation-log records, its task
// context): a client's is the user of its token, whatever user id the request
// names; a server process acts for the request's user id.
uint32_t LogUser(ZetoGnlTask* task, int64_t requestUserId) {
  const ns_satchel::Caller c = ns_satchel::CallerOf(CurrentRequest(task));
  if (c.kind == ns_satchel::CallerKind::kUser) return c.userId;
  return static_cast<uint32_t>(requestUserId);
}

// The set command's detail: four lines, never the password.
std::string SetUsrParamDetail(const TEUserPara& p) {
  std::string line3 = ScoutryText("SCOUTRY_AUTOCREATE") + Flag(p.mPara.mCreate);
  const std::string para = ScoutryText("SCOUTRY_AUTOCREATE_PARA");
  if (p.mPara.mCreate && !ScoutryText("SCOUTRY_OPEN_FLAG").empty() && !para.empty()) {
    line3 += "---" + FormatText(para,
                                {p.mPara.mUsrName,
                                 ScoutryText(p.mPara.mSSL ? "SCOUTRY_AUTOCREATE_SECSSL" : "SCOUTRY_AUTOCREATE_COMMON")},
                                "sprintf_s failed at line");
  }
  return ScoutryText("SCOUTRY_AUTODISC_OLD") + Flag(p.mEnableOld) + "\n" + ScoutryText("SCOUTRY_AUTODISC_NEW") +
         Flag(p.mEnableNew) + "\n" + line3 + "\n" + ScoutryText("SCOUTRY_AUTOUPLOAD") + Flag(p.mPara.mUpload);
}

// Serialises the parameter writes of set commands (read, keep the old
// password, write), for the life of the process.
std::mutex& SetParamMutex() {
  static std::mutex* m = new std::mutex();
  return *m;
}

std::vector<uint64_t> Serials(const AsnIntList& list) {
  std::vector<uint64_t> out;
  for (unsigned long i = 0; i < list.Count(); ++i)
    out.push_back(static_cast<uint64_t>(static_cast<uint32_t>(list.At(i)->Value())));
  return out;
}

void AppendInfos(const std::list<TransNERecord>& records, asnscoutry::AsnScoutryInfoLst& list) {
  for (const TransNERecord& r : records) NERecordToAsnInfo(r, *list.Append());
}

}  // namespace

std::string ScoutryText(const char* key) {
  const char* t = ZetoGetResString(key);
  return t != nullptr ? t : "";
}

std::string ScoutryResultLine(const std::string& name, bool ok, const char* failTrace) {
  return FormatText(ScoutryText("SCOUTRY_OPER_RESUTL"),
                    {name, ScoutryText(ok ? "SCOUTRY_OPER_SUCC" : "SCOUTRY_OPER_FAIL")}, failTrace);
}

int32_t ScoutryCheckCaller(ZetoGnlTask* task, ns_satchel::CallerNeed need, const char* name) {
  const uint32_t refused = ns_satchel::CheckRequestCaller(task, need);
  if (refused == 0) return 0;
  ScoutryTrace(1, "[%s] refused: the caller may not have it served", name);
  return static_cast<int32_t>(refused);
}

int32_t WriteScoutryLog(uint32_t userId, uint32_t clientIp, uint32_t cmdCode, const std::string& detail, int32_t result,
                        CmdMSG* request) {
  ZetoLogInfo info;
  info.m_uiUserID = userId;
  info.m_uiClientIP = clientIp;
  info.m_iCmdID = static_cast<int32_t>(cmdCode);
  info.m_ucObjTypeID = kLogObjType;
  info.m_iObjSubTypeID = kLogObjSubType;
  if (request != nullptr) {
    TECmdMsg view;
    view.FromCmdMsg(request);
    const unsigned long code = static_cast<uint32_t>(result);
    Plinth::TEFillLogInfo(info, &view, cmdCode, code);
  }
  const char* name = ZetoGetResString("SCOUTRY_MODULE_NAME");
  char object[ZetoLogInfo::OBJECT_LEN];
  if (const errno_t e = memset_s(object, sizeof object, 0, sizeof object); e != EOK)
    VUDO_util::TETrace("memset_s failed at line 95 errno: %d", e);
  if (sprintf_s(object, sizeof object, "%s", name != nullptr ? name : "Scoutry") < 0)
    VUDO_util::TETrace("sprintf_s failed at line 96");
  info.SetOperateObject(object);
  std::vector<char> desc(ZetoLogInfo::DESC_LEN);
  if (const errno_t e = memset_s(desc.data(), desc.size(), 0, desc.size()); e != EOK)
    VUDO_util::TETrace("memset_s failed at line 101 errno: %d", e);
  if (sprintf_s(desc.data(), desc.size(), "%s", detail.c_str()) < 0) VUDO_util::TETrace("sprintf_s failed at line 102");
  info.SetOperateDesc(desc.data());
  info.m_ucResult = result != 0 ? 2 : 0;
  info.m_iErrorCode = result;
  return Plinth::WriteOperationLog(&info, 0) == 1 ? 0 : 2;
}

void OnGetUsrParam(AsnType*, AsnType* rsp, ZetoGnlTask*) {
  OnAsnCmdRecvLog(SCOUTRY_CMD_GET_USR_PARAM);
  auto* s = dynamic_cast<asnscoutry::AsnScoutryCfgGetRsp*>(rsp);
  if (s == nullptr) return;
  TEUserPara p = NEDectDataMgr::instance().GetUsrPara();
  const int detect = (p.mEnableOld ? 1 : 0) | (p.mEnableNew ? 2 : 0);
  s->isAutoDetect.Set(detect);
  int32_t code = 0;
  if (detect != 0) {
    asnscoutry::AsnAutoCreateCfg* c = s->asnAutoCreate.GetOrCreate();
    c->isAutoCreate.Set(p.mPara.mCreate ? 1 : 0);
    c->strUserName.Set(p.mPara.mUsrName);
    c->createMode.Set(p.mPara.mSSL ? 1 : 0);
    // The stored password never leaves: clients get the encrypted placeholder.
    std::string placeholder = "-";
    code = ScoutryRSA::Encrypt(placeholder);
    c->strPassWord.Set(code == 0 ? placeholder : std::string());
    s->isAutoUpload.GetOrCreate()->Set(p.mPara.mUpload ? 1 : 0);
  }
  VUDO_util::CfgFillRspRslt(static_cast<unsigned long>(static_cast<uint32_t>(code)), *s->result);
}

void OnSetUsrParam(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(SCOUTRY_CMD_SET_USR_PARAM);
  auto* r = dynamic_cast<asnscoutry::AsnScoutryCfgSetReq*>(req);
  auto* s = dynamic_cast<asnscoutry::AsnScoutryCfgGetRsp*>(rsp);
  if (r == nullptr || s == nullptr) return;
  ScoutryTrace(2, "[KVTCMD_NEDT_SET_USR_PARAM] enter");
  if (!s->result->retCode) s->result->retCode.GetOrCreate()->Set(0);
  const int32_t refused = ScoutryCheckCaller(task, ns_satchel::CallerNeed::kRight, "KVTCMD_NEDT_SET_USR_PARAM");
  if (refused != 0) {
    VUDO_util::CfgFillRspRslt(static_cast<unsigned long>(static_cast<uint32_t>(refused)), *s->result);
    return;
  }
  std::lock_guard<std::mutex> lock(SetParamMutex());
  ScoutryTrace(2, "[KVTCMD_NEDT_SET_USR_PARAM] enter acquired lock");
  const TEUserPara old = NEDectDataMgr::instance().GetUsrPara();
  TEUserPara p;
  p.mEnableOld = (r->isAutoDetect.Value() & 1) != 0;
  p.mEnableNew = (r->isAutoDetect.Value() & 2) != 0;
  if (r->asnAutoCreate) {
    const asnscoutry::AsnAutoCreateCfg& c = *r->asnAutoCreate;
    p.mPara.mCreate = c.isAutoCreate.Value() != 0;
    p.mPara.mSSL = c.createMode.Value() != 0;
    p.mPara.mUsrName = c.strUserName.str();
    p.mPara.mPasswd = c.strPassWord.str();
    const int32_t rc = ScoutryRSA::Decrypt(p.mPara.mPasswd);
    if (rc != 0) {
      VUDO_util::CfgFillRspRslt(static_cast<unsigned long>(static_cast<uint32_t>(rc)), *s->result);
      return;
    }
    // The placeholder of the get command keeps the stored password.
    if (p.mPara.mPasswd == "-" || p.mPara.mPasswd == std::string(1, '\0')) {
      WipeSecret(p.mPara.mPasswd);
      p.mPara.mPasswd = old.mPara.mPasswd;
    }
  }
  p.mPara.mUpload = r->isAutoUpload && r->isAutoUpload->Value() != 0;
  const int32_t code = NEDectDataMgr::instance().SetUsrPara(p);
  VUDO_util::CfgFillRspRslt(static_cast<unsigned long>(static_cast<uint32_t>(code)), *s->result);
  if (code != 0) ScoutryTrace(1, "[KVTCMD_NEDT_SET_USR_PARAM]SetUsrPara fail, err=%d", code);
  const int32_t logged = WriteScoutryLog(LogUser(task, r->userId.Value()), ClientIp(task), SCOUTRY_CMD_SET_USR_PARAM,
                                         SetUsrParamDetail(p), code, CurrentRequest(task));
  if (logged != 0) ScoutryTrace(1, "[KVTCMD_NEDT_SET_USR_PARAM]WriteScoutryLog fail, err=%d", logged);
  ScoutryTrace(2, "[KVTCMD_NEDT_SET_USR_PARAM] exit");
}

void OnGetNEInfo(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  OnAsnCmdRecvLog(SCOUTRY_CMD_GET_NE_INFO);
  auto* r = dynamic_cast<asnscoutry::AsnScoutryInfoReq*>(req);
  auto* s = dynamic_cast<asnscoutry::AsnScoutryInfoRsp*>(rsp);
  if (r == nullptr || s == nullptr) return;
  std::vector<uint64_t> serials;
  if (r->serialIDLst) serials = Serials(*r->serialIDLst);
  std::list<TransNERecord> records;
  NEDectDataMgr::instance().GetNEInfo(serials, records);
  AppendInfos(records, s->asnNeInfoLst);
  s->result->isSuccess.Set(true);
}

void OnFilterNE(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  OnAsnCmdRecvLog(SCOUTRY_CMD_FILTER_NE);
  auto* r = dynamic_cast<asnscoutry::AsnScoutryFilterReq*>(req);
  auto* s = dynamic_cast<asnscoutry::AsnScoutryInfoRsp*>(rsp);
  if (r == nullptr || s == nullptr) return;
  TENEFilter f;
  if (r->neName) f.neName = r->neName->str();
  if (r->gatewayName) f.gatewayName = r->gatewayName->str();
  if (r->gatewayAddress) f.gatewayAddr = r->gatewayAddress->str();
  if (r->neStatus) f.neStatus = static_cast<uint32_t>(r->neStatus->Value());
  std::list<TransNERecord> records;
  const int32_t code = NEDectDataMgr::instance().FilterNE(f, records);
  if (code != 0) {
    s->result->isSuccess.Set(false);
    s->result->retCode.GetOrCreate()->Set(code);
    return;
  }
  s->result->isSuccess.Set(true);
  AppendInfos(records, s->asnNeInfoLst);
}

void OnCreateNE(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  auto* r = dynamic_cast<asnscoutry::AsnNeCreateReq*>(req);
  auto* s = dynamic_cast<asnscoutry::AsnNeCreateRsp*>(rsp);
  if (r == nullptr || s == nullptr || r->neInfoLst.Count() == 0) return;
  AsnErrInfoReturn& result = *s->result;
  AsnInt* code = result.result.GetOrCreate();
  const int32_t refused = ScoutryCheckCaller(task, ns_satchel::CallerNeed::kRight, "KVTCMD_NEDT_CREATE_NE");
  if (refused != 0) {
    code->Set(refused);
    return;
  }
  VUDO_util::TETaskContext context(task);
  const uint32_t userId = LogUser(task, r->userId.Value());
  context.SetUserID(userId);
  context.SetMissionID(static_cast<long>(r->missionId.Value()));
  code->Set(0);

  TECreatePara para;
  if (!r->handCreateCfg) {
    para = NEDectDataMgr::instance().GetUsrPara().mPara;
  } else {
    const asnscoutry::AsnHandCreateCfg& h = *r->handCreateCfg;
    para.mCreate = false;
    para.mUpload = h.isAutoUpload.Value() != 0;
    para.mSSL = h.createMode.Value() != 0;
    para.mUsrName = h.strUserName.str();
    para.mPasswd = h.strPassWord.str();
    const int32_t rc = ScoutryRSA::Decrypt(para.mPasswd);
    if (rc != 0) {
      code->Set(rc);
      return;
    }
  }
  std::vector<uint64_t> serials;
  for (unsigned long i = 0; i < r->neInfoLst.Count(); ++i)
    serials.push_back(static_cast<uint64_t>(static_cast<uint32_t>(r->neInfoLst.At(i)->serialNo.Value())));
  const uint32_t ip = ClientIp(task);
  ScoutryCreateCommandResult res = RunCreateCommand(
      serials, para, [&] { return context.IsCanceled(); }, [&](int percent) { context.SendProgress(percent); },
      [&](const std::string& detail) {
        const int32_t logged =
            WriteScoutryLog(userId, ip, SCOUTRY_CMD_CREATE_NE, detail, SCOUTRY_ERR_CANCELLED, nullptr);
        if (logged != 0) ScoutryTrace(1, "[KVTCMD_NEDT_CREATE_NE]WriteScoutryLog fail, err=%d", logged);
      });
  for (const auto& e : res.errList) {
    AsnErrInfo* info = result.errList.Append();
    info->strObjName.Set(e.first);
    info->errCode.Set(e.second);
  }
  code->Set(res.code);
  const int32_t logged = WriteScoutryLog(userId, ip, SCOUTRY_CMD_CREATE_NE, res.detail, res.code, nullptr);
  if (logged != 0) ScoutryTrace(1, "[KVTCMD_NEDT_CREATE_NE]WriteScoutryLog fail, err=%d", logged);
}

void OnDelNERecord(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  auto* r = dynamic_cast<asnscoutry::AsnNeDeleteReq*>(req);
  auto* s = dynamic_cast<asnscoutry::AsnNeDeleteRsp*>(rsp);
  if (r == nullptr || s == nullptr) return;
  AsnInt* code = s->result->result.GetOrCreate();
  const int32_t refused = ScoutryCheckCaller(task, ns_satchel::CallerNeed::kRight, "KVTCMD_NEDT_DEL_NERECORD");
  if (refused != 0) {
    code->Set(refused);
    return;
  }
  const std::vector<uint64_t> serials = Serials(r->serialIDLst);
  std::list<TransNERecord> records;
  // An empty selection would read every record for the log: it deletes
  // nothing, and the clients are told of an empty deletion.
  if (!serials.empty()) NEDectDataMgr::instance().GetNEInfo(serials, records);
  const int32_t rc = NEDectDataMgr::instance().DelNE(serials);
  if (rc != 0) ScoutryTrace(1, "[KVTCMD_NEDT_DEL_NERECORD]DelNE fail, err=%d", rc);
  code->Set(rc);
  std::string detail;
  for (const TransNERecord& rec : records) {
    if (!detail.empty()) detail += "\n";
    detail += ScoutryResultLine(rec.mName, rc == 0, "sprintf_s failed at line 964");
  }
  const int32_t logged =
      WriteScoutryLog(LogUser(task, r->userId.Value()), ClientIp(task), SCOUTRY_CMD_DEL_NE_RECORD, detail, rc, nullptr);
  if (logged != 0) ScoutryTrace(1, "[KVTCMD_NEDT_DEL_NERECORD]WriteScoutryLog fail, err=%d", logged);
}

namespace {

AsnType* NewCfgGetReq() { return new asnscoutry::AsnScoutryCfgGetReq(); }
AsnType* NewCfgSetReq() { return new asnscoutry::AsnScoutryCfgSetReq(); }
AsnType* NewCfgRsp() { return new asnscoutry::AsnScoutryCfgGetRsp(); }
AsnType* NewInfoReq() { return new asnscoutry::AsnScoutryInfoReq(); }
AsnType* NewFilterReq() { return new asnscoutry::AsnScoutryFilterReq(); }
AsnType* NewInfoRsp() { return new asnscoutry::AsnScoutryInfoRsp(); }
AsnType* NewCreateReq() { return new asnscoutry::AsnNeCreateReq(); }
AsnType* NewCreateRsp() { return new asnscoutry::AsnNeCreateRsp(); }
AsnType* NewDeleteReq() { return new asnscoutry::AsnNeDeleteReq(); }
AsnType* NewDeleteRsp() { return new asnscoutry::AsnNeDeleteRsp(); }

// The registered entries of creation and deletion: the receipt line, then
// the handler.
void OnAsnCmd_CreateNE(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(SCOUTRY_CMD_CREATE_NE);
  OnCreateNE(req, rsp, task);
}

void OnAsnCmd_DelNERecord(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(SCOUTRY_CMD_DEL_NE_RECORD);
  OnDelNERecord(req, rsp, task);
}

constexpr unsigned char kTaskMgr = 1;
CRegisterAsnCmd_WhenLoadModule g_regGetUsrParam(SCOUTRY_CMD_GET_USR_PARAM, &NewCfgGetReq, &NewCfgRsp, kTaskMgr,
                                                &CreateScoutryCmdTask, &OnGetUsrParam, false);
CRegisterAsnCmd_WhenLoadModule g_regSetUsrParam(SCOUTRY_CMD_SET_USR_PARAM, &NewCfgSetReq, &NewCfgRsp, kTaskMgr,
                                                &CreateScoutryCmdTask, &OnSetUsrParam, false);
CRegisterAsnCmd_WhenLoadModule g_regGetNEInfo(SCOUTRY_CMD_GET_NE_INFO, &NewInfoReq, &NewInfoRsp, kTaskMgr,
                                              &CreateScoutryCmdTask, &OnGetNEInfo, false);
CRegisterAsnCmd_WhenLoadModule g_regCreateNE(SCOUTRY_CMD_CREATE_NE, &NewCreateReq, &NewCreateRsp, kTaskMgr,
                                             &CreateScoutryCmdTask, &OnAsnCmd_CreateNE, false);
CRegisterAsnCmd_WhenLoadModule g_regDelNERecord(SCOUTRY_CMD_DEL_NE_RECORD, &NewDeleteReq, &NewDeleteRsp, kTaskMgr,
                                                &CreateScoutryCmdTask, &OnAsnCmd_DelNERecord, false);
CRegisterAsnCmd_WhenLoadModule g_regFilterNE(SCOUTRY_CMD_FILTER_NE, &NewFilterReq, &NewInfoRsp, kTaskMgr,
                                             &CreateScoutryCmdTask, &OnFilterNE, false);

}  // namespace
