// The module in this process (3022 on the local transport, task managers 16
// and 17): registration and start-up, the address commands against the
// resource-pool stand-in of tolva-sim-ir (batches, answers, the pool lock,
// tokens), the pre-allocation resource by curl, the daily expiry and the NE
// and port events. SQLite and PostgreSQL.
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "AddrbrokerTestEnv.h"
#include "AsnCodec.h"
#include "CHttpClient.h"
#include "CHttpRequest.h"
#include "CHttpResponse.h"
#include "CIPOperLockMgr.h"
#include "CIPRangeCfg.h"
#include "CmdMSG.h"
#include "IpAllocCommands.h"
#include "IpAllocErrors.h"
#include "IpAllocModule.h"
#include "IpAllocNumbers.h"
#include "IpAllocRestAgent.h"
#include "IrStandIn.h"
#include "JsonTestSupport.h"
#include "ManualClockDriver.h"
#include "ModuleMgr.h"
#include "ModuleTestSupport.h"
#include "ReliableEventParam.h"
#include "ScriptIpAllocparaIF.h"
#include "TestSupport.h"
#include "VUDOProgress.h"
#include "VUDOScript.h"
#include "VUDOText.h"
#include "ZETOCallChain.h"
#include "ZetoAppMgr.h"
#include "ZetoClock.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoRes.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "ZetoTimerTaskImpl.h"
#include "asnkolnacommon.h"
#include "qcommon.h"
#include "qconcordmgripalloc.h"
#include "qinventoryne.h"
#include "qinvinterfacemodel.h"
#include "qinvinterfaceop.h"
#include "qinvipcommonmodel.h"
#include "qinvipcommonop.h"

using namespace qconcordmgripalloc;

namespace {

// tolva-sim-ir as the IR services, for the whole test program.
using Ir = addrbroker_test::Ir;

// Built on first use, so a run of tests that do not need it starts no simulator. The constructor
// also sets APP_CONF_FILE and PROCESS_NAME, which is why SetUp asks for it before the module
// starts. The static's destructor stops the child when the program ends.
Ir& TheIr() {
  static Ir ir("abcmd");
  return ir;
}

// Chosen once for the program: Extra() writes the port into the deployment of each test and Curl()
// calls it, while the module is started a single time and so needs the same port throughout.
int WebPort() {
  static int port = tolva_test::FreePort();
  return port;
}

using addrbroker_test::ClockDriver;

// Opened anew by each SetUp and handed to the process as a raw pointer through ZetoSetSecStore.
// The registration has to be cleared before this owner lets the store go, or the module would keep
// a dangling pointer between tests.
std::unique_ptr<ZetoSecStore> g_store;

// The process with its two task managers and the module initialised (once).
int StartModule() {
  // The lambda runs once and its result is kept: -2 when the process does not start, -4 when no
  // module of that name is registered, otherwise what Init() gave. After a failed start the later
  // tests fail in SetUp with the same code; no second start is tried.
  static int rc = [] {
    if (!tolva_test::StartProcess(3022, {{16, 4}, {17, 4}})) return -2;
    ModuleObject* m = ModuleMgr::Instance()->FindModule("addrbroker");
    return m == nullptr ? -4 : m->Init();
  }();
  return rc;
}

// The answers to one command, up to the last package (or `upTo` packages).
std::vector<std::unique_ptr<CmdMSG>> Send(uint32_t code, const AsnType& body, const std::string& token,
                                          size_t upTo = SIZE_MAX) {
  std::string bytes;
  AsnEncode(body, bytes, 1 << 24);
  CmdMSG* m = tolva_test::NewRequestToSelf(code, bytes, 60);
  // Without a token the command passes as one of a server process, not of a client. Tests that are
  // not about rights leave the token out and may then name NEs that no user manages.
  if (!token.empty()) tolva_test::SetClientToken(m, token);
  return tolva_test::SendForAnswers(m, 60000, upTo);
}

// The one answer decoded; its error code into *err when given.
bool Call(uint32_t code, const AsnType& req, AsnType& rsp, const std::string& token = "", uint32_t* err = nullptr) {
  auto answers = Send(code, req, token);
  // Two packages count as a failure just like none, so a command that unexpectedly splits its
  // answer is noticed here. Tests that want several answers, or want to stop after the first, use
  // Send() directly.
  if (answers.size() != 1) return false;
  if (err != nullptr) *err = ZetoMsgGetErrorCode(answers[0].get());
  // An answer without a body tells its outcome in the message's error code alone. It counts as a
  // success when the caller asked for that code; otherwise the call fails, since rsp was not
  // filled and the test would go on to read default values.
  if (answers[0]->BodyLen() == 0) return err != nullptr;
  return AsnDecode(rsp, reinterpret_cast<const char*>(answers[0]->Body()), static_cast<long>(answers[0]->BodyLen())) !=
         0;
}

std::string Ip(const AsnInt& v) { return VUDO_util::TEIP2Str(Ipv4Of(v)); }

// The call-chain reports of one handler since the last ClearChain: the
// error code and the description of each, in order.
using Chain = std::vector<std::pair<long long, std::string>>;
// Each report is a JSON array of key and value pairs. They are put into a map, so the order of the
// pairs does not matter, and text that is no such array is passed over. The status is checked
// before the method name filters, so a report of another handler with a wrong status fails the
// test too.
Chain Chained(const std::string& method) {
  Chain out;
  for (const std::string& a : ZETOcommon::ZETOCallChainInstMgr::Instance("MRB")->Received()) {
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string errs;
    std::istringstream in(a);
    if (!Json::parseFromStream(b, in, &v, &errs) || !v.isArray()) continue;
    std::map<std::string, std::string> kv;
    for (const Json::Value& e : v) kv[e["key"].asString()] = e["value"].asString();
    EXPECT_EQ("4", kv["opsStatus"]) << a;
    if (kv["methodName"] == method) out.emplace_back(std::atoll(kv["errCode"].c_str()), kv["errDesc"]);
  }
  return out;
}
// The reports gather in one process-wide instance across commands and tests, so a test empties it
// right before the command whose reports it wants to see.
void ClearChain() { ZETOcommon::ZETOCallChainInstMgr::Instance("MRB")->ClearReceived(); }
// Reports carry the code as a signed 32-bit number. 0x42008121 stays 1107329313, while a code with
// its top bit set turns negative, as 0xFFFFFFFF becomes -1; the comparison has to use the same
// form.
long long Signed(uint32_t code) { return static_cast<int32_t>(code); }

// Joins the long-lived parts of the program (simulator, module, web port) with the parts that
// belong to one test: database, key file, security store and pools. The module is not restarted
// between tests, so what a test leaves in it or in the environment is seen by the next one unless
// SetUp or TearDown puts it back.
class Commands : public abtest::DbTest {
 protected:
  std::string Extra() const override {
    return R"("defaultDatabase": "MCDB", "web": {"bind": "127.0.0.1", "port": )" + std::to_string(WebPort()) + "}";
  }
  void SetUp() override {
    // Checked before the database is set up, so a simulator that did not start shows its own log
    // here and not as a connection error in some later command.
    ASSERT_TRUE(TheIr().ok) << tolva_test::ReadFile(TheIr().dir.File("ir.out"));
    abtest::DbTest::SetUp();
    // An ASSERT in the base SetUp ends that function alone and control comes back here. Without
    // this test the security store would be opened on a database that failed or was skipped.
    if (HasFatalFailure() || IsSkipped()) return;
    // The shipped package tree: the command table the rights are checked by.
    setenv("APP_ROOT", (tolva_test::SourceDir() + "/package").c_str(), 0);
    // The key file lies in this test's own directory, so no test depends on a key that another one
    // left behind. The path is set before the first token of the test is issued.
    ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
    g_store = ZetoOpenMcdbSecStore();
    ASSERT_NE(nullptr, g_store);
    ZetoSetSecStore(g_store.get());
    // The first test to get here starts the module, with the deployment, the database and the
    // security store already in place. Later tests read the kept result of that start.
    ASSERT_EQ(0, StartModule());
    ZetoAddResFileWithAbsolute(
        (tolva_test::SourceDir() + "/package/common/concordmgr/res/en_US/addrbroker.res").c_str());
    // The simulator is shared, so the reset drops the request log, the held addresses and any
    // fault of the test before. It drops the pools as well: a test that resets again has to put
    // its pools again before it allocates.
    TheIr().Call("/sim/reset", "{}", HTTP_OPERATION_PUT);
    Pools(R"([{"id": "L", "type": "LINKIP", "start": "10.0.0.0", "end": "10.0.0.255"},
              {"id": "R", "type": "LSRID", "start": "20.0.0.1", "end": "20.0.0.200", "subnets": ["3", "77"]}])");
  }
  void TearDown() override {
    // The registration goes first, then the store, then the database the store was opened on. In
    // another order a task still at work could reach a store that is gone.
    ZetoSetSecStore(nullptr);
    g_store.reset();
    ZetoKeyStore::Instance().SetPath("");
    abtest::DbTest::TearDown();
  }
  void Pools(const std::string& json) { TheIr().Call("/sim/resourcepool/pools", json, HTTP_OPERATION_PUT); }
  // Sets how the resource-pool service misbehaves. "down" lasts until it is cleared or the
  // simulator is reset, "downonce" hits a single request, "code:105" makes the service answer with
  // that code, and "errorsjunk" puts elements that are no objects among the errors. The IP pool
  // service has a fault setting of its own, which this one does not touch.
  void Fault(const std::string& mode) {
    TheIr().Call("/sim/resourcepool/fault", R"({"mode": ")" + mode + R"("})", HTTP_OPERATION_PUT);
  }
  // The requests in order of arrival, each with its method and body. Requests that a fault left
  // unanswered are in the log too, which lets the tests count attempts and not just successes.
  Json::Value Requests() { return TheIr().Call("/sim/resourcepool/requests", "", HTTP_OPERATION_GET); }
  Json::Value Held() { return TheIr().Call("/sim/resourcepool/held", "", HTTP_OPERATION_GET); }
  std::string Token(uint32_t* userId = nullptr) {
    static int serial = 0;
    uint32_t id = 0;
    // Process id and serial make the name new on each call, so each token belongs to a user of its
    // own. That user starts without rights and without NEs: the token verifies, but a check for a
    // right fails.
    EXPECT_EQ(0, g_store->AddUser("ab-" + std::to_string(getpid()) + "-" + std::to_string(++serial), id));
    if (userId != nullptr) *userId = id;
    std::string token;
    EXPECT_EQ(0, ZETOsm::IssueToken(id, "10.1.2.3", 3600, token));
    return token;
  }
  // A token of a user who holds every right and manages the NEs the pool
  // commands here name.
  std::string Granted() {
    uint32_t id = 0;
    const std::string token = Token(&id);
    EXPECT_EQ(0, g_store->AddRight(id, ZetoRight{-1, -1, -1, -1}));
    // The right to a command and the management of an NE are checked apart, so holding all rights
    // is not enough. A test that uses this token with another NE has to add it to this list, or
    // the command is refused before anything is sent.
    for (uint32_t ne : {1u, 2u, 3u, 4u, 9u, 12u}) EXPECT_EQ(0, g_store->AddDevice(id, ne));
    return token;
  }
  // Gives the HTTP status and puts the body into answer. The request goes through the module's
  // real web server, so refusals made ahead of the resource's own code are covered as well.
  int Curl(const std::string& method, const std::string& body, std::string& answer,
           const std::vector<std::string>& headers) {
    return tolva_test::CurlExchange(m_dir, method, "http://127.0.0.1:" + std::to_string(WebPort()) + kIpPreAllocPath,
                                    body, headers, answer, 60000);
  }
  // Gives the appended link back so that the caller can add NE ids to its ends. An empty dst makes
  // a link without a destination end; the ids are left unset, and the FDN alone then says which NE
  // a port is on.
  static QAsnPortAllocIP* Link(QAsnGetPortIpReq& req, const std::string& src, const std::string& dst) {
    QAsnPortAllocIP* l = req.olstPortIp.Append();
    l->srcPortIndex->strFDN = src;
    l->dstPortIndex->strFDN = dst;
    return l;
  }
  static void Item(QAsnOccupyIPReq& req, const std::string& fdn, const std::string& ip) {
    QAsnPortIpInfo* i = req.olstOccuIP.Append();
    i->portIndex->strFDN = fdn;
    uint32_t v = 0;
    VUDO_util::TEStr2Ip(ip, v);
    SetIpv4(i->portIp, v);
  }
};

// Uses no fixture, so it needs neither database nor simulator: the commands have to be registered
// by loading the module. Two of the codes, 11537933 and 11537907, belong to task manager 17 and
// the rest to 16. ASSERT_NO_FATAL_FAILURE is needed because an ASSERT inside the helper would end
// the helper alone.
TEST(AddrbrokerLoad, SixteenCodesOnTheirTaskManagersWithMarkers) {
  const std::pair<uint32_t, unsigned> codes[] = {{11536368, 16}, {11545840, 16}, {11536371, 16}, {11537212, 16},
                                                 {11537564, 16}, {11537933, 17}, {11537907, 17}, {11535569, 16},
                                                 {11535570, 16}, {11535062, 16}, {11545934, 16}, {11535411, 16},
                                                 {11535412, 16}, {11535432, 16}, {11545996, 16}, {11545997, 16}};
  for (auto [code, tm] : codes) ASSERT_NO_FATAL_FAILURE(tolva_test::ExpectCommandWithMarker(code, tm));
  ZetoTaskCreator::Record sync;
  ASSERT_TRUE(ZetoTaskCreator::Instance()->Find(11537212, sync));
  // This command has no function that creates its answer, because its handler sends the answer
  // frames itself; the test of the failed synchronisation below reads such a frame.
  EXPECT_EQ(nullptr, sync.entry.m_pfnCreateRsp);
  ModuleObject* m = ModuleMgr::Instance()->FindModule("addrbroker");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(180, m->GetModuleID());
}

TEST_P(Commands, StartUpMakesTheStaticTasksAndTheDailyTimer) {
  ZetoTaskMgr* tm = ZetoAppMgr::Instance()->FindTaskMgrByID(16);
  ASSERT_NE(nullptr, tm);
  // The timer reaches a task by the number of its task manager and its id, so the ids 1 and 2 have
  // to stay with these classes. The dynamic_cast gives null when another kind of task sits under
  // the id.
  auto* expiry = dynamic_cast<CIpAllocTimeMgr*>(tm->FindTaskByID(1));
  auto* fix = dynamic_cast<IpAllocFixTimerTask*>(tm->FindTaskByID(2));
  ASSERT_NE(nullptr, expiry);
  ASSERT_NE(nullptr, fix);
  EXPECT_EQ("addrbroker", expiry->GetTaskName());
  EXPECT_EQ("FixTimer", fix->GetTaskName());
  ASSERT_GT(g_TimerID, 0);
  // Defaults: every day at 02:30:30 local time until 2038-01-01.
  const time_t next = ZetoTimerTaskImpl::Instance()->NextFiring(g_TimerID);
  struct tm local = {};
  localtime_r(&next, &local);
  EXPECT_EQ(2, local.tm_hour);
  EXPECT_EQ(30, local.tm_min);
  EXPECT_EQ(30, local.tm_sec);
  // The next firing lies within a day whatever the time of the run: started at 01:30:30 it is one
  // hour away, started at 03:30:30 it is twenty-three hours away.
  EXPECT_GT(next, time(nullptr));
  EXPECT_LE(next, time(nullptr) + 86400);
}

