#pragma once
// The table of every message and list class of the schemas as the schema
// files declare them (written at build time by asntable.py).

#include <cstddef>
#include <type_traits>

class AsnType;

namespace schematable {

enum Holding : unsigned char { kHoldValue = 0, kHoldNonNull = 0x12, kHoldMayNull = 0x19 };

// One declared field. kind: 'b' basic type (code 2 INTEGER, 40 small integer,
// 1 BOOLEAN, 4 OCTET STRING, 9 REAL, 10 ENUMERATED with typeName its
// qualified name), 's' message (typeName: its short class name),
// 'l' list (typeName: its qualified name, code 41).
struct FieldRow {
  const char* name;
  short index;
  char kind;
  unsigned code;
  const char* typeName;  // for 'b': the registered name of an enumeration or subtype, else null
  unsigned char holding;
  bool required = false;  // held may-be-empty but mandatory on the wire
  bool secret = false;    // a credential, printed masked
};

struct ClassRow {
  const char* qname;
  const char* name;
  const char* file;  // the schema file (one generated source) it comes from
  const char* ns;
  unsigned long size;
  AsnType* (*create)();
  void (*reflDestroy)(void*);
  const FieldRow* fields;
  size_t fieldCount;
  void (*selfAssign)(AsnType*);
};

// One list class. elemKind 'b' (elemCode as above), 's' (elemName) or 'c'
// (a CHOICE, elemName).
struct ListRow {
  const char* qname;
  const char* name;
  const char* file;
  bool full;
  AsnType* (*create)();
  AsnType* (*append)(AsnType*);
  char elemKind;
  unsigned elemCode;
  const char* elemName;
  bool message = false;        // marked as only ever a whole message
  bool reflCallbacks = false;  // the class has ReflCreate and ReflDestroy
};

// Whether class T declares the reflection create and destroy callbacks.
template <typename T, typename = void>
struct HasReflCallbacks : std::false_type {};
template <typename T>
struct HasReflCallbacks<T, std::void_t<decltype(&T::ReflCreate), decltype(&T::ReflDestroy)>> : std::true_type {};

// One CHOICE class with its alternatives (held as may-be-empty pointers).
struct ChoiceRow {
  const char* qname;
  const char* name;
  const char* file;
  AsnType* (*create)();
  const FieldRow* alternatives;
  size_t count;
};

extern const ClassRow kClasses[];
extern const size_t kClassCount;
extern const ListRow kLists[];
extern const size_t kListCount;
extern const ChoiceRow kChoices[];
extern const size_t kChoiceCount;

}  // namespace schematable
