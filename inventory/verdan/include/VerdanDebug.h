#pragma once
// The NM module's trace channel "Verdan" and its error lines.

#include <string>

namespace VUDO_util {
class TEDebugInterface;
}

// The host channel named "Verdan", looked up on first use and kept; null
// while the host has no such channel (callers then write nothing).
VUDO_util::TEDebugInterface* GetVerdanDebugInterface();

namespace verdan {

// A line on the "Verdan" channel at a channel level (nothing without one).
void Trace(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// An error line through the logging library with the code and the call site.
void Error(unsigned int code, const std::string& text, const char* file, const char* func, int line);
// "no <member> found or error type!" with code 3.
void ErrorNoMember(const std::string& member, const char* file, const char* func, int line);
// "<member> error type!" with code 3.
void ErrorType(const std::string& member, const char* file, const char* func, int line);
// "element should be an object." with code 3: an answer's list holds
// something other than records.
void ErrorNotObject(const char* file, const char* func, int line);

// An argument check's line "ASSERT: file <unit>, line <line> assertion failed
// for '<condition>'." on the host's default channel; the caller goes on.
void Assertion(const char* unit, int line, const char* condition);

// The argument check of a command handler: true when request, response and
// task are all given; otherwise each missing one's assertion line (unit,
// "NULL != ptr1", "NULL != ptr2", "NULL != pTask") and "Task Para Invalid".
bool HandlerArgsGiven(const char* unit, const void* req, const void* rsp, const void* task);

// Receives every line the two functions above write (tests look at them).
using LineObserver = void (*)(const std::string& line);
void SetLineObserver(LineObserver observer);

}  // namespace verdan

#define VERDAN_NO_MEMBER(member) ::verdan::ErrorNoMember((member), __FILE__, __func__, __LINE__)
#define VERDAN_ERROR_TYPE(member) ::verdan::ErrorType((member), __FILE__, __func__, __LINE__)
#define VERDAN_NOT_OBJECT() ::verdan::ErrorNotObject(__FILE__, __func__, __LINE__)
