#pragma once
// Text, number and file helpers of the clock modules.

#include <ctime>
#include <list>
#include <string>
#include <vector>

namespace NSTN_util {

// The text made safe for one CSV cell: a leading '@', '+', '-' or '=' gets
// a tab in front (no formula), and a text holding a comma, CR, LF or double
// quote is quoted with its quotes doubled.
std::string EncodeForCsvCell(const std::string text);

// Number texts: base 16 after "0x"/"0X", else 10.
int XDigitCharToInt(char c);
bool isHexDecChar(int base, char c);
bool isHexDecStr(const std::string text);
// Read from the last character back to a prefix or a '-' (negated); any other
// character makes the result 0. 32-bit wrapping arithmetic.
int HexDecStr2Int(const std::string text);

// The numbers sorted, without repeats, as a list text.
void NumListToStr(const std::list<int>& numbers, std::string& out);
void NumListToStr(const std::vector<int>& numbers, std::string& out);

// Splits at the first separator, both parts trimmed; false (outputs
// untouched) for an empty text or one without the separator.
bool SplitStrBySeparator(const std::string text, const std::string separator, std::string& left, std::string& right);
// Trims a path and turns backslashes into slashes.
void ConvertPathSplit(std::string& path);
// True for a regular file.
bool IsFile(const std::string path);
// Modification time in seconds since 1970; 0 when the file cannot be examined.
time_t GetModifyFileUTCTime(const std::string path);
// Adds the sizes of the files below a folder to `total` and counts the
// entries visited in `count`; once `count` exceeds `limit` further folders
// are not entered (-1 for them). 0, -1 at the limit, or the listing's error
// for the top folder.
int CheckFolerSize(const std::string folder, double& total, unsigned int& count, unsigned int limit);

}  // namespace NSTN_util
