// The restconf link resources of the inventory process (tolva-launch with
// libstockhost), called with curl, on both back ends. The resource and
// id-mapping services are tolva-sim-ir over HTTPS (the end ports are its
// FixedNetworkLTP objects, the links its FixedNetworkLink objects); an NE
// manager and the management centre stand-ins answer the board queries of
// the creation. Users, tokens and managed NEs are written into the
// management-centre tables by the test, which reads the failure operation
// logs back from the same tables.
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <regex>
#include <thread>

#include "DaoSession.h"
#include "DbTestEnv.h"
#include "FiberDBAccess.h"
#include "HostInvStore.h"
#include "JsonUtils.h"
#include "LinkweaveDbEnv.h"
#include "LinkweavePeers.h"
#include "SysConfReader.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "ZetoServiceSeal.h"
#include "restconf_curl.h"

using namespace std::chrono_literals;

namespace {

using lwtest::Contents;
using lwtest::WaitFor;

using lwtest::Exec;

constexpr unsigned long kNeA = 3145729;
constexpr unsigned long kNeB = 3145730;
const std::string kBatchCreate = "/restconf/v1/operations/vornak-zpv-resource-links:links/action/batch-create-links";
const std::string kBatchUpdate = "/restconf/v1/operations/vornak-zpv-resource-links:links/action/batch-update-links";
const std::string kBatchDelete = "/restconf/v1/operations/vornak-zpv-resource-links:links/action/batch-delete-links";
const std::string kLinks = "/restconf/v1/data/vornak-zpv-resource-links:links";

const char* const kNetwork = R"({
  "neTypes": {
    "adm": { "neType": 21, "typeName": "ADM-64", "domains": [1], "fiberSync": false,
      "boards": [ { "slot": 1, "name": "SL64", "boardType": 101, "domains": [1],
                    "ports": { "count": 40, "kind": 0, "portType": 1, "level": 16, "signalKind": 1, "prefix": "STM" } } ] }
  },
  "nes": [ { "neID": 3145729, "name": "ADM-A", "type": "adm" }, { "neID": 3145730, "name": "ADM-B", "type": "adm" } ]
})";

// The resource id of a port: a UUID made from the NE and port numbers.
std::string PortResId(unsigned long ne, int port) {
  char buf[40];
  std::snprintf(buf, sizeof(buf), "%08lx-0000-4000-8000-%012d", ne, port);
  return buf;
}
std::string PortFdn(unsigned long ne, int port) {
  return "NE=" + std::to_string(ne) + ",S=1,PP=0|0|" + std::to_string(port) + "|STM" + std::to_string(port);
}

std::string Text(const Json::Value& v) {
  std::string s;
  JsonUtils::ToString(s, v);
  return s;
}

Json::Value Parse(const std::string& text) {
  Json::Value v;
  JsonUtils::ParseToJson(v, text);
  return v;
}

// A link object of a create request between port a of NE A and port z of NE B.
Json::Value Link(const std::string& name, int a, int z) {
  Json::Value l(Json::objectValue);
  l["name"] = name;
  l["type"] = "Fiber";
  l["a-end-ltp-id"] = PortResId(kNeA, a);
  l["z-end-ltp-id"] = PortResId(kNeB, z);
  l["direction"] = "bidirectional";
  l["length"] = 12.5;
  l["latency"] = 1.2345;
  l["remark"] = "r-" + name;
  return l;
}

std::string CreateBody(const std::vector<Json::Value>& links) {
  Json::Value body(Json::objectValue);
  body["input"]["created-links"] = Json::Value(Json::arrayValue);
  for (const Json::Value& l : links) body["input"]["created-links"].append(l);
  return Text(body);
}

// The error entries of an errors body: message key text, para and code.
struct Entry {
  std::string message, para, code, path;
};
std::vector<Entry> Entries(const Json::Value& body) {
  std::vector<Entry> out;
  for (const Json::Value& list : body["errors"])
    for (const Json::Value& e : list["error"]) {
      Entry x;
      x.message = e["error-message"].asString();
      x.code = e["error-info"]["error-code"].asString();
      const Json::Value& paras = e["error-info"]["error-paras"];
      if (paras.isArray() && paras.size() > 0) x.para = paras[0]["error-para"].asString();
      x.path = e["error-path"].asString();
      out.push_back(x);
    }
  return out;
}

