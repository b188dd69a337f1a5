#include "Properties.h"

#include <fstream>
#include <vector>

#include "LogDiagnosis.h"
#include "StringUtils.h"

namespace {
const char* const kBlanks = " \t\n\r";
std::string RTrim(const std::string& s) {
  size_t e = s.find_last_not_of(kBlanks);
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}
std::string LTrim(const std::string& s) {
  size_t b = s.find_first_not_of(kBlanks);
  return b == std::string::npos ? std::string() : s.substr(b);
}
}  // namespace

Properties::Properties(const Properties& other) : m_entries(other.m_entries) {}

Properties& Properties::operator=(const Properties& other) {
  if (this != &other) m_entries = other.m_entries;
  return *this;
}

int Properties::Load(const std::string& path) {
  std::ifstream in(path.c_str());
  if (!in.is_open()) {
    LogDiagnosis::warn("Can't open this file: " + path);
    return -1;
  }
  std::lock_guard<std::mutex> fileLock(m_fileLock);
  try {
    std::string comment, raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
      ++lineNo;
      std::string line = trim(raw);
      if (line.empty()) continue;
      if (line[0] == '#') {
        comment += line;
        continue;
      }
      if (line[0] == '=') {
        comment.clear();
        continue;
      }
      size_t eq = line.find('=');
      if (eq == std::string::npos) {
        // Neither key nor value can be told apart: keep whatever was there.
        LogDiagnosis::warn(format("%s:%d: line without '=' ignored: %s", path.c_str(), lineNo, line.c_str()));
        comment.clear();
        continue;
      }
      SetProperty(RTrim(line.substr(0, eq)), LTrim(line.substr(eq + 1)), comment);
      comment.clear();
    }
  } catch (...) {
    LogDiagnosis::debug("catch a exception.");
    return -1;
  }
  return 0;
}

int Properties::Strore(const std::string& path) {
  std::ofstream out(path.c_str(), std::ios::out | std::ios::trunc);
  if (!out.is_open()) {
    LogDiagnosis::warn("Can't open this file: " + path);
    return -1;
  }
  std::map<std::string, ConfigValue> copy;
  {
    std::shared_lock<std::shared_mutex> lock(m_entryLock);
    copy = m_entries;
  }
  std::lock_guard<std::mutex> fileLock(m_fileLock);
  for (const auto& kv : copy) {
    if (!kv.second.m_comment.empty()) {
      std::string c = kv.second.m_comment;
      replaceAll(c, "#", "\n#");
      out << c << "\n";
    }
    out << kv.first << " = " << kv.second.m_value << "\n";
  }
  out.close();
  return 0;
}

void Properties::list(std::ostream& out) {
  out << "--------list items--------\n";
  {
    std::shared_lock<std::shared_mutex> lock(m_entryLock);
    for (const auto& kv : m_entries) out << kv.first << "=" << kv.second.m_value << "\n";
  }
  out << "--------list  ends--------\n";
}

std::string Properties::GetProperty(const std::string& key, const std::string& def) const {
  std::shared_lock<std::shared_mutex> lock(m_entryLock);
  auto it = m_entries.find(key);
  if (it == m_entries.end()) return def;
  if (LogDiagnosis::isEnabled()) LogDiagnosis::debug("Property: Key: " + key + ",  Value: " + it->second.m_value);
  return it->second.m_value;
}

int Properties::GetIntProperty(const std::string& key, int def) const {
  std::string v = GetProperty(key, "");
  if (v.empty() || !isInteger(v)) return def;
  return static_cast<int>(strtol(v.c_str(), nullptr, 10));
}

bool Properties::GetBooleanProperty(const std::string& key, bool def) const {
  std::string v = GetProperty(key, "");
  if (v == "1") return true;
  if (v == "0") return false;
  return def;
}

void Properties::SetProperty(const std::string& key, const std::string& value, const std::string& comment) {
  std::unique_lock<std::shared_mutex> lock(m_entryLock);
  auto it = m_entries.find(key);
  if (it == m_entries.end())
    m_entries.emplace(key, ConfigValue(value, comment));
  else
    it->second.m_value = value;
}
