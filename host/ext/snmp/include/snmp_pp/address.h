#pragma once
// Address values: IP (IPv4 or IPv6), UDP (an IP address and a port), IPX
// (network and node), IPX socket (IPX and a socket), MAC, and a generic
// address holding any one of them.
//
// On the wire an IPv4 IpAddress is an IpAddress (4 bytes); every other
// address is an OCTET STRING of its bytes:
//   UdpAddress      4-byte IPv4 + 2-byte port (6), or 16-byte IPv6 + port (18)
//   IpxAddress      4-byte network + 6-byte node (10)
//   IpxSockAddress  IpxAddress + 2-byte socket (12)
//   MacAddress      6 bytes
// Ports and sockets are sent high byte first.
#include <memory>
#include <string>

#include "snmp_pp/smi.h"

class OctetStr;

class Address : public SnmpSyntax {
 public:
  enum addr_type { type_ip, type_ipx, type_udp, type_ipxsock, type_mac, type_invalid };
  virtual addr_type get_type() const = 0;
  // The bytes the value carries on the wire; empty when invalid.
  virtual std::string get_octets() const = 0;
  Address* clone_address() const { return static_cast<Address*>(clone()); }
};

class IpAddress : public Address {
 public:
  IpAddress() = default;
  // Dotted IPv4 or IPv6 text; anything else is invalid.
  IpAddress(const char* text);  // NOLINT
  // From 4 (IPv4) or 16 (IPv6) bytes; any other length is invalid.
  explicit IpAddress(const OctetStr& bytes);
  int get_syntax() const override { return sNMP_SYNTAX_IPADDR; }
  SnmpSyntax* clone() const override { return new IpAddress(*this); }
  std::string get_printable() const override { return m_text; }
  bool valid() const override { return m_family != 0; }
  addr_type get_type() const override { return type_ip; }
  std::string get_octets() const override;
  bool is_ipv6() const { return m_family == 6; }

 protected:
  void SetFromBytes(const unsigned char* data, size_t len);

  std::string m_text;
  int m_family = 0;  // 4, 6, or 0 when invalid
};

class UdpAddress : public IpAddress {
 public:
  UdpAddress() = default;
  // "a.b.c.d", "a.b.c.d/port", "a.b.c.d:port", "[v6]:port", "[v6]/port",
  // "v6/port" or "v6"; the port is 161 when the text gives none.
  UdpAddress(const char* text);  // NOLINT
  // From 6 bytes (IPv4 + port) or 18 bytes (IPv6 + port).
  explicit UdpAddress(const OctetStr& bytes);
  // An IP address with port 0.
  explicit UdpAddress(const IpAddress& ip);
  int get_syntax() const override { return sNMP_SYNTAX_OCTETS; }
  SnmpSyntax* clone() const override { return new UdpAddress(*this); }
  // "a.b.c.d/port" or "[v6]/port"; empty when invalid.
  std::string get_printable() const override;
  addr_type get_type() const override { return type_udp; }
  std::string get_octets() const override;
  void set_port(unsigned short port) { m_port = port; }
  unsigned short get_port() const { return m_port; }
  const std::string& ip() const { return m_text; }

 private:
  unsigned short m_port = 161;
};

class IpxAddress : public Address {
 public:
  IpxAddress() = default;
  // "nnnnnnnn:hhhhhhhhhhhh": 8 hexadecimal digits of the network, a
  // separator (':', '.' or '-'), 12 hexadecimal digits of the node (the node
  // may also be written "hhhhhh-hhhhhh"). Anything else is invalid.
  IpxAddress(const char* text);  // NOLINT
  // From 10 bytes; any other length is invalid.
  explicit IpxAddress(const OctetStr& bytes);
  int get_syntax() const override { return sNMP_SYNTAX_OCTETS; }
  SnmpSyntax* clone() const override { return new IpxAddress(*this); }
  // "nnnnnnnn:hhhhhhhhhhhh" in lower case; empty when invalid.
  std::string get_printable() const override;
  bool valid() const override { return m_valid; }
  addr_type get_type() const override { return type_ipx; }
  std::string get_octets() const override;

