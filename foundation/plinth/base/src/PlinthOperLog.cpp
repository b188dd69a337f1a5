#include "PlinthOperLog.h"

#include <json/json.h>

#include <cstring>
#include <list>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "CmdInfoUtil.h"
#include "CmdMSG.h"
#include "LocationInfo.h"
#include "PlinthLog.h"
#include "PlinthSecurity.h"
#include "PlinthTrace.h"
#include "TECmdMsg.h"
#include "ZETOCallChain.h"
#include "ZETOCheckAccess.h"
#include "ZetoLogInfo.h"

namespace Plinth {
namespace {

std::shared_mutex& FlagLock() {
  static std::shared_mutex m;
  return m;
}
unsigned int g_flag = 0;

LocationInfo Here(const char* method, int line) { return LocationInfo("api", method, line); }

}  // namespace

void SetFlag(unsigned int flag) {
  std::unique_lock<std::shared_mutex> lock(FlagLock());
  g_flag = flag;
}

unsigned int GetFlag() {
  std::shared_lock<std::shared_mutex> lock(FlagLock());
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

unsigned int WriteOperationLog(ZetoLogInfo* info, int flag) {
  if (info == nullptr) {
    TraceError(PLINTH_TOKEN_REFUSED, "pLogInfo is null.");
    return PLINTH_TOKEN_REFUSED;
  }
  unsigned int userId = info->m_uiUserID;
  if (GetFlag() & 1u) {
    SetCallChainReslut(info->m_iErrorCode, info->OperateDesc, LocationInfo("api", "WriteOperationLog", __LINE__), 4);
  }
  unsigned int ip = getClientIP();
  if (ip != 0) {
    LogInfo(Format("[WriteOperationLog]ipAddr = %d", static_cast<int>(ip)), Here("WriteOperationLog", __LINE__));
    info->m_uiClientIP = ip;
  }
  std::string token;
  unsigned int rc = CheckTokenValid(nullptr, token);
  if (rc != 0) {
    LogError(rc, Format("[WriteOperationLog]cmdcode %d get token error.", info->m_iCmdID),
             Here("WriteOperationLog", __LINE__));
  } else {
    unsigned int newId = userId;
    int lr = ZETOCheckAccess::getUserIDfromToken(token, newId);
    if (lr != 0) {
      LogError(static_cast<unsigned int>(lr),
               Format("[WriteOperationLog]cmdcode %d get userid from token error.", info->m_iCmdID),
               Here("WriteOperationLog", __LINE__));
    } else if (newId != userId) {
      LogInfo(Format("[WriteOperationLog]cmdcode %d change userid from %d to %d", info->m_iCmdID,
                     static_cast<int>(userId), static_cast<int>(newId)),
              Here("WriteOperationLog", __LINE__));
      info->m_uiUserID = newId;
    }
  }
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
  size_t n = std::min(name.size(), ZetoLogInfo::OBJECT_LEN - 1);
  std::memcpy(info.OperateObject, name.data(), n);
  info.OperateObject[n] = '\0';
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
