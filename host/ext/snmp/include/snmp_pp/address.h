#pragma once
// IP addresses (IPv4 or IPv6) and UDP addresses (an IP address and a port).
#include <string>

#include "snmp_pp/smi.h"

class IpAddress : public SnmpSyntax {
 public:
  IpAddress() = default;
  // Dotted IPv4 or IPv6 text; anything else is invalid.
  IpAddress(const char* text);  // NOLINT
  int get_syntax() const override { return sNMP_SYNTAX_IPADDR; }
  SnmpSyntax* clone() const override { return new IpAddress(*this); }
  std::string get_printable() const override { return m_text; }
  bool valid() const override { return m_family != 0; }
  bool is_ipv6() const { return m_family == 6; }

 protected:
  std::string m_text;
  int m_family = 0;  // 4, 6, or 0 when invalid
};

class UdpAddress : public IpAddress {
 public:
  UdpAddress() = default;
  // "a.b.c.d", "a.b.c.d/port", "[v6]:port" or "v6".
  UdpAddress(const char* text);  // NOLINT
  SnmpSyntax* clone() const override { return new UdpAddress(*this); }
  std::string get_printable() const override;
  void set_port(unsigned short port) { m_port = port; }
  unsigned short get_port() const { return m_port; }
  const std::string& ip() const { return m_text; }

 private:
  unsigned short m_port = 161;
};
