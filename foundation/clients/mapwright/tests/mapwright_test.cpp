// The lookups against a stand-in resource/topology service over HTTPS.

#include "MapWright.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CHttpClient.h"
#include "JsonTestSupport.h"
#include "RestIntraFuncMgr.h"
#include "RestPeer.h"
#include "TestSupport.h"

using tolva_sim::QueryParam;
using tolva_sim::RestPeer;
using tolva_test::ParseJson;

namespace {

tolva_test::TempDir* g_dir = nullptr;
RestPeer* g_ir = nullptr;

class MapWrightTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_dir = new tolva_test::TempDir();
    g_ir = new RestPeer(true, g_dir->Path());
    ASSERT_NE(0, g_ir->Port());
    CHttpClient::setTrustedCAFile(g_ir->CertFile());
    tolva_test::WriteFile(g_dir->File("app.json"),
                          R"({"processes": {"mapwright_test": {"IR": {"ip": "127.0.0.1", "port": )" +
                              std::to_string(g_ir->Port()) + "}}}}");
    setenv("APP_CONF_FILE", g_dir->File("app.json").c_str(), 1);
    setenv("PROCESS_NAME", "mapwright_test", 1);
    setenv("MGMTSIZE", "2000", 1);
  }
  static void TearDownTestSuite() {
    delete g_ir;
    delete g_dir;
  }
  void SetUp() override { g_ir->ClearRequests(); }
  static void Answer(RestPeer::Handler h) { g_ir->SetHandler(std::move(h)); }
  static void AnswerAlways(int status, const std::string& body) {
    g_ir->SetHandler([=](const RestPeer::Request&) { return RestPeer::Answer{status, body}; });
  }
  static std::vector<RestPeer::Request> Seen() { return g_ir->Requests(); }
};

TEST(MapWrightFdn, PrefixesByIdRangeAndReadingBack) {
  const std::vector<std::pair<uint32_t, std::string>> fdns = {{0, "NE=0"},
                                                              {1, "OS=1"},
                                                              {4063231, "NE=4063231"},
                                                              {4063232, "ONE=4063232"},
                                                              {4161535, "ONE=4161535"},
                                                              {4161536, "OS=4161536"},
                                                              {4194303, "OS=4194303"},
                                                              {4194304, "NE=4194304"},
                                                              {10485759, "NE=10485759"},
                                                              {10485760, "EMS=10485760"},
                                                              {10551295, "EMS=10551295"},
                                                              {10551296, "ONE=10551296"},
                                                              {11534335, "ONE=11534335"},
                                                              {11534336, "NE=11534336"},
                                                              {234881023, "NE=234881023"},
                                                              {234881024, "ONE=234881024"},
                                                              {251658224, "ONE=251658224"},
                                                              {251658225, "NE=251658225"},
                                                              {0xEFFFFF1, "NE=251658225"},
                                                              {4294967295u, "NE=4294967295"}};
  for (const auto& [id, fdn] : fdns) EXPECT_EQ(fdn, MapWright::MakeDevFdn(id)) << id;
  const std::vector<std::pair<std::string, uint32_t>> ids = {{"NE=100", 100},
                                                             {"ONE=4063232", 4063232},
                                                             {"OS=1,X=2", 1},
                                                             {"NE=12abc", 12},
                                                             {"NE=2147483647", 2147483647u},
                                                             {"NE=", 0},
                                                             {"100", 0},
                                                             {"NE=abc", 0},
                                                             {"NE=-5", 0},
                                                             {"NE=2147483648", 0},
                                                             {"NE=4294967295", 0},
                                                             {"NE= 7", 7}};
  for (const auto& [fdn, id] : ids) EXPECT_EQ(id, MapWright::MakeDevidByFdn(fdn)) << fdn;
}

