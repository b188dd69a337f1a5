#pragma once
// AsnEnum: ENUMERATED. Named enumerated types derive from it and add their
// named values as constants.

#include "AsnType.h"

namespace refl {
class CGnlTypeInfor;
}

class AsnEnum : public AsnType {
 public:
  AsnEnum() : m_value(0) {}
  AsnEnum(long long v) : m_value(v) {}  // NOLINT
  ~AsnEnum() override = default;

  void Set(long long v) { m_value = v; }
  long long Value() const { return m_value; }
  operator long long() const { return m_value; }
  AsnEnum& operator=(long long v) {
    m_value = v;
    return *this;
  }

  AsnEnum* Clone() const override;
  void BDec(AsnBuf& b, AsnTag implicitTag = 0) override;
  AsnLen BEnc(AsnBuf& b, AsnTag implicitTag = 0) const override;
  void Print(std::ostream& os, unsigned long indent = 0, bool newLine = false) const override;
  const char* typeName() const override;
  // Describes a member of this type (refl::CGnlTypeInfor::CaptureTypeInfor) with
  // the runtime's one basic-type descriptor of "AsnEnum".
  static void ReflCaptureType(refl::CGnlTypeInfor& d);

 protected:
  long long m_value;
};
