#pragma once
// The suite of the module's client notifications: a client process
// ("fiberclientpeer", logging the commands it receives with their bodies)
// on a private NATS server, this process registered as `Self`, and each test
// on the fibre tables of its back end, emptied.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FiberDBAccess.h"
#include "FiberToClient.h"
#include "LinkweaveDbEnv.h"
#include "LinkweavePeers.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"

namespace lwtest {

template <uint16_t Self>
class ClientPeerSuite : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    s_nats.reset(new tolva_test::NatsServer(s_dir.Path()));
    ASSERT_TRUE(s_nats->Start());
    const std::string conf = s_nats->WriteDeployFile();
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
    ASSERT_TRUE(InitProcessEnv(Self, nullptr, false, 0, nullptr, true));
    s_client.reset(new tolva_test::ChildProcess());
    ASSERT_TRUE(StartClientPeer(*s_client, s_dir, conf, FIBER_CLIENT_PROC_TYPE))
        << tolva_test::ReadFile(s_dir.File("client.out"));
  }
  static void TearDownTestSuite() {
    StopAll({&s_client});
    ZetoAppMgr::Destroy();
    s_nats.reset();
  }

  // The database of the back end and the NATS server of the suite.
  void SetUp() override {
    auto* b = UseBackend(this->GetParam());
    if (b == nullptr) return;
    ASSERT_NO_FATAL_FAILURE(
        LoadDeployWith(*b, NatsEntry(s_nats->Url()), s_dir.File("deploy-" + this->GetParam() + ".json")));
    ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
    dao::CSqlSession s("InventoryDB");
    dao::CExecResult r;
    ASSERT_TRUE(
        s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, "delete from InventoryDB..tFiber", dao::no_param, r).IsOK());
  }

  // The bodies of a command the client has received so far.
  static std::vector<std::string> Received(unsigned long code) { return ClientPeerReceived(s_dir, code); }
  // The next body of the command after the `before` received ones, waited
  // for up to 20 s.
  static std::string WaitNext(unsigned long code, size_t before) {
    EXPECT_TRUE(WaitFor([&] { return Received(code).size() > before; }, 20000))
        << tolva_test::ReadFile(s_dir.File("client.out"));
    auto got = Received(code);
    return got.size() > before ? got[before] : std::string();
  }

  static inline tolva_test::TempDir s_dir;
  static inline std::unique_ptr<tolva_test::NatsServer> s_nats;
  static inline std::unique_ptr<tolva_test::ChildProcess> s_client;
};

}  // namespace lwtest