TEST_P(Commands, LinksGoOutInBatchesOfTenAndEveryLinkIsAnsweredOnce) {
  const std::string token = Granted();
  QAsnGetPortIpReq req;
  // Eleven links are one more than a batch holds. The last one has no destination end, so the
  // expected number of addresses is 10 x 2 + 1 = 21.
  for (int i = 0; i < 11; ++i)
    Link(req, "NE=1,SH=1,SL=" + std::to_string(i) + ",PP=1",
         i == 10 ? "" : "NE=2,SH=1,SL=" + std::to_string(i) + ",PP=1");
  QAsnGetPortIpRsp rsp;
  ASSERT_TRUE(Call(11536368, req, rsp, token));
  EXPECT_EQ(0, rsp.result.Value());
  ASSERT_EQ(11u, rsp.olstPortIpInfo.Count());
  std::set<std::string> addresses;
  for (const QAsnPortAllocIpInfo& e : rsp.olstPortIpInfo) {
    addresses.insert(Ip(e.srcPortAllocIp->portIp));
    // The missing end has no address to count. Since the addresses go into a set, the size 21 also
    // shows that no address was given to two ports.
    if (!AsnOcts2String(e.dstPortAllocIp->portIndex->strFDN).empty()) addresses.insert(Ip(e.dstPortAllocIp->portIp));
  }
  EXPECT_EQ(21u, addresses.size());
  const Json::Value log = Requests();
  ASSERT_EQ(2u, log.size());
  EXPECT_EQ(10u, log[0]["body"]["allocateObjs"].size());
  ASSERT_EQ(1u, log[1]["body"]["allocateObjs"].size());
  EXPECT_TRUE(log[1]["body"]["allocateObjs"][0][1].isNull());  // the link without a destination end

  // A first batch that gets no answer is kept: it goes out again with the
  // eleventh link, eleven in one request, and every link is answered once.
  TheIr().Call("/sim/reset", "{}", HTTP_OPERATION_PUT);
  Pools(R"([{"id": "L", "type": "LINKIP", "start": "10.0.0.0", "end": "10.0.0.255"}])");
  Fault("downonce");
  QAsnGetPortIpRsp again;
  ASSERT_TRUE(Call(11536368, req, again, token));
  EXPECT_EQ(0, again.result.Value());
  ASSERT_EQ(11u, again.olstPortIpInfo.Count());
  std::set<std::string> srcFdns;
  for (const QAsnPortAllocIpInfo& e : again.olstPortIpInfo) {
    EXPECT_EQ(0, e.srcPortAllocIp->allocErrCode.Value());
    srcFdns.insert(AsnOcts2String(e.srcPortAllocIp->portIndex->strFDN));
  }
  EXPECT_EQ(11u, srcFdns.size());
  const Json::Value resent = Requests();
  ASSERT_EQ(2u, resent.size());
  EXPECT_EQ(10u, resent[0]["body"]["allocateObjs"].size());
  EXPECT_EQ(11u, resent[1]["body"]["allocateObjs"].size());
  // The first ten links were sent twice, yet 21 addresses are held as in the plain run (10 x 2 +
  // 1): the repetition takes no second address for a port.
  EXPECT_EQ(21u, Held().size());
}

// A batch that keeps failing is sent once more after the last link; the
// request answers the failure and no link.
TEST_P(Commands, ALinkBatchThatKeepsFailingAnswersTheFailure) {
  const std::string token = Granted();
  QAsnGetPortIpReq req;
  // Three links do not fill a batch of ten, so nothing is sent while the links are gathered. The
  // one posting comes after the last link.
  for (int i = 0; i < 3; ++i)
    Link(req, "NE=1,SH=1,SL=" + std::to_string(i) + ",PP=1", "NE=2,SH=1,SL=" + std::to_string(i) + ",PP=1");
  Fault("down");
  QAsnGetPortIpRsp rsp;
  ASSERT_TRUE(Call(11536368, req, rsp, token));
  EXPECT_EQ(503, rsp.result.Value());
  EXPECT_EQ(0u, rsp.olstPortIpInfo.Count());
  EXPECT_TRUE(Logged("AllocatePortIP failed, ret:503"));
  // A single request: after the posting that follows the last link there is no further attempt
  // within the command. The caller gets 503 and has to ask again itself.
  EXPECT_EQ(1u, Requests().size());
  Fault("");
}

TEST_P(Commands, ServiceErrorsAreTranslated) {
  Fault("code:105");
  QAsnGetPortIpReq req;
  Link(req, "NE=1,SH=1,SL=1,PP=1", "NE=2,SH=1,SL=1,PP=1");
  QAsnGetPortIpRsp rsp;
  ASSERT_TRUE(Call(11536368, req, rsp));
  // The service's 105 becomes the module's own code, both as the result and at the end of the
  // link. The link itself stays in the answer, unlike in the case where the service does not
  // answer at all.
  EXPECT_EQ(0x4200502A, static_cast<uint32_t>(rsp.result.Value()));
  ASSERT_EQ(1u, rsp.olstPortIpInfo.Count());
  EXPECT_EQ(0x4200502A, static_cast<uint32_t>(rsp.olstPortIpInfo.begin()->dstPortAllocIp->allocErrCode.Value()));
  // An unknown code gives -1 and a line.
  Fault("code:103");
  QAsnGetPortIpRsp unknown;
  ASSERT_TRUE(Call(11536368, req, unknown));
  EXPECT_EQ(-1, unknown.result.Value());
  EXPECT_TRUE(Logged("IpAllocRestAgent::GetErrorCode have new type error code:103"));
}

TEST_P(Commands, LsrIdsPerNeWithTheNeNumber) {
  QAsnGetPortIpInfoReq req;
  // The request names the NEs by FDN alone and the answer carries the number taken from it: "NE=5"
  // comes back with neID 5. The addresses are the first ones of pool R.
  for (int ne : {5, 6}) req.olstPortIp.Append()->strFDN = "NE=" + std::to_string(ne);
  QAsnGetPortIpInfoRsp rsp;
  ASSERT_TRUE(Call(11545840, req, rsp));
  EXPECT_EQ(0, rsp.result->result.Value());
  ASSERT_EQ(2u, rsp.olstPortIpInfo.Count());
  EXPECT_EQ("20.0.0.1", Ip(rsp.olstPortIpInfo.begin()->portIp));
  EXPECT_EQ(5, rsp.olstPortIpInfo.begin()->portIndex->neID.Value());
  // Every answer is traced with the URL and the request body.
  bool traced = false;
  // Prefix and URL have to be in the same line, so the answer can be matched to the request that
  // caused it. The flag stays true once one line fits.
  for (const std::string& line : Lines())
    traced = traced || (line.rfind("HttpMsgHandler::Send strRspBody: [{", 0) == 0 &&
                        line.find("/rest/resourcepool/v1/ipv4allocate/action/allocate, Body: {") != std::string::npos);
  EXPECT_TRUE(traced);
  // Asked again, each NE keeps its LSR ID.
  QAsnGetPortIpInfoRsp again;
  ASSERT_TRUE(Call(11545840, req, again));
  EXPECT_EQ("20.0.0.1", Ip(again.olstPortIpInfo.begin()->portIp));
  EXPECT_EQ(2u, Held().size());
}

TEST_P(Commands, ReleasesGoOutAsHundredsAndEveryFailureIsListed) {
  QAsnReleasePortIpReq req;
  // Entry 0 is a port and all the others are NEs. The batches are the entries 0 to 99, 100 to 199
  // and 200 to 249, so the first batch is typed by a port and the second by NE=100. That is why
  // entry 99, an NE by its FDN, still goes out as LINKIP.
  for (int i = 0; i < 250; ++i) {
    QAsnPortIpInfo* p = req.olstPortIp.Append();
    p->portIndex->strFDN = i == 0 ? "NE=1,PP=1" : "NE=" + std::to_string(i);
    SetIpv4(p->portIp, 0x0A000001u + static_cast<uint32_t>(i));
  }
  qcommon::QAsnErrInfoReturn rsp;
  ASSERT_TRUE(Call(11536371, req, rsp));
  const Json::Value log = Requests();
  ASSERT_EQ(3u, log.size());
  EXPECT_EQ(100u, log[0]["body"]["ipInfos"].size());
  EXPECT_EQ(100u, log[1]["body"]["ipInfos"].size());
  EXPECT_EQ(50u, log[2]["body"]["ipInfos"].size());
  // No type: the first entry's FDN names the type of its whole batch.
  EXPECT_EQ("LINKIP", log[0]["body"]["ipInfos"][99]["allocateType"].asString());
  EXPECT_EQ("LSRID", log[1]["body"]["ipInfos"][0]["allocateType"].asString());
  EXPECT_EQ(1, rsp.result.Value()) << "the last answer's retCode, as given (nothing was held)";
  ASSERT_NE(nullptr, rsp.errList.get());
  // None of the addresses was held, so the service refuses each of the 250 with its own 4003. The
  // lists of the three batches are joined into one; the count would be 50 if the last batch
  // replaced the earlier ones.
  EXPECT_EQ(250u, rsp.errList->Count());
  EXPECT_EQ(4003, rsp.errList->begin()->errCode.Value());
}

TEST_P(Commands, OccupationKeepsEachBatchsCodes) {
  const std::string token = Granted();
  QAsnOccupyIPReq first;
  Item(first, "NE=9,SH=1,SL=1,PP=1", "10.0.0.5");
  QAsnOccupyIPRsp r1;
  ASSERT_TRUE(Call(11537564, first, r1, token));
  EXPECT_EQ(0, r1.result.Value());
  QAsnOccupyIPReq req;
  for (int i = 0; i < 12; ++i)
    Item(req, "NE=3,SH=1,SL=" + std::to_string(i) + ",PP=1", "10.0.0." + std::to_string(i + 1));
  QAsnOccupyIPRsp rsp;
  ASSERT_TRUE(Call(11537564, req, rsp, token));
  ASSERT_EQ(12u, rsp.olstOccuIPSta.Count());
  std::vector<int> codes;
  for (const QAsnPortIpInfo& i : rsp.olstOccuIPSta) codes.push_back(i.allocErrCode.Value());
  // Twelve items go out as ten and two. The codes stay at the positions of their items: the second
  // batch does not overwrite the 4001 at index 4 that the first one brought.
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 4001, 0, 0, 0, 0, 0, 0, 0}), codes);
  EXPECT_EQ(0, rsp.result.Value()) << "the last answer's retCode, as given";
  // One request of the log belongs to the occupation by NE 9, so the twelve items took two. The
  // forced occupation below is therefore the fourth entry, at index 3.
  EXPECT_EQ(2u, Requests().size() - 1);
  // Forced, the address changes hands.
  QAsnOccupyIPReq one;
  Item(one, "NE=3,SH=1,SL=4,PP=1", "10.0.0.5");
  QAsnOccupyIPRsp forced;
  ASSERT_TRUE(Call(11537933, one, forced, token));
  EXPECT_EQ(0, forced.olstOccuIPSta.begin()->allocErrCode.Value());
  EXPECT_TRUE(Requests()[3]["body"]["isForce"].asBool());
}

// Elements of "errors" that are no objects hold no code: the occupation is
// answered with the codes of the others.
TEST_P(Commands, OccupationErrorsThatAreNoObjectsAreSkipped) {
  const std::string token = Granted();
  QAsnOccupyIPReq first;
  Item(first, "NE=9,SH=1,SL=1,PP=1", "10.0.0.5");
  QAsnOccupyIPRsp r1;
  ASSERT_TRUE(Call(11537564, first, r1, token));
  Fault("errorsjunk");
  QAsnOccupyIPReq req;
  Item(req, "NE=3,SH=1,SL=1,PP=1", "10.0.0.4");
  // The second item asks for the address NE 9 holds, so the real error object belongs to it. The
  // 4001 must still land on this item although other elements of the list are skipped.
  Item(req, "NE=3,SH=1,SL=2,PP=1", "10.0.0.5");
  QAsnOccupyIPRsp rsp;
  ASSERT_TRUE(Call(11537564, req, rsp, token));
  std::vector<int> codes;
  for (const QAsnPortIpInfo& i : rsp.olstOccuIPSta) codes.push_back(i.allocErrCode.Value());
  EXPECT_EQ((std::vector<int>{0, 4001}), codes);
  EXPECT_EQ(1, rsp.result.Value());
}

// The first request of each list command gets no answer (503), the service
// answers the next ones: the next batch is sent all the same (each request
// on its own time-out), the occupation's failed addresses carry the code,
// and the result carries the failure.
TEST_P(Commands, AFailedBatchIsReportedAndTheNextIsSent) {
  const std::string token = Granted();
  auto port = [](int i) { return "NE=3,SH=1,SL=" + std::to_string(i) + ",PP=1"; };
  auto ip = [](int i) { return "10.0.0." + std::to_string(i + 1); };
  // The log runs through the whole test, so each part compares its length before and after the
  // command and does not rely on the total.
  auto posts = [this]() { return Requests().size(); };

  // Occupation of 20: the second ten are held.
  QAsnOccupyIPReq occupy;
  for (int i = 0; i < 20; ++i) Item(occupy, port(i), ip(i));
  Fault("downonce");
  QAsnOccupyIPRsp o;
  size_t before = posts();
  ASSERT_TRUE(Call(11537564, occupy, o, token));
  EXPECT_EQ(503, o.result.Value());
  ASSERT_EQ(20u, o.olstOccuIPSta.Count());
  int i = 0;
  for (const QAsnPortIpInfo& e : o.olstOccuIPSta) {
    // Items 0 to 9 belong to the batch that got no answer and carry 503; items 10 to 19 were sent
    // on their own and succeeded. The result keeps the 503 even though the last batch went well.
    EXPECT_EQ(i < 10 ? 503 : 0, e.allocErrCode.Value()) << i;
    ++i;
  }
  EXPECT_EQ(2u, posts() - before);
  EXPECT_EQ(10u, Held().size());

  // LSR IDs for 15 NEs (asked by a server process): the first ten get
  // nothing, the last five their IDs, and the request answers the failure.
  QAsnGetPortIpInfoReq lsr;
  // The numbers 100 to 114 belong to no user of the store; that does not matter here since the
  // command is sent without a token. The batches are NE 100 to 109 and NE 110 to 114.
  for (int ne = 100; ne < 115; ++ne) {
    qcommon::QAsnUniResID* id = lsr.olstPortIp.Append();
    id->strFDN = "NE=" + std::to_string(ne);
    id->neID.Set(ne);
  }
  Fault("downonce");
  QAsnGetPortIpInfoRsp l;
  before = posts();
  ASSERT_TRUE(Call(11545840, lsr, l));
  EXPECT_EQ(503, l.result->result.Value());
  std::set<std::string> answeredNes;
  for (const QAsnPortIpInfo& e : l.olstPortIpInfo) {
    EXPECT_EQ(0, e.allocErrCode.Value());
    answeredNes.insert(AsnOcts2String(e.portIndex->strFDN));
  }
  // Just the answered NEs are listed, 110 to 114. An NE of the failed batch is missing from the
  // list and not marked in it, so a caller has to look at the result to learn that something
  // failed.
  EXPECT_EQ(5u, answeredNes.size());
  EXPECT_EQ(0u, answeredNes.count("NE=100"));
  EXPECT_EQ(1u, answeredNes.count("NE=114"));
  EXPECT_EQ(2u, posts() - before);

  // Release of 150 held addresses: the first hundred stay held, the last
  // fifty go, and the request answers the failure.
  QAsnOccupyIPReq more;
  // The ports 10 to 19 already hold exactly these addresses from the first part of the test; the
  // others are taken now. The point is to have all 150 held before the release.
  for (int k = 0; k < 150; ++k) Item(more, port(k), ip(k));
  QAsnOccupyIPRsp m;
  ASSERT_TRUE(Call(11537564, more, m, token));
  QAsnReleasePortIpReq rel;
  for (int k = 0; k < 150; ++k) {
    QAsnPortIpInfo* p = rel.olstPortIp.Append();
    p->portIndex->strFDN = port(k);
    uint32_t v = 0;
    VUDO_util::TEStr2Ip(ip(k), v);
    SetIpv4(p->portIp, v);
  }
  // Taken after the occupation, because the count also includes the LSR IDs given out above. The
  // release is judged by the difference: 50 fewer, not by a fixed number.
  const size_t held = Held().size();
  Fault("downonce");
  qcommon::QAsnErrInfoReturn r;
  before = posts();
  ASSERT_TRUE(Call(11536371, rel, r, token));
  EXPECT_EQ(503, r.result.Value());
  // The error list may be absent. If there is one, the time-out must not appear in it: for a
  // release the 503 is told by the result alone, unlike the occupation, which marks each address.
  if (r.errList.get() != nullptr) {
    for (const qcommon::QAsnErrInfo& e : *r.errList) EXPECT_NE(503, e.errCode.Value());
  }
  EXPECT_EQ(2u, posts() - before);
  EXPECT_EQ(held - 50, Held().size()) << "the second batch was released";
}

