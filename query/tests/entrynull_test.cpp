// A start without a descriptor directory fails, and so does every later call:
// a failed start is not reported as success.
#include <gtest/gtest.h>

#include "QuestorTestEnv.h"
#include "ZetoAppMgr.h"
#include "kld_frame_questor_task.h"

TEST(QuestorEntry, NullDirectoryFailsAndLaterCallsReportIt) {
  ASSERT_TRUE(InitProcessEnv(4713, nullptr, false, 0, nullptr, true));
  qtest::TraceTap tap;
  EXPECT_FALSE(Questor::InitQuestorMgr(ZetoAppMgr::Instance(), nullptr));
  EXPECT_TRUE(tap.Has("[InitQuestorMgr] xmlPath is NULL."));
  EXPECT_EQ(nullptr, ZetoAppMgr::Instance()->FindTaskMgrByID(231));
  EXPECT_FALSE(Questor::InitQuestorMgr(ZetoAppMgr::Instance(), "conf/query"));
  EXPECT_TRUE(tap.Has("[InitQuestorMgr] This function have been called."));
  EXPECT_EQ(nullptr, ZetoAppMgr::Instance()->FindTaskMgrByID(231));
}
