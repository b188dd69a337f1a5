// The create-fibre commands in the inventory process as tolva-launch runs it
// with libstockhost (every module, the fibre module among them), on a private
// NATS server with JetStream and a database of each back end. The test is a
// client process: it sends 11534909 and gathers the packages of the answer,
// and it subscribes to the fibre-created event 0x340007. With a token made by
// tolva-token it sends the command for a user who does not manage every NE.
// Every process of the suite is of one install: one key file.
// A second start of the process reads the fibres back into its cache, and
// under a running database backup every fibre is refused.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "AsnCodec.h"
#include "AsnFiberNeSide.h"
#include "AsnFiberCreate.h"
#include "AsnFiberRecord.h"
#include "BackupNginx.h"
#include "CmdMSG.h"
#include "CreatedEvents.h"
#include "DaoSession.h"
#include "DbTestEnv.h"
#include "FibreCreateRequest.h"
#include "HostInvStore.h"
#include "LinkweaveDbEnv.h"
#include "LinkweavePeers.h"
#include "ReliableEventHandler.h"
#include "ReliableEventParam.h"
#include "ReliableEventProxy.h"
#include "SysConfReader.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "ThisProcess.h"
#include "ZetoAnswerSlot.h"
#include "ZetoAppMgr.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskMgr.h"
#include "asntopo.h"
#include "qinventoryfiber.h"

using namespace std::chrono_literals;

namespace {

using lwtest::Contents;
using lwtest::WaitFor;

constexpr uint16_t kSelf = 9485;
constexpr unsigned long kNeA = 3145729;
constexpr unsigned long kNeB = 3145730;

// Two NEs with a 30-port optical board each.
const char* const kNetwork = R"({
  "neTypes": {
    "adm": { "neType": 21, "typeName": "ADM-64", "domains": [1], "fiberSync": false,
      "boards": [ { "slot": 1, "name": "SL64", "boardType": 101, "domains": [1],
                    "ports": { "count": 30, "kind": 0, "portType": 1, "level": 16, "signalKind": 1, "prefix": "STM" } } ] }
  },
  "nes": [ { "neID": 3145729, "name": "ADM-A", "type": "adm" }, { "neID": 3145730, "name": "ADM-B", "type": "adm" } ]
})";

using lwtest::CreatedEvents;

asnfiber::AsnCreateFibersReq CreateRequest(int first, int count) { return lwtest::CreateRequest(first, count, 1000); }

// The client's task: the packages come to it as answer frames.
class Requester : public ZetoTask {
 public:
  explicit Requester(ZetoTaskMgr* mgr) : ZetoTask(mgr, "Requester") {}
};
Requester* g_requester = nullptr;

// Sends the list command and gathers the packages: the last one's
// totalPackage says how many come.
// With 11534939 the command's own response follows the packages: it is the
// last element.
std::vector<asnfiber::AsnCreateFibersRsp> SendCreate(const asnfiber::AsnCreateFibersReq& req,
                                                     const std::string& token = "", unsigned long code = 11534909) {
  std::string body;
  AsnEncode(req, body, 1 << 24);
  CmdMSG* msg = ZetoMakeCmdMsg(body.data(), body.size());
  msg->m_ulCmdCode = static_cast<uint32_t>(code);
  msg->m_usDstProcId = 3023;
  msg->m_ucDstTmId = 8;
  msg->m_ucKind = ZETO_MSG_SYN_REQ;
  // The terminal the token was issued for.
  const uint8_t terminal[4] = {127, 0, 0, 1};
  std::memcpy(&msg->m_ulEventId, terminal, 4);
  if (!token.empty()) {
    EXPECT_EQ(0, ZetoMsgSetToken(msg, token));
  }
  g_requester->FillCmdMsgHead(msg);
  g_requester->HoldForWait();
  std::vector<asnfiber::AsnCreateFibersRsp> packages;
  if (g_requester->ZetoCmdSendAnsFrameCB(msg) == 0) {
    for (;;) {
      std::unique_ptr<CmdMSG> a(g_requester->ZetoSynRecv(60, static_cast<uint32_t>(code)));
      if (!a) break;
      asnfiber::AsnCreateFibersRsp rsp;
      AsnDecode(rsp, std::string(reinterpret_cast<const char*>(a->Body()), a->BodyLen()));
      packages.push_back(rsp);
      const size_t total = static_cast<size_t>(static_cast<long long>(rsp.totalPackage)) + (code == 11534909 ? 0 : 1);
      if (total <= packages.size()) break;
    }
  }
  g_requester->ReleaseWait();
  return packages;
}