// A long request is served whole, a batch at a time.
TEST_P(Commands, ALongReleaseGoesOutAHundredAtATime) {
  const std::string token = Granted();
  QAsnReleasePortIpReq release;
  // 5001 is 50 x 100 + 1, so 51 requests are due and the last holds one entry. All entries carry
  // the same address, which shows that entries with equal addresses are not merged.
  for (size_t i = 0; i < 5001; ++i) {
    QAsnPortIpInfo* p = release.olstPortIp.Append();
    p->portIndex->strFDN = "NE=3,SH=1,SL=" + std::to_string(i) + ",PP=1";
    SetIpv4(p->portIp, 0x0A000001u);
  }
  qcommon::QAsnErrInfoReturn rsp;
  ASSERT_TRUE(Call(11536371, release, rsp, token));
  const Json::Value log = Requests();
  ASSERT_EQ(51u, log.size());
  EXPECT_EQ(1u, log[50]["body"]["ipInfos"].size());
}

TEST_P(Commands, TheUseCheckPostsTheAddresses) {
  QAsnOccupyIPReq occupy;
  Item(occupy, "NE=9,SH=1,SL=1,PP=1", "10.0.0.9");
  QAsnOccupyIPRsp o;
  ASSERT_TRUE(Call(11537564, occupy, o));
  // Of the two addresses asked about, the first is held by NE 9 and the second is free. The answer
  // lists just the held one and names its holder, NE 9, in the port index, not the NE 4 that
  // asked.
  QAsnOccupyIPReq req;
  Item(req, "NE=4,SH=1,SL=1,PP=1", "10.0.0.9");
  Item(req, "NE=4,SH=1,SL=2,PP=1", "10.0.0.10");
  QAsnOccupyIPRsp rsp;
  ASSERT_TRUE(Call(11545934, req, rsp));
  EXPECT_EQ(0x42008120, static_cast<uint32_t>(rsp.result.Value()));
  ASSERT_EQ(1u, rsp.olstOccuIPSta.Count());
  EXPECT_EQ(0x4200502B, static_cast<uint32_t>(rsp.olstOccuIPSta.begin()->allocErrCode.Value()));
  EXPECT_EQ(9, rsp.olstOccuIPSta.begin()->portIndex->neID.Value());
  EXPECT_EQ("POST", Requests()[1]["method"].asString());
  QAsnOccupyIPReq free;
  Item(free, "NE=4,SH=1,SL=2,PP=1", "10.0.0.10");
  QAsnOccupyIPRsp none;
  ASSERT_TRUE(Call(11545934, free, none));
  EXPECT_EQ(0, none.result.Value());
  EXPECT_EQ(0u, none.olstOccuIPSta.Count());
  // An empty check sends no payload.
  QAsnOccupyIPReq empty;
  QAsnOccupyIPRsp nothing;
  // Even an empty check goes to the service: the log grows by one entry, whose body is null
  // because no payload was sent.
  const size_t before = Requests().size();
  ASSERT_TRUE(Call(11545934, empty, nothing));
  const Json::Value log = Requests();
  ASSERT_EQ(before + 1, log.size());
  EXPECT_TRUE(log[static_cast<Json::ArrayIndex>(before)]["body"].isNull())
      << log[static_cast<Json::ArrayIndex>(before)].toStyledString();
}

TEST_P(Commands, AnInvalidTokenEndsAPoolCommandWithoutWork) {
  std::string token = Token();
  // One character in the middle becomes A, or B if it was A already, so the token surely changes
  // while its length and outer form stay the same.
  token[token.size() / 2] = token[token.size() / 2] == 'A' ? 'B' : 'A';
  QAsnGetPortIpReq req;
  Link(req, "NE=1,SH=1,SL=1,PP=1", "NE=2,SH=1,SL=1,PP=1");
  QAsnGetPortIpRsp rsp;
  uint32_t err = 0;
  // The code is read from the message, since the answer of a refused pool command may have no
  // body; Call() accepts that because err is given.
  ASSERT_TRUE(Call(11536368, req, rsp, token, &err));
  EXPECT_EQ(0x42005079u, err);
  EXPECT_EQ(0u, Requests().size());
}

// The result an answer of `code` carries (-1: none, the answer as it was
// made; -2: no answer).
template <class Req, class Rsp, class Ret>
long long ResultOf(uint32_t code, const std::string& token, Ret Rsp::*member) {
  // The request goes out as constructed, without any contents, because the checks come first. The
  // answers name their status field differently (result or error), so the caller passes a pointer
  // to that member. The inner result is optional, and null means that no handler set it.
  Req req;
  Rsp rsp;
  if (!Call(code, req, rsp, token)) return -2;
  const AsnInt* r = (rsp.*member)->result.get();
  return r == nullptr ? -1 : r->Value();
}

// The client commands of the pools check the token, then the right: a token
// that does not verify leaves the answer as made (the range query answers the
// token check's code), a user without the command's right gets the right
// check's code, and the token-only commands serve that user.
TEST_P(Commands, ClientCommandsAnswerTheCodeOfTheCheckThatFailed) {
  using namespace asnkolnacommon;
  std::string forged = Token();
  forged[forged.size() / 2] = forged[forged.size() / 2] == 'A' ? 'B' : 'A';
  // A valid token of a user without any right. It separates the two checks: the forged token fails
  // at the first one, this one passes it and fails at the second.
  const std::string rightless = Token();
  struct Case {
    uint32_t code;
    std::function<long long(const std::string&)> result;
    long long forged, rightless;
  };
  const long long kNone = -1, kToken = 0x42000030, kRight = 0x42005079;
  const Case cases[] = {
      {11535569, [](const std::string& t) { return ResultOf<AsnIPRangeSynReq>(11535569, t, &AsnIPRangeSynRsp::result); },
       kNone, kRight},
      {11535570,
       [](const std::string& t) {
         return ResultOf<AsnGetIpConflictInfoReq>(11535570, t, &AsnGetIpConflictInfoRsp::result);
       },
       kNone, kRight},
      {11535062,
       [](const std::string& t) { return ResultOf<AsnGetIPOccupyInfoReq>(11535062, t, &AsnGetIPOccupyInfoRsp::result); },
       kNone, kRight},
      {11535411, [](const std::string& t) { return ResultOf<AsnCfgIPRangeReq>(11535411, t, &AsnCfgIPRangeRsp::error); },
       kNone, kRight},
      {11535412, [](const std::string& t) { return ResultOf<AsnGetIPRangeReq>(11535412, t, &AsnGetIPRangeRsp::error); },
       kToken, 0},
      {11535432,
       [](const std::string& t) {
         return ResultOf<AsnIPRangeDelAffirmReq>(11535432, t, &AsnIPRangeDelAffirmRsp::error);
       },
       kNone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.forged, c.result(forged));
    EXPECT_EQ(c.rightless, c.result(rightless));
  }
}

