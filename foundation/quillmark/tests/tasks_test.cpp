// The library's periodic threads, on a manual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "LogTask.h"
#include "ZetoClock.h"

namespace {
std::atomic<int> g_runs[8];
class Slot : public LogTaskParamBase {
 public:
  explicit Slot(int i) : index(i) {}
  void setText(const std::string& t) override { m_strText = t; }
  int index;
};
void* CountSlot(void* p) {
  ++g_runs[static_cast<Slot*>(static_cast<LogTaskParamBase*>(p))->index];
  return nullptr;
}
template <typename F>
bool WaitFor(F done) {
  for (int i = 0; i < 400 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}
zeto::ManualClock* g_clock = new zeto::ManualClock();
}  // namespace

// The exit test of a new task pauses for its interval; on a test clock that
// nobody moves, the bounded form ends after its real-time limit.
TEST(LogTask, ABoundedExitTestEndsOnAClockThatDoesNotMove) {
  zeto::SetClock(g_clock);
  LogTask waiting(&CountSlot, new Slot(7), "waiting", 1, LogTask::getThrMgr());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(waiting.is_exit_bounded(std::chrono::milliseconds(300)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(0, g_runs[7].load());
  zeto::SetClock(nullptr);
}

TEST(LogTask, IntervalsAndShutdown) {
  zeto::SetClock(g_clock);
  LogTask* once = new LogTask(&CountSlot, new Slot(2), "once", 0, LogTask::getThrMgr());
  LogTask* never = new LogTask(&CountSlot, new Slot(3), "never", -1, LogTask::getThrMgr());
  LogTask* periodic = new LogTask(&CountSlot, new Slot(4), "periodic", 2, LogTask::getThrMgr());
  LogTask* slow = new LogTask(&CountSlot, new Slot(5), "slow", 60, LogTask::getThrMgr());
  for (LogTask* t : {once, never, periodic, slow}) ASSERT_EQ(0, t->activate());
  EXPECT_NE(0, once->activate()) << "a task starts once";
  ASSERT_TRUE(WaitFor([] { return g_runs[2] == 1; }));
  once->wait();
  never->wait();
  EXPECT_EQ(1, g_runs[2].load());
  EXPECT_EQ(0, g_runs[3].load());
  EXPECT_EQ(0, g_runs[4].load()) << "the pause comes first";
  for (int i = 0; i < 3 && g_runs[4] < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    g_clock->Advance(std::chrono::seconds(2));
    WaitFor([&] { return g_runs[4] > i; });
  }
  EXPECT_GE(g_runs[4].load(), 1);
  EXPECT_EQ(0, g_runs[5].load());

  // Shutdown ends and joins every thread, also the one in its 60-second pause.
  LogTask::shutdownAllThread();
  EXPECT_TRUE(LogTask::isShuttingDown());
  EXPECT_EQ(0, g_runs[5].load());
  LogTask::shutdownAllThread();  // a second call does nothing
  LogTask late(&CountSlot, new Slot(6), "late", 1, LogTask::getThrMgr());
  EXPECT_NE(0, late.activate()) << "no thread starts after shutdown";
  zeto::SetClock(nullptr);
}
