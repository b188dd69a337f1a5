#include "ZetoReg.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

#include "KeyValueFile.h"
#include "ZetoHostLog.h"

namespace {

bool Lookup(const char* key, const char* file, std::string& value) {
  if (key == nullptr || file == nullptr || *key == '\0' || *file == '\0') return false;
  std::map<std::string, std::string> entries;
  if (!zeto_config::ReadKeyValueFile(file, entries)) {
    ZetoHostLog(ZETO_HLOG_DEBUG, "config", "registry file %s cannot be read (key %s)", file, key);
    return false;
  }
  auto it = entries.find(key);
  if (it == entries.end()) return false;
  value = it->second;
  return true;
}

}  // namespace

int ZetoGetRegInt(const char* key, int& value, const char* file) {
  std::string text;
  if (!Lookup(key, file, text) || text.empty()) return 0;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || end == text.c_str() || *end != '\0' || v < INT_MIN || v > INT_MAX) {
    ZetoHostLog(ZETO_HLOG_WARN, "config", "key %s of %s is not an integer: \"%s\"", key, file, text.c_str());
    return 0;
  }
  value = static_cast<int>(v);
  return 1;
}

int ZetoGetRegInt(const std::string& key, int& value, const std::string& file) {
  return ZetoGetRegInt(key.c_str(), value, file.c_str());
}

int ZetoGetRegInt(const char* file, const char* key, int& value) { return ZetoGetRegInt(key, value, file); }

int ZetoGetRegString(const char* key, char* buf, int& len, const char* file) {
  if (buf == nullptr || len <= 0) return 0;
  std::string text;
  if (!Lookup(key, file, text)) {
    buf[0] = '\0';
    return 0;
  }
  if (text.size() >= static_cast<size_t>(len)) {
    ZetoHostLog(ZETO_HLOG_WARN, "config", "key %s of %s is %zu characters, more than its buffer of %d", key, file,
                text.size(), len);
    buf[0] = '\0';
    return 0;
  }
  std::memcpy(buf, text.c_str(), text.size() + 1);
  len = static_cast<int>(text.size());
  return 1;
}

int ZetoGetRegString(const std::string& key, std::string& value, const std::string& file) {
  std::string text;
  if (!Lookup(key.c_str(), file.c_str(), text)) return 0;
  value = text;
  return 1;
}
