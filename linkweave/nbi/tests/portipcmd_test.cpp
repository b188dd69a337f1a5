// Client-chosen and scheduled port addresses against stand-in processes over
// a private NATS server, on both back ends: two NE managers (capability
// query and address setting, split by the NE of each port), the IP
// allocation module (3022), the management centre (NE owners) and the IP
// pool service of tolva-sim-ir. The apply, release, schedule and query
// commands go to this process; the assign resource is called with curl on
// this process's web server.
#include <gtest/gtest.h>

#include <json/json.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "AsnCodec.h"
#include "AsnFiberPortIp.h"
#include "CmdMSG.h"
#include "DaoSession.h"
#include "FiberDBAccess.h"
#include "FiberPortIPRest.h"
#include "FibreRecords.h"
#include "HostInvStore.h"
#include "JsonUtils.h"
#include "LinkweaveDbEnv.h"
#include "LinkweavePeers.h"
#include "LinkweaveUsers.h"
#include "MantlePaths.h"
#include "ModuleMgr.h"
#include "SDHDataManager.h"
#include "StandInSuite.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "VUDOText.h"
#include "ZETOWebServer.h"
#include "ZetoAppMgr.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "ZetoTaskMgr.h"
#include "asnglobal.h"
#include "restconf_curl.h"

using namespace std::chrono_literals;

