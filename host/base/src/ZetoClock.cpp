#include "ZetoClock.h"

#include <map>
#include <mutex>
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

}  // namespace zeto
