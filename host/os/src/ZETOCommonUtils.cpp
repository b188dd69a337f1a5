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
