#pragma once
// OCTET STRING values.
#include <string>

#include "snmp_pp/smi.h"

class OctetStr : public SnmpSyntax {
 public:
  OctetStr() = default;
  OctetStr(const char* text) : m_data(text ? text : "") {}  // NOLINT
  OctetStr(const std::string& bytes) : m_data(bytes) {}     // NOLINT
  OctetStr(const unsigned char* data, unsigned long len) : m_data(reinterpret_cast<const char*>(data), len) {}
  int get_syntax() const override { return sNMP_SYNTAX_OCTETS; }
  SnmpSyntax* clone() const override { return new OctetStr(*this); }
  // The bytes as text when every byte is printable, else as hexadecimal.
  std::string get_printable() const override;
  unsigned long len() const { return static_cast<unsigned long>(m_data.size()); }
  const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(m_data.data()); }
  unsigned char operator[](unsigned long i) const { return static_cast<unsigned char>(m_data[i]); }
  // Writable byte i, for values such as pass phrases that are wiped in place.
  unsigned char& operator[](unsigned long i) { return reinterpret_cast<unsigned char&>(m_data[i]); }
  void set_data(const unsigned char* data, unsigned long len) { m_data.assign(reinterpret_cast<const char*>(data), len); }
  const std::string& bytes() const { return m_data; }
  bool operator==(const OctetStr& o) const { return m_data == o.m_data; }

 private:
  std::string m_data;
};