// A port is placed on the NE its FDN names (what the resource-pool service
// acts on): an NE id that names another NE, or an FDN without an NE, is
// refused before anything is sent, even to a user who manages the id's NE.
TEST_P(Commands, APortIsCheckedOnTheNeItsFdnNames) {
  uint32_t user = 0;
  const std::string token = Token(&user);
  // The user holds all rights and manages NE 5 alone, so a refusal below can come from nothing but
  // the check of the NE.
  ASSERT_EQ(0, g_store->AddRight(user, ZetoRight{-1, -1, -1, -1}));
  ASSERT_EQ(0, g_store->AddDevice(user, 5));
  auto port = [](qcommon::QAsnUniResID& p, int ne, const std::string& fdn) {
    if (ne != 0) p.neID.Set(ne);
    p.strFDN = fdn;
  };
  auto release = [&](int ne, const std::string& fdn) {
    // The inner lambda copies what it uses. It runs in the loop at the end, long after this
    // builder has returned, and a reference to ne or fdn would then point to parameters that are
    // gone.
    return [=](uint32_t& err) {
      QAsnReleasePortIpReq req;
      QAsnPortIpInfo* p = req.olstPortIp.Append();
      port(*p->portIndex, ne, fdn);
      SetIpv4(p->portIp, 0x0A000005u);
      qcommon::QAsnErrInfoReturn rsp;
      return Call(11536371, req, rsp, token, &err);
    };
  };
  auto occupy = [&](int ne, const std::string& fdn) {
    return [=](uint32_t& err) {
      QAsnOccupyIPReq req;
      Item(req, fdn, "10.0.0.5");
      if (ne != 0) req.olstOccuIP.begin()->portIndex->neID.Set(ne);
      QAsnOccupyIPRsp rsp;
      return Call(11537564, req, rsp, token, &err);
    };
  };
  auto lsrId = [&](int ne, const std::string& fdn) {
    return [=](uint32_t& err) {
      QAsnGetPortIpInfoReq req;
      port(*req.olstPortIp.Append(), ne, fdn);
      QAsnGetPortIpInfoRsp rsp;
      return Call(11545840, req, rsp, token, &err);
    };
  };
  auto link = [&](int dstNe, const std::string& dstFdn) {
    return [=](uint32_t& err) {
      QAsnGetPortIpReq req;
      // The near end is always on NE 5, which the user manages, so the outcome depends on the far
      // end alone: one end on a foreign NE is enough to refuse the link.
      QAsnPortAllocIP* l = Link(req, "NE=5,SH=1,SL=1,PP=1", dstFdn);
      if (dstNe != 0) l->dstPortIndex->neID.Set(dstNe);
      QAsnGetPortIpRsp rsp;
      return Call(11536368, req, rsp, token, &err);
    };
  };
  const struct {
    const char* what;
    std::function<bool(uint32_t&)> send;
    bool refused;
  } cases[] = {
      {"release, id 5, FDN of NE 99", release(5, "NE=99,SH=1,SL=1,PP=1"), true},
      {"release, FDN of no NE", release(0, "SH=1,SL=1,PP=1"), true},
      {"release, id 5, FDN of no NE", release(5, "SH=1,SL=1,PP=1"), true},
      {"release, FDN of NE 99", release(0, "NE=99,SH=1,SL=1,PP=1"), true},
      {"occupation, id 5, FDN of NE 99", occupy(5, "NE=99,SH=1,SL=1,PP=1"), true},
      {"LSR ID, id 5, FDN of NE 99", lsrId(5, "NE=99"), true},
      {"link, far end id 5, FDN of NE 99", link(5, "NE=99,SH=1,SL=1,PP=2"), true},
      {"release, id 5, FDN of NE 5", release(5, "NE=5,SH=1,SL=1,PP=1"), false},
      {"release, FDN of NE 5", release(0, "NE=5,SH=1,SL=1,PP=1"), false},
      {"link, both ends on NE 5", link(5, "NE=5,SH=1,SL=1,PP=2"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Json::Value::ArrayIndex before = Requests().size();
    uint32_t err = 0;
    ASSERT_TRUE(c.send(err));
    EXPECT_EQ(c.refused ? 0x42005079u : 0u, err);
    // A refused command must leave the log as it was, an accepted one adds one request. The
    // accepted releases concern an address nobody holds; what the service says to that is not
    // looked at here, just that it was asked.
    EXPECT_EQ(before + (c.refused ? 0u : 1u), Requests().size());
  }
}

TEST_P(Commands, ALockedPoolAnswersEveryItem) {
  // The command waits for the lock by the host clock, which this driver moves a second each
  // millisecond, so the wait is over soon in real time. It is declared before the lock, so it is
  // destroyed after it and the clock stays in place while the lock is given back.
  ClockDriver clock;
  CIPOperLockMgr held(1);
  ASSERT_TRUE(held.IsLocked());
  QAsnOccupyIPReq req;
  for (const char* ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) Item(req, "NE=1,PP=1", ip);
  QAsnOccupyIPRsp rsp;
  ASSERT_TRUE(Call(11537564, req, rsp));
  // The result says that the operation failed, and the reason, 0x420050A1, is at each item. Every
  // address of the request is listed, in its order, so a client can show the reason beside each
  // one.
  EXPECT_EQ(0x42008120, static_cast<uint32_t>(rsp.result.Value()));
  std::vector<std::string> items;
  for (const QAsnPortIpInfo& i : rsp.olstOccuIPSta) {
    EXPECT_EQ(0x420050A1, static_cast<uint32_t>(i.allocErrCode.Value()));
    items.push_back(Ip(i.portIp));
  }
  EXPECT_EQ((std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}), items);
  QAsnReleasePortIpReq rel;
  QAsnPortIpInfo* p = rel.olstPortIp.Append();
  SetIpv4(p->portIp, 0x0A000007);
  qcommon::QAsnErrInfoReturn r;
  ASSERT_TRUE(Call(11536371, rel, r));
  EXPECT_EQ(0x42008120, static_cast<uint32_t>(r.result.Value()));
  ASSERT_NE(nullptr, r.errList.get());
  ASSERT_EQ(1u, r.errList->Count());
  EXPECT_EQ("10.0.0.7", AsnOcts2String(*r.errList->begin()->objName.get()));
  QAsnGetPortIpReq links;
  QAsnGetPortIpRsp lr;
  ASSERT_TRUE(Call(11536368, links, lr));
  // The allocation has no links here and so no items to mark; its result carries the lock code
  // itself. The zero requests below show that none of the three commands reached the service.
  EXPECT_EQ(0x420050A1, static_cast<uint32_t>(lr.result.Value()));
  EXPECT_EQ(0u, Requests().size());

  // The pre-allocation resource answers 200 with the locked code alone.
  std::string body;
  EXPECT_EQ(200, Curl("POST", R"({"type": 2, "subnetFDN": "/"})", body, {"x-user-token: " + Granted()}));
  Json::Value v;
  std::istringstream in(body);
  Json::CharReaderBuilder b;
  std::string errs;
  ASSERT_TRUE(Json::parseFromStream(b, in, &v, &errs)) << body;
  // The lock is no HTTP error: the status is 200 and the body has retCode as its one member,
  // without an ipInfos list. 1107316897 is 0x420050A1, the code the commands give.
  EXPECT_EQ(1u, v.size());
  EXPECT_EQ(1107316897, v["retCode"].asInt64());
}

TEST_P(Commands, PreallocationResource) {
  const std::string token = "x-user-token: " + Granted();
  struct Case {
    std::string method, body;
    std::vector<std::string> headers;
    int status;
  } cases[] = {
      {"GET", "", {token}, 405},
      {"POST", R"({"type": 2, "subnetFDN": "/"})", {}, 401},
      {"POST", R"({"type": 2, "subnetFDN": "/"})", {"x-user-token: forged"}, 401},
      {"POST", R"({"type": 2, "subnetFDN": "/"})", {"x-user-token: " + Token()}, 403},  // no right
      {"POST", R"({"type": 2, "subnetFDN": )", {token}, 400},
      {"POST", R"([1, 2])", {token}, 400},
      {"POST", R"({"type": 5, "subnetFDN": "/"})", {token}, 400},
      {"POST", R"({"type": "2", "subnetFDN": "/"})", {token}, 400},
      {"POST", R"({"type": 1, "subnetFDN": ""})", {token}, 400},
      {"POST", R"({"type": 1})", {token}, 400},
  };
  for (const Case& c : cases) {
    // The start value shows whether an answer was written. An empty body then means that the
    // resource answered with nothing, not that Curl() left the variable alone.
    std::string body = "unset";
    EXPECT_EQ(c.status, Curl(c.method, c.body, body, c.headers)) << c.method << " " << c.body;
    // A refused caller gets the web server's refusal text, the others nothing.
    if (c.status == 401 || c.status == 403)
      EXPECT_NE(std::string::npos, body.find("\"message\"")) << body;
    else
      EXPECT_EQ("", body) << c.body;
  }
  // Every case above is refused before the resource-pool service is asked, the malformed bodies as
  // well as the failed checks.
  EXPECT_EQ(0u, Requests().size());
  // "/" is resource id "3"; an LSR ID is one address.
  std::string body;
  ASSERT_EQ(200, Curl("POST", R"({"type": 2, "subnetFDN": "/"})", body, {token}));
  Json::Value v;
  std::istringstream in(body);
  Json::CharReaderBuilder b;
  std::string errs;
  ASSERT_TRUE(Json::parseFromStream(b, in, &v, &errs)) << body;
  EXPECT_EQ(0, v["retCode"].asInt());
  ASSERT_EQ(1u, v["ipInfos"].size());
  EXPECT_EQ(0x14000001u, v["ipInfos"][0]["ip"].asUInt());
  EXPECT_EQ(3, v["ipInfos"][0]["type"].asInt());  // LSRID
  const Json::Value log = Requests();
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ("3", log[0]["body"]["allocateSubnet"].asString());
  EXPECT_EQ(1, log[0]["body"]["allocateNum"].asInt());
  EXPECT_FALSE(log[0]["body"].isMember("allocatePoolID"));
  // No pool of the type: the failure code in the agent's value.
  ASSERT_EQ(200, Curl("POST", R"({"type": 4, "subnetFDN": "/"})", body, {token}));
  EXPECT_NE(std::string::npos, body.find("1107316892")) << body;
  EXPECT_EQ("NEMGMTIP", Requests()[1]["body"]["allocateType"].asString());
  // A subnet the resource service does not know.
  EXPECT_EQ(400, Curl("POST", R"({"type": 1, "subnetFDN": "SN=9"})", body, {token}));
  // The unknown subnet is refused before the allocation is sent, so the log still holds just the
  // two requests made above.
  EXPECT_EQ(2u, Requests().size());
}

TEST_P(Commands, TheDailyExpiryKeepsWhatIsExactlySevenDaysOld) {
  // The time is an argument, so the limit can be hit to the second: 7 x 86400 = 604800. Row 1 is
  // one second older and goes, row 2 is exactly that old and stays. Row 3 has time 0 but an ipConf
  // of 2, not 1, and is kept whatever its age.
  const int64_t now = 2000000000;
  Sql("insert into MCDB..nw_usedIPInfo (rangeID, linkID, ip, netmask, portfdn, neID, ipConf, usage, updatetime) values "
      "(1, 0, 1, 0, 'a', 1, 1, 1, " +
      std::to_string(now - 604801) + "), (1, 0, 2, 0, 'b', 1, 1, 1, " + std::to_string(now - 604800) +
      "), (1, 0, 3, 0, 'c', 1, 2, 1, 0)");
  EXPECT_EQ(0u, CIPRangeCfg::Instance()->DelPreAllocExpiredIP(now));
  EXPECT_EQ((std::vector<std::string>{"2", "3"}), Rows("select ip from MCDB..nw_usedIPInfo order by ip"));
}

TEST_P(Commands, EventsBecomeUsedAddressRows) {
  TheIr().Call("/sim/ippool/pools",
               R"([{"id": "p3", "name": "ne", "start": "10.1.1.0", "end": "10.1.1.255", "autoAlloc": 3},
                   {"id": "p1", "name": "links", "start": "10.2.0.0", "end": "10.2.0.255", "autoAlloc": 1},
                   {"id": "p2", "name": "lsr", "start": "10.3.0.0", "end": "10.3.0.255", "autoAlloc": 2}])",
               HTTP_OPERATION_PUT);
  // The handler is called directly and not through the event service, so the rows are there as
  // soon as ReceiveEvent returns and no waiting is needed.
  CAddrbrokerEventHandle* h = g_pIpAllocEventHandler;
  ASSERT_NE(nullptr, h);
  // Encodes the report as it would arrive. The parameter holds the bytes of that moment, so a
  // report changed afterwards has to go through Param again, as the parts below do.
  auto Param = [](AsnType& v) {
    std::string bytes;
    AsnEncode(v, bytes, 1 << 20);
    return std::make_unique<VUDO_util::ReliableEventParam>(0, bytes, 1, 1);
  };
  // An NE without an address, an NE with one, an unknown event.
  qinventoryne::QAsnCreateNERpt none;
  none.neInfo->neID.Set(7);
  EXPECT_EQ(0, h->ReceiveEvent(CAddrbrokerEventHandle::kCreateNE, 0, Param(none).get()));
  qinventoryne::QAsnCreateNERpt ne;
  ne.neInfo->neID.Set(7);
  *ne.neInfo->address.GetOrCreate() = "10.1.1.1";
  EXPECT_EQ(0, h->ReceiveEvent(CAddrbrokerEventHandle::kCreateNE, 0, Param(ne).get()));
  EXPECT_EQ(-1, h->ReceiveEvent(12345, 0, Param(ne).get()));
  EXPECT_EQ((std::vector<std::string>{"167837953|NE=7|7|3|3"}),
            Rows("select ip, portfdn, neID, ipConf, usage from MCDB..nw_usedIPInfo"));
  // Inside a range of kind 4: an LSR ID and an NE address.
  TheIr().Call("/sim/ippool/pools",
               R"([{"id": "p4", "name": "both", "start": "10.4.0.0", "end": "10.4.0.255", "autoAlloc": 4},
                   {"id": "p1", "name": "links", "start": "10.2.0.0", "end": "10.2.0.255", "autoAlloc": 1},
                   {"id": "p2", "name": "lsr", "start": "10.3.0.0", "end": "10.3.0.255", "autoAlloc": 2},
                   {"id": "p3", "name": "ne", "start": "10.1.1.0", "end": "10.1.1.255", "autoAlloc": 3}])",
               HTTP_OPERATION_PUT);
  qinventoryne::QAsnCreateNERpt both;
  both.neInfo->neID.Set(8);
  *both.neInfo->address.GetOrCreate() = "10.4.0.1";
  // One address in a range of kind 4 gives two rows that differ in usage, 2 and 3; in the range of
  // kind 3 above the same event gave a single row with usage 3.
  EXPECT_EQ(0, h->ReceiveEvent(CAddrbrokerEventHandle::kCreateNE, 0, Param(both).get()));
  EXPECT_EQ((std::vector<std::string>{"2", "3"}),
            Rows("select usage from MCDB..nw_usedIPInfo where neID = 8 order by usage"));
  // Port changes: two addresses of one port; a loop-back port and a change
  // without the address bit are ignored.
  qinvinterfaceop::QAsnPortDetailInfoChgRpt ports;
  auto Port = [&](const std::string& fdn, int bits, int type, std::vector<std::string> ips) {
    qinvinterfacemodel::QAsnPortDetailInfo* p = ports.portInfoList.Append();
    p->operBit.Set(bits);
    p->type.Set(type);
    p->portIndex->strFDN = fdn;
    p->portIndex->neID.Set(9);
    qcommon::QAsnAddress* a = p->poIpAddress.GetOrCreate();
    for (const std::string& ip : ips) {
      qcommon::QAsnIPAddress* e = a->addrList.Append();
      e->address.Set(ip);
      e->mask.Set("255.255.255.252");
    }
  };
  Port("NE=9,SH=1,SL=1,PP=1", 0x8000, 1, {"10.2.0.1", "10.2.0.5"});
  Port("NE=9,SH=1,SL=1,PP=2", 0x8000, 65562, {"10.2.0.9"});
  Port("NE=9,SH=1,SL=1,PP=3", 0x4000, 1, {"10.2.0.13"});
  EXPECT_EQ(0, h->ReceiveEvent(CAddrbrokerEventHandle::kPortInfoChg, 0, Param(ports).get()));
  EXPECT_EQ((std::vector<std::string>{"167903233|1|3", "167903237|1|3"}),
            Rows("select ip, usage, ipConf from MCDB..nw_usedIPInfo where neID = 9 order by ip"));
  // MPLS: only changes with an LSR ID count.
  qinvipcommonop::QAsnMplsInfoChangeRpt mpls;
  // NE 10 comes without an LSR ID and must not stop the report: NE 11 behind it still gets its
  // row.
  mpls.Append()->neID.Set(10);
  qinvipcommonmodel::QAsnMplsInfoChange* withId = mpls.Append();
  withId->neID.Set(11);
  *withId->poStrLsrID.GetOrCreate() = "10.3.0.7";
  EXPECT_EQ(0, h->ReceiveEvent(CAddrbrokerEventHandle::kMplsInfoChg, 0, Param(mpls).get()));
  EXPECT_EQ((std::vector<std::string>{"11|NE=11|2"}),
            Rows("select neID, portfdn, usage from MCDB..nw_usedIPInfo where neID in (10, 11)"));
  // Set NE info: only when the template marks the address.
  qinventoryne::QAsnSetNEInfoReq set;
  qinventoryne::QAsnNEInfo* e = set.neInfoList.Append();
  e->neID.Set(12);
  *e->address.GetOrCreate() = "10.1.1.12";
  EXPECT_EQ(0, h->ReceiveEvent(CAddrbrokerEventHandle::kNEInfoChg, 0, Param(set).get()));
  EXPECT_EQ(0, Count("nw_usedIPInfo", "neID = 12"));
  // The pointer leads into set, so writing through it later changes what the next Param(set)
  // encodes. A column that is there but has no condition does not mark the address yet; the row
  // appears once the condition text is filled.
  qcommon::QAsnColumn* column = set.attrTemplate.GetOrCreate()->address.GetOrCreate();
  EXPECT_EQ(0, h->ReceiveEvent(CAddrbrokerEventHandle::kNEInfoChg, 0, Param(set).get()));
  EXPECT_EQ(0, Count("nw_usedIPInfo", "neID = 12"));
  column->strCondition = "address";
  EXPECT_EQ(0, h->ReceiveEvent(CAddrbrokerEventHandle::kNEInfoChg, 0, Param(set).get()));
  EXPECT_EQ((std::vector<std::string>{"NE=12|3|3"}),
            Rows("select portfdn, usage, ipConf from MCDB..nw_usedIPInfo where neID = 12"));
  // A payload that does not decode changes nothing.
  VUDO_util::ReliableEventParam junk(0, "junk", 1, 1);
  EXPECT_EQ(0, h->ReceiveEvent(CAddrbrokerEventHandle::kMplsInfoChg, 0, &junk));
  EXPECT_TRUE(Logged("[CAddrbrokerEventHandle::OnMplsInfoChg] OnMplsInfoChg Decode failed!"));
}

