#pragma once
// AsnTinyInt: the small integer, 32-bit signed, coded as an INTEGER. Decoding
// also accepts 0x80000000..0xFFFFFFFF (kept as its 32 bits).

#include "AsnScalar.h"

namespace refl {
class CGnlTypeInfor;
}

class AsnTinyInt : public AsnScalar<AsnTinyInt, int> {
 public:
  using AsnScalar::AsnScalar;
  using AsnScalar::operator=;
  ~AsnTinyInt() override = default;

  AsnTinyInt* Clone() const override;
  void BDec(AsnBuf& b, AsnTag implicitTag = 0) override;
  AsnLen BEnc(AsnBuf& b, AsnTag implicitTag = 0) const override;
  void Print(std::ostream& os, unsigned long indent = 0, bool newLine = false) const override;
  const char* typeName() const override;
  // Describes a member of this type (refl::CGnlTypeInfor::CaptureTypeInfor) with
  // the runtime's one basic-type descriptor of "AsnTinyInt".
  static void ReflCaptureType(refl::CGnlTypeInfor& d);
};
