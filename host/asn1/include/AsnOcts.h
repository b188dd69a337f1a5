#pragma once
// AsnOcts: OCTET STRING (primitive), its bytes held in a refl::CBinary.
// Text goes in with Set(const char*) and comes back with c_str().

#include <string>

#include "AsnType.h"

namespace refl {
class CGnlTypeInfor;
}
#include "ReflBinary.h"

class AsnOcts : public AsnType {
 public:
  AsnOcts() : m_value(0UL) {}
  AsnOcts(const char* text) { Set(text); }  // NOLINT
  AsnOcts(const char* p, size_t len) : m_value(p, len) {}
  AsnOcts(const std::string& s) : m_value(s.data(), s.size()) {}  // NOLINT
  ~AsnOcts() override = default;

  // A NUL-terminated text (null: empty).
  void Set(const char* text);
  void Set(const char* p, size_t len) { m_value.assign(p, len); }
  void Set(const std::string& s) { m_value.assign(s.data(), s.size()); }
  void ReSet(const char* p, size_t len) { m_value.assign(p, len); }
  void ReSet(const AsnOcts& o) { m_value = o.m_value; }
  AsnOcts& operator=(const char* text) {
    Set(text);
    return *this;
  }
  AsnOcts& operator=(const std::string& s) {
    Set(s);
    return *this;
  }

  const char* c_str() const { return m_value.data(); }
  const char* data() const { return m_value.data(); }
  size_t Len() const { return m_value.length(); }
  size_t length() const { return m_value.length(); }
  bool empty() const { return m_value.empty(); }
  std::string str() const { return std::string(m_value.data(), m_value.length()); }
  const refl::CBinary& GetBinary() const { return m_value; }
  refl::CBinary& GetBinary() { return m_value; }

  bool operator==(const AsnOcts& o) const { return m_value == o.m_value; }
  bool operator!=(const AsnOcts& o) const { return !(m_value == o.m_value); }

  AsnOcts* Clone() const override;
  void BDec(AsnBuf& b, AsnTag implicitTag = 0) override;
  AsnLen BEnc(AsnBuf& b, AsnTag implicitTag = 0) const override;
  // '6869'H -- "hi" (bytes outside printable ASCII shown as '.')
  void Print(std::ostream& os, unsigned long indent = 0, bool newLine = false) const override;
  const char* typeName() const override;
  // Describes a member of this type (refl::CGnlTypeInfor::CaptureTypeInfor) with
  // the runtime's one basic-type descriptor of "AsnOcts".
  static void ReflCaptureType(refl::CGnlTypeInfor& d);

 private:
  refl::CBinary m_value;
};
