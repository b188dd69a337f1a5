// Creation turns: a turn waits for the mutex and for turns verifying or
// storing on any of its NEs, in the order the turns came; creations on other
// NEs go on while a batch stores.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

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
  void Release() {
    if (released) return;
    released = true;
    end.set_value();
  }
  ~TurnOnThread() {
    Release();
    thread.join();
  }
  bool released = false;
};

// Lets every turn of a test go before any is joined, whichever check failed.
struct LetGo {
  std::vector<std::unique_ptr<TurnOnThread>*> turns;
  std::unique_ptr<FiberCreationTurn>* storing;
  ~LetGo() {
    for (auto* t : turns)
      if (*t) (*t)->Release();
    storing->reset();
  }
};

bool Within(std::future<void>& f, std::chrono::milliseconds ms) { return f.wait_for(ms) == std::future_status::ready; }
bool Started(std::future<void>& f) { return Within(f, 0ms); }

TEST(FiberCreationTurn, OthersWaitForTheMutexThenOnlyForTurnsStoringOnTheirNes) {
  std::unique_ptr<TurnOnThread> sharing, other;
  auto storing = std::make_unique<FiberCreationTurn>(std::set<unsigned long>{1, 2});
  LetGo letGo{{&sharing, &other}, &storing};

  // While it verifies, every other turn waits: one on other NEs for the
  // mutex, one on its NE 2 for the NE.
  other = std::make_unique<TurnOnThread>(std::set<unsigned long>{3, 4});
  std::future<void> otherStarted = other->started.get_future();
  ASSERT_TRUE(FiberCreationTurn::AwaitBlocked(1, 5000ms));
  EXPECT_FALSE(Started(otherStarted));
  sharing = std::make_unique<TurnOnThread>(std::set<unsigned long>{2, 5});
  std::future<void> sharingStarted = sharing->started.get_future();
  ASSERT_TRUE(FiberCreationTurn::AwaitBlocked(2, 5000ms));
  EXPECT_FALSE(Started(otherStarted));
  EXPECT_FALSE(Started(sharingStarted));

  // Storing, it lets turns on other NEs in; the one on its NE 2 waits for its
  // end.
  storing->LetOthersIn();
  ASSERT_TRUE(Within(otherStarted, 5000ms));
  other.reset();
  ASSERT_TRUE(FiberCreationTurn::AwaitBlocked(1, 5000ms));
  EXPECT_FALSE(Started(sharingStarted));
  storing.reset();
  EXPECT_TRUE(Within(sharingStarted, 5000ms));
  sharing.reset();
  EXPECT_TRUE(FiberCreationTurn::AwaitBlocked(0, 5000ms));
}

TEST(FiberCreationTurn, ATurnNeverPassesAnEarlierOneWaitingForOneOfItsNes) {
  std::unique_ptr<TurnOnThread> second, first;
  auto storing = std::make_unique<FiberCreationTurn>(std::set<unsigned long>{1});
  LetGo letGo{{&first, &second}, &storing};
  storing->LetOthersIn();
  // The first waits for NE 1; the second, on NE 2 only, which is free, waits
  // behind it; one on NE 3 goes at once.
  first = std::make_unique<TurnOnThread>(std::set<unsigned long>{1, 2});
  std::future<void> firstStarted = first->started.get_future();
  ASSERT_TRUE(FiberCreationTurn::AwaitBlocked(1, 5000ms));
  EXPECT_FALSE(Started(firstStarted));
  second = std::make_unique<TurnOnThread>(std::set<unsigned long>{2});
  std::future<void> secondStarted = second->started.get_future();
  ASSERT_TRUE(FiberCreationTurn::AwaitBlocked(2, 5000ms));
  {
    TurnOnThread other(std::set<unsigned long>{3});
    std::future<void> otherStarted = other.started.get_future();
    EXPECT_TRUE(Within(otherStarted, 5000ms));
  }
  EXPECT_FALSE(Started(secondStarted));
  storing.reset();
  ASSERT_TRUE(Within(firstStarted, 5000ms));
  // The first holds NE 2 now: the second still waits.
  ASSERT_TRUE(FiberCreationTurn::AwaitBlocked(1, 5000ms));
  EXPECT_FALSE(Started(secondStarted));
  first.reset();
  EXPECT_TRUE(Within(secondStarted, 5000ms));
  second.reset();
  EXPECT_TRUE(FiberCreationTurn::AwaitBlocked(0, 5000ms));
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
