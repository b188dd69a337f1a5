// librelayer in a process on its own local transport, with no management
// centre: every bind's query fails at once. The look-ups release the data
// manager after each failed bind while other threads hold the singleton and
// keep calling it; every pointer a caller got stays valid and answers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "AsnFrameLocateName.h"
#include "BasicDataMgr.h"
#include "DFWDefs.h"
#include "RELAYER.h"
#include "ZetoAppMgr.h"

namespace {

constexpr uint16_t kSelf = 9303;

class RelayerFinalize : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(InitProcessEnv(kSelf, nullptr, false, 0, nullptr, true)); }
};

TEST_F(RelayerFinalize, AHeldDataManagerOutlivesAFailedLookUp) {
  BasicDataMgr* held = BasicDataMgr::getInstance();
  EXPECT_NE(0u, held->InitEnv(250, 10));
  unsigned short proc = 1;
  EXPECT_EQ(DFW_ERR_API_INIT, RELAYER::KLDgetProcIDByLocateName(proc, "qe"));
  // Whatever the look-up handed back to the allocator is taken here, so a
  // freed singleton could not come back at the same address.
  void* reuse = ::operator new(sizeof(BasicDataMgr));
  EXPECT_EQ(held, BasicDataMgr::getInstance()) << "the singleton held by a caller was replaced";
  EXPECT_FALSE(held->isInitialized());
  std::list<uint16_t> handles;
  EXPECT_EQ(DFW_ERR_API_INIT, held->getProcHandleListByLocateName(handles, "qe", false))
      << "a released data manager answers as a fresh one";
  EXPECT_NE(0u, held->InitEnv(250, 10));
  EXPECT_EQ(1, proc);
  ::operator delete(reuse);
}

TEST_F(RelayerFinalize, LookUpsReleaseWhileOtherThreadsHoldAndCallTheDataManager) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 300;
  std::atomic<int> wrong{0};
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      asn_frame::AsnQueryLocateNameReq note;
      for (int i = 0; i < kRounds; ++i) {
        BasicDataMgr* dm = BasicDataMgr::getInstance();
        uint16_t proc = 0;
        unsigned short lookedUp = 0;
        switch ((t + i) % 3) {
          case 0:
            if (RELAYER::KLDgetProcIDByLocateName(lookedUp, "qe") != DFW_ERR_API_INIT) ++wrong;
            break;
          case 1:
            if (RELAYER::KLDSendMsg2Client(1, 0x7A20, note) != DFW_ERR_API_INIT) ++wrong;
            break;
          default:
            if (dm->getProcIDByLocateName(proc, "qe") == 0) ++wrong;
            break;
        }
        if (dm->InitEnv(250, 10) == 0) ++wrong;
        if (dm->isInitialized()) ++wrong;
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(0, wrong.load()) << "a call without a centre reported success";
}

}  // namespace
