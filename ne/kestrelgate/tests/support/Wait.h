#pragma once
// Waiting for what other threads or the simulator do, polled every 5 ms.
#include <chrono>
#include <thread>

namespace kgtest {

// True as soon as f() is, false when it is not within ms.
template <typename F>
bool WaitFor(F f, int ms = 5000) {
  for (int i = 0; i < ms / 5; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return f();
}

}  // namespace kgtest