TEST_P(Commands, TheDailyTimerRunsTheFixTaskAtItsTime) {
  ZetoTaskMgr* tm = ZetoAppMgr::Instance()->FindTaskMgrByID(16);
  auto* fix = dynamic_cast<IpAllocFixTimerTask*>(tm->FindTaskByID(2));
  ASSERT_NE(nullptr, fix);
  // The wall time is pinned to 02:30:29 of today and the manual clock then moves on by one second,
  // so the timer for 023030 becomes due at once. Without it the test would have to run at that
  // time of night.
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  struct tm local = {};
  const time_t now = time(nullptr);
  localtime_r(&now, &local);
  local.tm_hour = 2;
  local.tm_min = 30;
  local.tm_sec = 29;
  ZetoTimerTaskImpl::SetWallAnchor(mktime(&local));
  // Set after the anchor, so that its first firing is reckoned from the pinned time. The numbers
  // after the time of day address the task: manager 16 and, at the end, task 2, the one whose runs
  // are counted.
  const long id = ZetoTimerTaskImpl::Instance()->SetDayPeriods("20070101", "20380101", "023030", 16, 1001, 2);
  const int before = fix->GetRuns();
  clock.Advance(std::chrono::seconds(1));
  // The task runs on a thread of its manager, so the count is polled in real time, for 500 x 10 ms
  // = 5 s at most. The manual clock stands still meanwhile.
  for (int i = 0; i < 500 && fix->GetRuns() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The module's own daily timer (same time of day) is due as well when the
  // test runs between midnight and its time: one run or two.
  EXPECT_GE(fix->GetRuns(), before + 1);
  EXPECT_LE(fix->GetRuns(), before + 2);
  EXPECT_TRUE(Logged("IpAllocFixTimerTask::ZetoTaskCmdResp operate succeed!!!"));
  ZetoTimerTaskImpl::Instance()->DelTimer(id);
  // The clock is a local object, so the registration has to end before the test returns; otherwise
  // later readings of the time would go to a clock that is gone.
  zeto::SetClock(nullptr);
}

TEST_P(Commands, ConflictsAreListedInAddressOrder) {
  std::string values;
  // The rows go in from the highest address down, so an ordered answer cannot come from the order
  // of insertion. Each of the 120 addresses is held by two ports of one NE, PP=0 and PP=1, which
  // makes 240 conflict entries.
  for (int i = 119; i >= 0; --i)
    for (int port = 0; port < 2; ++port)
      values += std::string(values.empty() ? "" : ", ") + "(1, " + std::to_string(0x0A050000 + i) +
                ", 'NE=" + std::to_string(i % 3 + 1) + ",SH=1,SL=1,PP=" + std::to_string(port) + "', " +
                std::to_string(i % 3 + 1) + ", 3, 1)";
  Sql("insert into MCDB..nw_usedIPInfo (rangeID, ip, portfdn, neID, ipConf, usage) values " + values);
  asnkolnacommon::AsnGetIpConflictInfoReq req;
  asnkolnacommon::AsnGetIpConflictInfoRsp rsp;
  ASSERT_TRUE(Call(11535570, req, rsp));
  ASSERT_EQ(240u, rsp.ipconflictlst.Count());
  std::string prev;
  uint32_t prevIp = 0;
  for (const asnkolnacommon::AsnIpConflictInfo& c : rsp.ipconflictlst) {
    uint32_t ip = 0;
    VUDO_util::TEStr2Ip(AsnOcts2String(c.ipaddr), ip);
    EXPECT_LE(prevIp, ip);
    prevIp = ip;
  }
  EXPECT_EQ(0x0A050000u + 119, prevIp);
}

// Appends one range and gives it back so that a caller can add its id. With subnets at -1 the list
// is absent from the request, 0 makes an empty list, and a larger number fills it with net0, net1
// and so on.
QAsnIPRangeDtlInfo* QRange(QAsnCfgIPRangeReq& req, const std::string& name, const std::string& start,
                           const std::string& end, int kind, int subnets = -1) {
  QAsnIPRangeDtlInfo* r = req.ipranges.Append();
  r->rangeName.Set(name);
  uint32_t a = 0, b = 0;
  VUDO_util::TEStr2Ip(start, a);
  VUDO_util::TEStr2Ip(end, b);
  SetIpv4(r->ipRangeInfo->startIP, a);
  SetIpv4(r->ipRangeInfo->endIP, b);
  r->isAutoAlloc.Set(kind);
  if (subnets >= 0) {
    qcommon::QAsnStrList* l = r->subnetList.GetOrCreate();
    for (int i = 0; i < subnets; ++i) l->Append()->Set("net" + std::to_string(i));
  }
  return r;
}

TEST_P(Commands, RangesAreCheckedAgainstThePoolsByAddress) {
  TheIr().Call("/sim/ippool/pools",
               R"([{"id": "p1", "name": "pool", "start": "10.7.0.0", "end": "10.7.0.255", "autoAlloc": 1}])",
               HTTP_OPERATION_PUT);
  QAsnCfgIPRangeReq req;
  // The kinds of configuration used in these tests are 1 for adding, 2 for deleting and 3 for
  // changing a range.
  req.cfgType.Set(1);
  QRange(req, "overlap", "10.7.0.200", "10.7.1.10", 1);  // pools carry no range id: found by address
  QRange(req, "pool", "10.8.0.0", "10.8.0.255", 1);      // the pool's name
  // A link range of a single address cannot hold a pair and is refused. The next two lines mark
  // the limit of the subnets: six are refused, five are taken.
  QRange(req, "flat", "10.9.0.5", "10.9.0.5", 1);
  QRange(req, "six", "10.10.0.0", "10.10.0.255", 1, 6);
  QRange(req, "good", "10.11.0.1", "10.11.0.8", 1, 5);
  QAsnCfgIPRangeRsp rsp;
  ClearChain();
  ASSERT_TRUE(Call(11545996, req, rsp));
  // Some ranges failed and one was stored, so the command is not undone as a whole: the result
  // tells of a partial failure, ipranges lists what was done and errList what was not.
  EXPECT_EQ(0x42008121, static_cast<uint32_t>(rsp.error->result.Value()));
  ASSERT_EQ(1u, rsp.ipranges.Count());
  EXPECT_EQ("good", AsnOcts2String(rsp.ipranges.begin()->rangeName));
  // The call chain gets the overall code with the operation text: the
  // ranges done, not the refused ones.
  const Chain chain = Chained("OnAsnCmd_QCMD_CONFIG_IPRANGE");
  ASSERT_EQ(1u, chain.size());
  EXPECT_EQ(Signed(0x42008121), chain[0].first);
  EXPECT_NE(std::string::npos, chain[0].second.find("\ngood : 10.11.0.1 - 10.11.0.8")) << chain[0].second;
  for (const char* refused : {"overlap", "pool :", "flat", "six"})
    EXPECT_EQ(std::string::npos, chain[0].second.find(refused)) << chain[0].second;
  // The operation text goes to the call chain only, not to the process log.
  EXPECT_FALSE(Logged("good : 10.11.0.1 - 10.11.0.8"));
  std::vector<std::string> errors;
  for (const qcommon::QAsnErrInfo& e : *rsp.error->errList.get())
    errors.push_back(AsnOcts2String(*e.objName.get()) + ":" + std::to_string(static_cast<uint32_t>(e.errCode.Value())));
  // The errors stand in the order of the request, each under the name of its range. The first two
  // differ in code, because one collides by its addresses and the other by its name.
  EXPECT_EQ((std::vector<std::string>{"overlap:" + std::to_string(0x42005028), "pool:" + std::to_string(0x420050BB),
                                      "flat:" + std::to_string(0x4200503E), "six:" + std::to_string(0x4200503E)}),
            errors);
  EXPECT_EQ((std::vector<std::string>{"good|net0;net1;net2;net3;net4;"}),
            Rows("select ipRangeName, strSubNet from MCDB..nw_IPRangeInfo"));
}

// Each pool command reports a pool that stays locked to the call chain, with
// its own text and the code of its answer; the release reports nothing.
TEST_P(Commands, ALockedPoolIsReportedToTheCallChain) {
  // As in the test above, the fast clock shortens the wait for the lock, and here each of the
  // eight commands has to wait in turn.
  ClockDriver clock;
  CIPOperLockMgr held(1);
  ASSERT_TRUE(held.IsLocked());
  QAsnOccupyIPReq occupy;
  Item(occupy, "NE=1,PP=1", "10.0.0.1");
  QAsnCfgIPRangeReq range;
  range.cfgType.Set(1);
  QRange(range, "r", "10.30.0.1", "10.30.0.8", 1);
  QAsnReleasePortIpReq release;
  SetIpv4(release.olstPortIp.Append()->portIp, 0x0A000007);
  QAsnGetPortIpReq links;
  QAsnGetPortIpInfoReq lsr;
  QAsnPushUsedIPReq pushed;
  struct Case {
    uint32_t code;
    const AsnType& req;
    // A function and not an object, because each command has an answer type of its own and needs a
    // fresh one to decode into. The requests are references to the objects above, which live until
    // the end of the test.
    std::function<AsnType*()> rsp;
    const char* handler;
    const char* text;  // null: nothing reported
    uint32_t result;
  } cases[] = {
      {11536368, links, [] { return new QAsnGetPortIpRsp; }, "OnAsnCmd_QCMD_GETPORTIP", "ip pool locked", 0x420050A1},
      {11545840, lsr, [] { return new QAsnGetPortIpInfoRsp; }, "OnAsnCmd_QCMD_ALLOC_LSRID", "ip pool locked",
       0x420050A1},
      {11537564, occupy, [] { return new QAsnOccupyIPRsp; }, "OnAsnCmd_QCMD_OCCUPY_IP_APPLY", "ip pool locked",
       0x42008120},
      {11537933, occupy, [] { return new QAsnOccupyIPRsp; }, "OnAsnCmd_QCMD_FORCE_OCCUPY_IP", "ip pool locked",
       0x42008120},
      {11545934, occupy, [] { return new QAsnOccupyIPRsp; }, "OnAsnCmd_QCMD_CHECK_IP_USESTATUS", "Oper failed",
       0x42008120},
      {11537907, pushed, [] { return new QAsnPushUsedIPRsp; }, "OnAsnCmd_QCMD_SET_USEDIP_INFO", "Oper failed",
       0x420050A1},
      {11545996, range, [] { return new QAsnCfgIPRangeRsp; }, "OnAsnCmd_QCMD_CONFIG_IPRANGE", "ip pool locked",
       0x420050A1},
      {11536371, release, [] { return new qcommon::QAsnErrInfoReturn; }, "OnAsnCmd_CONCORDMGR_RELEASEPORTIP_REQ",
       nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handler);
    ClearChain();
    std::unique_ptr<AsnType> rsp(c.rsp());
    ASSERT_TRUE(Call(c.code, c.req, *rsp));
    // The code expected in the report is the result of the answer, not the code of the single
    // items: the occupations report 0x42008120 although their items say 0x420050A1. Without a text
    // the expected list is empty.
    const Chain expected = c.text == nullptr ? Chain{} : Chain{{Signed(c.result), c.text}};
    EXPECT_EQ(expected, Chained(c.handler));
  }
  EXPECT_EQ(0u, Requests().size());
  EXPECT_EQ(0, Count("nw_IPRangeInfo"));
}

// Served commands report a failed outcome only: the port-IP allocation the
// worker's own code (not the service's per-link answer), the range query
// the code of the pool list.
TEST_P(Commands, ServedCommandsReportFailuresToTheCallChain) {
  QAsnGetPortIpReq req;
  Link(req, "NE=1,SH=1,SL=1,PP=1", "NE=2,SH=1,SL=1,PP=1");
  // The fault "code:105" also leads to a failed answer, yet nothing is reported, as the service
  // did answer. Just the missing answer, 503, is a failure of the command's own work.
  struct Case {
    const char* fault;
    Chain expected;
  } cases[] = {{"", {}}, {"code:105", {}}, {"downonce", {{503, "query failed"}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // Each case starts from an emptied simulator, so a leftover fault or an address held from the
    // case before cannot change the outcome.
    TheIr().Call("/sim/reset", "{}", HTTP_OPERATION_PUT);
    Pools(R"([{"id": "L", "type": "LINKIP", "start": "10.0.0.0", "end": "10.0.0.255"}])");
    Fault(c.fault);
    ClearChain();
    QAsnGetPortIpRsp rsp;
    ASSERT_TRUE(Call(11536368, req, rsp));
    EXPECT_EQ(c.expected, Chained("OnAsnCmd_QCMD_GETPORTIP"));
  }
  // LSR IDs and occupations the service does not answer: the answer's result.
  QAsnGetPortIpInfoReq lsr;
  lsr.olstPortIp.Append()->strFDN = "NE=5";
  QAsnOccupyIPReq occupy;
  Item(occupy, "NE=1,PP=1", "10.0.0.9");
  struct Failed {
    uint32_t code;
    const AsnType& req;
    const char* handler;
    const char* text;
  } failed[] = {{11545840, lsr, "OnAsnCmd_QCMD_ALLOC_LSRID", "oper failed"},
                {11537564, occupy, "OnAsnCmd_QCMD_OCCUPY_IP_APPLY", "oper failed"},
                {11537933, occupy, "OnAsnCmd_QCMD_FORCE_OCCUPY_IP", "Oper failed"}};
  for (const Failed& c : failed) {
    SCOPED_TRACE(c.handler);
    TheIr().Call("/sim/reset", "{}", HTTP_OPERATION_PUT);
    Pools(R"([{"id": "R", "type": "LSRID", "start": "20.0.0.1", "end": "20.0.0.200"}])");
    Fault("downonce");
    ClearChain();
    long long result = 0;
    // The two kinds of answers keep their result in different places, so the decoding branches
    // here; the comparison with the call chain below is the same for both.
    if (c.code == 11545840) {
      QAsnGetPortIpInfoRsp rsp;
      ASSERT_TRUE(Call(c.code, c.req, rsp));
      result = rsp.result->result.Value();
    } else {
      QAsnOccupyIPRsp rsp;
      ASSERT_TRUE(Call(c.code, c.req, rsp));
      result = rsp.result.Value();
    }
    EXPECT_NE(0, result);
    EXPECT_EQ((Chain{{result, c.text}}), Chained(c.handler));
  }

  // The range query reads the pool list from the IP pool service, so the fault is set there;
  // Fault() would not reach it. Once it is cleared, the same query succeeds and reports nothing.
  TheIr().Call("/sim/ippool/fault", R"({"mode": "down"})", HTTP_OPERATION_PUT);
  ClearChain();
  QAsnGetIPRangeReq query;
  QAsnCfgIPRangeRsp down;
  ASSERT_TRUE(Call(11545997, query, down));
  const long long code = down.error->result.Value();
  EXPECT_NE(0, code);
  EXPECT_EQ((Chain{{code, "query error"}}), Chained("OnAsnCmd_QCMD_QUERY_IPRANGE"));
  TheIr().Call("/sim/ippool/fault", R"({"mode": ""})", HTTP_OPERATION_PUT);
  ClearChain();
  QAsnCfgIPRangeRsp up;
  ASSERT_TRUE(Call(11545997, query, up));
  EXPECT_EQ(0, up.error->result.Value());
  EXPECT_EQ(Chain{}, Chained("OnAsnCmd_QCMD_QUERY_IPRANGE"));
}

// The IP pool service has no pool here: the ranges stored by earlier
// commands, and by the same command, refuse what overlaps them.
TEST_P(Commands, RangesAddedByCommandAreCheckedForOverlapToo) {
  auto errorsOf = [](const QAsnCfgIPRangeRsp& rsp) {
    std::vector<std::string> out;
    if (rsp.error->errList.get() != nullptr)
      for (const qcommon::QAsnErrInfo& e : *rsp.error->errList.get())
        out.push_back(AsnOcts2String(*e.objName.get()) + ":" +
                      std::to_string(static_cast<uint32_t>(e.errCode.Value())));
    return out;
  };
  const std::string overlap = std::to_string(0x42005028);
  QAsnCfgIPRangeReq add;
  add.cfgType.Set(1);
  QRange(add, "a", "10.20.0.0", "10.20.0.15", 1, 1);
  // Same bounds as "a" in the same command. Had the check looked just at what was stored before
  // the command, both would have been taken.
  QRange(add, "twin", "10.20.0.0", "10.20.0.15", 1, 1);
  QAsnCfgIPRangeRsp added;
  ASSERT_TRUE(Call(11545996, add, added));
  EXPECT_EQ((std::vector<std::string>{"twin:" + overlap}), errorsOf(added));
  QAsnCfgIPRangeReq more;
  more.cfgType.Set(1);
  QRange(more, "b", "10.20.0.8", "10.20.0.23", 1, 1);
  // "c" overlaps "b" from .16 to .23 but is taken, since "b" was refused for its overlap with "a"
  // from .8 to .15. A refused range does not block the ones after it.
  QRange(more, "c", "10.20.0.16", "10.20.0.31", 1, 1);
  QAsnCfgIPRangeRsp moreRsp;
  ASSERT_TRUE(Call(11545996, more, moreRsp));
  EXPECT_EQ((std::vector<std::string>{"b:" + overlap}), errorsOf(moreRsp));
  const std::vector<std::string> ids = Rows("select rangeID from MCDB..nw_IPRangeInfo where ipRangeName = 'c'");
  ASSERT_EQ(1u, ids.size());
  // A change may overlap its own row, not another.
  struct Case {
    std::string start, end;
    std::vector<std::string> errors;
  } cases[] = {{"10.20.0.16", "10.20.0.47", {}}, {"10.20.0.12", "10.20.0.47", {"c:" + overlap}}};
  for (const Case& c : cases) {
    QAsnCfgIPRangeReq change;
    change.cfgType.Set(3);
    QRange(change, "c", c.start, c.end, 1, 1)->rangeID.GetOrCreate()->Set(std::atoi(ids[0].c_str()));
    QAsnCfgIPRangeRsp rsp;
    ASSERT_TRUE(Call(11545996, change, rsp));
    EXPECT_EQ(c.errors, errorsOf(rsp)) << c.start;
  }
  EXPECT_EQ((std::vector<std::string>{"a|169082880|169082895", "c|169082896|169082927"}),
            Rows("select ipRangeName, startIP, endIP from MCDB..nw_IPRangeInfo order by startIP"));
}

// What the range commands store, the IP pool service lists (both queries
// read its list): a range added shows, a second of its name is refused, a
// change grows its pool, a deletion removes it. What the service does not
// take is not kept: an addition refused leaves no row, a change refused
// leaves the row as it was, a deletion it does not answer leaves the range.
TEST_P(Commands, RangesReadBackThroughThePoolService) {
  // Asks both range queries and marks their lines with "q" and "a", so one comparison shows that
  // the two forms agree on names and bounds.
  auto listed = [] {
    std::vector<std::string> both;
    QAsnGetIPRangeReq q;
    QAsnCfgIPRangeRsp qr;
    EXPECT_TRUE(Call(11545997, q, qr));
    EXPECT_EQ(0, qr.error->result.Value());
    for (const QAsnIPRangeDtlInfo& r : qr.ipranges)
      both.push_back("q " + AsnOcts2String(r.rangeName) + " " + Ip(r.ipRangeInfo->startIP) + "-" +
                     Ip(r.ipRangeInfo->endIP));
    asnkolnacommon::AsnGetIPRangeReq a;
    asnkolnacommon::AsnGetIPRangeRsp ar;
    EXPECT_TRUE(Call(11535412, a, ar));
    for (const asnkolnacommon::AsnIPRangeDtlInfo& r : ar.ipranges)
      both.push_back("a " + AsnOcts2String(r.rangeName) + " " + Ip(r.ipRangeInfo->startIP) + "-" +
                     Ip(r.ipRangeInfo->endIP));
    return both;
  };
  auto errorsOf = [](const QAsnCfgIPRangeRsp& rsp) {
    std::vector<uint32_t> out;
    if (rsp.error->errList.get() != nullptr)
      for (const qcommon::QAsnErrInfo& e : *rsp.error->errList.get()) out.push_back(static_cast<uint32_t>(e.errCode.Value()));
    return out;
  };
  // Sends one range of kind 2 and gives its error codes and its id. The id is 0 when the answer
  // does not list exactly one range, which is the case for a refused one. A change needs the id of
  // the earlier addition; an addition goes without.
  auto configure = [&](int type, const std::string& name, const std::string& start, const std::string& end,
                       int id = 0) {
    QAsnCfgIPRangeReq req;
    req.cfgType.Set(type);
    QAsnIPRangeDtlInfo* r = QRange(req, name, start, end, 2);
    if (id != 0) r->rangeID.GetOrCreate()->Set(id);
    QAsnCfgIPRangeRsp rsp;
    EXPECT_TRUE(Call(11545996, req, rsp));
    return std::make_pair(errorsOf(rsp), rsp.ipranges.Count() == 1 ? static_cast<int>(rsp.ipranges.begin()->rangeID->Value()) : 0);
  };
  auto ippoolFault = [](const std::string& mode) {
    TheIr().Call("/sim/ippool/fault", R"({"mode": ")" + mode + R"("})", HTTP_OPERATION_PUT);
  };
  const uint32_t refusedByService = 1107316737;

  const auto added = configure(1, "rb", "10.40.0.0", "10.40.0.15");
  EXPECT_EQ(std::vector<uint32_t>{}, added.first);
  // The id is used by the changes below; going on with 0 would send them without an id.
  ASSERT_GT(added.second, 0);
  EXPECT_EQ((std::vector<std::string>{"q rb 10.40.0.0-10.40.0.15", "a rb 10.40.0.0-10.40.0.15"}), listed());
  // The name is taken, wherever the range lies.
  EXPECT_EQ(std::vector<uint32_t>{0x420050BB}, configure(1, "rb", "10.41.0.0", "10.41.0.15").first);

  // Grown: listed with its new bounds.
  const std::vector<std::string> grown = {"rb|" + std::to_string(0x0A280000) + "|" + std::to_string(0x0A28003F)};
  EXPECT_EQ(std::vector<uint32_t>{}, configure(3, "rb", "10.40.0.0", "10.40.0.63", added.second).first);
  EXPECT_EQ((std::vector<std::string>{"q rb 10.40.0.0-10.40.0.63", "a rb 10.40.0.0-10.40.0.63"}), listed());
  EXPECT_EQ(grown, Rows("select ipRangeName, startIP, endIP from MCDB..nw_IPRangeInfo"));

  // Refused by the service: nothing changes.
  ippoolFault("refuse");
  // A change and an addition are refused in turn. The list of the service and the table are then
  // both compared with the state before, because a row changed ahead of the refusal would show in
  // just one of them.
  EXPECT_EQ(std::vector<uint32_t>{refusedByService}, configure(3, "rb", "10.40.0.0", "10.40.0.127", added.second).first);
  EXPECT_EQ(std::vector<uint32_t>{refusedByService}, configure(1, "rc", "10.42.0.0", "10.42.0.15").first);
  ippoolFault("");
  EXPECT_EQ((std::vector<std::string>{"q rb 10.40.0.0-10.40.0.63", "a rb 10.40.0.0-10.40.0.63"}), listed());
  EXPECT_EQ(grown, Rows("select ipRangeName, startIP, endIP from MCDB..nw_IPRangeInfo"));

  // Deleted (the commands' deletion needs the secondary authentication,
  // which no security service answers here): gone from both.
  std::vector<CIPRangeDtlInfo> del(1);
  // The range is given by name and bounds, without its id. The bounds have to be the grown ones,
  // up to 10.40.0.63.
  del[0].m_strName = "rb";
  VUDO_util::TEStr2Ip("10.40.0.0", del[0].m_dwInitIP);
  VUDO_util::TEStr2Ip("10.40.0.63", del[0].m_dwEndIP);
  ippoolFault("down");
  // While the service is down the deletion gives 503, and the row has to survive: the service
  // would otherwise go on listing a range that the table no longer knows. The second call, with
  // the service back, removes both.
  EXPECT_EQ(503u, CIPRangeCfg::Instance()->DelIPRanges(del));
  ippoolFault("");
  EXPECT_EQ(1u, Rows("select rangeID from MCDB..nw_IPRangeInfo").size());
  EXPECT_EQ(0u, CIPRangeCfg::Instance()->DelIPRanges(del));
  EXPECT_EQ(std::vector<std::string>{}, listed());
  EXPECT_EQ(0u, Rows("select rangeID from MCDB..nw_IPRangeInfo").size());
  // The name is free again.
  EXPECT_EQ(std::vector<uint32_t>{}, configure(1, "rb", "10.41.0.0", "10.41.0.15").first);
}

TEST_P(Commands, DeletionsOfTheClientFormNeedTheSecondaryAuthentication) {
  Sql("insert into MCDB..nw_IPRangeInfo (ipRangeName, startIP, endIP, IsAutoAlloc) values ('r1', 1, 100, 1)");
  // No security service answers: the client form's deletion does not go on.
  // A name without a password cannot be deciphered.
  asnkolnacommon::AsnCfgIPRangeReq a;
  // Type 2 is the deletion. The name of the second user is set without a password, so the
  // deciphering fails and the range must stay.
  a.cfgType.Set(2);
  *a.secAuthName.GetOrCreate() = "admin";
  asnkolnacommon::AsnIPRangeDtlInfo* r = a.ipranges.Append();
  r->rangeName.Set("r1");
  r->ipRangeInfo->startIP.Set(1);
  r->ipRangeInfo->endIP.Set(100);
  asnkolnacommon::AsnCfgIPRangeRsp ar;
  ASSERT_TRUE(Call(11535411, a, ar));
  EXPECT_EQ(0x4101F000, ar.secAuthResult.Value());
  EXPECT_TRUE(Logged("[SecondAuth::decrypt] setBuffer failed"));
  EXPECT_TRUE(Logged("[Del IP Range]DoSecondaryAuth:"));
  EXPECT_EQ(1u, Rows("select rangeID from MCDB..nw_IPRangeInfo").size());
  // The other form asks nobody: the range is deleted.
  QAsnCfgIPRangeReq q;
  q.cfgType.Set(2);
  QRange(q, "r1", "0.0.0.1", "0.0.0.100", 1);
  QAsnCfgIPRangeRsp qr;
  ASSERT_TRUE(Call(11545996, q, qr));
  EXPECT_EQ(0, qr.error->result.Value());
  EXPECT_EQ(nullptr, qr.error->errList.get());  // no failure, no error list
  EXPECT_FALSE(Logged("[Del IP Range]ChkNeedSecondaryAuth:"));
  EXPECT_EQ(0u, Rows("select rangeID from MCDB..nw_IPRangeInfo").size());
}

TEST_P(Commands, ThePreCheckNamesRangesThatOwnAddresses) {
  // The range covers 1000 to 2000, and the used address 1500 is tied to it by the range id in its
  // row. The request below gives name and bounds but no id, so the check has to find the range by
  // those.
  Sql("insert into MCDB..nw_IPRangeInfo (ipRangeName, startIP, endIP, IsAutoAlloc) values ('busy', 1000, 2000, 2)");
  const std::string id = Rows("select rangeID from MCDB..nw_IPRangeInfo")[0];
  Sql("insert into MCDB..nw_usedIPInfo (rangeID, ip, ipConf) values (" + id + ", 1500, 2)");
  asnkolnacommon::AsnIPRangeDelAffirmReq req;
  asnkolnacommon::AsnIPRangeDtlInfo* r = req.ipranges.Append();
  r->rangeName.Set("busy");
  r->ipRangeInfo->startIP.Set(1000);
  r->ipRangeInfo->endIP.Set(2000);
  asnkolnacommon::AsnIPRangeDelAffirmRsp rsp;
  ASSERT_TRUE(Call(11535432, req, rsp));
  EXPECT_EQ(0x42008121, rsp.error->result.get()->Value());
  ASSERT_EQ(1u, rsp.error->errList.Count());
  EXPECT_EQ(0x4200503D, rsp.error->errList.begin()->errCode.Value());
}

TEST_P(Commands, AChangeMayOnlyGrowItsOwnPool) {
  TheIr().Call("/sim/ippool/pools",
               R"([{"id": "p1", "name": "own", "start": "10.12.0.0", "end": "10.12.0.255", "autoAlloc": 1},
                   {"id": "p2", "name": "other", "start": "10.13.0.0", "end": "10.13.0.255", "autoAlloc": 1}])",
               HTTP_OPERATION_PUT);
  // The range has to exist twice with the same bounds, as a pool of the service and as a row of
  // the table: the change is addressed by the row's id and compared with the pools.
  Sql("insert into MCDB..nw_IPRangeInfo (ipRangeName, startIP, endIP, IsAutoAlloc) values ('own', " +
      std::to_string(0x0A0C0000) + ", " + std::to_string(0x0A0C00FF) + ", 1)");
  const int id = std::atoi(Rows("select rangeID from MCDB..nw_IPRangeInfo")[0].c_str());
  struct Case {
    std::string start, end;
    uint32_t code;
  } cases[] = {{"10.12.0.0", "10.12.1.255", 0},            // grows
               {"10.12.0.16", "10.12.1.255", 0x4200503E},  // gives addresses up
               {"10.12.0.0", "10.13.0.10", 0x42005028}};   // reaches the other pool
  for (const Case& c : cases) {
    QAsnCfgIPRangeReq req;
    req.cfgType.Set(3);
    QRange(req, "own", c.start, c.end, 1)->rangeID.GetOrCreate()->Set(id);
    QAsnCfgIPRangeRsp rsp;
    ASSERT_TRUE(Call(11545996, req, rsp));
    // A success may come with no error list or with an empty one; both count as code 0 here.
    const uint32_t got = rsp.error->errList.get() == nullptr || rsp.error->errList->Count() == 0
                             ? 0
                             : static_cast<uint32_t>(rsp.error->errList->begin()->errCode.Value());
    EXPECT_EQ(c.code, got) << c.start << " " << c.end;
  }
}

TEST_P(Commands, DisplayRecordsAreKeptForTheUsersNesInTheDirectorysOrder) {
  uint32_t user = 0, nobody = 0;
  // Called just for the new user; the token itself is not needed, since the filter is asked
  // directly with the user's id.
  Token(&user);
  Token(&nobody);
  // Added with 30 before 10, while the result below begins with NE 10. The order therefore comes
  // from the directory and not from the order of adding, nor from that of the records.
  for (uint32_t ne : {30u, 10u}) ASSERT_EQ(0, g_store->AddDevice(user, ne));
  std::vector<CIPResDispInfo> in;
  for (auto [ne, ip] : std::vector<std::pair<uint32_t, std::string>>{{20, "a"}, {30, "b"}, {10, "c"}, {30, "d"}}) {
    CIPResDispInfo r;
    r.m_dwDevID = ne;
    r.m_strIP = ip;
    in.push_back(r);
  }
  auto ips = [](const std::vector<CIPResDispInfo>& v) {
    std::string out;
    for (const CIPResDispInfo& r : v) out += r.m_strIP;
    return out;
  };
  std::vector<CIPResDispInfo> out;
  FilterByManagedNE(user, in, out);
  EXPECT_EQ("cbd", ips(out));  // NE 10, then NE 30 in input order; NE 20 dropped
  out.clear();
  FilterByManagedNE(nobody, in, out);
  EXPECT_EQ("", ips(out));
  FilterByManagedNE(user, {}, out);
  EXPECT_TRUE(out.empty());
}

// Progress reports reaching this process (the client of the commands).
std::mutex g_reportMutex;
// Written by the thread that handles the reports and read by the test's own, so both take
// g_reportMutex.
std::vector<int> g_reports;

int OnProgressReport(CmdMSG* msg, std::string&, ZetoGnlTask*) {
  VUDO_util::ProgressReport r;
  if (VUDO_util::DecodeProgressReport(msg->Body(), msg->BodyLen(), r)) {
    std::lock_guard<std::mutex> lock(g_reportMutex);
    g_reports.push_back(r.percent);
  }
  return -1;
}

// The security store in front of the test's own, which cancels the mission
// of the task that first asks it about users while armed: the client's
// cancellation arriving while the command reads the first batch's owners.
class CancellingStore : public ZetoSecStore {
 public:
  // The wrapped store is not owned and has to outlive this one. Both are fixture or test objects,
  // so the registration must go back to the inner store before this one leaves its scope.
  explicit CancellingStore(ZetoSecStore* inner) : m_inner(inner) {}
  // Atomic because the test sets it on its own thread while the command reads and clears it on a
  // task's thread.
  std::atomic<bool> armed{false};
  // Starts at 1, so a test that expects 0 also fails when no cancellation took place at all.
  std::atomic<int> cancelRc{1};
  int GetUser(uint32_t id, ZetoSecUser& u) override {
    // Placed in the calls that read a user and the devices, which is where a command looks up the
    // owners. The other calls go straight to the inner store.
    Cancel();
    return m_inner->GetUser(id, u);
  }
  int FindUser(const std::string& n, ZetoSecUser& u) override { return m_inner->FindUser(n, u); }
  int AddUser(const std::string& n, uint32_t& id) override { return m_inner->AddUser(n, id); }
  int SetUserEnabled(uint32_t id, bool e) override { return m_inner->SetUserEnabled(id, e); }
  int GetRights(uint32_t id, std::vector<ZetoRight>& r) override { return m_inner->GetRights(id, r); }
  int AddRight(uint32_t id, const ZetoRight& r) override { return m_inner->AddRight(id, r); }
  int RemoveRight(uint32_t id, const ZetoRight& r) override { return m_inner->RemoveRight(id, r); }
  int GetDevices(uint32_t id, std::vector<uint32_t>& n) override {
    Cancel();
    return m_inner->GetDevices(id, n);
  }
  int AddDevice(uint32_t id, uint32_t ne) override { return m_inner->AddDevice(id, ne); }
  int RemoveDevice(uint32_t id, uint32_t ne) override { return m_inner->RemoveDevice(id, ne); }
  int IsAdministrator(uint32_t id, bool& m) override { return m_inner->IsAdministrator(id, m); }
  int WriteAudit(const ZetoAuditRecord& r) override { return m_inner->WriteAudit(r); }
  int WriteSysLog(const ZetoSysLogRecord& r) override { return m_inner->WriteSysLog(r); }
  int ReadAudit(size_t l, std::vector<ZetoAuditRecord>& o) override { return m_inner->ReadAudit(l, o); }
  int ReadSysLog(size_t l, std::vector<ZetoSysLogRecord>& o) override { return m_inner->ReadSysLog(l, o); }

 private:
  void Cancel() {
    VUDO_util::ClientMissionID mission;
    VUDO_util::ProgressMgr* mgr = VUDO_util::ProgressMgr::Instance();
    // Does nothing for a task that runs no mission, and then stays armed for the one that does. It
    // is disarmed before the cancellation, so the mission is cancelled once even though the
    // command goes on asking the store.
    if (!armed || mgr == nullptr || !mgr->GetMission(ZetoGetCurrentTask(), mission)) return;
    armed = false;
    cancelRc = mgr->CancelMission(mission);
  }
  ZetoSecStore* m_inner;
};

bool StartProgressReports() {
  static bool ok = [] {
    // Done once per program, with the outcome kept for later callers, since the task manager and
    // the command registration below must not be made twice. The sending side sits in task manager
    // 16, where the queries run.
    if (VUDO_util::InitProgressTask(16) != 0) return false;
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    auto* reports = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 6, 1);  // one thread: reports in order
    // InitEnv() gives 0 for a failure here, the reverse of the calls around it.
    if (reports->InitEnv() == 0) return false;
    app->TMInsertTaskMgr(reports, false);
    // The reports go to manager 6 and not to 16, so they are handled on a thread of their own
    // while the command that sends them is still at work.
    return ZetoTaskCreator::Instance()->RegisterRawCmd(VUDO_util::ZETO_PROGRESS_REPORT_CMD, 6, nullptr,
                                                       &OnProgressReport) == 0;
  }();
  return ok;
}

