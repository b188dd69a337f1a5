#include "ZetoLogInfo.h"

#include <cstring>

#include "MantleLogI.h"
#include "StringUtils.h"

namespace {

// Copies at most size - 1 characters and terminates; false when cut.
bool CopyText(char* dst, size_t size, const char* src) {
  size_t n = std::strlen(src);
  bool whole = n < size;
  if (!whole) n = size - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
  return whole;
}

void FormatTime(char* out, size_t size, time_t t, bool utc) {
  struct tm parts;
  if (utc) {
    gmtime_r(&t, &parts);
  } else {
    localtime_r(&t, &parts);
  }
  if (std::strftime(out, size, "%m/%d/%Y %H:%M:%S", &parts) == 0) out[0] = '\0';
}

}  // namespace

ZetoLogInfo::ZetoLogInfo() : OperateDesc(new char[DESC_LEN]) {
  std::memset(OperateObject, 0, sizeof OperateObject);
  std::memset(OperateDesc, 0, DESC_LEN);
  std::memset(OperateTime, 0, sizeof OperateTime);
  m_tOperateTime = time(nullptr);
  FormatTime(OperateTime, sizeof OperateTime, m_tOperateTime, true);
}

ZetoLogInfo::ZetoLogInfo(const ZetoLogInfo& other) : OperateDesc(new char[DESC_LEN]) {
  std::memset(OperateDesc, 0, DESC_LEN);
  static const char* const kFailed[3] = {"ZetoLogInfo::ZetoLogInfo>>copy OperateObject failed, err: %d",
                                         "ZetoLogInfo::ZetoLogInfo>>copy OperateDesc failed, err: %d",
                                         "ZetoLogInfo::ZetoLogInfo>>copy OperateTime failed, err: %d"};
  CopyFrom(other, kFailed);
}

ZetoLogInfo& ZetoLogInfo::operator=(const ZetoLogInfo& other) {
  if (this == &other) return *this;
  if (OperateDesc == nullptr) {
    OperateDesc = new char[DESC_LEN];
    std::memset(OperateDesc, 0, DESC_LEN);
  }
  static const char* const kFailed[3] = {"ZetoLogInfo::operator=>>copy OperateObject failed, err: %d",
                                         "ZetoLogInfo::operator=>>copy OperateDesc failed, err: %d",
                                         "ZetoLogInfo::operator=>>copy OperateTime failed, err: %d"};
  CopyFrom(other, kFailed);
  return *this;
}

ZetoLogInfo::~ZetoLogInfo() { delete[] OperateDesc; }

void ZetoLogInfo::CopyFrom(const ZetoLogInfo& o, const char* const (&failed)[3]) {
  m_uiUserID = o.m_uiUserID;
  m_uiClientIP = o.m_uiClientIP;
  m_iObjSubTypeID = o.m_iObjSubTypeID;
  m_iCmdID = o.m_iCmdID;
  m_iErrorCode = o.m_iErrorCode;
  m_iReserved1 = o.m_iReserved1;
  m_ucObjTypeID = o.m_ucObjTypeID;
  m_ucResult = o.m_ucResult;
  m_iReserved2 = o.m_iReserved2;
  m_strReserved = o.m_strReserved;
  m_tOperateTime = o.m_tOperateTime;
  if (!CopyText(OperateObject, OBJECT_LEN, o.OperateObject))
    ns_mantlekit::detail::Error(0xFFFFFFFF, format(failed[0], -1));
  if (!CopyText(OperateDesc, DESC_LEN, o.OperateDesc != nullptr ? o.OperateDesc : ""))
    ns_mantlekit::detail::Error(0xFFFFFFFF, format(failed[1], -1));
  if (!CopyText(OperateTime, TIME_LEN, o.OperateTime)) ns_mantlekit::detail::Error(0xFFFFFFFF, format(failed[2], -1));
}

void ZetoLogInfo::SetOperateTime(long t) {
  if (t == 0) return;
  m_tOperateTime = static_cast<time_t>(t);
  FormatTime(OperateTime, sizeof OperateTime, m_tOperateTime, false);
}

void ZetoLogInfo::SetOperateObject(const std::string& text) { CopyText(OperateObject, OBJECT_LEN, text.c_str()); }

void ZetoLogInfo::SetOperateDesc(const std::string& text) { CopyText(OperateDesc, DESC_LEN, text.c_str()); }

bool ZetoLogInfo::operator==(const ZetoLogInfo& o) const {
  auto s = [](const char* p) { return std::string(p != nullptr ? p : ""); };
  return m_uiUserID == o.m_uiUserID && m_uiClientIP == o.m_uiClientIP && m_iObjSubTypeID == o.m_iObjSubTypeID &&
         m_iCmdID == o.m_iCmdID && s(OperateObject) == s(o.OperateObject) && s(OperateDesc) == s(o.OperateDesc) &&
         m_iErrorCode == o.m_iErrorCode && m_iReserved1 == o.m_iReserved1 && m_ucObjTypeID == o.m_ucObjTypeID &&
         m_ucResult == o.m_ucResult && m_iReserved2 == o.m_iReserved2 && m_strReserved == o.m_strReserved &&
         s(OperateTime) == s(o.OperateTime);
}
