#include "FiberSideWork.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "FiberDebug.h"
#include "ZetoSingleton.h"

struct FiberSideWork::State {
  std::function<void()> step;
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;

  void Run() {
    try {
      step();
    } catch (const std::exception& e) {
      FiberTrace(1, "side step failed: %s", e.what());
    } catch (...) {
      FiberTrace(1, "side step failed");
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      finished = true;
    }
    done.notify_all();
  }
};

namespace {

// The kept threads; a step is queued only for a thread that waits idle.
class SideThreads {
 public:
  bool Take(const std::shared_ptr<FiberSideWork::State>& state) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_idle <= m_queue.size()) {
      if (m_started == FiberSideWork::kThreads) return false;
      ++m_started;
      std::thread([this] { Serve(); }).detach();
    }
    m_queue.push_back(state);
    m_ready.notify_one();
    return true;
  }

 private:
  void Serve() {
    for (;;) {
      std::shared_ptr<FiberSideWork::State> state;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_idle;
        m_ready.wait(lock, [this] { return !m_queue.empty(); });
        --m_idle;
        state = std::move(m_queue.front());
        m_queue.pop_front();
      }
      state->Run();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<std::shared_ptr<FiberSideWork::State>> m_queue;
  size_t m_idle = 0;
  int m_started = 0;
};

SideThreads& Threads() {
  return *ZetoLeaked<SideThreads>([] { return new SideThreads(); });
}

}  // namespace

FiberSideWork::FiberSideWork(std::function<void()> step) : m_state(std::make_shared<State>()) {
  m_state->step = std::move(step);
  if (!Threads().Take(m_state)) m_state->Run();
}

void FiberSideWork::Wait() {
  std::unique_lock<std::mutex> lock(m_state->mutex);
  m_state->done.wait(lock, [this] { return m_state->finished; });
}