namespace {

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr uint16_t kSelf = 9493;
constexpr unsigned long kNeA = 3145729;  // managed by the first NE manager
constexpr unsigned long kNeB = 3145730;  // by the second

const std::string kNetwork = lwtest::TwoAdmNetwork(4);

std::string Fdn(unsigned long ne, int port) {
  return "NE=" + std::to_string(ne) + ",S=1,PP=0|0|" + std::to_string(port);
}

uint32_t Call(unsigned long code, const AsnType& req, AsnType& rsp, const std::string& token = "") {
  return lwtest::CallProcess(kSelf, code, req, rsp, 120, token);
}

uint32_t Ip(const std::string& text) {
  uint32_t v = 0;
  VUDO_util::TEStr2Ip(text, v);
  return v;
}

void FillEnd(asnfiber::AsnIPPortInfo& e, unsigned long ne, int port, const std::string& ip) {
  e.portIndex->strFDN = Fdn(ne, port);
  e.portIndex->strMOC = std::string("PP");
  e.portIndex->neID = static_cast<long long>(ne);
  e.portIp = static_cast<long long>(static_cast<int32_t>(Ip(ip)));
}

class PortIpCmds : public lwtest::StandInSuite<> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(StartNats());
    // The module's error texts, as installed.
    ASSERT_TRUE(tolva_test::InstallPackageFiles(ns_mantlekit::GetPackageRelativePath("", ""),
                                                {"rtsp/linkweave/etc/errorcode/en_US/errcode_linkweave.properties"}));
    // The install's key file, set before the stand-ins start: they get it as
    // TOLVA_KEY_FILE and the users' tokens are issued under it.
    ZetoKeyStore::Instance().SetPath(s_dir->File("keys/tolva.key"));
    ASSERT_EQ(0, ZetoKeyStore::Instance().Init());
    tolva_test::WriteFile(s_dir->File("script.json"), "{}");
    ASSERT_NO_FATAL_FAILURE(StartNemgrPeers({{"nemgr1", 2301}, {"nemgr2", 2302}, {"ipalloc", 3022}}));
    ASSERT_NO_FATAL_FAILURE(StartMc({{kNeA, 2301, s_handles[0]}, {kNeB, 2302, s_handles[1]}}));
    ASSERT_NO_FATAL_FAILURE(StartIr(kNetwork));
    ASSERT_NO_FATAL_FAILURE(JoinAs(kSelf, {{8, 3}}));
    ASSERT_NE(nullptr, ModuleMgr::Instance()->LoadModuleByName("FiberInventAccess", 0));
  }
  static void TearDownTestSuite() {
    ZETOWebServer::Destroy();
    StandInSuite::TearDownTestSuite();
    ZetoKeyStore::Instance().SetPath("");
  }

  void SetUp() override {
    auto* b = lwtest::UseBackend(GetParam());
    if (b == nullptr) return;
    m_deployText = tolva_test::ReadFile(b->DeployFile());
    m_deployPath = s_dir->File("deploy-" + GetParam() + ".json");
    WriteDeploy("");
    m_store = ZetoOpenMcdbSecStore();
    ASSERT_NE(nullptr, m_store);
    ZetoSetSecStore(m_store.get());
    const std::string tag = GetParam() + std::to_string(getpid());
    m_adminToken = User("pipadmin" + tag, m_admin);
    m_bobToken = User("pipbob" + tag, m_bob);
    ASSERT_EQ(0, m_store->AddDevice(m_bob, kNeA));  // not B
    WriteDeploy(R"(, "security": {"adminUserID": ")" + std::to_string(m_admin) + "\"}");
    ASSERT_NO_FATAL_FAILURE(lwtest::EnsureInventoryTables());
    lwtest::ClearTables({"tbl_HostONE", "tbl_HostNE", "tbl_HostBoard", "tbl_HostPort", "tFiber"});
    ASSERT_NO_FATAL_FAILURE(lwtest::LoadNetwork(kNetwork));
    static const bool served = QueryPortInfoRestHandler() == 0;
    ASSERT_TRUE(served);
    m_webPort = ZETOWebServer::Instance()->GetPort();
    SDHDataManager::Instance()->LoadRecords({}, {});
    Script("{}");
    tolva_test::WriteFile(s_dir->File("peers.log"), "");
    Sim("PUT", "/sim/reset", "{}");
    Sim("PUT", "/sim/ippool/pools",
        R"([{"id": "p1", "start": "10.9.0.0", "end": "10.9.0.255", "used": ["10.9.0.10"]}])");
  }
  void TearDown() override { ZetoSetSecStore(nullptr); }

  void WriteDeploy(const std::string& extra) {
    std::string deploy = m_deployText;
    deploy.replace(deploy.find('{'), 1,
                   "{ \"nats\": { \"url\": \"" + s_nats->Url() +
                       "\" }, \"rest\": {\"url\": \"http://127.0.0.1:" + std::to_string(s_irPort) +
                       "\"}, \"web\": {\"bind\": \"127.0.0.1\", \"port\": 0}" + extra + ", ");
    tolva_test::WriteFile(m_deployPath, deploy);
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_deployPath));
  }
  std::string User(const std::string& name, uint32_t& id) {
    id = lwtest::StoreUser(*m_store, name, {}, {});
    return lwtest::TokenOf(id, "127.0.0.1");
  }
  static void Script(const std::string& json) { tolva_test::WriteFile(s_dir->File("script.json"), json); }
  static std::vector<std::string> Log() {
    return tolva_test::SplitLines(tolva_test::ReadFile(s_dir->File("peers.log")));
  }
  static int Count(const std::string& line) {
    int n = 0;
    for (const std::string& l : Log()) n += l == line ? 1 : 0;
    return n;
  }
  restconftest::CurlAnswer Sim(const std::string& method, const std::string& path, const std::string& body) {
    return restconftest::Curl(*s_dir, s_irPort, method, path, body);
  }
  restconftest::CurlAnswer Assign(const Json::Value& body, uint32_t user, const std::string& token,
                                  const std::string& method = "POST") {
    std::string text;
    JsonUtils::ToString(text, body);
    std::map<std::string, std::string> h;
    if (user != 0) h["userId"] = std::to_string(user);
    if (!token.empty()) h["x-user-token"] = token;
    return restconftest::Curl(*s_dir, m_webPort, method, FIBER_PORTIP_ASSIGN_PATH, text, h);
  }
  static Json::Value Pair(unsigned long ne1, int p1, const std::string& ip1, unsigned long ne2, int p2,
                          const std::string& ip2) {
    Json::Value pair(Json::arrayValue), a(Json::objectValue), b(Json::objectValue);
    a["fdn"] = Fdn(ne1, p1);
    a["ip"] = ip1;
    b["fdn"] = Fdn(ne2, p2);
    b["ip"] = ip2;
    pair.append(a);
    pair.append(b);
    return pair;
  }

  std::string m_deployText, m_deployPath;
  std::unique_ptr<ZetoSecStore> m_store;
  uint32_t m_admin = 0, m_bob = 0;
  std::string m_adminToken, m_bobToken;
  int m_webPort = 0;
};

