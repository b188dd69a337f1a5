#pragma once
// The one clock every host timer and time-out reads. Production uses the
// system's monotonic clock; tests install a manual clock and advance it, so
// that a 12-hour timer fires in a test that takes milliseconds.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace zeto {

class Clock {
 public:
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<std::chrono::steady_clock, duration>;

  virtual ~Clock() = default;
  virtual time_point Now() const = 0;
  // True for a clock that moves only when a test advances it.
  virtual bool IsManual() const { return false; }
};

class SystemClock : public Clock {
 public:
  time_point Now() const override { return std::chrono::steady_clock::now(); }
};

// A clock that only moves when told to. Listeners (the timer queues) are told
// after every advance so that they run what came due.
class ManualClock : public Clock {
 public:
  explicit ManualClock(time_point start = time_point(std::chrono::hours(1)));
  time_point Now() const override;
  bool IsManual() const override { return true; }
  void Advance(duration d);

 private:
  mutable std::atomic<int64_t> m_nanos;
};

// The process-wide clock. Never null.
Clock& GetClock();
// Installs a clock (tests only; not owned). Null restores the system clock.
void SetClock(Clock* clock);

// Called after every change of time on a manual clock. Returns an id for removal.
int AddClockListener(std::function<void()> fn);
void RemoveClockListener(int id);

// Waits `d` on the process clock: on the system clock a real sleep; on a
// manual clock until a test has advanced it past the end. `stop`, when given,
// is asked before and at least every 200 ms during the wait and ends it
// early. True when the whole time has passed, false when `stop` ended it.
bool SleepFor(Clock::duration d, bool (*stop)() = nullptr);

}  // namespace zeto
