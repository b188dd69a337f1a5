#include "cstr_util.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace cstr_util {

bool ReplaceBetween(std::string& text, const std::string& begin, const std::string& end,
                    const std::string& replacement) {
  size_t b = text.find(begin);
  if (b == std::string::npos) return false;
  size_t e = text.find(end, b);
  if (e == std::string::npos) return false;
  text.replace(b, e + end.size() - b, replacement);
  return true;
}

bool ReplaceFirst(std::string& text, const std::string& pattern, const std::string& replacement) {
  size_t p = text.find(pattern);
  if (p == std::string::npos) return false;
  text.replace(p, pattern.size(), replacement);
  return true;
}

void ReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement) {
  if (pattern.empty()) return;
  for (size_t p = text.find(pattern); p != std::string::npos; p = text.find(pattern, p + replacement.size()))
    text.replace(p, pattern.size(), replacement);
}

bool ReplaceAllPair(std::string& text, const std::string& patternA, const std::string& replacementA,
                    const std::string& patternB, const std::string& replacementB) {
  if (patternA.empty() || patternB.empty()) return false;
  if (patternA.find(patternB) != std::string::npos || patternB.find(patternA) != std::string::npos) return false;
  size_t pos = 0;
  for (;;) {
    size_t a = text.find(patternA, pos), b = text.find(patternB, pos);
    if (a == std::string::npos && b == std::string::npos) break;
    if (a != std::string::npos && (b == std::string::npos || a < b)) {
      text.replace(a, patternA.size(), replacementA);
      pos = a + replacementA.size();
    } else {
      text.replace(b, patternB.size(), replacementB);
      pos = b + replacementB.size();
    }
  }
  return true;
}

void InsertBeforeAll(std::string& text, const std::string& pattern, const std::string& insertion) {
  if (pattern.empty()) return;
  for (size_t p = text.find(pattern); p != std::string::npos;
       p = text.find(pattern, p + insertion.size() + pattern.size()))
    text.insert(p, insertion);
}

void InsertAfterAll(std::string& text, const std::string& pattern, const std::string& insertion) {
  if (pattern.empty()) return;
  for (size_t p = text.find(pattern); p != std::string::npos;
       p = text.find(pattern, p + pattern.size() + insertion.size()))
    text.insert(p + pattern.size(), insertion);
}

void WrapAll(std::string& text, const std::string& pattern, const std::string& before, const std::string& after) {
  if (pattern.empty()) return;
  for (size_t p = text.find(pattern); p != std::string::npos;
       p = text.find(pattern, p + before.size() + pattern.size() + after.size())) {
    text.insert(p + pattern.size(), after);
    text.insert(p, before);
  }
}

bool IsSpaceChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void TrimLeft(std::string& text) {
  size_t i = 0;
  while (i < text.size() && IsSpaceChar(text[i])) ++i;
  text.erase(0, i);
}

void TrimRight(std::string& text) {
  size_t n = text.size();
  while (n > 0 && IsSpaceChar(text[n - 1])) --n;
  text.erase(n);
}

void Trim(std::string& text) {
  TrimLeft(text);
  TrimRight(text);
}

namespace {
unsigned char U(char c) { return static_cast<unsigned char>(c); }
template <typename P>
bool All(const std::string& text, P pred) {
  for (char c : text)
    if (!pred(U(c))) return false;
  return true;
}
}  // namespace

std::string& CapitalizeFirst(std::string& text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(U(text[0])));
  return text;
}

std::string& ToLower(std::string& text) {
  for (char& c : text)
    if (std::isupper(U(c))) c = static_cast<char>(std::tolower(U(c)));
  return text;
}

std::string& ToUpper(std::string& text) {
  for (char& c : text)
    if (std::islower(U(c))) c = static_cast<char>(std::toupper(U(c)));
  return text;
}

std::string& SwapCase(std::string& text) {
  for (char& c : text) {
    if (std::islower(U(c)))
      c = static_cast<char>(std::toupper(U(c)));
    else if (std::isupper(U(c)))
      c = static_cast<char>(std::tolower(U(c)));
  }
  return text;
}

bool IsAlnum(const std::string& text) {
  return All(text, [](unsigned char c) { return (c >= '0' && c <= '9') || std::isalpha(c) != 0; });
}
bool IsAlpha(const std::string& text) {
  return All(text, [](unsigned char c) { return std::isalpha(c) != 0; });
}
bool IsDigit(const std::string& text) {
  return All(text, [](unsigned char c) { return c >= '0' && c <= '9'; });
}
bool IsLower(const std::string& text) {
  return All(text, [](unsigned char c) { return std::islower(c) != 0; });
}
bool IsUpper(const std::string& text) {
  return All(text, [](unsigned char c) { return std::isupper(c) != 0; });
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return suffix.size() <= text.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void Format(std::string& text, const char* format, ...) {
  if (format == nullptr) return;
  va_list args;
  va_start(args, format);
  FormatV(text, format, args);
  va_end(args);
}

void FormatV(std::string& text, const char* format, va_list args) {
  if (format == nullptr) return;
  // First pass measures, second pass writes: the result is never cut.
  va_list measure;
  va_copy(measure, args);
  int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (n < 0) {
    text.clear();
    return;
  }
  std::vector<char> buffer(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  text.assign(buffer.data());
}

}  // namespace cstr_util

long ReplaceAllFirstPos(std::string& text, const char* pattern, const char* replacement) {
  if (pattern == nullptr || *pattern == '\0' || replacement == nullptr) return -1;
  const std::string pat(pattern), rep(replacement);
  size_t first = text.find(pat);
  if (first == std::string::npos) return -1;
  for (size_t p = first; p != std::string::npos; p = text.find(pat, p + rep.size())) text.replace(p, pat.size(), rep);
  return static_cast<long>(first);
}
