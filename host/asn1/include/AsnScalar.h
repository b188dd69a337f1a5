#pragma once
// AsnScalar: the base of the ASN.1 types that hold one plain value (BOOLEAN,
// INTEGER, ENUMERATED, REAL): the value, its setters and its conversion.
// Each type adds its encoding.

#include "AsnType.h"

template <class Derived, class T>
class AsnScalar : public AsnType {
 public:
  AsnScalar() : m_value() {}
  AsnScalar(T v) : m_value(v) {}  // NOLINT: converts like the value it holds

  void Set(T v) { m_value = v; }
  T Value() const { return m_value; }
  operator T() const { return m_value; }
  Derived& operator=(T v) {
    m_value = v;
    return static_cast<Derived&>(*this);
  }

 protected:
  T m_value;
};
