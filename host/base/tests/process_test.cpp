#include "ZetoProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(ZetoProcess, IdentityAndExitFlag) {
  EXPECT_EQ(ZetoGetProcId(), 0u);
  EXPECT_EQ(ZetoGetProcHandle(), 0u);
  ZetoSetProcIdentity(3023, 7, 2);
  EXPECT_EQ(ZetoGetProcId(), 3023u);
  EXPECT_EQ(ZetoGetProcHandle(), 7u);
  EXPECT_EQ(ZetoGetDeskId(), 2u);

  EXPECT_FALSE(ZetoIsExit());
  EXPECT_FALSE(ZetoWaitExitFlag(10));
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ZetoSetExitFlag();
  });
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(ZetoWaitExitFlag(-1));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  stopper.join();
  EXPECT_TRUE(ZetoIsExit());
  ZetoResetExitFlag();
  EXPECT_FALSE(ZetoIsExit());
}
