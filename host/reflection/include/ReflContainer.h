#pragma once
// refl::CContainerInfor: a sequence container described to the reflection
// library. A std::vector of a value type is read and filled by element index
// through values (bulk readers and writers fill or read a column buffer); a
// std::vector of a described class gives its elements as objects of that
// class (At, Append), to be reached member by member through the class.

#include <string>
#include <vector>

#include "ReflClassInfor.h"
#include "ReflTypeInfor.h"
#include "ReflValue.h"

namespace refl {

class CValue;

class CContainerInfor {
 public:
  typedef unsigned long (*SizeFunc)(const void*);
  typedef void (*ClearFunc)(void*);
  typedef void (*GetFunc)(const void*, unsigned long, CValue&);
  typedef void (*PushFunc)(void*, const CValue&);
  typedef const void* (*AtFunc)(const void*, unsigned long);
  typedef void* (*AppendFunc)(void*);

  // One descriptor per kind name ("std::vector") and element type per process.
  static const CContainerInfor* RegisterContainer(const char* kind, Enum::DataTypeEnum elem, SizeFunc size,
                                                  ClearFunc clear, GetFunc get, PushFunc push);
  template <class E>
  static const CContainerInfor* RegisterVector();
  // One descriptor per kind name and element class per process.
  static const CContainerInfor* RegisterClassContainer(const char* kind, const CClassInfor& elem, SizeFunc size,
                                                       ClearFunc clear, AtFunc at, AppendFunc append);
  template <class E>
  static const CContainerInfor* RegisterClassVector();

  const char* GetKind() const { return m_kind.c_str(); }
  // The elements' data type; DT_None for elements of a class.
  Enum::DataTypeEnum GetElementType() const { return m_elem; }
  // The elements' class; null for elements of a value type.
  const CClassInfor* GetElementClass() const { return m_elemClass; }
  unsigned long Size(const void* c) const { return m_size(c); }
  void Clear(void* c) const { m_clear(c); }
  // Element i as a value (value elements; an element of a class leaves the
  // value as it was); appends a value (value elements; ignored otherwise).
  void Get(const void* c, unsigned long i, CValue& out) const {
    if (m_get != nullptr) m_get(c, i, out);
  }
  void Push(void* c, const CValue& v) const {
    if (m_push != nullptr) m_push(c, v);
  }
  // Element i as an object of the element class (class elements; null
  // otherwise); the index stays below Size. Append adds a default element
  // and gives it (class elements; null otherwise).
  const void* At(const void* c, unsigned long i) const { return m_at != nullptr ? m_at(c, i) : nullptr; }
  void* Append(void* c) const { return m_append != nullptr ? m_append(c) : nullptr; }

 private:
  CContainerInfor() = default;
  std::string m_kind;
  Enum::DataTypeEnum m_elem = Enum::DT_None;
  const CClassInfor* m_elemClass = nullptr;
  SizeFunc m_size = nullptr;
  ClearFunc m_clear = nullptr;
  GetFunc m_get = nullptr;
  PushFunc m_push = nullptr;
  AtFunc m_at = nullptr;
  AppendFunc m_append = nullptr;
};

template <class E>
const CContainerInfor* CContainerInfor::RegisterVector() {
  static const CContainerInfor* s_p = RegisterContainer(
      "std::vector", static_cast<Enum::DataTypeEnum>(DataTypeOf<E>::value),
      [](const void* c) -> unsigned long { return static_cast<const std::vector<E>*>(c)->size(); },
      [](void* c) { static_cast<std::vector<E>*>(c)->clear(); },
      [](const void* c, unsigned long i, CValue& out) { out.ReadFrom((*static_cast<const std::vector<E>*>(c))[i]); },
      [](void* c, const CValue& v) {
        E e{};
        v.WriteTo(static_cast<Enum::DataTypeEnum>(DataTypeOf<E>::value), &e);
        static_cast<std::vector<E>*>(c)->push_back(e);
      });
  return s_p;
}

template <class E>
const CContainerInfor* CContainerInfor::RegisterClassVector() {
  static const CContainerInfor* s_p = RegisterClassContainer(
      "std::vector", CClassInfor::GetClassInforImpl<E>(),
      [](const void* c) -> unsigned long { return static_cast<const std::vector<E>*>(c)->size(); },
      [](void* c) { static_cast<std::vector<E>*>(c)->clear(); },
      [](const void* c, unsigned long i) -> const void* { return &(*static_cast<const std::vector<E>*>(c))[i]; },
      [](void* c) -> void* { return &static_cast<std::vector<E>*>(c)->emplace_back(); });
  return s_p;
}

// A std::vector member is described as a container: of values for a value
// type, of objects of the element's class description otherwise.
template <class E>
struct TypeCapture<std::vector<E>> {
  static void Capture(CGnlTypeInfor& d) {
    if constexpr (DataTypeOf<E>::value != Enum::DT_None) {
      d.ChangeTypeTo_Container(*CContainerInfor::RegisterVector<E>());
    } else {
      d.ChangeTypeTo_Container(*CContainerInfor::RegisterClassVector<E>());
    }
  }
};

}  // namespace refl
