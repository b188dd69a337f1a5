// One alarm of the fault service's JSON answer as a fibre alarm record:
// members read, defaults kept for missing and malformed members, the port
// of the alarm's FDN, and an alarm without fibre unique id.
#include <gtest/gtest.h>

#include "FiberAlarmJson.h"
#include "UtilTestLog.h"

namespace {

Json::Value Parse(const std::string& text) {
  Json::CharReaderBuilder b;
  Json::Value v;
  std::string errors;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &errors)) << errors;
  return v;
}

TEST(FiberAlarmJson, MembersAndDefaults) {
  SSAlarmInfo a;
  GetAlarmFromJson(nullptr, Parse(R"({"csn": 12, "alarmId": "0345", "severity": 2, "category": 4,
      "subCsn": "7", "ackUtc": 1700000000, "clearTime": 0, "occurTime": 1699999999, "changeFlag": 3,
      "nativeMoDn": "NE=3145729,S=3,PP=1|2|7", "extParams": {"fiberuuid": "abc"}})"),
                   a);
  EXPECT_EQ(12, a.SerialNo());
  EXPECT_EQ(345, a.m_iFaultID);
  EXPECT_EQ(2, a.m_iSeverity);
  EXPECT_EQ(4, a.m_iEventType);
  EXPECT_EQ(7, a.DevSerialNo());
  EXPECT_EQ(1700000000, a.m_llAckTime);
  EXPECT_EQ(0, a.m_llClearTime);
  EXPECT_EQ(1699999999, a.m_llFaultTime);
  EXPECT_EQ(3, a.FaultFlag());
  EXPECT_EQ(3145729, a.m_iNeID);
  EXPECT_EQ(3, a.m_iSlotID);
  EXPECT_EQ(0, a.FiberID());  // no fibre interface given

  // Missing members keep their defaults; the change flag is 1 by default.
  SSAlarmInfo b;
  GetAlarmFromJson(nullptr, Parse(R"({"csn": "x", "severity": 1})"), b);
  EXPECT_EQ(0, b.SerialNo());  // not a number: default, logged
  const std::string log = utiltest::LogText();
  EXPECT_NE(std::string::npos, log.find("json exception unknow what csn")) << log;
  EXPECT_NE(std::string::npos, log.find("GetAlarmFromJson")) << log;
  EXPECT_EQ(1, b.m_iSeverity);
  EXPECT_EQ(1, b.FaultFlag());
  EXPECT_EQ(0, b.FiberID());
  // Not an object at all.
  SSAlarmInfo c;
  GetAlarmFromJson(nullptr, Parse("[1, 2]"), c);
  EXPECT_EQ(1, c.FaultFlag());
  EXPECT_EQ(0, c.m_iNeID);
}

// A record that held another alarm: every field the answer does not give
// (or gives malformed) takes its default, the one always 0 too.
TEST(FiberAlarmJson, DefaultsOverwriteAnEarlierAlarm) {
  SSAlarmInfo a;
  GetAlarmFromJson(nullptr, Parse(R"({"csn": 12, "alarmId": "0345", "severity": 2, "category": 4,
      "subCsn": "7", "ackUtc": 1700000000, "clearTime": 5, "occurTime": 1699999999, "changeFlag": 3,
      "nativeMoDn": "NE=3145729,S=3,PP=1|2|7"})"),
                   a);
  a.m_aiNumber[5] = 42;  // a fibre id
  a.m_aiNumber[9] = 9;
  GetAlarmFromJson(nullptr, Parse(R"({"csn": "x"})"), a);
  EXPECT_EQ(0, a.SerialNo());
  EXPECT_EQ(0, a.m_iFaultID);
  EXPECT_EQ(0, a.m_iSeverity);
  EXPECT_EQ(0, a.m_iEventType);
  EXPECT_EQ(0, a.DevSerialNo());
  EXPECT_EQ(0u, a.m_llAckTime);
  EXPECT_EQ(0u, a.m_llClearTime);
  EXPECT_EQ(0u, a.m_llFaultTime);
  EXPECT_EQ(1, a.FaultFlag());
  EXPECT_EQ(0, a.m_iNeID);
  EXPECT_EQ(0, a.m_iSlotID);
  EXPECT_EQ(0, a.FiberID());
  EXPECT_EQ(0, a.m_aiNumber[9]);
}

// The three times are unsigned 64-bit: a value above the signed range is
// kept whole.
TEST(FiberAlarmJson, TimesAreUnsigned) {
  SSAlarmInfo a;
  GetAlarmFromJson(nullptr, Parse(R"({"ackUtc": 18446744073709551615, "clearTime": 9223372036854775808,
                             "occurTime": 1699999999})"),
                   a);
  EXPECT_EQ(9223372036854775807u, a.m_llAckTime / 2);
  EXPECT_EQ(4611686018427387904u, a.m_llClearTime / 2);
  EXPECT_EQ(1699999999u, a.m_llFaultTime);
}

}  // namespace
