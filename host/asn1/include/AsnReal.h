#pragma once
// AsnReal: REAL held as a double. Encodes finite values in binary form
// (base 2), zero as empty content and the special values as their one-octet
// forms; decodes binary (bases 2, 8, 16) and decimal forms.

#include "AsnScalar.h"

namespace refl {
class CGnlTypeInfor;
}

class AsnReal : public AsnScalar<AsnReal, double> {
 public:
  using AsnScalar::AsnScalar;
  using AsnScalar::operator=;
  ~AsnReal() override;

  AsnReal* Clone() const override;
  void BDec(AsnBuf& b, AsnTag implicitTag = 0) override;
  AsnLen BEnc(AsnBuf& b, AsnTag implicitTag = 0) const override;
  void Print(std::ostream& os, unsigned long indent = 0, bool newLine = false) const override;
  const char* typeName() const override;
  // Describes a member of this type (refl::CGnlTypeInfor::CaptureTypeInfor) with
  // the runtime's one basic-type descriptor of "AsnReal".
  static void ReflCaptureType(refl::CGnlTypeInfor& d);
};
