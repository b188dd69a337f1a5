#pragma once
// AsnEnum: ENUMERATED. Named enumerated types derive from it and add their
// named values as constants.

#include "AsnScalar.h"

namespace refl {
class CGnlTypeInfor;
}

class AsnEnum : public AsnScalar<AsnEnum, long long> {
 public:
  using AsnScalar::AsnScalar;
  using AsnScalar::operator=;
  ~AsnEnum() override = default;

  AsnEnum* Clone() const override;
  void BDec(AsnBuf& b, AsnTag implicitTag = 0) override;
  AsnLen BEnc(AsnBuf& b, AsnTag implicitTag = 0) const override;
  void Print(std::ostream& os, unsigned long indent = 0, bool newLine = false) const override;
  const char* typeName() const override;
  // Describes a member of this type (refl::CGnlTypeInfor::CaptureTypeInfor) with
  // the runtime's one basic-type descriptor of "AsnEnum".
  static void ReflCaptureType(refl::CGnlTypeInfor& d);
};
