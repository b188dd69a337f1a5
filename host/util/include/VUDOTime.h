#pragma once
// Date and time texts and conversions between the server's local time and UTC.
// The text layout is "YYYY-MM-DD hh:mm:ss".

#include <cstdint>
#include <ctime>
#include <string>

namespace VUDO_util {

// "YYYY-MM-DD hh:mm:ss" of a broken-down time.
std::string DateTime2TEStr(const tm& t);
// Reads "YYYY-MM-DD hh:mm:ss" (with `needTime` false the date alone is
// accepted too; a trailing " DST" marks daylight saving time) as the server's
// local time and gives it as UTC in `utc`. False, with `utc` unchanged, when
// the text is no valid date and time.
bool TEStr2DateTime(const char* text, tm& utc, bool needTime);
// The seconds since 1970 of a broken-down UTC time; 0 (and a log line
// "TEUTC2UTC::toLongTime is fail!") when the fields are out of range or
// before 1970.
void TEUTC2UTC(const tm& utc, int64_t& seconds);
int64_t TEUTC2UTC(const tm& utc);
// The server's local time as UTC; false when it cannot be converted.
bool TELOCAL2UTC(const tm& local, tm& utc);
bool TELOCAL2UTC(tm& t);

}  // namespace VUDO_util
