#pragma once
// The frame's printf-style trace: each call formats one line (at most 4095
// characters) behind the prefix "[Duruz]" and hands it to the process log at
// a fixed level. Trace writes at warning level.

#include <cstdint>

class LocationInfo;

namespace Plinth {

void Trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void TraceDebug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void TraceInfo(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void TraceWarn(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Error line with the low 32 bits of the code; code 0 gives a warning line.
void TraceError(uint64_t code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Info line "[Duruz]," + text at the caller's location.
void TraceFlow(const LocationInfo& loc, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Tears down the host framework's process-wide objects at shutdown.
void DestroyZeto();

// How long the teardown after a process's "stopped" line may take.
constexpr int kStopTeardownMs = 5000;

// The end of a process's orderly stop, the same for every process: the line
// "<name>: stopped" on standard error, the teardown of DestroyZeto, and the
// end with status 0. Everything the process keeps is written before the
// line, so the teardown is bounded: one still running after `boundMs` (a
// thread that is not joined, a connection that does not close) is named on
// standard error and the process ends all the same.
[[noreturn]] void EndStopped(const char* name, int boundMs = kStopTeardownMs);
// The same with a teardown of the process's own in place of DestroyZeto, and
// the exit status of the process's own stop (`status`, as _exit takes it:
// -1 ends with 255), also when the teardown runs past its bound.
[[noreturn]] void EndStoppedWith(const char* name, void (*teardown)(), int status = 0,
                                 int boundMs = kStopTeardownMs);

}  // namespace Plinth
