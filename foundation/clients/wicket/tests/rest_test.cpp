// The REST functions against a recording stand-in of the fault, resource and
// id-mapping services (HTTPS on a loopback port): request shapes, paging of
// CSNs, batching of native ids, the cache, forwarding, and answers that are
// not JSON, not arrays or short.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "CHttpClient.h"
#include "NETPUrlTable.h"
#include "RestPeer.h"
#include "SysConfReader.h"
#include "UtilTestLog.h"
#include "WicketAlarm.h"
#include "WicketFault.h"
#include "WicketIdMap.h"
#include "WicketRest.h"

using namespace ns_wicket;
using tolva_sim::RestPeer;

namespace {

// Valid between RestEnv's SetUp and TearDown; the tests use it without a check.
RestPeer* g_peer = nullptr;
std::mutex g_mutex;
// The reply in force, guarded by g_mutex because the peer's handler reads it while a test may
// replace it.
std::function<RestPeer::Answer(const RestPeer::Request&)> g_answer;

// Prepares what the REST functions need before the first test: the peer, trust in its certificate,
// the process's deploy entry and the URL table.
class RestEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    g_peer = new RestPeer(true, utiltest::Root());
    ASSERT_NE(0, g_peer->Port());
    // The peer serves HTTPS with a certificate of its own, so the client has to be told to accept
    // it before the first request.
    CHttpClient::setTrustedCAFile(g_peer->CertFile());
    // Installed once for the whole run. It copies the current reply under the lock and calls it
    // outside, so a reply that blocks does not hold up Answer() or another request.
    g_peer->SetHandler([](const RestPeer::Request& r) {
      std::function<RestPeer::Answer(const RestPeer::Request&)> f;
      {
        std::lock_guard<std::mutex> l(g_mutex);
        f = g_answer;
      }
      return f ? f(r) : RestPeer::Answer{404, "{}"};
    });
    const std::string deploy = utiltest::Root() + "/deploy.json";
    // Written at run time because the peer's port is not known earlier. The key "wickettest" must
    // equal PROCESS_NAME below, or the entry would not be this process's.
    tolva_test::WriteFile(deploy, R"({"processes": {"wickettest": {"IR": {"ip": "127.0.0.1", "port": )" +
                                      std::to_string(g_peer->Port()) + "}}}}");
    setenv("APP_CONF_FILE", deploy.c_str(), 1);
    setenv("PROCESS_NAME", "wickettest", 1);
    ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy);
    const std::string urls = utiltest::Root() + "/url_batis.json";
    // An entry may be a plain path or an object with a timeout, and both forms appear here. Each
    // id has a path of its own, so a recorded path tells which entry a call used.
    tolva_test::WriteFile(urls, R"({"urls": {
      "urlid_fault_v1_filterAlarms_url": {"url": "/rest/fault/v1/alarms/filter", "timeout": 20},
      "urlid_fault_v1_current_csns_url": "/rest/fault/v1/current-alarms/csns",
      "urlid_fault_v1_AlarmsByCsn_url": "/rest/fault/v1/alarms",
      "urlid_fault_v1_current_alarms_url": "/rest/fault/v1/current-alarms",
      "urlid_fault_v1_alarms_url": "/rest/fault/v1/alarms/put",
      "urlid_fault_v1_forward_rules_url": "/rest/fault/v1/forward-rules"}})");
    ASSERT_EQ(NETP::URLTABLE_OK, NETP::LoadUrlJsonCfgFile(urls));
  }
  void TearDown() override { delete g_peer; }
};
// Registered during static initialisation. GoogleTest takes ownership of the environment and
// deletes it, so nothing here may do so.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new RestEnv);

// Replaces the reply and forgets earlier requests. The function stays installed after its test
// ends, often with references to that test's locals, so a test must set its own reply before it
// sends anything.
void Answer(std::function<RestPeer::Answer(const RestPeer::Request&)> f) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_answer = std::move(f);
  g_peer->ClearRequests();
}

