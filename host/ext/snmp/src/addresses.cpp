// Address values: text forms, byte forms and the generic address.
#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "snmp_pp/address.h"
#include "snmp_pp/octet.h"

namespace {

// Gives 0 to 15 for a hexadecimal digit of either case and -1 for any other character, so callers
// test for a negative value before they combine digits.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly 2 * n hexadecimal digits into n bytes.
bool HexToBytes(const std::string& text, unsigned char* out, size_t n) {
  if (text.size() != 2 * n) return false;
  for (size_t i = 0; i < n; ++i) {
    int hi = HexDigit(text[2 * i]);
    int lo = HexDigit(text[2 * i + 1]);
    // Bytes before the bad digit are already written to out, so callers parse into a local buffer
    // and copy it to the object once the whole text has passed.
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return true;
}

// Two lower-case digits per byte, high half first: the bytes 0A FF give "0aff".
std::string BytesToHex(const unsigned char* data, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0x0F]);
  }
  return out;
}

// A decimal number of 1 to 5 digits no greater than 65535.
bool ParsePort(const std::string& text, unsigned short& port) {
  // The limit of 5 digits keeps v at 99999 or less, so the sum cannot overflow before the range
  // check. Signs and spaces fail the digit test, and port is left untouched on failure.
  if (text.empty() || text.size() > 5) return false;
  unsigned long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned long>(c - '0');
  }
  if (v > 65535) return false;
  port = static_cast<unsigned short>(v);
  return true;
}

// Appends the port in network order, high byte first: 161 becomes 00 A1. GetPort reads the same
// two bytes back.
void PutPort(std::string& out, unsigned short port) {
  out.push_back(static_cast<char>(port >> 8));
  out.push_back(static_cast<char>(port & 0xFF));
}

unsigned short GetPort(const unsigned char* p) { return static_cast<unsigned short>((p[0] << 8) | p[1]); }

}  // namespace

// ---- IpAddress

IpAddress::IpAddress(const char* text) {
  if (text == nullptr) return;
  unsigned char buf[16];
  // IPv4 is tried first, then IPv6. On failure the members keep their defaults, and on success
  // m_text keeps the spelling it was given, so "0:0:0:0:0:0:0:1" is not shortened to "::1".
  if (inet_pton(AF_INET, text, buf) == 1) {
    m_family = 4;
  } else if (inet_pton(AF_INET6, text, buf) == 1) {
    m_family = 6;
  } else {
    return;
  }
  m_text = text;
}

IpAddress::IpAddress(const OctetStr& bytes) { SetFromBytes(bytes.data(), bytes.len()); }

// The length alone picks the family: 4 bytes for IPv4, 16 for IPv6. The old value is cleared
// first, so any other length leaves the address empty. Unlike the text constructor, this one
// stores the spelling that inet_ntop produces.
void IpAddress::SetFromBytes(const unsigned char* data, size_t len) {
  char text[INET6_ADDRSTRLEN] = "";
  m_family = 0;
  m_text.clear();
  if (len == 4 && inet_ntop(AF_INET, data, text, sizeof text) != nullptr) {
    m_family = 4;
  } else if (len == 16 && inet_ntop(AF_INET6, data, text, sizeof text) != nullptr) {
    m_family = 6;
  } else {
    return;
  }
  m_text = text;
}

// Parses m_text back into network-order bytes, 4 or 16 of them. An empty string means that there
// is no address, and UdpAddress::get_octets relies on that.
std::string IpAddress::get_octets() const {
  unsigned char buf[16];
  if (m_family == 4 && inet_pton(AF_INET, m_text.c_str(), buf) == 1)
    return std::string(reinterpret_cast<char*>(buf), 4);
  if (m_family == 6 && inet_pton(AF_INET6, m_text.c_str(), buf) == 1) {
    return std::string(reinterpret_cast<char*>(buf), 16);
  }
  return std::string();
}

// ---- UdpAddress

UdpAddress::UdpAddress(const char* text) {
  if (text == nullptr) return;
  std::string t = text;
  std::string host = t;
  std::string port;
  bool hasPort = false;
  // Brackets set an IPv6 host apart from its port, as in "[::1]:162" or "[::1]/162". Anything else
  // after the closing bracket makes the text invalid, while "[::1]" alone takes the default port.
  if (!t.empty() && t[0] == '[') {
    size_t close = t.find(']');
    if (close == std::string::npos) return;
    host = t.substr(1, close - 1);
    if (close + 1 < t.size()) {
      if (t[close + 1] != ':' && t[close + 1] != '/') return;
      port = t.substr(close + 2);
      hasPort = true;
    }
  } else if (t.find('/') != std::string::npos) {
    host = t.substr(0, t.find('/'));
    port = t.substr(t.find('/') + 1);
    hasPort = true;
  } else if (std::count(t.begin(), t.end(), ':') == 1) {
    host = t.substr(0, t.find(':'));
    port = t.substr(t.find(':') + 1);
    hasPort = true;
  }
  IpAddress ip(host.c_str());
  if (!ip.valid()) return;
  unsigned short p = 161;
  if (hasPort && !ParsePort(port, p)) return;
  // Host and port are both checked before either is stored, so a bad port never leaves a
  // half-filled address.
  static_cast<IpAddress&>(*this) = ip;
  m_port = p;
}

