#pragma once
// Date-time texts and conversions between the server's local time and UTC.
// The text layout is "YYYY-MM-DD hh:mm:ss".

#include <cstdint>
#include <ctime>
#include <string>

namespace VUDO_util {

// "YYYY-MM-DD hh:mm:ss" of a broken-down time.
std::string DateTime2TEStr(const tm& t);
// Date-time texts are read by TEStr2DateTime of the script base library
// (VUDOTimeZone.h), whose callers need its field rules.
// The seconds since 1970 of a broken-down UTC time (the time-zone service's
// toLongTime); 0, with a level-1 line "TEUTC2UTC::toLongTime is fail!" on the
// default debug interface, when the fields are out of range or before 1970.
void TEUTC2UTC(const tm& utc, int64_t& seconds);
int64_t TEUTC2UTC(const tm& utc);
// Seconds since 1970 broken down as a UTC time (month 0 to 11, year - 1900).
void TEUTC2UTC(int64_t seconds, tm& utc);
// The current time as a broken-down UTC time.
void GetNMUTCTime(tm& utc);
// The server's local time as UTC; false when it cannot be converted.
bool TELOCAL2UTC(const tm& local, tm& utc);
bool TELOCAL2UTC(tm& t);

}  // namespace VUDO_util
