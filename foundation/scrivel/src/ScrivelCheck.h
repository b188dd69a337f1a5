#pragma once
// A failed argument check: one line "file:<source stem>:<line>,<check>" at
// level 1 on the default debug interface, then the error code is returned.

#include <string>

#include "VUDOTrace.h"

namespace scrivel_detail {
inline std::string FileStem(const char* path) {
  std::string p(path);
  size_t slash = p.find_last_of('/');
  if (slash != std::string::npos) p = p.substr(slash + 1);
  size_t dot = p.find('.');
  return dot == std::string::npos ? p : p.substr(0, dot);
}
}  // namespace scrivel_detail

#define TE_RETURN_ERRORCODE_IF_NOT_TRUE(cond, code)                                                                \
  do {                                                                                                             \
    if (!(cond)) {                                                                                                 \
      VUDO_util::GetDefaultDebugInterface()->Trace(1, "file:%s:%d,%s", scrivel_detail::FileStem(__FILE__).c_str(), \
                                                   __LINE__, "TE_RETURN_ERRORCODE_IF_NOT_TRUE: " #cond);           \
      return code;                                                                                                 \
    }                                                                                                              \
  } while (0)