TEST_F(MapWrightTest, GuardedReadsGiveDefaults) {
  Json::Value obj = ParseJson(R"({"t": true, "n": 5, "s": "x", "o": {"a": 1}})");
  EXPECT_EQ("true", MapWright::detail::JsonText(obj, "t", "GuardedReadsGiveDefaults"));
  EXPECT_EQ("5", MapWright::detail::JsonText(obj, "n", "GuardedReadsGiveDefaults"));
  EXPECT_EQ("", MapWright::detail::JsonText(obj, "missing", "GuardedReadsGiveDefaults"));
  EXPECT_EQ("", MapWright::detail::JsonText(obj, "o", "GuardedReadsGiveDefaults")) << "an object is no text";
  EXPECT_EQ(0, MapWright::detail::JsonInt(obj, "s", "GuardedReadsGiveDefaults"));
  EXPECT_FALSE(MapWright::detail::JsonBool(obj, "s", "GuardedReadsGiveDefaults"));
  EXPECT_EQ("", MapWright::detail::JsonText(ParseJson("[1,2]"), "s", "GuardedReadsGiveDefaults")) << "no object";
}

TEST_F(MapWrightTest, DeviceIdByIpAddress) {
  struct Case {
    int status;
    std::string body;
    int result;
    uint32_t id;
  };
  const std::vector<Case> cases = {
      {200, R"({"objList": []})", -1, 0},
      {200, R"({"other": 1})", -1, 0},
      {200, R"({"objList": {"nativeId": "NE=3"}})", -1, 0},
      {200, R"({"objList": [{"nativeId": "ONE=4063232"}]})", 0, 4063232},
      {200, R"({"objList": [{"nativeId": "4063232"}]})", -1, 0},
      {200, R"({"objList": [{"nativeId": "NE=0"}]})", -1, 0},
      {200, R"({"objList": [{"nativeId": "NE=3000000000,S=1"}]})", 0, 3000000000u},
      {500, R"({"objList": [{"nativeId": "NE=5"}]})", -1, 0},
      {200, R"({"objList": [{"nativeId": "NE=5")", -1, 0},
  };
  for (const Case& c : cases) {
    AnswerAlways(c.status, c.body);
    uint32_t id = 0;
    EXPECT_EQ(c.result, MapWright::RestGetDevIDByDevIP("10.0.0.7", id)) << c.body;
    EXPECT_EQ(c.id, id) << c.body;
  }
  std::vector<RestPeer::Request> seen = Seen();
  ASSERT_EQ(cases.size(), seen.size()) << "one request per lookup";
  EXPECT_EQ("GET", seen[0].method);
  EXPECT_EQ("/rest/resource/v1/networkelements/instances", seen[0].path);
  EXPECT_EQ("1", QueryParam(seen[0].query, "limit"));
  EXPECT_EQ(R"(["nativeId"])", QueryParam(seen[0].query, "content-selector"));
  Json::Value cond = ParseJson(QueryParam(seen[0].query, "conditions"));
  ASSERT_TRUE(cond.isArray());
  EXPECT_EQ("and", cond[0]["logOp"].asString());
  EXPECT_EQ("ipAddress", cond[0]["simple"]["name"].asString());
  EXPECT_EQ("equal", cond[0]["simple"]["operator"].asString());
  EXPECT_TRUE(cond[0]["simple"]["caseSensitive"].asBool());
  EXPECT_EQ("10.0.0.7", cond[0]["simple"]["value"].asString());
  EXPECT_EQ(std::string::npos, QueryParam(seen[0].query, "conditions").find('\n')) << "written without indentation";
}

