#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "PnpCommands.h"
#include "ZetoClock.h"

namespace Grafter {

namespace {
std::atomic<int> g_sleepers{0};
std::atomic<int> g_done{0};
}  // namespace

int ClockSleepers() { return g_sleepers.load(); }
int ClockSleepsDone() { return g_done.load(); }

void SleepOnClock(std::chrono::seconds d) {
  zeto::Clock& clock = zeto::GetClock();
  if (!clock.IsManual()) {
    std::this_thread::sleep_for(d);
    return;
  }
  struct Wake {
    std::mutex m;
    std::condition_variable cv;
  };
  // Shared with the listener, which an advance may still be calling after
  // the sleep has ended.
  auto wake = std::make_shared<Wake>();
  const zeto::Clock::time_point until = clock.Now() + d;
  const int id = zeto::AddClockListener([wake] {
    std::lock_guard<std::mutex> lock(wake->m);
    wake->cv.notify_all();
  });
  ++g_sleepers;
  {
    std::unique_lock<std::mutex> lock(wake->m);
    wake->cv.wait(lock, [&] { return zeto::GetClock().Now() >= until; });
  }
  --g_sleepers;
  ++g_done;
  zeto::RemoveClockListener(id);
}

}  // namespace Grafter