// Command 24 of the topology, sent by this (server) process: its answer,
// iReturnCode -1 without one.
AsnTopoRespMsg SendDelLinkByTopo(const std::vector<std::string>& ids) {
  AsnMapIfDelLinkReq req;
  req.iUserID = 1;
  for (const std::string& id : ids) *req.oLinkSet.Append() = id;
  std::string body;
  AsnEncode(req, body);
  CmdMSG* msg = ZetoMakeCmdMsg(body.data(), body.size());
  msg->m_ulCmdCode = 24;
  msg->m_usDstProcId = 3023;
  msg->m_ucDstTmId = 8;
  msg->m_ucKind = ZETO_MSG_SYN_REQ;
  g_requester->FillCmdMsgHead(msg);
  g_requester->HoldForWait();
  AsnTopoRespMsg rsp;
  rsp.iReturnCode = -1;
  if (g_requester->ZetoCmdSendAnsFrameCB(msg) == 0) {
    std::unique_ptr<CmdMSG> a(g_requester->ZetoSynRecv(60, 24));
    if (a) AsnDecode(rsp, std::string(reinterpret_cast<const char*>(a->Body()), a->BodyLen()));
  }
  g_requester->ReleaseWait();
  return rsp;
}

// The same, sent again while the answer says that an earlier command still
// holds the NEs (that command holds them until it has ended, after its last
// package went out).
std::vector<asnfiber::AsnCreateFibersRsp> SendCreateWhenFree(const asnfiber::AsnCreateFibersReq& req) {
  std::vector<asnfiber::AsnCreateFibersRsp> packages;
  const auto busy = [&packages] {
    if (packages.size() != 1 || packages[0].createResult.size() != 1) return false;
    const asnfiber::AsnCreateFiberRsp& r = *packages[0].createResult.First();
    return r.result->retCode && static_cast<long long>(*r.result->retCode) == 0x42000051;
  };
  EXPECT_TRUE(WaitFor(
      [&] {
        packages = SendCreate(req);
        return !busy();
      },
      30000));
  return packages;
}

long long FibreRows() { return lwtest::CountOf("select count(*) from tFiber"); }

