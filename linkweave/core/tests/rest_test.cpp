// REST requests of the module against a loopback stand-in service: the query
// built from the parameters, the parsed answer, refused parameters and an
// answer that is no JSON.
#include <gtest/gtest.h>

#include "RestPeer.h"
#include "SendRestReq.h"
#include "TestSupport.h"
#include "UtilTestLog.h"

namespace {

TEST(SendRestReq, QueryAnswerAndRefusals) {
  tolva_test::TempDir dir;
  tolva_sim::RestPeer peer(false, dir.Path());
  ASSERT_NE(0, peer.Port());
  peer.SetHandler([](const tolva_sim::RestPeer::Request& r) {
    if (r.path == "/bad") return tolva_sim::RestPeer::Answer{200, "not json"};
    if (r.path == "/refused") return tolva_sim::RestPeer::Answer{503, "{\"ipOccupyList\":[]}"};
    return tolva_sim::RestPeer::Answer{200, "{\"used\":[1,2]}"};
  });
  const std::string base = peer.BaseUrl();

  Json::Value params(Json::objectValue), out;
  params["ip"] = "10.0.0.1";
  params["name"] = "a b&c";
  params["count"] = 3;  // a number: its text
  ASSERT_EQ(0, SendRestReq::Send(params, base + "/rest/ipusage", "GET", "Query IP Usage Info", out));
  EXPECT_EQ(2u, out["used"].size());
  auto seen = peer.Requests();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("GET", seen[0].method);
  EXPECT_EQ("/rest/ipusage", seen[0].path);
  EXPECT_EQ("count=3&ip=10.0.0.1&name=a%20b%26c", seen[0].query);
  // A list is sent as its "@@"-joined texts (the IP pool's usage query).
  Json::Value ips(Json::objectValue);
  ips["ip"].append("10.0.0.1");
  ips["ip"].append("10.0.0.2");
  std::string query;
  ASSERT_TRUE(GenURLParaFromJson(ips, query));
  EXPECT_EQ("ip=10.0.0.1@@10.0.0.2", query);
  // A value cannot end itself or add parameters.
  Json::Value odd(Json::objectValue);
  odd["ip"] = "1.2.3.4&x=y+z#w?v";
  ASSERT_TRUE(GenURLParaFromJson(odd, query));
  EXPECT_EQ("ip=1.2.3.4%26x%3Dy%2Bz%23w%3Fv", query);
  ASSERT_TRUE(GenURLParaFromJson(Json::Value(), query));
  EXPECT_EQ("", query);

  // No parameters at all: nothing is sent.
  EXPECT_EQ(0, SendRestReq::Send(Json::Value(), base + "/rest/ipusage", "GET", "x", out));
  // Parameters that are no object: -1, nothing sent.
  const size_t mark = utiltest::Mark();
  EXPECT_EQ(-1, SendRestReq::Send(Json::Value(5), base + "/rest/ipusage", "GET", "x", out));
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "[GenURLParaFromJson] jsonPara is not object"));
  // An empty object sends the bare path.
  ASSERT_EQ(0, SendRestReq::Send(Json::Value(Json::objectValue), base + "/rest/ipusage", "GET", "x", out));
  // An answer that does not parse: the parser's code.
  EXPECT_NE(0, SendRestReq::Send(Json::Value(Json::objectValue), base + "/bad", "GET", "x", out));
  // An answer that is not a 2xx one, JSON or not: its status, the body
  // is no answer.
  out = Json::Value();
  EXPECT_EQ(503, SendRestReq::Send(Json::Value(Json::objectValue), base + "/refused", "GET", "x", out));
  EXPECT_TRUE(out.isNull());
  seen = peer.Requests();
  ASSERT_EQ(4u, seen.size());
  EXPECT_EQ("", seen[1].query);
}

}  // namespace
