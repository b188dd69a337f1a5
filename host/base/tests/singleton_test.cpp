#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ZetoSingleton.h"

namespace {

struct Counted {
  static std::atomic<int> made;
  static std::atomic<int> deleted;
  Counted() { ++made; }
  ~Counted() { ++deleted; }
};
std::atomic<int> Counted::made{0};
std::atomic<int> Counted::deleted{0};

TEST(Singleton, ConcurrentFirstUsesMakeOneInstance) {
  ZetoSingleton<Counted> holder;
  Counted::made = 0;
  std::vector<std::thread> threads;
  std::vector<Counted*> seen(16, nullptr);
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = holder.Get(); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(1, Counted::made.load());
  EXPECT_EQ(1u, std::set<Counted*>(seen.begin(), seen.end()).size());
  EXPECT_EQ(seen[0], holder.Peek());
  holder.Destroy();
}

TEST(Singleton, DestroyDeletesAndTheNextUseMakesANewOne) {
  ZetoSingleton<Counted> holder;
  Counted::deleted = 0;
  EXPECT_EQ(nullptr, holder.Peek()) << "Peek never makes one";
  holder.Get();
  holder.Destroy();
  EXPECT_EQ(1, Counted::deleted.load());
  EXPECT_EQ(nullptr, holder.Peek());
  holder.Destroy();
  EXPECT_EQ(1, Counted::deleted.load()) << "destroying nothing deletes nothing";
  EXPECT_NE(nullptr, holder.Get());
  holder.Destroy();
}

TEST(Singleton, AMakeThatFailsIsTriedAgain) {
  ZetoSingleton<Counted> holder;
  int tries = 0;
  auto make = [&]() -> Counted* { return ++tries == 1 ? nullptr : new Counted(); };
  EXPECT_EQ(nullptr, holder.Get(make));
  EXPECT_NE(nullptr, holder.Get(make));
  EXPECT_EQ(2, tries);
  holder.Get(make);
  EXPECT_EQ(2, tries) << "once made, make is not called again";
  holder.Destroy();
}

TEST(Singleton, AClassOwnSlotIsMadeOnceAndDestroyedOnRequest) {
  static Counted* slot = nullptr;
  static std::mutex lock;
  Counted::made = 0;
  Counted::deleted = 0;
  std::vector<std::thread> threads;
  std::vector<Counted*> seen(8, nullptr);
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = ZetoMakeOnce(slot, lock, [] { return new Counted(); }); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(1, Counted::made.load());
  EXPECT_EQ(1u, std::set<Counted*>(seen.begin(), seen.end()).size());
  EXPECT_EQ(seen[0], slot);
  ZetoDestroyOnce(slot, lock);
  EXPECT_EQ(nullptr, slot);
  EXPECT_EQ(1, Counted::deleted.load());
  ZetoDestroyOnce(slot, lock);
  EXPECT_EQ(1, Counted::deleted.load());
}

TEST(Singleton, ALeakedInstanceIsMadeOncePerPlace) {
  auto get = [] { return ZetoLeaked<int>([] { return new int(7); }); };
  EXPECT_EQ(get(), get());
  EXPECT_EQ(7, *get());
}

}  // namespace
