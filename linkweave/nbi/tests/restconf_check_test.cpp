// The request checks and JSON helpers of the port-IP REST resources, behind
// the process's own web server and called with curl: the exact method check,
// the device-right check of the request's proven user over NE FDNs (users,
// tokens and managed devices in the management-centre tables, NEs of the host
// inventory; both back ends), and the body readers and JSON builders.
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "DbTestEnv.h"
#include "FiberRestCheck.h"
#include "HandlerFactory.h"
#include "HostInvRecords.h"
#include "HostInvStore.h"
#include "JsonUtils.h"
#include "LinkweaveUsers.h"
#include "ModuleMgr.h"
#include "SysConfReader.h"
#include "TestServices.h"
#include "ZETOWebServer.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "ZetoServiceSeal.h"
#include "restconf_curl.h"

namespace {

using namespace VUDO_fiber;

// The hex values must equal the decimal ids in kNetwork: 0x300001 is 3145729, 0x3E0001 is 4063233
// and 0x300101 is 3145985.
constexpr uint32_t kNeA = 0x300001, kNeB = 0x300002, kNeC = 0x300003, kOne = 0x3E0001, kShelf = 0x300101;

// NEs A, B and C stand alone, while shelf S1 belongs to ONE-1. That gives the tests an NE that can
// be managed through its ONE instead of by its own id.
const char* const kNetwork = R"({
  "neTypes": { "adm": { "neType": 21, "typeName": "ADM", "domains": [1], "boards": [] } },
  "ones": [ { "oneID": 4063233, "name": "ONE-1", "shelves": [ { "neID": 3145985, "name": "S1", "type": "adm" } ] } ],
  "nes": [ { "neID": 3145729, "name": "A", "type": "adm" }, { "neID": 3145730, "name": "B", "type": "adm" },
           { "neID": 3145731, "name": "C", "type": "adm" } ]
})";

std::string Fdn(uint32_t ne) { return "NE=" + std::to_string(ne) + ",SL=1,PP=1"; }

// Serves "/t/check": the method check for "POST", then the device-right
// check over the FDNs of the body (a JSON array), answered as {"right": b}.
class CheckHandler : public Poco::Net::HTTPRequestHandler {
 public:
  // The outcome of reading and of the rights check travels in the body, so a refused right still
  // comes back with status 200.
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    // When the check fails it has already answered (405 with an empty body, as
    // MethodIsComparedExactly expects), so nothing more may be written to the response.
    if (!CheckRequest(req, rsp, "POST")) return;
    std::list<std::string> fdns;
    const int rc = ParseToJson(req, [&](const Json::Value& v) {
      // 7 is this reader's own mark for a body that is JSON but no array. It has to come back
      // unchanged as "parse", which the "{}" request further down relies on.
      if (!v.isArray()) return 7;
      for (const Json::Value& e : v) fdns.push_back(e.asString());
      return 0;
    });
    Json::Value out(Json::objectValue);
    out["parse"] = rc;
    // "right" is set only after a successful read, so its absence tells a test that the rights
    // check was not reached.
    if (rc == 0) out["right"] = CheckDomainRight(req, fdns);
    SendJsonResult(out, rsp);
  }
};
class CheckFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override { return new CheckHandler; }
};

class PortIpChecks : public ::testing::TestWithParam<std::string> {
 protected:
  static void TearDownTestSuite() { ZETOWebServer::Destroy(); }

