#pragma once
// Static helpers of the TL1 code: the print every TL1 class writes through,
// trim, vector copy, unescaping of quoted values and the value conversions.

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

class ZetoTool {
 public:
  static int init() { return 0; }
  static void fini() {}

  // printf-style into 2048 bytes (longer output is cut), written to the
  // adapter trace when not empty.
  static void ZetoTl1Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // Removes trailing blanks and tabs in place.
  static void ZetoTL1Trim(char* text);
  static void ZetoTL1CopyVector(std::vector<std::string>& to, const std::vector<char*>& from);
  // Drops a wrapping \" ... \" and turns every \" into ".
  static void ZetoTL1ExcludeTransfer(std::string& text);

  // Reads a leading number the way an input stream does (blanks skipped,
  // the rest after the number ignored); false for an empty text, nothing
  // readable or a value that does not fit.
  static bool stringToType(const std::string& text, int& value);
  static bool stringToType(const std::string& text, unsigned long& value);
  // Fixed notation: integers in decimal, floats with six decimals.
  template <typename T>
  static bool typeToString(T value, std::string& text) {
    std::ostringstream out;
    out.setf(std::ios::fixed, std::ios::floatfield);
    out << value;
    if (!out) return false;
    std::string s = out.str();
    if (s.size() > 63) s.resize(63);
    text = s;
    return true;
  }
};

// The text a log line may show of a TL1 command: commands on the sensitive
// list (log-in, password changes) are replaced by a mask.
std::string ZetoTL1LogText(const char* text);
