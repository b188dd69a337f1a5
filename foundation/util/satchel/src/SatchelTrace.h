#pragma once
#include "LocationInfo.h"
#include "LogProcess.h"
#include "TEDbgHelper.h"

// Traces of this library through the trace object, at its source unit.
#define SATCHEL_TRACE(level, ...) \
  ns_utility::TEDbgHelper("satchel", "INFO", "satchel_unity", __LINE__).PrintfTrace(level, __VA_ARGS__)
// The location of a log line of this library.
#define SATCHEL_LOC LocationInfo("satchel_unity", __func__, __LINE__)

namespace ns_satchel {
// printf-style formatting into a text.
std::string SatchelFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
}  // namespace ns_satchel
