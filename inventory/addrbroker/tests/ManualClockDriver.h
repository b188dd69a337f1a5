#pragma once
// A manual host clock (ZetoClock.h) that runs fast for a test: a second every
// millisecond while the driver lives.
#include <atomic>
#include <chrono>
#include <thread>

#include "ZetoClock.h"

namespace addrbroker_test {

class ClockDriver {
 public:
  ClockDriver() {
    zeto::SetClock(&m_clock);
    m_start = m_clock.Now();
    m_thread = std::thread([this] {
      while (!m_stop) {
        m_clock.Advance(std::chrono::seconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~ClockDriver() {
    m_stop = true;
    m_thread.join();
    zeto::SetClock(nullptr);
  }
  ClockDriver(const ClockDriver&) = delete;
  ClockDriver& operator=(const ClockDriver&) = delete;
  // Seconds of the clock since the driver began.
  long Seconds() const {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(m_clock.Now() - m_start).count());
  }

 private:
  zeto::ManualClock m_clock;
  zeto::Clock::time_point m_start;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace addrbroker_test
