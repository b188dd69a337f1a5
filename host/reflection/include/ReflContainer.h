#pragma once
// refl::CContainerInfor: a sequence container (std::vector of a value type)
// described to the reflection library, so that bulk readers and writers can
// fill or read a column buffer by element index.

#include <string>
#include <vector>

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

  // One descriptor per kind name ("std::vector") and element type per process.
  static const CContainerInfor* RegisterContainer(const char* kind, Enum::DataTypeEnum elem, SizeFunc size,
                                                  ClearFunc clear, GetFunc get, PushFunc push);
  template <class E>
  static const CContainerInfor* RegisterVector();

  const char* GetKind() const { return m_kind.c_str(); }
  Enum::DataTypeEnum GetElementType() const { return m_elem; }
  unsigned long Size(const void* c) const { return m_size(c); }
  void Clear(void* c) const { m_clear(c); }
  void Get(const void* c, unsigned long i, CValue& out) const { m_get(c, i, out); }
  void Push(void* c, const CValue& v) const { m_push(c, v); }

 private:
  CContainerInfor() = default;
  std::string m_kind;
  Enum::DataTypeEnum m_elem = Enum::DT_None;
  SizeFunc m_size = nullptr;
  ClearFunc m_clear = nullptr;
  GetFunc m_get = nullptr;
  PushFunc m_push = nullptr;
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

// A std::vector member of a value type is described as a container.
template <class E>
struct TypeCapture<std::vector<E>> {
  static void Capture(CGnlTypeInfor& d) { d.ChangeTypeTo_Container(*CContainerInfor::RegisterVector<E>()); }
};

}  // namespace refl
