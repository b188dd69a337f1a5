#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "PlinthTrace.h"
#include "VUDOResText.h"
#include "VUDOTrace.h"

namespace VUDO_util {

long MakeLongLong(long high, unsigned long low) {
  return static_cast<long>((static_cast<unsigned long>(high) << 32) + low);
}

void SplitLongLong(long value, long& high, unsigned long& low) {
  high = value / 4294967296L;
  low = static_cast<unsigned long>(value % 4294967296L);
}

std::string BigInt2Str(long value) {
  char buf[100];
  if (std::snprintf(buf, sizeof(buf), "%lld", static_cast<long long>(value)) < 0) {
    Plinth::Trace("sprintf_s failed at line 71");
    return std::string();
  }
  return buf;
}

long Str2BigInt(const char* text) { return text == nullptr ? 0 : static_cast<long>(std::strtoll(text, nullptr, 10)); }

namespace {

bool Append(TELangResMgrBase* res, const char* key, int code, std::string& out, bool trimA, int line,
            const char* formatFailed) {
  if (res == nullptr) {
    GetDefaultDebugInterface()->Trace(1, "file:%s:%d,%s", "appendres", line,
                                      "TE_RETURN_ERRORCODE_IF_NOT_TRUE: pRes != NULL");
    return false;
  }
  std::string k = key != nullptr ? key : "";
  if (code >= 0) {
    char hex[16];
    if (std::snprintf(hex, sizeof(hex), "%X", static_cast<unsigned>(code)) < 0)
      Plinth::Trace("%s", formatFailed);
    else
      k += hex;
  }
  std::string text = res->GetResourceStr(k);
  if (text.empty()) return false;
  if (trimA && text.size() > 1 && text.front() == 'A' && text.back() == 'A') text = text.substr(1, text.size() - 2);
  out += text;
  return true;
}

// Whether the text is a printf format whose only conversion is one int
// conversion (flags, width and precision allowed; "%%" stands for "%").
bool IsOneIntFormat(const std::string& f) {
  int conversions = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') continue;
    if (++i < f.size() && f[i] == '%') continue;
    while (i < f.size() && std::strchr("-+ #0", f[i]) != nullptr) ++i;
    while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) ++i;
    if (i < f.size() && f[i] == '.') {
      ++i;
      while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) ++i;
    }
    if (i >= f.size() || std::strchr("dioxXuc", f[i]) == nullptr) return false;
    ++conversions;
  }
  return conversions == 1;
}

// The numbered note: the resource text "NOTE" formatted with the number, at
// most 240 characters; a failed format writes the trace of its call site. A
// text that is not a format of one int conversion is not handed to the
// formatter: its first "%d" becomes the number and the rest is taken as it
// stands.
std::string Header(TELangResMgrBase* res, int number, const char* formatFailed) {
  std::string fmt = res->GetResourceStr("NOTE");
  if (IsOneIntFormat(fmt)) {
    char buf[241] = {0};
    if (std::snprintf(buf, sizeof(buf), fmt.c_str(), number) < 0) Plinth::Trace("%s", formatFailed);
    return buf;
  }
  const size_t at = fmt.find("%d");
  if (at != std::string::npos) fmt.replace(at, 2, std::to_string(number));
  if (fmt.size() > 240) fmt.resize(240);
  return fmt;
}

}  // namespace

bool AppendRes(TELangResMgrBase* res, const char* key, int code, std::string& out) {
  return Append(res, key, code, out, false, __LINE__, "sprintf_s failed at line 200");
}
bool AppendRes(const char* key, int code, std::string& out) {
  return AppendRes(TELangResMgr::Instance(), key, code, out);
}
bool AppendResAndTrimAChar(TELangResMgrBase* res, const char* key, int code, std::string& out) {
  return Append(res, key, code, out, true, __LINE__, "sprintf_s failed at line 237");
}
bool AppendResAndTrimAChar(const char* key, int code, std::string& out) {
  return AppendResAndTrimAChar(TELangResMgr::Instance(), key, code, out);
}

void DivisionStr(TELangResMgrBase* res, const char* delimiter, CStdString& text, std::vector<CStdString>& pieces) {
  if (res == nullptr) {
    TETrace("DivisionStr Para Invalid\n");
    return;
  }
  auto emit = [&](int n, const std::string& body, const char* formatFailed) {
    CStdString p;
    p.assign(Header(res, n, formatFailed) + body);
    pieces.push_back(p);
  };
  const std::string delim = delimiter != nullptr ? delimiter : "";
  std::string piece;
  int count = 0;
  size_t pos = 0;
  size_t found = std::string::npos;
  while (!delim.empty() && (found = text.find(delim, pos)) != std::string::npos) {
    std::string seg = text.substr(pos, found + delim.size() - pos);
    if (seg.size() > 233) seg.resize(233);
    if (piece.size() + seg.size() < 234) {
      piece += seg;
      pos = found + delim.size();
    } else {
      emit(++count, piece, "snprintf_s failed at line 321");
      piece.clear();
    }
  }
  const std::string rest = text.substr(pos);
  if (rest.size() < 241) {
    if (piece.size() + rest.size() < 233) {
      emit(count + 1, piece + rest, "snprintf_s failed at line 348");
    } else {
      emit(count + 1, piece, "snprintf_s failed at line 363");
      emit(count + 2, rest, "snprintf_s failed at line 375");
    }
    return;
  }
  // A long tail is not dropped: it follows in pieces of 233 characters.
  if (!piece.empty()) emit(++count, piece, "snprintf_s failed at line 363");
  for (size_t i = 0; i < rest.size(); i += 233) emit(++count, rest.substr(i, 233), "snprintf_s failed at line 375");
}

void InsertTransferChar(std::string& text, char target, char escape) {
  size_t pos = text.find(target);
  while (pos != std::string::npos) {
    text.insert(pos, 1, escape);
    pos = text.find(target, pos + 2);
  }
}

}  // namespace VUDO_util
