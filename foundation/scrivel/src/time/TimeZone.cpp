#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "PlinthTrace.h"
#include "VUDOText.h"
#include "VUDOTime.h"
#include "VUDOTimeZone.h"
#include "VUDOTrace.h"
#include "ZetoTZone.h"
#include "securec.h"

namespace VUDO_util {

namespace {

void FailureTrace(const char* text, const ZetoTime& t, long seconds) {
  TEDebugInterface* dbg = GetDefaultDebugInterface();
  if (dbg == nullptr) return;
  dbg->Trace(1, "%s: %d/%d/%d/%d:%d:%d/zone=%d/isdst=%d/longtime=%ld", text, t.year, t.month, t.day, t.hour, t.minute,
             t.second, t.zone, t.dst, seconds);
}

// Day 1, everything else 0. A failed clear is traced and the conversion goes on.
void Neutral(tm& t) {
  if (memset_s(&t, sizeof t, 0, sizeof t) != EOK) {
    if (TEDebugInterface* dbg = GetDefaultDebugInterface())
      dbg->Trace(1, "file:%s:%d,%s", "_stringutil", __LINE__, "TE_CHECK_SECUREC_RET: memset_s(tm) != EOK");
  }
  t.tm_mday = 1;
}

void FromZeto(const ZetoTime& z, tm& t, int dst) {
  t.tm_year = z.year - 1900;
  t.tm_mon = z.month - 1;
  t.tm_mday = z.day;
  t.tm_hour = z.hour;
  t.tm_min = z.minute;
  t.tm_sec = z.second;
  t.tm_isdst = dst;
}

}  // namespace

long GetNMTimeZone() {
  ZetoTime t;
  if (ZetoTZone::getServerLocalTime(t) == -1) {
    FailureTrace("GetNMTimeZone::GetNMTimeZone is fail!", t, 0);
    return 0;
  }
  return -static_cast<long>(t.zone);
}

void TEUTC2LOCAL(long seconds, tm& out) {
  Neutral(out);
  ZetoTime u = ZetoTZone::toZetoTime(seconds);
  ZetoTime s;
  if (ZetoTZone::getServerLocalTime(s) == -1) {
    FailureTrace("TEUTC2LOCAL::getServerLocalTime is fail!", u, seconds);
    return;
  }
  u.zone = s.zone;
  u.dst = s.dst;
  ZetoTime local;
  if (ZetoTZone::instance()->getLocalTime(u, local) == -1) {
    FailureTrace("TEUTC2LOCAL::getLocalTime is fail!", u, seconds);
    return;
  }
  FromZeto(local, out, local.dst);
}

void TEUTC2Text(tm utc, std::string& text) {
  int64_t seconds = 0;
  TEUTC2UTC(utc, seconds);
  tm local{};
  TEUTC2LOCAL(static_cast<long>(seconds), local);
  const std::string date = DateTime2TEStr(local);
  const long z = GetNMTimeZone();
  std::string zone = "+00:00";
  if (z != 0) {
    long m = z / 60;
    char sign = '-';
    if (z < 0) {
      sign = '+';
      m = -m;
    }
    const int h = static_cast<int>(m / 60);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, h, static_cast<int>(m - 60L * h));
    zone = buf;
  }
  text = date + zone + (local.tm_isdst > 0 ? " DST" : "");
}

long TELocalTimeAndZoneToUTC(long zone, tm& local) {
  tm utc{};
  if (!TELOCAL2UTC(local, utc)) Neutral(utc);
  int64_t seconds = 0;
  TEUTC2UTC(utc, seconds);
  return static_cast<long>(seconds) - GetNMTimeZone() + zone;
}

void TELocalTimeAndZoneToUTC(long zone, tm& local, tm& utc) { TEUTC2UTC(TELocalTimeAndZoneToUTC(zone, local), utc); }

