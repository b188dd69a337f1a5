// Port addresses of a new fibre against stand-in processes over a private
// NATS server: the management centre (NE owners), two NE managers (the
// capability query and the address setting, split by the NE that owns each
// port) and the IP allocation module (3022). A refusal on one end takes the
// other end's address away again and gives the pair back to the pool.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include "FiberPortIP.h"
#include "FiberPortIPRest.h"
#include "LinkweavePeers.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"

namespace {

constexpr unsigned long kNeA = 3145729;  // managed by the first NE manager
constexpr unsigned long kNeB = 3145730;  // managed by the second
const char* const kSrcFdn = "NE=3145729,S=1,CP=1,PORT=1";
const char* const kSnkFdn = "NE=3145730,S=1,CP=1,PORT=1";

class PortIP : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_nats.reset(new tolva_test::NatsServer(s_dir.Path()));
    ASSERT_TRUE(s_nats->Start());
    s_conf = s_nats->WriteDeployFile();
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(s_conf));
    tolva_test::WriteFile(s_dir.File("script.json"), "{}");
    // The NE managers and the allocation module, then the centre that names
    // the NE managers as owners.
    std::string handles[3];
    const char* names[3] = {"nemgr1", "nemgr2", "ipalloc"};
    const int procs[3] = {2301, 2302, 3022};
    for (int i = 0; i < 3; ++i) {
      s_peers[i].reset(new tolva_test::ChildProcess());
      handles[i] = lwtest::StartNemgrPeer(*s_peers[i], s_dir, s_conf, names[i], procs[i], s_dir.File("script.json"),
                                          s_dir.File("peers.log"));
      ASSERT_FALSE(handles[i].empty()) << tolva_test::ReadFile(s_dir.File(std::string(names[i]) + ".out"));
    }
    tolva_test::WriteFile(
        s_dir.File("tables.json"),
        R"({"devices": [{"devId": 3145729, "neType": 7, "managers": [{"procId": 2301, "handle": )" + handles[0] +
            R"(}]}, {"devId": 3145730, "neType": 7, "managers": [{"procId": 2302, "handle": )" + handles[1] + "}]}]}");
    s_mc.reset(new tolva_test::ChildProcess());
    ASSERT_TRUE(lwtest::StartSimMc(*s_mc, s_dir, s_conf)) << tolva_test::ReadFile(s_dir.File("mc.out"));
    ASSERT_TRUE(InitProcessEnv(9483, nullptr, false, 0, nullptr, true));
  }
  static void TearDownTestSuite() {
    lwtest::StopAll({&s_mc, &s_peers[0], &s_peers[1], &s_peers[2]});
    ZetoAppMgr::Destroy();
    s_nats.reset();
  }
  void SetUp() override {
    tolva_test::WriteFile(s_dir.File("script.json"), "{}");
    tolva_test::WriteFile(s_dir.File("peers.log"), "");
  }

  static void Script(const std::string& json) { tolva_test::WriteFile(s_dir.File("script.json"), json); }
  static std::vector<std::string> Log() {
    return tolva_test::SplitLines(tolva_test::ReadFile(s_dir.File("peers.log")));
  }
  static bool Logged(const std::string& line) {
    for (const std::string& l : Log())
      if (l == line) return true;
    return false;
  }

  static ns_utilmib::TELinkweave Fibre(int id) {
    ns_utilmib::TELinkweave f;
    f.m_iFiberID = id;
    f.m_llSrcNeID = kNeA;
    f.m_llSnkNeID = kNeB;
    f.m_strSrcFDN = kSrcFdn;
    f.m_strSnkFDN = kSnkFdn;
    return f;
  }

  static tolva_test::TempDir s_dir;
  static std::unique_ptr<tolva_test::NatsServer> s_nats;
  static std::unique_ptr<tolva_test::ChildProcess> s_mc, s_peers[3];
  static std::string s_conf;
};

tolva_test::TempDir PortIP::s_dir;
std::unique_ptr<tolva_test::NatsServer> PortIP::s_nats;
std::unique_ptr<tolva_test::ChildProcess> PortIP::s_mc, PortIP::s_peers[3];
std::string PortIP::s_conf;