// The progress reports received since the last call, once the last one is 100.
std::vector<int> TakeReports() {
  std::vector<int> got;
  // Waits up to 100 x 50 ms = 5 s for a last report of 100. A cancelled query has none, so its
  // reports come back after the full wait. Called before a command, it takes away what earlier
  // commands left, and waits as long if there is nothing.
  for (int i = 0; i < 100; ++i) {  // reports are one-way: they may trail the answer
    {
      std::lock_guard<std::mutex> lock(g_reportMutex);
      got = g_reports;
    }
    if (!got.empty() && got.back() == 100) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::lock_guard<std::mutex> lock(g_reportMutex);
  g_reports.clear();
  return got;
}

TEST_P(Commands, AnOccupancyQueryReportsProgressPerBatchOfFifty) {
  ASSERT_TRUE(StartProgressReports());
  std::string values;
  // 120 rows with range id 4 make batches of 50, 50 and 20. No range row is needed, because the
  // query goes by the range id stored with the used addresses.
  for (int i = 0; i < 120; ++i)
    values += std::string(values.empty() ? "" : ", ") + "(4, " + std::to_string(0x0A060000 + i) +
              ", 'NE=" + std::to_string(i % 3 + 1) + ",SH=1,SL=1,PP=1', " + std::to_string(i % 3 + 1) + ", 2, 1)";
  Sql("insert into MCDB..nw_usedIPInfo (rangeID, ip, portfdn, neID, ipConf, usage) values " + values);
  {
    std::lock_guard<std::mutex> lock(g_reportMutex);
    g_reports.clear();
  }
  asnkolnacommon::AsnGetIPOccupyInfoReq req;
  req.iMissionId.Set(71);
  req.rangeID.Set(4);
  asnkolnacommon::AsnGetIPOccupyInfoRsp rsp;
  ASSERT_TRUE(Call(11535062, req, rsp));
  // 10 and 20 come before the first batch. With three batches each step is 33, so the first ends
  // at 53 and the second at 86, and the third closes with 100.
  EXPECT_EQ((std::vector<int>{10, 20, 53, 86, 100}), TakeReports());
}

// The client cancels while the first of three batches is completed.
TEST_P(Commands, AnOccupancyQueryCancelledBetweenBatchesStops) {
  ASSERT_TRUE(StartProgressReports());
  std::string values;
  for (int i = 0; i < 120; ++i)
    values += std::string(values.empty() ? "" : ", ") + "(4, " + std::to_string(0x0A070000 + i) +
              ", 'NE=" + std::to_string(i % 3 + 1) + ",SH=1,SL=1,PP=1', " + std::to_string(i % 3 + 1) + ", 2, 1)";
  Sql("insert into MCDB..nw_usedIPInfo (rangeID, ip, portfdn, neID, ipConf, usage) values " + values);
  // Old reports are removed before the store is armed, so that what is read at the end belongs to
  // this query alone.
  TakeReports();
  CancellingStore store(g_store.get());
  ZetoSetSecStore(&store);
  store.armed = true;
  asnkolnacommon::AsnGetIPOccupyInfoReq req;
  req.iMissionId.Set(74);
  req.rangeID.Set(4);
  asnkolnacommon::AsnGetIPOccupyInfoRsp rsp;
  // The outcome is kept and checked after the regular store is back. An ASSERT here would leave
  // the test at once, with the process still pointing to the local store that is about to be
  // destroyed.
  const bool called = Call(11535062, req, rsp);
  ZetoSetSecStore(g_store.get());
  ASSERT_TRUE(called);
  EXPECT_EQ(0, store.cancelRc.load()) << "the mission was cancelled during the first batch";
  ASSERT_TRUE(rsp.result->result);
  EXPECT_EQ(static_cast<long long>(IPALLOC_ERR_CANCELED), rsp.result->result->Value());
  EXPECT_TRUE(Logged("Be canceled!!"));
  // 53 is the end of the first batch (20 + 33); neither 86 nor 100 may follow. The batch in hand
  // is finished and the cancellation is noticed before the next.
  EXPECT_EQ((std::vector<int>{10, 20, 53}), TakeReports()) << "the first batch ends, the second does not start";
}

TEST_P(Commands, AddingARangeReportsProgressPerStep) {
  ASSERT_TRUE(StartProgressReports());
  TakeReports();
  asnkolnacommon::AsnCfgIPRangeReq add;
  add.cfgType.Set(1);
  add.iMissionId.Set(73);
  asnkolnacommon::AsnIPRangeDtlInfo* r = add.ipranges.Append();
  r->rangeName.Set("grow");
  SetIpv4(r->ipRangeInfo->startIP, 0x0A460001);
  SetIpv4(r->ipRangeInfo->endIP, 0x0A460009);
  r->isAutoAlloc.Set(2);
  asnkolnacommon::AsnCfgIPRangeRsp rsp;
  ASSERT_TRUE(Call(11535411, add, rsp));
  ASSERT_EQ(1u, rsp.ipranges.Count());
  EXPECT_EQ((std::vector<int>{5, 15, 25, 95, 100}), TakeReports());
}

TEST_P(Commands, AFailedUsedAddressSynchronisationAnswersInOneFrame) {
  // Without the registration table of the NE managers the fan-out cannot
  // start: the handler answers the client itself with a frame that says it
  // is the only one (frames are counted by their numbers).
  Sql("drop table if exists InventoryDB..tbl_RegInventoryView");
  QAsnSynUsedIPReq req;
  req.startIP.Set(1);
  req.endIP.Set(100);
  // One package is asked for, since the frames tell their number and total in the body. Waiting
  // for a package marked as the last could run into the time-out.
  auto answers = Send(11537212, req, "", 1);
  ASSERT_EQ(1u, answers.size());
  QAsnSynUsedIPRsp rsp;
  ASSERT_NE(
      0, AsnDecode(rsp, reinterpret_cast<const char*>(answers[0]->Body()), static_cast<long>(answers[0]->BodyLen())));
  // Total 1 and number 1 let a client that counts frames stop waiting. The failure is in the
  // result, and the address list is empty.
  EXPECT_EQ(1, rsp.ulFrameTotal.Value());
  EXPECT_EQ(1, rsp.ulFrameNo.Value());
  EXPECT_NE(0, rsp.result->result.Value());
  EXPECT_EQ(0u, rsp.olstUsedIp.Count());
}

ADDRBROKER_BOTH_BACKENDS(Commands);

// ---- the "cfg-iprangeinfo" script section and posting pools ---------------

class ScriptRanges : public Commands {
 protected:
  void SetUp() override {
    Commands::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // The base SetUp leaves an APP_ROOT that is already set alone, while these tests need the
    // shipped tree in any case. The old value is kept so that TearDown can put it back.
    const char* old = std::getenv("APP_ROOT");
    m_hadRoot = old != nullptr;
    // Copied into a string, because the text getenv points to may change or go away with the
    // setenv that follows.
    if (m_hadRoot) m_oldRoot = old;
    setenv("APP_ROOT", (tolva_test::SourceDir() + "/package").c_str(), 1);  // the enumeration texts
    ZetoAddResFileWithAbsolute(
        (tolva_test::SourceDir() + "/package/common/concordmgr/res/en_US/addrbroker.res").c_str());
  }
  void TearDown() override {
    if (m_hadRoot)
      setenv("APP_ROOT", m_oldRoot.c_str(), 1);
    else
      unsetenv("APP_ROOT");
    Commands::TearDown();
  }
  static std::map<uint32_t, std::string> Sections() {
    // Two sections, so a script may hold a command that is not the importer's own; the test of the
    // import limit uses the second one for that.
    return {{kScriptIpRangeCmd, "cfg-iprangeinfo"}, {0x6F0001, "cfg-telnetemplate"}};
  }
  std::string Export(uint32_t expect = 0) {
    const std::string path = m_dir.File("export-" + std::to_string(++m_files) + ".txt");
    VUDO_script::ScriptFile f(Sections());
    EXPECT_EQ(0, f.OpenForWrite(path));
    ScriptIpAllocparaIF s;
    EXPECT_EQ(expect, s.ExportFunc(0, kScriptIpRangeCmd, &f).m_ulRetCode);
    // Closed before the text is read back, so that nothing is still waiting in a buffer.
    f.Close();
    return tolva_test::ReadFile(path);
  }
  // The import's answer.
  VUDO_script::TESingleReturn Imported(const std::string& text) {
    const std::string path = m_dir.File("import-" + std::to_string(++m_files) + ".txt");
    tolva_test::WriteFile(path, text);
    VUDO_script::ScriptFile f(Sections());
    EXPECT_EQ(0, f.OpenForRead(path));
    ScriptIpAllocparaIF s;
    VUDO_script::TESingleReturn r = s.ImportFunc(0, kScriptIpRangeCmd, &f);
    f.Close();
    return r;
  }
  void Import(const std::string& text) { EXPECT_EQ(0u, Imported(text).m_ulRetCode); }
  static std::string Cmd(const std::string& name, const std::string& start, const std::string& end,
                         const std::string& more = "") {
    // One script line. The values go between quotes as they are, so a quote inside a value would
    // have to be escaped by the caller; more has to begin with a comma, as it follows the last
    // value directly.
    return "[cfg-iprangeinfo] iprangename=\"" + name + "\",startip=\"" + start + "\",endip=\"" + end + "\"" + more +
           "\n";
  }
  // The log of the IP pool service, apart from that of Requests(): "posts" has the number of pools
  // of each request, "posted" all the pools in order, and "subnetMarkers" the page markers of the
  // subnet queries.
  Json::Value PoolRequests() { return TheIr().Call("/sim/ippool/requests", "", HTTP_OPERATION_GET); }
  static std::vector<int> Sizes(const Json::Value& posts) {
    std::vector<int> out;
    for (const Json::Value& n : posts) out.push_back(n.asInt());
    return out;
  }
  static CIPRangeDtlInfo Range(const std::string& name, uint32_t first, uint32_t last, const std::string& subnet) {
    CIPRangeDtlInfo r;
    r.m_strName = name;
    r.m_dwInitIP = first;
    r.m_dwEndIP = last;
    r.m_isAutoAlloc = 2;
    r.m_subnet = subnet;
    return r;
  }
  bool m_hadRoot = false;
  std::string m_oldRoot;
  int m_files = 0;
};

TEST_P(ScriptRanges, ExportWritesEveryPoolAndTheImportPostsThemBack) {
  // Registered at start-up: the manager's export reaches the section.
  const std::string all = m_dir.File("all.txt");
  TheIr().Call("/sim/reset", "{}", HTTP_OPERATION_PUT);
  // The manager writes all registered sections into one file, so the header line is searched for;
  // the section's own export has nothing else in it and is compared whole.
  VUDO_script::ScriptManagerIF::Instance()->ExportScript(all);
  EXPECT_NE(std::string::npos, tolva_test::ReadFile(all).find("// Ip Range List (Total 0)\n"));
  EXPECT_EQ("// Ip Range List (Total 0)\n", Export());

  TheIr().Call("/sim/ippool/pools", R"([
      {"id": "p1", "name": "links", "start": "10.1.0.0", "end": "10.1.0.255", "autoAlloc": 1, "subnets": [""]},
      {"id": "p2", "name": "lsr \"a\"", "start": "10.2.0.1", "end": "10.2.0.9", "autoAlloc": 2,
       "subnets": ["/Root/x", "/Root/x/y"]}])",
               HTTP_OPERATION_PUT);
  const std::string text = Export();
  EXPECT_EQ(0u, text.find("// Ip Range List (Total 2)\n")) << text;
  EXPECT_NE(std::string::npos, text.find(R"(iprangename="links",startip="10.1.0.0",endip="10.1.0.255",)"
                                         R"(autoalloc="linkip",subnet="/Root")"))
      << text;
  EXPECT_NE(std::string::npos, text.find(R"(autoalloc="lsrid",subnet="/Root/x;/Root/x/y")")) << text;

  // Back onto an empty pool service: one request with both pools, the
  // subnets by resource id where the resource service knows the path.
  TheIr().Call("/sim/reset", "{}", HTTP_OPERATION_PUT);
  // The parents are listed from the nearest outward, so "x", "Root" means /Root/x/y. Two subnets
  // are called y; the path has to decide between 42 and 43, as the name alone cannot.
  TheIr().Call("/sim/ippool/subnets", R"({"subnets": [
      {"name": "x", "resId": "41", "nativeId": "nx", "ownerId": 7, "parents": ["Root"]},
      {"name": "y", "resId": "42", "nativeId": "ny", "ownerId": 7, "parents": ["x", "Root"]},
      {"name": "y", "resId": "43", "nativeId": "ny2", "ownerId": 7, "parents": ["other", "Root"]}]})",
               HTTP_OPERATION_PUT);
  Import(text);
  const Json::Value req = PoolRequests();
  EXPECT_EQ((std::vector<int>{2}), Sizes(req["posts"]));
  ASSERT_EQ(2u, req["posted"].size());
  const Json::Value& links = req["posted"][0];
  EXPECT_EQ("links", links["rangeName"].asString());
  EXPECT_EQ(1, links["isAutoAlloc"].asInt());
  EXPECT_EQ("10.1.0.255", links["poolInfo"]["endIP"].asString());
  ASSERT_EQ(1u, links["subnets"].size());
  EXPECT_EQ("3", links["subnets"][0]["resId"].asString());  // the root needs no query
  const Json::Value& lsr = req["posted"][1];
  EXPECT_EQ("lsr \"a\"", lsr["rangeName"].asString());
  // Collected in a set, since the order in which the subnets of a pool are posted is not part of
  // what is tested.
  std::set<std::string> ids;
  for (const Json::Value& s : lsr["subnets"]) ids.insert(s["name"].asString() + "=" + s["resId"].asString());
  EXPECT_EQ((std::set<std::string>{"x=41", "y=42"}), ids);  // y under /Root/other is another subnet
}

