// Notifications over NATS to recording receivers (processes of their own),
// command 11546191, the "App_Online_Broadcast" consumer and the owner refresh
// against nginx.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "AsnCodec.h"
#include "AsnInt.h"
#include "CAsnCmd.h"
#include "CHttpClient.h"
#include "CmdMSG.h"
#include "DeployNotify.h"
#include "DeploymentFactory.h"
#include "EventSupplier.h"
#include "HostLogCatch.h"
#include "NotifyTask.h"
#include "TestServices.h"
#include "WatchpostModule.h"
#include "WatchpostTestEnv.h"
#include "ZetoAppMgr.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoSecurityToken.h"
#include "ZetoTaskMgr.h"
#include "asnreload.h"
#include "serviceinfo.h"

using namespace wptest;

namespace {

OwnerService* g_owner = nullptr;
NotifyTask* g_task = nullptr;  // the module's owner-refresh task, kept by its task manager
std::string g_missing;  // the service the suite lacks
std::string g_failure;  // why the owner service did not start

std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// One recording receiver: a process of its own registered under a number and handle.
struct Receiver {
  tolva_test::TempDir dir;
  tolva_test::ChildProcess proc;
  std::string Log() const { return dir.File("log"); }
  bool Start(int number, int handle, const std::string& conf) {
    std::vector<std::string> env{"APP_CONF_FILE=" + conf, "WATCHPOSTPEER_PROC=" + std::to_string(number),
                                 "TOLVA_PROC_HANDLE=" + std::to_string(handle), "WATCHPOSTPEER_LOG=" + Log(),
                                 "WATCHPOSTPEER_READY=" + dir.File("ready")};
    return proc.Start({tolva_test::BinaryPath("tolva-launch"), "watchpostpeer"}, env, dir.File("out")) &&
           WaitFor([&] { return tolva_test::FileExists(dir.File("ready")); }, 15000);
  }
  // The recorded broadcasts: command code -> bodies, in order.
  std::vector<std::pair<unsigned long, std::string>> Got() const {
    std::vector<std::pair<unsigned long, std::string>> out;
    for (const auto& line : tolva_test::SplitLines(tolva_test::ReadFile(Log()))) {
      size_t sp = line.find(' ');
      if (sp == std::string::npos) continue;
      out.emplace_back(std::stoul(line.substr(0, sp)), Unhex(line.substr(sp + 1)));
    }
    return out;
  }
  size_t Count(unsigned long code) const {
    size_t n = 0;
    for (const auto& g : Got()) n += g.first == code;
    return n;
  }
  void Clear() { tolva_test::WriteFile(Log(), ""); }
};

class NotifyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (tolva_test::NatsUrl().empty()) {
      g_missing = "no test NATS server (TOLVA_TEST_NATS_URL)";
      return;
    }
    g_owner = new OwnerService();
    std::string why;
    if (!g_owner->Start(why)) {
      g_failure = why;
      return;
    }
    SetIRPort(g_owner->Port());
    setenv("PROCESS_NAME", "test_watchpost", 1);
    CHttpClient::setTrustedCAFile(g_owner->CaFile());
    ASSERT_TRUE(UseBackend("sqlite", why)) << why;
    // This process and the receivers it starts are one install: one key.
    static tolva_test::TempDir keys;
    ZetoKeyStore::Instance().SetPath(keys.File("tolva.key"));
    ASSERT_EQ(0, ZetoKeyStore::Instance().Init());
    ASSERT_TRUE(InitProcessEnv(3006, nullptr, true, 500, nullptr, true));
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 1, 3);
    ASSERT_NE(0, mgr->InitEnv());
    app->TMInsertTaskMgr(mgr, true);
  }
  static void TearDownTestSuite() {
    // The task managers' threads (the owner-refresh timer among them) end
    // before the process's static objects go.
    if (ZetoAppMgr::IsReady()) {
      ZetoAppMgr::Instance()->ExitThreads();
      ZetoWaitThreadExit();
    }
  }
  void SetUp() override {
    if (tolva_test::ServiceMissing(g_missing)) return;
    ASSERT_TRUE(g_failure.empty()) << g_failure;
    setenv("FILE_PUB_ROOT", m_dir.Path().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("FILE_PUB_ROOT");
    DeploymentFactory::Instance()->ClearApps();
  }
  void Publish(const std::vector<std::pair<std::string, std::string>>& files) {
    WriteFiles(m_dir.Path() + "/WardtowerService", files);
    DeploymentFactory::Instance()->ReloadJsonFiles();
  }
  static std::string Procs(const std::vector<std::pair<int, int>>& ps) {
    std::string s = "[";
    for (const auto& [n, h] : ps)
      s += std::string(s.size() > 1 ? "," : "") + R"({"ProcessType": "t", "ProcessID": ")" + std::to_string(n) +
           R"(", "ProcessHandle": ")" + std::to_string(h) + "\"}";
    return s + "]";
  }
  std::string Conf() const { return ZETOcommon_conf(); }
  static std::string ZETOcommon_conf() { return std::getenv("APP_CONF_FILE"); }
  tolva_test::TempDir m_dir;
};

