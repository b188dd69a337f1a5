#pragma once
// refl::CNumeric: an exact decimal number kept as its canonical text
// ("-12.5", "18446744073709551615"), as database numeric columns carry it.

#include <string>

namespace refl {

class CNumeric {
 public:
  CNumeric();  // 0
  explicit CNumeric(const char* text);
  explicit CNumeric(const std::string& text);
  explicit CNumeric(long long v);
  explicit CNumeric(unsigned long long v);
  explicit CNumeric(int v) : CNumeric(static_cast<long long>(v)) {}
  explicit CNumeric(long double v);
  explicit CNumeric(double v) : CNumeric(static_cast<long double>(v)) {}

  // False when the text given was not a decimal number (the value is then 0).
  bool IsValid() const { return m_valid; }
  const std::string& As_std_string() const { return m_text; }
  const char* As_const_char_ptr() const { return m_text.c_str(); }
  long long As_long_long() const;
  unsigned long long As_unsigned_long_long() const;
  long double As_long_double() const;

  bool operator==(const CNumeric& other) const { return m_text == other.m_text; }
  bool operator!=(const CNumeric& other) const { return !(*this == other); }

 private:
  void SetText(const char* text);
  std::string m_text;
  bool m_valid;
};

}  // namespace refl
