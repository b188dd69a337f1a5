#pragma once
// One variable binding: an oid and its value (or an exception).
#include <memory>

#include "snmp_pp/address.h"
#include "snmp_pp/integer.h"
#include "snmp_pp/octet.h"
#include "snmp_pp/oid.h"

class Vb {
 public:
  Vb() = default;
  explicit Vb(const Oid& oid) : m_oid(oid) {}
  Vb(const Vb& o) { *this = o; }
  Vb& operator=(const Vb& o);

  void set_oid(const Oid& oid) { m_oid = oid; }
  void get_oid(Oid& oid) const { oid = m_oid; }
  const Oid& get_oid() const { return m_oid; }
  void set_value(const SnmpSyntax& value) {
    m_value.reset(value.clone());
    m_syntax = value.get_syntax();
  }
  void set_null() {
    m_value.reset();
    m_syntax = sNMP_SYNTAX_NULL;
  }
  // An exception answered for the binding (noSuchObject, noSuchInstance,
  // endOfMibView).
  void set_exception(int syntax) {
    m_value.reset();
    m_syntax = syntax;
  }

  int get_syntax() const { return m_syntax; }
  // The value's syntax when it is an exception (128..130), else 0.
  int get_exception_status() const { return m_syntax >= 0x80 && m_syntax <= 0x82 ? m_syntax : 0; }
  const SnmpSyntax* get_value() const { return m_value.get(); }
  // Each fills the value and gives SNMP_CLASS_SUCCESS when the binding holds
  // a value of that kind, else SNMP_CLASS_INVALID.
  int get_value(SnmpInt32& v) const;
  int get_value(long& v) const;
  int get_value(SnmpUInt32& v) const;
  int get_value(unsigned long& v) const;
  int get_value(Counter64& v) const;
  int get_value(OctetStr& v) const;
  int get_value(Oid& v) const;
  // An IpAddress, or an OCTET STRING of 4 or 16 bytes.
  int get_value(IpAddress& v) const;
  // An OCTET STRING of 6 or 18 bytes, or an IpAddress (port 0).
  int get_value(UdpAddress& v) const;
  // An OCTET STRING of 10 bytes.
  int get_value(IpxAddress& v) const;
  // An OCTET STRING of 12 bytes.
  int get_value(IpxSockAddress& v) const;
  // An OCTET STRING of 6 bytes.
  int get_value(MacAddress& v) const;
  // Any value GenAddress::FromValue reads; SNMP_CLASS_INVALID when it holds
  // none.
  int get_value(GenAddress& v) const;
  std::string get_printable_value() const;

 private:
  // The bytes of an OCTET STRING (or Opaque) value, whether held as an
  // OctetStr or as an address; false for any other value.
  bool HeldOctets(std::string& bytes) const;

  Oid m_oid;
  std::unique_ptr<SnmpSyntax> m_value;
  int m_syntax = sNMP_SYNTAX_NULL;
};
