#pragma once
// A recursive mutex with a signed reference count, shared by event
// parameters and handlers.

#include <mutex>

class TECountedLock {
 public:
  void Add(int n) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_count += n;
  }
  // True when the count is 0 or below afterwards.
  bool Sub(int n) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_count -= n;
    return m_count <= 0;
  }

 private:
  std::recursive_mutex m_mutex;
  int m_count = 0;
};