class RestconfLinks : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    s_dir.reset(new tolva_test::TempDir());
    // The install's key file, set before any process starts: the stand-ins get
    // it as TOLVA_KEY_FILE, the inventory process is given it, and the users'
    // tokens are issued under it.
    ZetoKeyStore::Instance().SetPath(KeyFile());
    ASSERT_EQ(0, ZetoKeyStore::Instance().Init());
    s_nats.reset(new tolva_test::NatsServer(s_dir->Path(), true));
    ASSERT_TRUE(s_nats->Start());
    const std::string conf = s_nats->WriteDeployFile();
    // The stand-in resource and id-mapping services over HTTPS.
    s_cert = s_dir->File("ir-cert.pem");
    const std::string key = s_dir->File("ir-key.pem");
    tolva_test::ChildProcess openssl;
    ASSERT_TRUE(
        openssl.Start({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", s_cert,
                       "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                      {}, s_dir->File("openssl.log")));
    ASSERT_EQ(0, openssl.Wait(60000));
    s_irPort = tolva_test::FreePort();
    s_ir.reset(new tolva_test::ChildProcess());
    ASSERT_TRUE(s_ir->Start(
        {tolva_test::BinaryPath("tolva-sim-ir"), "--port", std::to_string(s_irPort), "--network",
         tolva_test::SourceDir() + "/package/etc/sample/sample-network.json", "--cert", s_cert, "--key", key},
        {}, s_dir->File("ir.out")));
    ASSERT_TRUE(tolva_test::WaitForPort(s_irPort, 10000));
    // The NE manager of both NEs and the management centre naming it.
    tolva_test::WriteFile(s_dir->File("nemgr.json"), R"({"boards": [
        {"neID": 3145729, "slot": 1, "shelf": -1, "type": 101, "name": "SL64", "domains": [1]},
        {"neID": 3145730, "slot": 1, "shelf": -1, "type": 101, "name": "SL64", "domains": [1]}]})");
    s_nemgr.reset(new tolva_test::ChildProcess());
    const std::string handle = lwtest::StartNemgrPeer(*s_nemgr, *s_dir, conf, "nemgr", 2301, s_dir->File("nemgr.json"));
    ASSERT_FALSE(handle.empty()) << Contents(s_dir->File("nemgr.out"));
    tolva_test::WriteFile(s_dir->File("tables.json"), R"({"devices": [
        {"devId": 3145729, "neType": 21, "managers": [{"procId": 2301, "handle": )" +
                                                          handle + R"(}]},
        {"devId": 3145730, "neType": 21, "managers": [{"procId": 2301, "handle": )" +
                                                          handle + "}]}]}");
    s_mc.reset(new tolva_test::ChildProcess());
    ASSERT_TRUE(lwtest::StartSimMc(*s_mc, *s_dir, conf)) << Contents(s_dir->File("mc.out"));
    // The NE management service the module asks at start.
    s_inventory.reset(new tolva_test::ChildProcess());
    ASSERT_FALSE(
        lwtest::StartNemgrPeer(*s_inventory, *s_dir, conf, "inventory", 178, s_dir->File("nemgr.json")).empty())
        << Contents(s_dir->File("inventory.out"));
  }
  static void TearDownTestSuite() {
    lwtest::StopAll({&s_mc, &s_inventory, &s_nemgr, &s_ir});
    s_nats.reset();
    ZetoKeyStore::Instance().SetPath("");
    s_dir.reset();
  }
  static std::string KeyFile() { return s_dir->File("keys/tolva.key"); }

  void SetUp() override {
    m_root = m_dir.Path() + "/inst/";
    ASSERT_TRUE(tolva_test::InstallPackageTree(m_root));
    m_web = tolva_test::FreePort();
    m_conf = m_dir.File("deploy.json");
    const std::string why = tolva_test::WriteDbDeployFile(
        m_conf, GetParam(), m_root + "var/db",
        R"("defaultDatabase": "MCDB", "nats": { "url": ")" + s_nats->Url() +
            R"(" }, "web": { "bind": "127.0.0.1", "port": )" + std::to_string(m_web) +
            R"( }, "processes": { "stockhost": { "IR": { "ip": "127.0.0.1", "port": )" + std::to_string(s_irPort) +
            R"( } } }, "siteledger": { "irTrustFile": ")" + s_cert + "\" }");
    if (tolva_test::ServiceMissing(why)) return;
    std::string output;
    ASSERT_EQ(0, tolva_test::RunToEnd({tolva_test::BinaryPath("tolva-dbinit"), "--conf", m_conf, "--sql",
                                       tolva_test::LibraryDir() + "/sql"},
                                      Env(), m_dir.File("dbinit.out"), 60000, output))
        << output;
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_conf));
    ASSERT_EQ(0, ns_hostinv::EnsureTables());
    ASSERT_NO_FATAL_FAILURE(lwtest::LoadNetwork(kNetwork));
    Exec("delete from InventoryDB..tFiber");
    // Users: "operator" manages both NEs, "planner" only NE A.
    m_store = ZetoOpenMcdbSecStore();
    ASSERT_NE(nullptr, m_store);
    ZetoSetSecStore(m_store.get());
    const std::string tag = std::to_string(getpid()) + GetParam();
    m_opToken = User("operator" + tag, m_op, {kNeA, kNeB});
    m_planToken = User("planner" + tag, m_plan, {kNeA});
    // The end ports in the resource service.
    Json::Value ltps(Json::arrayValue);
    for (unsigned long ne : {kNeA, kNeB})
      for (int p :
           {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
            22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 50}) {  // 50: no such port
        Json::Value o(Json::objectValue);
        o["resId"] = PortResId(ne, p);
        o["nativeId"] = PortFdn(ne, p);
        ltps.append(o);
      }
    ASSERT_EQ(200, Ir("PUT", "/sim/reset", "{}").status);
    ASSERT_EQ(200, Ir("PUT", "/sim/resources/FixedNetworkLTP", Text(ltps)).status);
    ASSERT_EQ(200, Ir("PUT", "/sim/resources/FixedNetworkLink", "[]").status);
    m_auditBefore = Audit().size();
    Start();
  }
  void TearDown() override {
    Stop();
    ZetoSetSecStore(nullptr);
  }

  std::vector<std::string> Env() const {
    return {"APP_ROOT=" + m_root, "APP_CONF_FILE=" + m_conf, "_APP_LOG_DIR=" + m_root + "var/log",
            "TOLVA_KEY_FILE=" + KeyFile(), "PROCESS_NAME=stockhost"};
  }
  void Start() {
    m_out = m_dir.File("stockhost.out");
    m_proc.reset(new tolva_test::ChildProcess());
    ASSERT_TRUE(
        m_proc->Start({tolva_test::BinaryPath("tolva-launch"), "--name", "stockhost", "stockhost"}, Env(), m_out));
    ASSERT_TRUE(
        WaitFor([&] { return Contents(m_out).find("stockhost: process 3023 running") != std::string::npos; }, 60000))
        << Contents(m_out);
    // The resources are registered by a start-up timer of the module.
    ASSERT_TRUE(WaitFor([&] { return Call("GET", kLinks, "", "").status == 405; }, 20000)) << Contents(m_out);
  }
  void Stop() {
    if (!m_proc) return;
    m_proc->Signal(SIGTERM);
    EXPECT_EQ(255, m_proc->Wait(10000)) << Contents(m_out);  // the inventory process ends its stop with -1
    m_proc.reset();
  }

  // A user managing the NEs, granted the link commands (object type 201,
  // sub-type 16) unless told otherwise.
  std::string User(const std::string& name, uint32_t& id, const std::vector<unsigned long>& nes,
                   bool linkRights = true) {
    ZetoSecUser u;
    if (m_store->FindUser(name, u) == 0)
      id = u.userId;
    else
      EXPECT_EQ(0, m_store->AddUser(name, id));
    for (unsigned long ne : nes) m_store->AddDevice(id, static_cast<uint32_t>(ne));
    if (linkRights) m_store->AddRight(id, ZetoRight{201, 16, ZETO_RIGHT_ANY, ZETO_RIGHT_ANY});
    std::string token;
    EXPECT_EQ(0, ZETOsm::IssueToken(id, "127.0.0.1", 3600, token));
    return token;
  }
  std::vector<std::vector<std::string>> Rows(const std::string& sql) {
    dao::CSqlSession s("InventoryDB");
    dao::CCursorTable cursor;
    std::vector<std::vector<std::string>> out;
    if (!s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_SELECT, sql, dao::no_param, cursor).IsOK()) return out;
    while (cursor.FetchNextRow()) {
      std::vector<std::string> row;
      for (size_t c = 0; c < cursor.GetColumnCount(); ++c) {
        std::string v;
        cursor >> v;
        row.push_back(v);
      }
      out.push_back(row);
    }
    return out;
  }
  std::vector<ZetoAuditRecord> Audit() {
    std::vector<ZetoAuditRecord> out;
    m_store->ReadAudit(1000, out);
    return out;
  }
  // The failure logs written since the test began.
  std::vector<ZetoAuditRecord> NewAudit() {
    std::vector<ZetoAuditRecord> all = Audit();
    if (all.size() <= m_auditBefore) return {};
    return std::vector<ZetoAuditRecord>(all.begin() + static_cast<long>(m_auditBefore), all.end());
  }

  restconftest::CurlAnswer Call(const std::string& method, const std::string& path, const std::string& body,
                                const std::string& token, uint32_t user = 0) {
    std::map<std::string, std::string> h;
    if (!token.empty()) h["x-user-token"] = token;
    if (user != 0) h["x-user-id"] = std::to_string(user);
    h["x-real-client-addr"] = "10.9.8.7";
    return restconftest::Curl(m_dir, m_web, method, path, body, h);
  }
  restconftest::CurlAnswer Op(const std::string& method, const std::string& path, const std::string& body) {
    return Call(method, path, body, m_opToken, m_op);
  }
  // A control or service request to the stand-in resource service.
  restconftest::CurlAnswer Ir(const std::string& method, const std::string& path, const std::string& body) {
    const std::string in = m_dir.File("ir-in.json"), out = m_dir.File("ir-out.json");
    tolva_test::WriteFile(in, body);
    std::string output;
    tolva_test::RunToEnd({"curl", "-s", "--cacert", s_cert, "-o", out, "-w", "%{http_code}", "-X", method,
                          "--data-binary", "@" + in, "https://127.0.0.1:" + std::to_string(s_irPort) + path},
                         {}, m_dir.File("ir-curl.log"), 60000, output);
    restconftest::CurlAnswer a;
    a.status = output.empty() ? 0 : std::atoi(output.substr(output.size() >= 3 ? output.size() - 3 : 0).c_str());
    a.body = Contents(out);
    return a;
  }
  // The links the id-mapping service knows become FixedNetworkLink objects of
  // the resource service, as the platform's resource service learns them.
  long long FibreRows() {
    const auto rows = Rows("select count(*) from InventoryDB..tFiber");
    return rows.empty() ? -1 : std::atoll(rows[0][0].c_str());
  }

  tolva_test::TempDir m_dir;
  std::string m_root, m_conf, m_out;
  int m_web = 0;
  std::unique_ptr<tolva_test::ChildProcess> m_proc;
  std::unique_ptr<ZetoSecStore> m_store;
  uint32_t m_op = 0, m_plan = 0;
  std::string m_opToken, m_planToken;
  size_t m_auditBefore = 0;

  static std::unique_ptr<tolva_test::TempDir> s_dir;
  static std::unique_ptr<tolva_test::NatsServer> s_nats;
  static std::unique_ptr<tolva_test::ChildProcess> s_ir, s_nemgr, s_mc, s_inventory;
  static std::string s_cert;
  static int s_irPort;
};

