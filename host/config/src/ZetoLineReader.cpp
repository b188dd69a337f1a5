#include "ZetoLineReader.h"

#include <cstring>
#include <string>

#include "ZetoHostLog.h"

namespace {

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  const size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool Copy(const std::string& text, char* out, int len) {
  if (len <= 0 || text.size() >= static_cast<size_t>(len)) return false;
  memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return true;
}

}  // namespace

int ZetoGetLine(FILE* file, char* key, int keyLen, char* value, int valueLen) {
  if (file == nullptr || key == nullptr || value == nullptr || keyLen <= 0 || valueLen <= 0) return 0;
  key[0] = '\0';
  value[0] = '\0';
  std::string line;
  const bool first = ftell(file) == 0;
  int c = 0;
  while ((c = fgetc(file)) != EOF && c != '\n') line += static_cast<char>(c);
  if (c == EOF && line.empty()) return 0;
  if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
  const std::string t = Trim(line);
  if (t.empty() || t[0] == '#' || t[0] == ';' || t.compare(0, 2, "//") == 0) return 2;
  if (t.front() == '[' && t.back() == ']') return 2;
  const size_t eq = t.find('=');
  if (eq == std::string::npos || eq == 0) return 2;
  const std::string k = Trim(t.substr(0, eq));
  std::string v = Trim(t.substr(eq + 1));
  if (k.empty()) return 2;
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  if (!Copy(k, key, keyLen) || !Copy(v, value, valueLen)) {
    key[0] = '\0';
    value[0] = '\0';
    ZetoHostLog(ZETO_HLOG_WARN, "config", "line of key %.40s too long for the reader's buffers, skipped", k.c_str());
    return 2;
  }
  return 1;
}
