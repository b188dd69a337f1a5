// The module in a service process of type 3022 (tolva-launch with the test
// boot library) next to an inventory process (3023) running the
// physical-location and inventory-data modules, over a private NATS server
// (JetStream), the IR stand-in over HTTPS and the management-centre database
// on SQLite or PostgreSQL. Both processes run from an install root holding the shipped
// files they read (resource texts, command and object-type rows). This test
// process is a client (3003): it sends the commands with a user's token,
// takes the NM broadcasts and subscribes to the NM-deleted event on "MCDB".
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <tuple>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "ModuleMgr.h"
#include "ReliableEventHandler.h"
#include "ReliableEventParam.h"
#include "ReliableEventProxy.h"
#include "SysConfReader.h"
#include "TEVerdanMgr.h"
#include "TEVerdanRecord.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "Verdan.h"
#include "VerdanRestEnv.h"
#include "VerdanSql.h"
#include "ZetoAppMgr.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "asnemsif.h"
#include "asnglobal.h"
#include "asnverdan.h"
#include "qinventorynm.h"
#include "udao.h"

using namespace std::chrono_literals;

namespace {

using vtest::Rows;
using vtest::Sql;

constexpr uint16_t kVerdanProc = 3022, kInventoryProc = 3023;
constexpr uint32_t kCreate = 11534896, kSet = 11534895, kDelete = 103, kQList = 11535621, kBulk = 11535620;
constexpr int64_t kNotAnswered = 0x41032196;  // the resource service did not answer in time

struct StandIn : vtest::RestTest {
  using RestTest::s_cert;
  using RestTest::s_port;
  using RestTest::SetUpTestSuite;
  using RestTest::Sim;
  using RestTest::TearDownTestSuite;
  void TestBody() override {}
};

// What reached this process: broadcasts (code, NM id, name; no name for a
// deletion) and NM-deleted events (id, name).
struct Seen {
  std::mutex mutex;
  std::vector<std::tuple<uint32_t, int64_t, std::string>> ntfs;
  std::vector<std::pair<int64_t, std::string>> deleted;
  void Clear() {
    std::lock_guard<std::mutex> l(mutex);
    ntfs.clear();
    deleted.clear();
  }
  size_t Ntfs(uint32_t code, int64_t id) {
    std::lock_guard<std::mutex> l(mutex);
    size_t n = 0;
    for (const auto& e : ntfs) n += std::get<0>(e) == code && std::get<1>(e) == id ? 1 : 0;
    return n;
  }
  std::string NameOf(uint32_t code, int64_t id) {
    std::lock_guard<std::mutex> l(mutex);
    for (const auto& e : ntfs)
      if (std::get<0>(e) == code && std::get<1>(e) == id) return std::get<2>(e);
    return "";
  }
  size_t Created() {
    std::lock_guard<std::mutex> l(mutex);
    size_t n = 0;
    for (const auto& e : ntfs) n += std::get<0>(e) == TEVerdanMgr::kCreateNtf ? 1 : 0;
    return n;
  }
};
Seen g_seen;

AsnType* NewNmNtf() { return new asnverdan::AsnCreateNMNtfToC(); }
AsnType* NewDelNtf() { return new asnverdan::AsnDelNMNtfToC(); }
void OnNtf(AsnType* req, AsnType*, ZetoGnlTask* task) {
  const uint32_t code = task->GetCurReqMsg()->m_ulCmdCode;
  std::lock_guard<std::mutex> l(g_seen.mutex);
  if (auto* n = dynamic_cast<asnverdan::AsnCreateNMNtfToC*>(req))
    g_seen.ntfs.emplace_back(code, n->asnNMAttr->nmID.Value(), n->asnNMAttr->strName.str());
  else if (auto* d = dynamic_cast<asnverdan::AsnDelNMNtfToC*>(req))
    g_seen.ntfs.emplace_back(code, d->nmID.Value(), "");
}

struct DelEvents : VUDO_util::ReliableEventHandler {
  int ProcessEvent(unsigned long, unsigned long, VUDO_util::ReliableEventParam* p) override {
    qinventorynm::QAsnDelNMRpt r;
    if (p == nullptr || p->GetAsnEvent(r) != 0) return -1;
    std::lock_guard<std::mutex> l(g_seen.mutex);
    g_seen.deleted.emplace_back(r.nmInfo->nmID.Value(), r.nmInfo->name.str());
    return 0;
  }
};

template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = 20000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

struct Proc {
  tolva_test::ChildProcess child;
  std::string log;
  int handle = 0;
  bool Start(const tolva_test::TempDir& dir, uint16_t proc, const std::string& modules, const std::string& tms,
             std::vector<std::string> env) {
    const std::string name = "svc" + std::to_string(proc), ready = dir.File(name + ".ready");
    log = dir.File(name + ".log");
    env.insert(env.end(), {"APP_ROOT=" + dir.Path(), "SVCBOOT_PROC=" + std::to_string(proc),
                           "SVCBOOT_MODULES=" + modules, "PROCESS_NAME=" + name, "SVCBOOT_TMS=" + tms,
                           "SVCBOOT_READY=" + ready, "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()});
    if (!child.Start({tolva_test::BinaryPath("tolva-launch"), "--name", name, "svctestboot"}, env, log)) return false;
    if (!WaitFor([&] { return tolva_test::FileExists(ready) || !child.Running(); }, 15000ms) ||
        !tolva_test::FileExists(ready))
      return false;
    handle = std::atoi(tolva_test::ReadFile(ready).c_str());
    return true;
  }
  std::string Log() const { return tolva_test::ReadFile(log); }
  ~Proc() {
    child.Signal(SIGTERM);
    if (child.Wait(10000) < 0) child.Kill();
  }
};

class ServiceProcess : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() { StandIn::SetUpTestSuite(); }
  static void TearDownTestSuite() { StandIn::TearDownTestSuite(); }
  void SetUp() override {
    ASSERT_TRUE(nats.Start());
    StandIn::Sim("/sim/reset", "{}", HTTP_OPERATION_PUT);
    // The inventory process takes the NM-deleted event from the stream of
    // "MCDB"; its tables are those of its default database.
    const std::string deploy = dir.File("deploy.json");
    const std::string extra = "\"nats\": { \"url\": \"" + nats.Url() + "\" }, \"events\": { \"queueDir\": \"" +
                              dir.File("queue") + "\" }, \"processes\": {\"svc3022\": {\"IR\": {\"ip\": " +
                              "\"127.0.0.1\", \"port\": " + std::to_string(StandIn::s_port) +
                              "}}, \"svc3023\": {\"events\": {\"deliverFrom\": [\"MCDB\"]}}}";
    const std::string why = tolva_test::WriteDbDeployFile(deploy, GetParam(), dir.Path() + "/db", extra);
    if (tolva_test::ServiceMissing(why)) return;
    std::string text = tolva_test::ReadFile(deploy);
    const std::string tolvaDb = "\"defaultDatabase\": \"tolva\"";
    ASSERT_NE(std::string::npos, text.find(tolvaDb));
    tolva_test::WriteFile(deploy,
                          text.replace(text.find(tolvaDb), tolvaDb.size(), "\"defaultDatabase\": \"InventoryDB\""));
    ASSERT_TRUE(tolva_test::InstallPackageFiles(
        dir.Path(), {"common/concordmgr/res/en_US/verdan.res", "rtsp/verdan/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp",
                     "rtsp/verdan/etc/objecttype/en_US/MCDB..tbl_ObjectType.bcp",
                     "rtsp/siteledger/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp"}));
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
    // The tables come with the installation; here from the modules' own
    // statements, whose catalogues they register when they load.
    ASSERT_NE(nullptr, ModuleMgr::Instance()->LoadModuleByName("verdan", 0));
    ASSERT_NE(nullptr, ModuleMgr::Instance()->LoadModuleByName("siteledger", 0));
    ASSERT_EQ(0u, TEVerdanDBAccess::CreateTable());
    for (const char* sql : {"delete from MCDB..tbl_Verdan", "drop view if exists view_phyRelation",
                            "drop table if exists tbl_inventory_site", "drop table if exists tbl_relation_siterack"})
      Sql(sql);
    dao::CSqlSession s;
    ASSERT_TRUE(s.ExecAnySql("SiteledgerTablesDAO::Create__ExecSql", dao::no_param).IsOK());
    Sql("insert into tbl_inventory_site (iSiteId, strSiteName) values (5, 'Hall 5')");
    // Users and the key that signs their tokens exist before the processes start.
    ZetoKeyStore::Instance().SetPath(dir.File("keys/tolva.key"));
    store = ZetoOpenMcdbSecStore();
    ASSERT_NE(nullptr, store);
    ZetoSetSecStore(store.get());
    token = Operator(true, user);
    ASSERT_TRUE(
        inventory.Start(dir, kInventoryProc, "invcore,siteledger,garner", "1:2,243:1", {"APP_CONF_FILE=" + deploy}))
        << inventory.Log();
    ASSERT_TRUE(verdan.Start(dir, kVerdanProc, "verdan", "1:2",
                             {"APP_CONF_FILE=" + deploy, "TOLVA_KEY_FILE=" + dir.File("keys/tolva.key"),
                              "TOLVA_TRUSTED_CA=" + StandIn::s_cert}))
        << verdan.Log();
    ASSERT_TRUE(InitProcessEnv(TEVerdanMgr::kClients, nullptr, false, 0, nullptr, true));
    auto* tm = new ZetoGnlTaskMgr(ZetoAppMgr::Instance(), ZetoGetThrMgr(), 1, 2);
    ASSERT_EQ(1, tm->InitEnv());
    ASSERT_EQ(0, ZetoAppMgr::Instance()->TMInsertTaskMgr(tm, false));
    static const bool registered = [] {
      ZetoTaskCreator* c = ZetoTaskCreator::Instance();
      for (uint32_t code : {TEVerdanMgr::kCreateNtf, TEVerdanMgr::kSetNtf})
        c->RegisterCmd({1, code, &CreateZetoGnlTask, &NewNmNtf, nullptr, 0, &OnNtf});
      c->RegisterCmd({1, TEVerdanMgr::kDelNtf, &CreateZetoGnlTask, &NewDelNtf, nullptr, 0, &OnNtf});
      return true;
    }();
    (void)registered;
    VUDO_util::ReliableEventOption o;
    o.m_bSendOnly = false;
    o.m_bDurable = false;
    ASSERT_EQ(0, VUDO_util::ReliableEventProxy::Instance()->init("MCDB", o, nullptr, 1));
    ASSERT_EQ(0, VUDO_util::ReliableEventProxy::Instance()->subscribe(&events, TEVerdanMgr::kDelNMEvent, 1));
    g_seen.Clear();
  }
  void TearDown() override {
    VUDO_util::ReliableEventProxy::Instance()->unsubscribe(&events);
    VUDO_util::ReliableEventProxy::Instance()->stop();
    ZetoAppMgr::Destroy();
    ZetoSetSecStore(nullptr);
    ZetoKeyStore::Instance().SetPath("");
  }

  // A user with the NM rights (creation, change, deletion, the topology's
  // right of deleting NEs), or without; its token.
  std::string Operator(bool rights, uint32_t& id) {
    static int serial = 0;
    EXPECT_EQ(0, store->AddUser("nmop-" + std::to_string(getpid()) + "-" + std::to_string(++serial), id));
    if (rights) {
      store->AddRight(id, ZetoRight{201, 100, 0, -1});
      store->AddRight(id, ZetoRight{201, 3, 0, -1});
      store->AddRight(id, ZetoRight{31, 2, 0, 103});
    }
    std::string t;
    ZETOsm::IssueToken(id, "10.1.2.3", 3600, t);
    return t;
  }

  // A command to the NM process as the client at 10.1.2.3 sends it: the
  // transport's error code (-1 when no answer came), the answer decoded into
  // rsp.
  int64_t Send(uint32_t code, AsnType& req, const std::string& tok, AsnType& rsp, int timeoutSec = 20) {
    std::string enc;
    if (!AsnEncode(req, enc)) return -1;
    CmdMSG* m = ZetoMakeCmdMsg(enc.data(), enc.size());
    uint8_t* x = m->Bytes();
    x[4] = 10;
    x[5] = 1;
    x[6] = 2;
    x[7] = 3;
    if (!tok.empty()) ZetoMsgSetToken(m, tok);
    m->m_ulCmdCode = code;
    m->m_usDstProcId = kVerdanProc;
    m->m_usDstHandle = static_cast<uint16_t>(verdan.handle);
    m->m_ucDstTmId = 1;
    m->m_ucKind = ZETO_MSG_SYN_REQ;
    CmdMSG* answer = nullptr;
    ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, timeoutSec);
    if (answer == nullptr) return -1;
    const int64_t err = answer->m_ulErrorCode;
    if (!AsnDecode(rsp, reinterpret_cast<const char*>(answer->Body()), static_cast<long>(answer->BodyLen())))
      ADD_FAILURE() << "answer of " << code << " does not decode";
    delete answer;
    return err;
  }
  // A single creation; the answer's code (-1 without one) and the new id.
  int64_t Create(const std::string& name, int32_t ip, const std::string& tok, int64_t& id, int timeoutSec = 20) {
    asnverdan::AsnCreateNMReq q;
    q.iDevTypeID = 1873;
    q.strName = name;
    q.strMemo = "memo";
    q.isVerdan = false;
    q.ipAddress = ip;
    q.strParentSubmapID = "S102";
    q.posX = 10;
    q.posY = 20;
    asnverdan::AsnCreateNMRsp a;
    if (Send(kCreate, q, tok, a, timeoutSec) != 0) return -1;
    id = a.nmID.Value();
    const int64_t rc = a.result->retCode.IsNull() ? 0 : a.result->retCode.get()->Value();
    if (a.result->isSuccess.Value()) return rc;
    return rc != 0 ? rc : -2;
  }
  int64_t Rename(int64_t id, const std::string& name, int32_t ip, int timeoutSec = 20) {
    asnverdan::AsnSetNMAttribReq q;
    q.userID = user;
    q.nmID = id;
    q.strName = name;
    q.strMemo = "memo";
    q.isVerdan = false;
    q.ipAddress = ip;
    asnverdan::AsnSetNMAttribRsp a;
    if (Send(kSet, q, token, a, timeoutSec) != 0) return -1;
    return a.result->retCode.IsNull() ? -2 : a.result->retCode.get()->Value();
  }
  // The NMs created here (this server's own record, NM 1, comes a minute after the start).
  std::vector<std::string> Names() {
    return Rows("select strNMName from MCDB..tbl_Verdan where iNMID >= 4161536 order by iNMID");
  }

