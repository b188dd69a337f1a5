// NE registration in the IS service of a management-centre process (3001,
// module "neam" alone) on each back end: the NE-proxy client of an NE manager
// reaching it as a process of the same deployment does (no REST address set:
// the service address and the shared web port; its service token), and bad
// requests refused with nothing written.
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "CHttpClient.h"
#include "McenterProcess.h"
#include "NETPIsQuery.h"
#include "NETPIsRegister.h"
#include "SysConfReader.h"
#include "TestServices.h"
#include "ZetoProcess.h"
#include "ZetoRestCaller.h"

using mcenter_test::Contents;
using mcenter_test::McenterProcess;

namespace {

Json::Value Parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errs;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  r->parse(text.data(), text.data() + text.size(), &v, &errs);
  return v;
}

NETP::NeKeyInfo Key(uint64_t id, const std::string& ip, const std::string& name) {
  NETP::NeKeyInfo k;
  k.ullNeID = id;
  k.strNeName = name;
  k.strNeIP = ip;
  k.strNeKey = "3rd_" + ip;
  k.uiNeType = (256u << 16) | 2u;
  k.usProcType = 3022;
  k.usProcHandle = 0;
  k.fEquNE = 1.0f;
  return k;
}

class NeamRegistration : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { Begin(""); }

  // The centre started with further deployment members.
  void Begin(const std::string& extraDeploy) {
    const std::string why = m.Prepare(GetParam(), extraDeploy);
    if (why.compare(0, 9, "missing: ") == 0 && tolva_test::ServiceMissing(why.substr(9))) return;
    ASSERT_EQ("", why);
    ASSERT_TRUE(m.Start({"MCENTER_MODULES=neam"})) << Contents(m.out);
    // This program as an NE manager of the install (process 2301): the NE
    // proxy's requests and the ones below carry its signature.
    ZetoSetProcIdentity(2301, 1, 0);
    m_service = tolva_test::kServerHeader;
    // The deployment as another process of the install reads it: no
    // "rest.url", so the NE proxy goes to the service address and web port.
    const std::string client = m.dir.File("client.json");
    tolva_test::WriteFile(
        client, R"({"system": {"serviceIP": "127.0.0.1"}, "web": {"port": )" + std::to_string(m.webPort) + "}}");
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(client));
  }
  void TearDown() override {
    ZetoSetProcIdentity(0, 0, 0);
    if (m.proc.Running()) {
      EXPECT_EQ(0, m.Stop()) << Contents(m.out);
    }
  }

  // A request of this program under /svc/neam/v2/: the status, the body.
  int Http(const std::string& method, const std::string& resource, const std::string& data, std::string& body) {
    return m.Http(method, "/svc/neam/v2/" + resource, data, body, {m_service});
  }
  // GET of a resource under /svc/neam/v2/: the status, the body parsed.
  int Get(const std::string& resource, Json::Value& v) {
    std::string body;
    const int status = Http("GET", resource, "", body);
    v = Parse(body);
    return status;
  }

  McenterProcess m;
  std::string m_service;  // the header with this program's signature
};