TEST_P(PortIpCmds, ApplyChecksThePoolAndThePortsAndGivesUnusedAddressesBack) {
  // Port A:2 already holds an address; 10.9.0.10 is configured in the pool.
  Script(R"({"support": {"11600008": {")" + Fdn(kNeA, 2) + R"(": 1, "*": 0}}})");
  asnfiber::AsnApplicatePortIpReq req;
  req.missionID = 3;
  struct P {
    int fiber, port;
    const char *ip1, *ip2;
  };
  for (const P& p :
       {P{1, 1, "10.9.0.1", "10.9.0.2"}, P{2, 2, "10.9.0.5", "10.9.0.6"}, P{3, 3, "10.9.0.9", "10.9.0.10"}}) {
    asnfiber::AsnAppPortIpInfo* i = req.appPortIpInfoList.Append();
    i->fiberId = p.fiber;
    FillEnd(*i->srcPortIP, kNeA, p.port, p.ip1);
    FillEnd(*i->dstPortIP, kNeB, p.port, p.ip2);
  }
  asnfiber::AsnApplicatePortIpRsp rsp;
  ASSERT_EQ(0u, Call(11535584, req, rsp));
  ASSERT_TRUE(rsp.result->result);
  EXPECT_EQ(1107329313, rsp.result->result.get()->Value());  // some pairs set
  std::vector<std::string> errors;
  for (const asnfiber::AsnPortIpAllotResult& e : rsp.result->errList)
    errors.push_back(std::to_string(e.fiberId.Value()) + ":" + std::to_string(e.errCode.Value()));
  EXPECT_EQ((std::vector<std::string>{"2:1107316882", "3:1107316779"}), errors);
  EXPECT_EQ(1, Count("set " + Fdn(kNeA, 1) + " 10.9.0.1 flag=0"));
  EXPECT_EQ(1, Count("set " + Fdn(kNeB, 1) + " 10.9.0.2 flag=0"));
  for (const char* ip : {"10.9.0.5", "10.9.0.6", "10.9.0.9", "10.9.0.10"})
    EXPECT_EQ(1, Count(std::string("release ") + ip)) << ip;
  for (const std::string& l : Log()) EXPECT_EQ(std::string::npos, l.find("10.9.0.9 flag=0")) << l;
}

// The pair records of an apply request replace what the list held, in the
// request's order, with both FDNs, dotted addresses and the fibre id.
TEST(PortIpPairRecords, AnApplyRequestGivesOneRecordPerPairInItsOrder) {
  asnfiber::AsnApplicatePortIpReq req;
  struct P {
    int fiber, port;
    const char *ip1, *ip2;
  };
  for (const P& p : {P{7, 1, "10.9.0.1", "192.168.200.2"}, P{5, 2, "10.9.0.5", "10.9.0.6"}}) {
    asnfiber::AsnAppPortIpInfo* i = req.appPortIpInfoList.Append();
    i->fiberId = p.fiber;
    FillEnd(*i->srcPortIP, kNeA, p.port, p.ip1);
    FillEnd(*i->dstPortIP, kNeB, p.port, p.ip2);
  }
  std::list<PortIpPairInfo> out(3);
  out.front().m_strAFdn = "stale";
  AsnPortIpList2PortIpInfo(req, out);
  ASSERT_EQ(2u, out.size());
  const PortIpPairInfo& a = out.front();
  const PortIpPairInfo& b = out.back();
  EXPECT_EQ(Fdn(kNeA, 1), a.m_strAFdn);
  EXPECT_EQ("10.9.0.1", a.m_strAIp);
  EXPECT_EQ(Fdn(kNeB, 1), a.m_strZFdn);
  EXPECT_EQ("192.168.200.2", a.m_strZIp);
  EXPECT_EQ(7, a.m_fiber.m_iFiberID);
  EXPECT_EQ(Fdn(kNeA, 2), b.m_strAFdn);
  EXPECT_EQ("10.9.0.6", b.m_strZIp);
  EXPECT_EQ(5, b.m_fiber.m_iFiberID);
  asnfiber::AsnApplicatePortIpReq empty;
  AsnPortIpList2PortIpInfo(empty, out);
  EXPECT_TRUE(out.empty());
}

