// The NM record commands: create, change, list, read, and the result-file
// list; their entry checks and operation log.
#include <cstdio>
#include <memory>
#include <set>

#include "AccessChkAdp.h"
#include "CmdMSG.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "PlinthOperLog.h"
#include "ReliableEventProxy.h"
#include "SatchelCaller.h"
#include "SatchelRight.h"
#include "TEVerdanMgr.h"
#include "TEVerdanProxy.h"
#include "VUDOCfgReturn.h"
#include "VUDOTrace.h"
#include "VerdanCommands.h"
#include "VerdanDebug.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoLogInfo.h"
#include "ZetoRes.h"
#include "ZetoTask.h"
#include "asncorvel.h"
#include "asnemsif.h"
#include "asnglobal.h"
#include "asnkolnadalarm.h"
#include "asntopo.h"
#include "asnverdan.h"
#include "qinventorynm.h"
#include "securec.h"

namespace NSTN_verdan {

namespace {

std::string Text(const AsnOcts& o) { return std::string(o.c_str(), o.length()); }

std::string IpText(int64_t ip) {
  std::string t;
  TEVerdanMgr::IPToString(static_cast<uint32_t>(ip), t);
  return t;
}

bool ArgsOk(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  return ::verdan::HandlerArgsGiven("tnverdantask", req, rsp, task);
}

constexpr uint32_t kServerCaller = 0xFFFFFFFFu;  // the user id of a server process's request

// The check of a read: any known caller.
bool TokenOk(ZetoGnlTask* task, const char* failure) {
  if (ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kToken) == 0) return true;
  ::verdan::Trace(1, "%s", failure);
  return false;
}

// The check of a writer (a server process, or a user with the command's
// right) with the result preset: false when refused (the code is in the
// result). The caller's user id goes to `user` when given.
bool RightOk(AsnSingleReturn& result, ZetoGnlTask* task, uint32_t* user = nullptr) {
  if (result.retCode.IsNull()) result.retCode->Set(0);
  const uint32_t rc =
      ns_satchel::AsRightCheckRefusal(ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kRight, {}, user));
  if (rc == 0) return true;
  result.retCode->Set(rc);
  return false;
}

// The user a record or log entry of the request belongs to: the token's user;
// a server process's request names its user itself.
uint32_t RecordUser(uint32_t caller, int64_t requestUser) {
  return caller != kServerCaller ? caller : static_cast<uint32_t>(requestUser);
}

// A detail text: the resource text of `key` with the name, memo and
// address text in place of its "%s" (at most three; the text is never used
// as a format itself), cut to the 4096-byte buffer of the log. A text that
// does not fit is traced with `cutTrace`, as a failed formatting is.
std::string Detail(const char* key, const std::string& name, const std::string& memo, const std::string& ip,
                   const char* cutTrace) {
  const char* tpl = ZetoGetResString(key);
  if (tpl == nullptr) return "";
  const std::string args[3] = {name, memo, ip};
  std::string out;
  int used = 0;
  for (const char* p = tpl; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 's' && used < 3) {
      out += args[used++];
      ++p;
    } else {
      out += *p;
    }
  }
  if (out.size() > 4095) {
    VUDO_util::TETrace("%s", cutTrace);
    out.resize(4095);
  }
  return out;
}

}  // namespace