  tolva_test::TempDir dir;
  tolva_test::NatsServer nats{dir.Path(), true};
  std::unique_ptr<ZetoSecStore> store;
  uint32_t user = 0;
  std::string token;
  DelEvents events;
  Proc inventory, verdan;
};

// Bulk creation with a room, the NM list with position, submap and the room
// the inventory process keeps, a change and a deletion: each broadcast
// reaches this client, and the deletion's event reaches its subscriber here
// and the inventory process, which takes the NM out of its room.
TEST_P(ServiceProcess, AnNMsLifeReachesTheClientsAndTheInventoryProcess) {
  qinventorynm::QAsnCreateNMReq bq;
  bq.userID = 0;
  qinventorynm::QAsnNMInfo* i = bq.nmInfoList.Append();
  i->name = "nm-far";
  i->type = 1873;
  i->ipAddress = 0x0a000031;
  i->subNet->Set("S102");
  i->posX->Set(7);
  i->posY->Set(8);
  i->room->Set("Hall 5");
  qinventorynm::QAsnCreateNMRsp br;
  ASSERT_EQ(0, Send(kBulk, bq, token, br)) << verdan.Log();
  ASSERT_EQ(0, br.result->result.Value()) << verdan.Log();
  ASSERT_EQ((std::vector<std::string>{"nm-far"}), Names());
  const int64_t id = std::atoll(Rows("select iNMID from MCDB..tbl_Verdan where iNMID >= 4161536").at(0).c_str());
  EXPECT_TRUE(WaitFor([&] { return g_seen.Ntfs(TEVerdanMgr::kCreateNtf, id) == 1; })) << verdan.Log();
  EXPECT_EQ("nm-far", g_seen.NameOf(TEVerdanMgr::kCreateNtf, id));
  // The room import is sent without waiting: it lands in the inventory process's table.
  const std::string relation = "select iSiteId, strSiteName, iRackId, strRackName from tbl_relation_siterack";
  EXPECT_TRUE(WaitFor([&] { return !Rows(relation).empty(); })) << inventory.Log();
  EXPECT_EQ((std::vector<std::string>{"5|Hall 5|" + std::to_string(id) + "|nm-far"}), Rows(relation));

  qinventorynm::QGetAsnNMInfoListReq lq;
  lq.userID = static_cast<int>(user);
  qinventorynm::QGetAsnNMInfoListRsp list;
  ASSERT_EQ(0, Send(kQList, lq, token, list));
  EXPECT_EQ(0, list.result->result.Value());
  ASSERT_FALSE(list.nmInfoList.IsNull());
  ASSERT_EQ(1u, list.nmInfoList.get()->Count());
  const qinventorynm::QAsnNMInfo* e = list.nmInfoList.get()->First();
  EXPECT_EQ("nm-far", e->name.str());
  EXPECT_EQ(7, e->posX.get()->Value());
  EXPECT_EQ(8, e->posY.get()->Value());
  EXPECT_EQ("S102", e->subNet.get()->str());
  ASSERT_FALSE(e->room.IsNull()) << verdan.Log() << inventory.Log();
  EXPECT_EQ("Hall 5", e->room.get()->str());

  EXPECT_EQ(0, Rename(id, "nm-far2", 0x0a000031));
  EXPECT_TRUE(WaitFor([&] { return g_seen.Ntfs(TEVerdanMgr::kSetNtf, id) == 1; }));
  EXPECT_EQ("nm-far2", g_seen.NameOf(TEVerdanMgr::kSetNtf, id));
  EXPECT_EQ((std::vector<std::string>{"nm-far2"}), Names());

  // The deletion needs the NM managed.
  store->AddDevice(user, static_cast<uint32_t>(id));
  AsnDelDevReq d;
  d.iUserID = static_cast<long long>(user);
  d.strDevName = "nm-far2";
  d.iDevID = id;
  AsnTopoRespMsg deleted;
  ASSERT_EQ(0, Send(kDelete, d, token, deleted));
  EXPECT_EQ(0, deleted.iReturnCode.Value()) << verdan.Log();
  EXPECT_TRUE(Names().empty());
  EXPECT_TRUE(WaitFor([&] { return g_seen.Ntfs(TEVerdanMgr::kDelNtf, id) == 1; }));
  EXPECT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> l(g_seen.mutex);
    return g_seen.deleted == std::vector<std::pair<int64_t, std::string>>{{id, "nm-far2"}};
  })) << verdan.Log();
  // The inventory process takes the same event: the NM leaves its room.
  EXPECT_TRUE(WaitFor([&] { return Rows(relation).empty(); })) << inventory.Log();
}