TEST_P(PortIpCmds, AssignInBatchesOfFiftyWithRollbackOfARefusedPeer) {
  Script(R"({"support": {"11600008": {"*": 0}}, "rejectSet": {")" + Fdn(kNeB, 4) + R"(": 1107296338}})");
  Json::Value body(Json::objectValue);
  body["allocateObjs"] = Json::Value(Json::arrayValue);
  // 120 pairs: port 4 of A and B in pair 7 (B refuses it), the others on
  // ports 1..3 (the stand-in keeps no port state across pairs).
  for (int i = 0; i < 120; ++i) {
    const int port = i == 7 ? 4 : 1 + i % 3;
    body["allocateObjs"].append(
        Pair(kNeA, port, "10.9.1." + std::to_string(2 * i), kNeB, port, "10.9.1." + std::to_string(2 * i + 1)));
  }
  const restconftest::CurlAnswer a = Assign(body, m_admin, m_adminToken);
  ASSERT_EQ(200, a.status) << a.body;
  Json::Value answer;
  ASSERT_EQ(0, JsonUtils::ParseToJson(answer, a.body)) << a.body;
  EXPECT_EQ(1, answer["result"]["retCode"].asInt());
  ASSERT_EQ(1u, answer["result"]["errors"].size());
  EXPECT_EQ(Fdn(kNeB, 4), answer["result"]["errors"][0]["errObj"].asString());
  EXPECT_EQ(1107296338, answer["result"]["errors"][0]["errorCode"].asInt());
  EXPECT_EQ(119u, answer["ipInfos"].size());
  // Each NE manager saw its ports of the batches of 50, 50 and 20 pairs.
  EXPECT_EQ(4, Count("capability-request fn=11600008 n=50"));
  EXPECT_EQ(2, Count("capability-request fn=11600008 n=20"));
  // The refused pair: A's port takes its address back, both go to the pool.
  EXPECT_EQ(1, Count("set " + Fdn(kNeA, 4) + " 10.9.1.14 flag=1"));
  EXPECT_EQ(1, Count("release 10.9.1.14"));
  EXPECT_EQ(1, Count("release 10.9.1.15"));
  // One pool query per pair.
  Json::Value requests;
  ASSERT_EQ(0, JsonUtils::ParseToJson(requests, Sim("GET", "/sim/ippool/requests", "").body));
  EXPECT_EQ(120, requests["usage"].asInt());
}

// A port that already holds an address refuses its pair: the other port is
// reported with the code and its text, nothing is set, both addresses go back.
TEST_P(PortIpCmds, AssignReportsAHeldAddressWithItsText) {
  Script(R"({"support": {"11600008": {")" + Fdn(kNeA, 1) + R"(": 1, "*": 0}}})");
  Json::Value body(Json::objectValue);
  body["allocateObjs"].append(Pair(kNeA, 1, "10.9.3.1", kNeB, 1, "10.9.3.2"));
  const restconftest::CurlAnswer a = Assign(body, m_admin, m_adminToken);
  ASSERT_EQ(200, a.status) << a.body;
  Json::Value answer;
  ASSERT_EQ(0, JsonUtils::ParseToJson(answer, a.body)) << a.body;
  EXPECT_EQ(2, answer["result"]["retCode"].asInt());
  ASSERT_EQ(1u, answer["result"]["errors"].size()) << a.body;
  const Json::Value& e = answer["result"]["errors"][0];
  EXPECT_EQ(Fdn(kNeB, 1), e["errObj"].asString());
  EXPECT_EQ(1107316882, e["errorCode"].asInt());
  EXPECT_EQ("The port already holds an IP address.", e["desc"].asString());
  EXPECT_EQ(0u, answer["ipInfos"].size());
  EXPECT_EQ(1, Count("release 10.9.3.1"));
  EXPECT_EQ(1, Count("release 10.9.3.2"));
}

// An address the pool holds keeps its pair out of the batch's setting; the
// allocation module refusing to take the addresses back is logged only, the
// answer still reports the port.
TEST_P(PortIpCmds, AssignReportsAPoolAddressWhenItsReleaseIsRefused) {
  Script(R"({"support": {"11600008": {"*": 0}}, "releaseResult": 1107329312})");
  Json::Value body(Json::objectValue);
  body["allocateObjs"].append(Pair(kNeA, 1, "10.9.0.9", kNeB, 1, "10.9.0.10"));
  const restconftest::CurlAnswer a = Assign(body, m_admin, m_adminToken);
  ASSERT_EQ(200, a.status) << a.body;
  Json::Value answer;
  ASSERT_EQ(0, JsonUtils::ParseToJson(answer, a.body)) << a.body;
  EXPECT_EQ(2, answer["result"]["retCode"].asInt());
  ASSERT_EQ(1u, answer["result"]["errors"].size()) << a.body;
  EXPECT_EQ(Fdn(kNeB, 1), answer["result"]["errors"][0]["errObj"].asString());
  EXPECT_EQ(1107316779, answer["result"]["errors"][0]["errorCode"].asInt());
  EXPECT_EQ(0u, answer["ipInfos"].size());
  EXPECT_EQ(0, Count("set " + Fdn(kNeA, 1) + " 10.9.0.9 flag=0"));
  EXPECT_EQ(1, Count("release 10.9.0.9"));
}

