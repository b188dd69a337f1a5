// The module object in this process: its name, id and interfaces, the nine
// commands on task manager 10 with their markers, Init without task manager
// 10 (-1, no topic handler), Init without database settings (the three
// failure lines, 0, the consumer started, the start-up task), and the stop
// that ends it; the registration frame and the refreshed id ranges.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "CHttpClient.h"
#include "LogTestSupport.h"
#include "ModuleMgr.h"
#include "OutlanderModule.h"
#include "RestPeer.h"
#include "SysConfReader.h"
#include "TEEventMgrEx.h"
#include "TNKafkaConsumerMgr.h"
#include "TestSupport.h"
#include "ThirdNETimer.h"
#include "ZetoAppMgr.h"
#include "ZetoClock.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

namespace {

tolva_test::TempDir& Root() {
  static tolva_test::TempDir d;
  return d;
}

// The process log, every level, goes to a folder of the test.
std::string& LogDir() {
  static std::string dir;
  return dir;
}
class Env : public ::testing::Environment {
 public:
  void SetUp() override {
    LogDir() = tolva_test::StartProcessLog(Root().Path(), "outlander_module_test");
    ASSERT_FALSE(LogDir().empty());
  }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Env);

bool LogHas(const std::string& text) { return tolva_test::WaitForLogText(LogDir(), text); }

}  // namespace

