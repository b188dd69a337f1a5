#pragma once
// Date, time and number texts of log lines, file headers and file names.

#include <sys/time.h>

#include <cstdint>
#include <string>

// "YYYY-MM-DD hh:mm:ss.mmm" (local time)
std::string getFormatDateAndTime(const struct timeval& time);
// "hh:mm:ss.mmm"
std::string getFormatTime(const struct timeval& time);
// "YYYY_MM_DD"
std::string getFormatUnderlineDate(const struct timeval& time);
// "YYYYMMDD_hhmmss" (15 characters)
std::string getFormatUnderlineDateAndTime(const struct timeval& time);
struct timeval LogNow();

uint32_t HexStringToUInt(const std::string& text);
uint64_t HexStringToULong(const std::string& text);
// Upper-case hex, left-padded with '0' to `width` when width > 0.
std::string ToHexString(uint32_t value, int width);
std::string ToHexString(uint64_t value, int width);
int StringToInt(const std::string& text);
std::string ULongToString(uint64_t value);
