// A start whose task manager id is taken by another manager fails, and is
// not reported as success.
#include <gtest/gtest.h>

#include "QuestorTestEnv.h"
#include "ZetoAppMgr.h"
#include "ZetoTaskMgr.h"
#include "kld_frame_questor_task.h"

namespace {

class Other : public ZetoTaskMgr {
 public:
  Other() : ZetoTaskMgr(ZetoAppMgr::Instance(), ZetoGetThrMgr(), 231, 1) {}
  ZetoTask* ZetoCreateTask(CmdMSG*) override { return nullptr; }
};

}  // namespace

TEST(QuestorEntry, ATakenTaskManagerIdFailsTheStart) {
  ASSERT_TRUE(InitProcessEnv(4714, nullptr, false, 0, nullptr, true));
  auto* other = new Other();
  ASSERT_EQ(0, ZetoAppMgr::Instance()->TMInsertTaskMgr(other, false));
  qtest::TraceTap tap;
  EXPECT_FALSE(Questor::InitQuestorMgr(ZetoAppMgr::Instance(), "conf/query"));
  EXPECT_TRUE(tap.Has("[InitQuestorMgr] task manager 231 is taken."));
  EXPECT_EQ(other, ZetoAppMgr::Instance()->FindTaskMgrByID(231));
  EXPECT_FALSE(Questor::InitQuestorMgr(ZetoAppMgr::Instance(), "conf/query"));
}
