#pragma once
// Text and number helpers.
//
// Text forms this host uses:
// - number lists: signed decimal (or "0x" hexadecimal) numbers separated by
//   ",", ";" or white space, e.g. "1,2, 3"; NumListToStr2 writes "1,2,3".
// - NE ids: plain decimal text ("9437185"); TEStr2NEID also reads "0x" hex.
// - IPv4 addresses: 32-bit numbers whose most significant byte is the first
//   dotted part ("10.0.0.1" is 0x0A000001).

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace VUDO_util {

// Removes blanks, tabs, carriage returns and line feeds at both ends.
std::string& Trim(std::string& text);
// Removes the same characters at the start only.
std::string& LTrim(std::string& text);
// The same on a terminated text of at most `maxLen` bytes, in place.
void Trim(char* text, size_t maxLen);
// Trims blanks at both ends; with `allSpace` also tabs, CR and LF. Fails only
// for a null text.
bool TEStrTrim(std::string& text, bool allSpace);
bool TEStrTrim(char* text, bool allSpace);

// Replaces occurrences of `from` by `to`, starting at byte `start`; at most
// `maxCount` of them (0: all). Returns how many were replaced; an empty
// `from` replaces nothing.
unsigned long ReplaceString(std::string& text, const std::string& from, const std::string& to,
                            unsigned long start = 0, unsigned long maxCount = 0);
// Replaces every pair in one pass from left to right: at each place the first
// pair of the list that matches wins, and replaced text is not searched again.
unsigned long ReplaceString(std::string& text, const std::vector<std::pair<std::string, std::string>>& pairs);

// Decimal text, or "0x" and upper-case hexadecimal digits when `hex`.
std::string IntToStr(long value, bool hex = false);
std::string Num2Str(long long value);
std::string Num2Str(unsigned long long value);
inline std::string Num2Str(int value) { return Num2Str(static_cast<long long>(value)); }
inline std::string Num2Str(long value) { return Num2Str(static_cast<long long>(value)); }
inline std::string Num2Str(unsigned int value) { return Num2Str(static_cast<unsigned long long>(value)); }
inline std::string Num2Str(unsigned long value) { return Num2Str(static_cast<unsigned long long>(value)); }
// Reads a whole number in `base` (blanks around it allowed); false, with
// `value` unchanged, when the text is not a number or does not fit.
bool StrToInt(const std::string& text, long& value, int base = 10);
bool StrToInt(const std::string& text, int& value, int base = 10);

// Appends the numbers of a list text to `out` in text order; false, with
// `out` unchanged, when any item is not a 32-bit number. An empty text is an
// empty list.
bool StrToNumList(const std::string& text, std::vector<int>& out);
template <typename Container>
bool StrToNumList(const std::string& text, Container& out) {
  std::vector<int> numbers;
  if (!StrToNumList(text, numbers)) return false;
  for (int n : numbers) out.push_back(static_cast<typename Container::value_type>(n));
  return true;
}
// The list text of numbers, in the order given, joined by ",".
template <typename Container>
std::string NumListToStr2(const Container& numbers) {
  std::string text;
  for (const auto& n : numbers) {
    if (!text.empty()) text += ',';
    text += std::to_string(n);
  }
  return text;
}

// Splits at any of `separators` (default ","), trims each item and drops
// empty items; `out` is replaced. Returns the number of items.
size_t TEStr2StrVec(const std::string& text, std::vector<std::string>& out, const char* separators = ",");

std::string& StrToUpper(std::string& text);
std::string& StrToLower(std::string& text);

// printf into a string.
std::string TEFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string TEVFormat(const char* fmt, va_list args);

std::string TEIP2Str(uint32_t ip);
// Strict dotted quad of four decimal parts 0..255; false leaves `ip` unchanged.
bool TEStr2Ip(const std::string& text, uint32_t& ip);

std::string TENEID2Str(uint64_t neId);
bool TEStr2NEID(const std::string& text, uint64_t& neId);
bool TEStr2NEID(const std::string& text, uint32_t& neId);

}  // namespace VUDO_util
