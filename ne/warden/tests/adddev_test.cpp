// Adding devices, the REST half: the request JSON and the SNMP parameters
// taken from the answer, the detail type lookup and the paged product list
// (and lists that do not end) against a REST stand-in on a loopback port.
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "PlinthPaging.h"
#include "RelaywickCommon.h"
#include "RestPeer.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "WardenAddDev.h"
#include "WardenDevice.h"
#include "asnemsif.h"

namespace {

AsnAddSnmpDevReq Request() {
  AsnAddSnmpDevReq r;
  r.strDevIP.Set("10.2.0.1");
  AsnTopoDevType* t = r.oDevTypeSet.GetOrCreate()->Append();
  t->iDevTypeID.Set(30);
  t->iDevVersionID.Set(2);
  return r;
}

TEST(DevTypeRequestJson, MembersFollowTheRequest) {
  Json::Value none;
  Warden::BuildDevTypeReqJson(7, nullptr, none);
  EXPECT_EQ(1u, none.size());
  EXPECT_EQ(7, none["iDevType"].asInt());

  AsnAddSnmpDevReq r = Request();
  Json::Value bare;
  Warden::BuildDevTypeReqJson(30, &r, bare);
  EXPECT_EQ((std::vector<std::string>{"iDevType", "oDevTypeSet", "strDevIP"}), bare.getMemberNames());
  EXPECT_EQ(2, bare["oDevTypeSet"][0]["iDevVersionID"].asInt());

  AsnSnmpPara* s = r.oSnmp.GetOrCreate();
  s->iVersion.Set(2);
  s->szGetCommunity.Set("pub");
  s->iStatusPollInterval.Set(300);
  s->szEngineID.GetOrCreate()->Set("");
  AsnMapItem* item = r.oParamMap.GetOrCreate()->Append();
  item->key.Set("k");
  item->iValue.GetOrCreate()->Set(5);
  r.oSnmpKey.GetOrCreate()->szProfileName.Set("prof");
  Json::Value full;
  Warden::BuildDevTypeReqJson(30, &r, full);
  const Json::Value& o = full["oSnmp"];
  EXPECT_EQ("pub", o["szGetCommunity"].asString());
  for (const char* absent : {"iStatusPollInterval", "iConfPollInterval", "iUserID", "szLocation"})
    EXPECT_FALSE(o.isMember(absent)) << absent;
  EXPECT_TRUE(o.isMember("szEngineID"));
  EXPECT_EQ("", o["szEngineID"].asString());
  EXPECT_EQ(5, full["oParamMap"][0]["iValue"].asInt());
  EXPECT_FALSE(full["oParamMap"][0].isMember("strValue"));
  EXPECT_EQ("prof", full["oSnmpKey"]["szProfileName"].asString());
  EXPECT_FALSE(full["oSnmpKey"].isMember("iVersion"));
}

TEST(DevTypeAnswerSnmp, KeysOrDefaults) {
  Json::Value v;
  v["iVersion"] = 3;
  v["szDevstrUserName"] = "u1";
  v["iPort"] = "not a number";
  v["szContextName"] = std::string("ctx\0tail", 8);
  AsnAddSnmpDevReq r;
  Warden::ConvetJsonToQasn(v, &r);
  ASSERT_TRUE(r.oSnmp.get() != nullptr);
  EXPECT_EQ(3, r.oSnmp->iVersion.Value());
  EXPECT_EQ("u1", r.oSnmp->szDevstrUserName.str());
  EXPECT_EQ(0, r.oSnmp->iPort.Value());
  EXPECT_EQ("", r.oSnmp->szGetCommunity.str());
  EXPECT_EQ("ctx", r.oSnmp->szContextName.str()) << "a text ends at its first zero byte";
  ASSERT_TRUE(r.oSnmp->szLocation.get() != nullptr);
  ASSERT_TRUE(r.oSnmp->szEngineID.get() != nullptr);
  for (const char* empty : {"{}", "[]", "5"}) {
    Json::Value e;
    Json::Reader().parse(empty, e);
    AsnAddSnmpDevReq untouched;
    Warden::ConvetJsonToQasn(e, &untouched);
    EXPECT_TRUE(untouched.oSnmp.get() == nullptr) << empty;
  }
}

class DevTypeRest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(m_peer.Port(), 0);
    const std::string conf = m_dir.File("deploy.json");
    tolva_test::WriteFile(conf, R"({"rest": {"url": ")" + m_peer.BaseUrl() + R"("}})");
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
  }
  void TearDown() override { ZETOcommon::SysConfReader::Instance()->LoadDefaults(); }
  void Answer(int status, const std::string& body) {
    m_peer.SetHandler([status, body](const tolva_sim::RestPeer::Request&) {
      tolva_sim::RestPeer::Answer a;
      a.status = status;
      a.body = body;
      return a;
    });
  }
  tolva_test::TempDir m_dir;
  tolva_sim::RestPeer m_peer{false, m_dir.Path()};
};

