#pragma once
// Text and number conversion through a classic-locale string stream in fixed
// notation with six decimals; a failed write or read gives the
// value-initialised result. Reading stops at the first character that cannot
// continue the number ("12abc" gives 12, "abc" 0).

#include <locale>
#include <sstream>
#include <string>

#include "LocationInfo.h"
#include "LogProcess.h"
#include "TEDbgHelper.h"

#define TRANSLET_TRACE(level, ...) \
  ns_utility::TEDbgHelper("translet", "INFO", "translet_unity", __LINE__).PrintfTrace(level, __VA_ARGS__)

namespace ns_translet {

template <class Out, class In>
Out StreamConvert(const In& in) {
  std::stringstream ss;
  ss.imbue(std::locale::classic());
  ss.setf(std::ios::fixed, std::ios::floatfield);
  if (!(ss << in)) return Out();
  Out out{};
  if (!(ss >> out)) return Out();
  return out;
}

}  // namespace ns_translet
