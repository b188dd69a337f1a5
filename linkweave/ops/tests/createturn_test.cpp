// Creation turns: a turn waits for the mutex and for turns verifying or
// storing on any of its NEs, in the order the turns came; creations on other
// NEs go on while a batch stores.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "FiberCreate.h"

using namespace std::chrono_literals;

namespace {

// A turn taken on a thread of its own; `started` is set once it has the turn,
// which it keeps until `end` is set.
struct TurnOnThread {
  std::promise<void> started;
  std::promise<void> end;
  std::thread thread;

  explicit TurnOnThread(std::set<unsigned long> nes) {
    std::future<void> ended = end.get_future();
    thread = std::thread([this, nes, ended = std::move(ended)]() mutable {
      FiberCreationTurn turn(nes);
      started.set_value();
      ended.wait();
    });
  }
  ~TurnOnThread() {
    end.set_value();
    thread.join();
  }
};

bool Within(std::future<void>& f, std::chrono::milliseconds ms) { return f.wait_for(ms) == std::future_status::ready; }

TEST(FiberCreationTurn, OthersWaitForTheMutexThenOnlyForTurnsStoringOnTheirNes) {
  auto storing = std::make_unique<FiberCreationTurn>(std::set<unsigned long>{1, 2});

  // While it verifies, every other turn waits.
  auto other = std::make_unique<TurnOnThread>(std::set<unsigned long>{3, 4});
  std::future<void> otherStarted = other->started.get_future();
  EXPECT_FALSE(Within(otherStarted, 100ms));

  // Storing, it lets turns on other NEs in; one on its NE 2 waits for its end.
  auto sharing = std::make_unique<TurnOnThread>(std::set<unsigned long>{2, 5});
  std::future<void> sharingStarted = sharing->started.get_future();
  storing->LetOthersIn();
  ASSERT_TRUE(Within(otherStarted, 5000ms));
  other.reset();
  EXPECT_FALSE(Within(sharingStarted, 100ms));
  storing.reset();
  EXPECT_TRUE(Within(sharingStarted, 5000ms));
}

TEST(FiberCreationTurn, ATurnNeverPassesAnEarlierOneWaitingForOneOfItsNes) {
  auto storing = std::make_unique<FiberCreationTurn>(std::set<unsigned long>{1});
  storing->LetOthersIn();
  // The first waits for NE 1; the second, on NE 2 only, which is free, waits
  // behind it; one on NE 3 goes at once.
  auto first = std::make_unique<TurnOnThread>(std::set<unsigned long>{1, 2});
  std::future<void> firstStarted = first->started.get_future();
  EXPECT_FALSE(Within(firstStarted, 100ms));
  auto second = std::make_unique<TurnOnThread>(std::set<unsigned long>{2});
  std::future<void> secondStarted = second->started.get_future();
  {
    TurnOnThread other(std::set<unsigned long>{3});
    std::future<void> otherStarted = other.started.get_future();
    EXPECT_TRUE(Within(otherStarted, 5000ms));
  }
  EXPECT_FALSE(Within(secondStarted, 100ms));
  storing.reset();
  ASSERT_TRUE(Within(firstStarted, 5000ms));
  EXPECT_FALSE(Within(secondStarted, 100ms));
  first.reset();
  EXPECT_TRUE(Within(secondStarted, 5000ms));
}

TEST(FiberCreationTurn, NesOfAFibreAreItsEndNesAndOnes) {
  ns_utilmib::TELinkweave f;
  f.m_llSrcNeID = 7;
  f.m_llSnkNeID = 9;
  std::set<unsigned long> nes;
  FiberCreationTurn::AddNesOf(f, nes);
  EXPECT_EQ((std::set<unsigned long>{7, 9}), nes);
  f.m_llSrcOneID = 70;
  f.m_llSnkNeID = 7;
  nes.clear();
  FiberCreationTurn::AddNesOf(f, nes);
  EXPECT_EQ((std::set<unsigned long>{7, 70}), nes);
}

}  // namespace
