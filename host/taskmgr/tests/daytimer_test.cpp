// Daily timers of the host timer service on a manual clock (TZ=UTC): the
// firing day and time, the message to the static task, the end day.
#include <ace/Thread_Manager.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "CmdMSG.h"
#include "ZetoAppMgr.h"
#include "ZetoClock.h"
#include "ZetoTask.h"
#include "ZetoTaskMgr.h"
#include "ZetoTimerTaskImpl.h"

namespace {

// Takes calendar values as written and converts them to the offsets of struct tm: December 2026 is
// stored as month 11, year 126. timegm reads the fields as UTC, so the result does not depend on
// the zone of the machine.
time_t Utc(int y, int mo, int d, int h, int mi, int s) {
  struct tm t = {};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return timegm(&t);
}

TEST(DayTimer, NextFiringWithinTheDays) {
  struct Case {
    time_t now;
    time_t want;
  } cases[] = {
      {Utc(2026, 12, 28, 2, 30, 29), Utc(2026, 12, 28, 2, 30, 30)},  // later today
      {Utc(2026, 12, 28, 2, 30, 30), Utc(2026, 12, 29, 2, 30, 30)},  // now is not after now
      {Utc(2026, 12, 31, 23, 0, 0), Utc(2027, 1, 1, 2, 30, 30)},     // over the year's end
      {Utc(2000, 5, 1, 12, 0, 0), Utc(2007, 1, 1, 2, 30, 30)},       // before the first day
      {Utc(2038, 1, 1, 2, 30, 29), Utc(2038, 1, 1, 2, 30, 30)},      // the last day counts
      {Utc(2038, 1, 1, 2, 30, 31), 0},                               // after the last firing
  };
  // The days are passed as yyyymmdd numbers and the firing time as seconds into the day: 2 * 3600
  // + 30 * 60 + 30 = 9030, which is 02:30:30. Zero means that no firing is left.
  for (const Case& c : cases)
    EXPECT_EQ(c.want, ZetoTimerTaskImpl::NextDayFiring(c.now, 20070101, 20380101, 2 * 3600 + 30 * 60 + 30)) << c.now;
}

TEST(DayTimer, BadPeriodsAreRefused) {
  ZetoTimerTaskImpl* t = ZetoTimerTaskImpl::Instance();
  // In order: a date one digit short, a day February lacks, hour 24 with minute 60, a first day
  // after the last, and a letter O among the digits.
  for (auto p : {std::vector<std::string>{"2007011", "20380101", "023030"},
                 {"20070230", "20380101", "023030"},
                 {"20070101", "20380101", "246000"},
                 {"20380101", "20070101", "023030"},
                 {"2007O101", "20380101", "023030"}})
    EXPECT_EQ(-1, t->SetDayPeriods(p[0], p[1], p[2], 16, 1001, 2)) << p[0] << " " << p[2];
}

class Recorder : public ZetoTask {
 public:
  // Deliveries count only without an error, with code 1001 and with this task as the current one,
  // so a wrong delivery shows up as a count that never rises.
  explicit Recorder(ZetoTaskMgr* mgr) : ZetoTask(mgr, "recorder") {}
  int ZetoTaskCmdResp(ZetoErrorCode err, CmdMSG* msg) override {
    if (err == 0 && msg != nullptr && msg->m_ulCmdCode == 1001 && ZetoGetCurrentTask() == this) ++fired;
    return 0;
  }
  std::atomic<int> fired{0};
};

// Polls in real time, at least five seconds (2500 sleeps of 2 ms) before giving up, whatever the
// manual clock says.
bool WaitFor(const std::function<bool()>& cond) {
  for (int i = 0; i < 2500 && !cond(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return cond();
}

TEST(DayTimer, SendsTheCodeToTheStaticTaskOncePerDay) {
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  ASSERT_TRUE(InitProcessEnv(4712, nullptr, false, 0, nullptr, true));
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* mgr = new ZetoGnlTaskMgr(app, ACE_Thread_Manager::instance(), 16, 1);
  ASSERT_NE(0, mgr->InitEnv());
  app->TMInsertTaskMgr(mgr, false);
  auto* task = new Recorder(mgr);
  ASSERT_TRUE(mgr->TMInsertStaticTask(task, 2));

  // Ties the manual clock to 02:30:00 on the 28th, so the first firing is exactly 30 seconds of
  // Advance away.
  ZetoTimerTaskImpl::SetWallAnchor(Utc(2026, 12, 28, 2, 30, 0));
  ZetoTimerTaskImpl* timer = ZetoTimerTaskImpl::Instance();
  ASSERT_EQ(0, timer->Init());
  // The numbers 16, 1001 and 2 match the manager made above, the code Recorder accepts and the id
  // of the static task. The end day leaves two firings, on the 28th and the 29th.
  const long id = timer->SetDayPeriods("20070101", "20261229", "023030", 16, 1001, 2);
  ASSERT_GT(id, 0);
  EXPECT_EQ(Utc(2026, 12, 28, 2, 30, 30), timer->NextFiring(id));
  // Stops at 02:30:29, one second early; the real sleep that follows gives a premature firing time
  // to show.
  clock.Advance(std::chrono::seconds(29));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(0, task->fired.load());
  clock.Advance(std::chrono::seconds(1));
  EXPECT_TRUE(WaitFor([&] { return task->fired.load() == 1; }));
  EXPECT_EQ(Utc(2026, 12, 29, 2, 30, 30), timer->NextFiring(id));
  clock.Advance(std::chrono::hours(24));
  EXPECT_TRUE(WaitFor([&] { return task->fired.load() == 2; }));
  // The 29th was the last day: nothing is left.
  EXPECT_EQ(0, timer->NextFiring(id));
  // Two more days would add firings if the end day were ignored.
  clock.Advance(std::chrono::hours(48));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(2, task->fired.load());
  // A timer that has run out is already gone, so its id is no longer accepted.
  EXPECT_EQ(-1, timer->DelTimer(id));
  timer->Fini();
  app->ExitThreads();
  // The clock is a local of this test and must be detached before it goes out of scope.
  zeto::SetClock(nullptr);
}

}  // namespace