TEST(AppOnlineEvent, GroupNameIsTheAttributeAfterTheBaseOnes) {
  AppOnlineBcstEventStruct made;
  EXPECT_EQ(static_cast<size_t>(ZETOem::EventBase::ATTR_BASE_COUNT) + 1, made.getAttributeCount());
  made.setGroupName("g1");
  EXPECT_EQ("groupname", made.getAttributeName(ZETOem::EventBase::ATTR_BASE_COUNT));
  EXPECT_EQ("g1", made.getGroupName());
  // A received event shares its body: the name written is the one read.
  ZETOem::EventBase received = made;
  AppOnlineBcstEventStruct shared(received);
  EXPECT_EQ("g1", shared.getGroupName());
  shared.setGroupName("g2");
  EXPECT_EQ("g2", made.getGroupName());

  // Any value that is no text, and an event without the attribute, are a
  // mismatch named "groupname" of "const char*".
  auto mismatch = [](const AppOnlineBcstEventStruct& e) {
    try {
      e.getGroupName();
    } catch (const ZETOem::EventAttributeTypeMismatch& x) {
      return x.attribute() + "|" + x.expectedType();
    }
    return std::string("no throw");
  };
  struct Case {
    const char* name;
    std::function<void(ZETOem::EventBase&)> set;
  } cases[] = {
      {"unset", [](ZETOem::EventBase&) {}},
      {"number", [](ZETOem::EventBase& e) { e.setAttribute(ZETOem::EventBase::ATTR_BASE_COUNT, int64_t{7}); }},
      {"flag", [](ZETOem::EventBase& e) { e.setAttribute(ZETOem::EventBase::ATTR_BASE_COUNT, true); }},
      {"other name", [](ZETOem::EventBase& e) {
         e.setAttributeName(ZETOem::EventBase::ATTR_BASE_COUNT, "x");
         e.setAttribute(ZETOem::EventBase::ATTR_BASE_COUNT, 1.5);
       }},
  };
  for (const Case& c : cases) {
    AppOnlineBcstEventStruct e;
    c.set(e);
    EXPECT_EQ("groupname|const char*", mismatch(e)) << c.name;
  }
  ZETOem::EventBase bare;
  EXPECT_EQ("groupname|const char*", mismatch(AppOnlineBcstEventStruct(bare)));
}

TEST_F(NotifyTest, TargetSelection) {
  Publish({{"Wardtower/A-1/app_info.json",
            R"({"AppName": "A", "ProcessInfo": )" +
                Procs({{3006, 0}, {3006, 10001}, {3006, 1}, {3006, 10000}, {70000, 2}, {0, 5}, {4000, 1}}) + "}"},
           {"Wardtower/B-1/app_info.json", R"({"AppName": "B", "ProcessInfo": )" + Procs({{4000, 1}}) + "}"},
           {"Wardtower/C-1/app_info.json", R"({"AppName": "C", "ProcessInfo": )" + Procs({{4100, 3}}) + "}"}});
  auto list = [](std::set<std::string> filtered) {
    std::list<CProcID> t;
    CollectNotifyTargets(filtered, t);
    std::vector<std::pair<int, int>> v;
    for (const auto& p : t) v.emplace_back(p.GetProcType(), p.GetHandle());
    return v;
  };
  EXPECT_EQ((std::vector<std::pair<int, int>>{{3006, 1}, {3006, 10000}, {4464, 2}, {4000, 1}, {4000, 1}, {4100, 3}}),
            list({}));
  EXPECT_EQ((std::vector<std::pair<int, int>>{{4000, 1}}), list({"A", "C"}));
  EXPECT_EQ("Wardtower", GetAppNameFromSourceClass("3006:0:Wardtower-0-0"));
  for (const char* bad : {"abc", "1:2:name", "1:2:a-b", ""}) EXPECT_EQ("", GetAppNameFromSourceClass(bad)) << bad;
  EXPECT_EQ("x-y", GetAppNameFromSourceClass("a:b:c:x-y-0-0"));
}

