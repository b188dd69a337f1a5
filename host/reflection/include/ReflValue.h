#pragma once
// refl::CValue: one value of a basic type, a string, a binary block, a numeric
// or a date-time, with its type code (refl::Enum::DataTypeEnum) and a null
// flag; refl::CStdBasicTypeConstRefrence: a read-only view of such a value or
// of a typed member, with the conversions between all value types.

#include <ctime>
#include <string>

#include "ReflBinary.h"
#include "ReflDateTime.h"
#include "ReflEnum.h"
#include "ReflNumeric.h"

namespace refl {

class CValue;

// A typed pointer to a value of type code dt. The As_ conversions never fail:
// text that is not a number converts to 0, a null or empty view to 0 or "".
class CStdBasicTypeConstRefrence {
 public:
  CStdBasicTypeConstRefrence() : m_type(Enum::DT_None), m_p(nullptr) {}
  CStdBasicTypeConstRefrence(Enum::DataTypeEnum dt, const void* p) : m_type(dt), m_p(p) {}
  explicit CStdBasicTypeConstRefrence(const CValue& v);

  Enum::DataTypeEnum GetDataType() const { return m_type; }
  bool IsEmpty() const { return m_p == nullptr || m_type == Enum::DT_None; }

  bool As_bool() const { return As_long_long() != 0 || (IsFloating() && As_long_double() != 0); }
  char As_char() const { return static_cast<char>(As_long_long()); }
  unsigned char As_unsigned_char() const { return static_cast<unsigned char>(As_unsigned_long_long()); }
  short As_short() const { return static_cast<short>(As_long_long()); }
  unsigned short As_unsigned_short() const { return static_cast<unsigned short>(As_unsigned_long_long()); }
  int As_int() const { return static_cast<int>(As_long_long()); }
  unsigned int As_unsigned_int() const { return static_cast<unsigned int>(As_unsigned_long_long()); }
  long As_long() const { return static_cast<long>(As_long_long()); }
  unsigned long As_unsigned_long() const { return static_cast<unsigned long>(As_unsigned_long_long()); }
  long long As_long_long() const;
  unsigned long long As_unsigned_long_long() const;
  float As_float() const { return static_cast<float>(As_double()); }
  double As_double() const { return static_cast<double>(As_long_double()); }
  long double As_long_double() const;
  std::string As_std_string() const;
  // Stored text for string values; "" for other types.
  const char* As_const_char_ptr() const;
  CBinary As_CBinary() const;
  CNumeric As_CNumeric() const;
  CDateTime As_CDateTime() const;
  time_t As_time_t() const { return As_CDateTime().As_time_t(); }

 private:
  bool IsFloating() const;
  Enum::DataTypeEnum m_type;
  const void* m_p;
};

class CValue {
 public:
  CValue();
  CValue(const CValue& other);
  CValue(CValue&& other) noexcept;
  CValue& operator=(const CValue& other);
  CValue& operator=(CValue&& other) noexcept;
  ~CValue();

  template <class T>
  explicit CValue(const T& v) : CValue() {
    ReadFrom(v);
  }
  explicit CValue(const char* v) : CValue() { ReadFrom(v); }

  void ReadFrom(bool v);
  void ReadFrom(char v);
  void ReadFrom(unsigned char v);
  void ReadFrom(short v);
  void ReadFrom(unsigned short v);
  void ReadFrom(int v);
  void ReadFrom(unsigned int v);
  void ReadFrom(long v);
  void ReadFrom(unsigned long v);
  void ReadFrom(long long v);
  void ReadFrom(unsigned long long v);
  void ReadFrom(float v);
  void ReadFrom(double v);
  void ReadFrom(long double v);
  void ReadFrom(const std::string& v);
  // Kept as a copy of the text, with type code 42.
  void ReadFrom(const char* v);
  void ReadFrom(const CBinary& v);
  void ReadFrom(const CNumeric& v);
  void ReadFrom(const CDateTime& v);
  // Reads a value of type code dt from p (a member of that type).
  void ReadFrom(Enum::DataTypeEnum dt, const void* p);
  // Writes this value, converted, into p, a variable of type code dt.
  // False when dt is not a value type.
  bool WriteTo(Enum::DataTypeEnum dt, void* p) const;

  Enum::DataTypeEnum GetDataType() const { return static_cast<Enum::DataTypeEnum>(m_type); }
  // Null when empty (type 0) or marked null.
  bool IsNull() const { return m_type == 0 || m_null; }
  // Keeps the type, marks the value null.
  void SetNull();
  // Back to the empty value (type 0), releasing owned storage.
  void Reset();

  CStdBasicTypeConstRefrence AsRef() const;
  int As_int() const { return AsRef().As_int(); }
  long long As_long_long() const { return AsRef().As_long_long(); }
  unsigned long long As_unsigned_long_long() const { return AsRef().As_unsigned_long_long(); }
  double As_double() const { return AsRef().As_double(); }
  float As_float() const { return AsRef().As_float(); }
  bool As_bool() const { return AsRef().As_bool(); }
  std::string As_std_string() const { return AsRef().As_std_string(); }
  const char* As_const_char_ptr() const { return AsRef().As_const_char_ptr(); }
  CBinary As_CBinary() const { return AsRef().As_CBinary(); }
  CNumeric As_CNumeric() const { return AsRef().As_CNumeric(); }
  CDateTime As_CDateTime() const { return AsRef().As_CDateTime(); }

  // Same type, same null state and same value.
  bool operator==(const CValue& other) const;
  bool operator!=(const CValue& other) const { return !(*this == other); }
  // Compares the text form with text.
  bool operator==(const char* text) const;
  bool operator!=(const char* text) const { return !(*this == text); }

  // Address of the stored value (for CStdBasicTypeConstRefrence).
  const void* RawPointer() const;

 private:
  void Release();
  void CopyFrom(const CValue& other);

  unsigned char m_type;
  bool m_null;
  union {
    bool b;
    long long i;
    unsigned long long u;
    float f;
    double d;
    long double ld;
    char c;
    unsigned char uc;
    short s;
    unsigned short us;
    int n;
    unsigned int un;
    long l;
    unsigned long ul;
    std::string* str;
    CBinary* bin;
    CNumeric* num;
    CDateTime* dt;
  } m_u;
};

}  // namespace refl
