// The timer tasks on a task manager of their own, driven by a manual clock:
// each job runs when its timer expires and arms the next one; a foreign
// timer changes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "BalebinAlarm.h"
#include "BalebinGuard.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoClock.h"
#include "ZetoTaskMgr.h"

namespace {

// Polls every 20 ms and asks once more when the limit is reached: the default 10000 ms makes 500
// tries and a last one. The limit counts the sleeps and not the time spent in the predicate.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 10000) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pred();
}

// The clock, the task manager and the installation are static and are not reset between the tests,
// so a test must compare timer ids and move the clock relative to where it finds them.
class Tasks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new tolva_test::TempDir();
    s_root = s_dir->Path() + "/inst/";
    const std::string src = std::getenv("TOLVA_SOURCE_DIR");
    const std::string py = std::getenv("BALEBIN_PYSCRIPT_DIR");
    ASSERT_EQ(0, std::system(("mkdir -p '" + s_root + "' && cp -a '" + src + "/package/.' '" + s_root +
                              "' && mkdir -p '" + s_root + "common/balebin/bin/pyScript' '" + s_root +
                              "var/log' && cp '" + py + "/'*.pyc '" + s_root + "common/balebin/bin/pyScript/'")
                                 .c_str()));
    setenv("APP_ROOT", s_root.c_str(), 1);
    setenv("_APP_LOG_DIR", (s_root + "var/log").c_str(), 1);
    // The name the memory check looks for: this test's own process, whose figures
    // AlarmAndMemoryTasksRearm expects in the report.
    setenv("BALEBIN_PROC_MATCH", "test_balebin_tasks", 1);
    // A database log of 2 MB over a limit of 1 MB.
    tolva_test::WriteFile(s_root + "var/db.log", std::string(2 << 20, 'x'));
    tolva_test::WriteFile(s_root + "etc/oss_cfg/balebin/AlarmSetting.cfg",
                          "SYBASE_LOG_15_0 = " + s_root + "var/db.log\nSYBASE_LOG_SIZE = 1\n");
    // The manual clock goes in before the environment and the task manager are made, so that the
    // timers armed later follow Advance and not real time.
    zeto::SetClock(&s_clock);
    ASSERT_TRUE(InitProcessEnv(3024, nullptr, true, 0, nullptr, true));
    s_mgr = new ZetoGnlTaskMgr(ZetoAppMgr::Instance(), ZetoGetThrMgr(), 1, 10);
    // The calls differ in how they report success: InitEnv with 1, TMInsertTaskMgr with 0,
    // InitProcessEnv and TMInsertStaticTask with true.
    ASSERT_EQ(1, s_mgr->InitEnv());
    ASSERT_EQ(0, ZetoAppMgr::Instance()->TMInsertTaskMgr(s_mgr, false));
  }
  static std::string Root() { return s_root; }
  // Moves the clock only. The jobs it makes due may still be running when it returns, so the tests
  // wait for the new timer ids before they look at results.
  static void Advance(int seconds) { s_clock.Advance(std::chrono::seconds(seconds)); }

  static tolva_test::TempDir* s_dir;
  static std::string s_root;
  static zeto::ManualClock s_clock;
  static ZetoTaskMgr* s_mgr;
};
tolva_test::TempDir* Tasks::s_dir = nullptr;
std::string Tasks::s_root;
zeto::ManualClock Tasks::s_clock;
ZetoTaskMgr* Tasks::s_mgr = nullptr;