TEST_P(ScriptRanges, AnExportWhosePoolListFailsWritesNothing) {
  TheIr().Call("/sim/ippool/fault", R"({"mode": "down"})", HTTP_OPERATION_PUT);
  // Not even the header is written. A file with "Total 0" would look like a good export of a
  // service without pools.
  EXPECT_EQ("", Export(503));
  TheIr().Call("/sim/ippool/fault", R"({"mode": ""})", HTTP_OPERATION_PUT);
  // A missing script file is told by -1, which in the unsigned return code is the largest 64-bit
  // value.
  EXPECT_EQ(static_cast<uint64_t>(-1), ScriptIpAllocparaIF().ExportFunc(0, kScriptIpRangeCmd, nullptr).m_ulRetCode);
  EXPECT_EQ(static_cast<uint64_t>(-1), ScriptIpAllocparaIF().ImportFunc(0, kScriptIpRangeCmd, nullptr).m_ulRetCode);
}

TEST_P(ScriptRanges, ImportReadsAtMostThousandAndOneCommandsOfItsCode) {
  std::string text;
  for (int i = 0; i < 1500; ++i)
    text += Cmd("r" + std::to_string(i), "10.20." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1),
                "10.20." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1));
  Import(text);
  Json::Value req = PoolRequests();
  // Of 1500 commands 1001 are read, so the posts are one hundred requests of ten and one of a
  // single pool. The last pool posted is r1000, the names counting from 0.
  std::vector<int> expect(100, 10);
  expect.push_back(1);
  EXPECT_EQ(expect, Sizes(req["posts"]));
  EXPECT_EQ("r1000", req["posted"][1000]["rangeName"].asString());
  // Absent "subnet" is the text "S102;": one subnet named S102, unresolved.
  EXPECT_EQ("S102", req["posted"][0]["subnets"][0]["name"].asString());
  EXPECT_EQ("", req["posted"][0]["subnets"][0]["resId"].asString());
  EXPECT_EQ(0, req["posted"][0]["isAutoAlloc"].asInt());  // no "autoalloc": kind 0

  // A first command of another code ends the reading: nothing is posted.
  TheIr().Call("/sim/reset", "{}", HTTP_OPERATION_PUT);
  Import("[cfg-telnetemplate] templatename=\"t\"\n" + Cmd("late", "10.30.0.1", "10.30.0.2"));
  EXPECT_EQ(0u, PoolRequests()["posts"].size());

  // An unknown kind text keeps kind 0.
  Import(Cmd("odd", "10.40.0.1", "10.40.0.9", ",autoalloc=\"nosuch\",subnet=\"\""));
  req = PoolRequests();
  ASSERT_EQ(1u, req["posted"].size());
  EXPECT_EQ("10.40.0.1", req["posted"][0]["poolInfo"]["startIP"].asString());
  EXPECT_EQ(0, req["posted"][0]["isAutoAlloc"].asInt());
  // An empty subnet text gives no subnets at all, whereas a command without the word gets the
  // default seen above: leaving the word out and leaving it empty are two different things.
  EXPECT_TRUE(req["posted"][0]["subnets"].isNull());
}

