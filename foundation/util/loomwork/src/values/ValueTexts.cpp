// The shared reading of value texts: integers and macros, integer lists,
// nested lists, text lists and NE versions.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "LoomTrace.h"
#include "SDXMLInterpreterMgr.h"

namespace {

// The cast matters: isalnum is undefined for a negative char. '-' is not a token character, which
// is what splits "3-5" into two numbers.
bool IsTokenChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Longest item of a text list; its 1000th character is an error.
const size_t kMaxStrItem = 999;

std::string StripSet(const std::string& text, const char* set) {
  size_t b = text.find_first_not_of(set);
  // A text made only of characters from the set becomes empty, which ParseNEVerPair relies on to
  // fill in its defaults.
  if (b == std::string::npos) return "";
  size_t e = text.find_last_not_of(set);
  return text.substr(b, e - b + 1);
}

}  // namespace

// The caller must hold m_lock. A macro name wins over a number; text that is neither gives 0, and
// " -12z" gives -12.
int SDXMLInterpreterMgr::ParseIntLocked(const std::string& token) {
  auto it = m_mapMacro.find(token);
  if (it != m_mapMacro.end()) return it->second;
  return static_cast<int>(std::strtol(token.c_str(), nullptr, 10));
}

int SDXMLInterpreterMgr::ParseInt(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  std::shared_lock<std::shared_mutex> l(m_lock);
  return ParseIntLocked(text);
}

// The result tells whether the text was a macro, not whether a value was read: "7" stores 7 and
// returns false. Null or empty text leaves value untouched.
bool SDXMLInterpreterMgr::ParseInt(const char* text, int& value) {
  if (text == nullptr || *text == '\0') return false;
  std::shared_lock<std::shared_mutex> l(m_lock);
  auto it = m_mapMacro.find(text);
  if (it != m_mapMacro.end()) {
    value = it->second;
    return true;
  }
  value = static_cast<int>(std::strtol(text, nullptr, 10));
  return false;
}

// Reads single values and ranges of numbers or macros: "[1,3-5]" gives 1, 3, 4, 5. The opening
// bracket matches no case and is simply stepped over.
void SDXMLInterpreterMgr::ParseIntList(const char* text, std::list<int>& values) {
  values.clear();
  if (text == nullptr || *text == '\0') return;
  const size_t n = std::strlen(text);
  int v = 0, s = 0;
  bool range = false;
  // A value read since the last emit: a text ending in blanks still emits
  // its last item, while a trailing "," emits nothing more.
  bool pending = false;
  auto emit = [&]() {
    if (range) {
      // The wide counter lets a range end at the largest int without overflowing. A range whose
      // start is above its end adds nothing.
      for (long long i = s; i <= v; ++i) values.push_back(static_cast<int>(i));
      range = false;
    } else {
      values.push_back(v);
    }
    pending = false;
  };
  size_t pos = 0;
  for (;;) {
    size_t end = pos;
    while (end < n && IsTokenChar(text[end])) ++end;
    if (end > pos) {
      // ParseInt locks m_lock for each token, so this function must be called without the lock
      // held.
      v = ParseInt(std::string(text + pos, end - pos).c_str());
      pending = true;
    }
    pos = end;
    char c = pos < n ? text[pos] : '\0';
    if (c == ',' || c == ']' || c == '\0') {
      emit();
      if (c == '\0') return;
    } else if (c == '-') {
      // The value just read becomes the start of the range; the next token replaces v as its end.
      s = v;
      range = true;
      pending = true;
    }
    ++pos;
    if (pos >= n) {
      if (pending) emit();
      return;
    }
  }
}

void SDXMLInterpreterMgr::ParseIntList(const char* text, std::vector<int>& values) {
  std::list<int> l;
  ParseIntList(text, l);
  values.assign(l.begin(), l.end());
}

