// Side steps: run beside the caller on a kept thread, on the caller once every
// kept thread is busy, and always done when Wait returns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "FiberSideWork.h"
#include "UtilTestLog.h"

namespace {

TEST(FiberSideWork, StepsRunBesideTheCallerUntilEveryKeptThreadIsBusy) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> release{false};
  std::atomic<int> running{0};
  // Each kept thread takes a step that holds it until released.
  std::vector<std::unique_ptr<FiberSideWork>> held;
  std::vector<std::thread::id> where(FiberSideWork::kThreads);
  for (int i = 0; i < FiberSideWork::kThreads; ++i) {
    held.push_back(std::make_unique<FiberSideWork>([&, i] {
      where[static_cast<size_t>(i)] = std::this_thread::get_id();
      ++running;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
  }
  for (int i = 0; i < 5000 && running < FiberSideWork::kThreads; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(FiberSideWork::kThreads, running.load());
  // With all of them busy the next step runs on the caller, at once.
  std::thread::id ranOn;
  FiberSideWork inline_([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(caller, ranOn);

  release = true;
  for (auto& h : held) h->Wait();
  std::set<std::thread::id> threads(where.begin(), where.end());
  EXPECT_EQ(static_cast<size_t>(FiberSideWork::kThreads), threads.size());
  EXPECT_EQ(0u, threads.count(caller));

  // The threads are kept: later steps run on them, and Wait sees each done.
  for (int round = 0; round < 20; ++round) {
    std::thread::id on;
    bool done = false;
    {
      FiberSideWork step([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        on = std::this_thread::get_id();
        done = true;
      });
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(1u, threads.count(on));
  }
}

TEST(FiberSideWork, AFailingStepEndsAsDone) {
  const size_t mark = utiltest::Mark();
  std::atomic<bool> ran{false};
  {
    FiberSideWork step([&] {
      ran = true;
      throw std::runtime_error("side step failed on purpose");
    });
    step.Wait();
  }
  EXPECT_TRUE(ran);
  // The failure is traced, not thrown at the caller.
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "side step failed: side step failed on purpose"));

  // The kept threads go on: the next step runs beside the caller and is done.
  std::thread::id on;
  {
    FiberSideWork next([&] { on = std::this_thread::get_id(); });
  }
  EXPECT_NE(std::thread::id(), on);
  EXPECT_NE(std::this_thread::get_id(), on);
}

}  // namespace
