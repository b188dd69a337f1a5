/*
 * Writes the fibre record's decimals through one snprintf helper and reads them back with
 * std::from_chars. The reader trims blanks and a plus sign first, then insists that the number
 * fills the rest of the text.
 */
#include "AsnFiberNumbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace asnfiber {

namespace {

std::string Format(const char* fmt, double v) {
  char buf[400];  // the widest double in %f is 309 digits and the decimals
  // snprintf returns the length the full text would have, so the size below is capped at what buf
  // really holds, without its terminator.
  int n = std::snprintf(buf, sizeof buf, fmt, v);
  if (n < 0) return std::string();
  return std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string FormatFiberLength(double length) { return Format("%10.4f", length); }

std::string FormatFiberWane(double wane) { return Format("%10.4f", wane); }

std::string FormatFiberFailureRate(double rate) { return Format("%10.2f", rate); }

bool ParseFiberDecimal(const std::string& text, double& value) {
  const char* b = text.data();
  const char* e = b + text.size();
  while (b < e && IsBlank(*b)) ++b;
  while (e > b && IsBlank(e[-1])) --e;
  if (b < e && *b == '+') ++b;  // from_chars takes no plus sign
  if (b == e || *b == '+') return false;
  // Parsed into a local so that value keeps its old content on every failure.
  double v = 0;
  std::from_chars_result r = std::from_chars(b, e, v, std::chars_format::general);
  // The end pointer rejects trailing characters as in "1.0x", the error code rejects "1e999", and
  // isfinite rejects "inf" and "nan", which from_chars accepts.
  if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace asnfiber
