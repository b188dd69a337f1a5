#pragma once
// One operation-log record: who did what to which object, from where, with
// which result and cause. Handed to ZetoCommonDBUtility::ZetoWriteLog.

#include <cstdint>
#include <ctime>
#include <string>

class ZetoLogInfo {
 public:
  static constexpr size_t OBJECT_LEN = 256;
  static constexpr size_t DESC_LEN = 4096;
  static constexpr size_t TIME_LEN = 32;

  // Numbers 0, texts empty, operate time now (its text in UTC).
  ZetoLogInfo();
  ZetoLogInfo(const ZetoLogInfo& other);
  ZetoLogInfo& operator=(const ZetoLogInfo& other);
  virtual ~ZetoLogInfo();

  // t != 0: operate time t, its text in local time. 0 changes nothing.
  void SetOperateTime(long t);
  std::string GetOperateTime() const { return OperateTime; }
  time_t GetOperateTimeValue() const { return m_tOperateTime; }
  // Copy helpers that cut to the buffer sizes.
  void SetOperateObject(const std::string& text);
  void SetOperateDesc(const std::string& text);

  bool operator==(const ZetoLogInfo& other) const;
  bool operator!=(const ZetoLogInfo& other) const { return !(*this == other); }

  uint32_t m_uiUserID = 0;    // 0 = a system action
  uint32_t m_uiClientIP = 0;  // IPv4, first octet most significant; 0 = unknown
  int32_t m_iObjSubTypeID = 0;
  int32_t m_iCmdID = 0;
  char OperateObject[OBJECT_LEN];
  char* OperateDesc = nullptr;  // owned, DESC_LEN bytes
  int32_t m_iErrorCode = 0;
  int32_t m_iReserved1 = 0;
  uint8_t m_ucObjTypeID = 0;
  uint8_t m_ucResult = 0;
  int32_t m_iReserved2 = 0;
  std::string m_strReserved;
  time_t m_tOperateTime = 0;
  char OperateTime[TIME_LEN];

 private:
  // The three failure texts name the object, description and time copies.
  void CopyFrom(const ZetoLogInfo& other, const char* const (&failed)[3]);
};