std::unique_ptr<tolva_test::TempDir> RestconfLinks::s_dir;
std::unique_ptr<tolva_test::NatsServer> RestconfLinks::s_nats;
std::unique_ptr<tolva_test::ChildProcess> RestconfLinks::s_ir, RestconfLinks::s_nemgr, RestconfLinks::s_mc,
    RestconfLinks::s_inventory;
std::string RestconfLinks::s_cert;
int RestconfLinks::s_irPort = 0;

const std::regex kUuid("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");

TEST_P(RestconfLinks, CreateUpdateAndDeleteLinks) {
  // Three valid links: 200, ret-code 0, each with a new UUID, three rows.
  const restconftest::CurlAnswer made =
      Op("POST", kBatchCreate, CreateBody({Link("L1", 1, 1), Link("L2", 2, 2), Link("L3", 3, 3)}));
  ASSERT_EQ(200, made.status) << made.body << Contents(m_out);
  const Json::Value out = Parse(made.body)["output"];
  EXPECT_EQ(0, out["ret-code"].asInt()) << made.body;
  ASSERT_EQ(3u, out["success-links"].size()) << made.body;
  EXPECT_EQ(0u, out["failure-links"].size());
  std::vector<std::string> resIds;
  for (const Json::Value& l : out["success-links"]) {
    resIds.push_back(l["res-id"].asString());
    EXPECT_TRUE(std::regex_match(resIds.back(), kUuid)) << resIds.back();
    EXPECT_EQ("Fiber", l["type"].asString());
    EXPECT_EQ("G.652", l["medium-type"].asString());
    EXPECT_DOUBLE_EQ(12.5, l["length"].asDouble());
  }
  EXPECT_EQ("L2", out["success-links"][1]["name"].asString());
  // Each link's res-id is the one the id-mapping service keeps for its own
  // fibre (by the fibre's native id, its DN).
  const Json::Value table = Parse(Ir("GET", "/sim/idmapping", "").body)["mappings"];
  for (const Json::Value& l : out["success-links"]) {
    const auto dn = Rows("select cDN from InventoryDB..tFiber where cName = '" + l["name"].asString() + "'");
    ASSERT_EQ(1u, dn.size()) << l["name"].asString();
    EXPECT_EQ(table[dn[0][0]].asString(), l["res-id"].asString()) << l["name"].asString();
  }
  EXPECT_EQ(3, FibreRows());
  const auto stored = Rows("select cName, cDelayTime, cMemo from InventoryDB..tFiber order by cName");
  ASSERT_EQ(3u, stored.size());
  EXPECT_EQ("L1", stored[0][0]);
  EXPECT_EQ("1234", stored[0][1]);  // latency 1.2345 x 1000, truncated
  EXPECT_EQ("r-L1", stored[0][2]);
  // Every fibre is built and kept by the requesting user, and each has its
  // operation log, in request order (written after the answer).
  const std::string op = "operator" + std::to_string(getpid()) + GetParam();
  for (const auto& r : Rows("select cBuildUser, cMaintainUser from InventoryDB..tFiber")) {
    EXPECT_EQ(op, r[0]);
    EXPECT_EQ(op, r[1]);
  }
  std::vector<ZetoAuditRecord> created;
  ASSERT_TRUE(WaitFor(
      [&] {
        created.clear();
        for (const ZetoAuditRecord& r : NewAudit())
          if (r.result == 0) created.push_back(r);
        return created.size() >= 3;
      },
      10000));
  ASSERT_EQ(3u, created.size());
  for (size_t i = 0; i < created.size(); ++i) {
    EXPECT_EQ(op, created[i].userName);
    EXPECT_NE(std::string::npos, created[i].detail.find("L" + std::to_string(i + 1) + ",")) << created[i].detail;
  }

  // A single create: 201 with the link as read.
  Json::Value cable = Link("C1", 10, 10);
  cable["medium-type"] = "G.655-LEAF";
  Json::Value single(Json::objectValue);
  single["link"].append(cable);
  const restconftest::CurlAnswer one = Op("POST", kLinks, Text(single));
  ASSERT_EQ(201, one.status) << one.body;
  const Json::Value link = Parse(one.body)["link"];
  EXPECT_EQ("G.655-LEAF", link["medium-type"].asString());
  EXPECT_EQ("C1", link["name"].asString());
  EXPECT_TRUE(std::regex_match(link["res-id"].asString(), kUuid));
  EXPECT_EQ(4, FibreRows());

  // PATCH on the link path: 204 without body; name and latency change, the
  // type is not taken over.
  Json::Value patch(Json::objectValue);
  patch["link"]["res-id"] = resIds[1];
  patch["link"]["name"] = "L2 renamed";
  patch["link"]["latency"] = 2.5;
  patch["link"]["type"] = "Cable";
  const restconftest::CurlAnswer patched = Op("PATCH", kLinks + "/" + resIds[1], Text(patch));
  EXPECT_EQ(204, patched.status) << patched.body;
  EXPECT_EQ("", patched.body);
  auto row = Rows("select cName, cDelayTime, cType from InventoryDB..tFiber where cName like 'L2%'");
  ASSERT_EQ(1u, row.size());
  EXPECT_EQ("L2 renamed", row[0][0]);
  EXPECT_EQ("2500", row[0][1]);
  EXPECT_EQ("310", row[0][2]);

  // Batch update: the same res-id twice is refused before anything changes.
  Json::Value twice(Json::objectValue);
  for (int i = 0; i < 2; ++i) {
    Json::Value u(Json::objectValue);
    u["res-id"] = resIds[0];
    u["remark"] = "twice";
    twice["input"]["update-links"].append(u);
  }
  const restconftest::CurlAnswer dup = Op("POST", kBatchUpdate, Text(twice));
  EXPECT_EQ(400, dup.status);
  ASSERT_EQ(1u, Entries(Parse(dup.body)).size()) << dup.body;
  EXPECT_EQ("res-id", Entries(Parse(dup.body))[0].para);
  Json::Value batch(Json::objectValue);
  for (const std::string& id : {resIds[0], resIds[2]}) {
    Json::Value u(Json::objectValue);
    u["res-id"] = id;
    u["user-label"] = "ul";
    batch["input"]["update-links"].append(u);
  }
  const restconftest::CurlAnswer updated = Op("POST", kBatchUpdate, Text(batch));
  ASSERT_EQ(200, updated.status) << updated.body;
  EXPECT_EQ(0, Parse(updated.body)["output"]["ret-code"].asInt()) << updated.body;
  EXPECT_EQ(2u, Parse(updated.body)["output"]["success-links"].size());
  EXPECT_EQ(2u, Rows("select cName from InventoryDB..tFiber where cUserLabel = 'ul'").size());

  // DELETE on the link path: 204, the row goes; an unknown res-id: 204 too.
  const restconftest::CurlAnswer gone = Op("DELETE", kLinks + "/" + resIds[2], "");
  EXPECT_EQ(204, gone.status) << gone.body;
  EXPECT_EQ(3, FibreRows());
  EXPECT_EQ(204, Op("DELETE", kLinks + "/" + PortResId(99, 99), "").status);
  // A batch of two, one unknown: the other goes.
  Json::Value del(Json::objectValue);
  del["input"]["res-id"].append(resIds[1]);
  del["input"]["res-id"].append(PortResId(98, 98));
  const restconftest::CurlAnswer dels = Op("POST", kBatchDelete, Text(del));
  EXPECT_EQ(204, dels.status) << dels.body;
  EXPECT_EQ(2, FibreRows());

  // A static fibre is never deleted over restconf, alone or in a batch.
  Json::Value fixed = Link("S1", 20, 20);
  fixed["type"] = "Static Fiber";
  const restconftest::CurlAnswer st = Op("POST", kBatchCreate, CreateBody({fixed}));
  ASSERT_EQ(200, st.status) << st.body;
  ASSERT_EQ(0, Parse(st.body)["output"]["ret-code"].asInt()) << st.body;
  const std::string staticId = Parse(st.body)["output"]["success-links"][0]["res-id"].asString();
  // Nor changed: the single update answers 200 with the refusal.
  Json::Value rename(Json::objectValue);
  rename["link"]["res-id"] = staticId;
  rename["link"]["name"] = "S1 renamed";
  const restconftest::CurlAnswer kept = Op("PATCH", kLinks + "/" + staticId, Text(rename));
  EXPECT_EQ(200, kept.status) << kept.body;
  auto k = Entries(Parse(kept.body));
  ASSERT_EQ(1u, k.size()) << kept.body;
  EXPECT_EQ("1107316922", k[0].code);
  EXPECT_EQ(1u, Rows("select cName from InventoryDB..tFiber where cName = 'S1'").size());
  // A batch update naming an unknown link changes none of the others.
  Json::Value unknownUpdate(Json::objectValue);
  for (const std::string& id : {resIds[0], PortResId(97, 97)}) {
    Json::Value u(Json::objectValue);
    u["res-id"] = id;
    u["remark"] = "never";
    unknownUpdate["input"]["update-links"].append(u);
  }
  const restconftest::CurlAnswer unk = Op("POST", kBatchUpdate, Text(unknownUpdate));
  EXPECT_EQ(400, unk.status);
  k = Entries(Parse(unk.body));
  ASSERT_EQ(1u, k.size()) << unk.body;
  EXPECT_NE(std::string::npos, k[0].message.find(PortResId(97, 97)));
  EXPECT_TRUE(Rows("select cName from InventoryDB..tFiber where cMemo = 'never'").empty());
  const restconftest::CurlAnswer refused = Op("DELETE", kLinks + "/" + staticId, "");
  EXPECT_EQ(400, refused.status) << refused.body;
  auto e = Entries(Parse(refused.body));
  ASSERT_EQ(1u, e.size()) << refused.body;
  EXPECT_EQ("", e[0].para);
  EXPECT_NE(std::string::npos, e[0].message.find(staticId));
  Json::Value mixed(Json::objectValue);
  mixed["input"]["res-id"].append(resIds[0]);
  mixed["input"]["res-id"].append(staticId);
  const restconftest::CurlAnswer mixedAnswer = Op("POST", kBatchDelete, Text(mixed));
  EXPECT_EQ(400, mixedAnswer.status);
  e = Entries(Parse(mixedAnswer.body));
  ASSERT_EQ(1u, e.size());
  EXPECT_EQ("res-id", e[0].para);
  EXPECT_EQ(3, FibreRows());  // nothing deleted
}