TEST_F(MapWrightTest, NameAndAddressOfADevice) {
  struct NameCase {
    std::string body;
    int result;
    std::string name;
  };
  for (const NameCase& c : std::vector<NameCase>{{"[]", 0, "before"},
                                                 {R"([{"name": "first"}, {"other": 1}])", 0, ""},
                                                 {R"([{"name": "a"}, {"name": "b"}])", 0, "b"},
                                                 {R"({"name": "obj"})", 0, "before"},
                                                 {R"([{"name": )", -1, "before"}}) {
    AnswerAlways(200, c.body);
    std::string name = "before";
    EXPECT_EQ(c.result, MapWright::GetNameByDevidFromTopo(4063232, name)) << c.body;
    EXPECT_EQ(c.name, name) << c.body;
  }
  AnswerAlways(404, "[]");
  std::string name = "kept";
  EXPECT_EQ(-1, MapWright::GetNameByDevidFromTopo(5, name));
  EXPECT_EQ("kept", name);
  std::vector<RestPeer::Request> seen = Seen();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ("POST", seen[0].method);
  EXPECT_EQ("/rest/resource/v2/nes/action/query-by-native-ids", seen[0].path);
  EXPECT_EQ("application/json", seen[0].contentType);
  Json::Value body = ParseJson(seen[0].body);
  EXPECT_EQ(100, body["nativeIds"][0]["ownerId"].asInt());
  EXPECT_EQ("ONE=4063232", body["nativeIds"][0]["nativeId"].asString());
  EXPECT_EQ("name", body["contentSelector"][0].asString());

  struct IpCase {
    int status;
    std::string body;
    int result;
    std::string ip;
  };
  for (const IpCase& c : std::vector<IpCase>{{200, "[]", -1, "before"},
                                             {200, R"([{"name": "x"}, {"ipAddress": "10.0.0.2"}])", -1, "before"},
                                             {200, R"([{"ipAddress": ""}])", 1, ""},
                                             {200, R"([{"ipAddress": "10.0.0.9"}])", 1, "10.0.0.9"},
                                             {503, R"([{"ipAddress": "10.0.0.9"}])", -1, "before"},
                                             {200, R"([{"ipAddress": "10.0.)", -1, "before"}}) {
    AnswerAlways(c.status, c.body);
    std::string ip = "before";
    EXPECT_EQ(c.result, MapWright::RestGetDevIpByDevId(10485760, ip)) << c.body;
    EXPECT_EQ(c.ip, ip) << c.body;
  }
  Json::Value ipBody = ParseJson(Seen().back().body);
  EXPECT_EQ("EMS=10485760", ipBody["nativeIds"][0]["nativeId"].asString());
  EXPECT_EQ("ipAddress", ipBody["contentSelector"][0].asString());
}

// Pages keyed by marker: "" (first), "m2", "m3".
RestPeer::Answer ThreePages(const RestPeer::Request& r) {
  const std::string marker = QueryParam(r.query, "marker");
  if (marker.empty())
    return {200, R"({"objList": [{"nativeId": "NE=1"}, {"nativeId": ""}, {"nativeId": "NE=abc"}], "isTruncated": true,
                     "marker": "m2"})"};
  if (marker == "m2")
    return {200, R"({"objList": [{"nativeId": "NE=2"}, {"nativeId": "NE=1"}], "isTruncated": "true", "marker": "m3"})"};
  if (marker == "m3")
    return {200, R"({"objList": [{"nativeId": "ONE=4063232"}], "isTruncated": false, "marker": "m4"})"};
  return {404, "{}"};
}

TEST_F(MapWrightTest, IdsByTypeOverThreePages) {
  Answer(&ThreePages);
  std::list<uint32_t> ids = {99};
  EXPECT_EQ(4, MapWright::RestGetDevIdByDevIdAndVer(18, 3, ids));
  EXPECT_EQ((std::list<uint32_t>{1, 2, 1, 4063232}), ids);
  std::vector<RestPeer::Request> seen = Seen();
  ASSERT_EQ(3u, seen.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ("1000", QueryParam(seen[i].query, "limit"));
    Json::Value cond = ParseJson(QueryParam(seen[i].query, "conditions"));
    EXPECT_EQ("typeId", cond[0]["simple"]["name"].asString());
    EXPECT_EQ(std::to_string(18 * 65536 + 3), cond[0]["simple"]["value"].asString());
    EXPECT_TRUE(cond[0]["simple"]["value"].isString());
  }
  EXPECT_EQ("", QueryParam(seen[0].query, "marker"));
  EXPECT_EQ("m2", QueryParam(seen[1].query, "marker"));
  EXPECT_EQ("m3", QueryParam(seen[2].query, "marker"));

  // Truncated but without marker: one page, success.
  AnswerAlways(200, R"({"objList": [{"nativeId": "NE=8"}], "isTruncated": true})");
  EXPECT_EQ(1, MapWright::RestGetDevIdByTypeId(7, ids));
}

