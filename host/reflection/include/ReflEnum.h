#pragma once
// Enumerations shared by every reflection description: member access and the
// data-type codes that values, members and columns carry.

namespace refl {
namespace Enum {

enum AccessSpecifierEnum { Access_Public = 0, Access_Protected = 1, Access_Private = 2 };

// The code of a value's type; stored in the first byte of a value.
enum DataTypeEnum {
  DT_None = 0,
  DT_Bool = 11,
  DT_Char = 12,
  DT_Short = 13,
  DT_Int = 14,
  DT_Long = 15,
  DT_LongLong = 16,
  DT_Float = 17,
  DT_Double = 18,
  DT_LongDouble = 19,
  DT_UChar = 22,
  DT_UShort = 23,
  DT_UInt = 24,
  DT_ULong = 25,
  DT_ULongLong = 26,
  DT_StdString = 41,
  DT_ConstCharPtr = 42,
  DT_Binary = 45,
  DT_Numeric = 47,
  DT_DateTime = 52
};

// True for the codes a CValue can hold.
bool IsKnownDataType(int code);
// Short name of a code, e.g. "int", "std::string"; "unknown" otherwise.
const char* DataTypeName(int code);

}  // namespace Enum
}  // namespace refl