// The CSNs a GET asks for, as an alarm array of those records.
std::vector<int> AskedCsns(const RestPeer::Request& r) {
  std::vector<int> out;
  size_t pos = 0;
  // Steps past each "csns=" and reads the number there; stoi stops at the next '&'.
  // "csns=1&csns=2" gives 1 and 2.
  while ((pos = r.query.find("csns=", pos)) != std::string::npos) {
    pos += 5;
    out.push_back(std::stoi(r.query.substr(pos)));
  }
  return out;
}
// Returns one record per CSN asked for, in the same order. The default skip of -1 leaves none out,
// as the tests ask for positive CSNs.
RestPeer::Answer EchoAlarms(const RestPeer::Request& r, int skip = -1) {
  Json::Value a(Json::arrayValue);
  for (int c : AskedCsns(r))
    if (c != skip) a.append(Json::Value(Json::objectValue))["csn"] = c;
  return {200, WriteJsonText(a)};
}

std::vector<int> Range(int from, int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(from + i);
  return v;
}

}  // namespace

TEST(FaultRest, AlarmsByCsnInGetsOf200) {
  Answer([](const RestPeer::Request& r) { return EchoAlarms(r); });
  // The number of CSNs and the sizes of the GETs expected for it: 401 is cut into 200, 200 and 1,
  // while exactly 200 does not cause an extra empty GET.
  const std::pair<int, std::vector<size_t>> cases[] = {{199, {199}}, {200, {200}}, {401, {200, 200, 1}}};
  for (const auto& c : cases) {
    g_peer->ClearRequests();
    // Starts as a string to show that the call replaces the value with an array, whatever it held
    // before.
    Json::Value alarms = "junk";
    EXPECT_EQ(0, GetAlarmArrayByCsn(Range(1, c.first), alarms));
    EXPECT_EQ(static_cast<unsigned>(c.first), alarms.size());
    const auto seen = g_peer->Requests();
    ASSERT_EQ(c.second.size(), seen.size()) << c.first;
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ("GET", seen[i].method);
      EXPECT_EQ("/rest/fault/v1/alarms", seen[i].path);
      EXPECT_EQ(c.second[i], AskedCsns(seen[i]).size());
    }
    // rfind from position 0 can match just at the start, so this is a prefix test: each CSN is a
    // repeated parameter, not part of one joined list.
    EXPECT_EQ(0, seen[0].query.rfind("csns=1&csns=2", 0)) << seen[0].query;
    EXPECT_EQ(c.first, alarms[c.first - 1]["csn"].asInt()) << "records in the order of the GETs";
  }
  Json::Value alarms = "junk";
  g_peer->ClearRequests();
  // An empty list still turns the output into an empty array, but costs no request.
  EXPECT_EQ(0, GetAlarmArrayByCsn({}, alarms));
  EXPECT_TRUE(alarms.isArray() && alarms.empty());
  EXPECT_TRUE(g_peer->Requests().empty());
}

TEST(FaultRest, BadAnswersGiveTheirCodesAndAppendNothing) {
  struct Case {
    int status;
    const char* body;
    int code;
  };
  // The body decides the code. Text that does not parse, whether empty, cut short or HTML, gives
  // WICKET_ERR_JSON; valid JSON of another type gives WICKET_ERR_NOT_ARRAY.
  const Case cases[] = {
      {200, "{\"csn\": 1}", WICKET_ERR_NOT_ARRAY},
      {200, "not json", WICKET_ERR_JSON},
      {200, "", WICKET_ERR_JSON},
      {200, "[1, 2", WICKET_ERR_JSON},
      {200, "\"text\"", WICKET_ERR_NOT_ARRAY},
      {500, "<html>oops</html>", WICKET_ERR_JSON},
  };
  for (const Case& c : cases) {
    Answer([&](const RestPeer::Request&) { return RestPeer::Answer{c.status, c.body}; });
    Json::Value alarms(Json::arrayValue);
    EXPECT_EQ(c.code, GetAlmArrayByCsn({1, 2}, alarms)) << c.body;
    EXPECT_TRUE(alarms.empty()) << c.body;
    EXPECT_EQ(c.code, GetAlarmArrayByCsn({1, 2}, alarms)) << c.body;
  }
}

