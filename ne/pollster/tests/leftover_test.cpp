// The test snmpd (and the table script it starts) ends with the test that
// started it, however that test ends: its fixture destroyed, the process
// gone without destructors (as a benchmark that aborts), or killed with
// SIGKILL.
#include <gtest/gtest.h>

#include "PollsterAgent.h"
#include "TestSupport.h"

TEST(Leftovers, SnmpdEndsWithItsOwner) {
  using tolva_test::OwnerEnd;
  for (OwnerEnd how : {OwnerEnd::kDestroyed, OwnerEnd::kExitWithoutDestructors, OwnerEnd::kSigkill}) {
    SCOPED_TRACE(static_cast<int>(how));
    const tolva_test::OwnerRun run = tolva_test::RunServerOwner(how, [](std::function<void()>& destroy) -> pid_t {
      auto* agent = new ptest::Agent();
      if (!agent->Start(10)) return 0;
      destroy = [agent] { delete agent; };
      return agent->proc.Pid();
    });
    ASSERT_GT(run.group, 0);
    EXPECT_GE(run.liveAtStart, 2) << "snmpd and the table script it runs for the test table";
    EXPECT_TRUE(run.ended) << tolva_test::LiveProcessesOfGroup(run.group) << " processes of snmpd " << run.group
                           << " remain";
  }
}
