#pragma once
// In-place text helpers. Positions are byte offsets, comparisons byte-exact;
// white space is exactly space, tab, line feed and carriage return.
#include <cstdarg>
#include <string>

namespace cstr_util {

// Replaces the span from the first `begin` through the first `end` at or after
// it by `replacement`; false (text unchanged) when either is missing.
bool ReplaceBetween(std::string& text, const std::string& begin, const std::string& end,
                    const std::string& replacement);
bool ReplaceFirst(std::string& text, const std::string& pattern, const std::string& replacement);
// Left to right; the search goes on after each inserted replacement.
void ReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement);
// One pass replacing whichever pattern occurs first; false (text unchanged)
// when one pattern contains the other.
bool ReplaceAllPair(std::string& text, const std::string& patternA, const std::string& replacementA,
                    const std::string& patternB, const std::string& replacementB);
void InsertBeforeAll(std::string& text, const std::string& pattern, const std::string& insertion);
void InsertAfterAll(std::string& text, const std::string& pattern, const std::string& insertion);
void WrapAll(std::string& text, const std::string& pattern, const std::string& before, const std::string& after);
bool IsSpaceChar(char c);
void TrimLeft(std::string& text);
void TrimRight(std::string& text);
void Trim(std::string& text);
std::string& CapitalizeFirst(std::string& text);
std::string& ToLower(std::string& text);
std::string& ToUpper(std::string& text);
std::string& SwapCase(std::string& text);
// The predicates answer true for an empty text.
bool IsAlnum(const std::string& text);
bool IsAlpha(const std::string& text);
bool IsDigit(const std::string& text);
bool IsLower(const std::string& text);
bool IsUpper(const std::string& text);
bool StartsWith(const std::string& text, const std::string& prefix);
bool EndsWith(const std::string& text, const std::string& suffix);
// printf-style formatting into `text`; nothing happens for a null format.
void Format(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void FormatV(std::string& text, const char* format, va_list args);

}  // namespace cstr_util

// Replaces every `pattern` left to right, going on after each replacement;
// the position of the first occurrence, or -1 when there was none.
long ReplaceAllFirstPos(std::string& text, const char* pattern, const char* replacement);