TEST(FaultRest, ShortAnswersNameTheMissingCsns) {
  // Every answer lacks the record of CSN 6. A short answer is no error: the calls return 0 and the
  // missing CSN shows up just in the log.
  Answer([](const RestPeer::Request& r) { return EchoAlarms(r, 6); });
  Json::Value alarms(Json::arrayValue);
  size_t mark = utiltest::Mark();
  EXPECT_EQ(0, GetAlarmArrayByCsn({5, 6, 7}, alarms));
  auto lines = utiltest::Since(mark);
  EXPECT_TRUE(utiltest::Has(lines, "[GetAlarmArrayByCsn_i]query 6, not found"));
  EXPECT_TRUE(utiltest::Has(lines, "[GetAlarmArrayByCsn]Fail to query:6 "));
  EXPECT_EQ(2u, alarms.size());
  mark = utiltest::Mark();
  // Unlike GetAlarmArrayByCsn, this call adds to the array it is given, 2 + 2 records, and it
  // reads from the current-alarms path.
  EXPECT_EQ(0, GetAlmArrayByCsn({5, 6, 7}, alarms));
  EXPECT_EQ(4u, alarms.size()) << "appended";
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "[GetAlarmArrayByCsn_i]query 6, not found"));
  EXPECT_EQ("/rest/fault/v1/current-alarms", g_peer->Requests().back().path);
}

TEST(FaultRest, CsnQueriesAndTheFilterChain) {
  // Captured by reference, so assigning to it changes the next POST answer without another call of
  // Answer().
  std::string csnAnswer;
  Answer([&](const RestPeer::Request& r) {
    // The method tells the two steps of the chain apart: a POST asks which CSNs match, a GET then
    // fetches their records.
    if (r.method == "POST") return RestPeer::Answer{200, csnAnswer};
    return EchoAlarms(r);
  });
  csnAnswer = R"({"csns": [1, 2, 3, 4, 5], "sizeExceeded": true, "count": 5})";
  // The 9 is there to show that the CSNs found are added behind those the vector already holds. An
  // exceeded size is logged and still returns 0.
  std::vector<int> csns{9};
  size_t mark = utiltest::Mark();
  EXPECT_EQ(0, GetAlmCsnByFilter(GetUnClearedFilter(), Json::Value(Json::arrayValue), csns, "alarm", 10));
  EXPECT_EQ((std::vector<int>{9, 1, 2, 3, 4, 5}), csns);
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "[GetAlmCsnByFilter]The size of response is exceeded."));
  const auto sent = g_peer->Requests().back();
  EXPECT_EQ("/rest/fault/v1/current-alarms/csns", sent.path);
  Json::Value body;
  ASSERT_TRUE(ParseJsonText(sent.body, body));
  EXPECT_EQ("alarm", body["dataType"].asString());
  EXPECT_EQ(10, body["size"].asInt());
  EXPECT_EQ("cleared", body["query"]["field"].asString());
  EXPECT_EQ("0", body["query"]["values"][0].asString());

  Json::Value alarms;
  // Cleared so that front() is the POST of this chain; the GET for the five CSNs comes after it.
  g_peer->ClearRequests();
  EXPECT_EQ(0, GetAlarmArrayByFilter("alarm", GetUnClearedFilter(), Json::Value(), alarms, 10));
  EXPECT_EQ(5u, alarms.size());
  EXPECT_EQ("/rest/fault/v1/alarms/filter", g_peer->Requests().front().path);

  // These bodies parse but hold no usable "csns" array. The plain CSN query takes that as nothing
  // found and returns 0, while the chain, which needs the CSNs for its GETs, returns
  // WICKET_ERR_JSON.
  for (const char* bad : {R"({"count": 2})", R"({"csns": 5})", "[1,2]", R"({"count": "x", "csns": {}})"}) {
    csnAnswer = bad;
    csns.clear();
    EXPECT_EQ(0, GetAlmCsnByFilter(Json::Value(), Json::Value(), csns, "alarm", 1)) << bad;
    EXPECT_TRUE(csns.empty()) << bad;
    mark = utiltest::Mark();
    EXPECT_EQ(WICKET_ERR_JSON, GetAlarmArrayByFilter("alarm", Json::Value(), Json::Value(), alarms, 1)) << bad;
    EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "[GetAlarmArrayByFilter]Parse csns failed")) << bad;
  }
  csnAnswer = "no json";
  EXPECT_EQ(WICKET_ERR_JSON, GetAlmCsnByFilter(Json::Value(), Json::Value(), csns, "alarm", 1));
  Json::Value answer;
  EXPECT_EQ(WICKET_ERR_JSON, GetAlarmCsnByFilter("alarm", Json::Value(), Json::Value(), answer, 1));
}

