#pragma once
// Text helpers of the logging library, used throughout the system. All texts
// are byte strings; case rules cover ASCII letters only.

#include <cstdint>
#include <string>
#include <vector>

// printf-style formatting; output longer than 4999 characters is cut.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string trim(const std::string& text);
std::string toLower(const std::string& text);
std::string toUpper(const std::string& text);
bool equalsIgnoreCase(const std::string& a, const std::string& b);
bool startsWith(const std::string& text, const std::string& prefix);
bool endsWith(const std::string& text, const std::string& suffix);
// Replaces every occurrence in place; the inserted text is never searched
// again. An empty search text changes nothing.
void replaceAll(std::string& text, const std::string& from, const std::string& to);
bool isInteger(const std::string& text);
// Splits at any of the delimiter characters; empty pieces are skipped.
std::vector<std::string> split(const std::string& text, const std::string& delimiters);

class Tokenizer {
 public:
  static const std::string DEFAULT_DELIMITERS;
  explicit Tokenizer(const std::string& text);
  Tokenizer(const std::string& text, const std::string& delimiters);
  bool nextToken();
  bool nextToken(const std::string& delimiters);
  std::string getToken() const { return m_token; }
  void reset() { m_position = 0; }

 private:
  size_t m_position = 0;
  std::string m_text;
  std::string m_token;
  std::string m_delimiters;
};

std::string toString(const bool& value);
std::string toString(char value);
std::string toString(unsigned char value);
std::string UShortToString(const uint16_t& value);

// The executable's path (/proc/<pid>/exe). 0, or -1 when it cannot be read.
int GetProcessPath(std::string& path);
// The executable's file name without directory and without its last
// extension. 0, or -1 when the path cannot be read.
int GetProcessName(std::string& name);
