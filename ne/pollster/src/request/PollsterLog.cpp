#include "PollsterLog.h"

#include <mutex>

#include "LocationInfo.h"
#include "LogProcess.h"

namespace UFSNMP {

namespace {
std::mutex g_tapMutex;
RequestLogTap g_tap;

void Tap(int level, unsigned int code, const std::string& text) {
  std::lock_guard<std::mutex> lock(g_tapMutex);
  if (g_tap) g_tap(level, code, text);
}
}  // namespace

void SetRequestLogTap(RequestLogTap tap) {
  std::lock_guard<std::mutex> lock(g_tapMutex);
  g_tap = std::move(tap);
}

void RequestLogError(unsigned int code, const std::string& text, const char* where, const char* function, int line) {
  LogProcess::Error(code, text, LocationInfo(where, function, line));
  Tap(4, code, text);
}

void RequestLogWarn(const std::string& text, const char* where, const char* function, int line) {
  LogProcess::Warn(text, LocationInfo(where, function, line));
  Tap(3, 0, text);
}

void RequestLogDebug(const std::string& text, const char* where, const char* function, int line) {
  LogProcess::Debug(text, LocationInfo(where, function, line));
  Tap(1, 0, text);
}

}  // namespace UFSNMP
