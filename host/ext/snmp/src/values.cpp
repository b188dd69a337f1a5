// Values, bindings and pdus.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "snmp_pp/pdu.h"

std::string OctetStr::get_printable() const {
  bool printable = true;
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

Oid::Oid(const char* dotted) {
  if (dotted == nullptr) return;
  const char* p = dotted;
  if (*p == '.') ++p;
  while (*p != '\0') {
    if (*p < '0' || *p > '9') {
      m_ids.clear();
      return;
    }
    char* end = nullptr;
    unsigned long v = std::strtoul(p, &end, 10);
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

IpAddress::IpAddress(const char* text) {
  if (text == nullptr) return;
  unsigned char buf[16];
  if (inet_pton(AF_INET, text, buf) == 1) {
    m_family = 4;
  } else if (inet_pton(AF_INET6, text, buf) == 1) {
    m_family = 6;
  } else {
    return;
  }
  m_text = text;
}

UdpAddress::UdpAddress(const char* text) {
  if (text == nullptr) return;
  std::string t = text;
  std::string host = t;
  std::string port;
  if (!t.empty() && t[0] == '[') {
    size_t close = t.find(']');
    if (close == std::string::npos) return;
    host = t.substr(1, close - 1);
    if (close + 1 < t.size() && (t[close + 1] == ':' || t[close + 1] == '/')) port = t.substr(close + 2);
  } else if (t.find('/') != std::string::npos) {
    host = t.substr(0, t.find('/'));
    port = t.substr(t.find('/') + 1);
  } else if (std::count(t.begin(), t.end(), ':') == 1) {
    host = t.substr(0, t.find(':'));
    port = t.substr(t.find(':') + 1);
  }
  IpAddress ip(host.c_str());
  if (!ip.valid()) return;
  static_cast<IpAddress&>(*this) = ip;
  if (!port.empty()) {
    char* end = nullptr;
    unsigned long p = std::strtoul(port.c_str(), &end, 10);
    if (*end != '\0' || p > 65535) {
      m_family = 0;
      return;
    }
    m_port = static_cast<unsigned short>(p);
  }
}

std::string UdpAddress::get_printable() const {
  return (is_ipv6() ? "[" + m_text + "]" : m_text) + "/" + std::to_string(m_port);
}

Vb& Vb::operator=(const Vb& o) {
  if (this == &o) return *this;
  m_oid = o.m_oid;
  m_value.reset(o.m_value ? o.m_value->clone() : nullptr);
  m_syntax = o.m_syntax;
  return *this;
}

int Vb::get_value(SnmpInt32& v) const {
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
  if ((m_syntax != sNMP_SYNTAX_OCTETS && m_syntax != sNMP_SYNTAX_OPAQUE) || !m_value) return SNMP_CLASS_INVALID;
  v = static_cast<const OctetStr&>(*m_value);
  return SNMP_CLASS_SUCCESS;
}

int Vb::get_value(Oid& v) const {
  if (m_syntax != sNMP_SYNTAX_OID || !m_value) return SNMP_CLASS_INVALID;
  v = static_cast<const Oid&>(*m_value);
  return SNMP_CLASS_SUCCESS;
}

int Vb::get_value(IpAddress& v) const {
  if (m_syntax != sNMP_SYNTAX_IPADDR || !m_value) return SNMP_CLASS_INVALID;
  v = static_cast<const IpAddress&>(*m_value);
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

bool Pdu::trim(int n) {
  if (n < 0 || n > get_vb_count()) return false;
  m_vbs.resize(m_vbs.size() - static_cast<size_t>(n));
  return true;
}

bool Pdu::delete_vb(int index) {
  if (index < 0 || index >= get_vb_count()) return false;
  m_vbs.erase(m_vbs.begin() + index);
  return true;
}
