// Child processes that lead a process group of their own: the group's id is
// the leader's pid, so after the leader has ended the group may be signalled
// only while that pid cannot have gone to another process.
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

char StateOf(pid_t pid) {
  const std::string stat = tolva_test::FileText("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '\0' : stat[close + 2];
}

// The leader ends by itself and leaves a helper: until Kill the leader is a
// zombie holding the group's id; Kill ends the helper and reaps the leader.
// A port FreePort gave is not claimed as a fixed one; a fixed port claimed
// stays this process's (claimed again, it is held already) and FreePort,
// which skips every claimed port, never gives it.
TEST(Ports, AClaimedPortIsNotClaimedAgain) {
  const int given = tolva_test::FreePort();
  EXPECT_FALSE(tolva_test::ClaimPort(given, 200));
  const int fixed = given == 30999 ? 30998 : 30999;
  if (!tolva_test::ClaimPort(fixed, 200)) GTEST_SKIP() << "port " << fixed << " is held by a test beside this one";
  EXPECT_TRUE(tolva_test::ClaimPort(fixed, 200));
  for (int i = 0; i < 200; ++i) EXPECT_NE(fixed, tolva_test::FreePort());
}

TEST(ChildProcessGroup, AnEndedLeaderHoldsTheGroupUntilKill) {
  tolva_test::TempDir dir;
  tolva_test::ChildProcess p;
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

// ---- a test program ended as ctest ends one at its time-out ----

namespace {

struct Proc {
  pid_t pid;
  std::string start;  // the start time: a pid given again is another process
};

// pid, parent, state and start time of every process.
struct Row {
  pid_t pid, parent;
  char state;
  std::string start;
};
std::vector<Row> ProcessTable() {
  std::vector<Row> rows;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name[0] < '1' || name[0] > '9') continue;
    const std::string stat = tolva_test::FileText(e.path().string() + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream in(stat.substr(close + 2));
    Row r{static_cast<pid_t>(std::atoi(name.c_str())), 0, 0, ""};
    std::string field;
    in >> r.state >> r.parent;
    for (int i = 0; i < 17 && in >> field; ++i) {  // fields 5..21, then the start time
    }
    in >> r.start;
    rows.push_back(r);
  }
  return rows;
}

// Every process descended from `root` now.
std::vector<Proc> Descendants(pid_t root) {
  const std::vector<Row> rows = ProcessTable();
  std::vector<Proc> out;
  std::set<pid_t> in = {root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const Row& r : rows)
      if (in.count(r.parent) != 0 && in.insert(r.pid).second) {
        out.push_back({r.pid, r.start});
        grew = true;
      }
  }
  return out;
}

// Those of `procs` that still run (a zombie has ended), as "pid (command)";
// with `kill` they get SIGKILL.
std::vector<std::string> StillRunning(const std::vector<Proc>& procs, bool kill = false) {
  std::vector<std::string> left;
  for (const Row& r : ProcessTable())
    for (const Proc& p : procs)
      if (r.pid == p.pid && r.start == p.start && r.state != 'Z') {
        std::string comm = tolva_test::FileText("/proc/" + std::to_string(r.pid) + "/comm");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        left.push_back(std::to_string(r.pid) + " (" + comm + ")");
        if (kill) ::kill(r.pid, SIGKILL);
      }
  return left;
}

std::string ThisProgram() {
  char path[PATH_MAX] = {0};
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

}  // namespace

// Run by KilledTestProgram as a test program of its own: starts what a
// system test starts (a NATS server of the suite, and a run that puts a
// process in a group of its own and another in a group of that one's, as
// scripts/run and its supervisor do) and a plain stand-in, says so, and
// waits to be ended.
TEST(KilledTestOwner, DISABLED_StartsAndWaits) {
  const char* ready = std::getenv("TOLVA_TEST_OWNER_READY");
  ASSERT_NE(nullptr, ready);
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats(dir.Path());
  ASSERT_TRUE(nats.Start());
  tolva_test::ChildProcess run;
  const std::string started = dir.File("started");
  ASSERT_TRUE(run.Start({"bash", "-c",
                         "set -m; sleep 600 & (sleep 600 & wait) & echo started > '" + started + "'; wait"}));
  ASSERT_TRUE(tolva_test::WaitFor([&] { return !tolva_test::FileText(started).empty(); }, 20000));
  // A stand-in as the fixtures start one, held by an object never destroyed.
  auto* standIn = new tolva_test::ChildProcess();
  ASSERT_TRUE(standIn->Start({"sleep", "600"}));
  tolva_test::WriteFile(ready, "ready\n");
  // Ended by the test that started this program, well before this.
  tolva_test::WaitFor([] { return false; }, 120000, 1000);
}

class KilledTestProgram : public ::testing::TestWithParam<int> {};

// The program is ended by a signal to it alone, as ctest ends a test at its
// time-out: nothing it started (the NATS server, the run and the processes
// in groups of their own) is left running.
TEST_P(KilledTestProgram, LeavesNothingRunning) {
  tolva_test::TempDir dir;
  const std::string ready = dir.File("owner.ready");
  tolva_test::ChildProcess owner;
  ASSERT_TRUE(owner.Start({ThisProgram(), "--gtest_filter=KilledTestOwner.DISABLED_StartsAndWaits",
                           "--gtest_also_run_disabled_tests"},
                          {"TOLVA_TEST_OWNER_READY=" + ready, "TMPDIR=" + dir.Path()}, dir.File("owner.out")));
  ASSERT_TRUE(tolva_test::WaitFor([&] { return !tolva_test::FileText(ready).empty() || !owner.Running(); }, 60000));
  ASSERT_TRUE(owner.Running()) << tolva_test::FileText(dir.File("owner.out"));
  const std::vector<Proc> started = Descendants(owner.Pid());
  // nats-server, the shell, its two jobs and the second's child, the
  // stand-in (and keepers)
  ASSERT_GE(started.size(), 6u) << tolva_test::FileText(dir.File("owner.out"));

  owner.Signal(GetParam());
  EXPECT_EQ(128 + GetParam(), owner.Wait(30000));
  std::vector<std::string> left;
  tolva_test::WaitFor(
      [&] {
        left = StillRunning(started);
        return left.empty();
      },
      10000, 20);
  std::string names;
  for (const std::string& l : left) names += " " + l;
  EXPECT_TRUE(left.empty()) << "still running after the test program ended:" << names;
  StillRunning(started, true);
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledTestProgram, ::testing::Values(SIGTERM, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param == SIGTERM ? "Sigterm" : "Sigkill"; });
