#pragma once
// Helpers shared by the sources of the clock library.

#include <ctime>

namespace tempora_detail {

// Seconds on the host clock (monotonic; tests move it).
time_t NowSeconds();
// Waits that many seconds of the host clock: on a clock a test moves, until
// the test has moved it that far.
void ClockSleep(int seconds);
// "ASSERT: file %s, line %d assertion failed for '%s'.\n" on the host's
// default debug channel at level 1.
void TraceAssert(const char* file, int line, const char* what);

}  // namespace tempora_detail