TEST_P(RestconfLinks, RefusedRequestsAndTheirLogs) {
  // 31 links: one size entry for "created-links".
  std::vector<Json::Value> many;
  for (int i = 1; i <= 31; ++i) many.push_back(Link("M" + std::to_string(i), i, i));
  const restconftest::CurlAnswer tooMany = Op("POST", kBatchCreate, CreateBody(many));
  EXPECT_EQ(400, tooMany.status);
  auto e = Entries(Parse(tooMany.body));
  ASSERT_EQ(1u, e.size()) << tooMany.body;
  EXPECT_EQ("created-links", e[0].para);
  EXPECT_NE(std::string::npos, e[0].message.find("[1,30]"));
  EXPECT_EQ("0x300000", e[0].code);
  EXPECT_EQ(kBatchCreate, e[0].path);

  // A bad link: every bad member has its entry, in member order.
  Json::Value bad = Link("x", 1, 1);
  bad.removeMember("name");
  bad["length"] = 4294967.296;
  bad["remark"] = std::string(256, 'r');
  bad["medium-type"] = "G.999";
  const restconftest::CurlAnswer badLink = Op("POST", kBatchCreate, CreateBody({bad}));
  EXPECT_EQ(400, badLink.status);
  e = Entries(Parse(badLink.body));
  ASSERT_EQ(4u, e.size()) << badLink.body;
  EXPECT_EQ("name", e[0].para);
  EXPECT_EQ("length", e[1].para);
  EXPECT_NE(std::string::npos, e[1].message.find("4.29497e+06")) << e[1].message;
  EXPECT_EQ("medium-type", e[2].para);
  EXPECT_EQ("remark", e[3].para);
  // Two links on one port.
  const restconftest::CurlAnswer shared = Op("POST", kBatchCreate, CreateBody({Link("a", 1, 1), Link("b", 2, 1)}));
  EXPECT_EQ(400, shared.status);
  e = Entries(Parse(shared.body));
  ASSERT_EQ(1u, e.size());
  EXPECT_EQ("z-end-ltp-id", e[0].para);
  // A port the resource service does not know.
  Json::Value unknown = Link("u", 1, 1);
  unknown["a-end-ltp-id"] = PortResId(kNeA, 77);
  e = Entries(Parse(Op("POST", kBatchCreate, CreateBody({unknown})).body));
  ASSERT_EQ(1u, e.size());
  EXPECT_EQ("a-end-ltp-id", e[0].para);
  EXPECT_EQ(0, FibreRows());

  // Methods: 405 without body on the data path and on an action path.
  for (const auto& mp : std::vector<std::pair<std::string, std::string>>{
           {"GET", kLinks}, {"PUT", kLinks}, {"GET", kBatchCreate}, {"PATCH", kBatchDelete}}) {
    const restconftest::CurlAnswer a = Op(mp.first, mp.second, "");
    EXPECT_EQ(405, a.status) << mp.first << " " << mp.second;
    EXPECT_EQ("", a.body);
  }
  // Tokens: none, forged, another user's, expired: 401 without body.
  std::string forged = m_opToken;
  forged.back() = forged.back() == 'A' ? 'B' : 'A';
  std::string expired;
  ASSERT_EQ(0, ZETOsm::IssueToken(m_op, "127.0.0.1", 10, expired, 1000));
  for (const auto& t : std::vector<std::pair<std::string, uint32_t>>{
           {"", m_op}, {forged, m_op}, {m_planToken, m_op}, {expired, m_op}}) {
    const restconftest::CurlAnswer a = Call("POST", kBatchCreate, CreateBody({Link("t", 5, 5)}), t.first, t.second);
    EXPECT_EQ(401, a.status);
    EXPECT_EQ("", a.body);
  }
  EXPECT_EQ(0, FibreRows());

  // A user who manages only the a-end NE: 403, nothing created.
  const restconftest::CurlAnswer denied =
      Call("POST", kBatchCreate, CreateBody({Link("p", 6, 6)}), m_planToken, m_plan);
  EXPECT_EQ(403, denied.status) << denied.body;
  e = Entries(Parse(denied.body));
  ASSERT_EQ(1u, e.size());
  EXPECT_EQ("1107329334", e[0].code);
  EXPECT_EQ(0, FibreRows());

  // Bodies that are not JSON, too long or nested too deep: 400, and the
  // server goes on serving.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string longBody = "{\"input\": \"" + std::string(2 << 20, 'x') + "\"}";
  for (const std::string& body : {std::string("{"), std::string("[]"), std::string("5"), deep, longBody}) {
    const restconftest::CurlAnswer a = Op("POST", kBatchCreate, body);
    EXPECT_EQ(400, a.status) << body.substr(0, 20);
    e = Entries(Parse(a.body));
    ASSERT_EQ(1u, e.size()) << body.substr(0, 20) << ": " << a.body;
  }
  const restconftest::CurlAnswer fine = Op("POST", kBatchCreate, CreateBody({Link("ok", 7, 7)}));
  EXPECT_EQ(200, fine.status) << fine.body;
  EXPECT_EQ(1, FibreRows());

  // The operation logs are written after the answers: the last request's
  // (the one create) is awaited, so that every log counted below is in.
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const ZetoAuditRecord& r : NewAudit())
          if (r.result == 0) return true;
        return false;
      },
      10000));
  // The failure logs: one per errors answer of a request naming its user,
  // the messages joined by ";", after the text of the code for 400 only.
  size_t failures = 0;
  bool sizeLogged = false, deniedLogged = false;
  for (const ZetoAuditRecord& r : NewAudit()) {
    if (r.result == 0) continue;
    ++failures;
    // The client the token was issued for, not the one a header names.
    EXPECT_EQ("127.0.0.1", r.clientIp);
    if (r.detail.find("Invalid request:Wrong number of items, it should be:[1,30];") != std::string::npos)
      sizeLogged = true;
    if (r.detail.find("The user does not manage an end NE of the link.;") != std::string::npos) {
      deniedLogged = true;
      EXPECT_EQ(std::string::npos, r.detail.find("Invalid request:")) << r.detail;
    }
  }
  EXPECT_TRUE(sizeLogged);
  EXPECT_TRUE(deniedLogged);
  EXPECT_GE(failures, 10u);
  // Without "x-user-id" the token names the user: the failure is logged
  // under it all the same.
  const size_t before = NewAudit().size();
  const restconftest::CurlAnswer unnamed = Call("POST", kBatchCreate, "{", m_opToken, 0);
  EXPECT_EQ(400, unnamed.status);
  ASSERT_TRUE(WaitFor([&] { return NewAudit().size() == before + 1; }, 10000));
  EXPECT_EQ("operator" + std::to_string(getpid()) + GetParam(), NewAudit().back().userName);

  // Requests on several threads at once each name their own URI.
  std::vector<std::thread> threads;
  std::vector<std::string> paths(8);
  for (size_t i = 0; i < paths.size(); ++i)
    threads.emplace_back([&, i] {
      const std::string uri = kBatchCreate + "?n=" + std::to_string(i);
      const auto ans = Op("POST", uri, "{");
      const auto entries = Entries(Parse(ans.body));
      paths[i] = entries.size() == 1 && entries[0].path == uri ? "ok" : ans.body;
    });
  for (std::thread& t : threads) t.join();
  for (const std::string& p : paths) EXPECT_EQ("ok", p);

  // One link whose end port the NE does not have: ret-code 2, the others
  // created.
  const restconftest::CurlAnswer part =
      Op("POST", kBatchCreate, CreateBody({Link("P1", 11, 11), Link("P2", 50, 12), Link("P3", 13, 13)}));
  ASSERT_EQ(200, part.status) << part.body;
  const Json::Value partOut = Parse(part.body)["output"];
  EXPECT_EQ(2, partOut["ret-code"].asInt()) << part.body;
  ASSERT_EQ(2u, partOut["success-links"].size());
  ASSERT_EQ(1u, partOut["failure-links"].size());
  EXPECT_EQ("P2", partOut["failure-links"][0]["name"].asString());
  EXPECT_EQ(std::to_string(0x420050B9), partOut["failure-links"][0]["error-code"].asString());
  EXPECT_EQ(3, FibreRows());

  // The id-mapping service down: the links are created, without res-ids.
  ASSERT_EQ(200, Ir("PUT", "/sim/idmapping/fault", R"({"mode": "status503"})").status);
  const restconftest::CurlAnswer blind = Op("POST", kBatchCreate, CreateBody({Link("B1", 14, 14)}));
  ASSERT_EQ(200, blind.status) << blind.body;
  EXPECT_EQ(0, Parse(blind.body)["output"]["ret-code"].asInt());
  EXPECT_EQ("", Parse(blind.body)["output"]["success-links"][0]["res-id"].asString());
  EXPECT_EQ(4, FibreRows());
  ASSERT_EQ(200, Ir("PUT", "/sim/idmapping/fault", R"({"mode": ""})").status);
  // The first query knows the new link, the one after the registration
  // fails: that second answer alone gives the res-ids, so none is known.
  ASSERT_EQ(200, Ir("PUT", "/sim/idmapping/fault", R"({"mode": "knowFirstThen503"})").status);
  const restconftest::CurlAnswer second = Op("POST", kBatchCreate, CreateBody({Link("B2", 16, 16)}));
  ASSERT_EQ(200, second.status) << second.body;
  EXPECT_EQ(0, Parse(second.body)["output"]["ret-code"].asInt());
  EXPECT_EQ("", Parse(second.body)["output"]["success-links"][0]["res-id"].asString()) << second.body;
  EXPECT_EQ(5, FibreRows());
  ASSERT_EQ(200, Ir("PUT", "/sim/idmapping/fault", R"({"mode": ""})").status);

  // The resource service failing: 500 with "0x300001", nothing created,
  // nothing deleted.
  ASSERT_EQ(200, Ir("PUT", "/sim/fault", R"({"type": "FixedNetworkLTP", "mode": "status500", "page": -1})").status);
  const restconftest::CurlAnswer down = Op("POST", kBatchCreate, CreateBody({Link("D1", 15, 15)}));
  EXPECT_EQ(500, down.status) << down.body;
  e = Entries(Parse(down.body));
  ASSERT_EQ(1u, e.size()) << down.body;
  EXPECT_EQ("0x300001", e[0].code);
  EXPECT_EQ("", e[0].para);
  ASSERT_EQ(200, Ir("PUT", "/sim/fault", R"({"type": "FixedNetworkLink", "mode": "status500", "page": -1})").status);
  EXPECT_EQ(500, Op("DELETE", kLinks + "/" + PortResId(1, 1), "").status);
  EXPECT_EQ(5, FibreRows());
}

