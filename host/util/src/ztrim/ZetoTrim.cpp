/*
 * Strips blanks, tabs and line ends from both ends of a C string inside the caller's buffer; null
 * is handed back.
 */
#include "ZetoTrim.h"

#include <cstring>

namespace {
bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

char* ZetoTrim(char* text) {
  if (text == nullptr) return text;
  size_t len = std::strlen(text);
  size_t begin = 0;
  while (begin < len && IsTrimmed(text[begin])) ++begin;
  while (len > begin && IsTrimmed(text[len - 1])) --len;
  // The ranges can overlap, which memcpy does not allow.
  if (begin > 0) std::memmove(text, text + begin, len - begin);
  text[len - begin] = '\0';
  return text;
}

char* EmfTrimString(char* text) { return ZetoTrim(text); }
