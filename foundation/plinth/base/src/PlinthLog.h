#pragma once
// Every line the frame writes passes here on its way to the process log, so
// that one observer can see the frame's diagnostics (used by the tests).

#include <functional>
#include <string>

class LocationInfo;

namespace Plinth {

enum PlinthLogLevel { PL_DEBUG = 1, PL_INFO = 2, PL_WARN = 3, PL_ERROR = 4 };

void LogDebug(const std::string& text, const LocationInfo& loc);
void LogInfo(const std::string& text, const LocationInfo& loc);
void LogWarn(const std::string& text, const LocationInfo& loc);
// code 0 is written as a warning line, as the process log does.
void LogError(unsigned int code, const std::string& text, const LocationInfo& loc);

// Observer of every frame line: level, error code (0 unless PL_ERROR), text.
using LogTap = std::function<void(int level, unsigned int code, const std::string& text)>;
__attribute__((visibility("default"))) void SetLogTap(LogTap tap);

// printf-style formatting into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Plinth
