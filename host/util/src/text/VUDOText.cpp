/*
 * Collects text helpers for trimming, replacing, splitting, formatting and converting numbers and
 * addresses. The numeric parsers trim a copy of the input, convert it and store the result only
 * when the whole text was valid, so a false return leaves the caller's value unchanged.
 */
#include "VUDOText.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace VUDO_util {
namespace {

bool IsSpace(char c, bool allSpace) {
  return c == ' ' || (allSpace && (c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'));
}

void TrimWith(std::string& text, bool allSpace) {
  size_t b = 0, e = text.size();
  while (b < e && IsSpace(text[b], allSpace)) ++b;
  while (e > b && IsSpace(text[e - 1], allSpace)) --e;
  text = text.substr(b, e - b);
}

bool ParseLongLong(const std::string& raw, long long& out, int base) {
  std::string text = raw;
  TrimWith(text, true);
  if (text.empty()) return false;
  // strtoll reports overflow through errno but does not clear it on success, so an old error must
  // be wiped first. The end pointer then rejects trailing characters, as in "12x".
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, base);
  if (errno != 0 || end == text.c_str() || *end != '\0') return false;
  out = v;
  return true;
}

}  // namespace

std::string& Trim(std::string& text) {
  TrimWith(text, true);
  return text;
}

std::string& LTrim(std::string& text) {
  size_t b = 0;
  while (b < text.size() && IsSpace(text[b], true)) ++b;
  text.erase(0, b);
  return text;
}

void Trim(char* text, size_t maxLen) {
  if (text == nullptr || maxLen == 0) return;
  // The bounded length lets the buffer come without a terminator.
  const size_t len = strnlen(text, maxLen);
  std::string s(text, len);
  TrimWith(s, true);
  std::memmove(text, s.data(), s.size());
  // If the trimmed text still fills the buffer, the terminator takes the last character's place:
  // "abcd" in 4 bytes becomes "abc".
  text[s.size() < maxLen ? s.size() : maxLen - 1] = '\0';
}

bool TEStrTrim(std::string& text, bool allSpace) {
  TrimWith(text, allSpace);
  return true;
}

bool TEStrTrim(char* text, bool allSpace) {
  if (text == nullptr) return false;
  std::string s(text);
  TrimWith(s, allSpace);
  std::memmove(text, s.c_str(), s.size() + 1);
  return true;
}

unsigned long ReplaceString(std::string& text, const std::string& from, const std::string& to,
                            unsigned long start, unsigned long maxCount) {
  if (from.empty() || start >= text.size()) return 0;
  unsigned long count = 0;
  size_t pos = start;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Continuing after the inserted text keeps a replacement that contains the search string, such
    // as "a" to "aa", from looping forever.
    pos += to.size();
    // Counting starts at 1 here, so a maxCount of 0 means no limit.
    if (++count == maxCount) break;
  }
  return count;
}

