// The test nginx ends with the test that started it, however that test
// ends: its fixture destroyed, the process gone without destructors, or
// killed with SIGKILL. The master's pid comes from the pid file nginx writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "BackupNginx.h"
#include "TestSupport.h"

TEST(Leftovers, NginxEndsWithItsOwner) {
  using tolva_test::OwnerEnd;
  for (OwnerEnd how : {OwnerEnd::kDestroyed, OwnerEnd::kExitWithoutDestructors, OwnerEnd::kSigkill}) {
    SCOPED_TRACE(static_cast<int>(how));
    tolva_test::TempDir dir;
    const tolva_test::OwnerRun run = tolva_test::RunServerOwner(how, [&](std::function<void()>& destroy) -> pid_t {
      auto* nginx = new backuptest::Nginx();
      if (!nginx->Start(dir)) return 0;
      destroy = [nginx] { delete nginx; };
      return static_cast<pid_t>(std::atol(tolva_test::ReadFile(dir.Path() + "/nginx/nginx.pid").c_str()));
    });
    ASSERT_GT(run.group, 0);
    EXPECT_GE(run.liveAtStart, 2) << "the master and its worker";
    EXPECT_TRUE(run.ended) << tolva_test::LiveProcessesOfGroup(run.group) << " processes of nginx " << run.group
                           << " remain";
  }
}
