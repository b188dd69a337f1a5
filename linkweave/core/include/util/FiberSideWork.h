#pragma once
// A step of a request run beside the request's own next step, on one of a
// few threads kept for the purpose (each keeps its own database connections
// from one piece of work to the next). When every such thread is busy, the
// step runs on the caller at once, so nothing waits for a free thread.

#include <functional>
#include <memory>

class FiberSideWork {
 public:
  // Starts the step; it must not wait for anything the caller holds.
  explicit FiberSideWork(std::function<void()> step);
  // Waits for the step.
  ~FiberSideWork() { Wait(); }
  FiberSideWork(const FiberSideWork&) = delete;
  FiberSideWork& operator=(const FiberSideWork&) = delete;
  // Returns once the step has run.
  void Wait();

  // Threads kept for side steps.
  static constexpr int kThreads = 8;

  struct State;

 private:
  std::shared_ptr<State> m_state;
};
