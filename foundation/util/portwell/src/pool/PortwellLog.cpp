#include "PortwellLog.h"

#include <mutex>

#include "LocationInfo.h"
#include "LogProcess.h"
#include "SnmpPortPool.h"

namespace {
std::mutex g_lock;
Plinth::PortwellLogTap g_tap;
void Tap(int level, const std::string& text) {
  std::lock_guard<std::mutex> l(g_lock);
  if (g_tap) g_tap(level, text);
}
}  // namespace

namespace Plinth {
void SetPortwellLogTap(PortwellLogTap tap) {
  std::lock_guard<std::mutex> l(g_lock);
  g_tap = std::move(tap);
}
}  // namespace Plinth

namespace portwell {

void Debug(const std::string& text, const char* function, int line) {
  Tap(2, text);
  LogProcess::Debug(text, LocationInfo("portwell", function, line));
}
void Info(const std::string& text, const char* function, int line) {
  Tap(3, text);
  LogProcess::Info(text, LocationInfo("portwell", function, line));
}
void Warn(const std::string& text, const char* function, int line) {
  Tap(4, text);
  LogProcess::Warn(text, LocationInfo("portwell", function, line));
}
void Error(unsigned int code, const std::string& text, const char* function, int line) {
  Tap(5, text);
  LogProcess::Error(code, text, LocationInfo("portwell", function, line));
}

}  // namespace portwell
