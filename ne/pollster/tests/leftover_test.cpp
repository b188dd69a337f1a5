// The test snmpd (and the table script it starts) ends with the test that
// started it, however that test ends: its fixture destroyed, the process
// gone without destructors (as a benchmark that aborts), or killed with
// SIGKILL. The owner runs in a child process and writes snmpd's pid.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "PollsterAgent.h"
#include "TestSupport.h"

namespace {

bool GroupEnds(pid_t group) {
  for (int i = 0; i < 500; ++i) {
    if (tolva_test::LiveProcessesOfGroup(group) == 0) return true;
    usleep(10000);
  }
  return false;
}

enum class End { kDestroyed, kExitWithoutDestructors, kSigkill };

}  // namespace

TEST(Leftovers, SnmpdEndsWithItsOwner) {
  for (End how : {End::kDestroyed, End::kExitWithoutDestructors, End::kSigkill}) {
    SCOPED_TRACE(static_cast<int>(how));
    tolva_test::TempDir dir;
    int go[2];
    ASSERT_EQ(0, pipe(go));
    const pid_t owner = fork();
    ASSERT_GE(owner, 0);
    if (owner == 0) {
      close(go[1]);
      auto* agent = new ptest::Agent();
      if (!agent->Start(10)) _exit(2);
      tolva_test::WriteFile(dir.File("snmpd.pid"), std::to_string(agent->proc.Pid()));
      char c = 0;
      if (read(go[0], &c, 1) == 1 && c == 'd') delete agent;
      _exit(0);
    }
    close(go[0]);
    for (int i = 0; i < 3000 && !tolva_test::FileExists(dir.File("snmpd.pid")); ++i) usleep(10000);
    ASSERT_TRUE(tolva_test::FileExists(dir.File("snmpd.pid")));
    const pid_t snmpd = static_cast<pid_t>(std::atol(tolva_test::ReadFile(dir.File("snmpd.pid")).c_str()));
    ASSERT_GT(snmpd, 0);
    // snmpd and the table script it runs for the test table.
    EXPECT_GE(tolva_test::LiveProcessesOfGroup(snmpd), 2);
    if (how == End::kSigkill) {
      kill(owner, SIGKILL);
    } else {
      const char c = how == End::kDestroyed ? 'd' : 'x';
      ASSERT_EQ(1, write(go[1], &c, 1));
    }
    close(go[1]);
    int status = 0;
    ASSERT_EQ(owner, waitpid(owner, &status, 0));
    EXPECT_TRUE(GroupEnds(snmpd)) << tolva_test::LiveProcessesOfGroup(snmpd) << " processes of snmpd " << snmpd
                                  << " remain";
  }
}