UdpAddress::UdpAddress(const OctetStr& bytes) {
  if (bytes.len() != 6 && bytes.len() != 18) return;
  SetFromBytes(bytes.data(), bytes.len() - 2);
  if (valid()) m_port = GetPort(bytes.data() + bytes.len() - 2);
}

// An address without a port gets port 0 here, not the 161 that the text form assumes.
UdpAddress::UdpAddress(const IpAddress& ip) : IpAddress(ip), m_port(0) {}

std::string UdpAddress::get_printable() const {
  if (!valid()) return std::string();
  return (is_ipv6() ? "[" + m_text + "]" : m_text) + "/" + std::to_string(m_port);
}

std::string UdpAddress::get_octets() const {
  std::string out = IpAddress::get_octets();
  if (out.empty()) return out;
  PutPort(out, m_port);
  return out;
}

// ---- IpxAddress

bool IpxAddress::ParseIpx(const std::string& text) {
  // Network, one separator, node.
  if (text.size() < 9) return false;
  char sep = text[8];
  if (sep != ':' && sep != '.' && sep != '-') return false;
  std::string node = text.substr(9);
  // The node may be split in the middle by a dash, as in "00000001:000102-030405". Removing it
  // leaves the 12 digits that HexToBytes expects.
  if (node.size() == 13 && node[6] == '-') node.erase(6, 1);
  unsigned char bytes[10];
  if (!HexToBytes(text.substr(0, 8), bytes, 4) || !HexToBytes(node, bytes + 4, 6)) return false;
  // The copy waits until both parts have parsed, so a failure leaves m_bytes and m_valid as they
  // were.
  std::memcpy(m_bytes, bytes, sizeof m_bytes);
  m_valid = true;
  return true;
}

IpxAddress::IpxAddress(const char* text) {
  if (text != nullptr) ParseIpx(text);
}

IpxAddress::IpxAddress(const OctetStr& bytes) {
  if (bytes.len() != sizeof m_bytes) return;
  std::memcpy(m_bytes, bytes.data(), sizeof m_bytes);
  m_valid = true;
}

std::string IpxAddress::get_printable() const {
  if (!m_valid) return std::string();
  return BytesToHex(m_bytes, 4) + ":" + BytesToHex(m_bytes + 4, 6);
}

std::string IpxAddress::get_octets() const {
  return m_valid ? std::string(reinterpret_cast<const char*>(m_bytes), sizeof m_bytes) : std::string();
}

// ---- IpxSockAddress

IpxSockAddress::IpxSockAddress(const char* text) {
  if (text == nullptr) return;
  std::string t = text;
  size_t slash = t.find('/');
  unsigned short socket = 0;
  // The socket part is optional and stays 0 without a slash. With one, it must be a decimal number
  // that ParsePort accepts.
  if (slash != std::string::npos && !ParsePort(t.substr(slash + 1), socket)) return;
  // Without a slash find gives npos, and substr(0, npos) is then the whole text.
  if (!ParseIpx(t.substr(0, slash))) return;
  m_socket = socket;
}

IpxSockAddress::IpxSockAddress(const OctetStr& bytes) {
  if (bytes.len() != 12) return;
  std::memcpy(m_bytes, bytes.data(), sizeof m_bytes);
  // Bytes 0 to 9 are the network and node, and bytes 10 and 11 the socket, high byte first.
  // get_octets writes the same layout.
  m_socket = GetPort(bytes.data() + 10);
  m_valid = true;
}

std::string IpxSockAddress::get_printable() const {
  if (!m_valid) return std::string();
  return IpxAddress::get_printable() + "/" + std::to_string(m_socket);
}

std::string IpxSockAddress::get_octets() const {
  std::string out = IpxAddress::get_octets();
  if (!out.empty()) PutPort(out, m_socket);
  return out;
}

// ---- MacAddress

