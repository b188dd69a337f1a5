// Fibres created (11534920), deleted (11534921) and their alarm state
// (11534922, from the fibre ids) received by a client process (process type
// 3003, started with tolva-launch) over a private NATS server; the fibres
// are read again from the fibre table on both back ends.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "AsnCodec.h"
#include "AsnFiberCreate.h"
#include "AsnFiberRecord.h"
#include "FiberDBAccess.h"
#include "FiberToClient.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "VUDOTaskContext.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoSecStore.h"

namespace {

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr uint16_t kSelf = 9472;

bool WaitFor(const std::function<bool()>& done, int ms) {
  for (int i = 0; i < ms / 10 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

class ClientNotify : public ::testing::TestWithParam<std::string> {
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

  // The bodies of a command the client has received so far.
  static std::vector<std::string> Received(unsigned long code) {
    std::vector<std::string> out;
    for (const std::string& line : tolva_test::SplitLines(tolva_test::ReadFile(s_dir.File("client.log")))) {
      size_t sp = line.find(' ');
      if (sp != std::string::npos && line.substr(0, sp) == std::to_string(code))
        out.push_back(Unhex(line.substr(sp + 1)));
    }
    return out;
  }
  static std::string WaitNext(unsigned long code, size_t before) {
    EXPECT_TRUE(WaitFor([&] { return Received(code).size() > before; }, 20000))
        << tolva_test::ReadFile(s_dir.File("client.out"));
    auto got = Received(code);
    return got.size() > before ? got[before] : std::string();
  }

  static TELinkweave Stored(int id, const std::string& builder) {
    TELinkweave f;
    f.m_iFiberID = id;
    f.m_strName = "stored" + std::to_string(id);
    f.m_strUniqueID = "u" + std::to_string(id);
    f.m_strBuildUser = builder;
    f.SetSrcPort(TNCPPortIndex(0, 0x300001, -1, 1, -1, static_cast<unsigned long>(id)));
    f.SetSnkPort(TNCPPortIndex(0, 0x300002, -1, 1, -1, static_cast<unsigned long>(id)));
    EXPECT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
    return f;
  }

  static tolva_test::TempDir s_dir;
  static std::unique_ptr<tolva_test::NatsServer> s_nats;
  static std::unique_ptr<tolva_test::ChildProcess> s_client;
};
tolva_test::TempDir ClientNotify::s_dir;
std::unique_ptr<tolva_test::NatsServer> ClientNotify::s_nats;
std::unique_ptr<tolva_test::ChildProcess> ClientNotify::s_client;

TEST_P(ClientNotify, CreatedFibresWithTheBuildersUser) {
  uint32_t carol = 0;
  ZetoSecUser known;
  if (ZetoGetSecStore().FindUser("carol", known) == 0)
    carol = known.userId;
  else
    ASSERT_EQ(0, ZetoGetSecStore().AddUser("carol", carol));
  TELinkweave a = Stored(1, "carol");
  TELinkweave b = Stored(2, "carol");
  // The records handed in are not what is sent: the stored rows are.
  a.m_strName = "changed in memory";
  TELinkweave missing;
  missing.m_iFiberID = 99;

  size_t before = Received(FIBER_CMD_CREATE_NOTIFY).size();
  TNFiberToClient::SendCreateFiberNty({});  // nothing for an empty list
  TNFiberToClient::SendCreateFiberNty({a, missing, b});
  asnfiber::AsnCreateFiberNty nty;
  ASSERT_NE(0, AsnDecode(nty, WaitNext(FIBER_CMD_CREATE_NOTIFY, before)));
  EXPECT_EQ(static_cast<long>(carol), nty.userID.Value());
  std::vector<std::string> names;
  for (const asnfiber::AsnFiber& f : nty.fiberList) names.push_back(f.name.str());
  EXPECT_EQ((std::vector<std::string>{"stored1", "stored2"}), names);

  // An unknown builder: user 0.
  TELinkweave c = Stored(3, "no-such-user");
  before = Received(FIBER_CMD_CREATE_NOTIFY).size();
  TNFiberToClient::SendCreateFiberNty({c});
  asnfiber::AsnCreateFiberNty unknown;
  ASSERT_NE(0, AsnDecode(unknown, WaitNext(FIBER_CMD_CREATE_NOTIFY, before)));
  EXPECT_EQ(0, unknown.userID.Value());
  ASSERT_EQ(1u, unknown.fiberList.Count());
}

TEST_P(ClientNotify, DeletedFibresAndAlarmStates) {
  size_t before = Received(FIBER_CMD_DELETE_NOTIFY).size();
  {
    VUDO_util::TETaskContext ctx(nullptr);
    ctx.SetUserID(42);
    TNFiberToClient::SendDeleteFiberNty({7, 3, 7});
  }
  asnfiber::AsnDeleteFiberNty del;
  ASSERT_NE(0, AsnDecode(del, WaitNext(FIBER_CMD_DELETE_NOTIFY, before)));
  EXPECT_EQ(42, del.userID.Value());
  std::vector<long> ids;
  for (const AsnInt& i : del.idList) ids.push_back(i.Value());
  EXPECT_EQ((std::vector<long>{7, 3, 7}), ids);
  // Outside a context the user is 0; an empty list is still sent.
  before = Received(FIBER_CMD_DELETE_NOTIFY).size();
  TNFiberToClient::SendDeleteFiberNty({});
  asnfiber::AsnDeleteFiberNty empty;
  ASSERT_NE(0, AsnDecode(empty, WaitNext(FIBER_CMD_DELETE_NOTIFY, before)));
  EXPECT_EQ(0, empty.userID.Value());
  EXPECT_EQ(0u, empty.idList.Count());

  Stored(5, "");
  Stored(6, "");
  before = Received(FIBER_CMD_ALARM_CHANGE_NOTIFY).size();
  TNFiberToClient::SendAlmChangeToClient({});  // nothing
  TNFiberToClient::SendAlmChangeToClient({6, 98, 5});
  asnfiber::AsnFiberList list;
  ASSERT_NE(0, AsnDecode(list, WaitNext(FIBER_CMD_ALARM_CHANGE_NOTIFY, before)));
  std::vector<std::tuple<int, int, int>> marks;
  for (const asnfiber::AsnFiber& f : list)
    marks.emplace_back(static_cast<int>(f.id.Value()), static_cast<int>(f.almNotEnd.Value()),
                       static_cast<int>(f.almNotAck.Value()));
  // Fibres without alarm state (7, 7), the one without a row left out.
  std::sort(marks.begin(), marks.end());
  EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{5, 7, 7}, {6, 7, 7}}), marks);
}

INSTANTIATE_TEST_SUITE_P(Backends, ClientNotify, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
