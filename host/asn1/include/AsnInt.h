#pragma once
// AsnInt: INTEGER, 64-bit signed. Decoding also accepts the unsigned 64-bit
// range (kept as its two's-complement bits).

#include "AsnScalar.h"

namespace refl {
class CGnlTypeInfor;
}

class AsnInt : public AsnScalar<AsnInt, long long> {
 public:
  using AsnScalar::AsnScalar;
  using AsnScalar::operator=;
  ~AsnInt() override = default;

  AsnInt* Clone() const override;
  void BDec(AsnBuf& b, AsnTag implicitTag = 0) override;
  AsnLen BEnc(AsnBuf& b, AsnTag implicitTag = 0) const override;
  void Print(std::ostream& os, unsigned long indent = 0, bool newLine = false) const override;
  const char* typeName() const override;
  // Describes a member of this type (refl::CGnlTypeInfor::CaptureTypeInfor) with
  // the runtime's one basic-type descriptor of "AsnInt".
  static void ReflCaptureType(refl::CGnlTypeInfor& d);
};

// Content octets of an INTEGER (minimal two's complement).
AsnLen BEncIntContent(AsnBuf& b, long long v);
// Reads len content octets; values beyond 64 bits throw ASN_ERR_VALUE.
long long BDecIntContent(AsnBuf& b, AsnLen len);