void WriteVerdanOperLog(const CmdMSG* msg, uint32_t userId, uint32_t code, uint8_t objType, uint32_t subType,
                        const std::string& detail) {
  ZetoLogInfo info;
  info.m_uiUserID = userId;
  if (msg != nullptr) {
    const uint8_t* b = msg->Bytes();
    info.m_uiClientIP = (static_cast<uint32_t>(b[4]) << 24) | (static_cast<uint32_t>(b[5]) << 16) |
                        (static_cast<uint32_t>(b[6]) << 8) | b[7];
    info.m_iCmdID = static_cast<int32_t>(msg->m_ulCmdCode);
  }
  info.m_ucObjTypeID = objType;
  info.m_iObjSubTypeID = static_cast<int32_t>(subType);
  // The operated object and the description in their fixed buffers; a
  // failure or cut-off is traced and the record written all the same.
  std::unique_ptr<char[]> object(new char[256]);
  std::unique_ptr<char[]> desc(new char[4096]);
  errno_t e = memset_s(object.get(), 256, 0, 256);
  if (e != 0) VUDO_util::TETrace("memset_s failed at line 715 errno: %d", static_cast<int>(e));
  e = memset_s(desc.get(), 4096, 0, 4096);
  if (e != 0) VUDO_util::TETrace("memset_s failed at line 716 errno: %d", static_cast<int>(e));
  info.m_ucResult = code != 0 ? 2 : 0;
  info.m_iErrorCode = static_cast<int32_t>(code);
  const char* text = ZetoGetResString("CMDCODE_VERDAN");
  if (sprintf_s(object.get(), 256, "%s", text != nullptr ? text : "") < 0)
    VUDO_util::TETrace("sprintf_s failed at line 729");
  if (sprintf_s(desc.get(), 4096, "%s", detail.c_str()) < 0) VUDO_util::TETrace("sprintf_s failed at line 730");
  info.SetOperateObject(object.get());
  info.SetOperateDesc(desc.get());
  Plinth::WriteOperationLog(&info, 0);
}

void OnCreateNM(AsnType* reqA, AsnType* rspA, ZetoGnlTask* task) {
  if (!ArgsOk(reqA, rspA, task)) return;
  auto* req = dynamic_cast<asnverdan::AsnCreateNMReq*>(reqA);
  auto* rsp = dynamic_cast<asnverdan::AsnCreateNMRsp*>(rspA);
  if (req == nullptr || rsp == nullptr) return;
  if (!TokenOk(task, "[OnCreateNM] CheckTokenValid failed\n")) return;  // nobody: the response stays as created
  uint32_t user = kServerCaller;
  if (!RightOk(*rsp->result, task, &user)) return;
  // A record names its creator: without a user in the token the command ends
  // here, its result as preset.
  if (user == kServerCaller) return;
  TEVerdanRecord r;
  r.m_sType = static_cast<uint16_t>(req->iDevTypeID.Value());
  r.m_strName = Text(req->strName);
  r.m_strMemo = Text(req->strMemo);
  r.m_isVerdan = req->isVerdan.Value();
  r.m_ipAddress = static_cast<uint32_t>(req->ipAddress.Value());
  char name[256] = {0};
  ZetoCommonDBUtility::ZetoGetUserName(user, name);
  r.m_userName = name;
  TEVerdanProxyImpl* proxy = TEVerdanProxyImpl::Instance();
  r.m_strCreateTime = proxy->GetCurrentTimeString();
  uint64_t code = proxy->CheckNMConflict(r);
  if (code == 0) {
    NMCreatePara p;
    p.ulUserID = user;
    p.strParentSubmapID = Text(req->strParentSubmapID);
    p.strParentViewID = Text(req->strParentViewID);
    p.sPosX = static_cast<int16_t>(req->posX.Value());
    p.sPosY = static_cast<int16_t>(req->posY.Value());
    p.strNodeType = Text(req->strNodeType);
    uint64_t id = 0;
    code = TEVerdanMgr::CreateNM(task, r, p, id);
    rsp->nmID = static_cast<long long>(id);
  }
  VUDO_util::CfgFillRspRslt(code, *rsp->result);
  WriteVerdanOperLog(task->GetCurReqMsg(), user, static_cast<uint32_t>(code), 201, 100,
                     Detail("VERDAN_CREATE", Text(req->strName), Text(req->strMemo), IpText(req->ipAddress.Value()),
                            "sprintf_s failed at line 197"));
}

