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
