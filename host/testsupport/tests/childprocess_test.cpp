// Child processes that lead a process group of their own: the group's id is
// the leader's pid, so after the leader has ended the group may be signalled
// only while that pid cannot have gone to another process.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "TestSupport.h"

namespace {

char StateOf(pid_t pid) {
  const std::string stat = tolva_test::FileText("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '\0' : stat[close + 2];
}

// The leader ends by itself and leaves a helper: until Kill the leader is a
// zombie holding the group's id; Kill ends the helper and reaps the leader.
TEST(ChildProcessGroup, AnEndedLeaderHoldsTheGroupUntilKill) {
  tolva_test::TempDir dir;
  tolva_test::ChildProcess p;
  p.EndWithThisProcess();
  const std::string helper = dir.File("helper.pid");
  ASSERT_TRUE(p.Start({"sh", "-c", "sleep 60 & echo $! > '" + helper + "'; exit 3"}));
  EXPECT_EQ(3, p.Wait(10000));
  EXPECT_FALSE(p.Running());
  const pid_t group = p.Pid();
  ASSERT_GT(group, 0);
  EXPECT_EQ('Z', StateOf(group));
  ASSERT_TRUE(tolva_test::WaitFor([&] { return !tolva_test::FileText(helper).empty(); }, 10000));
  EXPECT_EQ(1, tolva_test::LiveProcessesOfGroup(group));

  p.Kill();
  EXPECT_EQ(-1, p.Pid());
  EXPECT_TRUE(tolva_test::WaitFor([&] { return tolva_test::LiveProcessesOfGroup(group) == 0; }, 10000));
  EXPECT_EQ(3, p.Wait(0));
}

// A leader killed with its group, and one stopped and continued, behave as
// any child: the status of its end, a stop that reports as such.
TEST(ChildProcessGroup, StopAndSignalOfALeader) {
  tolva_test::ChildProcess p;
  p.EndWithThisProcess();
  ASSERT_TRUE(p.Start({"sleep", "60"}));
  EXPECT_TRUE(p.Stop());
  EXPECT_TRUE(p.Running());
  p.Signal(SIGCONT);
  p.Signal(SIGTERM);
  EXPECT_EQ(128 + SIGTERM, p.Wait(10000));
  EXPECT_FALSE(p.Stop());
  p.Kill();
  EXPECT_EQ(-1, p.Pid());
}

}  // namespace
