/*
 * Turns clock readings into local date and time text, and numbers into text and back. A timeval
 * from LogNow goes to one of the getFormat functions, which splits it through a shared helper and
 * prints it into a stack buffer of its own. The number conversions need no clock and pass their
 * work to the 64-bit versions where a narrower one exists.
 */
#include "LogText.h"

#include <cstdlib>
#include <ctime>
#include <locale>
#include <sstream>

#include "LogDiagnosis.h"
#include "securec.h"

namespace {
// localtime_r fills the caller's struct instead of a static one, so threads can format times at
// once.
bool Local(const struct timeval& t, struct tm& out) {
  time_t s = static_cast<time_t>(t.tv_sec);
  return localtime_r(&s, &out) != nullptr;
}
}  // namespace

struct timeval LogNow() {
  struct timeval tv;
  if (gettimeofday(&tv, nullptr) != 0) {
    tv.tv_sec = -1;
    tv.tv_usec = 0;
  }
  return tv;
}

std::string getFormatDateAndTime(const struct timeval& time) {
  char buf[40] = {0};
  struct tm tm {};
  Local(time, tm);
  // tm_year counts from 1900 and tm_mon from 0: 124 and 0 print as 2024-01. Dividing microseconds
  // by 1000 cuts, so 999999 prints as 999.
  if (snprintf_s(buf, sizeof(buf), sizeof(buf) - 1, "%04ld-%02ld-%02ld %02ld:%02ld:%02ld.%03ld",
                 long(tm.tm_year + 1900), long(tm.tm_mon + 1), long(tm.tm_mday), long(tm.tm_hour), long(tm.tm_min),
                 long(tm.tm_sec), long(time.tv_usec / 1000)) < 0)
    LogDiagnosis::warn("snprintf_s failed at line 123");
  return buf;
}

std::string getFormatTime(const struct timeval& time) {
  char buf[40] = {0};
  struct tm tm {};
  Local(time, tm);
  if (snprintf_s(buf, sizeof(buf), sizeof(buf) - 1, "%02ld:%02ld:%02ld.%03ld", long(tm.tm_hour), long(tm.tm_min),
                 long(tm.tm_sec), long(time.tv_usec / 1000)) < 0)
    LogDiagnosis::warn("snprintf_s failed at line 164");
  return buf;
}

std::string getFormatUnderlineDate(const struct timeval& time) {
  char buf[40] = {0};
  struct tm tm {};
  Local(time, tm);
  if (snprintf_s(buf, sizeof(buf), sizeof(buf) - 1, "%04ld_%02ld_%02ld", long(tm.tm_year + 1900), long(tm.tm_mon + 1),
                 long(tm.tm_mday)) < 0)
    LogDiagnosis::warn("snprintf_s failed at line 85");
  return buf;
}

std::string getFormatUnderlineDateAndTime(const struct timeval& time) {
  char buf[40] = {0};
  struct tm tm {};
  Local(time, tm);
  if (snprintf_s(buf, sizeof(buf), sizeof(buf) - 1, "%04ld%02ld%02ld_%02ld%02ld%02ld", long(tm.tm_year + 1900),
                 long(tm.tm_mon + 1), long(tm.tm_mday), long(tm.tm_hour), long(tm.tm_min), long(tm.tm_sec)) < 0)
    LogDiagnosis::warn("snprintf_s failed at line 188");
  if (LogDiagnosis::isEnabled()) LogDiagnosis::debug(std::string("getFormatUnderlineDateAndTime is ") + buf);
  return buf;
}

uint32_t HexStringToUInt(const std::string& text) { return static_cast<uint32_t>(HexStringToULong(text)); }

uint64_t HexStringToULong(const std::string& text) {
  // Parsing stops at the first character that is not a hex digit; text without digits gives 0.
  return static_cast<uint64_t>(strtoull(text.c_str(), nullptr, 16));
}

std::string ToHexString(uint64_t value, int width) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  // Tests at the end, so that 0 still yields one digit.
  do {
    s.insert(s.begin(), digits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  // The width is a minimum: 0x42 at width 8 gives 00000042, and longer numbers are not cut.
  if (width > 0 && static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return s;
}

std::string ToHexString(uint32_t value, int width) { return ToHexString(static_cast<uint64_t>(value), width); }

int StringToInt(const std::string& text) { return static_cast<int>(strtol(text.c_str(), nullptr, 10)); }

std::string ULongToString(uint64_t value) {
  std::ostringstream os;
  // The classic locale keeps digit grouping out, whatever the global locale is.
  os.imbue(std::locale::classic());
  os << value;
  return os.str();
}