class CreateCommands : public ::testing::TestWithParam<std::string> {
 protected:
  // One NATS server and one client process for both back ends.
  static void SetUpTestSuite() {
    s_natsDir.reset(new tolva_test::TempDir());
    // The install's key file, set before any process starts: children get it
    // as TOLVA_KEY_FILE, and the inventory process and tolva-token are given it.
    ZetoKeyStore::Instance().SetPath(KeyFile());
    ASSERT_EQ(0, ZetoKeyStore::Instance().Init());
    s_nats.reset(new tolva_test::NatsServer(s_natsDir->Path(), true));
    ASSERT_TRUE(s_nats->Start());
    const std::string conf = s_nats->WriteDeployFile();
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
    // The NE manager of both NEs (it answers board queries), and the
    // management centre that names it as their owner.
    tolva_test::WriteFile(s_natsDir->File("nemgr.json"), R"({"boards": [
        {"neID": 3145729, "slot": 1, "shelf": -1, "type": 101, "name": "SL64", "domains": [1]},
        {"neID": 3145730, "slot": 1, "shelf": -1, "type": 101, "name": "SL64", "domains": [1]}]})");
    s_nemgr.reset(new tolva_test::ChildProcess());
    const std::string handle =
        lwtest::StartNemgrPeer(*s_nemgr, *s_natsDir, conf, "nemgr", 2301, s_natsDir->File("nemgr.json"));
    ASSERT_FALSE(handle.empty()) << tolva_test::ReadFile(s_natsDir->File("nemgr.out"));
    tolva_test::WriteFile(s_natsDir->File("tables.json"), R"({"devices": [
        {"devId": 3145729, "neType": 21, "managers": [{"procId": 2301, "handle": )" +
                                                              handle + R"(}]},
        {"devId": 3145730, "neType": 21, "managers": [{"procId": 2301, "handle": )" +
                                                              handle + "}]}]}");
    s_mc.reset(new tolva_test::ChildProcess());
    ASSERT_TRUE(lwtest::StartSimMc(*s_mc, *s_natsDir, conf)) << tolva_test::ReadFile(s_natsDir->File("mc.out"));
    // The NE management service the module asks at start for the idle ONE's
    // boards (slot 2 of NE A lies in it, slot 1 of NE B in ONE 7).
    tolva_test::WriteFile(s_natsDir->File("inventory.json"), R"({"boards": [
        {"neID": 3145729, "slot": 2, "shelf": -1, "type": 101, "one": 4063232},
        {"neID": 3145730, "slot": 1, "shelf": 3, "subSlot": 2, "type": 101, "one": 7}]})");
    s_inventory.reset(new tolva_test::ChildProcess());
    ASSERT_FALSE(lwtest::StartNemgrPeer(*s_inventory, *s_natsDir, conf, "inventory", 178,
                                        s_natsDir->File("inventory.json"), s_natsDir->File("inventory.log"))
                     .empty())
        << tolva_test::ReadFile(s_natsDir->File("inventory.out"));
    ASSERT_TRUE(InitProcessEnv(kSelf, nullptr, false, 0, nullptr, true));
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 8, 2);
    ASSERT_NE(0, mgr->InitEnv());
    app->TMInsertTaskMgr(mgr, false);
    g_requester = new Requester(mgr);
    VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
    ASSERT_EQ(0, proxy->init("InventoryDB", {false, false}, nullptr, 8));
    ASSERT_EQ(0, proxy->subscribe(&s_events, 0x340007, 8));
  }
  static void TearDownTestSuite() {
    VUDO_util::ReliableEventProxy::Instance()->unsubscribe(&s_events, 0x340007);
    lwtest::StopAll({&s_mc, &s_inventory, &s_nemgr});
    ZetoAppMgr::Destroy();
    s_nats.reset();
    ZetoKeyStore::Instance().SetPath("");
    s_natsDir.reset();
  }
  static std::string KeyFile() { return s_natsDir->File("keys/tolva.key"); }

  void SetUp() override {
    s_events.Clear();
    m_root = m_dir.Path() + "/inst/";
    ASSERT_TRUE(tolva_test::InstallPackageTree(m_root));
    ASSERT_TRUE(m_nginx.Start(m_dir));
    for (const char* prefix : {"dm1", "d100"}) {
      const std::string why = tolva_test::WriteDbDeployFile(
          m_dir.File(std::string("deploy-") + prefix + ".json"), GetParam(), m_root + "var/db",
          R"("defaultDatabase": "MCDB", "nats": { "url": ")" + s_nats->Url() +
              R"(" }, "web": { "bind": "127.0.0.1", "port": 0 }, "rest": { "url": ")" + m_nginx.Base(prefix) +
              R"(" })");
      if (tolva_test::ServiceMissing(why)) return;
    }
    m_conf = m_dir.File("deploy-dm1.json");
    std::string output;
    ASSERT_EQ(0, tolva_test::RunToEnd({tolva_test::BinaryPath("tolva-dbinit"), "--conf", m_conf, "--sql",
                                       tolva_test::LibraryDir() + "/sql"},
                                      Env(m_conf), m_dir.File("dbinit.out"), 60000, output))
        << output;
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_conf));
    ASSERT_EQ(0, ns_hostinv::EnsureTables());
    long nes = 0;
    std::string error;
    ASSERT_EQ(0, ns_hostinv::LoadNetworkText(kNetwork, nes, error)) << error;
  }
  void TearDown() override { Stop(); }

  std::vector<std::string> Env(const std::string& conf) const {
    return {"APP_ROOT=" + m_root, "APP_CONF_FILE=" + conf, "_APP_LOG_DIR=" + m_root + "var/log",
            "TOLVA_KEY_FILE=" + KeyFile()};
  }
  void Start(const std::string& conf, const std::string& out) {
    m_out = out;
    m_proc.reset(new tolva_test::ChildProcess());
    ASSERT_TRUE(m_proc->Start({tolva_test::BinaryPath("tolva-launch"), "stockhost"}, Env(conf), out));
    ASSERT_TRUE(
        WaitFor([&] { return Contents(out).find("stockhost: process 3023 running") != std::string::npos; }, 60000))
        << Contents(out);
  }
  void Stop() {
    if (!m_proc) return;
    m_proc->Signal(SIGTERM);
    EXPECT_EQ(255, m_proc->Wait(10000)) << Contents(m_out);  // the inventory process ends its stop with -1
    m_proc.reset();
  }
  int Tool(const std::vector<std::string>& args, std::string& output) {
    static int runs = 0;
    return tolva_test::RunToEnd(args, Env(m_conf), m_dir.File("tool-" + std::to_string(++runs) + ".out"), 60000,
                                output);
  }

  tolva_test::TempDir m_dir;
  std::string m_root, m_conf, m_out;
  static std::unique_ptr<tolva_test::TempDir> s_natsDir;
  static std::unique_ptr<tolva_test::NatsServer> s_nats;
  static std::unique_ptr<tolva_test::ChildProcess> s_mc, s_nemgr, s_inventory;
  static CreatedEvents s_events;
  backuptest::Nginx m_nginx;
  std::unique_ptr<tolva_test::ChildProcess> m_proc;
};