// A creation is made only for a user the token names and the rights allow:
// anything else stores nothing, creates no topology device and tells no
// client.
TEST_P(ServiceProcess, ACreationWithoutAValidUserIsRefused) {
  uint32_t plainUser = 0;
  const std::string plain = Operator(false, plainUser);
  std::string nobody;
  ZETOsm::IssueToken(0, "10.1.2.3", 3600, nobody);
  std::string foreign;  // a user of this store, the token of another address
  ZETOsm::IssueToken(user, "10.9.9.9", 3600, foreign);
  const struct {
    const char* what;
    std::string token;
    int64_t code;  // the answer's code; -2: refused without one
  } cases[] = {
      // This program is a server process: its request without a user
      // token names no user and ends without a code.
      {"no token", "", -2},
      {"a garbled token", "not-a-token", -2},
      {"the token of user 0", nobody, -2},
      {"a token issued for another address", foreign, -2},
      {"a user without the right", plain, 0x42005079},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int64_t id = 0;
    ++n;
    EXPECT_EQ(c.code, Create("nm-refused-" + std::to_string(n), 0x0a000041 + n, c.token, id)) << verdan.Log();
    EXPECT_EQ(0, id);
  }
  // The bulk creation of a user without the right likewise, whichever user
  // its request names.
  for (const std::string* t : {&plain}) {
    SCOPED_TRACE("bulk, a user without the right");
    qinventorynm::QAsnCreateNMReq bq;
    bq.userID = static_cast<int>(user);
    qinventorynm::QAsnNMInfo* i = bq.nmInfoList.Append();
    i->name = "nm-refused-bulk";
    i->type = 1873;
    i->ipAddress = 0x0a000049;
    i->subNet->Set("S102");
    qinventorynm::QAsnCreateNMRsp br;
    ASSERT_EQ(0, Send(kBulk, bq, t != nullptr ? *t : "", br));
    EXPECT_EQ(static_cast<int>(0x42005079), br.result->result.Value()) << verdan.Log();
  }
  int64_t id = 0;
  ASSERT_EQ(0, Create("nm-made", 0x0a000051, token, id)) << verdan.Log();
  EXPECT_TRUE(WaitFor([&] { return g_seen.Ntfs(TEVerdanMgr::kCreateNtf, id) == 1; }));
  EXPECT_EQ((std::vector<std::string>{"nm-made"}), Names());
  EXPECT_EQ(1u, g_seen.Created()) << "only the creation of the user with the right is announced";
  std::vector<std::string> devices;  // of the resource service
  for (const auto& ne : StandIn::Sim("/sim/emf/nes", "", HTTP_OPERATION_GET))
    if (ne.get("name", "").asString().compare(0, 3, "nm-") == 0) devices.push_back(ne["name"].asString());
  EXPECT_EQ((std::vector<std::string>{"nm-made"}), devices);
}

