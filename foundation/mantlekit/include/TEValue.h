#pragma once
// TEValue: the general-purpose variant over refl::CValue (one value of a
// basic type, text, binary block, numeric or date-time), with conversions,
// a text form for character values, BasicValue mapping and per-type equality.

#include <ctime>
#include <string>

#include "ReflValue.h"
#include "TEBasicValue.h"

class TEValue {
 public:
  TEValue() = default;
  TEValue(const TEValue& other);
  TEValue(const refl::CValue& v);
  TEValue& operator=(const TEValue& other) = default;

  TEValue(bool v);
  TEValue(char v);
  TEValue(unsigned char v);
  TEValue(short v);
  TEValue(unsigned short v);
  TEValue(int v);
  TEValue(unsigned int v);
  TEValue(long v);
  TEValue(unsigned long v);
  TEValue(long long v);
  TEValue(unsigned long long v);
  TEValue(float v);
  TEValue(double v);
  TEValue(long double v);
  TEValue(const refl::CNumeric& v);
  TEValue(const refl::CDateTime& v);
  TEValue(const refl::CBinary& v);
  // The flag is accepted and ignored.
  TEValue(const char* v, bool flag = false);
  TEValue(const std::string& v, bool flag = false);
  TEValue(const CStdString& v, bool flag = false);
  // A tm outside the field ranges becomes the current time (and is logged).
  TEValue(const struct tm& v);
  TEValue(const BasicValue& v);

  operator bool() const;
  operator char() const;
  operator unsigned char() const;
  operator short() const;
  operator unsigned short() const;
  operator int() const;
  operator unsigned int() const;
  operator long() const;
  operator unsigned long() const;
  operator long long() const;
  operator unsigned long long() const;
  operator float() const;
  operator double() const;
  operator long double() const;
  operator refl::CNumeric() const;
  operator refl::CBinary() const;
  operator struct tm() const;
  // "" for a null value, the text of a string value, null for other types.
  operator char*() const;
  operator std::string() const;
  operator CStdString() const;
  operator BasicValue() const;
  // Strings in the form "MM/DD/YYYY hh:mm:ss" are parsed here; others go to
  // the reflection library.
  operator refl::CDateTime() const;

  // Character values as decimal numbers; otherwise the reflection text.
  std::string As_std_string() const;
  TEString As_TEString() const;

  bool operator==(const TEValue& other) const;
  bool operator!=(const TEValue& other) const { return !(*this == other); }

  const refl::CValue& Value() const { return m_value; }
  int TypeCode() const { return static_cast<int>(m_value.GetDataType()); }
  bool IsNull() const { return m_value.IsNull(); }

 private:
  refl::CValue m_value;
};