TEST_P(PortIpCmds, AssignRefusals) {
  Json::Value body(Json::objectValue);
  body["allocateObjs"].append(Pair(kNeA, 1, "10.9.2.1", kNeB, 1, "10.9.2.2"));
  struct Case {
    const char* what;
    std::string method;
    uint32_t user;
    std::string token;
    std::string body;
    int status;
  };
  std::string text;
  JsonUtils::ToString(text, body);
  for (const Case& c : std::vector<Case>{{"lower-case method", "post", m_admin, m_adminToken, text, 405},
                                         {"no token", "POST", m_admin, "", text, 403},
                                         {"another user's id", "POST", m_bob, m_adminToken, text, 403},
                                         {"an NE bob does not manage", "POST", m_bob, m_bobToken, text, 403},
                                         {"no pairs", "POST", m_admin, m_adminToken, R"({"allocateObjs": []})", 500},
                                         {"no JSON", "POST", m_admin, m_adminToken, "{", 500}}) {
    std::map<std::string, std::string> h{{"userId", std::to_string(c.user)}};
    if (!c.token.empty()) h["x-user-token"] = c.token;
    const restconftest::CurlAnswer a =
        restconftest::Curl(*s_dir, m_webPort, c.method, FIBER_PORTIP_ASSIGN_PATH, c.body, h);
    EXPECT_EQ(c.status, a.status) << c.what << ": " << a.body;
  }
  EXPECT_EQ(0, Count("set " + Fdn(kNeA, 1) + " 10.9.2.1 flag=0"));
  // The pool service down: every port is reported, nothing is set, the
  // addresses are given back.
  Sim("PUT", "/sim/ippool/fault", R"({"mode": "down"})");
  Script(R"({"support": {"11600008": {"*": 0}}})");
  const restconftest::CurlAnswer down = Assign(body, m_admin, m_adminToken);
  ASSERT_EQ(200, down.status) << down.body;
  Json::Value answer;
  ASSERT_EQ(0, JsonUtils::ParseToJson(answer, down.body));
  EXPECT_EQ(2, answer["result"]["retCode"].asInt());
  EXPECT_EQ(2u, answer["result"]["errors"].size());
  EXPECT_EQ(1, Count("release 10.9.2.1"));
  EXPECT_EQ(0, Count("set " + Fdn(kNeA, 1) + " 10.9.2.1 flag=0"));
}

TEST_P(PortIpCmds, ReleaseAndScheduleCommands) {
  asnfiber::AsnReleasePreAllotIpReq rel;
  for (int p : {1, 2}) FillEnd(*rel.olstPortIp.Append(), kNeA, p, "10.9.3." + std::to_string(p));
  AsnErrInfoReturn relRsp;
  ASSERT_EQ(0u, Call(11535591, rel, relRsp));
  ASSERT_TRUE(relRsp.result);
  EXPECT_EQ(0, relRsp.result.get()->Value());
  EXPECT_EQ(1, Count("release 10.9.3.1"));
  EXPECT_EQ(1, Count("release 10.9.3.2"));
  // The allocation module refusing the release (its lock held): answered.
  Script(R"({"releaseResult": 1107329312})");
  AsnErrInfoReturn refused;
  ASSERT_EQ(0u, Call(11535591, rel, refused));
  EXPECT_EQ(1107329312, refused.result.get()->Value());
  // An empty release is the module's to answer as well.
  asnfiber::AsnReleasePreAllotIpReq none;
  AsnErrInfoReturn noneRsp;
  ASSERT_EQ(0u, Call(11535591, none, noneRsp));
  ASSERT_TRUE(noneRsp.result);
  EXPECT_EQ(1107329312, noneRsp.result.get()->Value());
  // The release service asks the module for an empty address map too.
  VUDO_fiber::PortIPAllocateRestHandler services;
  EXPECT_EQ(1107329312u, services.ReleasePortIPAddr({}));

  // Two static fibres and an ordinary one: the first static one is
  // reported, the ordinary one gets a pair, nothing is set on the NEs.
  // A pool of its own per back end: the allocation stand-in keeps what it gave.
  const std::string net = GetParam() == "sqlite" ? "10.9.4." : "10.9.5.";
  Script(R"({"pool": ")" + net + R"(0", "support": {"11600008": {"*": 0}}})");
  std::vector<TELinkweave> fibers;
  for (int id : {1, 2, 3}) {
    TELinkweave f;
    f.m_iFiberID = id;
    f.m_strName = "F" + std::to_string(id);
    f.m_strUniqueID = "u" + std::to_string(id);
    f.m_usType = id < 3 ? ns_utilmib::FIBER_TYPE_STATIC : ns_utilmib::FIBER_TYPE_FIBER;
    f.SetSrcPort(TNCPPortIndex(0, kNeA, -1, 1, -1, static_cast<unsigned long>(id)));
    f.SetSnkPort(TNCPPortIndex(0, kNeB, -1, 1, -1, static_cast<unsigned long>(id)));
    f.m_strSrcFDN = Fdn(kNeA, id);
    f.m_strSnkFDN = Fdn(kNeB, id);
    fibers.push_back(f);
  }
  ASSERT_EQ(0u, SDHDataManager::Instance()->LoadRecords(fibers, {}));
  asnfiber::AsnSchedulePortIPAllotReq sched;
  sched.missionID = 4;
  for (int id : {1, 2, 3}) *sched.fiberIdList.Append() = id;
  asnfiber::AsnSchedulePortIPAllotRsp schedRsp;
  ASSERT_EQ(0u, Call(11535583, sched, schedRsp));
  EXPECT_EQ(1107329313, schedRsp.result->result.get()->Value());
  ASSERT_EQ(1u, schedRsp.result->errList.size());
  EXPECT_EQ(1107316922, schedRsp.result->errList.First()->errCode.Value());
  EXPECT_EQ(1, schedRsp.result->errList.First()->fiberId.Value());
  ASSERT_EQ(1u, schedRsp.scheduleAllotIpList.size());
  EXPECT_EQ(net + "1", schedRsp.scheduleAllotIpList.First()->srcPortIP.str());
  EXPECT_EQ(net + "2", schedRsp.scheduleAllotIpList.First()->dstPortIP.str());
  for (const std::string& l : Log()) EXPECT_NE(0u, l.find("set ")) << l;
}