TEST_P(NeamRegistration, TheNeProxyRegistersMarksAndDeletesAnNe) {
  NETP::HttpResultStruct result;
  const NETP::NeKeyInfo key = Key(3145727, "10.1.0.5", "far-ne");

  // Ids for keys not registered: a new one per key, the same one again for
  // the same key.
  uint64_t first = 0, again = 0, other = 0;
  ASSERT_EQ(0u, NETP::AllocNeID(key, first, result)) << result.lstErrors.front().strMessage;
  EXPECT_EQ(200, result.lStatusCode);
  ASSERT_EQ(0u, NETP::AllocNeID(key, again, result));
  EXPECT_EQ(first, again);
  ASSERT_EQ(0u, NETP::AllocNeID(Key(3145728, "10.1.0.6", "x"), other, result));
  EXPECT_EQ(first + 1, other);

  // Creation: the NE with its owner, shown by the owner resources; its key
  // now allocates its own id.
  ASSERT_EQ(0u, NETP::CreateNEToIS(key, result));
  EXPECT_EQ(201, result.lStatusCode);
  EXPECT_TRUE(result.lstErrors.empty());
  ASSERT_EQ(0u, NETP::AllocNeID(key, again, result));
  EXPECT_EQ(3145727u, again);
  Json::Value v;
  ASSERT_EQ(200, Get("ne?devid=3145727", v));
  EXPECT_EQ(3145727u, v["devid"].asUInt64());
  EXPECT_EQ("far-ne", v["name"].asString());
  EXPECT_EQ("10.1.0.5", v["ip"].asString());
  EXPECT_EQ("3rd_10.1.0.5", v["key"].asString());
  EXPECT_EQ((256u << 16) | 2u, v["devtype"].asUInt());
  EXPECT_EQ(3022, v["ownertype"].asInt());
  EXPECT_EQ(0, v["ownerhandle"].asInt());
  EXPECT_DOUBLE_EQ(1.0, v["equalnum"].asDouble());
  EXPECT_FALSE(v["deleting"].asBool());
  ASSERT_EQ(200, Get("devowner?devid=3145727", v));
  EXPECT_EQ("3022", v["ownertype"].asString());
  EXPECT_EQ("0", v["ownerhandle"].asString());
  ASSERT_EQ(200, Get("nemgr/devids?ownertype=3022", v));
  ASSERT_EQ(1u, v["devid_list"].size()) << v;
  EXPECT_EQ(3145727u, v["devid_list"][0].asUInt64());
  ASSERT_EQ(200, Get("equalnum/total", v));
  EXPECT_EQ(1, v["necount"].asInt());
  EXPECT_EQ("1.000000", v["equalnum"].asString());

  // A second creation replaces the record.
  ASSERT_EQ(0u, NETP::CreateNEToIS(Key(3145727, "10.1.0.5", "renamed"), result));
  ASSERT_EQ(200, Get("ne?devid=3145727", v));
  EXPECT_EQ("renamed", v["name"].asString());
  ASSERT_EQ(200, Get("equalnum/total", v));
  EXPECT_EQ(1, v["necount"].asInt());

  // The being-deleted mark, then deletion: every record gone, ids allocated
  // for its key too.
  ASSERT_EQ(0u, NETP::SetDeletingNEToIS(3145727, result));
  EXPECT_EQ(200, result.lStatusCode);
  ASSERT_EQ(200, Get("ne?devid=3145727", v));
  EXPECT_TRUE(v["deleting"].asBool());
  EXPECT_EQ("renamed", v["name"].asString());
  ASSERT_EQ(0u, NETP::DeleteNEFromIS(3145727, result));
  EXPECT_EQ(200, result.lStatusCode);
  EXPECT_EQ(404, Get("ne?devid=3145727", v));
  ASSERT_EQ(200, Get("devowner?devid=3145727", v));
  EXPECT_EQ("0", v["ownertype"].asString());
  ASSERT_EQ(200, Get("equalnum/total", v));
  EXPECT_EQ(0, v["necount"].asInt());
  ASSERT_EQ(0u, NETP::AllocNeID(key, again, result));
  EXPECT_EQ(other + 1, again) << "the key's earlier id went with the NE";

  // An NE the service does not hold: 404 with the service's error.
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    const unsigned long rc =
        call == 0 ? NETP::SetDeletingNEToIS(3145727, result) : NETP::DeleteNEFromIS(3145727, result);
    EXPECT_EQ(static_cast<unsigned long>(NETP::NETP_ERR_IS_ANSWER), rc);
    EXPECT_EQ(404, result.lStatusCode);
    ASSERT_EQ(1u, result.lstErrors.size());
    EXPECT_EQ("404", result.lstErrors.front().strCode);
    EXPECT_EQ("no such NE", result.lstErrors.front().strMessage);
  }

  // An NE recorded by the installation, not by registration, is marked and
  // deleted the same way.
  tolva_test::WriteFile(m.dir.File("nes.json"),
                        R"({"nes": [{"neID": 77, "devType": 61, "ownerType": 2301, "ownerHandle": 1}]})");
  std::string out;
  ASSERT_EQ(0,
            tolva_test::RunToEnd({tolva_test::BinaryPath("tolva-neamload"), "--conf", m.conf, m.dir.File("nes.json")},
                                 m.Env(), m.dir.File("neamload.out"), 60000, out))
      << out;
  ASSERT_EQ(200, Get("ne?devid=77", v));
  EXPECT_EQ("", v["key"].asString());
  EXPECT_EQ(2301, v["ownertype"].asInt());
  ASSERT_EQ(0u, NETP::SetDeletingNEToIS(77, result));
  ASSERT_EQ(0u, NETP::DeleteNEFromIS(77, result));
  EXPECT_EQ(404, Get("ne?devid=77", v));
  EXPECT_NE(std::string::npos, Contents(m.out).find("NE 77 deleted")) << Contents(m.out);
}

