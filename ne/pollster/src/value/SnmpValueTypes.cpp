#include "SnmpValueTypes.h"

#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>

#include "PlinthProcess.h"
#include "PlinthTrace.h"
#include "ReflBinary.h"
#include "securec.h"

void ClearDevSnmpParaSecrets(stDevSNMPPara& para) {
  Plinth::ClearPasswd(para.strReadCommunity);
  Plinth::ClearPasswd(para.strWriteCommunity);
  Plinth::ClearPasswd(para.strSecurityName);
  Plinth::ClearPasswd(para.strAuthPassPhrase);
  Plinth::ClearPasswd(para.strPrivPassPhrase);
}

namespace UFSNMP {

int ValueClassOfSyntax(int code) {
  switch (code) {
    case 100:
    case 101:
      return VC_INT32;
    case 102:
    case 103:
    case 104:
    case 105:
    case 106:
    case 107:
      return VC_UINT32;
    case 2:
    case 115:
      return VC_OCTETSTR;
    case 3:
    case 112:
    case 113:
      return VC_TIMETICKS;
    case 4:
    case 108:
    case 109:
      return VC_COUNTER32;
    case 5:
    case 110:
    case 111:
      return VC_GAUGE32;
    case 6:
    case 114:
      return VC_COUNTER64;
    case 7:
    case 8:
    case 9:
    case 118:
      return VC_UDPADDRESS;
    case 117:
    case 123:
      return VC_IPADDRESS;
    case 10:
    case 120:
    case 121:
      return VC_IPX;
    case 119:
      return VC_MACADDRESS;
    case 122:
      return VC_GENADDRESS;
    case 1:
    case 116:
      return VC_OID;
    default:
      return VC_NONE;
  }
}

bool InPutPara::HasValue() const { return !(value == TEValue("?")); }

void CAbstractSnmpOper::checkIPV6(std::string& ipv6) {
  Plinth::Trace("[checkIPV6] old ipv6 = %s", ipv6.c_str());
  char buf[65];
  errno_t err = memset_s(buf, sizeof(buf), 0, sizeof(buf));
  if (err != EOK) Plinth::Trace("memset_s failed at line 1835 errno: %d", err);
  err = memcpy_s(buf, sizeof(buf) - 1, ipv6.data(), ipv6.size() < 64 ? ipv6.size() : 64);
  if (err != EOK) Plinth::Trace("memcpy_s failed at line 1897 errno: %d", err);

  // Split at every ':' into at most 8 groups; a ':' after the 8th group
  // still ends that group's text.
  const char* groups[8];
  int n = 0;
  char* p = buf;
  groups[n++] = p;
  for (; *p != '\0'; ++p) {
    if (*p != ':') continue;
    *p = '\0';
    if (n == 8) break;
    groups[n++] = p + 1;
  }

  char out[33];
  err = memset_s(out, sizeof(out), '0', 32);
  if (err != EOK) Plinth::Trace("memset_s failed at line 1963 errno: %d", err);
  out[32] = '\0';
  int pos = 0;
  for (int i = 0; i < n; ++i) {
    const std::size_t len = std::strlen(groups[i]);
    if (len == 0) {  // "::": the remaining groups end at the last slot
      pos = 9 - (n - i);
      continue;
    }
    if (pos >= 0 && pos < 8) {
      // A short group is right-aligned in its slot; a long one gives its first 4.
      const std::size_t count = len < 4 ? len : 4;
      char* slot = out + static_cast<std::size_t>(pos) * 4 + (4 - count);
      err = memcpy_s(slot, count, groups[i], count);
      if (err != EOK) Plinth::Trace("memcpy_s failed at line 1934 errno: %d", err);
    }
    ++pos;
  }
  ipv6.assign(out, 32);
  Plinth::Trace("[checkIPV6] new ipv6 = %s", ipv6.c_str());
}

}  // namespace UFSNMP

