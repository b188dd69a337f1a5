// Service HTTP parameters from the registry, served by a real HTTP server
// (python's http.server over a folder of answers, one folder per case), and
// the deployment type.
#include <gtest/gtest.h>

#include "PlinthSvcParam.h"
#include "SysConfReader.h"
#include "UtilTestLog.h"

namespace {

class Registry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new tolva_test::TempDir();
    server = new tolva_test::ChildProcess();
    port = tolva_test::FreePort();
    ASSERT_TRUE(server->Start(
        {"python3", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1", "--directory", dir->Path()}, {},
        dir->File("http.log")));
    ASSERT_TRUE(tolva_test::WaitForPort(port, 10000));
  }
  static void TearDownTestSuite() {
    delete server;
    delete dir;
  }
  // Serves `body` as the registry's answer and points the REST base at it.
  static void Answer(const std::string& name, const std::string& body) {
    const std::string file = dir->File(name + "/svc/is/v2/abs/services/list");
    utiltest::MakeParents(file);
    tolva_test::WriteFile(file, body);
    UseBase("http://127.0.0.1:" + std::to_string(port) + "/" + name);
  }
  static void UseBase(const std::string& base) {
    const std::string conf = dir->File("deploy.json");
    tolva_test::WriteFile(conf, "{ \"rest\": { \"url\": \"" + base + "\" } }\n");
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
  }
  static tolva_test::TempDir* dir;
  static tolva_test::ChildProcess* server;
  static int port;
};
tolva_test::TempDir* Registry::dir = nullptr;
tolva_test::ChildProcess* Registry::server = nullptr;
int Registry::port = 0;

const char* kExample =
    R"([{"deployed_system_uuid":"u1","service_type":"s","agent_port":8443,"protocol":"https","admin_status":0,)"
    R"("system_ip":[{"ip":"10.0.0.1","natip":"1.2.3.4"},{"ip":"10.0.0.2"}],"active_ip":[{"ip":"10.0.0.9"}]}])";

using List = std::list<std::string>;

TEST_F(Registry, TheExampleFillsTheRecord) {
  Answer("example", kExample);
  Plinth::SvcHttpParam p;
  p.m_strReserved = "kept";
  ASSERT_EQ(0u, Plinth::GetSvcHttpParamFromAbs("s", p));
  EXPECT_EQ("u1", p.m_strDeployedSystemUuid);
  EXPECT_EQ("s", p.m_strServiceType);
  EXPECT_EQ(8443, p.m_iAgentPort);
  EXPECT_EQ("https", p.m_strProtocol);
  EXPECT_EQ(0, p.m_ucAdminStatus);
  EXPECT_EQ((List{"10.0.0.1", "10.0.0.2", "1.2.3.4"}), p.m_lstSystemIp);
  EXPECT_EQ((List{"10.0.0.9"}), p.m_lstActiveIp);
  EXPECT_EQ("kept", p.m_strReserved);
}

TEST_F(Registry, ShapesOfTheAnswer) {
  struct Case {
    const char* name;
    const char* body;
    uint64_t result;
    int port;
    int admin;
    List system;
    const char* logPart;  // a line the call writes, or null
  };
  const Case cases[] = {
      {"noSystem", R"([{"agent_port":1,"active_ip":[{"ip":"10.0.0.9"}]}])", 0, 1, 1, {"10.0.0.9"}, nullptr},
      {"nullIp", R"([{"system_ip":[{"ip":null,"natip":"1.2.3.4"},5]}])", 0, -1, 1, {"1.2.3.4"}, nullptr},
      {"portText", R"([{"agent_port":"8443"}])", 0, -1, 1, {}, "agent_port"},
      {"admin257", R"([{"admin_status":257}])", 0, -1, 1, {}, nullptr},
      {"object", R"({"agent_port":5,"protocol":"x"})", 0, -1, 1, {}, nullptr},
      {"notArray", R"([{"system_ip":{"ip":"1.1.1.1"}}])", 0, -1, 1, {}, nullptr},
      {"empty", "[]", Plinth::SVC_ERR_JSON, -1, 1, {}, "[GetSvcInfoFromAbs]the jRsp is empty, svc:s"},
      // A plain value has no elements either.
      {"number", "42", Plinth::SVC_ERR_JSON, -1, 1, {}, "[GetSvcInfoFromAbs]the jRsp is empty, svc:s"},
      {"text", R"("x")", Plinth::SVC_ERR_JSON, -1, 1, {}, "[GetSvcInfoFromAbs]the jRsp is empty, svc:s"},
      {"true", "true", Plinth::SVC_ERR_JSON, -1, 1, {}, "[GetSvcInfoFromAbs]the jRsp is empty, svc:s"},
      {"garbage", "{not json", Plinth::SVC_ERR_JSON, -1, 1, {}, "Parse buffer to json_object failed, svc:s"},
  };
  for (const Case& c : cases) {
    Answer(c.name, c.body);
    Plinth::SvcHttpParam p;
    const size_t mark = utiltest::Mark();
    EXPECT_EQ(c.result, Plinth::GetSvcHttpParamFromAbs("s", p)) << c.name;
    EXPECT_EQ(c.port, p.m_iAgentPort) << c.name;
    EXPECT_EQ(c.admin, p.m_ucAdminStatus) << c.name;
    EXPECT_EQ(c.system, p.m_lstSystemIp) << c.name;
    if (c.logPart != nullptr) {
      EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), c.logPart)) << c.name;
    }
  }
}

TEST_F(Registry, FailedExchanges) {
  // A missing answer (404) and a registry nobody serves.
  UseBase("http://127.0.0.1:" + std::to_string(port) + "/nothing-here");
  Plinth::SvcHttpParam p;
  size_t mark = utiltest::Mark();
  EXPECT_NE(0u, Plinth::GetSvcHttpParamFromAbs("s", p));
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "[GetSvcHttpParamFromAbs]QCMD_SEND_HTTPMSG failed "));
  UseBase("http://127.0.0.1:" + std::to_string(tolva_test::FreePort()));
  p.m_iAgentPort = 7;
  mark = utiltest::Mark();
  EXPECT_NE(0u, Plinth::GetSvcHttpParamFromAbs("s", p));
  EXPECT_EQ(-1, p.m_iAgentPort);
  EXPECT_TRUE(p.m_lstSystemIp.empty());
  // The service type goes out URL-encoded.
  Answer("enc", kExample);
  EXPECT_EQ(0u, Plinth::GetSvcHttpParamFromAbs("a b&c", p));
  EXPECT_NE(std::string::npos, tolva_test::ReadFile(dir->File("http.log")).find("service_type=a%20b%26c"))
      << tolva_test::ReadFile(dir->File("http.log"));
}

TEST(DeployType, DistributedNodes) {
  EXPECT_EQ(0, Plinth::RegisterMRBRestGroup(1, 2, "x"));
  // The type is cached once read, so the first file decides.
  utiltest::Write("rtsp/DIVUdavu/etc/oss_cfg/frame/sysdesc.cfg", "system_type = tolvanm\n");
  EXPECT_EQ("tolvanm", Plinth::GetNodeDeployType());
  EXPECT_TRUE(Plinth::IsNodeDistribute());
}

}  // namespace
