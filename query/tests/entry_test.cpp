// The engine's entry point inside one process (transport local to it): the
// descriptor path, task manager 231 with its static tasks, the tasks made per
// command code, and the top-n decision on version texts.
#include <gtest/gtest.h>

#include "CmdMSG.h"
#include "QuestorTestEnv.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "kld_frame_questor_dbctrl.h"
#include "kld_frame_questor_task.h"
#include "kld_frame_questor_timer.h"

using namespace Questor;

namespace {

// The engine's process id, also set as the destination of the message sent below, so that it comes
// back to this same process.
constexpr uint16_t kProc = 4712;

// The start runs once for the suite because a process gets only one: a later InitQuestorMgr call
// just reports that it has been called. Its trace lines are kept in a static, so a test can still
// inspect them afterwards.
class EntryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(InitProcessEnv(kProc, nullptr, false, 0, nullptr, true));
    // The tap is opened between the two calls, so s_lines holds what InitQuestorMgr traces and not
    // the set-up of the process. It is local to this function, which is why its lines are copied
    // out.
    qtest::TraceTap tap;
    ASSERT_TRUE(InitQuestorMgr(ZetoAppMgr::Instance(), "conf/query"));
    s_lines = tap.Lines();
  }
  static std::vector<std::string> s_lines;
};
std::vector<std::string> EntryTest::s_lines;

}  // namespace

TEST_F(EntryTest, PathTaskManagerAndStaticTasks) {
  // APP_ROOT=/opt/app (set by the test registration).
  EXPECT_EQ("/opt/app/conf/query/", GetXmlRootPath());
  EXPECT_NE(std::find(s_lines.begin(), s_lines.end(), "[InitQuestorMgr] Init xml path is /opt/app/conf/query/"),
            s_lines.end());
  // The environment start-up runs once: both static tasks go in at the first try.
  EXPECT_EQ(std::find(s_lines.begin(), s_lines.end(), " Questor Timer Task Initial Failure (InitEnv )!"),
            s_lines.end());
  EXPECT_EQ(std::find(s_lines.begin(), s_lines.end(), " ReportProgress Timer Task Initial Failure (InitEnv )!"),
            s_lines.end());
  // The lookup returns the base type, so the casts below check the concrete class as well as the
  // presence of the manager and its tasks. Each pointer is asserted before it is used.
  ZetoTaskMgr* mgr = ZetoAppMgr::Instance()->FindTaskMgrByID(231);
  ASSERT_NE(nullptr, mgr);
  EXPECT_NE(nullptr, dynamic_cast<CFrameQuestorTaskMgr*>(mgr));
  EXPECT_TRUE(mgr->IsFrameMgr());
  EXPECT_EQ(3, mgr->GetThreadCount());
  auto* timer = dynamic_cast<CKLDWinMemTimerTask*>(mgr->FindTaskByID(19));
  ASSERT_NE(nullptr, timer);
  EXPECT_EQ("questortimer", timer->GetTaskName());
  // Any positive id will do; the test does not depend on which one the timer gets.
  EXPECT_GT(timer->GetSessionTimerID(), 0);
  auto* progress = dynamic_cast<CKLDReportProgressTimerTask*>(mgr->FindTaskByID(17));
  ASSERT_NE(nullptr, progress);
  EXPECT_EQ("CKLDReportProgressTimerTask", progress->GetTaskName());
  EXPECT_EQ(1, progress->GetStarted());
  EXPECT_EQ(2, progress->GetPeriod());
  EXPECT_NE(nullptr, g_pUnifyQueryCtrl);
  // The test databases are not set up here: the probe fails and top n is off.
  EXPECT_FALSE(g_bSupportTopn);

  // A second call repeats the outcome of the first, here true, and ignores its arguments: "other"
  // leaves the path unchanged, and the one trace line shows that no second start ran.
  qtest::TraceTap tap;
  EXPECT_TRUE(InitQuestorMgr(ZetoAppMgr::Instance(), "other"));
  EXPECT_EQ(std::vector<std::string>{"[InitQuestorMgr] This function have been called."}, tap.Lines());
  EXPECT_EQ("/opt/app/conf/query/", GetXmlRootPath());
}