TEST(IdMap, UrlEncodeTable) {
  // Encoding works byte by byte with upper-case hex digits, so a lone 0xC3 becomes %C3. The last
  // row lists punctuation that passes through unchanged, '&', '=', '+' and '#' among it.
  const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                       {"a b", "a%20b"},
                                                       {"[\"x\"]", "%5B%22x%22%5D"},
                                                       {"\xC3", "%C3"},
                                                       {"A-z.0~", "A-z.0~"},
                                                       {"%:{}\t\n", "%25%3A%7B%7D%09%0A"},
                                                       {"@*_-./!();,&=+$?#", "@*_-./!();,&=+$?#"}};
  for (const auto& c : cases) EXPECT_EQ(c.second, UrlEncode(c.first)) << c.first;
}

TEST(IdMap, SingleLookupIsCachedAndBadAnswersAreCodes) {
  int calls = 0;
  Answer([&](const RestPeer::Request& r) {
    ++calls;
    const std::string cond = tolva_sim::QueryParam(r.query, "condition");
    // The quoted field name in the condition shows the direction of the lookup: by native id here,
    // otherwise by resource id.
    if (cond.find("\"nativeId\"") != std::string::npos)
      return RestPeer::Answer{200, R"({"objList": [{"resId": "R-1", "nativeId": "N-1"}]})"};
    return RestPeer::Answer{200, R"({"objList": [{"resId": "R-2", "nativeId": "N-2"}]})"};
  });
  std::string res;
  EXPECT_EQ(0, GetResIDByNativeID("N-1", res));
  EXPECT_EQ("R-1", res);
  // Emptied so that the value checked next must have been written by the second call.
  res.clear();
  EXPECT_EQ(0, GetResIDByNativeID("N-1", res));
  EXPECT_EQ("R-1", res);
  EXPECT_EQ(1, calls) << "the second answer comes from the cache";
  const auto seen = g_peer->Requests();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("/rest/resource/v3/instances/objects/FixedNetworkLink", seen[0].path);
  EXPECT_EQ(0u, seen[0].query.rfind("limit=5&content-selector=", 0)) << seen[0].query;
  Json::Value selector;
  ASSERT_TRUE(ParseJsonText(tolva_sim::QueryParam(seen[0].query, "content-selector"), selector));
  ASSERT_EQ(2u, selector.size());
  EXPECT_EQ("resId", selector[0].asString());
  EXPECT_EQ("nativeId", selector[1].asString());
  Json::Value cond;
  ASSERT_TRUE(ParseJsonText(tolva_sim::QueryParam(seen[0].query, "condition"), cond));
  EXPECT_EQ("in", cond["filter"]["simple"][0]["operator"].asString());
  EXPECT_EQ("N-1", cond["filter"]["simple"][0]["value"][0].asString());

  // An id cannot add parameters to the query or cut it short.
  g_peer->ClearRequests();
  EXPECT_EQ(0, GetResIDByNativeID("N&limit=1#x+y", res));
  const std::string q = g_peer->Requests().back().query;
  // Three parameters, limit, content-selector and condition, are joined by two '&'. An id that
  // went in unescaped would raise the count.
  EXPECT_EQ(2, std::count(q.begin(), q.end(), '&')) << q;
  EXPECT_EQ("5", tolva_sim::QueryParam(q, "limit"));
  // A bare '#' would start the URL's fragment and cut off what follows, so it has to arrive
  // encoded.
  EXPECT_EQ(std::string::npos, q.find('#'));
  ASSERT_TRUE(ParseJsonText(tolva_sim::QueryParam(q, "condition"), cond));
  EXPECT_EQ("N&limit=1#x+y", cond["filter"]["simple"][0]["value"][0].asString());

  std::string native;
  EXPECT_EQ(0, GetNativeIDByResID("R-2", native));
  EXPECT_EQ("N-2", native);

  struct Case {
    int status;
    const char* body;
    int code;
  };
  // A bad status or a body that does not parse gives the error code. JSON without a usable entry
  // gives 0 and leaves the output alone, so a return of 0 does not mean that the id was found.
  const Case cases[] = {{404, "{}", 0x0B00001A},
                        {200, "nope", 0x0B00001A},
                        {200, "[]", 0},
                        {200, R"({"objList": 7})", 0},
                        {200, R"({"objList": [{"other": "N"}]})", 0}};
  for (const Case& c : cases) {
    Answer([&](const RestPeer::Request&) { return RestPeer::Answer{c.status, c.body}; });
    std::string out = "untouched";
    // The body is added to the id to make it different in each case, so no case can be answered
    // from what an earlier one left in the cache.
    EXPECT_EQ(c.code, GetResIDByNativeID(std::string("N-x") + c.body, out)) << c.body;
    EXPECT_EQ("untouched", out) << c.body;
    EXPECT_EQ(c.code, GetNativeIDByResID(std::string("R-x") + c.body, out)) << c.body;
    EXPECT_EQ("untouched", out) << c.body;
  }
  std::string out = "untouched";
  EXPECT_EQ(0, GetResIDByNativeID("", out));
  EXPECT_EQ("untouched", out);
}