// A link deletion is forced: a link whose port a virtual fibre also uses
// goes, and the virtual fibre with it.
TEST_P(RestconfLinks, DeletionTakesTheVirtualFibresOnItsPorts) {
  const restconftest::CurlAnswer made = Op("POST", kBatchCreate, CreateBody({Link("V1", 1, 1), Link("V2", 2, 2)}));
  ASSERT_EQ(200, made.status) << made.body;
  const Json::Value out = Parse(made.body)["output"];
  ASSERT_EQ(2u, out["success-links"].size()) << made.body;
  // A virtual fibre from the a-end port of V1 to another port of NE A,
  // stored while the process is down and loaded at its start.
  Stop();
  std::list<ns_utilmib::TELinkweave> stored;
  const auto v1 = Rows("select cID from InventoryDB..tFiber where cName = 'V1'");
  ASSERT_EQ(1u, v1.size());
  ASSERT_EQ(0u, TNFiberDBAccess::GetFiberByID(std::list<int>{std::atoi(v1[0][0].c_str())}, stored));
  ASSERT_EQ(1u, stored.size());
  ns_utilmib::TELinkweave vf = stored.front();
  vf.m_iFiberID = 900;
  vf.m_strName = "VF";
  vf.m_strUniqueID = vf.m_strDN = "vf-900";
  vf.m_usType = ns_utilmib::FIBER_TYPE_VIRTUAL;
  ns_utilmib::TNCPPortIndex snk = vf.GetSrcPort();
  snk.m_ulPortID = 9;
  vf.SetSnkPort(snk);
  ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber({vf}));
  ASSERT_EQ(3, FibreRows());
  Start();
  const std::string resId = out["success-links"][0]["res-id"].asString();
  const restconftest::CurlAnswer gone = Op("DELETE", kLinks + "/" + resId, "");
  EXPECT_EQ(204, gone.status) << gone.body;
  EXPECT_TRUE(Rows("select cID from InventoryDB..tFiber where cName in ('V1', 'VF')").empty());
  EXPECT_EQ(1, FibreRows());  // V2 stays
}