// A user with the commands' right who manages only NE A: apply and release
// name NE B's ports by their FDNs (the NE ids beside them claim A). The
// rights follow the FDNs: refused, and neither NE manager nor the
// allocation module hears of it; A's own ports pass.
TEST_P(PortIpCmds, ApplyAndReleaseCheckTheNEsOfTheFdns) {
  ASSERT_TRUE(lwtest::InstallCommandTables());
  const std::string cidName = "pipcid" + GetParam() + std::to_string(getpid());
  const uint32_t cid = lwtest::StoreUser(*m_store, cidName, {lwtest::kFibreRight}, {kNeA});
  const std::string token = lwtest::TokenOf(cid);
  auto call = [&](unsigned long code, const AsnType& req, AsnType& rsp) {
    return lwtest::SendAndDecode(lwtest::ClientMessage(code, req, token, kSelf), rsp, 120);
  };
  Script(R"({"support": {"11600008": {"*": 0}}})");
  struct Case {
    const char* what;
    unsigned long ne1, ne2;  // the NEs of the FDNs; the request's NE ids say A
    long result;
  };
  for (const Case& c : std::vector<Case>{{"a pair of NE B's ports", kNeB, kNeB, 0x42005079},
                                         {"one end on NE B", kNeA, kNeB, 0x42005079},
                                         {"both on NE A", kNeA, kNeA, 0}}) {
    tolva_test::WriteFile(s_dir->File("peers.log"), "");
    asnfiber::AsnApplicatePortIpReq req;
    req.missionID = 6;
    asnfiber::AsnAppPortIpInfo* i = req.appPortIpInfoList.Append();
    i->fiberId = 1;
    FillEnd(*i->srcPortIP, c.ne1, 1, "10.9.6.1");
    FillEnd(*i->dstPortIP, c.ne2, 2, "10.9.6.2");
    i->srcPortIP->portIndex->neID = static_cast<long long>(kNeA);
    i->dstPortIP->portIndex->neID = static_cast<long long>(kNeA);
    asnfiber::AsnApplicatePortIpRsp rsp;
    ASSERT_EQ(0u, call(11535584, req, rsp)) << c.what;
    ASSERT_TRUE(rsp.result->result) << c.what;
    EXPECT_EQ(c.result, rsp.result->result.get()->Value()) << c.what;
    if (c.result != 0) {
      EXPECT_TRUE(Log().empty()) << c.what << ": " << tolva_test::ReadFile(s_dir->File("peers.log"));
    } else {
      EXPECT_EQ(1, Count("set " + Fdn(c.ne1, 1) + " 10.9.6.1 flag=0")) << c.what;
      EXPECT_EQ(1, Count("set " + Fdn(c.ne2, 2) + " 10.9.6.2 flag=0")) << c.what;
    }
  }
  // Release: an address of NE B's port, its NE id saying A.
  tolva_test::WriteFile(s_dir->File("peers.log"), "");
  asnfiber::AsnReleasePreAllotIpReq rel;
  FillEnd(*rel.olstPortIp.Append(), kNeB, 3, "10.9.6.3");
  rel.olstPortIp.First()->portIndex->neID = static_cast<long long>(kNeA);
  AsnErrInfoReturn relRsp;
  ASSERT_EQ(0u, call(11535591, rel, relRsp));
  ASSERT_TRUE(relRsp.result);
  EXPECT_EQ(0x42008136, relRsp.result.get()->Value());  // an NE the user does not manage
  EXPECT_EQ(0, Count("release 10.9.6.3"));
  // ... and one of NE A's own.
  asnfiber::AsnReleasePreAllotIpReq own;
  // Another user named by the client: the log names the token's user.
  own.userID = static_cast<long long>(
      lwtest::StoreUser(*m_store, "pipoth" + GetParam() + std::to_string(getpid()), {lwtest::kFibreRight}, {kNeA}));
  FillEnd(*own.olstPortIp.Append(), kNeA, 3, "10.9.6.4");
  AsnErrInfoReturn ownRsp;
  ASSERT_EQ(0u, call(11535591, own, ownRsp));
  ASSERT_TRUE(ownRsp.result);
  EXPECT_EQ(0, ownRsp.result.get()->Value());
  EXPECT_EQ(1, Count("release 10.9.6.4"));
  // The allocation module refusing the same release: the operation log
  // records the refusal with the module's code, not a release done.
  Script(R"({"releaseResult": 1107329312})");
  AsnErrInfoReturn refusedRsp;
  ASSERT_EQ(0u, call(11535591, own, refusedRsp));
  ASSERT_TRUE(refusedRsp.result);
  EXPECT_EQ(1107329312, refusedRsp.result.get()->Value());
  std::vector<ZetoAuditRecord> audit;
  ASSERT_EQ(0, m_store->ReadAudit(100000, audit));
  std::vector<const ZetoAuditRecord*> releases;
  for (const ZetoAuditRecord& a : audit)
    if (a.detail.find("10.9.6.4") != std::string::npos || a.operateObject.find("10.9.6.4") != std::string::npos)
      releases.push_back(&a);
  ASSERT_LE(2u, releases.size());
  std::sort(releases.begin(), releases.end(),
            [](const ZetoAuditRecord* a, const ZetoAuditRecord* b) { return a->logId < b->logId; });
  EXPECT_EQ(0, releases[releases.size() - 2]->errCode);
  EXPECT_EQ(1107329312, releases.back()->errCode);
  EXPECT_EQ(cidName, releases.back()->userName);
}

