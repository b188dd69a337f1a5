#include "TEValue.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "MantleLogI.h"
#include "securec.h"

using refl::Enum::DataTypeEnum;
namespace E = refl::Enum;

TEValue::TEValue(const TEValue& other) {
  if (other.m_value.GetDataType() != E::DT_None) m_value = other.m_value;
}
TEValue::TEValue(const refl::CValue& v) {
  if (v.GetDataType() != E::DT_None) m_value = v;
}
TEValue::TEValue(bool v) { m_value.ReadFrom(v); }
TEValue::TEValue(char v) { m_value.ReadFrom(v); }
TEValue::TEValue(unsigned char v) { m_value.ReadFrom(v); }
TEValue::TEValue(short v) { m_value.ReadFrom(v); }
TEValue::TEValue(unsigned short v) { m_value.ReadFrom(v); }
TEValue::TEValue(int v) { m_value.ReadFrom(v); }
TEValue::TEValue(unsigned int v) { m_value.ReadFrom(v); }
TEValue::TEValue(long v) { m_value.ReadFrom(v); }
TEValue::TEValue(unsigned long v) { m_value.ReadFrom(v); }
TEValue::TEValue(long long v) { m_value.ReadFrom(v); }
TEValue::TEValue(unsigned long long v) { m_value.ReadFrom(v); }
TEValue::TEValue(float v) { m_value.ReadFrom(v); }
TEValue::TEValue(double v) { m_value.ReadFrom(v); }
TEValue::TEValue(long double v) { m_value.ReadFrom(v); }
TEValue::TEValue(const refl::CNumeric& v) { m_value.ReadFrom(v); }
TEValue::TEValue(const refl::CDateTime& v) { m_value.ReadFrom(v); }
TEValue::TEValue(const refl::CBinary& v) { m_value.ReadFrom(v); }
TEValue::TEValue(const char* v, bool) { m_value.ReadFrom(v); }
TEValue::TEValue(const std::string& v, bool) { m_value.ReadFrom(v); }
TEValue::TEValue(const CStdString& v, bool) { m_value.ReadFrom(static_cast<const std::string&>(v)); }

TEValue::TEValue(const struct tm& t) {
  auto in = [](int v, unsigned lo, unsigned hi) {
    unsigned u = static_cast<unsigned>(v);
    return u >= lo && u <= hi;
  };
  bool ok = t.tm_year >= 0 && in(t.tm_mon, 0, 11) && in(t.tm_mday, 1, 31) && in(t.tm_hour, 0, 23) &&
            in(t.tm_min, 0, 59) && in(t.tm_sec, 0, 59);
  if (ok) {
    m_value.ReadFrom(refl::CDateTime(t, false));
  } else {
    ns_mantlekit::detail::Error(0xFFFFFFFF,
                                "TEValue::struct tm obj in TEValue construct is invalid, use current time.");
    m_value.ReadFrom(refl::CDateTime());
  }
}

TEValue::TEValue(const BasicValue& v) {
  if (v.is_nullptr()) {
    m_value.SetNull();
    return;
  }
  switch (v.basic_type()) {
    case BasicValue::BT_CHAR:
      m_value.ReadFrom(v.alike_char());
      break;
    case BasicValue::BT_SHORT:
      m_value.ReadFrom(v.alike_short());
      break;
    case BasicValue::BT_INT:
      m_value.ReadFrom(v.alike_int());
      break;
    case BasicValue::BT_LONG:
      m_value.ReadFrom(v.alike_long());
      break;
    case BasicValue::BT_LONGLONG:
      m_value.ReadFrom(v.alike_long_long());
      break;
    case BasicValue::BT_UCHAR:
      m_value.ReadFrom(v.alike_unsigned_char());
      break;
    case BasicValue::BT_USHORT:
      m_value.ReadFrom(v.alike_unsigned_short());
      break;
    case BasicValue::BT_UINT:
      m_value.ReadFrom(v.alike_unsigned_int());
      break;
    case BasicValue::BT_ULONG:
      m_value.ReadFrom(v.alike_unsigned_long());
      break;
    case BasicValue::BT_ULONGLONG:
      m_value.ReadFrom(v.alike_unsigned_long_long());
      break;
    case BasicValue::BT_FLOAT:
      m_value.ReadFrom(v.alike_float());
      break;
    case BasicValue::BT_DOUBLE:
      m_value.ReadFrom(v.alike_double());
      break;
    case BasicValue::BT_LONGDOUBLE:
      m_value.ReadFrom(v.alike_long_double());
      break;
    case BasicValue::BT_STRING:
      m_value.ReadFrom(v.alike_string());
      break;
    default:
      break;
  }
}

