#pragma once
// The process log of a test: its configuration and folder laid out in an
// installation root, the log started in this process, and its text read and
// waited on.

#include <string>

namespace tolva_test {

// Lays out `root` for a process that logs there: the test logging
// configuration (every level, each line written by the thread that logs it)
// where the logger reads it, and the folder `logDir` for _APP_LOG_DIR (for a
// child process given APP_ROOT=root and _APP_LOG_DIR=logDir). False when a
// step failed.
bool LayOutProcessLog(const std::string& root, const std::string& logDir);

// Sets APP_ROOT to `root` and _APP_LOG_DIR to root + "/log", lays them out
// and starts this process's log as `process`. Returns the log folder, or
// empty when the root could not be laid out. Once per test program.
std::string StartProcessLog(const std::string& root, const std::string& process);

// Waits until the log files under `dir` hold `text`; false after timeoutMs.
bool WaitForLogText(const std::string& dir, const std::string& text, int timeoutMs = 10000);

}  // namespace tolva_test
