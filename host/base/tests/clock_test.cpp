#include "ZetoClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(ZetoClock, ManualClockMovesOnlyWhenAdvancedAndTellsListeners) {
  zeto::ManualClock manual;
  zeto::SetClock(&manual);
  auto t0 = zeto::GetClock().Now();
  int told = 0;
  int id = zeto::AddClockListener([&] { ++told; });
  EXPECT_EQ(zeto::GetClock().Now(), t0);
  manual.Advance(std::chrono::seconds(43200));
  EXPECT_EQ(zeto::GetClock().Now() - t0, std::chrono::seconds(43200));
  EXPECT_EQ(told, 1);
  zeto::RemoveClockListener(id);
  manual.Advance(std::chrono::seconds(1));
  EXPECT_EQ(told, 1);
  zeto::SetClock(nullptr);
  EXPECT_FALSE(zeto::GetClock().IsManual());
}

namespace {
std::atomic<bool> g_stopAsked{false};
bool StopAsked() { return g_stopAsked.load(); }
}  // namespace

TEST(ZetoClock, SleepOnAManualClockEndsWhenTheTestHasAdvancedItPastTheEnd) {
  zeto::ManualClock manual;
  zeto::SetClock(&manual);
  std::atomic<int> woke{0};
  std::atomic<bool> whole{false};
  std::thread sleeper([&] {
    whole = zeto::SleepFor(std::chrono::hours(12));
    ++woke;
  });
  manual.Advance(std::chrono::hours(6));
  EXPECT_EQ(woke.load(), 0);  // at most half the time on the clock: still asleep
  // The sleeper may have started after the first advance: move on until it wakes.
  while (woke.load() == 0) {
    manual.Advance(std::chrono::hours(1));
    std::this_thread::yield();
  }
  sleeper.join();
  EXPECT_TRUE(whole.load());
  zeto::SetClock(nullptr);
}

TEST(ZetoClock, SleepEndsEarlyWhenItsStopQuestionSaysSo) {
  for (bool manualClock : {true, false}) {
    SCOPED_TRACE(manualClock ? "manual clock" : "system clock");
    zeto::ManualClock manual;
    if (manualClock) zeto::SetClock(&manual);
    g_stopAsked = false;
    std::atomic<bool> whole{true};
    std::thread sleeper([&] { whole = zeto::SleepFor(std::chrono::hours(1), &StopAsked); });
    g_stopAsked = true;
    sleeper.join();
    EXPECT_FALSE(whole.load());
    zeto::SetClock(nullptr);
  }
  EXPECT_FALSE(zeto::SleepFor(std::chrono::milliseconds(1), &StopAsked));
  g_stopAsked = false;
  EXPECT_TRUE(zeto::SleepFor(std::chrono::milliseconds(1), &StopAsked));
  EXPECT_TRUE(zeto::SleepFor(std::chrono::milliseconds(0)));
}
