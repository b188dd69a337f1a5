// The NM record commands run as a client with a token would send them,
// against the IR stand-in over HTTPS and the management-centre database
// (records, users, rights, operation log) on SQLite or PostgreSQL.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "AccessChkAdp.h"
#include "CmdInfoUtil.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "ReliableEventHandler.h"
#include "ReliableEventParam.h"
#include "ReliableEventProxy.h"
#include "TEVerdanProxy.h"
#include "TestServices.h"
#include "UtilTestSecurity.h"
#include "Verdan.h"
#include "VerdanCommands.h"
#include "VerdanRestEnv.h"
#include "VerdanSql.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoErrorCode.h"
#include "ZetoRes.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "asncorvel.h"
#include "asnemsif.h"
#include "asnglobal.h"
#include "asnkolnadalarm.h"
#include "asnverdan.h"
#include "msg_if_verdan.h"
#include "qcommon.h"
#include "qinventorynm.h"
#include "udao.h"

namespace {

using vtest::Rows;
using vtest::Sql;

struct StandIn : vtest::RestTest {
  using RestTest::SetUpTestSuite;
  using RestTest::Sim;
  using RestTest::Lines;
  using RestTest::TearDownTestSuite;
  void TestBody() override {}
};

// The OS-information events (2621641) the set command publishes.
struct OsInfoEvents : VUDO_util::ReliableEventHandler {
  int ProcessEvent(unsigned long, unsigned long, VUDO_util::ReliableEventParam* p) override {
    qinventorynm::QAsnSetOSInfoReq r;
    if (p != nullptr && p->GetAsnEvent(r) == 0) {
      const AsnOcts* ip = r.osInfo->ipAddress.get();
      std::lock_guard<std::mutex> l(m);
      addresses.push_back(ip != nullptr ? std::string(ip->c_str(), ip->length()) : std::string());
      ++count;
    }
    return 0;
  }
  // The address texts of the events received, in order.
  std::vector<std::string> Addresses() {
    std::lock_guard<std::mutex> l(m);
    return addresses;
  }
  std::atomic<int> count{0};
  std::mutex m;
  std::vector<std::string> addresses;
};

tolva_test::TempDir* g_natsDir = nullptr;
tolva_test::NatsServer* g_nats = nullptr;
OsInfoEvents* g_osInfoEvents = nullptr;

class Commands : public ::testing::TestWithParam<std::string> {
 protected:
  // The module's commands registered as its Init registers them: the
  // caller check judges a command by the row of the module serving it.
  static void SetUpTestSuite() {
    StandIn::SetUpTestSuite();
    ZetoTaskCreator::Instance()->RegisterCmdTable(NSTN_verdan::verdan::CommandTable());
    g_natsDir = new tolva_test::TempDir();
    g_nats = new tolva_test::NatsServer(g_natsDir->Path(), true);
    ASSERT_TRUE(g_nats->Start());
  }
  static void TearDownTestSuite() {
    ZetoTaskCreator::Instance()->UnregisterCmdTable(NSTN_verdan::verdan::CommandTable());
    StandIn::TearDownTestSuite();
    delete g_nats;
  }
  // The events of 2621641 received so far, waited for up to 5 s to reach
  // `want`.
  static int OsInfoEventsReceived(int want) {
    for (int i = 0; i < 500 && g_osInfoEvents->count.load() < want; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return g_osInfoEvents->count.load();
  }
  void SetUp() override {
    const std::string root = std::getenv("APP_ROOT");
    ASSERT_TRUE(tolva_test::InstallPackageFiles(
        root, {"common/concordmgr/res/en_US/verdan.res", "rtsp/verdan/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp",
               "rtsp/verdan/etc/objecttype/en_US/MCDB..tbl_ObjectType.bcp",
               // The device access manager serves 103 too, with its own row.
               "rtsp/warden/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp"}));
    const std::string why = tolva_test::WriteDbDeployFile(m_dir.File("deploy.json"), GetParam(), m_dir.Path() + "/db",
                                                          "\"nats\": {\"url\": \"" + g_nats->Url() + "\"}");
    if (tolva_test::ServiceMissing(why)) return;
    ASSERT_TRUE(utiltest::UseDeployment(m_dir.File("deploy.json"), m_dir.File("keys/tolva.key"), m_store));
    ns_mantlekit::ZetoCommonDBUtility::Instance()->SetCmdLoaded(false);
    ZetoResetResMgr();
    ZetoInitResMgr();
    ZetoAddResFileWithAbsolute((root + "/common/concordmgr/res/en_US/verdan.res").c_str());
    ASSERT_EQ(0u, TEVerdanDBAccess::CreateTable());
    Sql("delete from MCDB..tbl_Verdan");
    std::vector<ZetoAuditRecord> a;
    m_store->ReadAudit(100000, a);
    m_audit = a.size();
    StandIn::Sim("/sim/reset", "{}", HTTP_OPERATION_PUT);
    TEVerdanProxyImpl::Instance()->Init("MCDB");
    TEVerdanProxyImpl::Instance()->ReloadAllNM();
    static bool subscribed = [] {
      VUDO_util::ReliableEventOption o;
      o.m_bSendOnly = false;
      o.m_bDurable = false;
      EXPECT_EQ(0, VUDO_util::ReliableEventProxy::Instance()->init("MCDB", o, nullptr, 1));
      g_osInfoEvents = new OsInfoEvents();
      EXPECT_EQ(0, VUDO_util::ReliableEventProxy::Instance()->subscribe(g_osInfoEvents, 2621641, 1));
      return true;
    }();
    (void)subscribed;
  }
  void TearDown() override { utiltest::LeaveDeployment(); }
  // A user with the NM rights (or none); its token.
  std::string Operator(bool right, uint32_t& id) {
    static int serial = 0;
    id = 0;
    EXPECT_EQ(0, m_store->AddUser("nmop-" + std::to_string(getpid()) + "-" + std::to_string(++serial), id));
    if (right) m_store->AddRight(id, ZetoRight{201, 100, 0, -1});
    std::string token;
    ZETOsm::IssueToken(id, "10.1.2.3", 3600, token);
    return token;
  }
  // The retCode of the result of the handler's answer to `req` sent with the
  // token (-1: none set).
  template <class Rsp>
  long long RetCodeOf(void (*handler)(AsnType*, AsnType*, ZetoGnlTask*), uint32_t code, AsnType& req,
                      const std::string& token) {
    Rsp rsp;
    Run(handler, code, req, rsp, token);
    const AsnSingleReturn& r = ResultOf(rsp);
    return r.retCode.IsNull() ? -1LL : static_cast<long long>(r.retCode->Value());
  }
  template <class Rsp>
  static const AsnSingleReturn& ResultOf(const Rsp& rsp) {
    return *rsp.result;
  }
  static const AsnSingleReturn& ResultOf(const asnverdan::AsnGetNMAttributeRsp& rsp) { return *rsp.nmbaseinfo->result; }
  void Run(void (*handler)(AsnType*, AsnType*, ZetoGnlTask*), uint32_t code, AsnType& req, AsnType& rsp,
           const std::string& token) {
    CmdMSG* m = utiltest::MakeClientMsg(code, token);
    delete utiltest::CurrentSlot();
    utiltest::CurrentSlot() = ZetoCloneCmdMsg(m);
    {
      ZetoGnlTask task(nullptr, "ZetoGnlTask");
      task.SetCurrMsg(m);
      handler(&req, &rsp, &task);
      task.SetCurrMsg(nullptr);
    }
    delete m;
  }
  std::vector<ZetoAuditRecord> NewAudit() {
    std::vector<ZetoAuditRecord> a;
    m_store->ReadAudit(100000, a);
    return std::vector<ZetoAuditRecord>(a.begin() + static_cast<long>(std::min(m_audit, a.size())), a.end());
  }
  static asnverdan::AsnCreateNMReq Create(const std::string& name, int32_t ip, bool local = false) {
    asnverdan::AsnCreateNMReq q;
    q.iDevTypeID = 1873;
    q.strName = name;
    q.strMemo = "m";
    q.isVerdan = local;
    q.ipAddress = ip;
    q.strParentSubmapID = "S102";
    q.posX = 70000;
    q.posY = 5;
    return q;
  }
  static long long Code(const AsnSingleReturn& r) { return r.retCode.IsNull() ? -1 : r.retCode.get()->Value(); }

  tolva_test::TempDir m_dir;
  std::unique_ptr<ZetoSecStore> m_store;
  size_t m_audit = 0;
};

TEST_P(Commands, CreateListReadChange) {
  uint32_t user = 0;
  const std::string token = Operator(true, user);
  asnverdan::AsnCreateNMReq q = Create("nm-one", static_cast<int32_t>(0xC0A80101u));  // 192.168.1.1: negative
  asnverdan::AsnCreateNMRsp a;
  Run(&NSTN_verdan::OnCreateNM, 11534896, q, a, token);
  ASSERT_EQ(0, Code(*a.result));
  EXPECT_TRUE(a.result->isSuccess.Value());
  EXPECT_GE(a.nmID.Value(), 0x3f8000);
  EXPECT_EQ((std::vector<std::string>{"nm-one|3232235777"}), Rows("select strNMName, iPAddress from MCDB..tbl_Verdan"));
  // posX 70000 kept to 16 bits.
  bool found = false;
  for (const auto& n : StandIn::Sim("/sim/emf/nodes", "", HTTP_OPERATION_GET))
    if (n["nativeId"].asString() == "OS=" + std::to_string(a.nmID.Value())) {
      found = true;
      EXPECT_EQ(4464, n["posX"].asInt());
    }
  EXPECT_TRUE(found);

  // Conflicts: the code, nmID 0, nothing stored, a log with the code.
  struct Case {
    const char* name;
    int32_t ip;
    long long code;
  } cases[] = {{"nm-one", 0x0a000009, 0x42008246}, {"nm-lo", 0x7f000002, 0}, {"nm-lo2", 0x7f000001, 0x42008248}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    asnverdan::AsnCreateNMReq req = Create(c.name, c.ip);
    asnverdan::AsnCreateNMRsp r;
    Run(&NSTN_verdan::OnCreateNM, 11534896, req, r, token);
    EXPECT_EQ(c.code, Code(*r.result));
    if (c.code != 0) {
      EXPECT_EQ(0, r.nmID.Value());
    }
  }
  const auto audit = NewAudit();
  ASSERT_EQ(4u, audit.size());

  asnverdan::AsnCreateNMReq local = Create("nm-local", 0x0a000010, true);
  asnverdan::AsnCreateNMReq local2 = Create("nm-local2", 0x0a000011, true);
  asnverdan::AsnCreateNMRsp la, lb;
  Run(&NSTN_verdan::OnCreateNM, 11534896, local, la, token);
  Run(&NSTN_verdan::OnCreateNM, 11534896, local2, lb, token);
  EXPECT_EQ(0, Code(*la.result));
  EXPECT_EQ(0x42008247, Code(*lb.result));

  // The list in id order.
  AsnNullReq nq;
  asnverdan::AsnLoadNMAttribRsp list;
  Run(&NSTN_verdan::OnLoadAllNM, 11534894, nq, list, token);
  EXPECT_EQ(0, Code(*list.result));
  ASSERT_EQ(3u, list.nmList.Count());
  EXPECT_EQ("nm-one", std::string(list.nmList.First()->strName.c_str()));
  EXPECT_EQ(static_cast<int32_t>(0xC0A80101u), list.nmList.First()->ipAddress.Value());

  // A read, and a read of a missing id.
  AsnGetNMAttribReq gq;
  gq.id = a.nmID.Value();
  asnverdan::AsnGetNMAttributeRsp g;
  Run(&NSTN_verdan::OnGetNMAttrib, 11534893, gq, g, token);
  EXPECT_EQ(0, Code(*g.nmbaseinfo->result));
  EXPECT_EQ("nm-one", std::string(g.nmbaseinfo->name.c_str()));
  gq.id = 999;
  asnverdan::AsnGetNMAttributeRsp missing;
  Run(&NSTN_verdan::OnGetNMAttrib, 11534893, gq, missing, token);
  EXPECT_EQ(0, Code(*missing.nmbaseinfo->result));
  EXPECT_EQ("", std::string(missing.nmbaseinfo->name.c_str()));
  EXPECT_TRUE(missing.nmexpendInfo.IsNull());

  // A change keeps the stored local flag; the request's flag is not applied.
  asnverdan::AsnSetNMAttribReq sq;
  sq.userID = static_cast<long long>(user);
  sq.nmID = a.nmID.Value();
  sq.strName = "nm-renamed";
  sq.strMemo = "m2";
  sq.isVerdan = true;
  sq.ipAddress = static_cast<int32_t>(0xC0A80101u);
  const int events = g_osInfoEvents->count.load();
  asnverdan::AsnSetNMAttribRsp sa;
  Run(&NSTN_verdan::OnSetNMAttrib, 11534895, sq, sa, token);
  EXPECT_EQ(0, Code(*sa.result));
  EXPECT_EQ((std::vector<std::string>{"nm-renamed|0|m2"}),
            Rows("select strNMName, iIsVerdan, strMemo from MCDB..tbl_Verdan where iNMID = " +
                 std::to_string(a.nmID.Value())));
  EXPECT_EQ(events + 1, OsInfoEventsReceived(events + 1));
  // The same change again stores nothing new and is announced all the same.
  asnverdan::AsnSetNMAttribRsp again;
  Run(&NSTN_verdan::OnSetNMAttrib, 11534895, sq, again, token);
  EXPECT_EQ(0, Code(*again.result));
  EXPECT_EQ(events + 2, OsInfoEventsReceived(events + 2));
  // A change of an id no record has is checked against the others (here the
  // address of nm-renamed), then, without a conflict, answers success and
  // changes nothing.
  sq.nmID = 777;
  sq.strName = "ghost";
  asnverdan::AsnSetNMAttribRsp ghost;
  Run(&NSTN_verdan::OnSetNMAttrib, 11534895, sq, ghost, token);
  EXPECT_EQ(0x42008248, Code(*ghost.result));
  sq.ipAddress = static_cast<int32_t>(0xC0A80177u);
  asnverdan::AsnSetNMAttribRsp ghost2;
  Run(&NSTN_verdan::OnSetNMAttrib, 11534895, sq, ghost2, token);
  EXPECT_EQ(0, Code(*ghost2.result));
  EXPECT_TRUE(Rows("select iNMID from MCDB..tbl_Verdan where iNMID = 777").empty());
  // The refused change announced nothing: once the last change's event is
  // in (events arrive in the order they were published), three came since
  // the first change.
  std::vector<std::string> got;
  for (int i = 0; i < 500; ++i) {
    got = g_osInfoEvents->Addresses();
    if (!got.empty() && got.back() == "192.168.1.119") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(static_cast<size_t>(events + 3), got.size());
  EXPECT_EQ((std::vector<std::string>{"192.168.1.1", "192.168.1.1", "192.168.1.119"}),
            std::vector<std::string>(got.end() - 3, got.end()));
}

// A change whose stored record cannot be read from the table goes on with
// the record the cache holds: the change is checked against the other
// records and answered with that check's code.
TEST_P(Commands, AChangeGoesOnWhenTheTableCannotBeRead) {
  uint32_t user = 0;
  const std::string token = Operator(true, user);
  asnverdan::AsnCreateNMReq qa = Create("nm-first", 0x0a000101);
  asnverdan::AsnCreateNMRsp a;
  Run(&NSTN_verdan::OnCreateNM, 11534896, qa, a, token);
  ASSERT_EQ(0, Code(*a.result));
  asnverdan::AsnCreateNMReq qb = Create("nm-second", 0x0a000102);
  asnverdan::AsnCreateNMRsp b;
  Run(&NSTN_verdan::OnCreateNM, 11534896, qb, b, token);
  ASSERT_EQ(0, Code(*b.result));
  Sql("drop table MCDB..tbl_Verdan");
  asnverdan::AsnSetNMAttribReq sq;
  sq.userID = static_cast<long long>(user);
  sq.nmID = b.nmID.Value();
  sq.strName = "nm-first";
  sq.strMemo = "m";
  sq.ipAddress = 0x0a000102;
  asnverdan::AsnSetNMAttribRsp sa;
  Run(&NSTN_verdan::OnSetNMAttrib, 11534895, sq, sa, token);
  EXPECT_EQ(0x42008246, Code(*sa.result)) << "the name of the other record";
  ASSERT_EQ(0u, TEVerdanDBAccess::CreateTable());
}

// The entry checks: a token that does not verify is traced with the
// handler's text and leaves the response as its factory made it; a user
// without the right gets the right check's code (handlers with a right
// check) and nothing is stored.
TEST_P(Commands, TokenAndRights) {
  uint32_t user = 0;
  const std::string plain = Operator(false, user);
  asnverdan::AsnCreateNMReq create = Create("nm-x", 0x0a000001);
  asnverdan::AsnSetNMAttribReq set;
  set.nmID = 5;
  set.strName = "nm-y";
  AsnNullReq none;
  AsnGetNMAttribReq get;
  get.id = 5;
  using Handler = void (*)(AsnType*, AsnType*, ZetoGnlTask*);
  struct Case {
    const char* trace;
    Handler handler;
    uint32_t code;
    AsnType& req;
    // The retCode of the answer to the token (-1: none set).
    long long (Commands::*answer)(Handler, uint32_t, AsnType&, const std::string&);
    long long rightless;  // 0: a read, served
  };
  const Case cases[] = {
      {"[OnCreateNM] CheckTokenValid failed", &NSTN_verdan::OnCreateNM, 11534896, create,
       &Commands::RetCodeOf<asnverdan::AsnCreateNMRsp>, 1107316857},
      {"[OnSetNMAttrib] CheckTokenValid failed", &NSTN_verdan::OnSetNMAttrib, 11534895, set,
       &Commands::RetCodeOf<asnverdan::AsnSetNMAttribRsp>, 1107316857},
      {"[OnLoadAllNM] CheckTokenUserValid failed", &NSTN_verdan::OnLoadAllNM, 11534894, none,
       &Commands::RetCodeOf<asnverdan::AsnLoadNMAttribRsp>, 1107316857},
      {"[OnGetNMAttrib] CheckTokenValid failed", &NSTN_verdan::OnGetNMAttrib, 11534893, get,
       &Commands::RetCodeOf<asnverdan::AsnGetNMAttributeRsp>, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    const size_t mark = StandIn::Lines().size();
    EXPECT_EQ(-1, (this->*c.answer)(c.handler, c.code, c.req, "not-a-token"));
    const std::vector<std::string> lines = StandIn::Lines();
    bool traced = false;
    for (size_t i = mark; i < lines.size(); ++i) traced = traced || lines[i].find(c.trace) != std::string::npos;
    EXPECT_TRUE(traced);
    if (c.rightless != 0) {
      EXPECT_EQ(c.rightless, (this->*c.answer)(c.handler, c.code, c.req, plain));
    }
  }
  EXPECT_TRUE(Rows("select iNMID from MCDB..tbl_Verdan").empty());
  // A creation without a user in the token (a server process's command) ends
  // silently: not successful, code 0, nothing stored and no operation log.
  const size_t logged = NewAudit().size();
  asnverdan::AsnCreateNMRsp userless;
  Run(&NSTN_verdan::OnCreateNM, 11534896, create, userless, "");
  EXPECT_FALSE(userless.result->isSuccess.Value());
  ASSERT_FALSE(userless.result->retCode.IsNull());
  EXPECT_EQ(0, userless.result->retCode->Value());
  EXPECT_EQ(0, userless.nmID.Value());
  EXPECT_EQ(logged, NewAudit().size());
  EXPECT_TRUE(Rows("select iNMID from MCDB..tbl_Verdan").empty());
  // The result-file list answers the factory's response.
  asncorvel::AsnGetResultFileListReq fq;
  asncorvel::AsnGetResultFileListRsp fa;
  Run(&NSTN_verdan::OnGetResultFileList, 11535442, fq, fa, plain);
  EXPECT_EQ(0u, fa.resultFiltList.Count());
}

TEST_P(Commands, DeletionThroughTheTopologyCommand) {
  uint32_t user = 0, plainUser = 0;
  const std::string token = Operator(true, user), plain = Operator(false, plainUser);
  m_store->AddRight(user, ZetoRight{201, 3, 0, -1});
  m_store->AddRight(user, ZetoRight{31, 2, 0, 103});  // the adapter's "TopoAPP" "Delete_Ne"
  asnverdan::AsnCreateNMReq q = Create("nm-del", 0x0a000021);
  asnverdan::AsnCreateNMRsp a;
  Run(&NSTN_verdan::OnCreateNM, 11534896, q, a, token);
  ASSERT_EQ(0, Code(*a.result));
  m_store->AddDevice(user, static_cast<uint32_t>(a.nmID.Value()));
  m_store->AddDevice(user, 4165631);

  AsnDelDevReq d;
  d.iUserID = static_cast<long long>(user);
  d.strDevName = "nm-del";
  // Refused: the code, the caller check's log of the refusal and the
  // command's own.
  d.iDevID = a.nmID.Value();
  AsnTopoRespMsg refused;
  size_t before = NewAudit().size();
  Run(&NSTN_verdan::OnTopoDeleteEquipment, 103, d, refused, plain);
  EXPECT_EQ(1107316857, refused.iReturnCode.Value());
  auto audit = NewAudit();
  ASSERT_EQ(before + 2, audit.size());
  EXPECT_EQ(1107316857, audit[before].errCode);
  EXPECT_NE(std::string::npos, audit.back().detail.find("Check right failed."));
  EXPECT_EQ(1u, Rows("select iNMID from MCDB..tbl_Verdan").size());

  struct Case {
    long long id;
    long long code;
    size_t rowsAfter;
  } cases[] = {{4165632, 0, 1},
               {-5, 0, 1},
               {4161535, 0, 1},
               {4165631, 3, 1},  // in range, no record: the topology deletion only, refused by the stand-in
               // Deleted, and the NM-deleted event published.
               {a.nmID.Value(), 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    d.iDevID = c.id;
    AsnTopoRespMsg r;
    before = NewAudit().size();
    Run(&NSTN_verdan::OnTopoDeleteEquipment, 103, d, r, token);
    EXPECT_EQ(c.code, r.iReturnCode.Value());
    EXPECT_EQ(c.rowsAfter, Rows("select iNMID from MCDB..tbl_Verdan").size());
    EXPECT_EQ(before + 1, NewAudit().size());
  }
}

// Who may delete an NM with command 103, which the device access manager
// serves too (object 201/332): the module's own row (201/3) with the NM
// managed, and the adapter's right of deleting NEs; each refusal leaves the
// NM in place.
TEST_P(Commands, DeletionNeedsTheModulesRowTheNmAndTheDeleteRight) {
  const ZetoRight appDelete{31, 2, 0, 103}, nmRow{201, 3, 0, 103}, deviceRow{201, 332, 0, 103};
  struct Case {
    const char* who;
    std::vector<ZetoRight> rights;
    bool managesNm;
    bool server;
    long long code;
  };
  const Case cases[] = {
      {"the device commands' row and the delete right", {deviceRow, appDelete}, true, false, 1107316857},
      {"the NM row without the delete right", {nmRow}, true, false, 1107316857},
      {"the NM row and the delete right, not managing the NM", {nmRow, appDelete}, false, false, 1107316857},
      {"the NM row and the delete right, managing the NM", {nmRow, appDelete}, true, false, 0},
      {"both rows and the delete right", {deviceRow, nmRow, appDelete}, true, false, 0},
      // A server process's command carries no token, which the adapter does
      // not grant.
      {"a server process", {}, false, true, 1107316857},
  };
  uint32_t creatorId = 0;
  const std::string creator = Operator(true, creatorId);
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    ++serial;
    asnverdan::AsnCreateNMReq q = Create("nm-t" + std::to_string(serial), 0x0a000030 + serial);
    asnverdan::AsnCreateNMRsp a;
    Run(&NSTN_verdan::OnCreateNM, 11534896, q, a, creator);
    ASSERT_EQ(0, Code(*a.result));
    const uint32_t nm = static_cast<uint32_t>(a.nmID.Value());
    uint32_t id = 0;
    std::string token;
    if (!c.server) {
      token = Operator(false, id);
      for (const ZetoRight& r : c.rights) m_store->AddRight(id, r);
      if (c.managesNm) m_store->AddDevice(id, nm);
    }
    AsnDelDevReq d;
    d.iUserID = static_cast<long long>(id);
    d.strDevName = q.strName;
    d.iDevID = static_cast<long long>(nm);
    AsnTopoRespMsg r;
    Run(&NSTN_verdan::OnTopoDeleteEquipment, 103, d, r, token);
    EXPECT_EQ(c.code, r.iReturnCode.Value());
    EXPECT_EQ(c.code == 1107316857 ? 1u : 0u,
              Rows("select iNMID from MCDB..tbl_Verdan where iNMID = " + std::to_string(nm)).size());
  }
}

// CheckDelRight asks the adapter; no adapter, its exception and an empty
// answer are refusals.
TEST_P(Commands, CheckDelRightAsksTheAdapter) {
  struct Throwing : AccessChkAdp {
    ZETOsm::BooleanSeq* checkAccess(const ZETOsm::SecurityToken&, const ZETOsm::AccessInfoSeq&) override {
      throw std::runtime_error("security service gone");
    }
  } throwing;
  struct Empty : AccessChkAdp {
    ZETOsm::BooleanSeq* checkAccess(const ZETOsm::SecurityToken&, const ZETOsm::AccessInfoSeq&) override {
      return new ZETOsm::BooleanSeq();
    }
  } empty;
  // Records what it was asked and grants it.
  struct Granting : AccessChkAdp {
    ZETOsm::AccessInfoSeq asked;
    std::string token;
    ZETOsm::BooleanSeq* checkAccess(const ZETOsm::SecurityToken& t, const ZETOsm::AccessInfoSeq& infos) override {
      asked = infos;
      token.assign(reinterpret_cast<const char*>(t.get_buffer()), t.length());
      return new ZETOsm::BooleanSeq(infos.size(), true);
    }
  } granting;
  uint32_t id = 0, plainId = 0;
  const std::string deleter = Operator(false, id), plain = Operator(false, plainId);
  m_store->AddRight(id, ZetoRight{31, 2, 0, 103});
  auto check = [&](const std::string& token) {
    delete utiltest::CurrentSlot();
    utiltest::CurrentSlot() = utiltest::MakeClientMsg(103, token);
    return NSTN_verdan::CheckDelRight();
  };
  EXPECT_EQ(0u, check(deleter));
  EXPECT_EQ(1107316857u, check(plain));
  EXPECT_EQ(1107316857u, check(""));
  AccessChkAdpMgr_Ston::instance()->setAccessChkAdp(&granting);
  EXPECT_EQ(0u, check(plain));
  ASSERT_EQ(1u, granting.asked.size());
  EXPECT_EQ(1, granting.asked[0].kind);
  EXPECT_TRUE(granting.asked[0].resource == L"TopoAPP");
  EXPECT_FALSE(granting.asked[0].flag);
  EXPECT_EQ("TopoAPP", granting.asked[0].object);
  EXPECT_TRUE(granting.asked[0].operation == L"Delete_Ne");
  EXPECT_EQ(plain, granting.token);
  for (AccessChkAdp* adp : std::initializer_list<AccessChkAdp*>{&throwing, &empty}) {
    AccessChkAdpMgr_Ston::instance()->setAccessChkAdp(adp);
    EXPECT_EQ(1107316857u, check(deleter));
  }
  AccessChkAdpMgr_Ston::instance()->setAccessChkAdp(nullptr, true);
  EXPECT_EQ(1107316857u, check(deleter));
  AccessChkAdpMgr_Ston::instance()->setAccessChkAdp(nullptr);
}

TEST_P(Commands, ServerInformation) {
  uint32_t user = 0, plainUser = 0;
  const std::string token = Operator(true, user), plain = Operator(false, plainUser);
  ASSERT_EQ(0u, TEVerdanProxyImpl::Instance()->InitVerdanNM());
  auto names = [](const qinventorynm::QAsnOSInfo& os) {
    std::vector<std::string> out;
    if (!os.exAttribList.IsNull())
      for (const auto& p : *os.exAttribList.get()) out.push_back(p.name.c_str());
    return out;
  };
  unsetenv("MGMTSIZE");
  qinventorynm::QAsnGetOSInfoReq gq;
  qinventorynm::QAsnGetOSInfoRsp all;
  Run(&NSTN_verdan::OnQGetOSInfo, 2621488, gq, all, token);
  const qinventorynm::QAsnOSInfo& os = *all.osInfo;
  EXPECT_TRUE(all.result->isSuccess.Value());
  EXPECT_EQ(0, os.emsID.Value());
  EXPECT_EQ("ZPV", std::string(os.name.c_str()));
  EXPECT_EQ("Vornak", std::string(os.vendor.get()->c_str()));
  EXPECT_EQ("127.0.0.1", std::string(os.ipAddress.get()->c_str()));
  EXPECT_EQ("Lundholm", std::string(os.location.get()->c_str()));
  EXPECT_EQ("VORNAK", std::string(os.owner.get()->c_str()));
  EXPECT_TRUE(os.conState.IsNull());
  EXPECT_EQ((std::vector<std::string>{"nmNeCounts", "state", "nmCreateTm", "nmCreatorName"}), names(os));
  setenv("MGMTSIZE", "large", 1);
  qinventorynm::QAsnGetOSInfoRsp sized;
  Run(&NSTN_verdan::OnQGetOSInfo, 2621488, gq, sized, token);
  unsetenv("MGMTSIZE");
  ASSERT_EQ(5u, names(*sized.osInfo).size());
  EXPECT_EQ("nmMaxNE", names(*sized.osInfo)[1]);
  EXPECT_EQ("large", std::string(sized.osInfo->exAttribList.get()->At(1)->value.c_str()));

  qinventorynm::QAsnGetOSInfoReq only;
  only.attrTemplate->ipAddress.GetOrCreate();
  qinventorynm::QAsnGetOSInfoRsp ip;
  Run(&NSTN_verdan::OnQGetOSInfo, 2621488, only, ip, token);
  EXPECT_EQ("ZPV", std::string(ip.osInfo->name.c_str()));
  EXPECT_FALSE(ip.osInfo->ipAddress.IsNull());
  EXPECT_TRUE(ip.osInfo->vendor.IsNull());
  EXPECT_TRUE(ip.osInfo->exAttribList.IsNull());

  // Set: without template nothing is stored, the change is announced; with
  // it the memo is stored and announced.
  const int events = g_osInfoEvents->count.load();
  qinventorynm::QAsnSetOSInfoReq sq;
  sq.osInfo->memo->Set("new memo");
  qcommon::QAsnSingleReturn s1;
  Run(&NSTN_verdan::OnQSetOSInfo, 2621489, sq, s1, token);
  EXPECT_TRUE(s1.isSuccess.Value());
  EXPECT_EQ((std::vector<std::string>{""}), Rows("select strMemo from MCDB..tbl_Verdan where iNMID = 1"));
  EXPECT_EQ(events + 1, OsInfoEventsReceived(events + 1));
  sq.attrTemplate->memo.GetOrCreate();
  qcommon::QAsnSingleReturn s2;
  Run(&NSTN_verdan::OnQSetOSInfo, 2621489, sq, s2, token);
  EXPECT_TRUE(s2.isSuccess.Value());
  EXPECT_EQ((std::vector<std::string>{"new memo"}), Rows("select strMemo from MCDB..tbl_Verdan where iNMID = 1"));
  EXPECT_EQ(events + 2, OsInfoEventsReceived(events + 2));
  qcommon::QAsnSingleReturn s3;
  sq.osInfo->memo->Set("refused");
  Run(&NSTN_verdan::OnQSetOSInfo, 2621489, sq, s3, plain);
  EXPECT_FALSE(s3.isSuccess.Value());
  EXPECT_EQ(1107316857, s3.retCode.get()->Value());
  EXPECT_EQ((std::vector<std::string>{"new memo"}), Rows("select strMemo from MCDB..tbl_Verdan where iNMID = 1"));
}

TEST_P(Commands, NmListAndBulkCreation) {
  uint32_t user = 0;
  const std::string token = Operator(true, user);
  qinventorynm::QGetAsnNMInfoListReq lq;
  qinventorynm::QGetAsnNMInfoListRsp empty;
  Run(&NSTN_verdan::OnQGetNMInfoList, 11535621, lq, empty, token);
  EXPECT_EQ(0, empty.result->result.Value());
  ASSERT_FALSE(empty.nmInfoList.IsNull());
  EXPECT_EQ(0u, empty.nmInfoList.get()->Count());

  qinventorynm::QAsnCreateNMReq none;
  qinventorynm::QAsnCreateNMRsp noneRsp;
  Run(&NSTN_verdan::OnQCreateNM, 11535620, none, noneRsp, token);
  EXPECT_EQ(0, noneRsp.result->result.Value());
  EXPECT_TRUE(noneRsp.result->errList.IsNull());

  qinventorynm::QAsnCreateNMReq q;
  q.userID = 12345;  // not the creator: the token's user is
  auto add = [&q](const char* name, int32_t ip, bool placed) {
    qinventorynm::QAsnNMInfo* i = q.nmInfoList.Append();
    i->name = name;
    i->type = 1873;
    i->ipAddress = ip;
    if (placed) {
      i->subNet->Set("S102");
      i->posX->Set(7);
      i->posY->Set(8);
      i->room->Set("Hall 5");
    }
  };
  add("bulk-a", 0x0a000031, true);
  add("bulk-a", 0x0a000032, true);   // the same name: listed with the conflict
  add("bulk-c", 0x0a000033, false);  // no parent submap: the topology refuses
  qinventorynm::QAsnCreateNMRsp r;
  const size_t audited = NewAudit().size();
  Run(&NSTN_verdan::OnQCreateNM, 11535620, q, r, token);
  EXPECT_EQ(audited, NewAudit().size());  // the bulk creation writes no operation log
  EXPECT_EQ(184549396, r.result->result.Value());
  ASSERT_FALSE(r.result->errList.IsNull());
  ASSERT_EQ(2u, r.result->errList.get()->Count());
  const qcommon::QAsnErrInfo* conflict = r.result->errList.get()->At(0);
  EXPECT_EQ(0, conflict->objID.First()->Value());
  EXPECT_EQ("bulk-a", std::string(conflict->objName.get()->c_str()));
  EXPECT_EQ(static_cast<int>(0x42008246), conflict->errCode.Value());
  const qcommon::QAsnErrInfo* refused = r.result->errList.get()->At(1);
  EXPECT_GE(refused->objID.First()->Value(), 0x3f8000);
  EXPECT_EQ("bulk-c", std::string(refused->objName.get()->c_str()));
  EXPECT_EQ((std::vector<std::string>{"bulk-a"}), Rows("select strNMName from MCDB..tbl_Verdan"));
  char name[256] = {0};
  ZetoCommonDBUtility::ZetoGetUserName(user, name);
  EXPECT_EQ((std::vector<std::string>{std::string(name)}), Rows("select strUserName from MCDB..tbl_Verdan"));

  // A server process's bulk creation names its creator in the request.
  qinventorynm::QAsnCreateNMReq sq;
  sq.userID = static_cast<int>(user);
  qinventorynm::QAsnNMInfo* si = sq.nmInfoList.Append();
  si->name = "bulk-server";
  si->type = 1873;
  si->ipAddress = 0x0a000034;
  si->subNet->Set("S102");
  qinventorynm::QAsnCreateNMRsp sr;
  Run(&NSTN_verdan::OnQCreateNM, 11535620, sq, sr, "");
  EXPECT_EQ(0, sr.result->result.Value());
  EXPECT_EQ((std::vector<std::string>{std::string(name)}),
            Rows("select strUserName from MCDB..tbl_Verdan where strNMName = 'bulk-server'"));
  EXPECT_EQ(audited, NewAudit().size());
  Sql("delete from MCDB..tbl_Verdan where strNMName = 'bulk-server'");
  TEVerdanProxyImpl::Instance()->ReloadAllNM();

  // The list with the topology placement.
  qinventorynm::QGetAsnNMInfoListRsp list;
  Run(&NSTN_verdan::OnQGetNMInfoList, 11535621, lq, list, token);
  ASSERT_FALSE(list.nmInfoList.IsNull());
  ASSERT_EQ(1u, list.nmInfoList.get()->Count());
  const qinventorynm::QAsnNMInfo* e = list.nmInfoList.get()->First();
  EXPECT_EQ("bulk-a", std::string(e->name.c_str()));
  EXPECT_EQ(7, e->posX.get()->Value());
  EXPECT_EQ(8, e->posY.get()->Value());
  EXPECT_EQ("S102", std::string(e->subNet.get()->c_str()));
  EXPECT_FALSE(e->memo.IsNull());
  EXPECT_TRUE(e->room.IsNull());  // no physical-location module here
}

TEST_P(Commands, AlarmSynchronisation) {
  uint32_t user = 0, plainUser = 0;
  const std::string token = Operator(true, user), plain = Operator(false, plainUser);
  asnkolnadalarm::AsnSynNEAlmReq q;
  q.userID = static_cast<long long>(user);
  *q.objList.Append() = 5;
  // Whether a line written since `mark` lines holds the text.
  auto tracedSince = [](size_t mark, const std::string& text) {
    const std::vector<std::string> lines = StandIn::Lines();
    for (size_t i = mark; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return true;
    return false;
  };
  for (uint32_t code : {11534865u, 11538098u}) {
    SCOPED_TRACE(code);
    auto handler = code == 11534865u ? &NSTN_verdan::OnAlarmOfVerdan : &NSTN_verdan::OnQimplAlarmOfVerdan;
    const size_t before = NewAudit().size();
    // A right refused: an empty list, and no trace of the handler's own.
    size_t mark = StandIn::Lines().size();
    asnkolnadalarm::AsnSynNEAlmRetList refused;
    Run(handler, code, q, refused, plain);
    EXPECT_EQ(0u, refused.Count());
    EXPECT_FALSE(tracedSince(mark, "CheckTokenUserValid failed"));
    // A token that does not verify: the checked entry traces the token
    // check's failure.
    mark = StandIn::Lines().size();
    asnkolnadalarm::AsnSynNEAlmRetList noToken;
    Run(handler, code, q, noToken, "not-a-token");
    EXPECT_EQ(0u, noToken.Count());
    EXPECT_EQ(code == 11534865u, tracedSince(mark, "[OnAlarmOfVerdan] CheckTokenUserValid failed"));
    // Refusals are logged by the rights check itself; count the handler's own.
    const size_t afterRefusals = NewAudit().size();
    asnkolnadalarm::AsnSynNEAlmRetList list;
    Run(handler, code, q, list, token);
    EXPECT_EQ(0u, list.Count());  // no alarm rule process here
    const auto audit = NewAudit();
    if (code == 11534865u) {
      ASSERT_EQ(afterRefusals + 1, audit.size());
      // The log carries the forwarding's result, not 0: this process is not
      // on the message transport, so each command's answer is that failure.
      EXPECT_EQ(static_cast<int>(ZETO_ERR_NOT_INIT), audit.back().errCode);
      EXPECT_TRUE(tracedSince(mark, "[SendAlarmReqToRleProcEM]Receive failed(7)"));
      EXPECT_NE(0, audit.back().result);
    } else {
      EXPECT_EQ(afterRefusals, audit.size());
    }
    EXPECT_GE(afterRefusals, before);
  }
}

TEST(VerdanMsg, BulkErrorList) {
  NSTN_verdan::NMCreateResultMap m;
  NSTN_verdan::AddErrInfo(m, 9, "x", 0);
  EXPECT_TRUE(m.empty());
  NSTN_verdan::AddErrInfo(m, 9, "b", 5);
  NSTN_verdan::AddErrInfo(m, 9, "b", 7);
  NSTN_verdan::AddErrInfo(m, 9, "a", 6);
  NSTN_verdan::AddErrInfo(m, 2, "z", 8);
  ASSERT_EQ(3u, m.size());
  qcommon::QAsnErrInfoReturn ret;
  NSTN_verdan::FillErrInfoReturn(m, ret);
  EXPECT_EQ(0xb000014, ret.result.Value());
  ASSERT_EQ(3u, ret.errList.get()->Count());
  EXPECT_EQ("z", std::string(ret.errList.get()->At(0)->objName.get()->c_str()));
  EXPECT_EQ("a", std::string(ret.errList.get()->At(1)->objName.get()->c_str()));
  EXPECT_EQ(5, ret.errList.get()->At(2)->errCode.Value());
  qcommon::QAsnErrInfoReturn none;
  NSTN_verdan::FillErrInfoReturn({}, none);
  EXPECT_EQ(0, none.result.Value());
  EXPECT_TRUE(none.errList.IsNull());
}

INSTANTIATE_TEST_SUITE_P(Backends, Commands, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
