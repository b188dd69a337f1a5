#pragma once
// The module's log lines: "Func:" at the start of an operation, and a failed
// call as "Call Function return Error:" + the call + ": " + the reason.
#include <string>

#include "LocationInfo.h"
#include "LogProcess.h"

namespace Grafter {

extern const std::string kCallError;

inline LocationInfo Here(const char* fn, int line) { return LocationInfo("grafter", fn, line); }

inline void Func(const char* name, const char* fn, int line) {
  LogProcess::Info(std::string("Func:") + name, Here(fn, line));
}

inline void CallFailed(int code, const std::string& call, const std::string& reason, const char* fn, int line) {
  LogProcess::Error(static_cast<unsigned int>(code), kCallError + call + (reason.empty() ? "" : ": " + reason),
                    Here(fn, line));
}

}  // namespace Grafter

#define GRAFTER_FUNC(name) ::Grafter::Func(name, __func__, __LINE__)
#define GRAFTER_CALL_FAILED(code, call, reason) ::Grafter::CallFailed(code, call, reason, __func__, __LINE__)
#define GRAFTER_HERE ::Grafter::Here(__func__, __LINE__)
