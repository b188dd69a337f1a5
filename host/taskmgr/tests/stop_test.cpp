// The main loop ends when the exit flag is raised, and every worker and timer
// thread of the framework joins.
#include "CmdMSG.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskMgr.h"

#include <ace/Thread_Manager.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

TEST(StopTest, RegistrationFailsWhenTheTransportCannotBeReached) {
  tolva_test::TempDir dir;
  // Points the configuration at a local port on which no server was started, so that connecting
  // fails.
  std::string conf = dir.File("deploy.json");
  tolva_test::WriteFile(conf, "{ \"nats\": { \"url\": \"nats://127.0.0.1:" + std::to_string(tolva_test::FreePort()) +
                                  "\" } }\n");
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(ZetoAppMgr::Instance()->InitEnv(4712, 0, false));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  EXPECT_FALSE(ZetoAppMgr::Instance()->IsInit());
  // Even without an initialised environment the call fills in an answer that carries the error
  // code, and the caller has to delete it.
  CmdMSG* answer = nullptr;
  EXPECT_FALSE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(ZetoAllocCmdMsg(0), answer, 1));
  EXPECT_EQ(ZETO_ERR_NOT_INIT, ZetoMsgGetErrorCode(answer));
  delete answer;
  // The reader is one instance for the whole process; without this, later tests would still see
  // the unreachable address.
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
}

TEST(StopTest, ExitFlagEndsRunAndAllThreadsJoin) {
  ASSERT_TRUE(InitProcessEnv(4712, nullptr, true, 17, nullptr, true));
  EXPECT_EQ(17, ZetoGetProcHandle());
  EXPECT_EQ(4712u, ZetoGetProcId());
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  for (uint8_t id : {1, 2, 3}) ASSERT_EQ(0, app->TMInsertTaskMgr(new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), id, 4), false));
  // Id 2 is already taken. A refused manager stays with the caller, hence the delete.
  auto* duplicate = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 2, 1);
  EXPECT_EQ(-1, app->TMInsertTaskMgr(duplicate, false));
  delete duplicate;
  auto* task = new ZetoGnlTask(app->FindTaskMgrByID(1), "ticker");
  ASSERT_TRUE(app->FindTaskMgrByID(1)->TMInsertStaticTask(task, 9));
  // Keeps a one-second timer active, so that the stop below has to cope with it.
  ASSERT_GT(task->SetTaskTimeInterval(1), 0);
  // Three managers with four threads each give the 12; other framework threads may come on top.
  EXPECT_GE(ZetoGetThrMgr()->count_threads(), 12u);

  // Announcing a served command.
  RegReqFrame frame{};
  frame.m_ucType = 1;
  frame.m_usProcType = 51;
  frame.m_usDstProc = 4712;
  frame.m_ucTaskMgrId = 1;
  frame.m_ulCmdCode = 10003;
  RespToRegFrame* reg = nullptr;
  EXPECT_TRUE(app->ZetoSendRegReqMsgToMDP(24, &frame, reg, 30));
  EXPECT_NE(nullptr, reg);
  delete reg;
  EXPECT_FALSE(app->ZetoSendRegReqMsgToMDP(12, &frame, reg, 30));

  auto run = std::async(std::launch::async, [app] { return app->Run(); });
  // A time-out is the wanted result here: Run must still be looping while the flag is down.
  EXPECT_EQ(std::future_status::timeout, run.wait_for(std::chrono::milliseconds(100)));
  ZetoSetExitFlag();
  // Has to be an ASSERT, since get() on a Run that has not ended would block.
  ASSERT_EQ(std::future_status::ready, run.wait_for(std::chrono::seconds(5)));
  EXPECT_EQ(0, run.get());
  app->ExitThreads();
  ZetoWaitThreadExit();
  // Checked after the wait and before Destroy, so the manager object goes only once no thread is
  // left.
  EXPECT_EQ(0u, ZetoGetThrMgr()->count_threads());
  ZetoAppMgr::Destroy();
}