void OnSetNMAttrib(AsnType* reqA, AsnType* rspA, ZetoGnlTask* task) {
  if (!ArgsOk(reqA, rspA, task)) return;
  auto* req = dynamic_cast<asnverdan::AsnSetNMAttribReq*>(reqA);
  auto* rsp = dynamic_cast<asnverdan::AsnSetNMAttribRsp*>(rspA);
  if (req == nullptr || rsp == nullptr) return;
  if (!TokenOk(task, "[OnSetNMAttrib] CheckTokenValid failed\n")) return;  // nobody: the response stays as created
  uint32_t caller = kServerCaller;
  if (!RightOk(*rsp->result, task, &caller)) return;
  VUDO_util::AsnTrace(req);
  TEVerdanRecord stored;
  stored.m_NMID = static_cast<uint64_t>(req->nmID.Value());
  const uint32_t userId = RecordUser(caller, req->userID.Value());
  // A lookup that fails is only traced: the record read from the cache (or
  // the starting values) goes on into the change.
  const uint64_t lookup = TEVerdanMgr::GetNMAttrib(stored);
  if (lookup != 0)
    ::verdan::Trace(1, "OnSetNMAttrib -- TEVerdanMgr::GetNMAttrib error ,the errorcode is: %d\n",
                    static_cast<int>(lookup));
  TEVerdanRecord r;
  r.m_NMID = stored.m_NMID;
  r.m_strName = Text(req->strName);
  r.m_strMemo = Text(req->strMemo);
  r.m_isVerdan = stored.m_isVerdan;
  r.m_strOwner = stored.m_strOwner;
  r.m_strUserLabel = stored.m_strUserLabel;
  r.m_sType = stored.m_sType;
  r.m_ipAddress = static_cast<uint32_t>(req->ipAddress.Value());
  uint64_t code = TEVerdanProxyImpl::Instance()->CheckNMConflict(r);
  std::string oldName;
  if (code == 0) code = TEVerdanMgr::SetNMAttrib(task, userId, r, oldName);
  // Announced when the change stands (an unchanged record included); a
  // refused change announces no address the record does not have.
  const bool announce = code == 0;
  // An id that no record has is checked like any other and then changes
  // nothing (the change of an uncached id is a no-op).
  VUDO_util::CfgFillRspRslt(code, *rsp->result);
  const std::string detail = Detail("VERDAN_SET", Text(req->strName), Text(req->strMemo),
                                    IpText(req->ipAddress.Value()), "sprintf_s failed at line 287");
  if (announce) {
    qinventorynm::QAsnSetOSInfoReq ev;
    ev.userID = 0;
    ev.osInfo->emsID = static_cast<int>(req->nmID.Value());
    ev.osInfo->ipAddress->Set(IpText(req->ipAddress.Value()));
    ev.osInfo->exAttribList.GetOrCreate();
    if (VUDO_util::ReliableEventProxy* events = VUDO_util::ReliableEventProxy::Instance())
      events->Send(kSetOSInfoEvent, ev);
  }
  WriteVerdanOperLog(task->GetCurReqMsg(), userId, static_cast<uint32_t>(code), 201, 100, detail);
}

void OnLoadAllNM(AsnType* reqA, AsnType* rspA, ZetoGnlTask* task) {
  if (!ArgsOk(reqA, rspA, task)) return;
  auto* rsp = dynamic_cast<asnverdan::AsnLoadNMAttribRsp*>(rspA);
  if (rsp == nullptr) return;
  if (!TokenOk(task, "[OnLoadAllNM] CheckTokenUserValid failed\n")) return;  // nobody: the response stays as created
  if (!RightOk(*rsp->result, task)) return;
  std::vector<TEVerdanRecord> all;
  const uint64_t code = TEVerdanProxyImpl::Instance()->GetAllNM(all);
  if (code == 0) {
    rsp->nmList.Clear();
    for (const auto& r : all) {
      asnverdan::AsnNMAttrib* a = rsp->nmList.Append();
      a->nmID = static_cast<long long>(r.m_NMID);
      a->strName = r.m_strName;
      a->strMemo = r.m_strMemo;
      a->ipAddress = static_cast<int32_t>(static_cast<uint32_t>(r.m_ipAddress));
      a->isVerdan = r.m_isVerdan;
    }
  }
  VUDO_util::CfgFillRspRslt(code, *rsp->result);
}

