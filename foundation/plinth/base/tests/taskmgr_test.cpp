/*
 * Lets eight threads ask for the frame task manager at once and checks that they all get one
 * instance, whose task manager is registered under ID 200 with 30 threads.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "FrameTaskMgr.h"
#include "ZetoAppMgr.h"
#include "ZetoTaskMgr.h"

namespace {

TEST(FrameTaskMgr, OneInstanceAndOneTaskManager200FromManyThreads) {
  setenv("MGMTSIZE", "150000", 1);
  std::vector<Plinth::CFrameTaskMgr*> got(8, nullptr);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot and is joined before the slots are read, so got needs no
  // lock.
  for (size_t i = 0; i < got.size(); ++i) threads.emplace_back([&got, i] { got[i] = Plinth::CFrameTaskMgr::Instance(); });
  for (auto& t : threads) t.join();
  ASSERT_NE(got[0], nullptr);
  for (auto* p : got) EXPECT_EQ(p, got[0]);
  ZetoGnlTaskMgr* tm = got[0]->GetTaskMgr();
  ASSERT_NE(tm, nullptr);
  EXPECT_EQ(ZetoAppMgr::Instance()->FindTaskMgrByID(200), tm);
  EXPECT_EQ(tm->GetThreadCount(), 30);  // process number 0 is no 3001/3006
  Plinth::CFrameTaskMgr::Destroy();
  Plinth::CFrameTaskMgr::Destroy();
  EXPECT_EQ(ZetoAppMgr::Instance()->FindTaskMgrByID(200), tm);  // stays with the application manager
  unsetenv("MGMTSIZE");
}

}  // namespace
