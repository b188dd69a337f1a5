// The main loop ends when the exit flag is raised, and every worker and timer
// thread of the framework joins.
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskMgr.h"

#include <ace/Thread_Manager.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

TEST(StopTest, ExitFlagEndsRunAndAllThreadsJoin) {
  ASSERT_TRUE(InitProcessEnv(4712, nullptr, true, 17, nullptr, true));
  EXPECT_EQ(17, ZetoGetProcHandle());
  EXPECT_EQ(4712u, ZetoGetProcId());
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  for (uint8_t id : {1, 2, 3}) ASSERT_EQ(0, app->TMInsertTaskMgr(new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), id, 4), false));
  auto* duplicate = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 2, 1);
  EXPECT_EQ(-1, app->TMInsertTaskMgr(duplicate, false));
  delete duplicate;
  auto* task = new ZetoGnlTask(app->FindTaskMgrByID(1), "ticker");
  ASSERT_TRUE(app->FindTaskMgrByID(1)->TMInsertStaticTask(task, 9));
  ASSERT_GT(task->SetTaskTimeInterval(1), 0);
  EXPECT_GE(ZetoGetThrMgr()->count_threads(), 12u);

  auto run = std::async(std::launch::async, [app] { return app->Run(); });
  EXPECT_EQ(std::future_status::timeout, run.wait_for(std::chrono::milliseconds(100)));
  ZetoSetExitFlag();
  ASSERT_EQ(std::future_status::ready, run.wait_for(std::chrono::seconds(5)));
  EXPECT_EQ(0, run.get());
  app->ExitThreads();
  ZetoWaitThreadExit();
  EXPECT_EQ(0u, ZetoGetThrMgr()->count_threads());
  ZetoAppMgr::Destroy();
}
