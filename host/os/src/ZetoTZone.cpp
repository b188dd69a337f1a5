#include "ZetoTZone.h"

#include <atomic>

namespace {

std::atomic<time_t (*)()> g_now{nullptr};

time_t Now() {
  time_t (*f)() = g_now.load();
  return f != nullptr ? f() : std::time(nullptr);
}

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 29 : 28;
  return days[month - 1];
}

// A day past its month's end (February 30) is out of range too.
bool InRange(const ZetoTime& t) {
  return t.year >= 1970 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= DaysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
         t.second >= 0 && t.second <= 60;
}

}  // namespace

ZetoTZone* ZetoTZone::instance() {
  static ZetoTZone zone;
  return &zone;
}

int ZetoTZone::getServerLocalTime(ZetoTime& out) {
  const time_t now = Now();
  tm local{};
  if (localtime_r(&now, &local) == nullptr) return -1;
  out = ZetoTZone::fromTm(local, static_cast<int>(local.tm_gmtoff), local.tm_isdst > 0 ? 1 : 0);
  return 0;
}

int ZetoTZone::getServerUTCTime(ZetoTime& out) {
  const time_t now = Now();
  tm utc{};
  if (gmtime_r(&now, &utc) == nullptr) return -1;
  out = ZetoTZone::fromTm(utc, 0, 0);
  return 0;
}

long ZetoTZone::toLongTime(const ZetoTime& t) {
  if (!InRange(t)) return -1;
  tm x{};
  x.tm_year = t.year - 1900;
  x.tm_mon = t.month - 1;
  x.tm_mday = t.day;
  x.tm_hour = t.hour;
  x.tm_min = t.minute;
  x.tm_sec = t.second;
  return static_cast<long>(timegm(&x));
}

ZetoTime ZetoTZone::toZetoTime(long seconds) {
  const time_t s = static_cast<time_t>(seconds);
  tm utc{};
  gmtime_r(&s, &utc);
  return ZetoTZone::fromTm(utc, 0, 0);
}

int ZetoTZone::getLocalTime(const ZetoTime& utc, ZetoTime& local) const {
  const long s = toLongTime(utc);
  if (s == -1) return -1;
  ZetoTime moved = toZetoTime(s + utc.zone);
  moved.zone = utc.zone;
  moved.dst = utc.dst;
  local = moved;
  return 0;
}

void ZetoTZone::SetNowSource(time_t (*now)()) { g_now.store(now); }

ZetoTime ZetoTZone::fromTm(const tm& t, int zone, int dst) {
  ZetoTime z;
  z.year = t.tm_year + 1900;
  z.month = t.tm_mon + 1;
  z.day = t.tm_mday;
  z.hour = t.tm_hour;
  z.minute = t.tm_min;
  z.second = t.tm_sec;
  z.zone = zone;
  z.dst = dst;
  return z;
}