TEST(IdMap, ConcurrentLookupsWaitForEachOther) {
  // The service holds its answer for "N-slow" until the test lets it go.
  std::mutex m;
  std::condition_variable cv;
  // The three flags are guarded by m; the handler and the test signal each other through them and
  // cv.
  bool asked = false, release = false, fastAsked = false;
  Answer([&](const RestPeer::Request& r) {
    const std::string cond = tolva_sim::QueryParam(r.query, "condition");
    std::unique_lock<std::mutex> l(m);
    if (cond.find("N-slow") != std::string::npos) {
      asked = true;
      cv.notify_all();
      // Waiting releases m, so a second request could still enter the handler and set fastAsked.
      // Without that the check below would prove nothing. The time limit keeps a failed test from
      // hanging for good.
      cv.wait_for(l, std::chrono::seconds(120), [&] { return release; });
      return RestPeer::Answer{200, R"({"objList": [{"resId": "R-slow", "nativeId": "N-slow"}]})"};
    }
    fastAsked = true;
    cv.notify_all();
    return RestPeer::Answer{200, R"({"objList": [{"resId": "R-fast", "nativeId": "N-fast"}]})"};
  });
  std::string slowRes, fastRes;
  // -2 is none of the results expected here, so a call that stored no result would be noticed.
  int slowRc = -2, fastRc = -2;
  std::thread slow([&] { slowRc = GetResIDByNativeID("N-slow", slowRes); });
  {
    std::unique_lock<std::mutex> l(m);
    // The second thread may start just when the first request has reached the service; otherwise
    // "N-fast" could take the cache first.
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(120), [&] { return asked; }));
  }
  std::thread fast([&] { fastRc = GetResIDByNativeID("N-fast", fastRes); });
  {
    // While "N-slow" is outstanding the other lookup does not reach the
    // service: it waits for the cache lock.
    std::unique_lock<std::mutex> l(m);
    // This waits for something that must not happen, so a passing run spends the full two seconds
    // here.
    EXPECT_FALSE(cv.wait_for(l, std::chrono::seconds(2), [&] { return fastAsked; }))
        << "a lookup went out while another held the cache";
    // Set while m is held, so the handler cannot miss the change between testing its condition and
    // going to sleep.
    release = true;
  }
  cv.notify_all();
  slow.join();
  fast.join();
  EXPECT_EQ(0, slowRc);
  EXPECT_EQ("R-slow", slowRes);
  EXPECT_EQ(0, fastRc);
  EXPECT_EQ("R-fast", fastRes);
  // Once the first lookup has ended, the waiting one does send its own request.
  EXPECT_TRUE(fastAsked);
  // Both answers are cached now.
  g_peer->ClearRequests();
  std::string again;
  EXPECT_EQ(0, GetResIDByNativeID("N-slow", again));
  EXPECT_EQ("R-slow", again);
  EXPECT_TRUE(g_peer->Requests().empty());
}

