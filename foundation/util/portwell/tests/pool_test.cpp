// The port pool with groups from the management-centre stand-in (over NATS)
// and pooled sessions talking to Debian's snmpd.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "McStandIn.h"
#include "PortwellTestEnv.h"
#include "SnmpdPeer.h"
#include "ZetoProcess.h"

namespace {

const uint16_t kSelf = 9401;
// A range of its own per test process: begin .. begin + 100.
const int kBegin = 20000 + static_cast<int>(getpid() % 300) * 100;

const bool g_root = [] {
  setenv("APP_ROOT", pwtest::RootDir().Path().c_str(), 1);
  pwtest::WriteUnderRoot(
      "rtsp/DIVUdavu/zod/frame/conf/frame.cfg",
      "SNMP_PORT_BEGIN = " + std::to_string(kBegin) + "\nSNMP_PORT_END = " + std::to_string(kBegin + 100) + "\n");
  return true;
}();

class Pool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    mc = new mcstandin::Harness();
    // Group 3 at start, then 10, then 12, then refusals.
    ASSERT_TRUE(mc->Start(kSelf, {"MCSTANDIN_GROUPS=3,10,12,fail"})) << tolva_test::ReadFile(mc->procLog);
    agent = new snmptest::Snmpd();
    ASSERT_TRUE(agent->Start()) << tolva_test::ReadFile(agent->dir.File("snmpd.out"));
  }
  static void TearDownTestSuite() {
    delete agent;
    ZetoAppMgr::Destroy();
    delete mc;
  }
  static unsigned short Port(int i) { return static_cast<unsigned short>(kBegin + i); }
  static mcstandin::Harness* mc;
  static snmptest::Snmpd* agent;
};
mcstandin::Harness* Pool::mc = nullptr;
snmptest::Snmpd* Pool::agent = nullptr;

TEST_F(Pool, GroupFromTheManagementCentreAndPortsInOrder) {
  pwtest::Lines lines;
  int status = -1;
  std::vector<std::unique_ptr<Plinth::CSnmpZOD2>> objs;
  for (int i = 0; i < 4; ++i) {
    objs.emplace_back(Plinth::CreateSnmpObj(status, false));
    ASSERT_NE(objs.back(), nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(objs.back()->GetBoundPort(), Port(30 + i));
    EXPECT_EQ(objs.back()->get_local_port(), Port(30 + i));
  }
  // The first request asked with 0, from this process.
  std::vector<std::string> req = mc->Requests();
  ASSERT_GE(req.size(), 1u);
  EXPECT_EQ(req[0], "4193219 0 " + std::to_string(kSelf) + "/" + std::to_string(ZetoGetProcHandle()));
  EXPECT_EQ(lines.Count("2:get group 3"), 1);

  objs[1].reset();
  EXPECT_EQ(lines.Count("2:release port " + std::to_string(Port(31))), 1);
  std::unique_ptr<Plinth::CSnmpZOD2> again(Plinth::CreateSnmpObj(status, false));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetBoundPort(), Port(31));

  // A port the pool does not hold changes nothing and is still logged.
  Plinth::ReleaseSnmpPort(12345, true);
  EXPECT_EQ(lines.Count("2:1 release port 12345"), 1);
  unsigned short p = 0;
  Plinth::GetSnmpPort(p);
  EXPECT_EQ(p, Port(34));
  Plinth::ReleaseSnmpPort(p);
}

TEST_F(Pool, RequestIdsContinuePerPortAgainstSnmpd) {
  int status = -1;
  auto get = [&](Plinth::CSnmpZOD2& s) {
    Pdu pdu;
    pdu += Vb(Oid("1.3.6.1.2.1.1.6.0"));
    EXPECT_EQ(s.get(pdu, agent->Target()), SNMP_CLASS_SUCCESS);
    OctetStr v;
    EXPECT_EQ(pdu[0].get_value(v), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(v.get_printable(), "tolva-test-lab");
    return pdu.get_request_id();
  };
  std::unique_ptr<Plinth::CSnmpZOD2> first(Plinth::CreateSnmpObj(status, false));
  ASSERT_NE(first, nullptr);
  unsigned short port = first->GetBoundPort();
  unsigned long start = get(*first);  // where the port's earlier sessions left it
  EXPECT_EQ(get(*first), start + 1);
  first.reset();  // keeps start + 2 for the port

  std::unique_ptr<Plinth::CSnmpZOD2> second(Plinth::CreateSnmpObj(status, false));
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->GetBoundPort(), port);  // the first free port again
  EXPECT_EQ(get(*second), start + 3);
  // A port no session used before starts at 1000 of its own.
  std::vector<std::unique_ptr<Plinth::CSnmpZOD2>> held;
  do {
    held.emplace_back(Plinth::CreateSnmpObj(status, false));
    ASSERT_NE(held.back(), nullptr);
  } while (held.back()->GetBoundPort() < Port(35));
  Plinth::CSnmpZOD2& other = *held.back();
  EXPECT_EQ(get(other), 1001u);
  // snmpd saw the requests come from the pooled ports.
  EXPECT_EQ(agent->PacketsFrom(port), 3);
  EXPECT_EQ(agent->PacketsFrom(other.GetBoundPort()), 1);
}

TEST_F(Pool, ExhaustedPoolAsksForMoreGroups) {
  pwtest::Lines lines;
  std::vector<unsigned short> taken;
  for (;;) {  // the rest of group 3
    unsigned short p = 0;
    Plinth::GetSnmpPort(p);
    ASSERT_NE(p, 0);
    if (p == Port(100)) {
      taken.push_back(p);
      break;
    }
    ASSERT_GE(p, Port(30));
    ASSERT_LE(p, Port(39));
    taken.push_back(p);
  }
  // Group 10 of a range ending at begin + 100 holds that one port only.
  EXPECT_EQ(lines.Count("4:[CPortPool::getPort] All ports was busy, get from mc."), 1);
  EXPECT_EQ(lines.Count("2:get group 10"), 1);
  std::vector<std::string> req = mc->Requests();
  EXPECT_EQ(req.back().rfind("4193219 1 ", 0), 0u) << req.back();

  // Then group 12 (no port in the range) and refusals: local groups 95..99
  // (beyond the range), 100 on refused; no port after ten attempts.
  unsigned short none = 1;
  {
    pwtest::FastClock fast;
    Plinth::GetSnmpPort(none);
  }
  EXPECT_EQ(none, 0);
  EXPECT_EQ(lines.Count("2:get group 12"), 1);
  EXPECT_EQ(lines.Count("4:[CPortPool::getGroupFromMC] Error to get group 4294967295"), 9);
  EXPECT_GE(lines.Count("5:[CPortPool::addPortToQueue] groupid is invalied."), 1);
  EXPECT_EQ(lines.Count("4:[CPortPool::getPort] All ports was busy, return."), 10);
  EXPECT_EQ(lines.Count("2:get port 0"), 1);

  // A freed port is handed out again without asking.
  size_t asked = mc->Requests().size();
  Plinth::ReleaseSnmpPort(taken.front());
  unsigned short p = 0;
  Plinth::GetSnmpPort(p);
  EXPECT_EQ(p, taken.front());
  EXPECT_EQ(mc->Requests().size(), asked);
}

}  // namespace
