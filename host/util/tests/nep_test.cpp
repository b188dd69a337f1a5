// The NE proxy over a private NATS server, against the management-centre
// stand-in (sim/mc "simmc", from a table file) and against the NE
// manager centre itself (module "hubkeep" with the IS service "neam" in
// process 3001, boot library "mchubkeep", on SQLite), each answering the
// centre's commands.
#include "NEP.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"

namespace {

bool WaitForFile(const std::string& file) {
  for (int i = 0; i < 1500 && !tolva_test::FileExists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return tolva_test::FileExists(file);
}

class NEPCentre : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CProcID owner;
    s_notInit = NEP::GetDevOwner(owner, 5);
    s_dir = new tolva_test::TempDir();
    s_nats = new tolva_test::NatsServer(s_dir->Path());
    ASSERT_TRUE(s_nats->Start());
    s_web = tolva_test::FreePort();
    s_conf = s_dir->File("deploy.json");
    tolva_test::WriteFile(s_conf, R"({ "dataDir": ")" + s_dir->Path() + R"(/db", "defaultDatabase": "MCDB",
        "databases": { "*": [ { "type": "sqlite", "user": "", "password": "" } ] },
        "nats": { "url": ")" + s_nats->Url() +
                                      R"(" },
        "web": { "bind": "127.0.0.1", "port": )" +
                                      std::to_string(s_web) + R"( },
        "rest": { "url": "http://127.0.0.1:)" +
                                      std::to_string(s_web) + R"(" } })");
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(s_conf));
    ASSERT_TRUE(InitProcessEnv(9401, nullptr, false, 0, nullptr, true));
  }
  static void TearDownTestSuite() {
    ZetoAppMgr::Destroy();
    delete s_nats;
    delete s_dir;
  }
  void TearDown() override { NEP::SetQueryTimeout(10); }

  static std::vector<std::string> Env(const std::vector<std::string>& extra) {
    std::vector<std::string> env = {"APP_CONF_FILE=" + s_conf, "APP_ROOT=" + s_dir->Path(),
                                    "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  static int s_notInit;
  static tolva_test::TempDir* s_dir;
  static tolva_test::NatsServer* s_nats;
  static std::string s_conf;
  static int s_web;
};
int NEPCentre::s_notInit = 0;
tolva_test::TempDir* NEPCentre::s_dir = nullptr;
tolva_test::NatsServer* NEPCentre::s_nats = nullptr;
std::string NEPCentre::s_conf;
int NEPCentre::s_web = 0;

TEST_F(NEPCentre, BeforeTheTransportNothingIsAsked) { EXPECT_EQ(static_cast<int>(NEP_ERR_NOT_INIT), s_notInit); }

TEST_F(NEPCentre, AnswersComeFromTheStandInAndUnknownDevicesFail) {
  tolva_test::WriteFile(s_dir->File("tables.json"), R"({
    "devices": [{"devId": 5, "neType": 7, "managers": [{"procId": 2010, "handle": 3}, {"procId": 2301, "handle": 1}]},
                {"devId": 4, "neType": 8, "managers": [{"procId": 2010, "handle": 2}]}],
    "cmdRoutes": {"31000": 2301},
    "createRoutes": {"7": [{"procId": 2301, "handle": 1}, {"procId": 2010, "handle": 3}]}})");
  tolva_test::ChildProcess mc;
  ASSERT_TRUE(mc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "simmc"},
                       Env({"SIMMC_TABLES=" + s_dir->File("tables.json"), "SIMMC_READY=" + s_dir->File("mc.ready")}),
                       s_dir->File("mc.out")));
  ASSERT_TRUE(WaitForFile(s_dir->File("mc.ready"))) << tolva_test::ReadFile(s_dir->File("mc.out"));

  CProcID owner;
  ASSERT_EQ(0, NEP::GetDevOwner(owner, 5));
  EXPECT_EQ(2010, owner.GetProcType());
  EXPECT_EQ(3, owner.GetHandle());
  // Another process of the device: the owner's group.
  ASSERT_EQ(0, NEP::GetEMProcAddr(owner, 5, 2301));
  EXPECT_EQ(1, owner.GetHandle());
  ASSERT_EQ(0, NEP::GetEMProcAddr(owner, 5, 2010));
  EXPECT_EQ(3, owner.GetHandle());
  // The process that serves the command.
  ASSERT_EQ(0, NEP::GetEMProcAddrByNEIDAndCmdCode(owner, 5, 31000));
  EXPECT_EQ(2301, owner.GetProcType());
  std::list<NEP::NEInstInfo> list;
  ASSERT_EQ(0, NEP::GetNEInstList(list));
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(5u, list.front().m_ulDevID);
  EXPECT_EQ(7u, list.front().m_ulNEType);
  EXPECT_EQ(2, list.back().m_owner.GetHandle());
  std::vector<uint64_t> ids;
  ASSERT_EQ(0, NEP::GetNEIDList(ids));
  EXPECT_EQ((std::vector<uint64_t>{5, 4}), ids);
  std::list<CProcID> procs;
  ASSERT_EQ(0, NEP::GetAllEMProcList(procs));
  ASSERT_EQ(3u, procs.size()) << "each manager once, in table order";
  EXPECT_EQ(2010, procs.front().GetProcType());
  EXPECT_EQ(3, procs.front().GetHandle());
  EXPECT_EQ(2, procs.back().GetHandle());

  // Creating: the managers for the type, in the centre's order; none for another type.
  NEP::CNECreateInfor create;
  create.m_llDevType = 7;
  create.m_strDevIP = "10.0.0.9";
  create.m_lstPara.push_back({"strDevName", "n9"});
  std::list<CProcID> makers;
  ASSERT_EQ(0, NEP::GetNEMgrListForCreate(makers, create));
  ASSERT_EQ(2u, makers.size());
  EXPECT_EQ(2301, makers.front().GetProcType());
  create.m_llDevType = 8;
  makers.clear();
  ASSERT_EQ(0, NEP::GetNEMgrListForCreate(makers, create));
  EXPECT_TRUE(makers.empty());
  std::list<NEP::CNEMgrSvr> servers;
  ASSERT_EQ(0, NEP::GetNEMgrSvrList(servers, 0, 255));
  EXPECT_EQ(3u, servers.size());
  servers.clear();
  ASSERT_EQ(0, NEP::GetNEMgrSvrList(servers, 1, 1));
  ASSERT_EQ(1u, servers.size());
  EXPECT_EQ(2301, servers.front().m_procID.GetProcType());

  EXPECT_EQ(static_cast<int>(NEP_ERR_NOT_FOUND), NEP::GetDevOwner(owner, 99));
  EXPECT_EQ(static_cast<int>(NEP_ERR_NOT_FOUND), NEP::GetDevOwner(owner, 0));
  EXPECT_EQ(static_cast<int>(NEP_ERR_NOT_FOUND), NEP::GetDevOwner(owner, 0x100000005ull)) << "beyond 32 bits";
  EXPECT_EQ(static_cast<int>(NEP_ERR_NOT_FOUND), NEP::GetEMProcAddr(owner, 4, 2301));
  EXPECT_EQ(static_cast<int>(NEP_ERR_NOT_FOUND), NEP::GetEMProcAddr(owner, 99, 2010));
  EXPECT_EQ(static_cast<int>(NEP_ERR_NOT_FOUND), NEP::GetEMProcAddrByNEIDAndCmdCode(owner, 5, 1));
  EXPECT_EQ(static_cast<int>(NEP_ERR_NOT_FOUND), NEP::GetEMProcAddrByNEIDAndCmdCode(owner, 4, 31000));

  // Without a centre the call ends after its time-out with a clear code.
  mc.Kill();
  NEP::SetQueryTimeout(1);
  EXPECT_EQ(static_cast<int>(NEP_ERR_TRANSPORT), NEP::GetDevOwner(owner, 5));
  list.clear();
  EXPECT_EQ(static_cast<int>(NEP_ERR_TRANSPORT), NEP::GetNEInstList(list));
  EXPECT_TRUE(list.empty());
}