 protected:
  // Reads the network and node from a text; false when it holds none.
  bool ParseIpx(const std::string& text);

  unsigned char m_bytes[10] = {};
  bool m_valid = false;
};

class IpxSockAddress : public IpxAddress {
 public:
  IpxSockAddress() = default;
  // "nnnnnnnn:hhhhhhhhhhhh/socket" (socket in decimal, 0..65535), or the IPX
  // text alone for socket 0.
  IpxSockAddress(const char* text);  // NOLINT
  // From 12 bytes; any other length is invalid.
  explicit IpxSockAddress(const OctetStr& bytes);
  SnmpSyntax* clone() const override { return new IpxSockAddress(*this); }
  // "nnnnnnnn:hhhhhhhhhhhh/socket"; empty when invalid.
  std::string get_printable() const override;
  addr_type get_type() const override { return type_ipxsock; }
  std::string get_octets() const override;
  void set_socket(unsigned short socket) { m_socket = socket; }
  unsigned short get_socket() const { return m_socket; }

 private:
  unsigned short m_socket = 0;
};

class MacAddress : public Address {
 public:
  MacAddress() = default;
  // Six groups of one or two hexadecimal digits joined by ':' or '-' (one
  // separator throughout), or 12 hexadecimal digits; anything else is invalid.
  MacAddress(const char* text);  // NOLINT
  // From 6 bytes; any other length is invalid.
  explicit MacAddress(const OctetStr& bytes);
  int get_syntax() const override { return sNMP_SYNTAX_OCTETS; }
  SnmpSyntax* clone() const override { return new MacAddress(*this); }
  // "hh:hh:hh:hh:hh:hh" in lower case; empty when invalid.
  std::string get_printable() const override;
  bool valid() const override { return m_valid; }
  addr_type get_type() const override { return type_mac; }
  std::string get_octets() const override;

 private:
  unsigned char m_bytes[6] = {};
  bool m_valid = false;
};

// Holds one address of any of the kinds above, or none (invalid).
class GenAddress : public Address {
 public:
  GenAddress() = default;
  // The kind is found from the text: IP, UDP, MAC, IPX, IPX socket, tried in
  // that order; the first kind that reads the text holds it. Giving a kind
  // other than type_invalid reads the text as that kind only.
  GenAddress(const char* text, addr_type kind = type_invalid);  // NOLINT
  // A copy of the address.
  GenAddress(const Address& address);  // NOLINT
  GenAddress(const GenAddress& o) : Address(o), m_address(o.m_address ? o.m_address->clone_address() : nullptr) {}
  GenAddress& operator=(const GenAddress& o);
  // From a received value: an IpAddress, or an OCTET STRING of 4 or 16
  // (IP), 6 or 18 (UDP), 10 (IPX) or 12 (IPX socket) bytes; any other value
  // holds none. Six bytes read as a UDP address, not as a MAC address.
  static GenAddress FromValue(const SnmpSyntax& value);

  // The syntax of the address held: IpAddress for IPv4, OCTET STRING for
  // the others (an IPv6 address travels as its 16 bytes); NULL for none.
  int get_syntax() const override;
  SnmpSyntax* clone() const override { return new GenAddress(*this); }
  // The printable text of the address held; empty for none.
  std::string get_printable() const override { return m_address ? m_address->get_printable() : std::string(); }
  bool valid() const override { return m_address != nullptr && m_address->valid(); }
  addr_type get_type() const override { return m_address ? m_address->get_type() : type_invalid; }
  std::string get_octets() const override { return m_address ? m_address->get_octets() : std::string(); }
  // The address held, or null.
  const Address* get_address() const { return m_address.get(); }

 private:
  std::unique_ptr<Address> m_address;
};
