#pragma once
// AsnBool: BOOLEAN, encoded 0xFF / 0x00; any non-zero octet decodes as true.

#include "AsnScalar.h"

namespace refl {
class CGnlTypeInfor;
}

class AsnBool : public AsnScalar<AsnBool, bool> {
 public:
  using AsnScalar::AsnScalar;
  using AsnScalar::operator=;
  ~AsnBool() override = default;

  AsnBool* Clone() const override;
  void BDec(AsnBuf& b, AsnTag implicitTag = 0) override;
  AsnLen BEnc(AsnBuf& b, AsnTag implicitTag = 0) const override;
  void Print(std::ostream& os, unsigned long indent = 0, bool newLine = false) const override;
  const char* typeName() const override;
  // Describes a member of this type (refl::CGnlTypeInfor::CaptureTypeInfor) with
  // the runtime's one basic-type descriptor of "AsnBool".
  static void ReflCaptureType(refl::CGnlTypeInfor& d);
};
