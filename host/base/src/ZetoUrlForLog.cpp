#include "ZetoUrlForLog.h"

#include <cstring>

namespace {

// Masks the user-info of the authority [start, end) of `s`: what comes
// before its last '@'. `end` moves with the text; true when masked.
bool MaskAuthority(std::string& s, size_t start, size_t& end) {
  size_t at = std::string::npos;
  for (size_t i = start; i < end; ++i)
    if (s[i] == '@') at = i;
  if (at == std::string::npos) return false;
  s.replace(start, at - start, "***");
  end = start + 3 + (end - at);
  return true;
}

}  // namespace

std::string ZetoUrlForLog(const std::string& urls) {
  std::string out = urls;
  size_t from = 0;
  while (from <= out.size()) {
    size_t comma = out.find(',', from);
    if (comma == std::string::npos) comma = out.size();
    const size_t scheme = out.find("://", from);
    const size_t start = scheme != std::string::npos && scheme < comma ? scheme + 3 : from;
    size_t end = out.find_first_of("/?#", start);
    if (end == std::string::npos || end > comma) end = comma;
    MaskAuthority(out, start, end);
    from = out.find(',', end);
    if (from == std::string::npos) break;
    ++from;
  }
  return out;
}

bool ZetoMaskUrlsInText(std::string& text) {
  bool masked = false;
  for (size_t scheme = text.find("://"); scheme != std::string::npos; scheme = text.find("://", scheme)) {
    const size_t start = scheme + 3;
    size_t end = start;
    while (end < text.size() && std::strchr("/?# \t\r\n\"'<>,;)", text[end]) == nullptr) ++end;
    if (MaskAuthority(text, start, end)) masked = true;
    scheme = end;
  }
  return masked;
}
