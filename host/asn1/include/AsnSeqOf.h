#pragma once
// AsnSeqOf<T>: the list template message schemas derive their list classes
// from. Its Clone gives a plain AsnSeqOf<T> and its typeName is "AsnSeqOf<T>"
// whatever T is; a list class of the full kind overrides both.

#include "AsnList.h"

template <class T>
class AsnSeqOf : public AsnList<T> {
 public:
  AsnSeqOf() = default;
  AsnSeqOf(const AsnSeqOf& o) : AsnList<T>(o) {}
  AsnSeqOf& operator=(const AsnSeqOf& o) {
    this->CopyListFrom(o);
    return *this;
  }
  ~AsnSeqOf() override {}

  AsnType* Clone() const override { return new AsnSeqOf<T>(*this); }
  const char* typeName() const override { return "AsnSeqOf<T>"; }
};
