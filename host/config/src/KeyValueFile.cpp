/*
 * Turns a text file into a map in one pass: lines are trimmed, those without a pair are dropped,
 * and the rest are split at their first '='.
 */
#include "KeyValueFile.h"

#include <fstream>

#include "ZetoHostLog.h"

namespace zeto_config {

namespace {
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}
}  // namespace

bool ReadKeyValueFile(const std::string& path, std::map<std::string, std::string>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (lineNo == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#' || t[0] == ';' || t.compare(0, 2, "//") == 0) continue;
    if (t.front() == '[' && t.back() == ']') continue;
    // Only the first '=' separates, so the line a = b=c gives key "a" and value "b=c".
    size_t eq = t.find('=');
    if (eq == std::string::npos || eq == 0) {
      ZetoHostLog(ZETO_HLOG_DEBUG, "config", "%s:%d: malformed line skipped", path.c_str(), lineNo);
      continue;
    }
    std::string key = Trim(t.substr(0, eq));
    std::string value = Trim(t.substr(eq + 1));
    if (key.empty()) continue;
    // The length test keeps a value that is a single quote mark, whose first and last character
    // are the same one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    out.emplace(key, value);
  }
  return true;
}

}  // namespace zeto_config
