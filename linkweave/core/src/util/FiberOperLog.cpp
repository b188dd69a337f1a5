// Operation-log entries and records of the fibre module, its language texts
// and the shared number formatters.

#include "FiberOperLog.h"

#include <cstdio>

#include "CmdInfoUtil.h"
#include "FiberDebug.h"
#include "VUDOText.h"
#include "VUDOTime.h"
#include "VUDOTrace.h"
#include "ZetoLogInfo.h"
#include "ZetoRes.h"

namespace {

constexpr uint32_t kSomeItemsFailed = 0x42008121;

template <typename T>
std::string FormatTrimmed(const std::string& format, T value, const char* failure) {
  char buf[101] = {0};
  int n = std::snprintf(buf, sizeof(buf), format.c_str(), static_cast<double>(value));
  if (n < 0) VUDO_util::TETrace("%s", failure);
  std::string s(buf);
  VUDO_util::Trim(s);
  return s;
}

}  // namespace

std::string Float2Str(const std::string& format, float value) {
  return FormatTrimmed(format, value, "snprintf_s failed at line 60");
}

std::string Double2Str(const std::string& format, double value) {
  return FormatTrimmed(format, value, "snprintf_s failed at line 70");
}

void TrimLastChar(std::string& text) {
  if (!text.empty()) text.pop_back();
}

std::string Tm2UTCStr(const tm& utc) {
  char buf[20] = {0};
  if (std::snprintf(buf, sizeof(buf), "%lu", static_cast<unsigned long>(VUDO_util::TEUTC2UTC(utc))) < 0)
    VUDO_util::TETrace("snprintf_s failed at line 1319");
  return buf;
}

FiberOperLogContext& CurrentFiberOperLogContext() {
  thread_local FiberOperLogContext context;
  return context;
}

int32_t FillOperLogInfo(const TEFiberOperLogInfo& entry, ZetoLogInfo& record) {
  const FiberOperLogContext& context = CurrentFiberOperLogContext();
  record.m_uiUserID = context.m_bActive ? context.m_uiFirstID : entry.m_uiFirstID;
  record.m_uiClientIP = context.m_bActive ? context.m_uiSecondID : entry.m_uiSecondID;
  record.m_iCmdID = static_cast<int32_t>(entry.m_ulCmdCode & 0xFFFFFFFFu);
  if (record.m_uiClientIP != 0 && record.m_uiUserID == 0) return 1;
  if (record.m_iCmdID == 0) {
    VUDO_util::TETrace("\n Operation Log Input Parameter Illigal:nCmd=0!!!\n");
    return -2;
  }
  record.SetOperateObject(entry.m_strObject.substr(0, ZetoLogInfo::OBJECT_LEN - 1));
  record.m_iErrorCode = static_cast<int32_t>(entry.m_uiResult);
  record.m_ucResult = entry.m_uiResult == kSomeItemsFailed ? 1 : static_cast<uint8_t>(entry.m_uiResult & 0xFF);
  record.SetOperateDesc(entry.m_strDesc.substr(0, 1023));
  record.m_iObjSubTypeID = 16;
  record.m_ucObjTypeID = 201;
  return 0;
}

int WriteOperLog(ZetoLogInfo& record) {
  ns_mantlekit::ZetoCommonDBUtility* utility = ns_mantlekit::ZetoCommonDBUtility::Instance();
  if (utility == nullptr) return -2;
  const int rc = utility->ZetoWriteLog(&record, 0);
  return rc == 1 ? 0 : rc;
}
