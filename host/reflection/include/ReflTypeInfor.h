#pragma once
// Type descriptors of reflected members.
//
// A refl::CGnlTypeInfor is the type part of one member: its first byte is the
// kind of type, the low six bits of its second byte say how the member holds
// its value (by value, owning pointer never empty 0x12, owning pointer that
// may be empty 0x19), and a pointer leads to the class description, the
// custom basic type or the custom type.

#include <string>
#include <type_traits>

#include "ReflEnum.h"

namespace refl {

class CClassInfor;
class CBinary;
class CNumeric;
class CDateTime;

typedef void* (*ReflCreateFunc)();
typedef void (*ReflDestroyFunc)(void*);

// A type that is not a C++ basic type but is treated as one (each ASN.1
// primitive type): a name, size, create and destroy callbacks, the data-type
// code of its value and a type code (the ASN.1 universal tag number, or 40
// for the small integer). Described once and kept for the process.
class CCustomBasicTypeInfor {
 public:
  // Builds a descriptor into cache unless cache already holds one; returns it.
  static CCustomBasicTypeInfor* InitCustomAnyBasicTypeInfor(CCustomBasicTypeInfor*& cache, const char* name,
                                                            unsigned long size, ReflCreateFunc create,
                                                            ReflDestroyFunc destroy, const class CGnlTypeInfor& base,
                                                            unsigned int typeCode);
  const char* GetName() const { return m_name.c_str(); }
  unsigned long GetSize() const { return m_size; }
  ReflCreateFunc GetCreate() const { return m_create; }
  ReflDestroyFunc GetDestroy() const { return m_destroy; }
  Enum::DataTypeEnum GetBaseDataType() const { return m_baseType; }
  unsigned int GetTypeCode() const { return m_typeCode; }

 private:
  CCustomBasicTypeInfor() = default;
  std::string m_name;
  unsigned long m_size = 0;
  ReflCreateFunc m_create = nullptr;
  ReflDestroyFunc m_destroy = nullptr;
  Enum::DataTypeEnum m_baseType = Enum::DT_None;
  unsigned int m_typeCode = 0;
};

// A named custom type (every list type: code 41). One descriptor per name and
// process.
class CCustomTypeInfor {
 public:
  // The descriptor registered under name, made on first use.
  static const CCustomTypeInfor* Intern(const char* name, unsigned long size, ReflCreateFunc create,
                                        ReflDestroyFunc destroy, unsigned int code);
  const char* GetName() const { return m_name.c_str(); }
  unsigned long GetSize() const { return m_size; }
  ReflCreateFunc GetCreate() const { return m_create; }
  ReflDestroyFunc GetDestroy() const { return m_destroy; }
  unsigned int GetCode() const { return m_code; }

 private:
  CCustomTypeInfor() = default;
  std::string m_name;
  unsigned long m_size = 0;
  ReflCreateFunc m_create = nullptr;
  ReflDestroyFunc m_destroy = nullptr;
  unsigned int m_code = 0;
};

class CContainerInfor;

class CGnlTypeInfor {
 public:
  enum TypeKind : unsigned char {
    Kind_None = 0,
    Kind_Class = 1,
    Kind_Basic = 2,
    Kind_Custom = 3,
    Kind_Container = 4,
    Kind_CustomBasic = 0x70
  };
  enum Holding : unsigned char { Hold_Value = 0, Hold_NonNullPointer = 0x12, Hold_MayNullPointer = 0x19 };

  CGnlTypeInfor();
  // A basic type of data-type code dt.
  explicit CGnlTypeInfor(Enum::DataTypeEnum dt);
  ~CGnlTypeInfor();

  TypeKind GetKind() const { return static_cast<TypeKind>(m_kind); }
  unsigned char GetHolding() const { return m_holding & 0x3F; }
  // Replaces the low six bits of the holding byte; the upper two stay.
  void SetHolding(unsigned char h) { m_holding = static_cast<unsigned char>((m_holding & 0xC0) | (h & 0x3F)); }
  unsigned char GetHoldingByte() const { return m_holding; }
  bool IsPointer() const { return GetHolding() == Hold_NonNullPointer || GetHolding() == Hold_MayNullPointer; }
  bool MayBeNull() const { return GetHolding() == Hold_MayNullPointer; }
  // Marks a may-be-empty member that is nevertheless mandatory (one of the
  // upper bits of the holding byte; SetHolding keeps it).
  void SetRequired(bool on) { m_holding = static_cast<unsigned char>(on ? (m_holding | 0x40) : (m_holding & ~0x40)); }
  bool IsRequired() const { return (m_holding & 0x40) != 0; }
  // Marks a member that holds a credential: printed and traced masked (the
  // other upper bit of the holding byte; SetHolding keeps it).
  void SetSecret(bool on) { m_holding = static_cast<unsigned char>(on ? (m_holding | 0x80) : (m_holding & ~0x80)); }
  bool IsSecret() const { return (m_holding & 0x80) != 0; }