TEST_F(NotifyTest, BroadcastsReachTheListedProcesses) {
  Receiver client, p4000, p4100;
  ASSERT_TRUE(client.Start(3003, 7, Conf()));
  ASSERT_TRUE(p4000.Start(4000, 1, Conf()));
  ASSERT_TRUE(p4100.Start(4100, 3, Conf()));
  Publish({{"Wardtower/App-1/app_info.json",
            R"({"AppName": "App", "SubSystem": "s", "ProcessInfo": )" + Procs({{4000, 1}}) + "}"},
           {"Wardtower/MCService-1/app_info.json",
            R"({"AppName": "MCService", "ProcessInfo": )" + Procs({{4100, 3}}) + "}"}});

  // Client notification: static-data reload to the store's processes, then
  // 4193244 to them and to every client process.
  NotifyClient(1, {"App", "Unknown"});
  ASSERT_TRUE(
      WaitFor([&] { return p4000.Got().size() == 2 && p4100.Got().size() == 2 && client.Got().size() == 1; }, 10000));
  auto got = p4000.Got();
  EXPECT_EQ(FRAMECMDCODE_RELOAD_STATIC_DATA, got[0].first);
  AsnReloadReq reload;
  ASSERT_TRUE(AsnDecode(reload, got[0].second));
  EXPECT_EQ(0, static_cast<long long>(reload.userID));
  EXPECT_EQ(3006, static_cast<long long>(reload.procID));
  EXPECT_EQ(0, static_cast<long long>(reload.procHandle));
  EXPECT_EQ(1, static_cast<long long>(reload.loadType));
  ASSERT_EQ(1u, reload.moduleList.Count());
  EXPECT_EQ("all", reload.moduleList[0]->str());
  EXPECT_EQ(CMD_NOTIFY_CLIENT_SERVICE_INFO, got[1].first);
  asn_serviceinfo::AsnNotifyServiceInfoReq n;
  ASSERT_TRUE(AsnDecode(n, got[1].second));
  EXPECT_EQ(1, static_cast<long long>(n.type));
  ASSERT_EQ(2u, n.serviceInfoList.Count());
  EXPECT_EQ("App", n.serviceInfoList[0]->appName.str());
  EXPECT_EQ(4000, static_cast<long long>(n.serviceInfoList[0]->processInfoList[0]->processID));
  EXPECT_EQ("", n.serviceInfoList[1]->appName.str());  // unknown: an empty record
  EXPECT_EQ(CMD_NOTIFY_CLIENT_SERVICE_INFO, client.Got()[0].first);

  // Type 3 goes nowhere through NotifyClient.
  client.Clear();
  p4000.Clear();
  p4100.Clear();
  NotifyClient(3, {"App"});

  // Command 11546191: 4193245 type 1 and the static-data reload, less MCService.
  ASSERT_EQ(0, CAsnPhyCmd(QEVENT_RELOAD_CMDINFO, AsnInt(0), CProcID(3006, 500), 5, 1).Send(nullptr));
  ASSERT_TRUE(WaitFor([&] { return p4000.Got().size() == 2; }, 10000));
  got = p4000.Got();
  EXPECT_EQ(FRAMECMDCODE_RELOAD_SVC_INFO, got[0].first);
  ASSERT_TRUE(AsnDecode(n, got[0].second));
  EXPECT_EQ(1, static_cast<long long>(n.type));
  EXPECT_EQ(0u, n.serviceInfoList.Count());
  EXPECT_EQ(FRAMECMDCODE_RELOAD_STATIC_DATA, got[1].first);

  // An application online: 4193245 type 3 about it to the other applications.
  p4000.Clear();
  ZETOem::EventBase e;
  e.setEventType("App_Online_Broadcast");
  e.setSourceClass("4100:3:MCService-0-0");
  AppOnlineBcstEventHandler::Instance();
  ASSERT_EQ(0, ZETOem::PushEvent(e));
  ASSERT_TRUE(WaitFor([&] { return p4000.Got().size() == 1; }, 10000));
  ASSERT_TRUE(AsnDecode(n, p4000.Got()[0].second));
  EXPECT_EQ(3, static_cast<long long>(n.type));
  ASSERT_EQ(1u, n.serviceInfoList.Count());
  EXPECT_EQ("MCService", n.serviceInfoList[0]->appName.str());
  // Nothing of the above went to MCService's own process or to the clients.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(0u, p4100.Got().size());
  EXPECT_EQ(0u, client.Got().size());
}

