// The operation-log writer: completes a record from the command tables, the
// user directory and the error texts, and hands it to the audit client (user
// actions) or the system log (actions without a user).

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/utsname.h>

#include <cstring>
#include <string>

#include "CmdInfoUtil.h"
#include "CmdMSG.h"
#include "ErrcodeInfoLoader.h"
#include "MantleLogI.h"
#include "StringUtils.h"
#include "SysConfReader.h"
#include "ZETOCommonUtils.h"
#include "ZETOSysLog.h"
#include "ZETOaudit.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoLogInfo.h"

namespace ns_mantlekit {

namespace {

std::wstring Wide(const std::string& s) { return ZETOCommonUtils::STR2WSTR(s); }

// This host's first IPv4 address; empty when the name does not resolve.
std::string LocalHostAddress() {
  struct utsname u;
  int rc = uname(&u) == 0 ? 0 : -1;
  detail::Info(format("Get hostname return %d.", rc));
  if (rc != 0) return "";
  struct hostent he;
  struct hostent* res = nullptr;
  char buf[8192];
  int herr = 0;
  if (gethostbyname_r(u.nodename, &he, buf, sizeof buf, &res, &herr) != 0 || res == nullptr ||
      res->h_addrtype != AF_INET || res->h_addr_list[0] == nullptr) {
    detail::Error(static_cast<unsigned int>(herr), "gethostbyname failed!Please check your system!");
    return "";
  }
  char text[INET_ADDRSTRLEN] = {0};
  const char* p = inet_ntop(AF_INET, res->h_addr_list[0], text, sizeof text);
  detail::Info(format("ZetoCommonDBUtilityImpl::ZetoWriteLog>>copy h_addr_list, return: %d", p != nullptr ? 0 : -1));
  return p != nullptr ? text : "";
}

// The client address of a user action; -1 when none can be found.
int ClientIp(const ZetoLogInfo& info, std::string& ip) {
  ip = ZetoMsgGetUserIP();
  if (!ip.empty()) return 0;
  uint32_t a = info.m_uiClientIP;
  detail::Error(0xFFFFFFFF, "ZetoMsgGetUserIP get ip is empty, try get ip from ZetoLogInfo.");
  uint32_t first = (a >> 24) & 0x7F;
  if (first == 127) {
    ip = LocalHostAddress();
    if (ip.empty()) {
      ip = ZETOcommon::SysConfReader::Instance()->getMaintenanceIPAddress();
      detail::Info(format("ZetoCommonDBUtilityImpl::ZetoWriteLog>>get Local float IP[%s].", ip.c_str()));
      if (ip.empty()) {
        detail::Error(0, "ZetoCommonDBUtilityImpl::ZetoWriteLog>>failed to get float IP.");
        return -1;
      }
    }
  } else {
    ip = format("%u.%u.%u.%u", (a >> 24) & 0xFF, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
  }
  int copied = ip.size() < 64 ? 0 : -1;
  detail::Error(static_cast<unsigned int>(copied),
                format("ZetoCommonDBUtilityImpl::ZetoWriteLog>>copy tempIPString return: %d", copied));
  return copied;
}

}  // namespace

int ZetoCommonDBUtility::ZetoWriteLog(ZetoLogInfo* info, int /*reserved*/) {
  if (info == nullptr) {
    detail::Info("ZetoCommonDBUtilityImpl::ZetoWriteLog>>pLogInfo is null.");
    return -1;
  }
  CmdInfoKey key(info->m_ucObjTypeID, info->m_iObjSubTypeID, info->m_iCmdID);
  CmdLogInfo cmd;
  if (!getCmdInfoForLog(key, cmd)) {
    detail::Error(0xFFFFFFFF, format("ZetoCommonDBUtilityImpl::ZetoWriteLog get log info ret %d.", -1));
    return -1;
  }
  if (cmd.iLogFlag != 1) {
    detail::Error(0xFFFFFFFF, "ZetoCommonDBUtilityImpl::ZetoWriteLog No need to write log");
    return 0;
  }
  if (cmd.strCmdName.empty()) {
    static const char* const kRetry =
        "[ZetoWriteLog] get tmpCmdName from tbl_CmdInfo cache with cmdcode[%d] is empty, retry refresh from DB";
    detail::Error(0xFFFFFFFF, format(kRetry, info->m_iCmdID));
    SetCmdLoaded(false);
    if (!getCmdInfoForLog(key, cmd)) {
      detail::Error(0xFFFFFFFF, format("ZetoCommonDBUtilityImpl::ZetoWriteLog get log info ret %d.", -1));
      return -1;
    }
    if (cmd.strCmdName.empty())
      detail::Error(0xFFFFFFFF, format("[ZetoWriteLog] get tmpCmdName from DB.tbl_CmdInfo with cmdcode[%d] is empty.",
                                       info->m_iCmdID));
  }
  const std::string desc = info->OperateDesc != nullptr ? info->OperateDesc : "";
  if (info->m_uiUserID == 0) {
    std::wstring text = ZETOcommon::ZETO_STRING(L"%s", desc.c_str());
    if (text.empty() && !desc.empty()) {
      // Bytes that are not UTF-8: keep the text, each bad byte replaced.
      detail::Error(0xFFFFFFFF, "ZetoCommonDBUtilityImpl::ZetoWriteLog description is not UTF-8, bad bytes replaced.");
      text = Wide(desc);
    }
    int rc = ZETOcommon::ZETO_LOG_EX(cmd.iLogLevel, Wide(cmd.strObjTypeName), cmd.strCmdName, info->m_ucResult, text,
                                     info->m_tOperateTime);
    if (rc != 0) {
      detail::Error(static_cast<unsigned int>(rc),
                    format("ZetoCommonDBUtilityImpl::ZetoWriteLog system log ret %d.", rc));
      return -1;
    }
    return 1;
  }
  std::string ip;
  int ipRc = ClientIp(*info, ip);
  if (ipRc != 0) {
    detail::Error(static_cast<unsigned int>(ipRc),
                  format("ZetoCommonDBUtilityImpl::ZetoWriteLog get ip ret %d.", ipRc));
    return ipRc;
  }
  char userName[1024] = {0};
  if (::ZetoCommonDBUtility::ZetoGetUserName(info->m_uiUserID, userName) != 1) {
    detail::Error(0xFFFFFFFF, "ZetoCommonDBUtilityImpl::get user info failed.");
    return -1;
  }
  std::string detailText = desc;
  if (info->m_iErrorCode != 0) {
    std::string errText;
    CErrcodeInfoLoader::GetInstance()->GetErrcodeInfoInner(info->m_iErrorCode, errText);
    detailText = errText + "\n" + desc;
  }
  uint32_t t32 = static_cast<uint32_t>(static_cast<uint64_t>(info->m_tOperateTime) & 0xFFFFFFFFu);
  ZETOaudit::CommLogInfo rec(Wide(userName), 0, ip, Wide(cmd.strCmdName), Wide(detailText), Wide(info->OperateObject),
                             Wide(cmd.strObjTypeName), t32, t32, 3 - cmd.iLogLevel, 42, info->m_iErrorCode, 0);
  int result = info->m_ucResult == 0 ? 0 : info->m_ucResult == 1 ? 2 : 1;
  rec.setResult(result);
  int rc = rec.send();
  if (rc != 0) {
    detail::Error(static_cast<unsigned int>(rc),
                  format("ZetoCommonDBUtilityImpl::ZetoWriteLog audit record ret %d.", rc));
    return -1;
  }
  return 1;
}

}  // namespace ns_mantlekit