TEST_F(EntryTest, TasksPerCommandCode) {
  // static_cast checks nothing at run time; the dynamic_cast in the test above is what establishes
  // the type. A null result stays null through the cast, so the assertion still catches a missing
  // manager.
  auto* mgr = static_cast<CFrameQuestorTaskMgr*>(ZetoAppMgr::Instance()->FindTaskMgrByID(231));
  ASSERT_NE(nullptr, mgr);
  EXPECT_EQ(nullptr, mgr->ZetoCreateTask(nullptr));
  // A null name means that the code must give no task.
  struct Case {
    uint32_t code;
    const char* name;
  };
  // 12637 and 12639 lie close to an accepted code and must still give nothing. In the last row
  // 0x10000 + 12636 = 78172, whose low 16 bits are 12636, and it gives the same task as the plain
  // code.
  for (const Case& c : std::vector<Case>{{12636, "FrameQuestorTask"},
                                         {12653, "CKLDUQDataUpateTask"},
                                         {12639, nullptr},
                                         {12637, nullptr},
                                         {0x10000 + 12636, "FrameQuestorTask"}}) {
    CmdMSG* msg = ZetoAllocCmdMsg(0);
    msg->m_ulCmdCode = c.code;
    ZetoTask* t = mgr->ZetoCreateTask(msg);
    if (c.name == nullptr) {
      EXPECT_EQ(nullptr, t) << c.code;
    } else {
      ASSERT_NE(nullptr, t) << c.code;
      EXPECT_EQ(c.name, t->GetTaskName());
      EXPECT_EQ(mgr, t->GetTaskMgr());
      // The task goes back to the manager that made it, and before the message it was made from is
      // deleted.
      mgr->DestroyTask(t);
    }
    delete msg;
  }
  // Through the transport: the notice reaches a task of the engine, which ends.
  qtest::TraceTap tap;
  // Once sent, this message is no longer touched here; the loop above deletes its own messages
  // because it never sends them.
  CmdMSG* msg = ZetoAllocCmdMsg(0);
  msg->m_ulCmdCode = 12653;
  msg->m_usDstProcId = kProc;
  msg->m_ucDstTmId = 231;
  msg->m_ucKind = ZETO_MSG_ASYN_REQ;
  EXPECT_EQ(0, ZetoAppMgr::Instance()->ZetoSendAsynMsgToMDP(msg));
  // The task runs asynchronously, so its trace line is polled for: at most 500 waits of 10 ms,
  // about 5 seconds. A timeout is not reported here but falls through to the count below, which
  // then finds 0 instead of 1.
  for (int i = 0; i < 500 && tap.Starting("[CKLDUQDataUpateTask::ZetoTaskCmdRecv]").empty(); ++i) usleep(10000);
  EXPECT_EQ(1u, tap.Starting("[CKLDUQDataUpateTask::ZetoTaskCmdRecv]").size());
}

// A text with "microsoft" in either case is accepted without needing a slash. Otherwise the part
// between the first two slashes decides, and a text with fewer than two is refused. The outcomes
// follow text order, not numeric order: 9.0 is accepted while 12.5 is not, as '9' sorts after '1',
// and 12.5.0 sorts after its own prefix 12.5.
TEST(QuestorTopn, VersionTexts) {
  struct Case {
    std::string version;
    bool topn;
    std::string trace;
  };
  for (const Case& c : std::vector<Case>{
           {"Microsoft SQL Server 2019", true, "[InitSupportTopnSQL] : Microsoft support top n sql"},
           {"xx microsoft yy", true, "[InitSupportTopnSQL] : Microsoft support top n sql"},
           {"Adaptive Server Enterprise/15.0.3/EBF", true,
            "[InitSupportTopnSQL] : sybase support top n sql, ver = Adaptive Server Enterprise/15.0.3/EBF"},
           {"Adaptive Server Enterprise/12.5/EBF", false,
            "[InitSupportTopnSQL] : sybase not support top n sql, ver = Adaptive Server Enterprise/12.5/EBF"},
           {"ASE/9.0/x", true, "[InitSupportTopnSQL] : sybase support top n sql, ver = ASE/9.0/x"},
           {"ASE/12.5.0/x", true, "[InitSupportTopnSQL] : sybase support top n sql, ver = ASE/12.5.0/x"},
           {"PostgreSQL 15.5 on x86_64", false, "[InitSupportTopnSQL] : can not find '/'"},
           {"SQLite 3.40.1", false, "[InitSupportTopnSQL] : can not find '/'"},
           {"ASE/15.0.3", false, "[InitSupportTopnSQL] : can not find 2 '/'"},
       }) {
    // A new tap for each case, since the whole list of lines is compared and must hold just the
    // one of this version.
    qtest::TraceTap tap;
    EXPECT_EQ(c.topn, GlobalDAO::SupportTopnOfVersion(c.version)) << c.version;
    EXPECT_EQ(std::vector<std::string>{c.trace}, tap.Lines()) << c.version;
  }
}
