#pragma once
// The system log: records of actions no user asked for, written to the
// system-log table of the management-centre database.

#include <ctime>
#include <string>

namespace ZETOcommon {

// printf-style formatting into wide text ("%s" takes narrow text, "%ls"
// wide text, as in swprintf).
std::wstring ZETO_STRING(const wchar_t* fmt, ...);

// One system-log record. Returns 0 or the store's code.
int ZETO_LOG_EX(int level, const std::wstring& objTypeName, const std::string& cmdName, int result,
                const std::wstring& description, time_t operateTime);
int ZETO_LOG_EX(int level, const std::wstring& objTypeName, const std::wstring& cmdName, int result,
                const std::wstring& description, time_t operateTime);

// One system-log record of an event, stamped with the current time; the
// event id is its command name. Returns 0 or the store's code.
int ZETO_LOG(int level, const std::wstring& objTypeName, unsigned long eventId, int result,
             const std::wstring& description);

}  // namespace ZETOcommon
