// Values, bindings and pdus.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "snmp_pp/pdu.h"

// Converts SNMP values to and from text, reads typed values out of a binding, and edits a pdu's
// list of bindings. A Vb holds a syntax tag and a value object; each get_value overload checks
// them before casting and writes its output only on success. Address reads accept either a held
// address object or raw octets, which share HeldOctets and AddressOfOctets. Pdu edits check their
// index or count first and return false without changing anything.
std::string OctetStr::get_printable() const {
  bool printable = true;
  // One byte outside 0x20 to 0x7E switches the whole string to hex: "A" followed by a newline
  // prints as "41 0A".
  for (unsigned char c : m_data) {
    if (c < 0x20 || c > 0x7E) {
      printable = false;
      break;
    }
  }
  if (printable) return m_data;
  std::string out;
  char buf[4];
  for (unsigned char c : m_data) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

// Accepts one leading dot. Malformed text leaves the Oid empty rather than half parsed.
Oid::Oid(const char* dotted) {
  if (dotted == nullptr) return;
  const char* p = dotted;
  if (*p == '.') ++p;
  while (*p != '\0') {
    // Tested before strtoul, which would accept signs and spaces. It also catches an empty part,
    // as in "1..3".
    if (*p < '0' || *p > '9') {
      m_ids.clear();
      return;
    }
    char* end = nullptr;
    unsigned long v = std::strtoul(p, &end, 10);
    // Rejects a part above 32 bits, a stray character after the digits, and a trailing dot as in
    // "1.3.".
    if (v > 0xFFFFFFFFul || (*end != '.' && *end != '\0') || (*end == '.' && end[1] == '\0')) {
      m_ids.clear();
      return;
    }
    m_ids.push_back(static_cast<uint32_t>(v));
    p = *end == '.' ? end + 1 : end;
  }
}

std::string Oid::get_printable() const {
  std::string out;
  for (uint32_t id : m_ids) {
    if (!out.empty()) out += '.';
    out += std::to_string(id);
  }
  return out;
}

int Oid::nCompare(unsigned long n, const Oid& other) const {
  for (unsigned long i = 0; i < n; ++i) {
    if (i >= m_ids.size() || i >= other.m_ids.size()) {
      if (m_ids.size() == other.m_ids.size()) return 0;
      return i >= m_ids.size() ? -1 : 1;
    }
    if (m_ids[i] != other.m_ids[i]) return m_ids[i] < other.m_ids[i] ? -1 : 1;
  }
  return 0;
}

Vb& Vb::operator=(const Vb& o) {
  if (this == &o) return *this;
  m_oid = o.m_oid;
  // Cloning gives each Vb its own value object, so changing or destroying one can't affect the
  // other.
  m_value.reset(o.m_value ? o.m_value->clone() : nullptr);
  m_syntax = o.m_syntax;
  return *this;
}

int Vb::get_value(SnmpInt32& v) const {
  // The tag is what makes the static_cast below valid, so tag and object must always be set
  // together.
  if (m_syntax != sNMP_SYNTAX_INT32 || !m_value) return SNMP_CLASS_INVALID;
  v = static_cast<const SnmpInt32&>(*m_value);
  return SNMP_CLASS_SUCCESS;
}

int Vb::get_value(long& v) const {
  SnmpInt32 i;
  int rc = get_value(i);
  if (rc == SNMP_CLASS_SUCCESS) v = i;
  return rc;
}

int Vb::get_value(SnmpUInt32& v) const {
  // Three syntaxes share the SnmpUInt32 representation, so counters and time ticks can be read
  // here too.
  if ((m_syntax != sNMP_SYNTAX_UINT32 && m_syntax != sNMP_SYNTAX_CNTR32 && m_syntax != sNMP_SYNTAX_TIMETICKS) ||
      !m_value) {
    return SNMP_CLASS_INVALID;
  }
  v = SnmpUInt32(static_cast<unsigned long>(static_cast<const SnmpUInt32&>(*m_value)));
  return SNMP_CLASS_SUCCESS;
}

int Vb::get_value(unsigned long& v) const {
  SnmpUInt32 u;
  int rc = get_value(u);
  if (rc == SNMP_CLASS_SUCCESS) v = u;
  return rc;
}

int Vb::get_value(Counter64& v) const {
  if (m_syntax != sNMP_SYNTAX_CNTR64 || !m_value) return SNMP_CLASS_INVALID;
  v = static_cast<const Counter64&>(*m_value);
  return SNMP_CLASS_SUCCESS;
}

int Vb::get_value(OctetStr& v) const {
  std::string bytes;
  if (!HeldOctets(bytes)) return SNMP_CLASS_INVALID;
  v = OctetStr(bytes);
  return SNMP_CLASS_SUCCESS;
}

int Vb::get_value(Oid& v) const {
  if (m_syntax != sNMP_SYNTAX_OID || !m_value) return SNMP_CLASS_INVALID;
  v = static_cast<const Oid&>(*m_value);
  return SNMP_CLASS_SUCCESS;
}

// The tag alone doesn't settle the object's class: an octet value may be held as an OctetStr or as
// an Address, so dynamic_cast decides.
bool Vb::HeldOctets(std::string& bytes) const {
  if ((m_syntax != sNMP_SYNTAX_OCTETS && m_syntax != sNMP_SYNTAX_OPAQUE) || !m_value) return false;
  if (const OctetStr* s = dynamic_cast<const OctetStr*>(m_value.get())) {
    bytes = s->bytes();
    return true;
  }
  if (const Address* a = dynamic_cast<const Address*>(m_value.get())) {
    bytes = a->get_octets();
    return true;
  }
  return false;
}

namespace {

// Reads an address of type T from its bytes; SNMP_CLASS_INVALID when they
// are not one.
template <class T>
int AddressOfOctets(const std::string& bytes, T& v) {
  // Built in a temporary so that v keeps its old value when the bytes don't form a valid T.
  T a{OctetStr(bytes)};
  if (!a.valid()) return SNMP_CLASS_INVALID;
  v = a;
  return SNMP_CLASS_SUCCESS;
}

}  // namespace

// An IPADDR tag needs a real IpAddress object; any other tag must yield octets.
int Vb::get_value(IpAddress& v) const {
  if (m_syntax == sNMP_SYNTAX_IPADDR) {
    const IpAddress* ip = dynamic_cast<const IpAddress*>(m_value.get());
    if (ip == nullptr || !ip->valid()) return SNMP_CLASS_INVALID;
    v = *ip;
    return SNMP_CLASS_SUCCESS;
  }
  std::string bytes;
  if (!HeldOctets(bytes)) return SNMP_CLASS_INVALID;
  return AddressOfOctets(bytes, v);
}

int Vb::get_value(UdpAddress& v) const {
  // HeldOctets refuses the IPADDR tag, so an IP value is fetched as IpAddress and converted.
  if (m_syntax == sNMP_SYNTAX_IPADDR) {
    IpAddress ip;
    if (get_value(ip) != SNMP_CLASS_SUCCESS) return SNMP_CLASS_INVALID;
    v = UdpAddress(ip);
    return SNMP_CLASS_SUCCESS;
  }
  std::string bytes;
  if (!HeldOctets(bytes)) return SNMP_CLASS_INVALID;
  return AddressOfOctets(bytes, v);
}

int Vb::get_value(IpxAddress& v) const {
  std::string bytes;
  if (!HeldOctets(bytes)) return SNMP_CLASS_INVALID;
  return AddressOfOctets(bytes, v);
}

int Vb::get_value(IpxSockAddress& v) const {
  std::string bytes;
  if (!HeldOctets(bytes)) return SNMP_CLASS_INVALID;
  return AddressOfOctets(bytes, v);
}

int Vb::get_value(MacAddress& v) const {
  std::string bytes;
  if (!HeldOctets(bytes)) return SNMP_CLASS_INVALID;
  return AddressOfOctets(bytes, v);
}

// A held address object is used whatever the tag says; octets are interpreted only when there is
// none. The validity test at the end covers every branch.
int Vb::get_value(GenAddress& v) const {
  if (!m_value) return SNMP_CLASS_INVALID;
  GenAddress g;
  if (const Address* a = dynamic_cast<const Address*>(m_value.get())) {
    g = GenAddress(*a);
  } else if (m_syntax == sNMP_SYNTAX_IPADDR) {
    IpAddress ip;
    if (get_value(ip) == SNMP_CLASS_SUCCESS) g = GenAddress(ip);
  } else {
    std::string bytes;
    if (HeldOctets(bytes)) g = GenAddress::FromValue(OctetStr(bytes));
  }
  if (!g.valid()) return SNMP_CLASS_INVALID;
  v = g;
  return SNMP_CLASS_SUCCESS;
}

std::string Vb::get_printable_value() const { return m_value ? m_value->get_printable() : std::string(); }

bool Pdu::get_vb(Vb& vb, int index) const {
  if (index < 0 || index >= get_vb_count()) return false;
  vb = m_vbs[static_cast<size_t>(index)];
  return true;
}

bool Pdu::set_vb(const Vb& vb, int index) {
  if (index < 0 || index >= get_vb_count()) return false;
  m_vbs[static_cast<size_t>(index)] = vb;
  return true;
}

// Drops the last n bindings: trim(2) on five leaves indexes 0 to 2. Zero is allowed, and n equal
// to the count empties the list.
bool Pdu::trim(int n) {
  if (n < 0 || n > get_vb_count()) return false;
  m_vbs.resize(m_vbs.size() - static_cast<size_t>(n));
  return true;
}

// Later bindings move down by one, so after delete_vb(1) the old index 2 is index 1. Delete
// several from the highest index down.
bool Pdu::delete_vb(int index) {
  if (index < 0 || index >= get_vb_count()) return false;
  m_vbs.erase(m_vbs.begin() + index);
  return true;
}