  // The order matters: the users need the open store, the second deployment file needs the
  // administrator's id, and the network needs the inventory tables.
  void SetUp() override {
    const std::string deploy = m_dir.File("deploy.json");
    const std::string extra = R"("defaultDatabase": "MCDB", "web": {"bind": "127.0.0.1", "port": 0})";
    const std::string why = tolva_test::WriteDbDeployFile(deploy, GetParam(), m_dir.Path() + "/db", extra);
    if (tolva_test::ServiceMissing(why)) return;
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
    ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
    m_store = ZetoOpenMcdbSecStore();
    ASSERT_NE(nullptr, m_store);
    ZetoSetSecStore(m_store.get());
    // User names carry the back end and the process id, for example "lwbobsqlite4711", to keep
    // those of different processes and back ends apart.
    const std::string tag = GetParam() + std::to_string(getpid());
    m_adminToken = User("lwadmin" + tag, m_admin);
    m_bobToken = User("lwbob" + tag, m_bob);
    // Bob gets the ONE but not its shelf, and not NE C. A right over kShelf can therefore come
    // only through kOne.
    for (uint32_t ne : {kNeA, kNeB, kOne}) ASSERT_EQ(0, m_store->AddDevice(m_bob, ne));
    // The administrator is named by the deployment file.
    tolva_test::WriteDbDeployFile(deploy, GetParam(), m_dir.Path() + "/db",
                                  extra + R"(, "security": {"adminUserID": ")" + std::to_string(m_admin) + "\"}");
    // The first load ran before the administrator's id existed, so the rewritten file has to be
    // loaded again for adminUserID to take effect.
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
    ASSERT_EQ(0, ns_hostinv::EnsureTables());
    long nes = 0;
    std::string error;
    ASSERT_EQ(0, ns_hostinv::LoadNetworkText(kNetwork, nes, error)) << error;
    // The static keeps the result for the whole process: the module is loaded in the first SetUp
    // only, and a failed load fails each later test too.
    static const bool loaded = ModuleMgr::Instance()->LoadModuleByName("FiberInventAccess", 0) != nullptr;
    ASSERT_TRUE(loaded);
    // The URI is registered and the server started once, by the first test to get here. The server
    // then outlives the single test, while the settings and the store are set anew for each one.
    static const bool served = [] {
      ZETOWebServer* web = ZETOWebServer::Instance();
      return web->regURI("/t/check", new CheckFactory) == 0 && web->start() == 0;
    }();
    ASSERT_TRUE(served);
    // The deployment file asks for port 0, which lets the system choose a free port, so the real
    // number can be read only once the server runs.
    m_port = ZETOWebServer::Instance()->GetPort();
  }
  void TearDown() override {
    // ZetoSetSecStore was given the bare pointer of m_store. It is reset here because m_store is
    // destroyed with the fixture right after TearDown.
    ZetoSetSecStore(nullptr);
    ZetoKeyStore::Instance().SetPath("");
  }

  std::string User(const std::string& name, uint32_t& id) {
    id = lwtest::StoreUser(*m_store, name, {}, {});
    return lwtest::TokenOf(id, "127.0.0.1");
  }
  // The device-right answer for the FDNs with the user id and token headers.
  Json::Value Check(const std::vector<std::string>& fdns, uint32_t user, const std::string& token) {
    Json::Value list(Json::arrayValue);
    for (const std::string& f : fdns) list.append(f);
    std::string body;
    JsonUtils::ToString(body, list);
    std::map<std::string, std::string> h;
    // User id 0 and an empty token each leave their header out, which lets a test send one without
    // the other.
    if (user != 0) h["userId"] = std::to_string(user);
    if (!token.empty()) h["x-user-token"] = token;
    const restconftest::CurlAnswer a = restconftest::Curl(m_dir, m_port, "POST", "/t/check", body, h);
    // EXPECT is used here because googletest's ASSERT macros need a function returning void.
    EXPECT_EQ(200, a.status) << a.body;
    Json::Value v;
    EXPECT_EQ(0, JsonUtils::ParseToJson(v, a.body)) << a.body;
    return v;
  }

  // Declared before m_store and so destroyed after it: the directory given for the database
  // outlives the store.
  tolva_test::TempDir m_dir;
  std::unique_ptr<ZetoSecStore> m_store;
  uint32_t m_admin = 0, m_bob = 0;
  std::string m_adminToken, m_bobToken;
  int m_port = 0;
};

TEST_P(PortIpChecks, MethodIsComparedExactly) {
  const restconftest::CurlAnswer lower = restconftest::Curl(m_dir, m_port, "post", "/t/check", "[]");
  EXPECT_EQ(405, lower.status);
  EXPECT_EQ("", lower.body);
  const restconftest::CurlAnswer get = restconftest::Curl(m_dir, m_port, "GET", "/t/check", "");
  EXPECT_EQ(405, get.status);
  const restconftest::CurlAnswer post =
      restconftest::Curl(m_dir, m_port, "POST", "/t/check", "[]", {{"userId", std::to_string(m_admin)}});
  EXPECT_EQ(200, post.status);
  EXPECT_NE(std::string::npos, post.headers.find("application/json")) << post.headers;
}