TEST_F(MapWrightTest, AnErrorStatusFailsAListingWhateverItsText) {
  // On the first page or a later one, with JSON that reads as an empty or a
  // full page: the listing fails, never an empty or partial success.
  const struct {
    int firstStatus;
    int laterStatus;
    const char* body;
  } cases[] = {
      {500, 200, R"({"error": "internal"})"},
      {503, 200, R"({"objList": [{"nativeId": "NE=5", "ipAddress": "10.0.0.5"}]})"},
      {404, 200, R"({"objList": []})"},
      {200, 500, R"({"error": "internal"})"},
      {200, 502, R"({"objList": []})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.firstStatus) + "/" + std::to_string(c.laterStatus) + " " + c.body);
    Answer([&c](const RestPeer::Request& r) {
      if (QueryParam(r.query, "marker").empty()) {
        if (c.firstStatus != 200) return RestPeer::Answer{c.firstStatus, c.body};
        return RestPeer::Answer{
            200,
            R"({"objList": [{"nativeId": "NE=7", "ipAddress": "10.0.0.7"}], "isTruncated": "true", "marker": "p2"})"};
      }
      return RestPeer::Answer{c.laterStatus, c.body};
    });
    std::list<uint32_t> ids = {99};
    EXPECT_EQ(-1, MapWright::RestGetDevIdByTypeId(7, ids));
    EXPECT_EQ(-1, MapWright::RestGetDevIdByDevIdAndVer(1, 2, ids));
    std::map<uint32_t, std::string> addrs;
    EXPECT_EQ(-1, MapWright::RestGetDevIpAddressAll(addrs));
  }
  // Any 2xx status is a page.
  AnswerAlways(203, R"({"objList": [{"nativeId": "NE=8", "ipAddress": "10.0.0.8"}]})");
  std::list<uint32_t> ids;
  EXPECT_EQ(1, MapWright::RestGetDevIdByTypeId(7, ids));
  std::map<uint32_t, std::string> addrs;
  EXPECT_EQ(1, MapWright::RestGetDevIpAddressAll(addrs));
}

TEST_F(MapWrightTest, BrokenOrEndlessListingsFailWithinBoundedRequests) {
  // A truncated body on the second page: -1, the first page's ids stay.
  Answer([](const RestPeer::Request& r) {
    if (QueryParam(r.query, "marker").empty())
      return RestPeer::Answer{200, R"({"objList": [{"nativeId": "NE=5"}], "isTruncated": true, "marker": "x"})"};
    return RestPeer::Answer{200, R"({"objList": [{"nativeId": "NE=)"};
  });
  std::list<uint32_t> ids;
  EXPECT_EQ(-1, MapWright::RestGetDevIdByTypeId(1, ids));
  EXPECT_EQ((std::list<uint32_t>{5}), ids);
  // The same marker again and again: stopped at its first repetition.
  g_ir->ClearRequests();
  AnswerAlways(200, R"({"objList": [{"nativeId": "NE=5"}], "isTruncated": true, "marker": "same"})");
  EXPECT_EQ(-1, MapWright::RestGetDevIdByTypeId(1, ids));
  EXPECT_EQ(2u, Seen().size());
  // A new marker on every page: stopped at the page bound (scale 2000: 12 pages).
  g_ir->ClearRequests();
  Answer([](const RestPeer::Request& r) {
    const std::string m = QueryParam(r.query, "marker");
    return RestPeer::Answer{200, R"({"objList": [], "isTruncated": true, "marker": "n)" + m + "x\"}"};
  });
  std::map<uint32_t, std::string> addrs;
  EXPECT_EQ(-1, MapWright::RestGetDevIpAddressAll(addrs));
  EXPECT_EQ(static_cast<size_t>(MapWright::detail::MaxPages()), Seen().size());
  EXPECT_EQ(12, MapWright::detail::MaxPages());
  // Subnets listed with the same marker again and again: -1, map unchanged.
  g_ir->ClearRequests();
  AnswerAlways(200, R"({"dataList": [{"objId": 3}], "hasNext": true, "marker": "again"})");
  std::list<std::string> all;
  std::map<std::string, MapWright::SubmapStruct> kept = {{"S1", {}}};
  EXPECT_EQ(-1, MapWright::RestGetBulkSubmapInfo(all, kept));
  EXPECT_EQ(2u, Seen().size());
  EXPECT_EQ(1u, kept.count("S1"));
  EXPECT_EQ(0u, kept.count("S3"));
  // No JSON at all.
  g_ir->ClearRequests();
  AnswerAlways(200, "<html>not json</html>");
  EXPECT_EQ(-1, MapWright::RestGetDevIpAddressAll(addrs));
  std::list<std::string> keys;
  std::map<std::string, MapWright::SubmapStruct> maps;
  EXPECT_EQ(-1, MapWright::RestGetBulkSubmapInfo(keys, maps));
  EXPECT_EQ(2u, Seen().size());
}