unsigned long ReplaceString(std::string& text, const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  out.reserve(text.size());
  unsigned long count = 0;
  size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    // Pairs are tried in order at each position and the first match wins. Output is not scanned
    // again, so the pairs a to b and b to a turn "ab" into "ba".
    for (const auto& p : pairs) {
      if (!p.first.empty() && text.compare(i, p.first.size(), p.first) == 0) {
        out += p.second;
        i += p.first.size();
        ++count;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  text.swap(out);
  return count;
}

std::string IntToStr(long value, bool hex) {
  char buf[32];
  if (hex) {
    std::snprintf(buf, sizeof(buf), "0x%lX", static_cast<unsigned long>(value));
  } else {
    std::snprintf(buf, sizeof(buf), "%ld", value);
  }
  return buf;
}

std::string Num2Str(long long value) { return std::to_string(value); }
std::string Num2Str(unsigned long long value) { return std::to_string(value); }

bool StrToInt(const std::string& text, long& value, int base) {
  long long v = 0;
  if (!ParseLongLong(text, v, base) || v < LONG_MIN || v > LONG_MAX) return false;
  value = static_cast<long>(v);
  return true;
}

bool StrToInt(const std::string& text, int& value, int base) {
  long long v = 0;
  if (!ParseLongLong(text, v, base) || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

// Splits at commas, semicolons and white space and skips empty items: "1, 2;;0x10" gives 1, 2 and
// 16.
bool StrToNumList(const std::string& text, std::vector<int>& out) {
  std::vector<int> numbers;
  std::string item;
  auto flush = [&]() {
    if (item.empty()) return true;
    // "0x" items are hexadecimal; everything else is decimal ("010" is ten).
    const size_t sign = (item[0] == '-' || item[0] == '+') ? 1 : 0;
    // At least one character must follow the prefix, so a bare "0x" is parsed as decimal and fails
    // at the x. A sign may come first: "-0x1F" gives -31.
    const bool hex = item.size() > sign + 2 && item[sign] == '0' && (item[sign + 1] == 'x' || item[sign + 1] == 'X');
    int v = 0;
    if (!StrToInt(item, v, hex ? 16 : 10)) return false;
    numbers.push_back(v);
    item.clear();
    return true;
  };
  for (char c : text) {
    if (c == ',' || c == ';' || IsSpace(c, true)) {
      if (!flush()) return false;
    } else {
      item += c;
    }
  }
  if (!flush()) return false;
  // Numbers are appended only after the last item has parsed, so one bad item leaves out
  // untouched.
  out.insert(out.end(), numbers.begin(), numbers.end());
  return true;
}

size_t TEStr2StrVec(const std::string& text, std::vector<std::string>& out, const char* separators) {
  out.clear();
  const std::string seps = separators != nullptr && *separators != '\0' ? separators : ",";
  size_t b = 0;
  // The piece after the last separator is handled too; e is then the text size, and b moves past
  // it to end the loop.
  while (b <= text.size()) {
    size_t e = text.find_first_of(seps, b);
    if (e == std::string::npos) e = text.size();
    std::string item = text.substr(b, e - b);
    TrimWith(item, true);
    if (!item.empty()) out.push_back(item);
    b = e + 1;
  }
  return out.size();
}

std::string& StrToUpper(std::string& text) {
  // toupper is undefined for negative values other than EOF, so bytes above 127 must go through
  // unsigned char first.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string& StrToLower(std::string& text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string TEVFormat(const char* fmt, va_list args) {
  if (fmt == nullptr) return std::string();
  // A va_list can be walked only once, so the measuring pass uses a copy and args stays intact for
  // the real one.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  // The extra byte holds vsnprintf's terminator and is cut off again by the resize.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(&out[0], out.size(), fmt, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string TEFormat(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string out = TEVFormat(fmt, args);
  va_end(args);
  return out;
}

std::string TEIP2Str(uint32_t ip) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%u.%u.%u.%u", (ip >> 24) & 0xFF, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
  return buf;
}

bool TEStr2Ip(const std::string& text, uint32_t& ip) {
  uint32_t value = 0;
  int parts = 0;
  size_t i = 0;
  while (parts < 4) {
    size_t digits = 0;
    unsigned part = 0;
    // Reading up to four digits is enough to detect a part that is too long, and keeps the sum
    // from overflowing.
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 4) {
      part = part * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 3 || part > 255) return false;
    value = (value << 8) | part;
    ++parts;
    if (parts < 4) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
  }
  if (i != text.size()) return false;
  ip = value;
  return true;
}

std::string TENEID2Str(uint64_t neId) { return std::to_string(neId); }

bool TEStr2NEID(const std::string& raw, uint64_t& neId) {
  std::string text = raw;
  TrimWith(text, true);
  // strtoull would accept "-1" and wrap it to the largest 64-bit value, so signs are refused
  // beforehand.
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
  if (errno != 0 || end == text.c_str() || *end != '\0') return false;
  neId = v;
  return true;
}

bool TEStr2NEID(const std::string& text, uint32_t& neId) {
  uint64_t v = 0;
  if (!TEStr2NEID(text, v) || v > UINT32_MAX) return false;
  neId = static_cast<uint32_t>(v);
  return true;
}

}  // namespace VUDO_util