TEValue::operator bool() const { return m_value.AsRef().As_bool(); }
TEValue::operator char() const { return m_value.AsRef().As_char(); }
TEValue::operator unsigned char() const { return m_value.AsRef().As_unsigned_char(); }
TEValue::operator short() const { return m_value.AsRef().As_short(); }
TEValue::operator unsigned short() const { return m_value.AsRef().As_unsigned_short(); }
TEValue::operator int() const { return m_value.AsRef().As_int(); }
TEValue::operator unsigned int() const { return m_value.AsRef().As_unsigned_int(); }
TEValue::operator long() const { return m_value.AsRef().As_long(); }
TEValue::operator unsigned long() const { return m_value.AsRef().As_unsigned_long(); }
TEValue::operator long long() const { return m_value.AsRef().As_long_long(); }
TEValue::operator unsigned long long() const { return m_value.AsRef().As_unsigned_long_long(); }
TEValue::operator float() const { return m_value.AsRef().As_float(); }
TEValue::operator double() const { return m_value.AsRef().As_double(); }
TEValue::operator long double() const { return m_value.AsRef().As_long_double(); }
TEValue::operator refl::CNumeric() const { return m_value.AsRef().As_CNumeric(); }
TEValue::operator refl::CBinary() const { return m_value.AsRef().As_CBinary(); }
TEValue::operator struct tm() const { return m_value.AsRef().As_CDateTime().As_tm(); }

TEValue::operator char*() const {
  static char empty[1] = {0};
  if (m_value.IsNull()) return empty;
  DataTypeEnum t = m_value.GetDataType();
  if (t == E::DT_StdString || t == E::DT_ConstCharPtr) return const_cast<char*>(m_value.As_const_char_ptr());
  return nullptr;
}

std::string TEValue::As_std_string() const {
  if (!m_value.IsNull()) {
    DataTypeEnum t = m_value.GetDataType();
    if (t == E::DT_Char || t == E::DT_UChar) {
      char buf[20] = {0};
      int n = t == E::DT_Char ? snprintf_s(buf, sizeof buf, sizeof buf - 1, "%d",
                                           static_cast<int>(m_value.AsRef().As_char()))
                              : snprintf_s(buf, sizeof buf, sizeof buf - 1, "%u",
                                           static_cast<unsigned>(m_value.AsRef().As_unsigned_char()));
      if (n > 0) return buf;
    }
  }
  return m_value.As_std_string();
}

TEString TEValue::As_TEString() const { return TEString(As_std_string()); }
TEValue::operator std::string() const { return As_std_string(); }
TEValue::operator CStdString() const { return CStdString(As_std_string()); }

