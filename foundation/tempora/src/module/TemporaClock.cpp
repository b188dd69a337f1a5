#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "TemporaInternal.h"
#include "VUDOTrace.h"
#include "ZetoClock.h"

namespace tempora_detail {

time_t NowSeconds() {
  return static_cast<time_t>(
      std::chrono::duration_cast<std::chrono::seconds>(zeto::GetClock().Now().time_since_epoch()).count());
}

void ClockSleep(int seconds) {
  if (seconds <= 0) return;
  const auto deadline = zeto::GetClock().Now() + std::chrono::seconds(seconds);
  if (!zeto::GetClock().IsManual()) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline.time_since_epoch())));
    return;
  }
  struct Wake {
    std::mutex mutex;
    std::condition_variable cv;
  };
  auto wake = std::make_shared<Wake>();
  const int id = zeto::AddClockListener([wake] {
    std::lock_guard<std::mutex> lock(wake->mutex);
    wake->cv.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(wake->mutex);
    // The listener wakes the wait; the bound only covers a clock swapped
    // underneath.
    while (zeto::GetClock().Now() < deadline) wake->cv.wait_for(lock, std::chrono::milliseconds(100));
  }
  zeto::RemoveClockListener(id);
}

void TraceAssert(const char* file, int line, const char* what) {
  VUDO_util::GetDefaultDebugInterface()->Trace(1, "ASSERT: file %s, line %d assertion failed for '%s'.\n", file, line,
                                               what);
}

}  // namespace tempora_detail
