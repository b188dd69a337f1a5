// The port pool when the management centre refuses every group and no
// frame.cfg is installed: local groups beyond the default range, no port.
#include <gtest/gtest.h>

#include <memory>

#include "McStandIn.h"
#include "PortwellTestEnv.h"

namespace {

const bool g_root = (setenv("APP_ROOT", pwtest::RootDir().Path().c_str(), 1), true);

TEST(PoolWithoutGroups, LocalGroupsThenNoPort) {
  mcstandin::Harness mc;
  ASSERT_TRUE(mc.Start(9402, {"MCSTANDIN_GROUPS=fail"})) << tolva_test::ReadFile(mc.procLog);
  pwtest::Lines lines;
  unsigned short port = 1;
  {
    pwtest::FastClock fast;
    Plinth::GetSnmpPort(port);
  }
  EXPECT_EQ(port, 0);
  EXPECT_EQ(lines.Count("4:ZetoGetRegInt SNMP_PORT_BEGIN failed."), 1);
  EXPECT_EQ(lines.Count("4:ZetoGetRegInt SNMP_PORT_END failed."), 1);
  // The start and then one request per attempt: 0 first, 1 afterwards.
  std::vector<std::string> req = mc.Requests();
  ASSERT_EQ(req.size(), 11u);
  EXPECT_EQ(req[0].rfind("4193219 0 9402/", 0), 0u);
  for (size_t i = 1; i < req.size(); ++i) EXPECT_EQ(req[i].rfind("4193219 1 9402/", 0), 0u);
  // 95 at start, 96..99 on the first four attempts, then refused.
  EXPECT_EQ(lines.Count("5:[CPortPool::addPortToQueue] groupid is invalied."), 6);
  EXPECT_EQ(lines.Count("2:get port 0"), 1);
  // The tenth failed attempt is followed by its pause too.
  zeto::Clock::time_point lastAttempt, gaveUp;
  ASSERT_TRUE(lines.LastTime("4:[CPortPool::getPort] All ports was busy, return.", lastAttempt));
  ASSERT_TRUE(lines.LastTime("2:get port 0", gaveUp));
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(gaveUp - lastAttempt).count(), 1000);

  // A session is still made, on a port of the system's choosing.
  int status = -1;
  {
    pwtest::FastClock fast;
    std::unique_ptr<Plinth::CSnmpZOD2> s(Plinth::CreateSnmpObj(status, false));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(s->GetBoundPort(), 0);
    EXPECT_NE(s->get_local_port(), 0);
  }
  EXPECT_EQ(lines.Count("2:release port 0"), 0);
  ZetoAppMgr::Destroy();
}

}  // namespace
