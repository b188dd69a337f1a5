// The module object and its registration timer in a process of its own
// (local transport): Init without and with task manager 1, a foreign timer
// id, the frame's bytes, no interfaces.
#include <gtest/gtest.h>

#include <cstring>

#include "ModuleMgr.h"
#include "SkellitModule.h"
#include "ZetoAppMgr.h"
#include "ZetoTaskMgr.h"

namespace {

TEST(SkellitModule, InitTimerAndFrame) {
  ModuleObject* m = ModuleMgr::Instance()->FindModule("skellit");
  ASSERT_NE(nullptr, m);
  auto* sk = static_cast<skellit*>(m);
  EXPECT_EQ(9800, sk->GetModuleID());
  uint64_t version = 0;
  EXPECT_EQ(nullptr, sk->QueryInterface("anything", version));
  std::list<ModuleInterface*> list;
  sk->GetInterfaceList(list);
  EXPECT_TRUE(list.empty());

  ASSERT_TRUE(InitProcessEnv(3023, nullptr, true, 77, nullptr, true));
  EXPECT_EQ(-1, sk->Init());
  EXPECT_EQ(0, sk->State());
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 1, 1);
  ASSERT_NE(0, mgr->InitEnv());
  app->TMInsertTaskMgr(mgr, true);
  EXPECT_EQ(0, sk->Init());
  EXPECT_EQ(1, sk->State());

  // A timer of this test's own: a foreign id leaves it running.
  SkellitTimer timer(mgr);
  const long id = timer.SetTaskTimeInterval(600);
  timer.SetTimerId(id);
  timer.ZetoSetTaskState(0);
  EXPECT_EQ(0, timer.ZetoTaskTimeInterval(id + 1000));
  EXPECT_EQ(5, timer.ZetoGetTaskState());
  EXPECT_TRUE(app->TimerAlive(id));
  timer.ZetoSetTaskState(0);
  EXPECT_EQ(0, timer.ZetoTaskTimeInterval(id));
  EXPECT_FALSE(app->TimerAlive(id));
  EXPECT_EQ(5, timer.ZetoGetTaskState());

  RegReqFrame frame;
  std::memset(&frame, 0xAB, sizeof frame);
  skellit_impl::FillRegFrame(frame);
  EXPECT_EQ(std::string(
                "\x01\x00\x33\x00\x00\x00\x00\x00\x30\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x13\x27\x00\x00", 24),
            std::string(reinterpret_cast<const char*>(&frame), sizeof frame));

  sk->Stop();
  EXPECT_EQ(3, sk->State());
  EXPECT_EQ(0, sk->Fini());
  app->ExitThreads();
  ZetoWaitThreadExit();
}

}  // namespace
