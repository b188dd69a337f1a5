#include "ZetoClock.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zeto {

namespace {
SystemClock g_systemClock;
std::atomic<Clock*> g_clock{&g_systemClock};
std::mutex g_listenerMutex;
std::map<int, std::function<void()>> g_listeners;
int g_nextListenerId = 1;
}  // namespace

ManualClock::ManualClock(time_point start) : m_nanos(start.time_since_epoch().count()) {}

Clock::time_point ManualClock::Now() const { return time_point(duration(m_nanos.load())); }

void ManualClock::Advance(duration d) {
  m_nanos.fetch_add(d.count());
  std::vector<std::function<void()>> copy;
  {
    std::lock_guard<std::mutex> lock(g_listenerMutex);
    for (auto& kv : g_listeners) copy.push_back(kv.second);
  }
  for (auto& fn : copy) fn();
}

Clock& GetClock() { return *g_clock.load(); }

void SetClock(Clock* clock) { g_clock.store(clock != nullptr ? clock : &g_systemClock); }

int AddClockListener(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(g_listenerMutex);
  int id = g_nextListenerId++;
  g_listeners.emplace(id, std::move(fn));
  return id;
}

void RemoveClockListener(int id) {
  std::lock_guard<std::mutex> lock(g_listenerMutex);
  g_listeners.erase(id);
}

bool SleepFor(Clock::duration d, bool (*stop)()) {
  constexpr auto kStopPoll = std::chrono::milliseconds(200);
  const auto deadline = GetClock().Now() + d;
  if (!GetClock().IsManual()) {
    for (;;) {
      if (stop != nullptr && stop()) return false;
      const auto now = GetClock().Now();
      if (now >= deadline) return true;
      const Clock::duration left = deadline - now;
      std::this_thread::sleep_for(stop != nullptr ? std::min<Clock::duration>(left, kStopPoll) : left);
    }
  }
  // A manual clock: woken by its listener after every advance; the bound on
  // each wait covers a clock swapped underneath and the stop question.
  struct Wake {
    std::mutex mutex;
    std::condition_variable cv;
  };
  auto wake = std::make_shared<Wake>();
  const int id = AddClockListener([wake] {
    std::lock_guard<std::mutex> lock(wake->mutex);
    wake->cv.notify_all();
  });
  bool whole = true;
  {
    std::unique_lock<std::mutex> lock(wake->mutex);
    for (;;) {
      if (stop != nullptr && stop()) {
        whole = false;
        break;
      }
      if (GetClock().Now() >= deadline) break;
      wake->cv.wait_for(lock, std::chrono::milliseconds(100));
    }
  }
  RemoveClockListener(id);
  return whole;
}

}  // namespace zeto