TEST_P(PortIpCmds, AllotQueryMarksOnlyFreeCapablePorts) {
  // Fibre 1: both ends capable and free; fibre 2: A:2 holds an address.
  Script(R"({"support": {"11600006": {"*": 1}, "11600008": {")" + Fdn(kNeA, 2) + R"(": 1, "*": 0}}})");
  std::list<TELinkweave> fibers;
  for (int id : {1, 2}) {
    TELinkweave f = lwtest::PortFibre(id, kNeA, static_cast<unsigned long>(id), kNeB, static_cast<unsigned long>(id));
    f.m_strSrcFDN = Fdn(kNeA, id);
    f.m_strSnkFDN = Fdn(kNeB, id);
    fibers.push_back(f);
  }
  ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber(fibers));
  asnfiber::AsnAllotPortIpAddressReq req;
  req.missionID = 5;
  for (int id : {1, 2}) *req.fiberIdList.Append() = id;
  asnfiber::AsnAllotPortIpAddressRsp rsp;
  ASSERT_EQ(0u, Call(11535582, req, rsp));
  ASSERT_EQ(2u, rsp.portIpAllotList.size());
  std::map<long long, long long> allot;
  for (const asnfiber::AsnPortIpAllot& a : rsp.portIpAllotList) allot[a.fiberId.Value()] = a.isSupportAllot.Value();
  EXPECT_EQ(1, allot[1]);
  EXPECT_EQ(0, allot[2]);
  EXPECT_EQ(0, rsp.result->result.get()->Value());

  // More than 1000 fibres are refused before anything is read.
  asnfiber::AsnAllotPortIpAddressReq many;
  for (int id = 1; id <= 1001; ++id) *many.fiberIdList.Append() = id;
  asnfiber::AsnAllotPortIpAddressRsp tooMany;
  ASSERT_EQ(0u, Call(11535582, many, tooMany));
  EXPECT_EQ(1107316893, tooMany.result->result.get()->Value());
  EXPECT_EQ(0u, tooMany.portIpAllotList.size());
}

