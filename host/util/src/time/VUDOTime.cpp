/*
 * Converts between broken-down times and seconds since the epoch, using ZetoTZone and gmtime_r for
 * UTC and mktime for local time.
 */
#include "VUDOTime.h"

#include <cstdio>

#include "VUDOTrace.h"
#include "ZetoTZone.h"

namespace VUDO_util {

std::string DateTime2TEStr(const tm& t) {
  char buf[64];
  // tm counts years from 1900 and months from 0, so 124 and 0 print as 2024-01.
  std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

void GetNMUTCTime(tm& utc) {
  const time_t now = std::time(nullptr);
  utc = tm{};
  gmtime_r(&now, &utc);
}

void TEUTC2UTC(const tm& utc, int64_t& seconds) {
  const ZetoTime z = ZetoTZone::fromTm(utc, 0, 0);
  const long s = ZetoTZone::toLongTime(z);
  // On failure the result is 0, and only the trace line tells it from the epoch itself.
  if (s == -1) {
    if (TEDebugInterface* dbg = GetDefaultDebugInterface())
      dbg->Trace(1, "%s: %d/%d/%d/%d:%d:%d/zone=%d/isdst=%d/longtime=%ld", "TEUTC2UTC::toLongTime is fail!", z.year,
                 z.month, z.day, z.hour, z.minute, z.second, z.zone, z.dst, -1L);
    seconds = 0;
    return;
  }
  seconds = s;
}

int64_t TEUTC2UTC(const tm& utc) {
  int64_t seconds = 0;
  TEUTC2UTC(utc, seconds);
  return seconds;
}

void TEUTC2UTC(int64_t seconds, tm& utc) {
  const time_t t = static_cast<time_t>(seconds);
  utc = tm{};
  gmtime_r(&t, &utc);
}

bool TELOCAL2UTC(const tm& local, tm& utc) {
  // mktime normalises the structure it is given, so it works on a copy.
  tm copy = local;
  const time_t t = mktime(&copy);
  if (t == static_cast<time_t>(-1)) return false;
  tm out{};
  if (gmtime_r(&t, &out) == nullptr) return false;
  utc = out;
  return true;
}

// The temporary holds the input while t receives the output; on failure t keeps its old value.
bool TELOCAL2UTC(tm& t) { return TELOCAL2UTC(tm(t), t); }

}  // namespace VUDO_util