// The resource service answers a device creation within two minutes and a
// change within one: with both held past a minute, the creation is made and
// the change fails, leaving the record and the clients as they were. The
// time-outs are those of the HTTP requests, the same on either back end.
TEST_P(ServiceProcess, TheResourceServiceIsWaitedForTwoMinutesForACreationAndOneForAChange) {
  if (GetParam() != "sqlite") GTEST_SKIP() << "run on one back end";
  int64_t id = 0;
  ASSERT_EQ(0, Create("nm-held", 0x0a000061, token, id)) << verdan.Log();
  for (const char* method : {"POST", "PUT"})
    StandIn::Sim("/sim/delay",
                 std::string("{\"method\": \"") + method + "\", \"path\": \"/rest/resource/v2/nes\", \"ms\": 62000}",
                 HTTP_OPERATION_PUT);
  int64_t newId = 0;
  auto creation = std::async(std::launch::async, [&] { return Create("nm-late", 0x0a000062, token, newId, 150); });
  auto change = std::async(std::launch::async, [&] { return Rename(id, "nm-held2", 0x0a000061, 150); });
  EXPECT_EQ(kNotAnswered, change.get()) << verdan.Log();
  EXPECT_EQ(0, creation.get()) << verdan.Log();
  EXPECT_EQ((std::vector<std::string>{"nm-held", "nm-late"}), Names());
  // The notice goes out asynchronously after the creation is answered.
  EXPECT_TRUE(WaitFor([&] { return g_seen.Ntfs(TEVerdanMgr::kCreateNtf, newId) == 1; }));
  EXPECT_EQ(0u, g_seen.Ntfs(TEVerdanMgr::kSetNtf, id));
}

INSTANTIATE_TEST_SUITE_P(Backends, ServiceProcess, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