std::string IntToString(int value, int radix) {
  if (radix < 2 || radix > 36) radix = 10;
  char buf[16];
  const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // Like itoa: a sign only in decimal; other radixes show the bit pattern.
  bool negative = radix == 10 && value < 0;
  unsigned long long v = negative ? static_cast<unsigned long long>(-static_cast<long long>(value))
                                  : static_cast<unsigned long long>(static_cast<unsigned int>(value));
  char tmp[40];
  int len = 0;
  do {
    tmp[len++] = digits[v % static_cast<unsigned>(radix)];
    v /= static_cast<unsigned>(radix);
  } while (v != 0 && len < 39);
  std::string out;
  if (negative) out.push_back('-');
  while (len > 0) out.push_back(tmp[--len]);
  if (out.size() >= sizeof(buf)) out.resize(sizeof(buf) - 1);
  return out;
}

unsigned int StringToUInt(const std::string& text) {
  std::istringstream in(text);
  unsigned int v = 0;
  if (!(in >> v)) return 0;
  return v;
}

std::string UIntToString(const unsigned int& value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << value;
  return out.str();
}

int HexPairToInt(char high, char low) {
  auto digit = [](char c) {
    if (c >= 'A' && c <= 'F') return c - 55;
    if (c >= 'a' && c <= 'f') return c - 87;
    return c - 48;
  };
  return digit(high) * 16 + digit(low);
}

void VectorToOctetStr(const std::vector<char>& bytes, OctetStr& out) {
  out.set_data(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
}

namespace {

std::string BytesToOid(const char* data, std::size_t len) {
  std::string out;
  for (std::size_t i = 0; i < len; ++i) {
    if (i != 0) out.push_back('.');
    out += std::to_string(static_cast<unsigned int>(static_cast<unsigned char>(data[i])));
  }
  return out;
}

std::string LengthBytesToOid(const char* data, std::size_t len) {
  if (len == 0) return std::string();
  return std::to_string(len) + "." + BytesToOid(data, len);
}

}  // namespace

std::string OctetsToOidText(const std::string& text) { return BytesToOid(text.data(), text.size()); }
std::string OctetsToOidText(const UFSNMP::LString& text) { return BytesToOid(text.data(), text.size()); }
std::string OctetsToLengthOidText(const std::string& text) { return LengthBytesToOid(text.data(), text.size()); }
std::string OctetsToLengthOidText(const UFSNMP::LString& text) {
  return LengthBytesToOid(text.data(), text.size());
}

std::string MacToOidText(const char* mac) {
  if (mac == nullptr) return std::string();
  std::string out;
  const char* p = mac;
  while (true) {
    const char* colon = std::strchr(p, ':');
    const std::string group = colon ? std::string(p, colon) : std::string(p);
    if (!out.empty() || p != mac) out.push_back('.');
    out += std::to_string(std::strtoul(group.c_str(), nullptr, 16));
    if (colon == nullptr) break;
    p = colon + 1;
  }
  return out;
}

std::string Ipv6ToOidText(const char* ipv6) {
  if (ipv6 == nullptr) return std::string();
  std::string hex;
  for (const char* p = ipv6; *p != '\0'; ++p) {
    if (*p != ':') hex.push_back(*p);
  }
  if (hex.size() > 32) hex.resize(32);
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    if (!out.empty()) out.push_back('.');
    out += std::to_string(HexPairToInt(hex[i], hex[i + 1]));
  }
  return out;
}

TEValue Ipv6TextToOctets(const std::string& ipv6) {
  std::string hex = ipv6;
  UFSNMP::CAbstractSnmpOper::checkIPV6(hex);
  unsigned char bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(HexPairToInt(hex[2 * i], hex[2 * i + 1]));
  return TEValue(refl::CBinary(bytes, sizeof(bytes)));
}

void WipeOctetStr(OctetStr& value) {
  if (value.len() != 0) SecureWipe(&value[0], value.len());
}