// The administrator passes with any of the lists tried, even an empty one. For another user the
// list must not be empty and each NE in it must be managed, so A, B and C together fail on C
// alone.
TEST_P(PortIpChecks, DeviceRightOfTheProvenUser) {
  struct Case {
    const char* what;
    std::vector<std::string> fdns;
    bool admin;
    bool right;
  };
  for (const Case& c : std::vector<Case>{
           {"administrator, no FDN", {}, true, true},
           {"administrator, unmanaged NE", {Fdn(kNeC)}, true, true},
           {"user, no FDN", {}, false, false},
           {"user, managed NEs", {Fdn(kNeA), Fdn(kNeB)}, false, true},
           {"user, NE shelf of a managed ONE", {Fdn(kShelf)}, false, true},
           {"user, one of three unmanaged", {Fdn(kNeA), Fdn(kNeB), Fdn(kNeC)}, false, false},
           {"user, FDN without NE", {"ONE=5,SL=1"}, false, false},
       }) {
    const Json::Value v = Check(c.fdns, c.admin ? m_admin : m_bob, c.admin ? m_adminToken : m_bobToken);
    EXPECT_EQ(0, v["parse"].asInt()) << c.what;
    EXPECT_EQ(c.right, v["right"].asBool()) << c.what;
  }
  // The user id counts only with its token: none, another user's, a forged one.
  EXPECT_FALSE(Check({Fdn(kNeA)}, m_bob, "")["right"].asBool());
  // With a valid token the same empty list is granted to the administrator, so a refusal here and
  // in the next checks comes from the credentials and not from the FDNs.
  EXPECT_FALSE(Check({}, m_admin, "")["right"].asBool());
  EXPECT_FALSE(Check({}, m_admin, m_bobToken)["right"].asBool());
  std::string forged = m_adminToken;
  // Swaps the last character for a different one in either case, keeping the length: a final 'A'
  // becomes 'B', anything else becomes 'A'.
  forged.back() = forged.back() == 'A' ? 'B' : 'A';
  EXPECT_FALSE(Check({}, m_admin, forged)["right"].asBool());
  // Id 0 sends no userId header, and the administrator's token alone gives no right.
  EXPECT_FALSE(Check({}, 0, m_adminToken)["right"].asBool());
  // A server process's signature manages every NE; one of another request
  // nothing.
  const std::string other = ZETOsm::SignRequest("POST", "/t/other", "", 3001, 1);
  for (const auto& [token, right] :
       std::vector<std::pair<std::string, bool>>{{"@server:3001:1", true}, {other, false}}) {
    Json::Value list(Json::arrayValue);
    // NE C is the one Bob does not manage, so a granted right cannot stem from his devices.
    list.append(Fdn(kNeC));
    std::string body;
    JsonUtils::ToString(body, list);
    const restconftest::CurlAnswer a =
        restconftest::Curl(m_dir, m_port, "POST", "/t/check", body, {{"x-service-token", token}});
    Json::Value v;
    ASSERT_EQ(0, JsonUtils::ParseToJson(v, a.body)) << a.body;
    EXPECT_EQ(right, v["right"].asBool()) << a.body;
  }
}

TEST_P(PortIpChecks, ManagedDevicesAndOneIds) {
  EXPECT_EQ(0, CheckMngDevice(m_bob, {kNeA, kNeB}));
  // One unmanaged NE among managed ones is enough to turn the result from 0 into this error code.
  EXPECT_EQ(0x42005079, CheckMngDevice(m_bob, {kNeA, kNeB, kNeC}));
  std::list<TNNEInfo> nes(3);
  auto it = nes.begin();
  // With a ONE id of 0 or 2 the NE's own id is taken, giving 11 and 12; with 5 the ONE id replaces
  // NE 13. The set then holds 5, 11 and 12.
  for (auto [ne, one] : {std::pair<unsigned long, unsigned long>{11, 0}, {12, 2}, {13, 5}}) {
    it->m_ulNeID = ne;
    it->m_ulOneID = one;
    ++it;
  }
  std::set<unsigned int> ids;
  GetONEIDFromNEInfo(nes, ids);
  EXPECT_EQ((std::set<unsigned int>{5, 11, 12}), ids);
  std::list<TNNEInfo> read;
  EXPECT_EQ(0, GetNEInfoByNEID({kShelf}, read));
  ASSERT_EQ(1u, read.size());
  // This shelf-to-ONE relation, read from the loaded network, is what the case "NE shelf of a
  // managed ONE" depends on.
  EXPECT_EQ(kOne, read.front().m_ulOneID);
}

