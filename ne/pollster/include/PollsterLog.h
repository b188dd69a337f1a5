#pragma once
// The process-log lines of the request layer (LogProcess with the source
// location of the operation), and an observer of them for tests.
#include <functional>
#include <string>

namespace UFSNMP {

// level: 3 warning, 4 error (code 0 is written as a warning by the log).
using RequestLogTap = std::function<void(int level, unsigned int code, const std::string& text)>;
void SetRequestLogTap(RequestLogTap tap);

void RequestLogError(unsigned int code, const std::string& text, const char* where, const char* function, int line);
void RequestLogWarn(const std::string& text, const char* where, const char* function, int line);
void RequestLogDebug(const std::string& text, const char* where, const char* function, int line);

}  // namespace UFSNMP
