#include "ZetoClock.h"

#include <gtest/gtest.h>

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
