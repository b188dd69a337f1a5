// TALLYSHEET_TAP_ONLY (the fuzz build) leaves the process log out.
#include <mutex>

#include "LocationInfo.h"
#include "LogProcess.h"
#include "TallysheetLog.h"

namespace ns_tallysheet {
namespace {

// Guards g_tap. The observer runs with this lock held, so it must not log through these functions
// or call SetLogTap itself. In return, once SetLogTap has returned, no thread is still inside the
// previous observer.
std::mutex g_tapLock;
LogTap g_tap;

void Tap(int level, unsigned int code, const std::string& text) {
  std::lock_guard<std::mutex> l(g_tapLock);
  if (g_tap) g_tap(level, code, text);
}

}  // namespace

void SetLogTap(LogTap tap) {
  std::lock_guard<std::mutex> l(g_tapLock);
  // An empty tap switches observation off, because Tap tests it before the call.
  g_tap = std::move(tap);
}

void LogInfo(const std::string& text, const char* function, int line) {
  Tap(TL_INFO, 0, text);
#ifndef TALLYSHEET_TAP_ONLY
  LogProcess::Info(text, LocationInfo("tallysheet_unity", function, line));
#endif
}

void LogWarn(const std::string& text, const char* function, int line) {
  Tap(TL_WARN, 0, text);
#ifndef TALLYSHEET_TAP_ONLY
  LogProcess::Warn(text, LocationInfo("tallysheet_unity", function, line));
#endif
}

// The observer gets the line before the process log does.
void LogError(unsigned int code, const std::string& text, const char* function, int line) {
  Tap(TL_ERROR, code, text);
#ifndef TALLYSHEET_TAP_ONLY
  LogProcess::Error(code, text, LocationInfo("tallysheet_unity", function, line));
#endif
}

}  // namespace ns_tallysheet
