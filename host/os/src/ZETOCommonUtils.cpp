#include "ZETOCommonUtils.h"

#include <unistd.h>

#include <cstdlib>

std::string ZETOCommonUtils::getTracePath() {
  const char* root = std::getenv("APP_ROOT");
  std::string base = (root != nullptr && *root != '\0') ? root : "/tmp/tolva";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base == "/") base.clear();
  return base + "/var/log";
}

std::string ZETOCommonUtils::getHostName() {
  char name[256] = {0};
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
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
    char text[INET_ADDRSTRLEN] = {0};
    const auto* a = reinterpret_cast<const struct sockaddr_in*>(i->ifa_addr);
    if (inet_ntop(AF_INET, &a->sin_addr, text, sizeof text) != nullptr) ip = text;
  }
  freeifaddrs(list);
  return ip.empty() ? "127.0.0.1" : ip;
}

namespace {
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
int B64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

bool ZETOCommonUtils::base64Decode(const std::string& in, std::string& out) {
  out.clear();
  std::string clean;
  for (char c : in)
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') clean += c;
  if (clean.size() % 4 != 0) return false;
  std::string bytes;
  for (size_t i = 0; i < clean.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = clean[i + static_cast<size_t>(k)];
      // Padding only at the end: "x===" is never valid, "xx==" and "xxx=" are.
      if (c == '=' && i + 4 == clean.size() && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      v[k] = pad > 0 ? -1 : B64Value(c);
      if (v[k] < 0) return false;
    }
    const unsigned n = (static_cast<unsigned>(v[0]) << 18) | (static_cast<unsigned>(v[1]) << 12) |
                       (static_cast<unsigned>(v[2]) << 6) | static_cast<unsigned>(v[3]);
    bytes += static_cast<char>((n >> 16) & 0xFF);
    if (pad < 2) bytes += static_cast<char>((n >> 8) & 0xFF);
    if (pad < 1) bytes += static_cast<char>(n & 0xFF);
  }
  out.swap(bytes);
  return true;
}

std::string ZETOCommonUtils::base64Encode(const std::string& in) {
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    const size_t left = in.size() - i;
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