std::unique_ptr<tolva_test::TempDir> CreateCommands::s_natsDir;
std::unique_ptr<tolva_test::NatsServer> CreateCommands::s_nats;
std::unique_ptr<tolva_test::ChildProcess> CreateCommands::s_mc, CreateCommands::s_nemgr, CreateCommands::s_inventory;
CreatedEvents CreateCommands::s_events;

// At each start the module asks the NE management service once for the
// boards of the idle ONE, to fill its table of placeholder ONE ends.
TEST_P(CreateCommands, EachStartAsksTheNeManagementServiceForTheIdleOnesBoards) {
  const std::string log = s_natsDir->File("inventory.log");
  const auto asked = [&log] {
    const std::string text = tolva_test::FileExists(log) ? Contents(log) : std::string();
    size_t n = 0;
    for (size_t at = text.find("oneattrib ones=4063232\n"); at != std::string::npos;
         at = text.find("oneattrib ones=4063232\n", at + 1))
      ++n;
    return n;
  };
  const size_t before = asked();
  Start(m_conf, m_dir.File("stockhost.out"));
  ASSERT_TRUE(WaitFor([&] { return asked() > before; }, 30000)) << Contents(m_out);
  EXPECT_EQ(std::string::npos, Contents(log).find("oneattrib ones=\n")) << "only the idle ONE is asked";
  // The module reads the stand-in's boards: ONE 7's board on shelf 3, the
  // idle ONE's without a shelf.
  asnfiber::AsnGetOneInfoListReq req;
  for (long id : {7L, 4063232L, 9L}) *req.oneIDList.Append() = id;
  asnfiber::AsnGetOneInfoListRsp rsp;
  ASSERT_EQ(0u, lwtest::CallProcess(3023, 11534955, req, rsp, 30)) << Contents(m_out);
  std::vector<std::string> shelves;
  for (const asnfiber::AsnONEAndShelfInfo& one : rsp.oneAndShelfInfoList) {
    std::string text = std::to_string(one.oneID.Value()) + ":";
    if (one.shelfInfoList.get() != nullptr)
      for (const asnfiber::AsnONEShelfInfo& sh : *one.shelfInfoList.get()) text += std::to_string(sh.shelfNEID.Value());
    shelves.push_back(text);
  }
  EXPECT_EQ((std::vector<std::string>{"7:3", "4063232:-1", "9:"}), shelves);
  Stop();
  Start(m_conf, m_dir.File("stockhost2.out"));
  ASSERT_TRUE(WaitFor([&] { return asked() > before + 1; }, 30000)) << Contents(m_out);
  EXPECT_EQ(before + 2, asked());
  EXPECT_EQ(std::string::npos, Contents(m_out).find("GetTNCPIndexLst failed")) << Contents(m_out);
}

