// The router-deployed flag against a service monitor served by this test
// process (number 3006 on the in-process transport: known application -> 0,
// unknown -> 404, several packages, silence), the notification toggles, the
// small conversions and the debug channel's fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "AsnCodec.h"
#include "AsnOcts.h"
#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "OutlanderUtil.h"
#include "TNOutlander.h"
#include "VUDOTrace.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "serviceinfo.h"

namespace {

std::mutex g_mutex;
std::vector<std::string> g_lines;
void Watch(const char* channel, int level, const std::string& text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.push_back(std::string(channel) + "/" + std::to_string(level) + " " + text);
}
std::vector<std::string> Lines() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_lines;
}
void ClearLines() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.clear();
}
bool Has(const std::string& line) {
  auto l = Lines();
  return std::find(l.begin(), l.end(), line) != l.end();
}

// The service monitor's fixture: deployed applications, packages per answer,
// and whether it answers at all.
struct Monitor {
  std::vector<std::string> deployed{"NemgrRouterService"};
  int packages = 1;
  bool silent = false;
  std::atomic<int> asked{0};
  std::string lastApp;
} g_monitor;

int OnGetServiceInfo(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  ++g_monitor.asked;
  asn_serviceinfo::AsnGetServiceInfoReq q;
  if (!AsnDecode(q, reinterpret_cast<const char*>(req->Body()), static_cast<long>(req->BodyLen()))) return 1;
  g_monitor.lastApp = q.appName.str();
  if (g_monitor.silent) return -1;
  asn_serviceinfo::AsnGetServiceInfoRsp rsp;
  const bool known =
      std::find(g_monitor.deployed.begin(), g_monitor.deployed.end(), g_monitor.lastApp) != g_monitor.deployed.end();
  rsp.iResult = known ? 0 : 404;
  if (known) {
    asn_serviceinfo::AsnServiceInfo* s = rsp.serviceInfoList.Append();
    s->appName = g_monitor.lastApp;
    for (int i = 1; i < g_monitor.packages; ++i) SendAsnRsp(rsp);
  }
  return AsnEncode(rsp, answer) ? 0 : 1;
}

class RouterFlag : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(InitProcessEnv(OUTLANDER_SERVICE_MONITOR_PROC, nullptr, false, 0, nullptr, false));
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    app->TMInsertTaskMgr(new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 5, 1), false);
    ASSERT_EQ(
        0, ZetoTaskCreator::Instance()->RegisterRawCmd(OUTLANDER_CMD_GET_SERVICE_INFO, 5, nullptr, &OnGetServiceInfo));
    SetOutlanderLineObserver(&Watch);
  }
  static void TearDownTestSuite() {
    SetOutlanderLineObserver(nullptr);
    ZetoAppMgr::Destroy();
  }
  void SetUp() override {
    TNOutlander::Instance().DelRouterDeployed();
    g_monitor.deployed = {"NemgrRouterService"};
    g_monitor.packages = 1;
    g_monitor.silent = false;
    g_monitor.asked = 0;
    ClearLines();
  }
};

TEST_F(RouterFlag, DeployedAnswerSetsTheFlagOncePerPackage) {
  for (int packages : {1, 3}) {
    SCOPED_TRACE(packages);
    TNOutlander::Instance().DelRouterDeployed();
    g_monitor.packages = packages;
    TNOutlander::Instance().ParseIsRouterDeployed();
    EXPECT_TRUE(TNOutlander::Instance().IsRouterDeployed());
    EXPECT_EQ(g_monitor.lastApp, "NemgrRouterService");
  }
  EXPECT_EQ(g_monitor.asked.load(), 2);
}

TEST_F(RouterFlag, UnknownApplicationWritesTheNotDeployedLineAndKeepsTheFlag) {
  g_monitor.deployed.clear();
  TNOutlander::Instance().ParseIsRouterDeployed();
  EXPECT_FALSE(TNOutlander::Instance().IsRouterDeployed());
  EXPECT_TRUE(Has("outlander/1 [TNOutlander::ParseIsRouterDeployed]The NemgrRouterService is not Deployed!"));
  // An earlier true stays true.
  TNOutlander::Instance().AddRouterDeployed();
  TNOutlander::Instance().ParseIsRouterDeployed();
  EXPECT_TRUE(TNOutlander::Instance().IsRouterDeployed());
}

