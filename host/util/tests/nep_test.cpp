// The NE proxy against the management-centre stand-in (host/sim/mc) over a
// private NATS server.
#include "NEP.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"

namespace {

TEST(NEP, AnswersComeFromTheCentreAndUnknownDevicesFail) {
  CProcID owner;
  std::list<NEP::NEInstInfo> list;
  EXPECT_EQ(static_cast<int>(NEP_ERR_NOT_INIT), NEP::GetDevOwner(owner, 5)) << "not on the transport yet";

  tolva_test::TempDir dir;
  tolva_test::NatsServer nats(dir.Path());
  ASSERT_TRUE(nats.Start());
  std::string conf = nats.WriteDeployFile();
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
  tolva_test::WriteFile(dir.File("tables.json"), R"({
    "devices": [{"devId": 5, "neType": 7, "managers": [{"procId": 2010, "handle": 3}, {"procId": 2301, "handle": 1}]},
                {"devId": 4, "neType": 8, "managers": [{"procId": 2010, "handle": 2}]}],
    "cmdRoutes": {"31000": 2301},
    "createRoutes": {"7": [{"procId": 2301, "handle": 1}, {"procId": 2010, "handle": 3}]}})");
  tolva_test::ChildProcess mc;
  ASSERT_TRUE(mc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "simmc"},
                       {"APP_CONF_FILE=" + conf, "SIMMC_TABLES=" + dir.File("tables.json"),
                        "SIMMC_READY=" + dir.File("mc.ready"), "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                       dir.File("mc.out")));
  for (int i = 0; i < 500 && !tolva_test::FileExists(dir.File("mc.ready")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(tolva_test::FileExists(dir.File("mc.ready"))) << tolva_test::ReadFile(dir.File("mc.out"));
  ASSERT_TRUE(InitProcessEnv(9401, nullptr, false, 0, nullptr, true));

  ASSERT_EQ(0, NEP::GetDevOwner(owner, 5));
  EXPECT_EQ(2010, owner.GetProcType());
  EXPECT_EQ(3, owner.GetHandle());
  ASSERT_EQ(0, NEP::GetEMProcAddr(owner, 5, 2301));
  EXPECT_EQ(1, owner.GetHandle());
  ASSERT_EQ(0, NEP::GetEMProcAddrByNEIDAndCmdCode(owner, 5, 31000));
  EXPECT_EQ(2301, owner.GetProcType());
  ASSERT_EQ(0, NEP::GetNEInstList(list));
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(5u, list.front().m_ulDevID);
  EXPECT_EQ(7u, list.front().m_ulNEType);
  EXPECT_EQ(2, list.back().m_owner.GetHandle());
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
  EXPECT_EQ(static_cast<int>(NEP_ERR_NOT_FOUND), NEP::GetEMProcAddr(owner, 4, 2301));
  EXPECT_EQ(static_cast<int>(NEP_ERR_NOT_FOUND), NEP::GetEMProcAddrByNEIDAndCmdCode(owner, 5, 1));

  // Without a centre the call ends after its time-out with a clear code.
  mc.Kill();
  NEP::SetQueryTimeout(1);
  EXPECT_EQ(static_cast<int>(NEP_ERR_TRANSPORT), NEP::GetDevOwner(owner, 5));
  ZetoAppMgr::Destroy();
}

}  // namespace
