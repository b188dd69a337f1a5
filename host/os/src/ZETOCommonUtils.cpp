/*
 * Answers questions about the host from the environment and system calls, and converts text for
 * SQL, Base64 and wide strings. The functions keep no state between calls and do not depend on
 * each other's order, except that a LIKE value passes through both SQL escapers. Host queries that
 * fail give a fallback or an empty string, while base64Decode reports bad input by its result.
 */
#include "ZETOCommonUtils.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>

std::string ZETOCommonUtils::getTracePath() {
  const char* root = std::getenv("APP_ROOT");
  std::string base = (root != nullptr && *root != '\0') ? root : "/tmp/tolva";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // With its trailing slashes gone, "/srv/app//" gives "/srv/app/var/log"; a root of "/" is
  // emptied so that the result is "/var/log", not "//var/log".
  if (base == "/") base.clear();
  return base + "/var/log";
}

std::string ZETOCommonUtils::getHostName() {
  char name[256] = {0};
  // One byte less than the buffer is offered, so the zero at its end survives a name that fills
  // it.
  if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

std::string ZETOCommonUtils::transDBUpdateString(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

std::string ZETOCommonUtils::transDBSearchString(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    // "50%_a" becomes "50\%\_a"; the escape character is escaped too, or one in the value would
    // change the meaning of the character after it.
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

std::string ZETOCommonUtils::getEscapeString() { return "\\"; }

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/utsname.h>
#include <unistd.h>

std::string ZETOCommonUtils::hostname() {
  char buf[256] = {0};
  if (gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

std::string ZETOCommonUtils::sysname() {
  struct utsname u;
  if (uname(&u) != 0) return "";
  return std::string(u.sysname) + " " + u.release;
}

std::string ZETOCommonUtils::hostipaddr() {
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "127.0.0.1";
  std::string ip;
  for (struct ifaddrs* i = list; i != nullptr && ip.empty(); i = i->ifa_next) {
    // An interface may have no address at all, so the pointer is tested before its family is read.
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
    char text[INET_ADDRSTRLEN] = {0};
    const auto* a = reinterpret_cast<const struct sockaddr_in*>(i->ifa_addr);
    if (inet_ntop(AF_INET, &a->sin_addr, text, sizeof text) != nullptr) ip = text;
  }
  // The list is freed only after the address was copied into `ip` as text.
  freeifaddrs(list);
  return ip.empty() ? "127.0.0.1" : ip;
}

bool ZETOCommonUtils::base64Decode(const std::string& text, std::string& out) {
  out.clear();
  uint32_t acc = 0;
  int bits = 0, pad = 0, chars = 0;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') v = -1;
    else {
      out.clear();
      return false;
    }
    ++chars;
    if (v < 0) {
      ++pad;
      continue;
    }
    if (pad != 0) {  // data after padding
      out.clear();
      return false;
    }
    // Each character adds six bits, and a byte is taken as soon as eight are there. For "TQ==", 19
    // and 16 make 1232 with 12 bits; shifted right by 4 that is 77, "M". Older bits shifted out of
    // `acc` have already been written.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // Padding counts as characters, so "TQ" without its "==" is refused; empty text passes and gives
  // no bytes.
  if (chars % 4 != 0 || pad > 2) {
    out.clear();
    return false;
  }
  return true;
}

namespace {
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // namespace

std::string ZETOCommonUtils::base64Encode(const std::string& in) {
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    const size_t left = in.size() - i;
    // Up to three bytes fill 24 bits from the top, read back as four groups of six. "M" alone
    // gives 19 and 16, then two "=": "TQ==".
    unsigned n = static_cast<unsigned char>(in[i]) << 16;
    if (left > 1) n |= static_cast<unsigned char>(in[i + 1]) << 8;
    if (left > 2) n |= static_cast<unsigned char>(in[i + 2]);
    out += kB64[(n >> 18) & 63];
    out += kB64[(n >> 12) & 63];
    out += left > 1 ? kB64[(n >> 6) & 63] : '=';
    out += left > 2 ? kB64[n & 63] : '=';
  }
  return out;
}

std::wstring ZETOCommonUtils::STR2WSTR(const std::string& s) {
  std::wstring out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits tell how many bytes follow; -1 marks a continuation byte or
    // another value that cannot lead.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1Fu) : extra == 2 ? (c & 0x0Fu) : (c & 0x07u);
    // A sequence cut off by the end of the text fails here, before the loop could read past it.
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      unsigned char n = static_cast<unsigned char>(s[i + k]);
      ok = (n & 0xC0) == 0x80;
      // C3 A9 starts with 3, then (3 << 6) | 0x29 gives U+00E9.
      cp = (cp << 6) | (n & 0x3Fu);
    }
    if (!ok) {
      out.push_back(static_cast<wchar_t>(0xFFFD));
      // Only one byte is skipped, so a good character right after a broken lead byte is still
      // read.
      ++i;
      continue;
    }
    out.push_back(static_cast<wchar_t>(cp));
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}
