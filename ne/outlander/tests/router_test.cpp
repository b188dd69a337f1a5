// The router-deployed flag against the service-monitor stand-in (process
// 3006 over a private NATS server): a deployed answer sets it once per
// package, 404 writes the not-deployed line and leaves it, silence leaves it,
// and the notification toggles write their lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ModuleTestSupport.h"
#include "OutlanderUtil.h"
#include "SysConfReader.h"
#include "TNOutlander.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"

namespace {

tolva_test::CaughtLines g_lines;
void Watch(const char* channel, int level, const std::string& text) {
  g_lines.Add(std::string(channel) + "/" + std::to_string(level) + " " + text);
}
// A line exactly as written.
bool Has(const std::string& line) {
  const std::vector<std::string> all = g_lines.All();
  return std::find(all.begin(), all.end(), line) != all.end();
}

tolva_test::JoinedNats* g_net = nullptr;
tolva_test::ChildProcess* g_monitor = nullptr;

class MonitorEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    g_net = new tolva_test::JoinedNats(3022, false);
    ASSERT_TRUE(g_net->ok);
    Table(R"({"deployed": []})");
    g_monitor = new tolva_test::ChildProcess();
    ASSERT_TRUE(tolva_test::StartSvcMonStandIn(*g_net, *g_monitor))
        << tolva_test::FileText(g_net->dir.File("svcmon.out"));
    SetOutlanderLineObserver(&Watch);
  }
  void TearDown() override {
    SetOutlanderLineObserver(nullptr);
    delete g_monitor;
    g_monitor = nullptr;
    ZetoAppMgr::Destroy();
    delete g_net;
  }
  static void Table(const std::string& json) { tolva_test::WriteFile(g_net->dir.File("table.json"), json); }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new MonitorEnv());

class RouterFlag : public ::testing::Test {
 protected:
  void SetUp() override {
    TNOutlander::Instance().DelRouterDeployed();
    g_lines.Clear();
  }
};

TEST_F(RouterFlag, DeployedAnswerSetsTheFlagInOneOrSeveralPackages) {
  for (int packages : {1, 3}) {
    SCOPED_TRACE(packages);
    TNOutlander::Instance().DelRouterDeployed();
    MonitorEnv::Table(R"({"deployed": [{"appName": "NemgrRouterService", "subSystem": "router"}], "packages": )" +
                      std::to_string(packages) + "}");
    TNOutlander::Instance().ParseIsRouterDeployed();
    EXPECT_TRUE(TNOutlander::Instance().IsRouterDeployed());
  }
  EXPECT_EQ(tolva_test::ReadFile(g_net->dir.File("asked.txt")).substr(0, 19), "NemgrRouterService\n");
}

TEST_F(RouterFlag, UnknownApplicationWritesTheNotDeployedLineAndKeepsTheFlag) {
  MonitorEnv::Table(R"({"deployed": [{"appName": "OtherService", "subSystem": "x"}]})");
  TNOutlander::Instance().ParseIsRouterDeployed();
  EXPECT_FALSE(TNOutlander::Instance().IsRouterDeployed());
  EXPECT_TRUE(Has("outlander/1 [TNOutlander::ParseIsRouterDeployed]The NemgrRouterService is not Deployed!"));
  // An earlier true stays true.
  TNOutlander::Instance().AddRouterDeployed();
  TNOutlander::Instance().ParseIsRouterDeployed();
  EXPECT_TRUE(TNOutlander::Instance().IsRouterDeployed());
}

// The command's wait ends with the time-out code after its 30 seconds.
TEST_F(RouterFlag, SilenceLeavesTheFlagAndWritesTheFailedLine) {
  MonitorEnv::Table(R"({"deployed": [{"appName": "NemgrRouterService", "subSystem": "router"}], "silent": true})");
  TNOutlander::Instance().ParseIsRouterDeployed();
  EXPECT_FALSE(TNOutlander::Instance().IsRouterDeployed());
  EXPECT_TRUE(
      Has("outlander/1 [TNOutlander::ParseIsRouterDeployed]asn send failed\xEF\xBC\x8C"
          "errCode=" +
          std::to_string(static_cast<int>(ZETO_ERR_TIMEOUT))));
}

TEST_F(RouterFlag, AddAndDelToggleTheFlagWithTheirLines) {
  TNOutlander& t = TNOutlander::Instance();
  EXPECT_EQ(&t, &TNOutlander::Instance());
  MonitorEnv::Table(R"({"deployed": [{"appName": "NemgrRouterService", "subSystem": "router"}]})");
  t.ParseIsRouterDeployed();
  ASSERT_TRUE(t.IsRouterDeployed());
  t.DelRouterDeployed();
  EXPECT_FALSE(t.IsRouterDeployed());
  t.AddRouterDeployed();
  EXPECT_TRUE(t.IsRouterDeployed());
  EXPECT_TRUE(Has("outlander/1 [TNOutlander::DelRouterDeployed] is used"));
  EXPECT_TRUE(Has("outlander/1 [TNOutlander::AddRouterDeployed] is used"));
}

}  // namespace
