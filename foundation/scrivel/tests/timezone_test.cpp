// Time conversion in the server's zone, with the server at UTC+08:00,
// UTC-03:30, UTC and a zone with daylight saving (TZ of this process), and
// the clock of the time-zone service held at a fixed instant.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "UtilTestLog.h"
#include "VUDOScriptBase.h"
#include "VUDOTime.h"
#include "VUDOTimeZone.h"
#include "ZetoTZone.h"

using namespace VUDO_util;

namespace {

time_t g_now = 1577923200;  // 2020-01-02 00:00:00 UTC
time_t FixedNow() { return g_now; }

void Zone(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
}

tm Utc(int y, int mo, int d, int h, int mi, int s) {
  tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return t;
}

std::string Text(const tm& t) { return DateTime2TEStr(t); }

class TimeZone : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1577923200;
    ZetoTZone::SetNowSource(&FixedNow);
  }
  void TearDown() override {
    ZetoTZone::SetNowSource(nullptr);
    Zone("UTC0");
  }
};

}  // namespace

TEST_F(TimeZone, ZonesTextsAndConversionsPerServerZone) {
  struct Case {
    const char* tz;
    long zone;         // seconds west
    const char* text;  // TEUTC2Text of 2020-01-02 00:00:00 UTC
  };
  const Case cases[] = {
      {"<+08>-8", -28800, "2020-01-02 08:00:00+08:00"},
      {"<-0330>3:30", 12600, "2020-01-01 20:30:00-03:30"},
      {"UTC0", 0, "2020-01-02 00:00:00+00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    Zone(c.tz);
    EXPECT_EQ(c.zone, GetNMTimeZone());
    std::string text;
    TEUTC2Text(Utc(2020, 1, 2, 0, 0, 0), text);
    EXPECT_EQ(c.text, text);
    tm local{};
    TEUTC2LOCAL(1577923200, local);
    EXPECT_EQ(std::string(c.text).substr(0, 19), Text(local));
    // A zoned text gives the same instant whatever the server's zone; one
    // without a zone is read in the server's zone.
    tm utc{};
    TEText2UTC("2020-01-02 08:00:00+08:00", utc);
    EXPECT_EQ("2020-01-02 00:00:00", Text(utc));
    TEText2UTC(std::string(c.text).substr(0, 19), utc);
    EXPECT_EQ("2020-01-02 00:00:00", Text(utc));
    TEText2UTC("2020-01-02 08:00:00+0800", utc);
    EXPECT_EQ("2020-01-02 08:00:00", Text(utc)) << "no ':' in the zone: read as UTC";
    tm in = Utc(2020, 1, 2, 8, 0, 0);
    EXPECT_EQ(1577923200, TELocalTimeAndZoneToUTC(-28800, in));
    EXPECT_EQ(c.zone, GetTimeZone("+08:00")) << "6 characters: the server zone";
    std::string now;
    GetSysTime(now);
    EXPECT_EQ(c.text, now);
  }
  long seconds = 0;
  GetSysTime(seconds);
  EXPECT_EQ(1577923200, seconds);
  tm sys{};
  GetSysTime(sys);
  EXPECT_EQ("2020-01-02 00:00:00", Text(sys));
}

TEST_F(TimeZone, DaylightSavingIsMarked) {
  Zone("CET-1CEST,M3.5.0,M10.5.0/3");
  g_now = 1593561600;  // 2020-07-01 00:00:00 UTC, summer time
  EXPECT_EQ(-7200, GetNMTimeZone());
  std::string text;
  TEUTC2Text(Utc(2020, 7, 1, 0, 0, 0), text);
  EXPECT_EQ("2020-07-01 02:00:00+02:00 DST", text);
}

// The script namespace's clock is the time-zone service's: the current time
// in UTC and in seconds, and the local time in the server's current zone.
TEST_F(TimeZone, ScriptClockIsTheServers) {
  Zone("CET-1CEST,M3.5.0,M10.5.0/3");  // now (2020-01-02) is winter time
  tm utc{};
  VUDO_script::GetSysTime(utc);
  EXPECT_EQ("2020-01-02 00:00:00", Text(utc));
  int64_t seconds = 0;
  VUDO_script::GetSysTime(seconds);
  EXPECT_EQ(1577923200, seconds);
  tm local{};
  VUDO_script::TEUTC2LOCAL(1577923200, local);
  EXPECT_EQ("2020-01-02 01:00:00", Text(local));
  // A summer instant takes the zone in force now.
  VUDO_script::TEUTC2LOCAL(1593561600, local);  // 2020-07-01 00:00:00 UTC
  EXPECT_EQ("2020-07-01 01:00:00", Text(local));
  EXPECT_EQ(0, local.tm_isdst);
}

TEST_F(TimeZone, SecondsOfAUtcRecordTheServiceRefuses) {
  int64_t seconds = 5;
  const size_t mark = utiltest::Mark();
  TEUTC2UTC(Utc(2024, 2, 30, 1, 2, 3), seconds);
  EXPECT_EQ(0, seconds);
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark),
                            "TEUTC2UTC::toLongTime is fail!: 2024/2/30/1:2:3/zone=0/isdst=0/longtime=-1"));
  TEUTC2UTC(Utc(2024, 2, 29, 1, 2, 3), seconds);
  EXPECT_EQ(1709168523, seconds);
}

TEST_F(TimeZone, ZoneTexts) {
  Zone("<+08>-8");
  const std::pair<const char*, long> cases[] = {
      {"GMT+08:00", -28800}, {"UTC-05:30", 19800}, {"XYZ+00:45", -2700}, {"+08:00", -28800}, {"GMT*08:00", -28800}};
  for (const auto& c : cases) EXPECT_EQ(c.second, GetTimeZone(c.first)) << c.first;
}

TEST_F(TimeZone, DateTimeTextTable) {
  struct Case {
    const char* text;
    bool timeRequired;
    bool ok;
    const char* fields;  // what `out` holds afterwards, as date and time
    int dst;
  };
  const Case cases[] = {
      {"2020-02-30 10:00:00", true, true, "2020-02-30 10:00:00", 0},
      {"2020-13-01", false, false, "2020-01-05 00:00:00", 0},
      {"2020-01-02", true, false, "2020-01-02 00:00:00", 0},
      {"2020-01-02", false, true, "2020-01-02 00:00:00", 0},
      {"2020-01-02 03:04:05 DST", true, true, "2020-01-02 03:04:05", 1},
      {"2020-01-02 03:04:05-05:00", true, false, "2020-01-02 03:04:05", 0},
      {"2020-01-02 3:4:5", true, true, "2020-01-02 03:04:05", 0},
      {"2020--01", false, false, "2020-01-05 00:00:00", 0},
      {"1899-01-01", false, false, "1999-01-05 00:00:00", 0},
      {"3000-12-31 23:59:59", true, true, "3000-12-31 23:59:59", 0},
      {"2020-01-32", false, false, "2020-01-05 00:00:00", 0},
      {"2020-01-02 24:00:00", true, false, "2020-01-02 00:00:00", 0},
      {"", false, false, "1999-01-05 00:00:00", 0},
  };
  // The fields read are the local ones whatever the server's zone.
  for (const char* tz : {"<+08>-8", "<-0330>3:30", "UTC0"}) {
    Zone(tz);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(tz) + " " + c.text);
      tm out = Utc(1999, 1, 5, 7, 7, 7);
      EXPECT_EQ(c.ok, TEStr2DateTime(c.text, out, c.timeRequired));
      EXPECT_EQ(c.fields, Text(out));
      EXPECT_EQ(c.dst, out.tm_isdst);
    }
  }
}
