#pragma once
// What generated message classes use to describe themselves: a per-class
// table of field definitions that RegisterAsnFields turns into attributes of
// the class description, and the per-module descriptors of the basic types.
//
// For each field, in declaration order, RegisterAsnFields calls
// AddAttribInfor(access, offset, name, index) and fills the returned type
// descriptor: a basic type points at the module's one cached descriptor of
// that type (built on first need), a message class at its description, a list
// becomes the custom type (qualified name, size, create, destroy, 41); then
// the holding bits are set (0x12 owning pointer, 0x19 may be empty, 0x40
// mandatory although may be empty, 0x80 a credential).

#include <cstddef>

#include "ReflEnum.h"
#include "ReflTypeInfor.h"

namespace refl {
class CClassInfor;
}

namespace asnrt {

// A basic type as one module describes it: name, size, create and destroy,
// the data-type code of its base and its type code (2 INTEGER, 40 small
// integer, 1 BOOLEAN, 4 OCTET STRING, 9 REAL, 10 ENUMERATED, 5 NULL), and
// the module's cache pointer for its descriptor.
struct BasicTypeDef {
  const char* name;
  unsigned long size;
  refl::ReflCreateFunc create;
  refl::ReflDestroyFunc destroy;
  refl::Enum::DataTypeEnum baseDataType;
  unsigned int typeCode;
  refl::CCustomBasicTypeInfor** cache;
};

// A list type: its qualified name, size, create and destroy callbacks.
struct ListTypeDef {
  const char* qualifiedName;
  unsigned long size;
  refl::ReflCreateFunc create;
  refl::ReflDestroyFunc destroy;
};

enum FieldHolding : unsigned char {
  HOLD_VALUE = 0,
  HOLD_NONNULL = 0x12,
  HOLD_MAYNULL = 0x19,
  HOLD_MAYNULL_REQUIRED = 0x19 | 0x40,  // may be empty but mandatory on the wire
  HOLD_SECRET = 0x80                    // added to any of the above: a credential, printed masked
};

// One field: exactly one of basic, cls and list is set.
struct FieldDef {
  unsigned short offset;
  const char* name;
  short index;
  unsigned char holding;
  const BasicTypeDef* basic;
  const refl::CClassInfor& (*cls)();
  const ListTypeDef* list;
};

void RegisterAsnFields(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum access, const FieldDef* fields,
                       size_t count);

// The alternatives of a CHOICE class (each held as may-be-empty pointer at
// the offset of its one value pointer), then the pseudo-field "NoChoice" at
// the offset of choiceId, which carries no value and stands for -1.
void RegisterAsnChoice(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum access, const FieldDef* fields,
                       size_t count, size_t choiceIdOffset);

// Points d at the descriptor of bt, building it into bt.cache on first need.
void CaptureBasicType(refl::CGnlTypeInfor& d, const BasicTypeDef& bt);

// Create and destroy callbacks of the runtime's basic types.
void* CreateAsnInt();
void* CreateAsnTinyInt();
void* CreateAsnBool();
void* CreateAsnOcts();
void* CreateAsnReal();
void* CreateAsnNull();
void* CreateAsnEnum();
// Deletes an AsnType through its virtual destructor; null does nothing.
void DestroyAsnType(void* p);

}  // namespace asnrt