TEST_P(PortIpCmds, BatchQueryTellsSupportAndTheAddressHeld) {
  // A:1 holds 192.168.7.1 and cannot take an allocated pair; A:2 holds
  // nothing ("--") and can; A:3 is not capable.
  {
    dao::CSqlSession s("InventoryDB");
    dao::CExecResult r;
    ASSERT_TRUE(s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY,
                                       "update InventoryDB..tbl_HostPort set ipAddr = '192.168.7.1' where neID = " +
                                           std::to_string(kNeA) + " and portID = 1",
                                       dao::no_param, r)
                    .IsOK());
  }
  const std::string p1 = Fdn(kNeA, 1) + "|P1", p2 = Fdn(kNeA, 2) + "|P2", p3 = Fdn(kNeA, 3) + "|P3";
  Script(R"({"support": {"11600006": {")" + p3 + R"(": 0, "*": 1}, "11600008": {")" + p1 + R"(": 1, "*": 0}}})");
  Json::Value body(Json::objectValue);
  for (const std::string& f : {p1, p2, p3, p2, Fdn(kNeA, 4) + ",SUBIF=1"}) {
    Json::Value port(Json::objectValue);
    port["fdn"] = f;
    body["ports"].append(port);
  }
  std::string text;
  JsonUtils::ToString(text, body);
  std::map<std::string, std::string> h{{"userId", std::to_string(m_bob)}, {"x-user-token", m_bobToken}};
  const restconftest::CurlAnswer a = restconftest::Curl(*s_dir, m_webPort, "POST", FIBER_PORTIP_QUERY_PATH, text, h);
  ASSERT_EQ(200, a.status) << a.body;
  Json::Value answer;
  ASSERT_EQ(0, JsonUtils::ParseToJson(answer, a.body)) << a.body;
  const Json::Value& ports = answer["ports"];
  ASSERT_EQ(5u, ports.size()) << a.body;
  EXPECT_FALSE(ports[0]["isSupportAlloc"].asBool());
  EXPECT_EQ("192.168.7.1", ports[0]["ip"].asString());
  EXPECT_TRUE(ports[1]["isSupportAlloc"].asBool());
  EXPECT_EQ("", ports[1]["ip"].asString());
  EXPECT_TRUE(ports[1].isMember("ip"));
  EXPECT_FALSE(ports[2]["isSupportAlloc"].asBool());
  EXPECT_EQ(p2, ports[3]["fdn"].asString());
  EXPECT_FALSE(ports[4].isMember("ip"));  // a sub-interface
  // Empty port list: 400; an NE bob does not manage: 403.
  EXPECT_EQ(400, restconftest::Curl(*s_dir, m_webPort, "POST", FIBER_PORTIP_QUERY_PATH, R"({"ports": []})", h).status);
  EXPECT_EQ(403, restconftest::Curl(*s_dir, m_webPort, "POST", FIBER_PORTIP_QUERY_PATH,
                                    R"({"ports": [{"fdn": ")" + Fdn(kNeB, 1) + R"("}]})", h)
                     .status);
}

TEST_P(PortIpCmds, PortSupportQueryByPortIndex) {
  // The ports' FDNs come from the inventory; A:3 is not capable.
  Script(R"({"support": {"11600006": {"NE=3145729,SL=1,PP=3": 0, "*": 1}}})");
  asnfiber::AsnGetPortIPDistributeReq req;
  for (int p : {1, 3}) {
    asnfiber::AsnPortAndNameInfo* i = req.portlst.Append();
    i->portinfo->neId = static_cast<long long>(kNeA);
    i->portinfo->slotId = 1;
    i->portinfo->portId = p;
    *i->portinfo->cliName.GetOrCreate() = "P" + std::to_string(p);
    i->fullname = "A-1-P" + std::to_string(p);
  }
  asnfiber::AsnGetPortIPDistributeRsp rsp;
  ASSERT_EQ(0u, Call(11535559, req, rsp));
  ASSERT_EQ(1u, rsp.supportlst.size());
  ASSERT_EQ(1u, rsp.unsupportlst.size());
  EXPECT_EQ(1, rsp.supportlst.First()->portinfo->portId.Value());
  EXPECT_EQ(3, rsp.unsupportlst.First()->portinfo->portId.Value());
  ASSERT_TRUE(rsp.result->result);
  EXPECT_EQ(0, rsp.result->result.get()->Value());
  // Read without a token or rights check: a refused token gets the same.
  asnfiber::AsnGetPortIPDistributeRsp anyCaller;
  ASSERT_EQ(0u, Call(11535559, req, anyCaller, "not-a-token"));
  EXPECT_EQ(1u, anyCaller.supportlst.size());
  EXPECT_EQ(1u, anyCaller.unsupportlst.size());
}

INSTANTIATE_TEST_SUITE_P(Backends, PortIpCmds, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
