#pragma once
// AsnTinyInt: the small integer, 32-bit signed, coded as an INTEGER. Decoding
// also accepts 0x80000000..0xFFFFFFFF (kept as its 32 bits).

#include "AsnType.h"

namespace refl {
class CGnlTypeInfor;
}

class AsnTinyInt : public AsnType {
 public:
  AsnTinyInt() : m_value(0) {}
  AsnTinyInt(int v) : m_value(v) {}  // NOLINT
  ~AsnTinyInt() override = default;

  void Set(int v) { m_value = v; }
  int Value() const { return m_value; }
  operator int() const { return m_value; }
  AsnTinyInt& operator=(int v) {
    m_value = v;
    return *this;
  }

  AsnTinyInt* Clone() const override;
  void BDec(AsnBuf& b, AsnTag implicitTag = 0) override;
  AsnLen BEnc(AsnBuf& b, AsnTag implicitTag = 0) const override;
  void Print(std::ostream& os, unsigned long indent = 0, bool newLine = false) const override;
  const char* typeName() const override;
  // Describes a member of this type (refl::CGnlTypeInfor::CaptureTypeInfor) with
  // the runtime's one basic-type descriptor of "AsnTinyInt".
  static void ReflCaptureType(refl::CGnlTypeInfor& d);

 private:
  int m_value;
};
