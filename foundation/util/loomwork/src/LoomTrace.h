#pragma once
// The library's debug channel ("loomwork"), obtained once and kept for the
// life of the process. Levels: 0 error, 1 warning, 2 info, 3 debug.
#include "VUDOTrace.h"

namespace loomwork_detail {
VUDO_util::TEDebugInterface* Dbg();
}  // namespace loomwork_detail

#define LOOM_TRACE(level, ...)                                                                       \
  do {                                                                                               \
    if (VUDO_util::TEDebugInterface* dbg_ = loomwork_detail::Dbg()) dbg_->Trace(level, __VA_ARGS__); \
  } while (0)
