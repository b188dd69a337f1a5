#pragma once
// refl::CRefrence: a reference to one reflected object: its type descriptor
// and its address. refl::helper::ChangeTypeTo_ClassType binds a reference to
// an object of a described class.

#include "ReflTypeInfor.h"

namespace refl {

class CValue;

class CRefrence {
 public:
  CRefrence() : m_pObj(nullptr) {}
  const CGnlTypeInfor& GetType() const { return m_type; }
  CGnlTypeInfor& GetType() { return m_type; }
  void* GetObject() const { return m_pObj; }
  void SetObject(const void* p) { m_pObj = const_cast<void*>(p); }
  bool IsBound() const { return m_pObj != nullptr; }
  // The class description when bound to a class object, else null.
  const CClassInfor* GetClassInfor() const;
  // Member values by name (see CClassInfor::GetValue / SetValue).
  bool GetValue(const char* name, CValue& out) const;
  bool SetValue(const char* name, const CValue& v) const;

 private:
  CGnlTypeInfor m_type;
  void* m_pObj;
};

namespace helper {
// Binds ref to obj, an object of the class described by ci; returns true.
bool ChangeTypeTo_ClassType(CRefrence& ref, const CClassInfor& ci, const void* obj);
}  // namespace helper

}  // namespace refl
