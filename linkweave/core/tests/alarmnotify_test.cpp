// The fibre alarm states to the clients: command 11534922 received by a
// client process (process type 3003, started with tolva-launch) over a
// private NATS server, with the fibres read from the fibre table on both back
// ends and their alarm marks.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "AsnCodec.h"
#include "AsnFiberRecord.h"
#include "FiberDBAccess.h"
#include "FiberToClient.h"
#include "SysConfReader.h"
#include "TNFiberAdapter.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"

namespace {

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr uint16_t kSelf = 9471;

bool WaitFor(const std::function<bool()>& done, int ms) {
  for (int i = 0; i < ms / 10 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

SSAlarmInfo Alarm(int fiber, bool acked, bool ended) {
  SSAlarmInfo a;
  a.m_aiNumber[5] = fiber;
  a.m_llAckTime = acked ? 1700000000 : 0;
  a.m_llClearTime = ended ? 1700000100 : 0;
  return a;
}

class FiberAlarmNotify : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    s_nats.reset(new tolva_test::NatsServer(s_dir.Path()));
    ASSERT_TRUE(s_nats->Start());
    const std::string conf = s_nats->WriteDeployFile();
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
    ASSERT_TRUE(InitProcessEnv(kSelf, nullptr, false, 0, nullptr, true));
    const std::string ready = s_dir.File("client.ready");
    s_client.reset(new tolva_test::ChildProcess());
    ASSERT_TRUE(
        s_client->Start({tolva_test::BinaryPath("tolva-launch"), "--name", "fiberclientpeer", "fiberclientpeer"},
                        {"APP_CONF_FILE=" + conf, "APP_ROOT=" + s_dir.Path(),
                         "FIBERCLIENTPEER_PROC=" + std::to_string(FIBER_CLIENT_PROC_TYPE),
                         "FIBERCLIENTPEER_LOG=" + s_dir.File("client.log"), "FIBERCLIENTPEER_READY=" + ready},
                        s_dir.File("client.out")));
    ASSERT_TRUE(WaitFor([&] { return tolva_test::FileExists(ready); }, 20000))
        << tolva_test::ReadFile(s_dir.File("client.out"));
  }
  static void TearDownTestSuite() {
    if (s_client) {
      s_client->Signal(SIGTERM);
      s_client->Wait(10000);
      s_client.reset();
    }
    ZetoAppMgr::Destroy();
    s_nats.reset();
  }

  void SetUp() override {
    auto& b = tolva_test::DbBackend::Get(GetParam(), "InventoryDB");
    if (!b.SkipReason().empty()) {
      if (tolva_test::DbBackend::MustRun()) FAIL() << b.SkipReason();
      GTEST_SKIP() << b.SkipReason();
    }
    // The database of the back end and the NATS server of the suite.
    std::string deploy = tolva_test::ReadFile(b.DeployFile());
    deploy.replace(deploy.find('{'), 1, "{ \"nats\": { \"url\": \"" + s_nats->Url() + "\" }, ");
    const std::string path = s_dir.File("deploy-" + GetParam() + ".json");
    tolva_test::WriteFile(path, deploy);
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(path));
    ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
    dao::CSqlSession s("InventoryDB");
    dao::CExecResult r;
    ASSERT_TRUE(
        s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, "delete from InventoryDB..tFiber", dao::no_param, r).IsOK());
  }

  // The bodies of 11534922 the client has received so far.
  static std::vector<std::string> Received() {
    std::vector<std::string> out;
    for (const std::string& line : tolva_test::SplitLines(tolva_test::ReadFile(s_dir.File("client.log")))) {
      size_t sp = line.find(' ');
      if (sp != std::string::npos && line.substr(0, sp) == std::to_string(FIBER_CMD_ALARM_CHANGE_NOTIFY))
        out.push_back(Unhex(line.substr(sp + 1)));
    }
    return out;
  }

  static tolva_test::TempDir s_dir;
  static std::unique_ptr<tolva_test::NatsServer> s_nats;
  static std::unique_ptr<tolva_test::ChildProcess> s_client;
};
tolva_test::TempDir FiberAlarmNotify::s_dir;
std::unique_ptr<tolva_test::NatsServer> FiberAlarmNotify::s_nats;
std::unique_ptr<tolva_test::ChildProcess> FiberAlarmNotify::s_client;

TEST_P(FiberAlarmNotify, MarksReachTheClients) {
  std::vector<TELinkweave> fibers;
  for (int id : {1, 2, 3}) {
    TELinkweave f;
    f.m_iFiberID = id;
    f.m_strName = "f" + std::to_string(id);
    f.m_strUniqueID = "u" + std::to_string(id);
    f.SetSrcPort(TNCPPortIndex(0, 0x300001, -1, 1, -1, id));
    f.SetSnkPort(TNCPPortIndex(0, 0x300002, -1, 1, -1, id));
    ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
    fibers.push_back(f);
  }
  TELinkweave missing;
  missing.m_iFiberID = 99;  // no row: left out
  fibers.insert(fibers.begin() + 1, missing);
  // Fibre 1: no alarm. Fibre 2: one acknowledged, not ended; Fibre 3: that and
  // one more not acknowledged.
  const std::vector<SSAlarmInfo> alarms{Alarm(2, true, false), Alarm(3, true, false), Alarm(3, false, true),
                                        Alarm(77, false, false)};
  const size_t before = Received().size();
  TNFiberToClient::SendFiberAlmChgNty(fibers, alarms);
  TNFiberToClient::SendFiberAlmChgNty({}, alarms);  // an empty list is still sent
  ASSERT_TRUE(WaitFor([&] { return Received().size() >= before + 2; }, 20000))
      << tolva_test::ReadFile(s_dir.File("client.out"));
  const std::vector<std::string> got = Received();

  asnfiber::AsnFiberList list;
  ASSERT_NE(0, AsnDecode(list, got[before]));
  std::vector<std::tuple<int, int, int>> marks;
  for (const asnfiber::AsnFiber& f : list)
    marks.emplace_back(static_cast<int>(f.id.Value()), static_cast<int>(f.almNotEnd.Value()),
                       static_cast<int>(f.almNotAck.Value()));
  EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{1, 7, 7}, {2, 1, 7}, {3, 1, 1}}), marks);
  EXPECT_EQ("f2", list.At(1)->name.str());

  asnfiber::AsnFiberList empty;
  ASSERT_NE(0, AsnDecode(empty, got[before + 1]));
  EXPECT_EQ(0ul, empty.Count());
}

INSTANTIATE_TEST_SUITE_P(Backends, FiberAlarmNotify, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