// A changed timer id is the sign that a job ran and armed its next timer. The clock goes to 120 s,
// 180 s and 210 s after the insertion.
TEST_F(Tasks, DiskProtectionJobsRunOnTheirTimers) {
  auto* task = new CDiskProtectTask(s_mgr, "DiskProtTask");
  ASSERT_TRUE(s_mgr->TMInsertStaticTask(task, 5));
  const long transfer = task->DiskTransferEventTimerId(), clearEvents = task->DiskClearEventTimerId(),
             sybase = task->SybaseLogTimerId(), clear = task->DiskClearTimerId();
  for (long id : {transfer, clearEvents, sybase, clear}) ASSERT_GT(id, 0);
  // A foreign timer: only the task state.
  EXPECT_NE(0, task->ZetoTaskTimeInterval(987654));
  EXPECT_EQ(transfer, task->DiskTransferEventTimerId());

  // Written before the clock moves, so that the first transfer pass finds it; the pass removes the
  // file and raises alarm 5014.
  tolva_test::WriteFile(Root() + "common/balebin/conf/DiskTransfer_.cfg",
                        "[TRANSFER]\ntime=2024-03-07 10:05:00\ntransfer_partition=/var\npre_free_space=5\n"
                        "post_free_space=50\ndst_path=/bak\n[/TRANSFER]\n");
  Advance(120);
  // The id must be new and above 0, so a moment without an armed timer is not taken for a rearmed
  // one.
  ASSERT_TRUE(
      WaitFor([&] { return task->DiskTransferEventTimerId() != transfer && task->DiskTransferEventTimerId() > 0; }));
  EXPECT_FALSE(tolva_test::FileExists(Root() + "common/balebin/conf/DiskTransfer_.cfg"));
  ASSERT_EQ(1u, CAlarmMgr::Instance()->Records().size());
  EXPECT_EQ(5014, CAlarmMgr::Instance()->Records().front().sFaultID);
  // At 120 s the database log check is not yet due.
  EXPECT_EQ(sybase, task->SybaseLogTimerId());

  Advance(60);  // 180 s: the database log check and the clear events
  ASSERT_TRUE(WaitFor([&] {
    return task->SybaseLogTimerId() != sybase && task->SybaseLogTimerId() > 0 &&
           task->DiskClearEventTimerId() != clearEvents && task->DiskClearEventTimerId() > 0;
  }));
  ASSERT_EQ(2u, CAlarmMgr::Instance()->Records().size());
  EXPECT_EQ(5002, CAlarmMgr::Instance()->Records().back().sFaultID);
  // Flag 1 is a raise; a clear carries 2.
  EXPECT_EQ(1, CAlarmMgr::Instance()->Records().back().cFaultFlag);
  // While the alarm stands the log is checked every 30 s; it is raised once.
  const long standing = task->SybaseLogTimerId();
  // 180 + 30 = 210 s: the check runs again, yet the list stays at two records.
  Advance(30);
  ASSERT_TRUE(WaitFor([&] { return task->SybaseLogTimerId() != standing && task->SybaseLogTimerId() > 0; }));
  EXPECT_EQ(2u, CAlarmMgr::Instance()->Records().size());
  // The disk clearing job has not come due within these 210 s.
  EXPECT_EQ(clear, task->DiskClearTimerId());
}

TEST_F(Tasks, AlarmAndMemoryTasksRearm) {
  auto* alarm = new CAlarmTask(s_mgr, "AlarmTask");
  auto* vm = new CVirtualMemoryAlarmTask(s_mgr, "VirtualMemTask");
  ASSERT_TRUE(s_mgr->TMInsertStaticTask(alarm, 1));
  ASSERT_TRUE(s_mgr->TMInsertStaticTask(vm, 4));
  const long a = alarm->TimerId(), v = vm->CheckTimerId();
  // An id the alarm task does not hold: its own timer must stay armed under the same id.
  alarm->ZetoTaskTimeInterval(a + 1000);
  EXPECT_EQ(a, alarm->TimerId());
  Advance(120);
  ASSERT_TRUE(WaitFor([&] { return vm->CheckTimerId() != v && vm->CheckTimerId() > 0; }));
  // The check script ran as a child and found this test process.
  EXPECT_NE(std::string::npos, tolva_test::ReadFile(Root() + "var/log/balebin/CheckProcVm.report").find("VmRSS="));
  EXPECT_EQ(a, alarm->TimerId());
  // 120 + 480 = 600 s after the insertion. The alarm task's timer was still waiting at 120 s and
  // must have expired by now.
  Advance(480);
  ASSERT_TRUE(WaitFor([&] { return alarm->TimerId() != a && alarm->TimerId() > 0; }));
}

}  // namespace
