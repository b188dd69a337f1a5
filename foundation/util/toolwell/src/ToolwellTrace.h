#pragma once
#include "TEDbgHelper.h"

// A warning-level (1) or other-level trace of this library, located at its
// source unit "toolwell_unity".
#define TOOLWELL_TRACE(level, ...) \
  ns_utility::TEDbgHelper("toolwell", "INFO", "toolwell_unity", __LINE__).PrintfTrace(level, __VA_ARGS__)