TEST_P(PortIpChecks, BodiesThatAreNotJsonAreRefusedBeforeTheReader) {
  // "[] trailing" begins with a valid array. Were the rest ignored, the reader would return 0 and
  // "right" would appear in the answer.
  for (const char* body : {"{", "[1,", "not json", "[] trailing"}) {
    const restconftest::CurlAnswer a =
        restconftest::Curl(m_dir, m_port, "POST", "/t/check", body, {{"userId", std::to_string(m_admin)}});
    Json::Value v;
    ASSERT_EQ(0, JsonUtils::ParseToJson(v, a.body)) << body << ": " << a.body;
    EXPECT_EQ(JsonUtils::JSON_ERR_PARSE, v["parse"].asInt()) << body;
    EXPECT_FALSE(v.isMember("right")) << body;
  }
  // A JSON body goes to the reader, whose result comes back.
  const restconftest::CurlAnswer a = restconftest::Curl(m_dir, m_port, "POST", "/t/check", "{}");
  Json::Value v;
  ASSERT_EQ(0, JsonUtils::ParseToJson(v, a.body));
  // The request names no user and still gets the reader's 7, because the body is read before any
  // right is checked.
  EXPECT_EQ(7, v["parse"].asInt());
}

// Runs each TEST_P once per back end; the parameter also serves as the test name's suffix, so it
// must stay free of characters googletest does not allow there.
INSTANTIATE_TEST_SUITE_P(Backends, PortIpChecks, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

// These helpers work on plain values, so the test needs neither the fixture nor a back end.
TEST(PortIpJson, Helpers) {
  std::string joined;
  Json::Value two(Json::arrayValue);
  two.append("a");
  two.append("b");
  JoinJsonValues(two, joined);
  EXPECT_EQ("\"a\"@@\"b\"", joined);
  std::string more = "x";
  JoinJsonValues(two, more);
  // Text already in the target is kept and gets a separator after it, whereas the empty target
  // above got no leading "@@".
  EXPECT_EQ("x@@\"a\"@@\"b\"", more);

  Json::Value v;
  // A null value must be accepted as well. Only a non-empty array counts: [] and {"a": 1} are
  // refused, [{}] is enough.
  EXPECT_FALSE(HasObjList(v));
  EXPECT_FALSE(HasObjList(Json::Value(Json::objectValue)));
  ASSERT_EQ(0, JsonUtils::ParseToJson(v, R"({"objList": []})"));
  EXPECT_FALSE(HasObjList(v));
  ASSERT_EQ(0, JsonUtils::ParseToJson(v, R"({"objList": {"a": 1}})"));
  EXPECT_FALSE(HasObjList(v));
  ASSERT_EQ(0, JsonUtils::ParseToJson(v, R"({"objList": [{}]})"));
  EXPECT_TRUE(HasObjList(v));

  // The ids keep the order given, "b" before "a", unlike the addresses below, which come out
  // sorted.
  EXPECT_EQ(R"({"filter":{"simple":[{"name":"resId","operator":"in","value":["b","a"]}]}})",
            BuildResIdFilter({"b", "a"}));

  Json::Value ips(Json::objectValue);
  EXPECT_EQ(0, AppendIpsToJson({"10.0.0.2", "10.0.0.1"}, ips));
  std::string text;
  JsonUtils::ToString(text, ips);
  EXPECT_EQ(R"({"ip":["10.0.0.1","10.0.0.2"]})", text);

  Json::Value errs(Json::objectValue);
  BuildErrorsJson({}, errs);
  // An empty set of errors must not leave an empty "errors" member behind.
  EXPECT_FALSE(errs.isMember("errors"));
  // Entries come out in key order, "a" before "z", and the third text of each must not reach the
  // answer.
  BuildErrorsJson({{"z", {2, "two", "hidden"}}, {"a", {1, "one", "hidden"}}}, errs);
  JsonUtils::ToString(text, errs);
  EXPECT_EQ(R"({"errors":[{"desc":"one","errObj":"a","errorCode":1},{"desc":"two","errObj":"z","errorCode":2}]})",
            text);

  std::list<std::string> kept;
  GetNonSubIfFdns({"NE=1,SL=1,PP=1", "NE=1,SL=1,PP=1,SUBIF=3"}, kept);
  EXPECT_EQ((std::list<std::string>{"NE=1,SL=1,PP=1"}), kept);
  EXPECT_TRUE(IsSubIfFdn("NE=1,SUBIF=2"));
  EXPECT_EQ(3145729u, GetNEIDFromFdn(Fdn(kNeA)));
  // "ONE=5" contains "NE=5", so a plain substring search would wrongly yield 5. The result 0 means
  // that the FDN names no NE.
  EXPECT_EQ(0u, GetNEIDFromFdn("ONE=5,SL=1"));
  EXPECT_EQ(0u, GetNEIDFromFdn(""));
}

}  // namespace