// tolva-neamload records NEs with their physical ids in one go, which the
// NE proxy's physical-id query then gives; a file with one bad physical id
// records nothing at all.
TEST_P(NeamRegistration, TheLoaderRecordsPhysicalIdsWithTheNesOrNothing) {
  auto load = [&](const std::string& body, std::string& out) {
    tolva_test::WriteFile(m.dir.File("load.json"), body);
    return tolva_test::RunToEnd({tolva_test::BinaryPath("tolva-neamload"), "--conf", m.conf, m.dir.File("load.json")},
                                m.Env(), m.dir.File("neamload.out"), 60000, out);
  };
  std::string out;
  ASSERT_EQ(0, load(R"({"nes": [{"neID": 3145729, "devType": 61, "ownerType": 4025, "ownerHandle": 1},
                                {"neID": 3146497, "devType": 62, "ownerType": 2301, "ownerHandle": 1}],
                        "managers": [{"ownerType": 4025, "ownerHandle": 1, "devTypes": [61]}],
                        "phyIds": [{"neID": 3145729, "phyID": 3145729}, {"neID": 88, "phyID": 4294967295}]})",
                    out))
      << out;
  EXPECT_NE(std::string::npos, out.find("2 physical ids")) << out;
  std::vector<NETP::DevIDPhyID> pairs;
  ASSERT_EQ(0u, NETP::GetDevIDPhyIDPairFromIS(pairs));
  ASSERT_EQ(2u, pairs.size());
  EXPECT_EQ(88u, pairs[0].devID);
  EXPECT_EQ(4294967295u, pairs[0].phyID);
  EXPECT_EQ(3145729u, pairs[1].devID);
  EXPECT_EQ(3145729u, pairs[1].phyID);

  // Each file changes a recorded NE and a physical id before a bad entry:
  // nothing of it is recorded.
  const char* const bad[] = {
      R"({"nes": [{"neID": 3146497, "devType": 62, "ownerType": 2302, "ownerHandle": 1}],
          "phyIds": [{"neID": 3145729, "phyID": 5}, {"neID": 0, "phyID": 5}]})",
      R"({"nes": [{"neID": 3146497, "devType": 62, "ownerType": 2302, "ownerHandle": 1}],
          "phyIds": [{"neID": 3145729, "phyID": 5}, {"neID": 9, "phyID": 4294967296}]})",
      R"({"nes": [{"neID": 3146497, "devType": 62, "ownerType": 2302, "ownerHandle": 1}],
          "phyIds": [{"neID": 3145729, "phyID": 5}, {"neID": 9, "phyID": "7"}]})",
      R"({"nes": [{"neID": 3146497, "devType": 62, "ownerType": 2302, "ownerHandle": 1}],
          "phyIds": {"neID": 3145729, "phyID": 5}})",
  };
  for (const char* body : bad) {
    SCOPED_TRACE(body);
    EXPECT_EQ(1, load(body, out)) << out;
    EXPECT_NE(std::string::npos, out.find("tolva-neamload:")) << out;
    std::vector<NETP::DevIDPhyID> now;
    ASSERT_EQ(0u, NETP::GetDevIDPhyIDPairFromIS(now));
    ASSERT_EQ(2u, now.size());
    EXPECT_EQ(3145729u, now[1].phyID);
    Json::Value v;
    ASSERT_EQ(200, Get("devowner?devid=3146497", v));
    EXPECT_EQ("2301", v["ownertype"].asString());
  }
}

