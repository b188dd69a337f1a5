#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "PnpCommands.h"
#include "ZetoClock.h"

namespace Grafter {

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
  {
    std::unique_lock<std::mutex> lock(wake->m);
    wake->cv.wait(lock, [&] { return zeto::GetClock().Now() >= until; });
  }
  zeto::RemoveClockListener(id);
}

}  // namespace Grafter
