#pragma once
// AsnInt: INTEGER, 64-bit signed. Decoding also accepts the unsigned 64-bit
// range (kept as its two's-complement bits).

#include "AsnType.h"

namespace refl {
class CGnlTypeInfor;
}

class AsnInt : public AsnType {
 public:
  AsnInt() : m_value(0) {}
  AsnInt(long long v) : m_value(v) {}  // NOLINT: converts like the number it holds
  ~AsnInt() override = default;

  void Set(long long v) { m_value = v; }
  long long Value() const { return m_value; }
  operator long long() const { return m_value; }
  AsnInt& operator=(long long v) {
    m_value = v;
    return *this;
  }

  AsnInt* Clone() const override;
  void BDec(AsnBuf& b, AsnTag implicitTag = 0) override;
  AsnLen BEnc(AsnBuf& b, AsnTag implicitTag = 0) const override;
  void Print(std::ostream& os, unsigned long indent = 0, bool newLine = false) const override;
  const char* typeName() const override;
  // Describes a member of this type (refl::CGnlTypeInfor::CaptureTypeInfor) with
  // the runtime's one basic-type descriptor of "AsnInt".
  static void ReflCaptureType(refl::CGnlTypeInfor& d);

 protected:
  long long m_value;
};

// Content octets of an INTEGER (minimal two's complement).
AsnLen BEncIntContent(AsnBuf& b, long long v);
// Reads len content octets; values beyond 64 bits throw ASN_ERR_VALUE.
long long BDecIntContent(AsnBuf& b, AsnLen len);
