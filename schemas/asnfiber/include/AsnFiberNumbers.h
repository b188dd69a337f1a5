#pragma once
// The decimal texts of the fibre record (length, wane, failure rate): written
// right-aligned in ten characters, read back from any plain decimal text.

#include <string>

namespace asnfiber {

// "%10.4f": 1.0 gives "    1.0000".
std::string FormatFiberLength(double length);
// "%10.4f".
std::string FormatFiberWane(double wane);
// "%10.2f".
std::string FormatFiberFailureRate(double rate);

// Reads a decimal number, with or without the leading blanks of the written
// form (blanks around it, a sign and an exponent are accepted). False, with
// value unchanged, for an empty text, other characters, or a value that is
// not a finite number.
bool ParseFiberDecimal(const std::string& text, double& value);

}  // namespace asnfiber