TEValue::operator BasicValue() const {
  if (m_value.IsNull()) return BasicValue();
  refl::CStdBasicTypeConstRefrence r = m_value.AsRef();
  switch (m_value.GetDataType()) {
    case E::DT_Char:
      return BasicValue(r.As_char());
    case E::DT_Short:
      return BasicValue(r.As_short());
    case E::DT_Int:
      return BasicValue(r.As_int());
    case E::DT_Long:
      return BasicValue(r.As_long());
    case E::DT_LongLong:
      return BasicValue(r.As_long_long());
    case E::DT_Float:
      return BasicValue(r.As_float());
    case E::DT_Double:
      return BasicValue(r.As_double());
    case E::DT_LongDouble:
      return BasicValue(r.As_long_double());
    case E::DT_UChar:
      return BasicValue(r.As_unsigned_char());
    case E::DT_UShort:
      return BasicValue(r.As_unsigned_short());
    case E::DT_UInt:
      return BasicValue(r.As_unsigned_int());
    case E::DT_ULong:
      return BasicValue(r.As_unsigned_long());
    case E::DT_ULongLong:
      return BasicValue(r.As_unsigned_long_long());
    case E::DT_StdString:
      return BasicValue(As_std_string());
    case E::DT_ConstCharPtr:
      return BasicValue(std::string(r.As_const_char_ptr()));
    case E::DT_Numeric:
      return BasicValue(r.As_long_double());
    default:
      return BasicValue();
  }
}

TEValue::operator refl::CDateTime() const {
  if (m_value.IsNull() || m_value.GetDataType() != E::DT_StdString) return m_value.As_CDateTime();
  static const std::regex pattern(
      "(0\\d{1}|1[0-2])/(0\\d{1}|[12]\\d{1}|3[01])/(\\d{4})\\s(0\\d{1}|1\\d{1}|2[0-3]):[0-5]\\d{1}:([0-5]\\d{1})",
      std::regex::ECMAScript);
  std::string text = m_value.As_std_string();
  if (!std::regex_match(text, pattern)) return refl::CDateTime(text);
  auto num = [&](size_t from, size_t to) { return std::atoi(text.substr(from, to - from).c_str()); };
  size_t s1 = text.find('/');
  size_t s2 = text.find('/', s1 + 1);
  size_t sp = text.find_first_of(" \t\r\n\f\v", s2 + 1);
  size_t c1 = text.find(':', sp + 1);
  size_t c2 = text.find(':', c1 + 1);
  return refl::CDateTime(num(s2 + 1, sp), num(0, s1), num(s1 + 1, s2), num(sp + 1, c1), num(c1 + 1, c2),
                         num(c2 + 1, text.size()), 0, 0);
}

bool TEValue::operator==(const TEValue& other) const {
  if (m_value.IsNull()) return other.m_value.GetDataType() == E::DT_None && As_std_string() == other.As_std_string();
  DataTypeEnum t = m_value.GetDataType();
  if (t != other.m_value.GetDataType()) return false;
  refl::CStdBasicTypeConstRefrence a = m_value.AsRef();
  refl::CStdBasicTypeConstRefrence b = other.m_value.AsRef();
  switch (t) {
    case E::DT_Char:
    case E::DT_Short:
    case E::DT_Int:
    case E::DT_Long:
      return a.As_long() == b.As_long();
    case E::DT_Float:
    case E::DT_Double:
      return std::fabs(a.As_double() - b.As_double()) <= 2.220446049250313e-16;
    case E::DT_LongDouble:
      return std::fabs(a.As_long_double() - b.As_long_double()) <= 2.220446049250313e-16L;
    case E::DT_UChar:
    case E::DT_UShort:
    case E::DT_UInt:
    case E::DT_ULong:
      return a.As_unsigned_long() == b.As_unsigned_long();
    case E::DT_StdString:
      return As_std_string() == other.As_std_string();
    case E::DT_Binary: {
      refl::CBinary x = a.As_CBinary();
      refl::CBinary y = b.As_CBinary();
      if (x.length() != y.length() || x.data() == nullptr || y.data() == nullptr) return false;
      return std::memcmp(x.data(), y.data(), x.length()) == 0;
    }
    case E::DT_Numeric:
      return a.As_CNumeric() == b.As_CNumeric();
    case E::DT_DateTime:
      return a.As_CDateTime() == b.As_CDateTime();
    default:
      return As_std_string() == other.As_std_string();
  }
}