TEST_F(MapWrightTest, AllAddressesKeepTheFirstUsableOne) {
  Answer([](const RestPeer::Request& r) {
    if (QueryParam(r.query, "marker").empty())
      return RestPeer::Answer{200, R"({"objList": [{"nativeId": "NE=1", "ipAddress": "10.0.0.1"},
          {"nativeId": "NE=1", "ipAddress": "10.0.0.99"}, {"nativeId": "NE=2", "ipAddress": "255.255.255.255"},
          {"nativeId": "NE=3", "ipAddress": ""}, {"nativeId": "NE=4", "ipAddress": "not-an-ip"},
          {"nativeId": "NE=5"}, {"nativeId": "NE=x", "ipAddress": "10.0.0.6"}, 7],
          "isTruncated": "true", "marker": "p2"})"};
    return RestPeer::Answer{200, R"({"objList": [{"nativeId": "NE=1", "ipAddress": "10.9.9.9"},
        {"nativeId": "OS=1", "ipAddress": "10.0.0.7"}, {"nativeId": "NE=8", "ipAddress": "10.0.0.8"}]})"};
  });
  std::map<uint32_t, std::string> addrs = {{77, "old"}};
  EXPECT_EQ(2, MapWright::RestGetDevIpAddressAll(addrs));
  EXPECT_EQ((std::map<uint32_t, std::string>{{1, "10.0.0.1"}, {8, "10.0.0.8"}}), addrs)
      << "OS=1 reads back as id 1, which is taken";
  Json::Value cond = ParseJson(QueryParam(Seen()[0].query, "conditions"));
  EXPECT_EQ("ownerId", cond[0]["simple"]["name"].asString());
  EXPECT_EQ(100, cond[0]["simple"]["value"].asInt());
  EXPECT_EQ(R"(["nativeId","ipAddress"])", QueryParam(Seen()[0].query, "content-selector"));
}