MacAddress::MacAddress(const char* text) {
  if (text == nullptr) return;
  std::string t = text;
  unsigned char bytes[6];
  if (t.find_first_of(":-") == std::string::npos) {
    if (!HexToBytes(t, bytes, 6)) return;
  } else {
    // The first separator found holds for the whole text. In a mixed form such as "0:1-2:3:4:5"
    // the group "1-2" is longer than two characters and is refused.
    const char sep = t[t.find_first_of(":-")];
    size_t n = 0;
    size_t start = 0;
    while (true) {
      size_t end = t.find(sep, start);
      std::string group = t.substr(start, end == std::string::npos ? std::string::npos : end - start);
      // The test for n == 6 comes before the write, so a seventh group cannot run past the end of
      // bytes.
      if (n == 6 || group.empty() || group.size() > 2) return;
      // A group may drop its leading zero: "0:1b:2:3:4:5" is read as 00 1b 02 03 04 05.
      if (group.size() == 1) group.insert(group.begin(), '0');
      if (!HexToBytes(group, bytes + n, 1)) return;
      ++n;
      if (end == std::string::npos) break;
      start = end + 1;
    }
    if (n != 6) return;
  }
  std::memcpy(m_bytes, bytes, sizeof m_bytes);
  m_valid = true;
}

MacAddress::MacAddress(const OctetStr& bytes) {
  if (bytes.len() != sizeof m_bytes) return;
  std::memcpy(m_bytes, bytes.data(), sizeof m_bytes);
  m_valid = true;
}

std::string MacAddress::get_printable() const {
  if (!m_valid) return std::string();
  std::string out;
  for (size_t i = 0; i < sizeof m_bytes; ++i) {
    if (i != 0) out.push_back(':');
    out += BytesToHex(m_bytes + i, 1);
  }
  return out;
}

std::string MacAddress::get_octets() const {
  return m_valid ? std::string(reinterpret_cast<const char*>(m_bytes), sizeof m_bytes) : std::string();
}

// ---- GenAddress

namespace {

// Builds a T from the text and gives it back only when it is valid, else null. The shared
// signature lets GenAddress walk through the kinds in a list.
template <class T>
std::unique_ptr<Address> Try(const char* text) {
  std::unique_ptr<Address> a(new T(text));
  if (!a->valid()) a.reset();
  return a;
}

}  // namespace

GenAddress::GenAddress(const char* text, addr_type kind) {
  if (text == nullptr) return;
  switch (kind) {
    case type_ip:
      m_address = Try<IpAddress>(text);
      return;
    case type_udp:
      m_address = Try<UdpAddress>(text);
      return;
    case type_mac:
      m_address = Try<MacAddress>(text);
      return;
    case type_ipx:
      m_address = Try<IpxAddress>(text);
      return;
    case type_ipxsock:
      m_address = Try<IpxSockAddress>(text);
      return;
    case type_invalid:
      break;
  }
  for (auto make : {&Try<IpAddress>, &Try<UdpAddress>, &Try<MacAddress>, &Try<IpxAddress>, &Try<IpxSockAddress>}) {
    m_address = make(text);
    if (m_address) return;
  }
}

GenAddress::GenAddress(const Address& address) {
  // Another GenAddress is unwrapped by copying what it holds, so that one never ends up nested
  // inside another. An invalid address leaves this one empty.
  if (const GenAddress* g = dynamic_cast<const GenAddress*>(&address)) {
    *this = *g;
  } else if (address.valid()) {
    m_address.reset(address.clone_address());
  }
}

GenAddress& GenAddress::operator=(const GenAddress& o) {
  // Clones the held address, so both objects own their own copy. An empty source empties this one.
  if (this != &o) m_address.reset(o.m_address ? o.m_address->clone_address() : nullptr);
  return *this;
}

GenAddress GenAddress::FromValue(const SnmpSyntax& value) {
  if (const Address* a = dynamic_cast<const Address*>(&value)) return GenAddress(*a);
  GenAddress g;
  const OctetStr* s = dynamic_cast<const OctetStr*>(&value);
  // Opaque values and other kinds give an empty result, even if their length would fit an address.
  if (s == nullptr || value.get_syntax() != sNMP_SYNTAX_OCTETS) return g;
  // The length is the only clue to the kind. Six bytes are therefore read as an IPv4 address with
  // a port, never as a MAC address.
  switch (s->len()) {
    case 4:
    case 16:
      g.m_address.reset(new IpAddress(*s));
      break;
    case 6:
    case 18:
      g.m_address.reset(new UdpAddress(*s));
      break;
    case 10:
      g.m_address.reset(new IpxAddress(*s));
      break;
    case 12:
      g.m_address.reset(new IpxSockAddress(*s));
      break;
    default:
      break;
  }
  if (g.m_address && !g.m_address->valid()) g.m_address.reset();
  return g;
}

int GenAddress::get_syntax() const {
  if (!m_address) return sNMP_SYNTAX_NULL;
  if (m_address->get_type() == type_ip) {
    // An IPv6 address does not fit the 4-byte IpAddress type of SNMP, so it is reported as an
    // OCTET STRING.
    return static_cast<const IpAddress&>(*m_address).is_ipv6() ? sNMP_SYNTAX_OCTETS : sNMP_SYNTAX_IPADDR;
  }
  return m_address->get_syntax();
}
