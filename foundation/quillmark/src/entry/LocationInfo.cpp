/*
 * Holds the source position of a log line and renders it as text. Each object owns heap copies of
 * its file and function names, with null standing for both a missing and an empty name. The
 * getters parse the stored function signature on each call, and getStandardString joins their
 * results with the file and line.
 */
#include "LocationInfo.h"

#include <cstring>

#include "LogFileUtils.h"
#include "LogProcess.h"
#include "securec.h"

const char* const LocationInfo::NA_FILE = "?";
const char* const LocationInfo::NA_METHOD = "?::?";

namespace {
// An owned copy of `text`; null for a null or empty text.
char* CopyText(const char* text) {
  if (text == nullptr || *text == '\0') return nullptr;
  const size_t n = strlen(text);
  char* copy = new char[n + 1];
  if (strncpy_s(copy, n + 1, text, n) != 0) FrameTrace("strncpy_s failed at line 47");
  copy[n] = '\0';
  return copy;
}
const char* BaseName(const char* file) {
  if (file == nullptr) return nullptr;
  const char* a = strrchr(file, '/');
  const char* b = strrchr(file, '\\');
  // The later of the two separators wins, so both styles may be mixed: "src/a\b.cpp" gives
  // "b.cpp".
  const char* sep = a > b ? a : b;
  return sep != nullptr ? sep + 1 : file;
}
std::string CutAtParen(const char* function) {
  std::string s = function;
  size_t p = s.find('(');
  return p == std::string::npos ? s : s.substr(0, p);
}
}  // namespace

LocationInfo::LocationInfo() : m_nLine(-1), m_pFile(nullptr), m_pFunction(nullptr) {}

LocationInfo::LocationInfo(const char* file, const char* function, int line)
    : m_nLine(line), m_pFile(CopyText(BaseName(file))), m_pFunction(CopyText(function)) {}

LocationInfo::LocationInfo(const LocationInfo& other)
    : m_nLine(other.m_nLine), m_pFile(CopyText(other.m_pFile)), m_pFunction(CopyText(other.m_pFunction)) {}

LocationInfo::LocationInfo(LocationInfo&& other) noexcept
    : m_nLine(other.m_nLine), m_pFile(other.m_pFile), m_pFunction(other.m_pFunction) {
  // The names now belong to the new object. The source must be left with nulls, or both
  // destructors would delete the same arrays.
  other.m_nLine = -1;
  other.m_pFile = nullptr;
  other.m_pFunction = nullptr;
}

LocationInfo& LocationInfo::operator=(const LocationInfo& other) {
  // Without this test, self-assignment would free the names in clear() before copying them.
  if (this == &other) return *this;
  clear();
  m_nLine = other.m_nLine;
  m_pFile = CopyText(other.m_pFile);
  m_pFunction = CopyText(other.m_pFunction);
  return *this;
}

LocationInfo::~LocationInfo() { clear(); }

void LocationInfo::clear() {
  m_nLine = -1;
  delete[] m_pFile;
  delete[] m_pFunction;
  m_pFile = nullptr;
  m_pFunction = nullptr;
}

const char* LocationInfo::getFileName() const { return m_pFile != nullptr ? m_pFile : NA_FILE; }

std::string LocationInfo::getClassName() const {
  if (m_pFunction == nullptr) return NA_METHOD;
  // For "void A::f(int)" the cut leaves "void A::f", the part before "::" is "void A", and the
  // text after its last blank is "A". Cutting at the parenthesis first keeps "::" in parameter
  // types out of the search. A plain function gives an empty string.
  std::string s = CutAtParen(m_pFunction);
  size_t p = s.find("::");
  if (p == std::string::npos) return std::string();
  s = s.substr(0, p);
  size_t blank = s.rfind(' ');
  if (blank != std::string::npos) s = s.substr(blank + 1);
  return s;
}

void LocationInfo::getClassName(char* buffer, size_t size) const {
  if (buffer == nullptr || size == 0) return;
  std::string s = getClassName();
  // A name that does not fit is cut to size - 1 characters, leaving room for the terminator.
  strncpy_s(buffer, size, s.c_str(), s.size() < size ? s.size() : size - 1);
}

std::string LocationInfo::getMethodName() const {
  if (m_pFunction == nullptr) return NA_METHOD;
  std::string s = CutAtParen(m_pFunction);
  size_t blank = s.find(' ');
  if (blank != std::string::npos) s = s.substr(blank + 1);
  size_t p = s.find("::");
  if (p != std::string::npos) {
    s = s.substr(p + 2);
  } else {
    // A plain function may still have one more word before its name: "static int f(int)" has
    // become "int f" here and ends as "f".
    blank = s.find(' ');
    if (blank != std::string::npos) s = s.substr(blank + 1);
  }
  return s;
}

std::string LocationInfo::getFileAndLine() const {
  if (m_pFile == nullptr) return "?";
  const char* base = BaseName(m_pFile);
  return std::string("[") + (*base != '\0' ? base : "NULL") + "|" + IntToString(m_nLine) + "]";
}

std::string LocationInfo::getStandardString() const {
  std::string s = "[";
  // Gives "[A::f], [a.cpp|12]", or "[main], [a.cpp|12]" for a function without a class. A
  // default-constructed location has no function part and gives "[?|-1]".
  if (m_pFunction != nullptr && strlen(m_pFunction) > 2) {
    s += getClassName();
    if (s.size() > 1) s += "::";
    s += getMethodName();
    s += "], [";
  }
  s += getFileName();
  s += "|" + IntToString(m_nLine) + "]";
  return s;
}

const LocationInfo& LocationInfo::getLocationUnavailable() {
  // Allocated once and not deleted, so the reference stays valid even while static objects are
  // being destroyed.
  static const LocationInfo* unknown = new LocationInfo();
  return *unknown;
}