// Who may create: a server process with its service token (no user named,
// every NE its own), a user with the command's right over both end NEs; not
// a user managing both NEs without the right, nor a request without a token.
TEST_P(RestconfLinks, ServiceTokenOrTheCommandsRight) {
  uint32_t viewer = 0;
  const std::string viewerToken =
      User("viewer" + std::to_string(getpid()) + GetParam(), viewer, {kNeA, kNeB}, false);
  // A server process's signature, made for each request; one made for
  // another request does not verify.
  const std::string service = "@server:3001:1";
  const std::string elsewhere = ZETOsm::SignRequest("POST", kBatchCreate + "?x=1", "", 3001, 1);
  struct Case {
    const char* what;
    std::map<std::string, std::string> headers;
    int status;
    long long rows;  // fibre rows after the request
  };
  const std::vector<Case> cases = {
      {"no token", {}, 401, 0},
      {"a signature of another request", {{"x-service-token", elsewhere}}, 401, 0},
      {"a user without the right", {{"x-user-token", viewerToken}, {"x-user-id", std::to_string(viewer)}}, 403, 0},
      {"a server process", {{"x-service-token", service}}, 200, 1},
      {"a user with the right", {{"x-user-token", m_opToken}, {"x-user-id", std::to_string(m_op)}}, 200, 2},
  };
  int port = 20;
  for (const Case& c : cases) {
    ++port;
    const restconftest::CurlAnswer a = restconftest::Curl(
        m_dir, m_web, "POST", kBatchCreate, CreateBody({Link("S" + std::to_string(port), port, port)}), c.headers);
    EXPECT_EQ(c.status, a.status) << c.what << ": " << a.body;
    if (c.status == 200) {
      EXPECT_EQ(0, Parse(a.body)["output"]["ret-code"].asInt()) << c.what << ": " << a.body;
    }
    EXPECT_EQ(c.rows, FibreRows()) << c.what;
  }
  // The server's fibre names no user; the user's names its creator.
  const auto users = Rows("select cName, cBuildUser from InventoryDB..tFiber order by cName");
  ASSERT_EQ(2u, users.size());
  EXPECT_EQ("", users[0][1]);
  EXPECT_EQ("operator" + std::to_string(getpid()) + GetParam(), users[1][1]);
  // The server process may also delete what it made.
  const std::string resId = Parse(restconftest::Curl(m_dir, m_web, "POST", kBatchCreate,
                                                     CreateBody({Link("S30", 30, 30)}), {{"x-service-token", service}})
                                      .body)["output"]["success-links"][0]["res-id"]
                                .asString();
  ASSERT_FALSE(resId.empty());
  EXPECT_EQ(3, FibreRows());
  const restconftest::CurlAnswer gone =
      restconftest::Curl(m_dir, m_web, "DELETE", kLinks + "/" + resId, "", {{"x-service-token", service}});
  EXPECT_LT(gone.status, 300) << gone.body;
  EXPECT_EQ(2, FibreRows());
}

INSTANTIATE_TEST_SUITE_P(Backends, RestconfLinks, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