TEST(IdMap, BatchesOf50AndPartialResults) {
  // Resolves every asked id except those named in `unknown`.
  std::set<std::string> unknown;
  // Reads the ids back from the condition and answers for each one it knows. Since unknown is
  // captured by reference, the test can change it between calls.
  Answer([&](const RestPeer::Request& r) {
    Json::Value cond;
    ParseJsonText(tolva_sim::QueryParam(r.query, "condition"), cond);
    Json::Value list(Json::arrayValue);
    for (const Json::Value& id : cond["filter"]["simple"][0]["value"]) {
      if (unknown.count(id.asString())) continue;
      Json::Value e(Json::objectValue);
      e["nativeId"] = id.asString();
      e["resId"] = "R" + id.asString();
      list.append(e);
    }
    // Each answer also carries an entry without a native id, which must be passed over without
    // spoiling the rest.
    Json::Value broken(Json::objectValue);
    broken["resId"] = "no-native";
    list.append(broken);
    Json::Value answer(Json::objectValue);
    answer["objList"] = list;
    return RestPeer::Answer{200, WriteJsonText(answer)};
  });
  // Gives n different ids from N1000 upwards and then repeats the first dup of them.
  auto ids = [](int n, int dup) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back("N" + std::to_string(1000 + i));
    for (int i = 0; i < dup; ++i) v.push_back("N" + std::to_string(1000 + i));
    return v;
  };
  // The 120 ids of the first case hold 100 different ones and give two batches of 50, so repeats
  // are removed before the list is cut. 101 ids need a third batch of one.
  const std::pair<std::vector<std::string>, std::vector<size_t>> cases[] = {{ids(100, 20), {50, 50}},
                                                                            {ids(101, 0), {50, 50, 1}}};
  for (const auto& c : cases) {
    g_peer->ClearRequests();
    std::map<std::string, std::string> out{{"N1000", "kept"}};
    EXPECT_EQ(0, GetMapNativeID2ResIDByNativeID(c.first, out));
    const auto seen = g_peer->Requests();
    ASSERT_EQ(c.second.size(), seen.size());
    for (size_t i = 0; i < seen.size(); ++i) {
      Json::Value cond;
      ASSERT_TRUE(ParseJsonText(tolva_sim::QueryParam(seen[i].query, "condition"), cond));
      EXPECT_EQ(c.second[i], cond["filter"]["simple"][0]["value"].size());
      // A batch asks with a limit of 200, where the lookup of a single id uses 5.
      EXPECT_EQ(0, seen[i].query.rfind("limit=200&", 0));
    }
    EXPECT_EQ("kept", out["N1000"]) << "entries already there keep their value";
    EXPECT_EQ("RN1050", out["N1050"]);
  }
  unknown = {"N1042"};
  std::map<std::string, std::string> out;
  // One of 100 ids stays unresolved: the 99 found are delivered together with the partial code.
  EXPECT_EQ(WICKET_ERR_PARTIAL, GetMapNativeID2ResIDByNativeID(ids(100, 0), out));
  EXPECT_EQ(99u, out.size());
  for (int i = 0; i < 100; ++i) unknown.insert("N" + std::to_string(1000 + i));
  // The 99 entries from the call before must go first, or the check for an empty map would fail.
  // With no id resolved the result is -1 and not the partial code.
  out.clear();
  EXPECT_EQ(-1, GetMapNativeID2ResIDByNativeID(ids(100, 0), out));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(0, GetMapNativeID2ResIDByNativeID({}, out));

  // An answer without an "objList" array is an error here, while the single lookup above returns 0
  // for the same kind of body.
  for (const char* bad : {"nope", "[]", R"({"objList": "x"})", "{}"}) {
    Answer([&](const RestPeer::Request&) { return RestPeer::Answer{200, bad}; });
    EXPECT_EQ(-1, GetMapNativeID2ResIDByNativeID({"a"}, out)) << bad;
  }
}

