#include "tl1stringvector.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "tl1tool.h"

namespace {

struct Region {
  size_t open;   // first character of the opening mark
  size_t close;  // first character of the closing mark
};

// Regions opened by `open` and closed by the next `close` behind it, left to
// right over the whole text.
void FindRegions(const std::string& text, const char* open, const char* close, std::vector<Region>& out) {
  const size_t lo = std::strlen(open);
  size_t from = 0;
  while (true) {
    const size_t a = text.find(open, from);
    if (a == std::string::npos) return;
    const size_t b = text.find(close, a + lo);
    if (b == std::string::npos) return;
    out.push_back({a, b});
    from = b + std::strlen(close);
  }
}

bool Inside(const std::vector<Region>& regions, size_t at) {
  for (const Region& r : regions)
    if (at > r.open && at < r.close) return true;
  return false;
}

}  // namespace

void TL1StringVector::clear() {
  for (char* s : *this) std::free(s);
  std::vector<char*>::clear();
}

void TL1StringVector::add(const char* text, size_t n) {
  char* s = strndup(text, n);
  if (s != nullptr) push_back(s);
}

void TL1StringVector::split(TL1StringVector& out, const char* text, const char* sep) {
  if (text == nullptr || sep == nullptr) return;
  out.clear();
  // One work copy of the text, cut in place at each separator; each piece is
  // then copied out of it.
  const size_t size = std::strlen(text) + 1;
  char* work = static_cast<char*>(std::malloc(size));
  if (work == nullptr) {
    ZetoTool::ZetoTl1Print("new mem error , size = %#lx\n", static_cast<unsigned long>(size));
    return;
  }
  std::memcpy(work, text, size);
  const size_t ls = std::strlen(sep);
  char* from = work;
  if (ls > 0) {
    for (char* at = std::strstr(from, sep); at != nullptr; at = std::strstr(from, sep)) {
      *at = '\0';
      out.add(from, static_cast<size_t>(at - from));
      from = at + ls;
    }
  }
  out.add(from, std::strlen(from));
  std::free(work);
}

bool TL1StringVector::splitUnprotected(TL1StringVector& out, const char* text, const char* sep) {
  if (text == nullptr || sep == nullptr) return false;
  const std::string t(text);
  const size_t ls = std::strlen(sep);
  std::vector<Region> escaped, comments, quotes;
  FindRegions(t, "\\\"", "\\\"", escaped);
  FindRegions(t, "/*", "*/", comments);
  FindRegions(t, "\"", "\"", quotes);
  size_t start = 0;
  if (ls > 0) {
    for (size_t at = t.find(sep); at != std::string::npos; at = t.find(sep, at + 1)) {
      if (at < start || Inside(escaped, at) || Inside(comments, at) || Inside(quotes, at)) continue;
      out.add(t.data() + start, at - start);
      start = at + ls;
    }
  }
  out.add(t.data() + start, t.size() - start);
  return true;
}

bool TL1StringVector::findUnprotected(std::vector<size_t>& positions, const char* text, const char* sep,
                                      std::vector<size_t>& scratch, bool clearPositions) {
  scratch.clear();
  if (clearPositions) positions.clear();
  if (text == nullptr || sep == nullptr || *sep == '\0') return false;
  const std::string t(text);
  // Regions as [start, end): an escaped quote to the end of the next one, a
  // comment opener to the end of the next closer; whichever opens first wins.
  std::vector<std::pair<size_t, size_t>> regions;
  size_t i = 0;
  while (i + 1 < t.size()) {
    if (t[i] == '\\' && t[i + 1] == '"') {
      const size_t b = t.find("\\\"", i + 2);
      if (b == std::string::npos) break;
      regions.emplace_back(i, b + 2);
      i = b + 2;
    } else if (t[i] == '/' && t[i + 1] == '*') {
      const size_t b = t.find("*/", i + 2);
      if (b == std::string::npos) break;
      regions.emplace_back(i, b + 2);
      i = b + 2;
    } else {
      ++i;
    }
  }
  bool found = false;
  for (size_t at = t.find(sep); at != std::string::npos; at = t.find(sep, at + 1)) {
    scratch.push_back(at);
    bool inside = false;
    for (const auto& r : regions)
      if (at > r.first && at < r.second) inside = true;
    if (!inside) {
      positions.push_back(at);
      found = true;
    }
  }
  return found;
}
