#pragma once
// AsnNull: NULL (no content).

#include "AsnType.h"

namespace refl {
class CGnlTypeInfor;
}

class AsnNull : public AsnType {
 public:
  ~AsnNull() override;
  AsnNull* Clone() const override;
  void BDec(AsnBuf& b, AsnTag implicitTag = 0) override;
  AsnLen BEnc(AsnBuf& b, AsnTag implicitTag = 0) const override;
  void Print(std::ostream& os, unsigned long indent = 0, bool newLine = false) const override;
  const char* typeName() const override;
  // Describes a member of this type (refl::CGnlTypeInfor::CaptureTypeInfor) with
  // the runtime's one basic-type descriptor of "AsnNull".
  static void ReflCaptureType(refl::CGnlTypeInfor& d);
};
