/*
 * Ties the library's time, wait and assertion helpers to the host; reading the time and sleeping
 * both go through the zeto clock, so they follow the same time.
 */
#include <chrono>

#include "TemporaInternal.h"
#include "VUDOTrace.h"
#include "ZetoClock.h"

namespace tempora_detail {

time_t NowSeconds() {
  return static_cast<time_t>(
      std::chrono::duration_cast<std::chrono::seconds>(zeto::GetClock().Now().time_since_epoch()).count());
}

void ClockSleep(int seconds) {
  // Zero or negative waits return at once.
  if (seconds > 0) zeto::SleepFor(std::chrono::seconds(seconds));
}

void TraceAssert(const char* file, int line, const char* what) {
  VUDO_util::GetDefaultDebugInterface()->Trace(1, "ASSERT: file %s, line %d assertion failed for '%s'.\n", file, line,
                                               what);
}

}  // namespace tempora_detail