TEST(OutlanderModule, LoadsRegistersItsCommandsAndInitsOnTaskManager10) {
  // The management centre answers the event manager's subscription query
  // with an empty list.
  tolva_sim::RestPeer mc(true, Root().Path());
  ASSERT_NE(0, mc.Port());
  CHttpClient::setTrustedCAFile(mc.CertFile());
  mc.SetHandler([](const tolva_sim::RestPeer::Request& r) {
    if (r.path != "/rest/mc/v1/subscibeevent/query") return tolva_sim::RestPeer::Answer{404, "{}"};
    return tolva_sim::RestPeer::Answer{200, R"({"ProcessEvent": []})"};
  });
  tolva_test::NatsServer nats(Root().Path());
  ASSERT_TRUE(nats.Start());
  // A deployment without any database: no "MCDB" settings.
  const std::string deploy = Root().File("deploy.json");
  tolva_test::WriteFile(deploy, R"({"nats": {"url": ")" + nats.Url() +
                                    R"("}, "system": {"maintenanceIP": "127.0.0.1"}, "processes": )" +
                                    R"({"outlander_module_test": {"IR": {"ip": "127.0.0.1", "port": )" +
                                    std::to_string(mc.Port()) + "}}}}");
  setenv("APP_CONF_FILE", deploy.c_str(), 1);
  setenv("PROCESS_NAME", "outlander_module_test", 1);
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
  ASSERT_TRUE(InitProcessEnv(3022, nullptr, false, 0, nullptr, true));

  void* lib = ModuleMgr::Instance()->LoadModuleByName("outlander", 0);
  ASSERT_NE(nullptr, lib);
  auto* m = dynamic_cast<outlander*>(ModuleMgr::Instance()->FindModule("outlander"));
  ASSERT_NE(nullptr, m);
  EXPECT_EQ("outlander", m->GetModuleName());
  EXPECT_EQ(100, m->GetModuleID());
  EXPECT_EQ(0, m->State());
  uint64_t version = 1;
  EXPECT_EQ(nullptr, m->QueryInterface("outlander", version));
  std::list<ModuleInterface*> ifs;
  m->GetInterfaceList(ifs);
  EXPECT_TRUE(ifs.empty());

  const struct {
    uint32_t code;
    const char* marker;
    bool response;
  } kCodes[] = {{2621458, "cmdcode___2621458", true},
                {2621476, "cmdcode___2621476", true},
                {11535935, "cmdcode___11535935", true},
                {11535936, "cmdcode___11535936", true},
                {258, "cmdcode___TOPO_CMD_NEIPIFTAB_NOTIFY", false},
                {2251, "cmdcode___FAULT_CMD_FORWARD_ALM_EVENT", false},
                {11534343, "cmdcode___11534343", true},
                {11534342, "cmdcode___11534342", true},
                {4193244, "cmdcode___4193244", true}};
  for (const auto& c : kCodes) {
    ZetoTaskCreator::Record r;
    ASSERT_TRUE(ZetoTaskCreator::Instance()->Find(c.code, r)) << c.code;
    EXPECT_EQ(10u, r.entry.m_ulTaskMgrId) << c.code;
    EXPECT_NE(nullptr, r.entry.m_pfnCreateReq) << c.code;
    EXPECT_EQ(c.response, r.entry.m_pfnCreateRsp != nullptr) << c.code;
    EXPECT_NE(nullptr, r.entry.m_pfnHandler) << c.code;
    EXPECT_EQ(&CreateGnlTask, r.entry.m_pfnCreateTask) << c.code;
    EXPECT_NE(nullptr, dlsym(lib, c.marker)) << c.marker;
  }

  // No task manager 10: nothing is set up.
  EXPECT_EQ(-1, m->Init());
  EXPECT_EQ(0, m->State());
  EXPECT_EQ(nullptr, RivudUduraKafkaAdapter::TNKafkaConsumerMgr::GetHandlerByTopic(OUTLANDER_KAFKA_TOPIC));
  EXPECT_TRUE(LogHas("[outlander::Init]FindTaskMgrByID NULL"));
  EXPECT_TRUE(LogHas("file outlander_module, line 114 assertion failed for 'false'"));
  ZetoTaskCreator::Record r;
  EXPECT_TRUE(ZetoTaskCreator::Instance()->Find(2621458, r));

  // The start-up run's timer stays due: the clock does not move here.
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  auto* tm = new ZetoGnlTaskMgr(ZetoAppMgr::Instance(), ZetoGetThrMgr(), 10, 2);
  ASSERT_EQ(1, tm->InitEnv());
  ASSERT_EQ(0, ZetoAppMgr::Instance()->TMInsertTaskMgr(tm, false));
  // The commands' task factory: a generic task named "ZetoGnlTask" on the
  // task manager it is given.
  {
    std::unique_ptr<ZetoGnlTask> task(CreateGnlTask(tm));
    ASSERT_NE(nullptr, task);
    EXPECT_EQ("ZetoGnlTask", task->GetTaskName());
    EXPECT_EQ(tm, task->GetTaskMgr());
  }
  // No database settings: the three lines, and Init goes on.
  EXPECT_EQ(0, m->Init());
  EXPECT_EQ(1, m->State());
  EXPECT_EQ(1u, mc.Requests().size()) << "the subscriptions were asked for once";
  EXPECT_TRUE(LogHas("[FrmGetDBPara]getDBServerInfoByDBName fail"));
  EXPECT_TRUE(LogHas("file outlander_module, line 251 assertion failed for 'false'"));
  EXPECT_TRUE(LogHas("[outlander::Init]FrmGetDBPara fail"));
  EXPECT_NE(nullptr, RivudUduraKafkaAdapter::TNKafkaConsumerMgr::GetHandlerByTopic(OUTLANDER_KAFKA_TOPIC));
  EXPECT_TRUE(LogHas("[TNKafkaConsumerMgr::Start] end and start thread loop"));
  // The start-up run: static task 2 of task manager 10, running, its timer set.
  auto* timer = dynamic_cast<ThirdNETimer*>(tm->FindTaskByID(2));
  ASSERT_NE(nullptr, timer);
  EXPECT_EQ("TNInitFiberAlarmInfoTask", timer->GetTaskName());
  EXPECT_EQ(5, timer->ZetoGetTaskState());
  EXPECT_GT(timer->TimerId(), 0);
  // Another timer's expiry only sets the state again.
  timer->ZetoSetTaskState(1);
  EXPECT_EQ(0, timer->ZetoTaskTimeInterval(timer->TimerId() + 1000));
  EXPECT_EQ(5, timer->ZetoGetTaskState());
  EXPECT_TRUE(ZetoAppMgr::Instance()->TimerAlive(timer->TimerId()));

  // The host's stop ends consumption for good.
  EXPECT_EQ(3, m->Stop());
  EXPECT_EQ(3, m->State());
  EXPECT_EQ(0, m->Fini());
  ZetoSetExitFlag();
  ZetoAppMgr::Destroy();
  zeto::SetClock(nullptr);
}

