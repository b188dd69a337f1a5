// Builders and readers of the global messages.
#include <cstdio>

#include "AsnAlarmQuery.h"
#include "AsnDateTimeText.h"
#include "asnalarm.h"
#include "asnglobal.h"

std::string AsnDateTimeToText(const AsnDateTimeType& t) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", static_cast<long long>(t.year),
                static_cast<long long>(t.month), static_cast<long long>(t.day), static_cast<long long>(t.hour),
                static_cast<long long>(t.minute), static_cast<long long>(t.second));
  return buf;
}

void AsnDateTimeFromTm(const struct tm& tm, AsnDateTimeType& out) {
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
}

time_t AlarmTimeToEpoch(const AsnYkalDateTimeStrc& t) {
  struct tm tm = {};
  tm.tm_year = static_cast<int>(static_cast<long long>(t.sYear) - 1900);
  tm.tm_mon = static_cast<int>(static_cast<long long>(t.cMonth) - 1);
  tm.tm_mday = static_cast<int>(t.cDay);
  tm.tm_hour = static_cast<int>(t.cHour);
  tm.tm_min = static_cast<int>(t.cMinute);
  tm.tm_sec = static_cast<int>(t.cSecond);
  return timegm(&tm);
}
