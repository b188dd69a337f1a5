// Values and the conversions between value types.
#include "ReflValue.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace refl {

using namespace Enum;

namespace {

// std::to_chars without a precision writes the shortest text that reads back as the same value of
// type F, so the float 0.1f gives "0.1" and not the longer digits of its double form.
template <class F>
std::string FloatText(F v) {
  // to_chars adds no terminating zero, so the string is built from the range up to r.ptr.
  // Sixty-four bytes are ample for the shortest form of a float or a double.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Both text types are stored as an owned std::string inside CValue, so one test and one cast
// through TextOf serve them both.
bool IsText(DataTypeEnum t) { return t == DT_StdString || t == DT_ConstCharPtr; }

// Call this only when IsText holds for the type: p must point at a std::string object, not at
// characters, and that is true for DT_ConstCharPtr as well.
const std::string& TextOf(const void* p) { return *static_cast<const std::string*>(p); }

}  // namespace

// Borrows the storage of v without copying it, so v must outlive this view and must not be changed
// while the view is in use. A null value is turned into DT_None with a null pointer, which keeps
// the converters from reading storage that holds no value.
CStdBasicTypeConstRefrence::CStdBasicTypeConstRefrence(const CValue& v)
    : m_type(v.IsNull() ? DT_None : v.GetDataType()), m_p(v.IsNull() ? nullptr : v.RawPointer()) {}

// DT_Numeric counts as floating because it may carry a fraction, even when the number held at the
// moment is whole.
bool CStdBasicTypeConstRefrence::IsFloating() const {
  return m_type == DT_Float || m_type == DT_Double || m_type == DT_LongDouble || m_type == DT_Numeric;
}

// The base conversion of the class: the unsigned, floating, text, numeric and date converters fall
// back on it for types they don't treat themselves. An empty view and an unknown type both give 0.
long long CStdBasicTypeConstRefrence::As_long_long() const {
  if (IsEmpty()) return 0;
  switch (m_type) {
    case DT_Bool:
      return *static_cast<const bool*>(m_p) ? 1 : 0;
    case DT_Char:
      return *static_cast<const char*>(m_p);
    case DT_Short:
      return *static_cast<const short*>(m_p);
    case DT_Int:
      return *static_cast<const int*>(m_p);
    case DT_Long:
      return *static_cast<const long*>(m_p);
    case DT_LongLong:
      return *static_cast<const long long*>(m_p);
    case DT_UChar:
      return *static_cast<const unsigned char*>(m_p);
    case DT_UShort:
      return *static_cast<const unsigned short*>(m_p);
    case DT_UInt:
      return *static_cast<const unsigned int*>(m_p);
    case DT_ULong:
      // Where unsigned long has 64 bits, values above the signed maximum keep their bits and come
      // out negative: 18446744073709551615 becomes -1. As_unsigned_long_long reads these types
      // directly to avoid that.
      return static_cast<long long>(*static_cast<const unsigned long*>(m_p));
    case DT_ULongLong:
      return static_cast<long long>(*static_cast<const unsigned long long*>(m_p));
    case DT_Float:
      // The cast drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2.
      return static_cast<long long>(*static_cast<const float*>(m_p));
    case DT_Double:
      return static_cast<long long>(*static_cast<const double*>(m_p));
    case DT_LongDouble:
      return static_cast<long long>(*static_cast<const long double*>(m_p));
    case DT_StdString:
    case DT_ConstCharPtr: {
      const std::string& s = TextOf(m_p);
      // strtoll would stop at the exponent and read "1e3" as 1. Going through long double gives
      // 1000, and "12.7" gives 12.
      if (s.find_first_of(".eE") != std::string::npos) return static_cast<long long>(std::strtold(s.c_str(), nullptr));
      // The largest signed value has 19 digits, so shorter text always fits strtoll. Longer
      // unsigned text is parsed as unsigned to keep its bits: "18446744073709551615" gives -1
      // here, which casts back to the full unsigned number, while strtoll would clamp it to
      // 9223372036854775807.
      if (!s.empty() && s[0] != '-' && s.size() >= 19)
        return static_cast<long long>(std::strtoull(s.c_str(), nullptr, 10));
      // Parsing stops at the first character that is not a digit, so "17abc" gives 17, and empty
      // text or plain words give 0.
      return std::strtoll(s.c_str(), nullptr, 10);
    }
    case DT_Numeric: {
      const CNumeric& n = *static_cast<const CNumeric*>(m_p);
      // The text form decides the path: a number written with a point goes through long double and
      // loses its fraction, while a whole number stays in integer arithmetic and keeps every digit
      // that fits.
      return n.As_std_string().find('.') != std::string::npos ? static_cast<long long>(n.As_long_double())
                                                              : n.As_long_long();
    }
    case DT_Binary: {
      const CBinary& b = *static_cast<const CBinary*>(m_p);
      return std::strtoll(b.data(), nullptr, 10);
    }
    case DT_DateTime:
      return static_cast<long long>(static_cast<const CDateTime*>(m_p)->As_time_t());
    default:
      return 0;
  }
}

// Only types that can exceed the signed range, or need their own parsing, are handled here. The
// rest take the signed path and are cast, so an int of -1 becomes 18446744073709551615.
unsigned long long CStdBasicTypeConstRefrence::As_unsigned_long_long() const {
  if (IsEmpty()) return 0;
  switch (m_type) {
    case DT_ULong:
      return *static_cast<const unsigned long*>(m_p);
    case DT_ULongLong:
      return *static_cast<const unsigned long long*>(m_p);
    case DT_StdString:
    case DT_ConstCharPtr: {
      const std::string& s = TextOf(m_p);
      // Plain digits are parsed as unsigned over the full range. Text with a minus sign, a point
      // or an exponent goes through the signed path, so "-5" wraps to 18446744073709551611 and
      // "1.5" gives 1.
      if (!s.empty() && s[0] != '-' && s.find_first_of(".eE") == std::string::npos)
        return std::strtoull(s.c_str(), nullptr, 10);
      return static_cast<unsigned long long>(As_long_long());
    }
    case DT_Numeric:
      return static_cast<const CNumeric*>(m_p)->As_unsigned_long_long();
    default:
      return static_cast<unsigned long long>(As_long_long());
  }
}

long double CStdBasicTypeConstRefrence::As_long_double() const {
  if (IsEmpty()) return 0;
  switch (m_type) {
    case DT_Float:
      return *static_cast<const float*>(m_p);
    case DT_Double:
      return *static_cast<const double*>(m_p);
    case DT_LongDouble:
      return *static_cast<const long double*>(m_p);
    case DT_ULong:
    case DT_ULongLong:
      // Unsigned types must not reach the default branch, where the signed path would turn
      // 18446744073709551615 into -1 before the conversion to floating point.
      return static_cast<long double>(As_unsigned_long_long());
    case DT_StdString:
    case DT_ConstCharPtr:
      return std::strtold(TextOf(m_p).c_str(), nullptr);
    case DT_Numeric:
      return static_cast<const CNumeric*>(m_p)->As_long_double();
    case DT_Binary:
      return std::strtold(static_cast<const CBinary*>(m_p)->data(), nullptr);
    default:
      return static_cast<long double>(As_long_long());
  }
}

// Gives the text used for string members, for building binary and numeric values and for
// comparison with C text. An empty view gives an empty string, not "0".
std::string CStdBasicTypeConstRefrence::As_std_string() const {
  if (IsEmpty()) return std::string();
  switch (m_type) {
    case DT_Bool:
      return *static_cast<const bool*>(m_p) ? "1" : "0";
    case DT_Float:
      return FloatText(*static_cast<const float*>(m_p));
    case DT_Double:
      return FloatText(*static_cast<const double*>(m_p));
    case DT_LongDouble: {
      char buf[64];
      // Eighteen significant digits match what an 80-bit long double can hold in decimal. The g
      // format drops trailing zeros, so 2.5 prints as "2.5", and sign, digits and exponent fit the
      // buffer easily.
      std::snprintf(buf, sizeof buf, "%.18Lg", *static_cast<const long double*>(m_p));
      return buf;
    }
    case DT_ULong:
    case DT_ULongLong:
      return std::to_string(As_unsigned_long_long());
    case DT_StdString:
    case DT_ConstCharPtr:
      return TextOf(m_p);
    case DT_Binary: {
      const CBinary& b = *static_cast<const CBinary*>(m_p);
      // The length is passed explicitly so that zero bytes inside the data are kept instead of
      // ending the string.
      return std::string(b.data(), b.length());
    }
    case DT_Numeric:
      return static_cast<const CNumeric*>(m_p)->As_std_string();
    case DT_DateTime:
      return static_cast<const CDateTime*>(m_p)->As_std_string();
    default:
      // Signed and small unsigned integers arrive here, and so does DT_Char, which is printed as
      // its number: the character 'A' gives "65" in ASCII, not "A".
      return std::to_string(As_long_long());
  }
}

// Makes no conversion, because there is no buffer here to hold a result: an int gives "" even
// though As_std_string would give its digits. For text and binary the pointer leads into the
// viewed value's own data and ends with it.
const char* CStdBasicTypeConstRefrence::As_const_char_ptr() const {
  if (IsEmpty()) return "";
  if (IsText(m_type)) return TextOf(m_p).c_str();
  if (m_type == DT_Binary) return static_cast<const CBinary*>(m_p)->data();
  if (m_type == DT_Numeric) return static_cast<const CNumeric*>(m_p)->As_const_char_ptr();
  return "";
}

CBinary CStdBasicTypeConstRefrence::As_CBinary() const {
  if (IsEmpty()) return CBinary();
  if (m_type == DT_Binary) return *static_cast<const CBinary*>(m_p);
  // Types other than binary are stored as the bytes of their text form, not of their memory form,
  // so the int 42 becomes the two bytes of "42".
  std::string s = As_std_string();
  return CBinary(s.data(), s.size());
}

// Each group of types takes the route that loses least: integers never pass through floating
// point, unsigned ones keep their upper range, and text or binary is handed over as written.
CNumeric CStdBasicTypeConstRefrence::As_CNumeric() const {
  if (IsEmpty()) return CNumeric();
  switch (m_type) {
    case DT_Numeric:
      return *static_cast<const CNumeric*>(m_p);
    case DT_Float:
    case DT_Double:
    case DT_LongDouble:
      return CNumeric(As_long_double());
    case DT_ULong:
    case DT_ULongLong:
      return CNumeric(As_unsigned_long_long());
    case DT_StdString:
    case DT_ConstCharPtr:
    case DT_Binary:
      return CNumeric(As_std_string());
    default:
      return CNumeric(As_long_long());
  }
}

// Text is parsed by the CDateTime constructor, while a number is taken as a time_t. An empty view
// gives the start of 1970, the same default that a number of 0 stands for in UTC.
CDateTime CStdBasicTypeConstRefrence::As_CDateTime() const {
  if (IsEmpty()) return CDateTime(1970, 1, 1, 0, 0, 0);
  switch (m_type) {
    case DT_DateTime:
      return *static_cast<const CDateTime*>(m_p);
    case DT_StdString:
    case DT_ConstCharPtr:
    case DT_Binary:
      return CDateTime(As_std_string());
    default:
      return CDateTime::FromTimeT(static_cast<time_t>(As_long_long()));
  }
}

// ---- CValue ----

CValue::CValue() : m_type(0), m_null(false) { std::memset(&m_u, 0, sizeof m_u); }

// Delegating to the default constructor is needed because CopyFrom begins with Release, which
// would otherwise switch on an uninitialised type and might delete a stray pointer.
CValue::CValue(const CValue& other) : CValue() { CopyFrom(other); }

// Takes over the union, including any owned pointer, without allocating. The source must be reset
// to type 0 afterwards, or both destructors would delete the same object.
CValue::CValue(CValue&& other) noexcept : m_type(other.m_type), m_null(other.m_null), m_u(other.m_u) {
  other.m_type = 0;
  other.m_null = false;
  std::memset(&other.m_u, 0, sizeof other.m_u);
}

CValue& CValue::operator=(const CValue& other) {
  if (this != &other) {
    // The copy is made in a temporary first, so if an allocation throws, this value still has its
    // old contents. The move that follows cannot throw.
    CValue tmp(other);
    *this = std::move(tmp);
  }
  return *this;
}

CValue& CValue::operator=(CValue&& other) noexcept {
  // Without this check a self-move would release the contents and then read back its own cleared
  // fields.
  if (this != &other) {
    Release();
    m_type = other.m_type;
    m_null = other.m_null;
    m_u = other.m_u;
    other.m_type = 0;
    other.m_null = false;
    std::memset(&other.m_u, 0, sizeof other.m_u);
  }
  return *this;
}

CValue::~CValue() { Release(); }

// The type tag alone tells whether the union holds an owned pointer, so tag and union must always
// change together. The value ends up untyped, not null and zeroed, which makes a second call
// harmless.
void CValue::Release() {
  switch (m_type) {
    case DT_StdString:
    case DT_ConstCharPtr:
      delete m_u.str;
      break;
    case DT_Binary:
      delete m_u.bin;
      break;
    case DT_Numeric:
      delete m_u.num;
      break;
    case DT_DateTime:
      delete m_u.dt;
      break;
    default:
      break;
  }
  m_type = 0;
  m_null = false;
  std::memset(&m_u, 0, sizeof m_u);
}

// Makes a deep copy for the copy constructor. It releases first, so o must not be this same
// object. The type is set last: if new throws, the tag is still 0 and the destructor deletes
// nothing.
void CValue::CopyFrom(const CValue& o) {
  Release();
  switch (o.m_type) {
    case DT_StdString:
    case DT_ConstCharPtr:
      m_u.str = new std::string(*o.m_u.str);
      break;
    case DT_Binary:
      m_u.bin = new CBinary(*o.m_u.bin);
      break;
    case DT_Numeric:
      m_u.num = new CNumeric(*o.m_u.num);
      break;
    case DT_DateTime:
      m_u.dt = new CDateTime(*o.m_u.dt);
      break;
    default:
      // Scalars own nothing, so copying the whole union is enough whichever field is in use.
      m_u = o.m_u;
      break;
  }
  m_type = o.m_type;
  m_null = o.m_null;
}

void CValue::Reset() { Release(); }

// Only the flag changes: type and stored data stay until the next Release. Every ReadFrom overload
// goes through Release, so reading a new value clears the flag again.
void CValue::SetNull() { m_null = true; }

// Gives the address that the view casts according to the type tag. For heap types that is the
// owned object, for scalars the union itself, whose fields all begin at the same address. The
// pointer is good only until this value is changed or destroyed.
const void* CValue::RawPointer() const {
  switch (m_type) {
    case 0:
      return nullptr;
    case DT_StdString:
    case DT_ConstCharPtr:
      return m_u.str;
    case DT_Binary:
      return m_u.bin;
    case DT_Numeric:
      return m_u.num;
    case DT_DateTime:
      return m_u.dt;
    default:
      return &m_u;
  }
}

// The view points back into this value, so it is meant for use on the spot and must not outlive
// it.
CStdBasicTypeConstRefrence CValue::AsRef() const { return CStdBasicTypeConstRefrence(*this); }

// Release comes first because it clears the null flag and the tag as well as the union; setting
// the type before it would lose the type. The argument is passed by value, so releasing the old
// contents cannot affect it.
#define REFL_READ_SCALAR(T, code, field) \
  void CValue::ReadFrom(T v) {           \
    Release();                           \
    m_type = code;                       \
    m_u.field = v;                       \
  }
// One overload per C++ type lets the argument choose the tag: a literal 5 is stored as DT_Int and
// 12.5 as DT_Double.
REFL_READ_SCALAR(bool, DT_Bool, b)
REFL_READ_SCALAR(char, DT_Char, c)
REFL_READ_SCALAR(unsigned char, DT_UChar, uc)
REFL_READ_SCALAR(short, DT_Short, s)
REFL_READ_SCALAR(unsigned short, DT_UShort, us)
REFL_READ_SCALAR(int, DT_Int, n)
REFL_READ_SCALAR(unsigned int, DT_UInt, un)
REFL_READ_SCALAR(long, DT_Long, l)
REFL_READ_SCALAR(unsigned long, DT_ULong, ul)
REFL_READ_SCALAR(long long, DT_LongLong, i)
REFL_READ_SCALAR(unsigned long long, DT_ULongLong, u)
REFL_READ_SCALAR(float, DT_Float, f)
REFL_READ_SCALAR(double, DT_Double, d)
REFL_READ_SCALAR(long double, DT_LongDouble, ld)
#undef REFL_READ_SCALAR

void CValue::ReadFrom(const std::string& v) {
  // The copy is made before Release because v may be the very string this value owns. It also
  // means that a failed allocation leaves the old value in place.
  std::string* p = new std::string(v);
  Release();
  m_type = DT_StdString;
  m_u.str = p;
}

void CValue::ReadFrom(const char* v) {
  // A null pointer is stored as empty text and not as a null value. The copy again comes before
  // Release, as v may point into the text held here.
  std::string* p = new std::string(v ? v : "");
  Release();
  m_type = DT_ConstCharPtr;
  m_u.str = p;
}

void CValue::ReadFrom(const CBinary& v) {
  // Same order as for text: copy, release, then store, so that reading from the object already
  // held works.
  CBinary* p = new CBinary(v);
  Release();
  m_type = DT_Binary;
  m_u.bin = p;
}

void CValue::ReadFrom(const CNumeric& v) {
  CNumeric* p = new CNumeric(v);
  Release();
  m_type = DT_Numeric;
  m_u.num = p;
}

void CValue::ReadFrom(const CDateTime& v) {
  CDateTime* p = new CDateTime(v);
  Release();
  m_type = DT_DateTime;
  m_u.dt = p;
}

// Reads a member through an untyped address. The caller must make sure that p points at an object
// of exactly the type dt names, since nothing here can check it.
void CValue::ReadFrom(DataTypeEnum dt, const void* p) {
  // A null address gives a null value that still remembers its type. For an unknown type the tag
  // is 0 and the value is merely empty, with the null flag off.
  if (!p) {
    Release();
    m_type = static_cast<unsigned char>(IsKnownDataType(dt) ? dt : 0);
    m_null = m_type != 0;
    return;
  }
  switch (dt) {
    case DT_Bool:
      ReadFrom(*static_cast<const bool*>(p));
      break;
    case DT_Char:
      ReadFrom(*static_cast<const char*>(p));
      break;
    case DT_Short:
      ReadFrom(*static_cast<const short*>(p));
      break;
    case DT_Int:
      ReadFrom(*static_cast<const int*>(p));
      break;
    case DT_Long:
      ReadFrom(*static_cast<const long*>(p));
      break;
    case DT_LongLong:
      ReadFrom(*static_cast<const long long*>(p));
      break;
    case DT_Float:
      ReadFrom(*static_cast<const float*>(p));
      break;
    case DT_Double:
      ReadFrom(*static_cast<const double*>(p));
      break;
    case DT_LongDouble:
      ReadFrom(*static_cast<const long double*>(p));
      break;
    case DT_UChar:
      ReadFrom(*static_cast<const unsigned char*>(p));
      break;
    case DT_UShort:
      ReadFrom(*static_cast<const unsigned short*>(p));
      break;
    case DT_UInt:
      ReadFrom(*static_cast<const unsigned int*>(p));
      break;
    case DT_ULong:
      ReadFrom(*static_cast<const unsigned long*>(p));
      break;
    case DT_ULongLong:
      ReadFrom(*static_cast<const unsigned long long*>(p));
      break;
    case DT_StdString:
      ReadFrom(*static_cast<const std::string*>(p));
      break;
    case DT_ConstCharPtr:
      // For this type p is the address of a const char* member, not of the text, so it is
      // dereferenced once to get the text pointer.
      ReadFrom(*static_cast<const char* const*>(p));
      break;
    case DT_Binary:
      ReadFrom(*static_cast<const CBinary*>(p));
      break;
    case DT_Numeric:
      ReadFrom(*static_cast<const CNumeric*>(p));
      break;
    case DT_DateTime:
      ReadFrom(*static_cast<const CDateTime*>(p));
      break;
    default:
      Release();
      break;
  }
}

// The target type dt selects the conversion, whatever type is stored, so text "17" written to a
// DT_Int member stores 17. True means that the type is supported, not that the text was a valid
// number: "abc" written as DT_LongLong stores 0 and returns true.
bool CValue::WriteTo(DataTypeEnum dt, void* p) const {
  if (!p) return false;
  CStdBasicTypeConstRefrence r = AsRef();
  switch (dt) {
    case DT_Bool:
      *static_cast<bool*>(p) = r.As_bool();
      return true;
    case DT_Char:
      *static_cast<char*>(p) = r.As_char();
      return true;
    case DT_Short:
      *static_cast<short*>(p) = r.As_short();
      return true;
    case DT_Int:
      *static_cast<int*>(p) = r.As_int();
      return true;
    case DT_Long:
      *static_cast<long*>(p) = r.As_long();
      return true;
    case DT_LongLong:
      *static_cast<long long*>(p) = r.As_long_long();
      return true;
    case DT_Float:
      *static_cast<float*>(p) = r.As_float();
      return true;
    case DT_Double:
      *static_cast<double*>(p) = r.As_double();
      return true;
    case DT_LongDouble:
      *static_cast<long double*>(p) = r.As_long_double();
      return true;
    case DT_UChar:
      *static_cast<unsigned char*>(p) = r.As_unsigned_char();
      return true;
    case DT_UShort:
      *static_cast<unsigned short*>(p) = r.As_unsigned_short();
      return true;
    case DT_UInt:
      *static_cast<unsigned int*>(p) = r.As_unsigned_int();
      return true;
    case DT_ULong:
      *static_cast<unsigned long*>(p) = r.As_unsigned_long();
      return true;
    case DT_ULongLong:
      *static_cast<unsigned long long*>(p) = r.As_unsigned_long_long();
      return true;
    case DT_StdString:
      *static_cast<std::string*>(p) = r.As_std_string();
      return true;
    case DT_Binary:
      *static_cast<CBinary*>(p) = r.As_CBinary();
      return true;
    case DT_Numeric:
      *static_cast<CNumeric*>(p) = r.As_CNumeric();
      return true;
    case DT_DateTime:
      *static_cast<CDateTime*>(p) = r.As_CDateTime();
      return true;
    default:
      return false;  // const char* members are not written: they own nothing
  }
}

// Types must match exactly and nothing is converted: an int 5 differs from a long long 5, and a
// std::string differs from a const char* value with the same text. Two nulls of one type are equal
// without their storage being read.
bool CValue::operator==(const CValue& o) const {
  if (m_type != o.m_type || IsNull() != o.IsNull()) return false;
  if (IsNull()) return true;
  switch (m_type) {
    case DT_StdString:
    case DT_ConstCharPtr:
      return *m_u.str == *o.m_u.str;
    case DT_Binary:
      return *m_u.bin == *o.m_u.bin;
    case DT_Numeric:
      return *m_u.num == *o.m_u.num;
    case DT_DateTime:
      return *m_u.dt == *o.m_u.dt;
    case DT_Float:
      return m_u.f == o.m_u.f;
    case DT_Double:
      return m_u.d == o.m_u.d;
    case DT_LongDouble:
      return m_u.ld == o.m_u.ld;
    case DT_ULong:
    case DT_ULongLong:
      return AsRef().As_unsigned_long_long() == o.AsRef().As_unsigned_long_long();
    default:
      // The remaining integer types fit into long long without loss. Two untyped values both give
      // 0 here and so compare equal.
      return AsRef().As_long_long() == o.AsRef().As_long_long();
  }
}

// Compares the text form, unlike the overload above, so an int 17 equals "17". A null pointer
// counts as empty text.
bool CValue::operator==(const char* text) const { return As_std_string() == (text ? text : ""); }

}  // namespace refl
