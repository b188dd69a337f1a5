#pragma once
// Text helpers shared by the frame and modules.

#include <string>
#include <vector>

namespace Plinth {

// Removes leading and trailing blanks, tabs, line feeds and carriage returns.
std::string Trim(const std::string& text);
// Splits at any of the delimiter characters, keeping empty pieces. Returns the
// number of pieces.
int Split(std::vector<std::string>& out, const std::string& text, const std::string& delimiters);
// 32 hexadecimal digits to 16 bytes (most significant first). Other lengths
// are refused with a trace and leave out untouched.
void ConvertTo16BytesByGUID(const std::string& guid, char* out);
// Decimal text of a number.
std::string IntToStr(int value);

}  // namespace Plinth