TEST_P(NeamRegistration, BadRequestsAreRefusedAndWriteNothing) {
  // An allocation before: the next one after the refusals takes the next id.
  NETP::HttpResultStruct result;
  uint64_t before = 0;
  ASSERT_EQ(0u, NETP::AllocNeID(Key(4, "10.0.0.4", "four"), before, result));
  const std::string longText(257, 'x');
  const struct {
    const char* method;
    std::string path;
    std::string body;
    int status;
  } cases[] = {
      {"POST", "ne", "not json", 400},
      {"POST", "ne", "[5]", 400},
      {"POST", "ne", "{}", 400},
      {"POST", "ne", R"({"devid": 5} trailing)", 400},
      {"POST", "ne", R"({"devid": -1})", 400},
      {"POST", "ne", R"({"devid": "5"})", 400},
      {"POST", "ne", R"({"devid": 0})", 400},
      {"POST", "ne", R"({"devid": 9223372036854775808})", 400},
      {"POST", "ne", R"({"devid": 5, "name": 7})", 400},
      {"POST", "ne", R"({"devid": 5, "key": ")" + longText + "\"}", 400},
      {"POST", "ne", R"({"devid": 5, "ip": ")" + std::string(65, '1') + "\"}", 400},
      {"POST", "ne", R"({"devid": 5, "ownertype": 65536})", 400},
      {"POST", "ne", R"({"devid": 5, "ownerhandle": -2})", 400},
      {"POST", "ne", R"({"devid": 5, "devtype": 4294967296})", 400},
      {"POST", "ne", R"({"devid": 5, "equalnum": "1"})", 400},
      {"POST", "ne", R"({"devid": 5, "equalnum": -0.5})", 400},
      {"POST", "ne", R"({"devid": 5, "equalnum": true})", 400},
      {"POST", "ne/allocid", "", 400},
      {"POST", "ne/allocid", R"({"key": "3rd_x"})", 400},
      {"POST", "ne/allocid", R"({"devid": 5, "key": ["3rd_x"]})", 400},
      {"PUT", "ne/deleting", "", 400},
      {"PUT", "ne/deleting?devid=abc", "", 400},
      {"PUT", "ne/deleting?devid=-5", "", 400},
      {"PUT", "ne/deleting?devid=99999999999999999999", "", 400},
      {"DELETE", "ne", "", 400},
      {"DELETE", "ne?devid=5x", "", 400},
      {"GET", "ne", "", 400},
      {"GET", "ne/allocid", "", 405},
      {"PUT", "ne", R"({"devid": 5})", 405},
      {"POST", "ne/deleting?devid=5", "", 405},
      {"DELETE", "ne/allocid?devid=5", "", 405},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.body.substr(0, 60));
    std::string body;
    EXPECT_EQ(c.status, Http(c.method, c.path, c.body, body));
    const Json::Value v = Parse(body);
    ASSERT_TRUE(v["errors"].isArray()) << body;
    EXPECT_EQ(std::to_string(c.status), v["errors"][0]["code"].asString()) << body;
  }
  // Nothing was recorded or allocated.
  Json::Value v;
  EXPECT_EQ(404, Get("ne?devid=5", v));
  ASSERT_EQ(200, Get("devinst", v));
  for (const Json::Value& e : v) EXPECT_NE(5u, e["devid"].asUInt64()) << v;
  uint64_t id = 0;
  ASSERT_EQ(0u, NETP::AllocNeID(Key(5, "10.0.0.5", "five"), id, result));
  EXPECT_EQ(before + 1, id);
  EXPECT_NE(std::string::npos, Contents(m.out).find("POST /svc/neam/v2/ne refused: the body is no JSON object"))
      << Contents(m.out);

  // The members are optional but "devid": a creation with it alone.
  std::string body;
  ASSERT_EQ(201, Http("POST", "ne", R"({"devid": 5})", body)) << body;
  EXPECT_EQ("{}", body);
  ASSERT_EQ(200, Get("ne?devid=5", v));
  EXPECT_EQ("", v["key"].asString());
  EXPECT_EQ(0, v["ownertype"].asInt());
}

// A centre whose web server speaks HTTPS only, as the run script sets it
// up: the NE proxy reaches it when "rest.url" names it with "https".
class NeamRegistrationTls : public NeamRegistration {
 protected:
  void SetUp() override {}
};

TEST_P(NeamRegistrationTls, TheNeProxyReachesAnHttpsCentreThroughTheRestAddress) {
  tolva_test::TempDir certs;
  const std::string cert = certs.File("cert.pem"), key = certs.File("key.pem");
  std::string out;
  ASSERT_EQ(
      0, tolva_test::RunToEnd({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                               "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                              {}, certs.File("openssl.out"), 60000, out))
      << out;
  CHttpClient::setTrustedCAFile(cert);
  Begin(R"("processes": {"mcenter": {"web": {"tls": {"certificate": ")" + cert + R"(", "privateKey": ")" + key +
        "\"}}}}");
  if (HasFatalFailure() || IsSkipped()) return;
  NETP::HttpResultStruct result;
  uint64_t id = 0;
  // Without "rest.url" the proxy speaks plain HTTP to the HTTPS port: no answer.
  EXPECT_NE(0u, NETP::AllocNeID(Key(9, "10.0.0.9", "nine"), id, result));
  EXPECT_EQ(0, result.lStatusCode);

  const std::string client = m.dir.File("client-tls.json");
  tolva_test::WriteFile(client, R"({"rest": {"url": "https://127.0.0.1:)" + std::to_string(m.webPort) + "/rest\"}}");
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(client));
  ASSERT_EQ(0u, NETP::AllocNeID(Key(9, "10.0.0.9", "nine"), id, result)) << result.lstErrors.front().strMessage;
  ASSERT_EQ(0u, NETP::CreateNEToIS(Key(9, "10.0.0.9", "nine"), result));
  ASSERT_EQ(0u, NETP::SetDeletingNEToIS(9, result));
  ASSERT_EQ(0u, NETP::DeleteNEFromIS(9, result));
  EXPECT_NE(std::string::npos, Contents(m.out).find("NE 9 deleted")) << Contents(m.out);
}

INSTANTIATE_TEST_SUITE_P(Backends, NeamRegistrationTls, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

INSTANTIATE_TEST_SUITE_P(Backends, NeamRegistration, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
