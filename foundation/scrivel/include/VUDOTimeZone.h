#pragma once
// Time conversion in the management server's zone: broken-down times,
// seconds since the epoch and the date-time texts of script files and client
// messages. Zone values here are seconds west of UTC (UTC = local + value):
// a server at UTC+08:00 has -28800. Every failure of the host's time-zone
// service is traced and gives a neutral value (zone 0, seconds 0, a time of
// day 1 with all else 0).
//
// Seconds of a UTC broken-down time: VUDO_util::TEUTC2UTC (VUDOTime.h).

#include <ctime>
#include <string>

namespace VUDO_util {

// The server's zone, seconds west of UTC; 0 when the service fails.
long GetNMTimeZone();
// The server's local time (with its DST flag) of seconds since the epoch.
void TEUTC2LOCAL(long seconds, tm& local);
// "YYYY-MM-DD hh:mm:ss" of the local time of a UTC time, then the zone as
// "+08:00" ("+00:00" at UTC), then " DST" while daylight saving is in force.
void TEUTC2Text(tm utc, std::string& text);
// Seconds since the epoch of a local time in the given zone (seconds west).
long TELocalTimeAndZoneToUTC(long zone, tm& local);
// The same instant as a UTC broken-down time.
void TELocalTimeAndZoneToUTC(long zone, tm& local, tm& utc);
// The current time: UTC broken down, seconds, or a local date-time text.
void GetSysTime(tm& utc);
void GetSysTime(long& seconds);
void GetSysTime(std::string& text);
// The zone of a 9-character text such as "GMT+08:00" (seconds west); the
// server's zone for any other text.
long GetTimeZone(const std::string& zoneText);
// Reads "Y-M-D h:m:s" (fields need not have two digits; trailing text after
// the seconds such as " DST" is ignored, "DST" anywhere sets the DST flag)
// into `local`, keeping the values read: month 0-11, year - 1900. The date
// alone is accepted when `timeRequired` is false. False for an empty field,
// a value out of range (year 1900-3000, month 1-12, day 1-31, hour 0-23,
// minute and second 0-59) or a seventh field; fields read before the failure
// stay in `local`.
bool TEStr2DateTime(const char* text, tm& local, bool timeRequired);
// A text with a zone ("2020-01-02 08:00:00+08:00") or without one (the
// server's zone) as a UTC broken-down time; "+0800" (no ':') reads as UTC.
void TEText2UTC(std::string text, tm& utc);

}  // namespace VUDO_util
