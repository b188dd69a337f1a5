#pragma once
// Rate limit for warnings about what others send (malformed messages,
// bodies that do not decode): at most one line per interval, the next line
// telling how many were held back, so that a flood of garbage cannot fill
// the disk with logs. Time from the host clock (ZetoClock.h).

#include <chrono>
#include <cstdint>
#include <mutex>

#include "ZetoClock.h"

class ZetoWarnLimit {
 public:
  explicit ZetoWarnLimit(std::chrono::seconds interval = std::chrono::seconds(10)) : m_interval(interval) {}

  // True when a line may be written now; held tells how many occurrences
  // were held back since the last line written.
  bool Allow(uint64_t& held) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto now = zeto::GetClock().Now();
    if (m_any && now - m_last < m_interval) {
      ++m_held;
      return false;
    }
    m_any = true;
    m_last = now;
    held = m_held;
    m_held = 0;
    return true;
  }

 private:
  std::mutex m_mutex;
  zeto::Clock::duration m_interval;
  zeto::Clock::time_point m_last{};
  bool m_any = false;
  uint64_t m_held = 0;
};
