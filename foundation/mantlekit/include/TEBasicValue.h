#pragma once
// Small value types that TEValue converts to and from: BasicValue (one value
// of a basic type or a string, or nothing), and the string types CStdString
// and TEString.

#include <string>

class CStdString : public std::string {
 public:
  using std::string::string;
  CStdString() = default;
  CStdString(const std::string& s) : std::string(s) {}
};

class TEString : public std::string {
 public:
  using std::string::string;
  TEString() = default;
  TEString(const std::string& s) : std::string(s) {}
};

class BasicValue {
 public:
  // basic_type codes.
  enum Type {
    BT_NONE = 0,
    BT_CHAR = 1,
    BT_SHORT = 2,
    BT_INT = 3,
    BT_LONG = 4,
    BT_LONGLONG = 5,
    BT_UCHAR = 6,
    BT_USHORT = 7,
    BT_UINT = 8,
    BT_ULONG = 9,
    BT_ULONGLONG = 10,
    BT_FLOAT = 11,
    BT_DOUBLE = 12,
    BT_LONGDOUBLE = 13,
    BT_STRING = 14
  };

  BasicValue() = default;
  explicit BasicValue(char v) : m_type(BT_CHAR) { m_u.i = v; }
  explicit BasicValue(short v) : m_type(BT_SHORT) { m_u.i = v; }
  explicit BasicValue(int v) : m_type(BT_INT) { m_u.i = v; }
  explicit BasicValue(long v) : m_type(BT_LONG) { m_u.i = v; }
  explicit BasicValue(long long v) : m_type(BT_LONGLONG) { m_u.i = v; }
  explicit BasicValue(unsigned char v) : m_type(BT_UCHAR) { m_u.u = v; }
  explicit BasicValue(unsigned short v) : m_type(BT_USHORT) { m_u.u = v; }
  explicit BasicValue(unsigned int v) : m_type(BT_UINT) { m_u.u = v; }
  explicit BasicValue(unsigned long v) : m_type(BT_ULONG) { m_u.u = v; }
  explicit BasicValue(unsigned long long v) : m_type(BT_ULONGLONG) { m_u.u = v; }
  explicit BasicValue(float v) : m_type(BT_FLOAT) { m_u.d = v; }
  explicit BasicValue(double v) : m_type(BT_DOUBLE) { m_u.d = v; }
  explicit BasicValue(long double v) : m_type(BT_LONGDOUBLE) { m_u.d = v; }
  explicit BasicValue(const std::string& v) : m_type(BT_STRING), m_str(v) {}
  // The null pointer value.
  static BasicValue Null() {
    BasicValue v;
    v.m_null = true;
    return v;
  }

  bool is_nullptr() const { return m_null; }
  int basic_type() const { return m_type; }

  char alike_char() const { return static_cast<char>(AsI()); }
  short alike_short() const { return static_cast<short>(AsI()); }
  int alike_int() const { return static_cast<int>(AsI()); }
  long alike_long() const { return static_cast<long>(AsI()); }
  long long alike_long_long() const { return AsI(); }
  unsigned char alike_unsigned_char() const { return static_cast<unsigned char>(AsU()); }
  unsigned short alike_unsigned_short() const { return static_cast<unsigned short>(AsU()); }
  unsigned int alike_unsigned_int() const { return static_cast<unsigned int>(AsU()); }
  unsigned long alike_unsigned_long() const { return static_cast<unsigned long>(AsU()); }
  unsigned long long alike_unsigned_long_long() const { return AsU(); }
  float alike_float() const { return static_cast<float>(AsD()); }
  double alike_double() const { return static_cast<double>(AsD()); }
  long double alike_long_double() const { return AsD(); }
  std::string alike_string() const { return m_type == BT_STRING ? m_str : std::string(); }

 private:
  bool IsFloat() const { return m_type >= BT_FLOAT && m_type <= BT_LONGDOUBLE; }
  bool IsUnsigned() const { return m_type >= BT_UCHAR && m_type <= BT_ULONGLONG; }
  long long AsI() const {
    return IsFloat() ? static_cast<long long>(m_u.d) : IsUnsigned() ? static_cast<long long>(m_u.u) : m_u.i;
  }
  unsigned long long AsU() const {
    return IsFloat()      ? static_cast<unsigned long long>(m_u.d)
           : IsUnsigned() ? m_u.u
                          : static_cast<unsigned long long>(m_u.i);
  }
  long double AsD() const {
    return IsFloat() ? m_u.d : IsUnsigned() ? static_cast<long double>(m_u.u) : static_cast<long double>(m_u.i);
  }

  int m_type = BT_NONE;
  bool m_null = false;
  union {
    long long i;
    unsigned long long u;
    long double d;
  } m_u{};
  std::string m_str;
};
