// The per-thread small-block cache: reuse, sizes, and blocks crossing threads.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "ZetoSmallBlock.h"

using namespace zeto;

TEST(SmallBlock, BlocksHoldTheirSizeAndAreReused) {
  for (size_t n : {size_t(0), size_t(1), size_t(16), size_t(17), kSmallBlockMax, kSmallBlockMax + 1, size_t(4096)}) {
    void* p = SmallBlockAlloc(n);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xAB, n);
    SmallBlockFree(p, n);
  }
#if !defined(__SANITIZE_ADDRESS__)
  // A freed block of a class comes back for the next request of that class.
  void* a = SmallBlockAlloc(40);
  SmallBlockFree(a, 40);
  EXPECT_EQ(SmallBlockAlloc(33), a);
  SmallBlockFree(a, 33);
#endif
  SmallBlockFree(nullptr, 8);
}

TEST(SmallBlock, BlocksFreedOnOtherThreadsAndAtThreadEnd) {
  std::vector<void*> blocks;
  std::thread maker([&] {
    for (int i = 0; i < 20000; ++i) blocks.push_back(SmallBlockAlloc(static_cast<size_t>(8 + i % 500)));
  });
  maker.join();
  std::thread freer([&] {
    for (size_t i = 0; i < blocks.size(); ++i) SmallBlockFree(blocks[i], 8 + i % 500);
    // More than the cache keeps: the rest goes back to the heap, and what the
    // cache keeps is released when this thread ends.
  });
  freer.join();
  SUCCEED();
}
