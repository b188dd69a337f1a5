#include "StringUtils.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <locale>
#include <memory>
#include <sstream>

#include "LocationInfo.h"
#include "LogProcess.h"
#include "securec.h"

namespace {
const char* const kBlanks = " \t\n\r";
}

std::string format(const char* fmt, ...) {
  if (fmt == nullptr) return std::string();
  std::unique_ptr<char[]> buffer(new char[5000]());
  va_list ap;
  va_start(ap, fmt);
  vsnprintf_s(buffer.get(), 5000, 4999, fmt, ap);
  va_end(ap);
  return std::string(buffer.get());
}

std::string trim(const std::string& text) {
  size_t b = text.find_first_not_of(kBlanks);
  if (b == std::string::npos) return std::string();
  size_t e = text.find_last_not_of(kBlanks);
  return text.substr(b, e - b + 1);
}

std::string toLower(const std::string& text) {
  std::string r = text;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::string toUpper(const std::string& text) {
  std::string r = text;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

bool equalsIgnoreCase(const std::string& a, const std::string& b) { return toLower(a) == toLower(b); }

bool startsWith(const std::string& text, const std::string& prefix) { return text.find(prefix) == 0; }

bool endsWith(const std::string& text, const std::string& suffix) {
  if (suffix.size() > text.size()) return false;
  size_t p = text.rfind(suffix);
  return p != std::string::npos && p == text.size() - suffix.size();
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

bool isInteger(const std::string& text) {
  if (text.empty()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (i == 0 && c == '-' && text.size() > 1) continue;
    if (c < '0' || c > '9') return false;
  }
  return true;
}

const std::string Tokenizer::DEFAULT_DELIMITERS = " ";

Tokenizer::Tokenizer(const std::string& text) : m_text(text), m_delimiters(DEFAULT_DELIMITERS) {}
Tokenizer::Tokenizer(const std::string& text, const std::string& delimiters) : m_text(text), m_delimiters(delimiters) {}

bool Tokenizer::nextToken() { return nextToken(m_delimiters); }

bool Tokenizer::nextToken(const std::string& delimiters) {
  size_t start = m_text.find_first_not_of(delimiters, m_position);
  if (start == std::string::npos) {
    m_position = m_text.size();
    return false;
  }
  size_t end = m_text.find_first_of(delimiters, start);
  if (end == std::string::npos) {
    m_token = m_text.substr(start);
    m_position = m_text.size();
    return true;
  }
  m_token = m_text.substr(start, end - start);
  m_position = end;
  return true;
}

std::vector<std::string> split(const std::string& text, const std::string& delimiters) {
  std::vector<std::string> out;
  Tokenizer t(text, delimiters);
  while (t.nextToken()) out.push_back(t.getToken());
  return out;
}

std::string toString(const bool& value) { return value ? "true" : "false"; }
std::string toString(char value) { return format("%d", static_cast<int>(static_cast<signed char>(value))); }
std::string toString(unsigned char value) { return format("%u", static_cast<unsigned>(value)); }

std::string UShortToString(const uint16_t& value) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << value;
  return os.str();
}

int GetProcessPath(std::string& path) {
  char link[4096] = {0};
  if (snprintf_s(link, sizeof(link), sizeof(link) - 1, "/proc/%d/exe", static_cast<int>(getpid())) < 0) {
    LogProcess::Warn("snprintf_s failed at line 438", LocationInfo("string_utils", "", 439));
  }
  char target[4096] = {0};
  ssize_t n = readlink(link, target, sizeof(target) - 1);
  if (n < 0) return -1;
  path.assign(target, static_cast<size_t>(n));
  return 0;
}

int GetProcessName(std::string& name) {
  if (GetProcessPath(name) != 0) return -1;
  size_t sep = name.find_last_of("/\\");
  if (sep != std::string::npos && sep + 1 < name.size()) name = name.substr(sep + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  return 0;
}