// A command without a valid address range refuses the whole import as a
// script error naming the range, and nothing is posted; a posting the pool
// service refuses or never gets is the import's failure; a range whose
// subnet listing was given up is posted with the subnets listed so far.
TEST_P(ScriptRanges, AnImportThatCreatesNothingFails) {
  const std::string good = Cmd("good", "10.41.0.1", "10.41.0.9");
  // At the smallest management scale a subnet listing is given up after 250
  // pages: 251 subnets of one name at one a page are never listed to the end.
  std::string endless = R"({"pageSize": 1, "subnets": [)";
  // All 251 subnets share the name and the parent, so any of their ids, 500 to 750, is an
  // acceptable match; with one per page the listing needs more pages than it is allowed.
  for (int i = 0; i < 251; ++i)
    endless += std::string(i == 0 ? "" : ",") + R"({"name": "far", "resId": ")" + std::to_string(500 + i) +
               R"(", "nativeId": "nf)" + std::to_string(i) + R"(", "ownerId": 7, "parents": ["Root"]})";
  endless += "]}";
  const std::string far = Cmd("far", "10.42.0.1", "10.42.0.9", ",subnet=\"TolvaRoot/far\"");
  // Each case tells what the import returns, which range it names, and how many requests reached
  // the pool service. With a syntax error the count is 0 even when good commands stand around the
  // bad one: all commands are checked before the first posting.
  const struct {
    const char* what;
    std::string text;
    std::string fault;  // of the pool service
    uint32_t code;      // 1: any failure
    std::string named;
    unsigned posts;       // requests that reached the pool service
    std::string subnets;  // the resource service's subnets, when set
  } cases[] = {
      {"a start that is no address", Cmd("bad", "10.40.0.300", "10.40.0.9"), "", VUDO_script::SCRIPT_ERR_SYNTAX, "bad",
       0, ""},
      {"an end that is no address", Cmd("bad", "10.40.0.1", "x"), "", VUDO_script::SCRIPT_ERR_SYNTAX, "bad", 0, ""},
      {"an end before the start", Cmd("back", "10.40.0.9", "10.40.0.1"), "", VUDO_script::SCRIPT_ERR_SYNTAX, "back", 0,
       ""},
      {"no end", "[cfg-iprangeinfo] iprangename=\"half\",startip=\"10.40.0.1\"\n", "", VUDO_script::SCRIPT_ERR_SYNTAX,
       "half", 0, ""},
      {"one bad among good ones", good + Cmd("bad", "10.40.0.300", "10.40.0.9") + good, "",
       VUDO_script::SCRIPT_ERR_SYNTAX, "bad", 0, ""},
      {"a refused posting", good, "refuse", 1107316737u, "", 1, ""},
      {"an unreachable pool service", good, "down", 1, "", 0, ""},
      {"one address", Cmd("one", "10.40.0.7", "10.40.0.7"), "", 0, "", 1, ""},
      {"a subnet listing given up", good + far + good, "", 0, "", 1, endless},
      {"the listing's last page", good + far + good, "", 0, "", 1,
       R"({"pageSize": 2, "subnets": [{"name": "far", "resId": "61", "nativeId": "nf", "ownerId": 7,
           "parents": ["Root"]}]})"},
  };
  // The variable belongs to the whole process, so its value is copied here and restored after the
  // loop; the later tests would otherwise run at the small scale.
  const char* scale = std::getenv("MGMTSIZE");
  const std::string oldScale = scale != nullptr ? scale : "";
  setenv("MGMTSIZE", "2000", 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The reset has to come first, since it would also remove the fault and the subnets set after
    // it.
    TheIr().Call("/sim/reset", "{}", HTTP_OPERATION_PUT);
    TheIr().Call("/sim/ippool/fault", R"({"mode": ")" + c.fault + R"("})", HTTP_OPERATION_PUT);
    if (!c.subnets.empty()) TheIr().Call("/sim/ippool/subnets", c.subnets, HTTP_OPERATION_PUT);
    const VUDO_script::TESingleReturn r = Imported(c.text);
    TheIr().Call("/sim/ippool/fault", R"({"mode": ""})", HTTP_OPERATION_PUT);
    if (c.code == 1)
      EXPECT_NE(0u, r.m_ulRetCode);
    else
      EXPECT_EQ(c.code, r.m_ulRetCode);
    EXPECT_EQ(c.named, r.m_strText1);
    const Json::Value req = PoolRequests();
    // A refused posting counts as one request, because it reached the service, while one to the
    // unreachable service leaves no trace and counts as 0. Three good ranges still make one
    // request, as up to ten share it.
    EXPECT_EQ(c.posts, req["posts"].size());
    for (const Json::Value& pool : req["posted"])
      if (pool["rangeName"].asString() == "far") {
        ASSERT_EQ(1u, pool["subnets"].size());
        EXPECT_EQ("far", pool["subnets"][0]["name"].asString());
        // A listing given up still resolves the subnet by what it listed.
        if (c.subnets == endless) {
          const int id = std::atoi(pool["subnets"][0]["resId"].asString().c_str());
          EXPECT_TRUE(id >= 500 && id < 751) << pool["subnets"][0]["resId"].asString();
        } else
          EXPECT_EQ("61", pool["subnets"][0]["resId"].asString());
      }
  }
  if (scale != nullptr)
    setenv("MGMTSIZE", oldScale.c_str(), 1);
  else
    unsetenv("MGMTSIZE");
}

TEST_P(ScriptRanges, PoolsArePostedTenToARequest) {
  std::vector<CIPRangeDtlInfo> ranges;
  for (uint32_t i = 0; i < 25; ++i)
    ranges.push_back(Range("p" + std::to_string(i), 0x0A320000 + i, 0x0A320000 + i, ""));
  EXPECT_EQ(0u, CIPRangeCfg::Instance()->CreatIPPools(ranges));
  EXPECT_EQ((std::vector<int>{10, 10, 5}), Sizes(PoolRequests()["posts"]));

  // Progress: share x 0.8 per batch sent, also for a refused one; none for
  // an unsent one.
  float progress = 5.0f;
  EXPECT_EQ(0u, CIPRangeCfg::Instance()->CreatIPPool({ranges[0]}, 4, progress));
  // 5 + 4 x 0.8 = 8.2. The refused batch below adds 100 x 0.8 and gives 88.2, and the batch that
  // could not be sent leaves that value alone.
  EXPECT_FLOAT_EQ(8.2f, progress);
  TheIr().Call("/sim/ippool/fault", R"({"mode": "refuse"})", HTTP_OPERATION_PUT);
  // The lines gathered so far are dropped, so that the message looked for below can come from
  // nothing but the refused posting.
  ClearLines();
  EXPECT_EQ(1107316737u, CIPRangeCfg::Instance()->CreatIPPool({ranges[0]}, 100, progress));
  EXPECT_FLOAT_EQ(88.2f, progress);
  EXPECT_TRUE(Logged("[CreatIPPool]Creat IP pool failed, 1107316737"));
  TheIr().Call("/sim/ippool/fault", R"({"mode": "down"})", HTTP_OPERATION_PUT);
  EXPECT_NE(0u, CIPRangeCfg::Instance()->CreatIPPool({ranges[0]}, 100, progress));
  EXPECT_FLOAT_EQ(88.2f, progress);
  EXPECT_TRUE(Logged("[CreatIPPool]Send httpMsg failed"));
  TheIr().Call("/sim/ippool/fault", R"({"mode": ""})", HTTP_OPERATION_PUT);
  EXPECT_EQ(0u, CIPRangeCfg::Instance()->CreatIPPools({}));
  // Three requests for the 25 pools, one for the single pool and one for the refused one. The
  // unreachable service counted nothing, so the total stays at five.
  EXPECT_EQ(3u + 1u + 1u, PoolRequests()["posts"].size());  // the empty list sends nothing
}

TEST_P(ScriptRanges, SubnetTextsResolveThroughTheResourceService) {
  TheIr().Call("/sim/ippool/subnets", R"({"pageSize": 1, "subnets": [
      {"name": "y", "resId": "42", "nativeId": "ny", "ownerId": 7, "parents": ["x", "Root"]},
      {"name": "z", "resId": "43", "nativeId": "nz", "ownerId": 7, "parents": ["Root"]}]})",
               HTTP_OPERATION_PUT);
  struct Case {
    std::string text;
    std::map<std::string, std::string> expect;  // path key -> resId
  } cases[] = {
      {"TolvaRoot", {{"/Root", "3"}}},
      {"TolvaRoot/x/y;", {{"/Root/x/y", "42"}}},
      {"x/y", {{"x/y", ""}}},  // without the product root the text keeps its form and matches no path
      {"TolvaRoot/x/y;TolvaRoot/z", {{"/Root/x/y", "42"}, {"/Root/z", "43"}}},
      {"", {}},
  };
  // The keys of the map are the paths to look up. "TolvaRoot" is turned into /Root, a trailing
  // separator adds no entry, and a path that finds no subnet stays in the map with an empty id.
  for (const Case& c : cases) {
    SubnetMap wanted;
    CIPRangeCfg::Instance()->GetRangeSubnets(Range("r", 1, 2, c.text), wanted);
    std::map<std::string, std::string> got;
    for (const auto& kv : wanted) got[kv.first] = kv.second.m_strResId;
    EXPECT_EQ(c.expect, got) << c.text;
  }
  // Two names, pages of one: the second page carries the first's marker.
  const Json::Value markers = PoolRequests()["subnetMarkers"];
  // The last two markers belong to the case with two names, since the empty text after it asks
  // nothing. Earlier cases have left markers of their own, hence the count from the end and the
  // "at least" above.
  ASSERT_GE(markers.size(), 2u);
  EXPECT_EQ("", markers[markers.size() - 2].asString());
  EXPECT_EQ("1", markers[markers.size() - 1].asString());

  CSubnetInfo s;
  s.m_strName = "b";
  auto parse = [](const std::string& text) { return tolva_test::ParseJson(text); };
  // The parents come from the nearest outward and the path is built the other way round: "a",
  // "root" and the name "b" give /root/a/b.
  Json::Value parents = parse(R"([{"name": "a"}, {"name": "root"}])");
  EXPECT_EQ(0u, CIPRangeCfg::GenSubnetPath(parents, s));
  EXPECT_EQ("/root/a/b", s.m_strPath);
  parents = parse(R"([{"name": "a"}, {"nom": "root"}])");
  // An entry without a name makes the call fail, and the path of the earlier call stays as it was:
  // no half-built path is left for a caller who overlooks the code.
  EXPECT_NE(0u, CIPRangeCfg::GenSubnetPath(parents, s));
  EXPECT_EQ("/root/a/b", s.m_strPath);
}

ADDRBROKER_BOTH_BACKENDS(ScriptRanges);

}  // namespace