void OnGetNMAttrib(AsnType* reqA, AsnType* rspA, ZetoGnlTask* task) {
  if (!ArgsOk(reqA, rspA, task)) return;
  auto* req = dynamic_cast<AsnGetNMAttribReq*>(reqA);
  auto* rsp = dynamic_cast<asnverdan::AsnGetNMAttributeRsp*>(rspA);
  if (req == nullptr || rsp == nullptr) return;
  if (!TokenOk(task, "[OnGetNMAttrib] CheckTokenValid failed\n")) return;
  VUDO_util::AsnTrace(req);
  TEVerdanRecord r;
  r.m_NMID = static_cast<uint64_t>(req->id.Value());
  const uint64_t code = TEVerdanMgr::GetNMAttrib(r);
  AsnGetNMAttribRsp& base = *rsp->nmbaseinfo;
  if (code == 0) {
    base.name = r.m_strName;
    base.memo = r.m_strMemo;
    base.isVerdan = r.m_isVerdan;
    base.ipAddress = static_cast<int32_t>(static_cast<uint32_t>(r.m_ipAddress));
  }
  VUDO_util::CfgFillRspRslt(code, *base.result);
  VUDO_util::AsnTrace(rsp);
}

namespace {
// The forwarding of both alarm commands; its code, traced with `failed` when
// it is not 0.
uint64_t ForwardAlarm(const char* failed, asnkolnadalarm::AsnSynNEAlmReq* req,
                      asnkolnadalarm::AsnSynNEAlmRetList* rsp) {
  VUDO_util::AsnTrace(req);
  TEVerdanProxyImpl proxy;
  const uint64_t code = proxy.NotifyQeuryAlarmOfVerdan(req, rsp);
  if (code != 0) ::verdan::Trace(1, failed, static_cast<int>(code));
  VUDO_util::AsnTrace(rsp);
  return code;
}
}  // namespace

void OnAlarmOfVerdan(AsnType* reqA, AsnType* rspA, ZetoGnlTask* task) {
  ::verdan::Trace(1, "[OnAlarmOfVerdan] begin");
  if (!ArgsOk(reqA, rspA, task)) return;
  auto* req = dynamic_cast<asnkolnadalarm::AsnSynNEAlmReq*>(reqA);
  auto* rsp = dynamic_cast<asnkolnadalarm::AsnSynNEAlmRetList*>(rspA);
  if (req == nullptr || rsp == nullptr) return;
  if (!TokenOk(task, "[OnAlarmOfVerdan] CheckTokenUserValid failed\n")) return;
  uint32_t caller = kServerCaller;
  if (ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kRight, {}, &caller) != 0) return;
  const uint64_t code = ForwardAlarm("[OnAlarmOfVerdan]NotifyQeuryAlarmOfVerdan failed:%d\n", req, rsp);
  const char* detail = ZetoGetResString("VERDAN_SYN_LOCAL_ALARM");
  WriteVerdanOperLog(task->GetCurReqMsg(), RecordUser(caller, req->userID.Value()), static_cast<uint32_t>(code), 201,
                     100, detail != nullptr ? detail : "");
  ::verdan::Trace(1, "[OnAlarmOfVerdan] end");
}

void OnQimplAlarmOfVerdan(AsnType* reqA, AsnType* rspA, ZetoGnlTask* task) {
  ::verdan::Trace(1, "[OnQimplAlarmOfVerdan] begin");
  if (!ArgsOk(reqA, rspA, task)) return;
  auto* req = dynamic_cast<asnkolnadalarm::AsnSynNEAlmReq*>(reqA);
  auto* rsp = dynamic_cast<asnkolnadalarm::AsnSynNEAlmRetList*>(rspA);
  if (req == nullptr || rsp == nullptr) return;
  // Checked like the other entry: a client may not trigger it unchecked.
  if (ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kRight) != 0) return;
  ForwardAlarm("[OnQimplAlarmOfVerdan]NotifyQeuryAlarmOfVerdan failed:%d\n", req, rsp);
  ::verdan::Trace(1, "[OnQimplAlarmOfVerdan] end");
}