TEST_F(MapWrightTest, PropertiesInBatchesOf5000) {
  // Answers every device it was asked for; the first request fails when told.
  bool failFirst = false;
  int calls = 0;
  Answer([&](const RestPeer::Request& r) {
    ++calls;
    if (failFirst && calls == 1) return RestPeer::Answer{500, "[]"};
    Json::Value body = ParseJson(r.body);
    if (!body.isMember("nativeIds"))
      return RestPeer::Answer{200, R"([{"typeId": "1179651", "nativeId": "NE=9", "name": "n9", "ipAddress": "10.0.0.9",
                                       "codeset": "utf8"}, {"typeId": "x1", "name": "no id"},
                                      {"typeId": "5", "nativeId": "NE=abc"}])"};
    std::string out = "[";
    for (const Json::Value& one : body["nativeIds"]) {
      if (out.size() > 1) out += ",";
      out += R"({"typeId": "65537", "nativeId": ")" + one["nativeId"].asString() + "\"}";
    }
    return RestPeer::Answer{200, out + "]"};
  });
  std::list<uint32_t> ids;
  for (uint32_t i = 1; i <= 5001; ++i) ids.push_back(i + 100);
  std::list<MapWright::StDevProperty> props;
  EXPECT_EQ(5001, MapWright::RestGetDevProperty(ids, props));
  std::vector<RestPeer::Request> seen = Seen();
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ(5000u, ParseJson(seen[0].body)["nativeIds"].size());
  EXPECT_EQ(1u, ParseJson(seen[1].body)["nativeIds"].size());
  EXPECT_EQ("NE=5101", ParseJson(seen[1].body)["nativeIds"][0]["nativeId"].asString());
  const Json::Value sel = ParseJson(seen[0].body)["contentSelector"];
  ASSERT_EQ(5u, sel.size());
  EXPECT_EQ("codeset", sel[3].asString());
  EXPECT_EQ(1, props.front().usDevType);
  EXPECT_EQ(1, props.front().usDevVer);
  EXPECT_EQ(101u, props.front().uiDevId);

  // Empty id list: one request without "nativeIds".
  g_ir->ClearRequests();
  EXPECT_EQ(2, MapWright::RestGetDevProperty({}, props));
  ASSERT_EQ(1u, Seen().size());
  EXPECT_FALSE(ParseJson(Seen()[0].body).isMember("nativeIds"));
  EXPECT_EQ(18, props.front().usDevType);
  EXPECT_EQ(3, props.front().usDevVer);
  EXPECT_EQ("n9", props.front().strName);
  EXPECT_EQ("utf8", props.front().strCodeSet);
  EXPECT_EQ(0u, props.back().uiDevId) << "no nativeId: id 0, still listed";
  EXPECT_EQ(0, props.back().usDevType);

  // The first of two batches fails: -1, the second batch's entries stay.
  failFirst = true;
  calls = 0;
  EXPECT_EQ(-1, MapWright::RestGetDevProperty(ids, props));
  EXPECT_EQ(1u, props.size());
  EXPECT_EQ(5101u, props.front().uiDevId);
}

// Three pages of subnets: S1 (root) > S2 > S3, S4 listed before its parent S5,
// S6 its own parent, and S2 again on the last page.
RestPeer::Answer SubmapPages(const RestPeer::Request& r) {
  const std::string marker = QueryParam(r.query, "marker");
  if (marker.empty())
    return {200, R"({"dataList": [{"objId": 1, "parentId": 0, "label": "root", "typeId": "65539x", "posX": 5,
        "posY": -6, "topoId": 7, "iconFile": "i.png", "backgroundFile": "b.png", "remark": "r", "nativeId": "N1"},
        {"objId": 2, "parentId": 1, "label": "two"}, {"objId": 4, "parentId": 5}], "hasNext": true, "marker": "a b"})"};
  if (marker == "a b")
    return {200, R"({"dataList": [{"objId": 3, "parentId": 2, "posX": "bad"}, {"objId": 5, "parentId": 1},
        {"objId": 6, "parentId": 6}], "hasNext": true, "marker": "c"})"};
  if (marker == "c")
    return {200, R"({"dataList": [{"objId": 2, "parentId": 1, "label": "two again"}], "hasNext": false})"};
  return {404, "{}"};
}