// Command 11546191 to the module in this process, one-way: with a user
// token, a client's from the terminal the token names; without, this server
// process's own.
bool SendReloadCmdInfo(const std::string& token) {
  std::string enc;
  if (!AsnEncode(AsnInt(0), enc)) return false;
  CmdMSG* m = ZetoMakeCmdMsg(enc.data(), enc.size());
  m->m_ulCmdCode = QEVENT_RELOAD_CMDINFO;
  m->m_usDstProcId = 3006;
  m->m_usDstHandle = 500;
  m->m_ucDstTmId = 1;
  m->m_ucKind = ZETO_MSG_ASYN_REQ;
  if (!token.empty()) {
    const in_addr_t ip = inet_addr("10.1.2.3");
    std::memcpy(&m->m_ulEventId, &ip, 4);
    if (ZetoMsgSetToken(m, token) != 0) {
      delete m;
      return false;
    }
  }
  return ZetoAppMgr::Instance()->ZetoSendAsynMsgToMDP(m) == 0;
}

TEST_F(NotifyTest, ReloadCommandOfAUserReachesNoProcess) {
  tolva_test::HostLogCatch log;
  Receiver p4000;
  ASSERT_TRUE(p4000.Start(4000, 1, Conf()));
  Publish({{"Wardtower/App-1/app_info.json", R"({"AppName": "App", "ProcessInfo": )" + Procs({{4000, 1}}) + "}"}});
  // A valid token of a user: refused, nothing is broadcast.
  std::string token;
  ASSERT_EQ(0, ZETOsm::IssueToken(77, "10.1.2.3", 3600, token));
  ASSERT_TRUE(SendReloadCmdInfo(token));
  EXPECT_FALSE(WaitFor([&] { return !p4000.Got().empty(); }, 2000));
  // The same command of a server process: both broadcasts, once.
  ASSERT_TRUE(SendReloadCmdInfo(""));
  ASSERT_TRUE(WaitFor([&] { return p4000.Got().size() >= 2; }, 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto got = p4000.Got();
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(FRAMECMDCODE_RELOAD_SVC_INFO, got[0].first);
  EXPECT_EQ(FRAMECMDCODE_RELOAD_STATIC_DATA, got[1].first);
  // Each arrival is logged, the refused one included.
  EXPECT_EQ(2u, log.LinesStartingWith("[OnAsnCmdRecvLog] receive cmd 11546191"));
}

TEST_F(NotifyTest, PublicationChangeAnnouncesUndeployedBeforeAndDeployedAfterTheReload) {
  Receiver p4000;
  ASSERT_TRUE(p4000.Start(4000, 1, Conf()));
  Publish({{"Wardtower/Old-1/app_info.json",
            R"({"AppName": "Old", "SubSystem": "before", "ProcessInfo": )" + Procs({{4000, 1}}) + "}"}});
  // The deployment system removed Old and published New.
  ::unlink((m_dir.Path() + "/WardtowerService/Wardtower/Old-1/app_info.json").c_str());
  WriteFiles(m_dir.Path() + "/WardtowerService",
             {{"Wardtower/New-1/app_info.json",
               R"({"AppName": "New", "SubSystem": "after", "ProcessInfo": )" + Procs({{4000, 1}}) + "}"}});
  auto a = Curl("PUT", "/rest/monitor/v1/deploy/pub-files", R"({"files": {"Old-1": "", "New-1": "sha"}})");
  ASSERT_EQ(200, a.status);
  // Undeployed Old reaches Old's own process while the store still describes
  // it; deployed New reaches New's process from the reloaded store.
  ASSERT_TRUE(WaitFor([&] { return p4000.Count(CMD_NOTIFY_CLIENT_SERVICE_INFO) == 2; }, 10000));
  std::vector<std::pair<long long, std::string>> seen;
  for (const auto& [code, body] : p4000.Got()) {
    if (code != CMD_NOTIFY_CLIENT_SERVICE_INFO) continue;
    asn_serviceinfo::AsnNotifyServiceInfoReq n;
    ASSERT_TRUE(AsnDecode(n, body));
    ASSERT_EQ(1u, n.serviceInfoList.Count());
    seen.emplace_back(static_cast<long long>(n.type),
                      n.serviceInfoList[0]->appName.str() + "/" + n.serviceInfoList[0]->subSystem.str());
  }
  EXPECT_EQ((std::vector<std::pair<long long, std::string>>{{2, "Old/before"}, {1, "New/after"}}), seen);
}

TEST_F(NotifyTest, ServiceInformationCommandOverTheTransport) {
  Publish({{"Wardtower/B-1/app_info.json", R"({"AppName": "B", "ProcessInfo": )" + Procs({{4000, 1}}) + "}"},
           {"Wardtower/A-1/app_info.json", R"({"AppName": "A"})"}});
  struct Case {
    std::string name;
    long long result;
    std::vector<std::string> apps;
  } cases[] = {{"", 0, {"A", "B"}}, {"B", 0, {"B"}}, {"nope", 404, {""}}};
  tolva_test::HostLogCatch log;
  for (const auto& c : cases) {
    asn_serviceinfo::AsnGetServiceInfoReq req;
    req.iUserID.Set(7);
    req.appName.Set(c.name);
    asn_serviceinfo::AsnGetServiceInfoRsp rsp;
    ASSERT_EQ(0, CAsnPhyCmd::Exec(FRAMECMDCODE_GET_SERVICE_INFO, req, rsp, CProcID(3006, 500), 5, 1, 0)) << c.name;
    EXPECT_EQ(c.result, static_cast<long long>(rsp.iResult)) << c.name;
    std::vector<std::string> apps;
    for (auto* n = rsp.serviceInfoList.FirstNode(); n != nullptr; n = n->next)
      apps.push_back(static_cast<asn_serviceinfo::AsnServiceInfo*>(n->data)->appName.str());
    EXPECT_EQ(c.apps, apps) << c.name;
  }
  asn_serviceinfo::AsnGetServiceInfoReq req;
  req.appName.Set("B");
  asn_serviceinfo::AsnGetServiceInfoRsp rsp;
  ASSERT_EQ(0, CAsnPhyCmd::Exec(FRAMECMDCODE_GET_SERVICE_INFO, req, rsp, CProcID(3006, 500), 5, 1, 0));
  ASSERT_EQ(1u, rsp.serviceInfoList[0]->processInfoList.Count());
  EXPECT_EQ(4000, static_cast<long long>(rsp.serviceInfoList[0]->processInfoList[0]->processID));
  // Each receipt is logged; so is that of the rights records.
  EXPECT_EQ(4u, log.LinesStartingWith("[OnAsnCmdRecvLog] receive cmd 4193243"));
  asn_serviceinfo::AsnGetRightInfoRsp rights;
  CAsnPhyCmd::Exec(CMD_GET_RIGHT_INFO, asn_serviceinfo::AsnGetRightInfoReq(), rights, CProcID(3006, 500), 5, 1, 0);
  EXPECT_EQ(1u, log.LinesStartingWith("[OnAsnCmdRecvLog] receive cmd 4193246"));
}

TEST_F(NotifyTest, ModuleStartAndStop) {
  WatchpostModule& m = GetWatchpostModule();
  EXPECT_EQ("watchpost", m.GetModuleName());
  uint64_t version = 1;
  EXPECT_EQ(nullptr, m.QueryInterface("anything", version));
  EXPECT_EQ(nullptr, ModuleMgr::Instance()->GetModuleInterface("watchpost", "anything", &version));
  std::list<ModuleInterface*> interfaces{nullptr};
  m.GetInterfaceList(interfaces);
  EXPECT_EQ(1u, interfaces.size());  // the module adds none
  m.ReleaseInterfaces();
  // No publication file: Init fails with the store's code and changes nothing.
  EXPECT_EQ(static_cast<int>(WP_ERR_NO_PUB_FILE), m.Init());
  EXPECT_EQ(0, m.State());
  EXPECT_EQ(nullptr, GetNotifyTask());
  // The REST resources are registered all the same.
  EXPECT_EQ(200, Curl("GET", "/rest/monitor/v1/services", R"({"appName": "ALL"})").status);

  Receiver p4000;
  ASSERT_TRUE(p4000.Start(4000, 1, Conf()));
  Publish({{"Wardtower/Wardtower-1/app_info.json", R"({"AppName": "Wardtower", "ProcessInfo": []})"},
           {"Wardtower/App-1/app_info.json", R"({"AppName": "App", "ProcessInfo": )" + Procs({{4000, 1}}) + "}"}});
  DeploymentFactory::Instance()->ClearApps();
  ASSERT_EQ(0, ModuleMgr::Instance()->InitAllModules());  // as the process starts it
  EXPECT_EQ(1, m.State());
  ASSERT_NE(nullptr, GetNotifyTask());
  // The start announced the service monitor itself (type 3, "Wardtower") after
  // the client notification of the first load.
  ASSERT_TRUE(WaitFor([&] { return p4000.Count(FRAMECMDCODE_RELOAD_SVC_INFO) == 1; }, 10000));
  for (const auto& [code, body] : p4000.Got()) {
    if (code != FRAMECMDCODE_RELOAD_SVC_INFO) continue;
    asn_serviceinfo::AsnNotifyServiceInfoReq n;
    ASSERT_TRUE(AsnDecode(n, body));
    EXPECT_EQ(3, static_cast<long long>(n.type));
    ASSERT_EQ(1u, n.serviceInfoList.Count());
    EXPECT_EQ("Wardtower", n.serviceInfoList[0]->appName.str());
  }
  EXPECT_EQ(1u, p4000.Count(CMD_NOTIFY_CLIENT_SERVICE_INFO));
  NotifyTask* task = GetNotifyTask();
  // The start raised one refresh: its request has come and the flag is down.
  g_owner->SetMode("204");
  ASSERT_TRUE(WaitFor([&] { return !g_owner->Requests().empty() && !task->IsNeedNotify(); }, 5000));
  const size_t asked = g_owner->Requests().size();
  ModuleObject& hosted = m;
  // The module's reload, its last slot through the host's interface,
  // answers 0 and raises an owner refresh.
  EXPECT_EQ(0, hosted.Fini());
  EXPECT_TRUE(WaitFor([&] { return g_owner->Requests().size() > asked && !task->IsNeedNotify(); }, 5000));
  // Stop answers the state it leaves the module in, through the host's interface.
  EXPECT_EQ(3, hosted.Stop());
  EXPECT_EQ(3, m.State());
  EXPECT_EQ(nullptr, GetNotifyTask());
  EXPECT_EQ(3, hosted.Stop());
  EXPECT_EQ(3, m.State());
  g_task = task;
}

TEST_F(NotifyTest, OwnerRefreshIsCoalescedAndRetried) {
  if (g_task == nullptr) {
    ASSERT_EQ(0, InitNotifyTask(1, 1));
    g_task = GetNotifyTask();
    g_task->InitTaskCmdReqProcess(nullptr);
  }
  NotifyTask* task = g_task;
  ASSERT_NE(nullptr, task);
  g_owner->SetMode("204");
  ASSERT_TRUE(WaitFor([&] { return !task->IsNeedNotify(); }, 5000));  // what the module start raised
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  size_t before = g_owner->Requests().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(before, g_owner->Requests().size());  // no PUT while the flag is down

  // Ten raises within a second: one PUT, answered 204: done.
  for (int i = 0; i < 10; ++i) task->SetNeedNotify();
  ASSERT_TRUE(WaitFor([&] { return g_owner->Requests().size() == before + 1; }, 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(before + 1, g_owner->Requests().size());
  EXPECT_FALSE(task->IsNeedNotify());

  // 202 and 201 are failures: retried each second until a 204.
  for (const char* mode : {"202", "201"}) {
    g_owner->SetMode(mode);
    size_t start = g_owner->Requests().size();
    task->SetNeedNotify();
    ASSERT_TRUE(WaitFor([&] { return g_owner->Requests().size() >= start + 3; }, 10000)) << mode;
    auto r = g_owner->Requests();
    EXPECT_EQ(std::atoi(mode), r[start].second);
    EXPECT_GE(r[start + 2].first - r[start + 1].first, 0.9);  // one second after the previous attempt
    g_owner->SetMode("204");
    ASSERT_TRUE(WaitFor([&] { return g_owner->Requests().back().second == 204 && !task->IsNeedNotify(); }, 5000))
        << mode;
  }

  // A silent service: each attempt waits its 10 seconds; the flag stays up.
  g_owner->SetMode("silent");
  size_t start = g_owner->Requests().size();
  task->SetNeedNotify();
  ASSERT_TRUE(WaitFor([&] { return g_owner->Requests().size() >= start + 2; }, 40000));
  auto r = g_owner->Requests();
  EXPECT_GE(r[start + 1].first - r[start].first, 10.5);
  EXPECT_TRUE(task->IsNeedNotify());
  g_owner->SetMode("204");
  ASSERT_TRUE(WaitFor([&] { return !task->IsNeedNotify(); }, 20000));
}

}  // namespace
