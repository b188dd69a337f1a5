#pragma once
// Words of the description and operation files to their codes: syntaxes,
// access rights and operation kinds. Built once per process, then only read.
#include "FlatMap.h"
#include "MibModel.h"

namespace UFSNMP {

class UfTypeMapping {
 public:
  static UfTypeMapping* Instance();
  virtual ~UfTypeMapping() = default;

  // Exact, case-sensitive lookups; an unknown name gives 255, 1, 255.
  int GetSyntaxTypeByName(const LString& name) const;
  int GetAccessTypeByName(const LString& name) const;
  int GetOperTypeByName(const LString& name) const;

 private:
  UfTypeMapping();
  FlatMap<LString, int, LStringLess> m_syntax;
  FlatMap<LString, int, LStringLess> m_access;
  FlatMap<LString, int, LStringLess> m_oper;
};

}  // namespace UFSNMP