TEST_F(MapWrightTest, SubmapsOverThreePagesWithAncestors) {
  Answer(&SubmapPages);
  std::list<std::string> keys;
  std::map<std::string, MapWright::SubmapStruct> maps = {{"S99", {}}};
  EXPECT_EQ(6, MapWright::RestGetBulkSubmapInfo(keys, maps));
  EXPECT_EQ(0u, maps.count("S99")) << "an empty key list replaces the map";
  const MapWright::SubmapStruct& root = maps["S1"];
  EXPECT_EQ("S0", root.strParentId);
  EXPECT_EQ("root", root.strLabel);
  EXPECT_EQ(3, root.usTypeId) << "65539 in 16 bits";
  EXPECT_EQ(5, root.iPosX);
  EXPECT_EQ(-6, root.iPosY);
  EXPECT_EQ(7, root.iTopoId);
  EXPECT_EQ("N1", root.strNativeId);
  EXPECT_EQ("i.png", root.strIconFile);
  EXPECT_EQ("b.png", root.strBackgroundFile);
  EXPECT_EQ("r", root.strRemark);
  EXPECT_TRUE(root.lstParentPath.empty());
  EXPECT_EQ((std::list<std::string>{"S1"}), maps["S2"].lstParentPath);
  EXPECT_EQ("two again", maps["S2"].strLabel);
  EXPECT_EQ((std::list<std::string>{"S1", "S2"}), maps["S3"].lstParentPath);
  EXPECT_EQ(0, maps["S3"].iPosX) << "a wrongly typed member gives its default";
  EXPECT_TRUE(maps["S4"].lstParentPath.empty()) << "its parent came later";
  EXPECT_EQ((std::list<std::string>{"S1"}), maps["S5"].lstParentPath);
  EXPECT_TRUE(maps["S6"].lstParentPath.empty());
  std::vector<RestPeer::Request> seen = Seen();
  ASSERT_EQ(3u, seen.size());
  EXPECT_EQ("/rest/topology/v3/nodes", seen[0].path);
  EXPECT_EQ("1000", QueryParam(seen[0].query, "limit"));
  EXPECT_EQ("subnet", ParseJson(QueryParam(seen[0].query, "conditions"))[0]["simple"]["value"].asString());
  EXPECT_EQ("a b", QueryParam(seen[1].query, "marker"));

  // Named keys: S5 refreshed, S9 unknown, "5" without prefix matches nothing.
  maps = {{"S5", {}}, {"S77", {}}};
  keys = {"S5", "S9", "5"};
  EXPECT_EQ(2, MapWright::RestGetBulkSubmapInfo(keys, maps));
  EXPECT_EQ("S5", maps["S5"].strObjId);
  EXPECT_EQ(1u, maps.count("S77"));

  // A failure on the second page leaves the map as it was.
  Answer([](const RestPeer::Request& r) {
    if (QueryParam(r.query, "marker").empty())
      return RestPeer::Answer{200, R"({"dataList": [{"objId": 1}], "hasNext": true, "marker": "z"})"};
    return RestPeer::Answer{502, "bad gateway"};
  });
  keys.clear();
  maps = {{"S77", {}}};
  EXPECT_EQ(-1, MapWright::RestGetBulkSubmapInfo(keys, maps));
  EXPECT_EQ(1u, maps.size());
  EXPECT_EQ(1u, maps.count("S77"));

  // No "hasNext": one page; a "hasNext" that is no boolean ends paging.
  for (const std::string& body : {std::string(R"({"dataList": [{"objId": 8}], "marker": "q"})"),
                                  std::string(R"({"dataList": [{"objId": 8}], "hasNext": "yes", "marker": "q"})")}) {
    g_ir->ClearRequests();
    AnswerAlways(200, body);
    EXPECT_EQ(1, MapWright::RestGetBulkSubmapInfo(keys, maps)) << body;
    EXPECT_EQ(1u, Seen().size());
  }
  // A "dataList" that is no array: success, nothing added.
  AnswerAlways(200, R"({"dataList": {"objId": 8}})");
  EXPECT_EQ(0, MapWright::RestGetBulkSubmapInfo(keys, maps));
}

}  // namespace