// The command's wait ends with the time-out code (after its 30 seconds).
TEST_F(RouterFlag, SilenceLeavesTheFlagAndWritesTheFailedLine) {
  g_monitor.silent = true;
  TNOutlander::Instance().ParseIsRouterDeployed();
  EXPECT_FALSE(TNOutlander::Instance().IsRouterDeployed());
  EXPECT_EQ(g_monitor.asked.load(), 1);
  EXPECT_TRUE(
      Has("outlander/1 [TNOutlander::ParseIsRouterDeployed]asn send failed\xEF\xBC\x8C"
          "errCode=" +
          std::to_string(static_cast<int>(ZETO_ERR_TIMEOUT))));
}

TEST_F(RouterFlag, AddAndDelToggleTheFlagWithTheirLines) {
  TNOutlander& t = TNOutlander::Instance();
  EXPECT_EQ(&t, &TNOutlander::Instance());
  g_monitor.packages = 1;
  t.ParseIsRouterDeployed();
  ASSERT_TRUE(t.IsRouterDeployed());
  t.DelRouterDeployed();
  EXPECT_FALSE(t.IsRouterDeployed());
  t.AddRouterDeployed();
  EXPECT_TRUE(t.IsRouterDeployed());
  EXPECT_TRUE(Has("outlander/1 [TNOutlander::DelRouterDeployed] is used"));
  EXPECT_TRUE(Has("outlander/1 [TNOutlander::AddRouterDeployed] is used"));
}

TEST(OutlanderUtil, ConvertPortStatus) {
  const std::vector<std::pair<int, int>> cases = {{1, 1}, {2, 0}, {7, 0}, {3, 2}, {4, 2},
                                                  {5, 2}, {6, 2}, {8, 2}, {0, 2}, {-1, 2}};
  for (auto [in, want] : cases) EXPECT_EQ(ConvertPortStatus(in), want) << in;
}

TEST(OutlanderUtil, PortStrUIDAndOctetText) {
  EXPECT_EQ(MakePortStrUID(5, 3), "NE=5,LP=||3|");
  EXPECT_EQ(MakePortStrUID(-1, 0), "NE=-1,LP=||0|");
  EXPECT_EQ(MakePortStrUID(-2147483647 - 1, 2147483647), "NE=-2147483648,LP=||2147483647|");
  EXPECT_EQ(AsnOctsToString(AsnOcts()), "");
  EXPECT_EQ(AsnOctsToString(AsnOcts(std::string("a\0b", 3))), std::string("a\0b", 3));
}

VUDO_util::TEDebugInterface* NoChannel(const char*) { return nullptr; }

TEST(OutlanderUtil, DebugChannelFallsBackToTheDefaultOneWhenTheHostHasNone) {
  SetOutlanderLineObserver(&Watch);
  ClearLines();
  SetOutlanderDebugLookup(&NoChannel);
  EXPECT_EQ(GetOutlanderDebugInterface(), VUDO_util::GetDefaultDebugInterface());
  OutlanderTrace(1, "line %d", 7);
  SetOutlanderDebugLookup(nullptr);
  VUDO_util::TEDebugInterface* real = GetOutlanderDebugInterface();
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(real->GetName(), "outlander");
  EXPECT_EQ(real, GetOutlanderDebugInterface());
  SetOutlanderLineObserver(nullptr);
  std::vector<std::string> l = Lines();
  ASSERT_GE(l.size(), 2u);
  EXPECT_EQ(l[0].rfind("default/1 ASSERT: file outlander_util, line ", 0), 0u) << l[0];
  EXPECT_NE(l[0].find(" assertion failed for 'NULL != pDbgLog'.\n"), std::string::npos);
  EXPECT_EQ(l.back(), "default/1 line 7");
}

}  // namespace
