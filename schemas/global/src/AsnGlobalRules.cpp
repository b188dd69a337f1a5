// The time records of the alarm answer.
#include "AsnAlarmQuery.h"
#include "asnalarm.h"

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