  // Data-type code of a basic type, or the base data type of a custom basic type.
  Enum::DataTypeEnum GetDataType() const { return static_cast<Enum::DataTypeEnum>(m_dataType); }
  const CClassInfor* GetClassInfor() const;
  const CCustomBasicTypeInfor* GetCustomBasicType() const;
  const CCustomTypeInfor* GetCustomType() const;
  const CContainerInfor* GetContainer() const;
  // Type code of a custom basic type or custom type; 0 otherwise.
  unsigned int GetTypeCode() const { return m_code; }
  // The type's name: class name, custom type name or data-type name.
  const char* GetTypeName() const;

  void ChangeTypeTo_BasicType(Enum::DataTypeEnum dt);
  void ChangeTypeTo_ClassType(const CClassInfor& ci);
  void ChangeTypeTo_CustomBasicType(const CCustomBasicTypeInfor& bt);
  void ChangeTypeTo_CustomType(const char* name, unsigned long size, ReflCreateFunc create, ReflDestroyFunc destroy,
                               unsigned int code);
  void ChangeTypeTo_Container(const CContainerInfor& ci);

  // Creates / destroys one object of the described type (null when the type
  // has no create callback).
  void* CreateObject() const;
  void DestroyObject(void* p) const;

  // Fills this descriptor for a member declared as T (see TypeCapture).
  template <class T>
  CGnlTypeInfor& CaptureTypeInfor();

 private:
  unsigned char m_kind;
  unsigned char m_holding;
  unsigned short m_dataType;
  unsigned int m_code;
  const void* m_pType;
};

// Data-type code of a C++ value type; DT_None for other types.
template <class T>
struct DataTypeOf : std::integral_constant<int, Enum::DT_None> {};
#define REFL_DATATYPE_OF(T, code) \
  template <>                     \
  struct DataTypeOf<T> : std::integral_constant<int, Enum::code> {}
REFL_DATATYPE_OF(bool, DT_Bool);
REFL_DATATYPE_OF(char, DT_Char);
REFL_DATATYPE_OF(short, DT_Short);
REFL_DATATYPE_OF(int, DT_Int);
REFL_DATATYPE_OF(long, DT_Long);
REFL_DATATYPE_OF(long long, DT_LongLong);
REFL_DATATYPE_OF(float, DT_Float);
REFL_DATATYPE_OF(double, DT_Double);
REFL_DATATYPE_OF(long double, DT_LongDouble);
REFL_DATATYPE_OF(unsigned char, DT_UChar);
REFL_DATATYPE_OF(unsigned short, DT_UShort);
REFL_DATATYPE_OF(unsigned int, DT_UInt);
REFL_DATATYPE_OF(unsigned long, DT_ULong);
REFL_DATATYPE_OF(unsigned long long, DT_ULongLong);
REFL_DATATYPE_OF(std::string, DT_StdString);
REFL_DATATYPE_OF(CBinary, DT_Binary);
REFL_DATATYPE_OF(CNumeric, DT_Numeric);
REFL_DATATYPE_OF(CDateTime, DT_DateTime);
#undef REFL_DATATYPE_OF

namespace detail {
template <class T, class = void>
struct HasCaptureHook : std::false_type {};
template <class T>
struct HasCaptureHook<T, std::void_t<decltype(T::ReflCaptureType(std::declval<CGnlTypeInfor&>()))>> : std::true_type {};
}  // namespace detail

// How a member type is described:
//  - a value type (DataTypeOf): a basic type of that code;
//  - a type with a static ReflCaptureType(CGnlTypeInfor&): whatever that does;
//  - any other class: a class type pointing at CClassInfor::GetClassInforImpl<T>().
// NonNullPointer / MayNullPointer specialise it (ReflPointer.h).
template <class T, class = void>
struct TypeCapture {
  static void Capture(CGnlTypeInfor& d);
};

}  // namespace refl