TEST(IdMap, IdMappingServiceInOneCall) {
  std::string reply;
  int status = 200;
  Answer([&](const RestPeer::Request&) { return RestPeer::Answer{status, reply}; });
  // Just the first element is usable: the second has a number as its id and the third is no
  // object. Both are skipped and the call still succeeds.
  reply = R"({"idMappings": [{"id": "R1", "nativeId": "N1"}, {"id": 5, "nativeId": "N2"}, "x"]})";
  std::map<std::string, std::string> out{{"N1", "old"}};
  // This call sends the list as given, repeats included, in one POST. It overwrites an entry that
  // exists, where the batched lookup keeps it.
  EXPECT_EQ(0, GetMapNativeID2ResID({"N1", "N2", "N1"}, out));
  EXPECT_EQ("R1", out["N1"]) << "replaced";
  EXPECT_EQ(0u, out.count("N2")) << "an id that is no string is skipped";
  const auto sent = g_peer->Requests().back();
  EXPECT_EQ("POST", sent.method);
  EXPECT_EQ("/rest/idmappingservice/v1/ids/actions/query", sent.path);
  Json::Value body;
  ASSERT_TRUE(ParseJsonText(sent.body, body));
  EXPECT_EQ(3u, body["nativeIds"].size()) << "duplicates included";
  // An empty list of mappings counts as success although N9 stays unresolved, so the caller has to
  // look in the map.
  reply = R"({"idMappings": []})";
  EXPECT_EQ(0, GetMapNativeID2ResID({"N9"}, out));
  for (auto c : std::vector<std::pair<int, std::string>>{
           {404, "{}"}, {200, "nope"}, {200, "[]"}, {200, R"({"idMappings": {}})"}, {200, "{}"}}) {
    status = c.first;
    reply = c.second;
    std::map<std::string, std::string> none;
    EXPECT_EQ(-1, GetMapNativeID2ResID({"N1"}, none)) << c.second;
    EXPECT_TRUE(none.empty());
  }
}

TEST(FaultForward, PutRegisterAndDelete) {
  int status = 200;
  Answer([&](const RestPeer::Request&) { return RestPeer::Answer{status, "{}"}; });
  // An empty array returns 0 without a request.
  EXPECT_EQ(0, PutAlarmToFault(Json::Value(Json::arrayValue)));
  EXPECT_TRUE(g_peer->Requests().empty());
  Json::Value alarms(Json::arrayValue);
  alarms.append(Json::Value(Json::objectValue))["csn"] = 1;
  EXPECT_EQ(0, PutAlarmToFault(alarms));
  ASSERT_EQ(1u, g_peer->Requests().size());
  EXPECT_EQ("PUT", g_peer->Requests()[0].method);
  EXPECT_EQ("/rest/fault/v1/alarms/put", g_peer->Requests()[0].path);
  status = 500;
  g_peer->ClearRequests();
  const size_t mark = utiltest::Mark();
  EXPECT_EQ(-1, PutAlarmToFault(alarms));
  // A failed PUT is tried a second time before -1 is returned, and each attempt leaves a log line
  // of its own with the HTTP status 500.
  EXPECT_EQ(2u, g_peer->Requests().size());
  const auto lines = utiltest::Since(mark);
  EXPECT_TRUE(utiltest::Has(lines, "[PutAlarmToFault]QCMD_SEND_HTTPMSG failed 0:500, try_time 1"));
  EXPECT_TRUE(utiltest::Has(lines, "[PutAlarmToFault]QCMD_SEND_HTTPMSG failed 0:500, try_time 2"));

  // Registration accepts 200 alone; even 201 gives -1. The DELETE further down does accept 204.
  const std::pair<int, int> reg[] = {{200, 0}, {201, -1}, {409, -1}, {500, -1}};
  for (const auto& c : reg) {
    status = c.first;
    EXPECT_EQ(c.second, RegAlarmToFault(Json::Value(Json::objectValue))) << c.first;
  }
  EXPECT_EQ("POST", g_peer->Requests().back().method);
  status = 204;
  // The URL is traced before the request goes out.
  bool tracedFirst = false;
  // Marked before the call, so the handler below searches just the lines written since.
  const size_t beforeDel = utiltest::Mark();
  Answer([&](const RestPeer::Request&) {
    // Evaluated while the request is being answered. A trace written after the reply would not be
    // there yet, and tracedFirst would stay false.
    tracedFirst = utiltest::Has(utiltest::Since(beforeDel),
                                "[DelAlarmSubScribeFromFault]asnReq.strURL=") &&
                  utiltest::Has(utiltest::Since(beforeDel), "/rest/fault/v1/forward-rules?subscribeURL=.");
    return RestPeer::Answer{status, "{}"};
  });
  EXPECT_EQ(0, DelAlarmSubScribeFromFault(""));
  EXPECT_TRUE(tracedFirst);
  EXPECT_EQ("DELETE", g_peer->Requests().back().method);
  // An empty subscriber address is not refused: the parameter is sent with an empty value.
  EXPECT_EQ("/rest/fault/v1/forward-rules?subscribeURL=", g_peer->Requests().back().uri);
  status = 404;
  EXPECT_EQ(-1, DelAlarmSubScribeFromFault("https://me/x"));
}
