#pragma once
// A manual host clock that a thread of its own moves on by `step` every
// `everyMs` of real time while it lives, so that waits on the host clock
// (pauses between attempts, time-outs) pass in milliseconds. The system clock
// is back once it ends. Header only: for suites that link the host base.

#include <atomic>
#include <chrono>
#include <thread>

#include "ZetoClock.h"

namespace tolva_test {

class DrivenClock {
 public:
  explicit DrivenClock(zeto::Clock::duration step = std::chrono::seconds(1), int everyMs = 2) {
    zeto::SetClock(&m_clock);
    m_thread = std::thread([this, step, everyMs] {
      while (!m_stop.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
        m_clock.Advance(step);
      }
    });
  }
  ~DrivenClock() {
    m_stop.store(true);
    m_thread.join();
    zeto::SetClock(nullptr);
  }
  DrivenClock(const DrivenClock&) = delete;
  DrivenClock& operator=(const DrivenClock&) = delete;
  zeto::Clock::time_point Now() const { return m_clock.Now(); }

 private:
  zeto::ManualClock m_clock;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace tolva_test