TEST_F(PortIP, BothEndsGetTheirAddress) {
  PortIPResultMap results;
  std::string src, snk;
  ASSERT_EQ(0u, AllocPortIP(Fibre(41), results, src, snk));
  EXPECT_EQ("10.20.0.1", src);
  EXPECT_EQ("10.20.0.2", snk);
  ASSERT_EQ(2u, results.size());
  EXPECT_EQ(0, results[kSrcFdn].m_iCode);
  EXPECT_EQ(0, results[kSnkFdn].m_iCode);
  // Each NE manager was asked about its own port only, and set its own.
  EXPECT_TRUE(Logged(std::string("capability ") + kSrcFdn));
  EXPECT_TRUE(Logged(std::string("capability ") + kSnkFdn));
  EXPECT_TRUE(Logged("alloc link=41 10.20.0.1 10.20.0.2"));
  EXPECT_TRUE(Logged(std::string("set ") + kSrcFdn + " 10.20.0.1 flag=0"));
  EXPECT_TRUE(Logged(std::string("set ") + kSnkFdn + " 10.20.0.2 flag=0"));
  // The next fibre gets the next pair.
  ASSERT_EQ(0u, AllocPortIP(Fibre(42), results, src, snk));
  EXPECT_EQ("10.20.0.5", src);
}

TEST_F(PortIP, ARefusedEndTakesTheOtherBackAndReleasesThePair) {
  Script(R"({"pool": "10.30.0.0", "rejectSet": {")" + std::string(kSnkFdn) + R"(": 1107296338}})");
  PortIPResultMap results;
  std::string src, snk;
  EXPECT_EQ(1107296338u, AllocPortIP(Fibre(43), results, src, snk));
  EXPECT_TRUE(src.empty());
  EXPECT_EQ(1107296338, results[kSnkFdn].m_iCode);
  EXPECT_EQ("port refuses the address", results[kSnkFdn].m_strDesc);
  EXPECT_EQ(0, results[kSrcFdn].m_iCode);  // rolled back
  EXPECT_TRUE(Logged(std::string("set ") + kSrcFdn + " 10.30.0.1 flag=1"));
  EXPECT_TRUE(Logged("release 10.30.0.1"));
  EXPECT_TRUE(Logged("release 10.30.0.2"));
  // The fibre module's release: user -105, the addresses without a mask.
  EXPECT_TRUE(Logged("release-request user=-105"));
  EXPECT_TRUE(Logged("release-mask 10.30.0.1 0.0.0.0"));
  EXPECT_TRUE(Logged("release-mask 10.30.0.2 0.0.0.0"));
  // The pool has the pair again.
  Script(R"({"pool": "10.30.0.0"})");
  ASSERT_EQ(0u, AllocPortIP(Fibre(44), results, src, snk));
  EXPECT_EQ("10.30.0.1", src);
}

TEST_F(PortIP, AllocationAndQueryFailures) {
  // The allocation module refuses the sink end: both ends carry the code and
  // no NE is asked to set anything.
  Script(R"({"pool": "10.40.0.0", "allocError": {"dst": 1107296321}})");
  PortIPResultMap results;
  std::string src, snk;
  EXPECT_EQ(1107296321u, AllocPortIP(Fibre(45), results, src, snk));
  EXPECT_EQ(1107296321, results[kSrcFdn].m_iCode);
  EXPECT_EQ(1107296321, results[kSnkFdn].m_iCode);
  for (const std::string& l : Log()) EXPECT_NE(0u, l.find("set ")) << l;
  // NE managers that do not serve the capability query do not stop it.
  Script(R"({"pool": "10.50.0.0", "capabilityNotServed": true})");
  results.clear();
  EXPECT_EQ(0u, AllocPortIP(Fibre(46), results, src, snk));
  EXPECT_EQ("10.50.0.2", snk);
  // A failing capability query stops before anything is allocated.
  Script(R"({"pool": "10.60.0.0", "capabilityError": 1107296339})");
  results.clear();
  tolva_test::WriteFile(s_dir.File("peers.log"), "");
  EXPECT_EQ(1107296339u, AllocPortIP(Fibre(47), results, src, snk));
  for (const std::string& l : Log()) EXPECT_NE(0u, l.find("alloc")) << l;
  // The capability query leaves out an FDN that does not parse.
  Script("{}");
  std::map<std::string, int> values;
  results.clear();
  EXPECT_EQ(0u, GetPortIsSupportIP({"not an fdn", kSrcFdn}, UM_PORT_SUPPORT_IP_ALLOC, values, results));
  EXPECT_EQ(1u, values.size());
  EXPECT_EQ(1, values[kSrcFdn]);
  // The addresses the NE managers report, without the inventory access
  // module: nothing to ask for sub-interfaces alone, a failure otherwise.
  PortIPAddrMap addrs;
  EXPECT_EQ(0u, GetFiberPortIpAddress(std::list<std::string>{"NE=3145729,S=1,SUBIF=2"}, addrs));
  EXPECT_EQ(static_cast<unsigned int>(-1), GetFiberPortIpAddress(std::list<std::string>{kSrcFdn}, addrs));
  EXPECT_TRUE(addrs.empty());
}

}  // namespace