TEST(OutlanderModule, DatabaseSettingsAreReadAndTheirCredentialsNotLogged) {
  tolva_test::TempDir dir;
  const std::string deploy = dir.File("deploy.json");
  tolva_test::WriteFile(deploy, R"({"dataDir": ")" + dir.Path() +
                                    R"(", "databases": {"MCDB": [{"type": "sqlite", "user": "olUser42",)"
                                    R"( "password": "", "serviceName": "mcdb-svc"}]}})");
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
  OutlanderDBParaSet set;
  ASSERT_EQ(0, FrmGetDBPara("MCDB", set));
  EXPECT_EQ("olUser42", set.strUser);
  EXPECT_EQ("MCDB", set.strDBName);
  EXPECT_EQ("mcdb-svc", set.strServiceName);
  // A database the configuration lacks leaves the set as it was.
  OutlanderDBParaSet other;
  other.strLib = "kept";
  EXPECT_EQ(-1, FrmGetDBPara("NOSUCHDB", other));
  EXPECT_EQ("kept", other.strLib);
  EXPECT_TRUE(LogHas("[FrmGetDBPara]getDBServerInfoByDBName fail"));
  EXPECT_EQ(std::string::npos, tolva_test::ReadLogTree(LogDir()).find("olUser42"));
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
}

TEST(OutlanderModule, CredentialsAreWiped) {
  std::string secret = "s3cret";
  OutlanderWipe(secret);
  EXPECT_EQ(std::string(6, static_cast<char>(0xCC)), secret);
  std::string empty;
  OutlanderWipe(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(OutlanderStartup, RegistrationFrameNamesCommand258OnTaskManager10) {
  RegReqFrame frame;
  std::memset(&frame, 0x5A, sizeof(frame));
  OutlanderMakeRegFrame(frame);
  unsigned char bytes[24];
  std::memcpy(bytes, &frame, sizeof(bytes));
  auto u16 = [&](int at) {
    uint16_t v;
    std::memcpy(&v, bytes + at, 2);
    return v;
  };
  uint32_t code;
  std::memcpy(&code, bytes + 20, 4);
  EXPECT_EQ(1, bytes[0]);
  EXPECT_EQ(0, bytes[1]);
  EXPECT_EQ(48, u16(2));
  EXPECT_EQ(0, u16(4));
  EXPECT_EQ(0, u16(6));
  EXPECT_EQ(255, u16(8));
  EXPECT_EQ(0, u16(10));
  EXPECT_EQ(0, u16(12));
  EXPECT_EQ(10, bytes[14]);
  EXPECT_EQ(0, bytes[15]);
  EXPECT_EQ(0, u16(16));
  EXPECT_EQ(0, u16(18));
  EXPECT_EQ(258u, code);
}

TEST(OutlanderStartup, RefreshedIdRanges) {
  const struct {
    long long id;
    bool refreshed;
  } cases[] = {{0, false},       {1, true},        {3145727, true},   {3145728, false}, {16777215, false},
               {16777216, true}, {20971519, true}, {20971520, false}, {-5, false}};
  for (const auto& c : cases) EXPECT_EQ(c.refreshed, OutlanderIsRefreshedNeId(c.id)) << c.id;
}