uint32_t CheckDelRight() {
  constexpr uint32_t kRefused = 0x42005079;
  // A command without a token goes on with an empty one, which the adapter
  // does not grant.
  std::string text;
  ZetoMsgGetToken(text, nullptr);
  const ZETOsm::SecurityToken token(text);
  ZETOsm::AccessInfo info;
  info.kind = 1;
  info.resource = L"TopoAPP";
  info.flag = false;
  info.object = "TopoAPP";
  info.operation = L"Delete_Ne";
  const ZETOsm::AccessInfoSeq infos{info};
  AccessChkAdp* adp = AccessChkAdpMgr_Ston::instance()->getAccessChkAdp();
  if (adp == nullptr) {
    LogProcess::Warn("AccessChkAdpMgr_Ston::instance()->getAccessChkAdp() error.",
                     LocationInfo("tnverdantask", "CheckDelRight", __LINE__));
    return kRefused;
  }
  std::unique_ptr<ZETOsm::BooleanSeq> verdicts;
  try {
    verdicts.reset(adp->checkAccess(token, infos));
  } catch (...) {
    LogProcess::Warn("adp->checkAccess exception.", LocationInfo("tnverdantask", "CheckDelRight", __LINE__));
    return kRefused;
  }
  if (!verdicts || verdicts->empty()) return kRefused;
  if (!(*verdicts)[0]) {
    LogProcess::Warn("adp->checkAccess user has no right.", LocationInfo("tnverdantask", "CheckDelRight", __LINE__));
    return kRefused;
  }
  return 0;
}

void OnTopoDeleteEquipment(AsnType* reqA, AsnType* rspA, ZetoGnlTask* task) {
  if (!ArgsOk(reqA, rspA, task)) return;
  auto* req = dynamic_cast<AsnDelDevReq*>(reqA);
  auto* rsp = dynamic_cast<AsnTopoRespMsg*>(rspA);
  if (req == nullptr || rsp == nullptr) return;
  const uint32_t offset = static_cast<uint32_t>(req->iDevID.Value()) - 4161536u;
  const bool local = offset < 4096u;
  // The deletion needs the module's row of command 103 with the NM managed
  // (a right of deleting devices is not one of deleting NMs), and then the
  // adapter's right of deleting NEs in the topology application.
  std::set<uint64_t> nm;
  if (local) nm.insert(static_cast<uint64_t>(static_cast<uint32_t>(req->iDevID.Value())));
  uint32_t caller = kServerCaller;
  uint64_t code = ns_satchel::AsRightCheckRefusal(
      ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kRight, nm, &caller));
  if (code == 0) code = CheckDelRight();
  const uint32_t userId = RecordUser(caller, req->iUserID.Value());
  if (code != 0) {
    ::verdan::Trace(1, "[OnTopoDeleteEquipment] CheckRightNotNeOper failed\n");
    rsp->iReturnCode = static_cast<long long>(code);
    WriteVerdanOperLog(task->GetCurReqMsg(), userId, static_cast<uint32_t>(code), 201, 3, "Check right failed.");
    return;
  }
  VUDO_util::AsnTrace(req);
  code = 0;
  TEVerdanRecord r;
  if (local) {
    code = TEVerdanProxyImpl::Instance()->GetNMByID(r, static_cast<uint64_t>(req->iDevID.Value()));
    if (code == 0) code = TEVerdanMgr::DestroyNM(task, userId, static_cast<uint64_t>(req->iDevID.Value()));
  }
  rsp->iReturnCode = static_cast<long long>(static_cast<uint32_t>(code));
  VUDO_util::AsnTrace(rsp);
  WriteVerdanOperLog(task->GetCurReqMsg(), userId, static_cast<uint32_t>(code), 201, 3,
                     Detail("VERDAN_DELETE", Text(req->strDevName), r.m_strMemo,
                            IpText(static_cast<int64_t>(r.m_ipAddress)), "sprintf_s failed at line 573"));
}

void OnGetResultFileList(AsnType*, AsnType*, ZetoGnlTask* task) {
  if (ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kToken) != 0)
    VUDO_util::TETrace("CheckTokenValid failed\n");
}

}  // namespace NSTN_verdan
