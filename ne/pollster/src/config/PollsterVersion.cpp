#include "PollsterVersion.h"

namespace UFSNMP {

LString GetDefaultEndVer(const LString& begin) {
  const std::size_t v = begin.find('V');
  if (begin.empty() || v == LString::npos) return LString("ZZZZ");
  LString end = begin.substr(0, v);
  end.append("VZ");
  return end;
}

int GetBeginEndVer(LString& begin, LString& end, LString range) {
  const std::size_t semi = range.find(';');
  if (semi != LString::npos) {
    begin = range.substr(0, semi);
    end = range.substr(semi + 1);
    return 0;
  }
  end = GetDefaultEndVer(range);
  begin = range;
  return 0;
}

}  // namespace UFSNMP
