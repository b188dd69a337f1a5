#pragma once
// What the module's statements share: the statement switch, error codes
// with their context lines, printf-style texts.
#include <string>

#include "udao.h"

namespace NETWRIGHT {

// True while named statements run (IsEnableXDAOCode).
bool StatementsOn();
// The code of a statement's outcome; a non-zero one is written to the
// process log as the error line "Call Function return Error:" + context.
int DbCode(const dao::CExecStatus& status, const std::string& context);
// The code of a write that cannot run with the statement switch off, logged
// with the statement's text.
int NoStatements(const std::string& sql);
// A non-zero code written as the error line "Call Function return Error:" +
// context; the code.
int DbErrorLine(int code, const std::string& context);
// Process-log lines of the module (LogProcess), as written: warning, and
// error with its code.
void LogWarn(const std::string& text, const char* function, int line);
void LogError(unsigned int code, const std::string& text, const char* function, int line);
// The resource text of a key, or `fallback` when no resource file has it.
std::string ResText(const char* key, const char* fallback);
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace NETWRIGHT
