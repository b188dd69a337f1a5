#pragma once
// refl::CClassInfor: the description of a reflected class (a message class or
// a plain record): its name, size, create and destroy callbacks and its
// attributes in declaration order, each with access, member offset, name,
// optional index (-1: none) and type descriptor.
//
// A class is described once per process, on first use:
//     const refl::CClassInfor& ci = refl::CClassInfor::GetClassInforImpl<T>();
// which calls T::ReflInitClassInfor(slot) the first time. That function calls
// InitClassInfor(slot, "T", sizeof(T), create, destroy, register); the
// library stores the description in the slot and calls register to add the
// attributes.
//
// A plain record:
//     struct Row { int cID; std::string cName;
//       static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot) {
//         return refl::CClassInfor::InitClassInfor(slot, "Row", sizeof(Row),
//             refl::ReflCreateOf<Row>, refl::ReflDestroyOf<Row>, &Register); }
//       static void Register(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
//         REFL_FIELD(ci, a, Row, cID); REFL_FIELD(ci, a, Row, cName); } };

#include <cstddef>
#include <string>
#include <typeinfo>
#include <vector>

#include "ReflTypeInfor.h"

namespace refl {

class CValue;

class CAttribInfor {
 public:
  CAttribInfor(Enum::AccessSpecifierEnum access, unsigned short offset, const char* name, short index)
      : m_access(access), m_offset(offset), m_index(index), m_name(name ? name : "") {}
  Enum::AccessSpecifierEnum GetAccess() const { return m_access; }
  unsigned short GetOffset() const { return m_offset; }
  // The registered optional index (tag number); -1 for none.
  short GetIndex() const { return m_index; }
  const char* GetName() const { return m_name.c_str(); }
  const CGnlTypeInfor& GetType() const { return m_type; }
  CGnlTypeInfor& GetType() { return m_type; }

  // Address of the member inside obj.
  void* MemberOf(void* obj) const { return static_cast<char*>(obj) + m_offset; }
  const void* MemberOf(const void* obj) const { return static_cast<const char*>(obj) + m_offset; }

 private:
  Enum::AccessSpecifierEnum m_access;
  unsigned short m_offset;
  short m_index;
  std::string m_name;
  CGnlTypeInfor m_type;
};

class CClassInfor {
 public:
  typedef void (*RegisterFunc)(CClassInfor&, Enum::AccessSpecifierEnum);

  // Builds the description into slot unless slot already holds one, calls
  // reg to add the attributes, and returns it. Thread-safe; a class that
  // reaches itself through its members sees its own description while it is
  // being built.
  static CClassInfor* InitClassInfor(CClassInfor*& slot, const char* name, unsigned long size, ReflCreateFunc create,
                                     ReflDestroyFunc destroy, RegisterFunc reg);

  // The one description of T for the whole process. Modules that each carry
  // a copy of this slot (a program does not share its symbols with the
  // libraries it loads) find the description by T's type name.
  template <class T>
  static const CClassInfor& GetClassInforImpl() {
    static CClassInfor* s_pClassInfor = nullptr;
    CClassInfor* p = __atomic_load_n(&s_pClassInfor, __ATOMIC_ACQUIRE);
    return p ? *p : *InitShared(typeid(T).name(), s_pClassInfor, &T::ReflInitClassInfor);
  }
  // Fills slot with the description registered under typeKey, or builds it
  // with init and registers it.
  static CClassInfor* InitShared(const char* typeKey, CClassInfor*& slot, CClassInfor* (*init)(CClassInfor*&));

  // Appends one attribute and returns its type descriptor to be filled.
  CGnlTypeInfor& AddAttribInfor(Enum::AccessSpecifierEnum access, unsigned short offset, const char* name, short index);

  const char* GetName() const { return m_name.c_str(); }
  unsigned long GetSize() const { return m_size; }
  ReflCreateFunc GetCreate() const { return m_create; }
  ReflDestroyFunc GetDestroy() const { return m_destroy; }
  size_t GetAttribCount() const { return m_attribs.size(); }
  const CAttribInfor& GetAttrib(size_t i) const { return *m_attribs[i]; }
  // The attribute registered under name, or null.
  const CAttribInfor* FindAttrib(const char* name) const;
  int FindAttribIndex(const char* name) const;

  void* CreateObject() const { return m_create ? m_create() : nullptr; }
  void DestroyObject(void* p) const {
    if (m_destroy && p) m_destroy(p);
  }

  // Reads / writes the value member name of obj (a basic-type member, by value
  // or behind a pointer; an empty pointer reads as a null value). False when
  // there is no such member or it has no value type.
  bool GetValue(const void* obj, const char* name, CValue& out) const;
  bool SetValue(void* obj, const char* name, const CValue& v) const;
  static bool GetAttribValue(const void* obj, const CAttribInfor& a, CValue& out);
  static bool SetAttribValue(void* obj, const CAttribInfor& a, const CValue& v);

  // Number of descriptions built in this process so far.
  static unsigned long GetBuiltCount();

  // One slot for a form derived from the description by a coder (the ASN.1
  // runtime keeps its coding plan there). SetCodecCache stores value when the
  // slot still holds expected; what is stored is never freed.
  void* GetCodecCache() const { return __atomic_load_n(&m_pCodecCache, __ATOMIC_ACQUIRE); }
  bool SetCodecCache(void* expected, void* value) const {
    return __atomic_compare_exchange_n(&m_pCodecCache, &expected, value, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
  }

 private:
  CClassInfor() = default;
  std::string m_name;
  unsigned long m_size = 0;
  ReflCreateFunc m_create = nullptr;
  ReflDestroyFunc m_destroy = nullptr;
  std::vector<CAttribInfor*> m_attribs;  // owned; descriptions live for the process
  mutable void* m_pCodecCache = nullptr;
};

template <class T>
void* ReflCreateOf() {
  return new T();
}
template <class T>
void ReflDestroyOf(void* p) {
  delete static_cast<T*>(p);
}

template <class T, class E>
void TypeCapture<T, E>::Capture(CGnlTypeInfor& d) {
  if constexpr (DataTypeOf<T>::value != Enum::DT_None) {
    d.ChangeTypeTo_BasicType(static_cast<Enum::DataTypeEnum>(DataTypeOf<T>::value));
  } else if constexpr (detail::HasCaptureHook<T>::value) {
    T::ReflCaptureType(d);
  } else {
    d.ChangeTypeTo_ClassType(CClassInfor::GetClassInforImpl<T>());
  }
}

template <class T>
CGnlTypeInfor& CGnlTypeInfor::CaptureTypeInfor() {
  TypeCapture<T>::Capture(*this);
  return *this;
}

}  // namespace refl

// Registers member m of class C under its own name, without optional index.
#define REFL_FIELD(ci, access, C, m) \
  (ci).AddAttribInfor((access), static_cast<unsigned short>(offsetof(C, m)), #m, -1).CaptureTypeInfor<decltype(C::m)>()
// The same under an explicit name (a column name that differs from the member).
#define REFL_FIELD_NAMED(ci, access, C, m, name)                                         \
  (ci).AddAttribInfor((access), static_cast<unsigned short>(offsetof(C, m)), (name), -1) \
      .CaptureTypeInfor<decltype(C::m)>()