TEST_P(CreateCommands, ClientsCreateFibresInPackagesOfTen) {
  Start(m_conf, m_dir.File("stockhost.out"));
  CreatedEvents& events = s_events;

  // 25 fibres: packages of 10, 10 and 5 numbered 2, 3, 3; one event per package.
  const std::vector<asnfiber::AsnCreateFibersRsp> packages = SendCreate(CreateRequest(1, 25));
  ASSERT_EQ(3u, packages.size()) << Contents(m_out);
  const long long totals[3] = {2, 3, 3};
  const size_t sizes[3] = {10, 10, 5};
  int fake = 1001;
  for (size_t p = 0; p < 3; ++p) {
    EXPECT_EQ(totals[p], static_cast<long long>(packages[p].totalPackage)) << p;
    EXPECT_EQ(0, static_cast<long long>(packages[p].errCode)) << p;
    ASSERT_EQ(sizes[p], packages[p].createResult.size()) << p;
    for (const asnfiber::AsnCreateFiberRsp& r : packages[p].createResult) {
      EXPECT_TRUE(r.result->isSuccess.Value()) << fake;
      EXPECT_EQ(fake, static_cast<long long>(r.fakeID));
      EXPECT_GT(static_cast<long long>(r.fiber->id), 0) << fake;
      ++fake;
    }
  }
  EXPECT_EQ(25, FibreRows());
  ASSERT_TRUE(WaitFor([&] { return events.Sizes().size() >= 3; }, 30000));
  EXPECT_EQ((std::vector<int>{10, 10, 5}), events.Sizes());
  // The requested fibres name user 1: a server process's request is made for
  // that user.
  EXPECT_EQ((std::vector<long>{1, 1, 1}), events.Users());

  // The same fibres again: the cache holds them, nothing new is stored.
  events.Clear();
  const std::vector<asnfiber::AsnCreateFibersRsp> again = SendCreateWhenFree(CreateRequest(1, 3));
  ASSERT_EQ(1u, again.size());
  EXPECT_EQ(1, static_cast<long long>(again[0].totalPackage));
  EXPECT_EQ(25, FibreRows());

  // A user who manages only one of the two NEs creates nothing.
  const std::string keys = KeyFile();
  const std::string token = tolva_test::BinaryPath("tolva-token");
  std::string o;
  for (const std::vector<std::string>& a :
       std::vector<std::vector<std::string>>{{"init-keys"},
                                             {"add-user", "planner"},
                                             {"grant", "planner", "-1", "-1", "-1", "-1"},
                                             {"add-device", "planner", std::to_string(kNeA)}}) {
    std::vector<std::string> argv = {token, "--key-file", keys, "--conf", m_conf};
    argv.insert(argv.end(), a.begin(), a.end());
    ASSERT_EQ(0, Tool(argv, o)) << o;
  }
  ASSERT_EQ(0, Tool({token, "--key-file", keys, "--conf", m_conf, "issue", "planner", "--ip", "127.0.0.1"}, o)) << o;
  const std::vector<asnfiber::AsnCreateFibersRsp> refused = SendCreate(CreateRequest(28, 1), o.substr(0, o.find('\n')));
  ASSERT_EQ(1u, refused.size());
  EXPECT_EQ(1, static_cast<long long>(refused[0].totalPackage));
  EXPECT_EQ(0x42005079, static_cast<long long>(refused[0].errCode));
  EXPECT_EQ(0u, refused[0].createResult.size());
  EXPECT_EQ(25, FibreRows());

  // A user's token names the user: the request naming user 1 does not make
  // the fibre-created event that user's.
  for (const std::vector<std::string>& a :
       std::vector<std::vector<std::string>>{{"add-user", "owner", "--id", "77"},
                                             {"grant", "owner", "-1", "-1", "-1", "-1"},
                                             {"add-device", "owner", std::to_string(kNeA)},
                                             {"add-device", "owner", std::to_string(kNeB)}}) {
    std::vector<std::string> argv = {token, "--key-file", keys, "--conf", m_conf};
    argv.insert(argv.end(), a.begin(), a.end());
    ASSERT_EQ(0, Tool(argv, o)) << o;
  }
  ASSERT_EQ(0, Tool({token, "--key-file", keys, "--conf", m_conf, "issue", "owner", "--ip", "127.0.0.1"}, o)) << o;
  events.Clear();
  const std::vector<asnfiber::AsnCreateFibersRsp> owned = SendCreate(CreateRequest(30, 1), o.substr(0, o.find('\n')));
  ASSERT_EQ(1u, owned.size());
  ASSERT_EQ(1u, owned[0].createResult.size());
  EXPECT_TRUE(owned[0].createResult.First()->result->isSuccess.Value());
  ASSERT_TRUE(WaitFor([&] { return !events.Users().empty(); }, 30000));
  EXPECT_EQ((std::vector<long>{77}), events.Users());
  EXPECT_EQ(26, FibreRows());

  // Started again, the module's cache holds the stored fibres: the same
  // fibres are still not stored twice.
  Stop();
  Start(m_conf, m_dir.File("stockhost2.out"));
  // The command with a response: one package, then the response with the
  // last package number and no results.
  const std::vector<asnfiber::AsnCreateFibersRsp> after = SendCreate(CreateRequest(20, 8), "", 11534939);
  ASSERT_EQ(2u, after.size());
  EXPECT_EQ(8u, after[0].createResult.size());
  EXPECT_EQ(1, static_cast<long long>(after[0].totalPackage));
  EXPECT_EQ(0u, after[1].createResult.size());
  EXPECT_EQ(1, static_cast<long long>(after[1].totalPackage));
  EXPECT_EQ(0, static_cast<long long>(after[1].errCode));
  EXPECT_EQ(28, FibreRows());  // fibres 26 and 27 were new
  // Without a backup, the topology's deletion of no links answers 0 with an
  // empty result list.
  const AsnTopoRespMsg none = SendDelLinkByTopo({});
  EXPECT_EQ(0, static_cast<long long>(none.iReturnCode));
  ASSERT_NE(nullptr, none.lstRet.get());
  EXPECT_EQ(0u, none.lstRet.get()->size());

  // While a database backup runs, every fibre is refused with its fake id.
  Stop();
  m_conf = m_dir.File("deploy-d100.json");
  Start(m_conf, m_dir.File("stockhost3.out"));
  const std::vector<asnfiber::AsnCreateFibersRsp> blocked = SendCreate(CreateRequest(29, 2));
  ASSERT_EQ(1u, blocked.size());
  EXPECT_EQ(1, static_cast<long long>(blocked[0].totalPackage));
  ASSERT_EQ(2u, blocked[0].createResult.size());
  EXPECT_EQ(0x47FEE949, static_cast<long long>(*blocked[0].createResult.First()->result->retCode));
  EXPECT_EQ(1029, static_cast<long long>(blocked[0].createResult.First()->fakeID));
  EXPECT_EQ(28, FibreRows());
  // The topology's link deletion is refused as well: the backup's code, no
  // result list, nothing deleted.
  const AsnTopoRespMsg del = SendDelLinkByTopo({});
  EXPECT_EQ(0x47FEE949, static_cast<long long>(del.iReturnCode));
  EXPECT_EQ(nullptr, del.lstRet.get());
  EXPECT_EQ(28, FibreRows());
}

INSTANTIATE_TEST_SUITE_P(Backends, CreateCommands, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