TEST_F(NEPCentre, AnswersComeFromTheNEManagerCentre) {
  // The installation's tables: the centre's, and the IS service's owners.
  std::string output;
  tolva_test::WriteFile(s_dir->File("dbinit.list"), "MCDB HubkeepDAO::CreateTables__ExecSql\n");
  ASSERT_EQ(0, tolva_test::RunToEnd({tolva_test::BinaryPath("tolva-dbinit"), "--conf", s_conf, "--list",
                                     s_dir->File("dbinit.list"), "--sql", tolva_test::LibraryDir() + "/sql"},
                                    Env({}), s_dir->File("dbinit.out"), 60000, output))
      << output;
  tolva_test::WriteFile(s_dir->File("neam.json"), R"({
    "nes": [{"neID": 5, "devType": 7, "ownerType": 2010, "ownerHandle": 3},
            {"neID": 4, "devType": 8, "ownerType": 2010, "ownerHandle": 2},
            {"neID": 6, "devType": 7, "ownerType": 0, "ownerHandle": 0}],
    "managers": [{"ownerType": 2010, "ownerHandle": 3, "devTypes": [7, 8]},
                 {"ownerType": 2301, "ownerHandle": 1, "devTypes": [7]}]})");
  ASSERT_EQ(0,
            tolva_test::RunToEnd({tolva_test::BinaryPath("tolva-neamload"), "--conf", s_conf, s_dir->File("neam.json")},
                                 Env({}), s_dir->File("neamload.out"), 60000, output))
      << output;
  // A restarted NE manager (a new handle) replaces the earlier instance; a
  // malformed file records nothing.
  auto load = [&](const std::string& text) {
    tolva_test::WriteFile(s_dir->File("neam2.json"), text);
    return tolva_test::RunToEnd({tolva_test::BinaryPath("tolva-neamload"), "--conf", s_conf, s_dir->File("neam2.json")},
                                Env({}), s_dir->File("neamload2.out"), 60000, output);
  };
  ASSERT_EQ(0, load(R"({"managers": [{"ownerType": 2301, "ownerHandle": 4, "devTypes": [7]}]})")) << output;
  EXPECT_EQ(1, load(R"({"nes": [{"neID": 5, "devType": 7, "ownerType": 2301}],
                        "managers": [{"ownerType": 2010, "ownerHandle": 9, "devTypes": [7]}]})"))
      << output;
  tolva_test::ChildProcess mc;
  ASSERT_TRUE(mc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "mchubkeep"},
                       Env({"MCHUBKEEP_READY=" + s_dir->File("hubkeep.ready")}), s_dir->File("hubkeep.out")));
  ASSERT_TRUE(WaitForFile(s_dir->File("hubkeep.ready"))) << tolva_test::ReadFile(s_dir->File("hubkeep.out"));

  CProcID owner;
  ASSERT_EQ(0, NEP::GetDevOwner(owner, 5));
  EXPECT_EQ(2010, owner.GetProcType());
  EXPECT_EQ(3, owner.GetHandle());
  ASSERT_EQ(0, NEP::GetEMProcAddr(owner, 4, 2010));
  EXPECT_EQ(2, owner.GetHandle());
  // Unknown, ownerless and invalid NEs.
  for (uint64_t ne : {99ull, 6ull, 0ull})
    EXPECT_EQ(static_cast<int>(NEP_ERR_NOT_FOUND), NEP::GetDevOwner(owner, ne)) << ne;
  // No process of another number is grouped with the owner, none serves an
  // unknown command.
  EXPECT_EQ(static_cast<int>(NEP_ERR_NOT_FOUND), NEP::GetEMProcAddr(owner, 5, 2301));
  EXPECT_EQ(static_cast<int>(NEP_ERR_NOT_FOUND), NEP::GetEMProcAddrByNEIDAndCmdCode(owner, 5, 31000));

  std::list<NEP::NEInstInfo> list;
  ASSERT_EQ(0, NEP::GetNEInstList(list));
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ(4u, list.front().m_ulDevID) << "by NE id";
  EXPECT_EQ(8u, list.front().m_ulNEType);
  EXPECT_EQ(2, list.front().m_owner.GetHandle());
  EXPECT_EQ(0, list.back().m_owner.GetProcType()) << "NE 6 has no owner";
  std::list<CProcID> procs;
  ASSERT_EQ(0, NEP::GetAllEMProcList(procs));
  ASSERT_EQ(2u, procs.size());
  EXPECT_EQ(2010, procs.front().GetProcType());
  EXPECT_EQ(3, procs.front().GetHandle());
  EXPECT_EQ(2301, procs.back().GetProcType());
  std::list<NEP::CNEMgrSvr> servers;
  ASSERT_EQ(0, NEP::GetNEMgrSvrList(servers, 1, 255));
  ASSERT_EQ(1u, servers.size());
  EXPECT_EQ(4, servers.front().m_procID.GetHandle());

  // The NE managers that take the type; none for a type no manager takes.
  NEP::CNECreateInfor create;
  create.m_llDevType = 7;
  create.m_strDevIP = "10.0.0.9";
  std::list<CProcID> makers;
  ASSERT_EQ(0, NEP::GetNEMgrListForCreate(makers, create));
  ASSERT_EQ(2u, makers.size());
  create.m_llDevType = 8;
  makers.clear();
  ASSERT_EQ(0, NEP::GetNEMgrListForCreate(makers, create));
  ASSERT_EQ(1u, makers.size());
  EXPECT_EQ(2010, makers.front().GetProcType());
  create.m_llDevType = 9;
  makers.clear();
  ASSERT_EQ(0, NEP::GetNEMgrListForCreate(makers, create));
  EXPECT_TRUE(makers.empty());

  // A centre that stops answering: the time-out's code. The centre is fully
  // stopped before the question goes out, so no thread of it still answers.
  NEP::SetQueryTimeout(1);
  ASSERT_TRUE(mc.Stop());
  EXPECT_EQ(static_cast<int>(NEP_ERR_TRANSPORT), NEP::GetDevOwner(owner, 5));
  EXPECT_EQ(static_cast<int>(NEP_ERR_TRANSPORT), NEP::GetNEMgrListForCreate(makers, create));
  mc.Signal(SIGCONT);
  mc.Signal(SIGTERM);
  EXPECT_EQ(0, mc.Wait(20000)) << tolva_test::ReadFile(s_dir->File("hubkeep.out"));
}

}  // namespace