void GetSysTime(tm& out) {
  Neutral(out);
  ZetoTime t;
  if (ZetoTZone::getServerUTCTime(t) == -1) {
    FailureTrace("GetSysTime::getServerUTCTime is fail!", t, 0);
    return;
  }
  FromZeto(t, out, 0);
}

void GetSysTime(long& seconds) {
  tm t{};
  GetSysTime(t);
  int64_t s = 0;
  TEUTC2UTC(t, s);
  seconds = static_cast<long>(s);
}

void GetSysTime(std::string& text) {
  tm t{};
  GetSysTime(t);
  TEUTC2Text(t, text);
}

long GetTimeZone(const std::string& zoneText) {
  if (zoneText.size() != 9 || (zoneText[3] != '+' && zoneText[3] != '-')) return GetNMTimeZone();
  const long hours = std::strtol(zoneText.substr(4, 2).c_str(), nullptr, 10);
  const long minutes = std::strtol(zoneText.substr(7, 2).c_str(), nullptr, 10);
  const long total = 60 * hours + minutes;
  return zoneText[3] == '+' ? -60 * total : 60 * total;
}

bool TEStr2DateTime(const char* text, tm& out, bool timeRequired) {
  out.tm_sec = out.tm_min = out.tm_hour = out.tm_wday = out.tm_yday = 0;
  out.tm_isdst = std::strstr(text, "DST") != nullptr ? 1 : 0;
  static const char kSeps[] = {'-', '-', ' ', ':', ':', '-'};
  static const char* const kScanFailed[] = {"sscanf_s failed at line 1502", "sscanf_s failed at line 1514",
                                            "sscanf_s failed at line 1526", "sscanf_s failed at line 1537",
                                            "sscanf_s failed at line 1548", "sscanf_s failed at line 1559"};
  const char* p = text;
  int fields = 0;
  while (*p != '\0') {
    if (fields == 6) return false;  // a seventh field
    const char* end = std::strchr(p, kSeps[fields]);
    if (end == nullptr) end = p + std::strlen(p);
    if (end == p) return false;
    std::string field(p, static_cast<size_t>(end - p));
    if (!TEStrTrim(field, true)) return false;
    int v = 0;
    if (std::sscanf(field.c_str(), "%d", &v) != 1) Plinth::Trace("%s", kScanFailed[fields]);
    const unsigned int u = static_cast<unsigned int>(v);
    switch (fields) {
      case 0:
        if (u - 1900u > 1100u) return false;
        out.tm_year = v - 1900;
        break;
      case 1:
        if (u - 1u > 11u) return false;
        out.tm_mon = v - 1;
        break;
      case 2:
        if (u - 1u > 30u) return false;
        out.tm_mday = v;
        break;
      case 3:
        if (u > 23u) return false;
        out.tm_hour = v;
        break;
      case 4:
        if (u > 59u) return false;
        out.tm_min = v;
        break;
      default:
        if (u > 59u) return false;
        out.tm_sec = v;
        break;
    }
    ++fields;
    p = *end == '\0' ? end : end + 1;
  }
  if (fields != 6 && !(fields == 3 && !timeRequired)) return false;
  tm copy = out, utc{};
  if (!TELOCAL2UTC(copy, utc)) return false;
  int64_t seconds = 0;
  TEUTC2UTC(utc, seconds);
  return seconds != -1;
}

void TEText2UTC(std::string text, tm& utc) {
  tm local{};
  long zone = 0;
  const size_t plus = text.find('+');
  if (plus != std::string::npos) {
    (void)TEStr2DateTime(text.substr(0, plus).c_str(), local, false);
    if (text.find(':', plus) != std::string::npos) zone = GetTimeZone("GMT+" + text.substr(plus + 1, 5));
    local.tm_isdst = text.find("DST") != std::string::npos ? 1 : 0;
  } else {
    (void)TEStr2DateTime(text.c_str(), local, false);
    zone = GetNMTimeZone();
  }
  TELocalTimeAndZoneToUTC(zone, local, utc);
}

}  // namespace VUDO_util