// Splits at braces and semicolons and reads each part as an integer list: "{1,2;3-4}" gives the
// lists 1, 2 and 3, 4. Empty parts add no list.
void SDXMLInterpreterMgr::ParseNestingList(const char* text, std::list<std::list<int>>& lists) {
  lists.clear();
  if (text == nullptr) return;
  std::string compact;
  for (const char* p = text; *p != '\0'; ++p) {
    // Blanks go first, so "{ }" counts as empty and yields no list.
    if (*p != ' ' && *p != '\t') compact += *p;
  }
  size_t pos = 0;
  while (pos < compact.size()) {
    size_t end = compact.find_first_of("{;}", pos);
    if (end == std::string::npos) end = compact.size();
    if (end > pos) {
      std::list<int> one;
      ParseIntList(compact.substr(pos, end - pos).c_str(), one);
      lists.push_back(one);
    }
    pos = end + 1;
  }
}

// Expects "[a,b]" with the brackets as first and last characters. Blanks are kept: "[a, b]" gives
// "a" and " b".
void SDXMLInterpreterMgr::ParseStrList(const char* text, std::vector<std::string>& items) {
  items.clear();
  if (text == nullptr || *text == '\0') return;
  const size_t n = std::strlen(text);
  std::string current, buffer;
  bool error = false;
  for (size_t i = 0; i < n && !error; ++i) {
    char c = text[i];
    if (c == ',') {
      // An empty item repeats the one before it: "[a,,b]" gives a, a, b.
      if (!buffer.empty()) current = buffer;
      items.push_back(current);
      buffer.clear();
      continue;
    }
    if (i == 0) {
      if (c != '[') error = true;
      continue;
    }
    if (i == n - 1) {
      if (c != ']') {
        error = true;
        break;
      }
      if (!buffer.empty()) current = buffer;
      items.push_back(current);
      break;
    }
    if (buffer.size() >= kMaxStrItem) {
      error = true;
      break;
    }
    buffer += c;
  }
  if (error) {
    LOOM_TRACE(1, "====   parseStr: %s failed!   ==== \n", text);
    // All or nothing: items read before the error are dropped as well.
    items.clear();
  }
}

uint64_t SDXMLInterpreterMgr::ParseNEVer(char* text) {
  uint64_t result = 0;
  if (text == nullptr) return 0;
  char* save = nullptr;
  int k = 0;
  for (char* piece = strtok_r(text, " .\t", &save); piece != nullptr; piece = strtok_r(nullptr, " .\t", &save), ++k) {
    uint32_t part = static_cast<uint32_t>(std::strtoll(piece, nullptr, 10));
    // Gives 24, 16, 8 and 0 for the first four parts, then wraps to 24 again for a fifth. The
    // second % keeps the count from going negative, which would be undefined for a shift.
    unsigned shift = static_cast<unsigned>(((24 - 8 * k) % 32 + 32) % 32);
    result += static_cast<uint32_t>(part << shift);
  }
  return result;
}

void SDXMLInterpreterMgr::ParseNEVerList(char* text, std::vector<uint64_t>& versions) {
  versions.clear();
  if (text == nullptr) return;
  char* save = nullptr;
  for (char* piece = strtok_r(text, " ,[]\t", &save); piece != nullptr; piece = strtok_r(nullptr, " ,[]\t", &save)) {
    // ParseNEVer cuts the piece up with a save pointer of its own, so this outer walk keeps its
    // place.
    versions.push_back(ParseNEVer(piece));
  }
}

void SDXMLInterpreterMgr::ParseNEVerPair(const char* text, VerRange& range) {
  std::string all = text != nullptr ? text : "";
  std::string low = all, high = all;
  size_t comma = all.find(',');
  if (comma != std::string::npos) {
    low = all.substr(0, comma + 1);
    high = all.substr(comma);
  }
  const char* strip = " ,-[]()\t\n";
  low = StripSet(low, strip);
  high = StripSet(high, strip);
  if (low.empty()) low = "0.0.0.0";
  if (high.empty()) high = "255.255.255.255";
  // low and high are local copies, so ParseNEVer may write into them.
  range.Init(ParseNEVer(&low[0]), ParseNEVer(&high[0]), VerRange::ALL_VER_TYPE);
}
