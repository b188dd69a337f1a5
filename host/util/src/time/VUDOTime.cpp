#include "VUDOTime.h"

#include <cstdio>

#include "ZetoProcessLog.h"

namespace VUDO_util {
namespace {

bool FieldsValid(const tm& t) {
  return t.tm_year >= 70 && t.tm_mon >= 0 && t.tm_mon <= 11 && t.tm_mday >= 1 && t.tm_mday <= 31 &&
         t.tm_hour >= 0 && t.tm_hour <= 23 && t.tm_min >= 0 && t.tm_min <= 59 && t.tm_sec >= 0 && t.tm_sec <= 60;
}

int DaysInMonth(int year, int month0) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month0 == 1) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return days[month0];
}

}  // namespace

std::string DateTime2TEStr(const tm& t) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

void TEUTC2UTC(const tm& utc, int64_t& seconds) {
  if (!FieldsValid(utc) || utc.tm_mday > DaysInMonth(utc.tm_year + 1900, utc.tm_mon)) {
    ZetoProcessLogWrite(ZETO_PLOG_WARN, "TEUTC2UTC::toLongTime is fail!", "TEUTC2UTC", "TEUTC2UTC", 0);
    seconds = 0;
    return;
  }
  tm copy = utc;
  seconds = static_cast<int64_t>(timegm(&copy));
}

int64_t TEUTC2UTC(const tm& utc) {
  int64_t seconds = 0;
  TEUTC2UTC(utc, seconds);
  return seconds;
}

bool TELOCAL2UTC(const tm& local, tm& utc) {
  tm copy = local;
  const time_t t = mktime(&copy);
  if (t == static_cast<time_t>(-1)) return false;
  tm out{};
  if (gmtime_r(&t, &out) == nullptr) return false;
  utc = out;
  return true;
}

bool TELOCAL2UTC(tm& t) { return TELOCAL2UTC(tm(t), t); }

}  // namespace VUDO_util
