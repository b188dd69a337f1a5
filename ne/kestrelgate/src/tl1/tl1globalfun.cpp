#include "tl1globalfun.h"

#include <cstdio>

#include "tl1stringvector.h"
#include "tl1tool.h"

namespace {

// A range expands to at most this many values; larger ones are refused
// rather than filling memory.
const long kMaxRangeValues = 65536;

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

void SplitInto(const std::string& p, const char* sep, std::list<std::string>& out) {
  TL1StringVector pieces;
  TL1StringVector::split(pieces, p.c_str(), sep);
  for (const char* s : pieces) out.emplace_back(s);
}

bool Invalid(const std::string& p, std::list<std::string>& out) {
  out.clear();
  ZetoTool::ZetoTl1Print("Invalid group parameter:%s\n", p.c_str());
  return false;
}

}  // namespace

void ZetoTL1TranslateStr(std::string& text, bool escape) {
  if (text.empty()) return;
  if (escape) {
    ReplaceAll(text, "\\", "\\\\");
    ReplaceAll(text, "\"", "\\\"");
  } else {
    ReplaceAll(text, "\\\\", "\\");
    ReplaceAll(text, "\\\"", "\"");
  }
}

bool ZetoTL1GetComplexParam(const std::string& p, std::list<std::string>& out, const std::string& keptSep) {
  out.clear();
  if (p.empty()) return true;
  const bool amp = p.find('&') != std::string::npos;
  const size_t dd = p.find("&&");
  const size_t stepAt = p.find(".++.");
  if (amp && dd == std::string::npos && stepAt == std::string::npos) {
    if (keptSep == "&")
      out.push_back(p);
    else
      SplitInto(p, "&", out);
    return true;
  }
  if (dd == std::string::npos) {
    if (p.find('-') != std::string::npos && !amp) {
      if (keptSep == "-")
        out.push_back(p);
      else
        SplitInto(p, "-", out);
      return true;
    }
    return Invalid(p, out);
  }
  std::string prefix, startText;
  const size_t hyphen = p.rfind('-');
  if (hyphen != std::string::npos) {
    if (hyphen > dd) return Invalid(p, out);
    prefix = p.substr(0, hyphen + 1);
    startText = p.substr(hyphen + 1, dd - hyphen - 1);
  } else {
    startText = p.substr(0, dd);
  }
  int start = 0, end = 0, step = 1;
  if (!ZetoTool::stringToType(startText, start) || start < 1) return Invalid(p, out);
  if (stepAt != std::string::npos && stepAt < dd + 2) return Invalid(p, out);
  const std::string endText = stepAt == std::string::npos ? p.substr(dd + 2) : p.substr(dd + 2, stepAt - dd - 2);
  if (!ZetoTool::stringToType(endText, end) || end < 2 || end < start) return Invalid(p, out);
  if (stepAt != std::string::npos) {
    if (!ZetoTool::stringToType(p.substr(stepAt + 4), step) || step < 1 || step > start) return Invalid(p, out);
  }
  if ((static_cast<long>(end) - start) / step + 1 > kMaxRangeValues) return Invalid(p, out);
  long last = start;
  for (long v = start; v <= end; v += step) {
    char num[16];
    std::snprintf(num, sizeof(num), "%d", static_cast<int>(v));
    out.push_back(prefix + num);
    last = v;
  }
  if (last != end) return Invalid(p, out);
  return true;
}
