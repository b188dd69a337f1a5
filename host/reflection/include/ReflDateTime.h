#pragma once
// refl::CDateTime: a local date and time to the millisecond.

#include <ctime>
#include <string>

namespace refl {

class CDateTime {
 public:
  // The current local time.
  CDateTime();
  CDateTime(int year, int month, int day, int hour, int minute, int second, int msec = 0, int flag = 0);
  // From a broken-down local time (tm_year + 1900, tm_mon + 1); flag unused.
  explicit CDateTime(const struct tm& t, bool flag = false);
  // "YYYY-MM-DD HH:MM:SS[.mmm]" (also with '/' or 'T'), "YYYYMMDDHHMMSS" or
  // "YYYY-MM-DD"; any other text gives 1970-01-01 00:00:00 and IsValid false.
  explicit CDateTime(const char* text);
  explicit CDateTime(const std::string& text) : CDateTime(text.c_str()) {}

  static CDateTime Now() { return CDateTime(); }
  static CDateTime FromTimeT(time_t t);

  int Year() const { return m_year; }
  int Month() const { return m_month; }
  int Day() const { return m_day; }
  int Hour() const { return m_hour; }
  int Minute() const { return m_minute; }
  int Second() const { return m_second; }
  int MilliSecond() const { return m_msec; }
  bool IsValid() const { return m_valid; }

  time_t As_time_t() const;
  struct tm As_tm(bool flag = false) const;
  // "YYYY-MM-DD HH:MM:SS"
  std::string As_std_string() const;

  bool operator==(const CDateTime& o) const;
  bool operator!=(const CDateTime& o) const { return !(*this == o); }
  bool operator<(const CDateTime& o) const;

 private:
  int m_year, m_month, m_day, m_hour, m_minute, m_second, m_msec;
  bool m_valid;
};

}  // namespace refl
