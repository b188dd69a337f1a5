#include "PlinthOperLog.h"

#include <json/json.h>

#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include "CmdInfoUtil.h"
#include "CmdMSG.h"
#include "LocationInfo.h"
#include "PlinthLog.h"
#include "PlinthSecurity.h"
#include "PlinthSecurityInternal.h"
#include "PlinthTrace.h"
#include "TECmdMsg.h"
#include "ZETOCallChain.h"
#include "ZETOCheckAccess.h"
#include "ZetoLogInfo.h"
#include "ZetoRestCaller.h"
#include "ZetoTaskCreator.h"
#include "securec.h"

namespace Plinth {
namespace {

unsigned int g_flag = 0;

}  // namespace

std::shared_mutex& FrameFlagLock() {
  static std::shared_mutex m;
  return m;
}

void SetFlag(unsigned int flag) {
  std::unique_lock<std::shared_mutex> lock(FrameFlagLock());
  g_flag = flag;
}

unsigned int GetFlag() {
  std::shared_lock<std::shared_mutex> lock(FrameFlagLock());
  return g_flag;
}

void SetCallChainReslut(int errCode, const char* errDesc, const LocationInfo& loc, int opsStatus) {
  if (errCode == 0) return;
  ZETOcommon::ZETOCallChainInstMgr* mgr = ZETOcommon::ZETOCallChainInstMgr::Instance("MRB");
  if (mgr == nullptr) {
    TraceWarn("ZETOCallChainInstMgr::Instance NULL");
    return;
  }
  char cls[512] = {0};
  loc.getClassName(cls, sizeof cls);
  const std::pair<const char*, std::string> items[] = {
      {"opsStatus", std::to_string(opsStatus)},
      {"errCode", std::to_string(errCode)},
      {"errDesc", errDesc ? errDesc : ""},
      {"threadName", "xyz"},
      {"className", cls},
      {"lineNum", std::to_string(loc.getLine())},
      {"methodName", loc.getMethodName()},
  };
  Json::Value arr(Json::arrayValue);
  for (const auto& it : items) {
    Json::Value a(Json::objectValue);
    a["key"] = it.first;
    a["value"] = it.second;
    a["annotationType"] = "STRING";
    arr.append(a);
  }
  Json::StreamWriterBuilder wb;
  wb["indentation"] = "";
  mgr->addAnnotations(Json::writeString(wb, arr));
}

namespace {

// What the records of an operation scope found once: the serving modules by
// command code.
struct CallerMemory {
  int depth = 0;
  std::map<uint32_t, std::string> modules;
};
thread_local CallerMemory t_caller;

std::string ServingModule(uint32_t cmdCode) {
  if (t_caller.depth == 0) return ZetoTaskCreator::Instance()->ServingModule(cmdCode);
  auto it = t_caller.modules.find(cmdCode);
  if (it == t_caller.modules.end())
    it = t_caller.modules.emplace(cmdCode, ZetoTaskCreator::Instance()->ServingModule(cmdCode)).first;
  return it->second;
}

// The record goes under a row of the command table: the module's key when it
// names one; else the row the module serving the command in this process
// keeps for it, or the command's first row.
void UseCommandRow(ZetoLogInfo& info) {
  if (info.m_iCmdID == 0) return;
  ns_mantlekit::ZetoCommonDBUtility* tables = ns_mantlekit::ZetoCommonDBUtility::Instance();
  std::list<ns_mantlekit::CmdInfoKeyValue> rows;
  const std::string module = ServingModule(static_cast<uint32_t>(info.m_iCmdID));
  if (!module.empty()) tables->getModuleCmdInfo(module, info.m_iCmdID, rows);
  if (rows.empty()) tables->getCmdInfo(info.m_iCmdID, rows);
  if (rows.empty()) return;  // the writer reports a command without a row
  for (const auto& r : rows)
    if ((r.iObjTypeID & 0xFF) == info.m_ucObjTypeID && r.iObjSubTypeID == info.m_iObjSubTypeID) return;
  info.m_ucObjTypeID = static_cast<uint8_t>(rows.front().iObjTypeID & 0xFF);
  info.m_iObjSubTypeID = rows.front().iObjSubTypeID;
}

// The client the request came from; zero leaves the module's value.
void UseClientIp(ZetoLogInfo& info, unsigned int ip) {
  if (ip == 0) return;
  TraceInfo("[WriteOperationLog]ipAddr = %d", static_cast<int>(ip));
  info.m_uiClientIP = ip;
}

// The user behind the request, where it is not the module's.
void UseUserId(ZetoLogInfo& info, unsigned int userId) {
  if (userId == info.m_uiUserID) return;
  TraceInfo("[WriteOperationLog]cmdcode %d change userid from %d to %d", info.m_iCmdID,
            static_cast<int>(info.m_uiUserID), static_cast<int>(userId));
  info.m_uiUserID = userId;
}

// The user behind a token that passed its check, looked up from the
// module's user id; a failed look-up costs a line and leaves the module's user.
void UseTokenUser(ZetoLogInfo& info, const std::string& token) {
  unsigned int userId = info.m_uiUserID;
  const int lr = ZETOCheckAccess::getUserIDfromToken(token, userId);
  if (lr != 0) {
    TraceError(static_cast<unsigned int>(lr), "[WriteOperationLog]cmdcode %d get userid from token error.",
               info.m_iCmdID);
    return;
  }
  UseUserId(info, userId);
}

// The caller of the message being served (`msg`, or the current one when
// null), in this order: the client of the current message's token, the
// message's token check, and when that passes the user behind the token the
// check read, looked up from the module's user id. A refused check or a
// failed look-up costs a line and leaves the module's user.
void UseMessageCaller(ZetoLogInfo& info, CmdMSG* msg) {
  UseClientIp(info, getClientIP());
  std::string token;
  const unsigned int rc = CheckTokenValid(msg, token);
  if (rc != 0) {
    TraceError(rc, "[WriteOperationLog]cmdcode %d get token error.", info.m_iCmdID);
    return;
  }
  UseTokenUser(info, token);
}

// A REST caller's token was verified by the web server, which tells its user
// and terminal (else the peer's address is the client): it is not verified
// again.
void UseRestUser(ZetoLogInfo& info, const ZetoRestServing& rest) {
  unsigned int ip = 0;
  TEStr2Ip(rest.caller.terminalIp.c_str(), ip);
  UseClientIp(info, ip != 0 ? ip : rest.clientIp);
  UseUserId(info, rest.caller.userId);
}

// A REST request without a user token, as a message without one: a server
// process's passes the check and its empty token's user look-up fails; one
// nobody vouched for fails the check. The module's ids stay either way.
void UseRestNonUser(ZetoLogInfo& info, ZetoRestCallerKind kind) {
  if (kind != ZetoRestCallerKind::Service) {
    TraceError(PLINTH_TOKEN_REFUSED, "[WriteOperationLog]cmdcode %d get token error.", info.m_iCmdID);
    return;
  }
  UseTokenUser(info, std::string());
}

// The user and client of the request being served: the current command
// message's token (a message without one passes the check with the empty
// token, whose user look-up decides), or the caller of a REST request as the
// web server verified it (whose resource's command code a record without one
// takes). With no request at hand the action is the process's own: the host
// keeps no message for it, so the checks run on a message of this process
// without a token, which is what the process's own action is.
void UseCaller(ZetoLogInfo& info) {
  if (ZetoMsgCurrent() != nullptr) return UseMessageCaller(info, nullptr);
  ZetoRestServing rest;
  if (ZetoRestCurrent(rest)) {
    if (info.m_iCmdID == 0) info.m_iCmdID = static_cast<int32_t>(rest.cmdCode);
    if (rest.caller.kind == ZetoRestCallerKind::User) return UseRestUser(info, rest);
    return UseRestNonUser(info, rest.caller.kind);
  }
  std::unique_ptr<CmdMSG> own(ZetoAllocCmdMsg(0));
  UseMessageCaller(info, own.get());
}

}  // namespace

OperLogCallerScope::OperLogCallerScope() { ++t_caller.depth; }

OperLogCallerScope::~OperLogCallerScope() {
  if (--t_caller.depth > 0) return;
  t_caller.modules.clear();
}

unsigned int WriteOperationLog(ZetoLogInfo* info, int flag) {
  if (info == nullptr) {
    TraceError(PLINTH_TOKEN_REFUSED, "pLogInfo is null.");
    return PLINTH_TOKEN_REFUSED;
  }
  if (GetFlag() & 1u) {
    SetCallChainReslut(info->m_iErrorCode, info->OperateDesc, LocationInfo("api", "WriteOperationLog", __LINE__), 4);
  }
  UseCaller(*info);
  UseCommandRow(*info);
  return static_cast<unsigned int>(ns_mantlekit::ZetoCommonDBUtility::Instance()->ZetoWriteLog(info, flag));
}

unsigned int TEFillLogInfo(ZetoLogInfo& info, const TECmdMsg* msg, const unsigned int& cmdCode,
                           const unsigned long& result) {
  if (msg == nullptr) {
    Trace("[TEFillLogInfo] pMsg is null.");
    return 0xFFFFFFFF;
  }
  info.m_uiClientIP = msg->m_ulSenderIp;
  info.m_iCmdID = static_cast<int32_t>(cmdCode);
  info.m_ucResult = result != 0 ? 2 : 0;
  info.m_iErrorCode = static_cast<int32_t>(result & 0xFFFFFFFFul);
  std::list<ns_mantlekit::sOperateInfoEx> ops;
  ns_mantlekit::ZetoCommonDBUtility::Instance()->GetOperateInfoEx(cmdCode, ops);
  std::string name;
  for (const auto& op : ops) {
    info.m_ucObjTypeID = static_cast<uint8_t>(op.iObjTypeID & 0xFF);
    info.m_iObjSubTypeID = op.iObjSubTypeID;
    name = op.szCmdName;
  }
  // At most 255 characters, always terminated.
  const size_t limit = ZetoLogInfo::OBJECT_LEN - 1;
  if (name.size() > limit) {
    errno_t rc = strncpy_s(info.OperateObject, ZetoLogInfo::OBJECT_LEN, name.c_str(), limit);
    if (rc != EOK) Trace("strncpy_s failed at line 1386 errno: %d", rc);
  } else {
    errno_t rc = strncpy_s(info.OperateObject, ZetoLogInfo::OBJECT_LEN, name.c_str(), name.size());
    if (rc != EOK) Trace("strncpy_s failed at line 1382 errno: %d", rc);
  }
  return 0;
}

unsigned int FillLogInfo(ZetoLogInfo& info, const CmdMSG* msg, unsigned long result) {
  if (msg == nullptr) {
    Trace("[FillLogInfo] pMsg is null.");
    return 0xFFFFFFFF;
  }
  TECmdMsg te;
  te.FromCmdMsg(msg);
  unsigned int code = te.m_ulCmdCode;
  return TEFillLogInfo(info, &te, code, result);
}

}  // namespace Plinth
