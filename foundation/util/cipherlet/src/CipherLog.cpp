/*
 * Passes each error or warning first to an optional observer and then to the process log. One
 * mutex covers both replacing the observer and calling it, so an observer that logs through here
 * or replaces itself would deadlock.
 */
#include "CipherLog.h"

#include <mutex>

#include "LocationInfo.h"
#include "LogProcess.h"

namespace ns_cipherlet {
namespace {
std::mutex g_lock;
LogTap g_tap;
void Tap(unsigned int code, const std::string& text) {
  std::lock_guard<std::mutex> l(g_lock);
  if (g_tap) g_tap(code, text);
}
}  // namespace

void SetLogTap(LogTap tap) {
  std::lock_guard<std::mutex> l(g_lock);
  g_tap = std::move(tap);
}

void LogError(unsigned int code, const std::string& text, const char* function, int line) {
  Tap(code, text);
  LogProcess::Error(code, text, LocationInfo("cipherlet", function, line));
}

void LogWarn(const std::string& text, const char* function, int line) {
  // Warnings have no code of their own; the observer sees 0.
  Tap(0, text);
  LogProcess::Warn(text, LocationInfo("cipherlet", function, line));
}

}  // namespace ns_cipherlet