TEST_F(DevTypeRest, DetailTypeLookup) {
  struct Case {
    int status;
    const char* body;
    unsigned int want;
    uint32_t detail;
  };
  const Case cases[] = {
      {200, R"({"iRet": 0, "iDevType": 42})", 0, 42},
      {200, R"({"iRet": 1107296263, "iDevType": 42, "oSnmp": {"iVersion": 2}})", 0x42000007, 30},
      {500, R"({"iRet": 0, "iDevType": 42})", Warden::kRestUnreachable, 99},
      {200, "no json", Warden::kRestNotJson, 99},
      {200, R"({"iDevType": 42})", 0, 99},
  };
  for (const Case& c : cases) {
    Answer(c.status, c.body);
    AsnAddSnmpDevReq r = Request();
    uint32_t detail = 99;
    EXPECT_EQ(c.want, Warden::getDevTypeIDForJson(30, &r, detail)) << c.body;
    EXPECT_EQ(c.detail, detail) << c.body;
  }
  // A refusal still leaves the answer's SNMP parameters; the client's own stay.
  Answer(200, R"({"iRet": 1107296263, "iDevType": 42, "oSnmp": {"iVersion": 2}})");
  AsnAddSnmpDevReq r = Request();
  uint32_t detail = 0;
  Warden::getDevTypeIDForJson(30, &r, detail);
  ASSERT_TRUE(r.oSnmp.get() != nullptr);
  EXPECT_EQ(2, r.oSnmp->iVersion.Value());
  r.oSnmp->iVersion.Set(1);
  Warden::getDevTypeIDForJson(30, &r, detail);
  EXPECT_EQ(1, r.oSnmp->iVersion.Value());
  const auto seen = m_peer.Requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ("POST", seen.back().method);
  EXPECT_NE(std::string::npos, seen.back().path.find(Warden::kDetailTypePath));
  EXPECT_NE(std::string::npos, seen.back().contentType.find("application/json"));
}

std::string Product(const char* name, const char* id) {
  std::string f;
  if (name != nullptr) f += R"({"featureName": "DevTypeName", "featureValue": ")" + std::string(name) + R"("})";
  if (id != nullptr) f += std::string(f.empty() ? "" : ",") + R"({"featureName": "DevTypeID", "featureValue": ")" + id + R"("})";
  return R"({"feature": [)" + f + R"(, {"featureName": "Other", "featureValue": "x"}]})";
}

TEST_F(DevTypeRest, ProductListIsReadPageByPage) {
  m_peer.SetHandler([](const tolva_sim::RestPeer::Request& q) {
    tolva_sim::RestPeer::Answer a;
    if (q.query.find("marker=") == std::string::npos)
      a.body = R"({"isTruncated": "true", "marker": "page 2", "productNames": [)" + Product("X1", "70000") + "," +
               Product("NoId", nullptr) + "," + Product("X2", "12") + "]}";
    else
      a.body = R"({"isTruncated": true, "productNames": [)" + Product(nullptr, "5") + "," + Product("X3", "13") + "]}";
    return a;
  });
  std::vector<Warden::DevTypeItem> types;
  ASSERT_EQ(3, Warden::RestGetDevTypeInfo(types));
  EXPECT_EQ(4464, types[0].DevTypeID);
  EXPECT_EQ("X1", types[0].DevTypeName);
  EXPECT_EQ(12, types[1].DevTypeID);
  EXPECT_EQ("X2", types[1].DevTypeName);
  EXPECT_EQ(13, Warden::GetDevTypeIDByName(types, "X3"));
  EXPECT_EQ(0, Warden::GetDevTypeIDByName(types, "NoId"));
  const auto seen = m_peer.Requests();
  ASSERT_EQ(2u, seen.size());
  EXPECT_NE(std::string::npos, seen[1].query.find("limit=100&marker=page%202")) << seen[1].query;
  // A page that fails: -1, the earlier entries stay.
  m_peer.SetHandler([](const tolva_sim::RestPeer::Request& q) {
    tolva_sim::RestPeer::Answer a;
    a.body = q.query.find("marker=") == std::string::npos
                 ? R"({"isTruncated": "true", "marker": "m", "productNames": [)" + Product("X1", "1") + "]}"
                 : "broken";
    return a;
  });
  EXPECT_EQ(-1, Warden::RestGetDevTypeInfo(types));
  EXPECT_EQ(1u, types.size());
}

// Product lists that do not end, at the smallest management scale (MGMTSIZE
// 2000: a cap of 250 pages): a new marker on every page fails at the cap,
// markers that come round again fail when one comes back; a page without a
// marker ends the list with what was read.
TEST_F(DevTypeRest, ProductListsThatDoNotEndFail) {
  setenv("MGMTSIZE", "2000", 1);
  ASSERT_EQ(250, Plinth::MaxListingPages());
  struct Case {
    const char* what;
    int markers;  // 0: none; 1: a new one on every page; 2: "a", "b", "a", ...
    int want;     // the result
    size_t asks;  // pages asked
  };
  const Case cases[] = {
      {"a new marker on every page", 1, -1, 250},
      {"markers a, b, a", 2, -1, 3},
      {"no marker", 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto pages = std::make_shared<std::atomic<int>>(0);
    m_peer.SetHandler([c, pages](const tolva_sim::RestPeer::Request&) {
      const int n = ++*pages;
      std::string marker;
      if (c.markers == 1) marker = R"(, "marker": "m)" + std::to_string(n) + R"(")";
      if (c.markers == 2) marker = n % 2 == 1 ? R"(, "marker": "a")" : R"(, "marker": "b")";
      tolva_sim::RestPeer::Answer a;
      a.body = R"({"isTruncated": "true")" + marker + R"(, "productNames": [)" + Product("X", "7") + "]}";
      return a;
    });
    m_peer.ClearRequests();
    std::vector<Warden::DevTypeItem> types;
    EXPECT_EQ(c.want, Warden::RestGetDevTypeInfo(types));
    EXPECT_EQ(c.asks, m_peer.Requests().size());
  }
  unsetenv("MGMTSIZE");
}

}  // namespace
