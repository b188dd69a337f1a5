// The current alarms of fibres from a fault-service stand-in (a real HTTPS
// server playing the fault service's filter and alarm resources): the filter
// built from the NEs and ONEs at the fibres' ends (the uncleared condition
// first, each end once, an empty id set without "values"), the alarms of the
// answer in order, and a failing service.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <mutex>

#include "CHttpClient.h"
#include "NETPUrlTable.h"
#include "RestPeer.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TNFiberAdapter.h"
#include "UtilTestLog.h"

namespace {

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;
using tolva_sim::RestPeer;

Json::Value Parse(const std::string& text) {
  Json::CharReaderBuilder b;
  Json::Value v;
  std::string errors;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  r->parse(text.data(), text.data() + text.size(), &v, &errors);
  return v;
}

class FiberAlarmQuery : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_peer = new RestPeer(true, utiltest::Root());
    ASSERT_NE(0, s_peer->Port());
    CHttpClient::setTrustedCAFile(s_peer->CertFile());
    s_peer->SetHandler([](const RestPeer::Request& r) {
      std::lock_guard<std::mutex> l(s_mutex);
      if (s_status != 200) return RestPeer::Answer{s_status, "{}"};
      if (r.path == "/rest/fault/v1/alarms/filter") return RestPeer::Answer{200, R"({"count": 2, "csns": [31, 32]})"};
      if (r.path == "/rest/fault/v1/alarms")
        return RestPeer::Answer{200, R"([{"csn": 31, "severity": 1, "nativeMoDn": "NE=3145729,S=1,PP=1|0|1"},
                                         {"csn": 32, "ackUtc": 1700000000}])"};
      return RestPeer::Answer{404, "{}"};
    });
    const std::string deploy = utiltest::Root() + "/deploy.json";
    tolva_test::WriteFile(deploy, R"({"processes": {"alarmquerytest": {"IR": {"ip": "127.0.0.1", "port": )" +
                                      std::to_string(s_peer->Port()) + "}}}}");
    setenv("APP_CONF_FILE", deploy.c_str(), 1);
    setenv("PROCESS_NAME", "alarmquerytest", 1);
    ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy);
    const std::string urls = utiltest::Root() + "/url_batis.json";
    tolva_test::WriteFile(urls, R"({"urls": {
      "urlid_fault_v1_filterAlarms_url": {"url": "/rest/fault/v1/alarms/filter", "timeout": 20},
      "urlid_fault_v1_AlarmsByCsn_url": "/rest/fault/v1/alarms"}})");
    ASSERT_EQ(NETP::URLTABLE_OK, NETP::LoadUrlJsonCfgFile(urls));
  }
  static void TearDownTestSuite() { delete s_peer; }
  void TearDown() override { pSDHDataManager->LoadRecords({}, {}); }

  // The fibre condition of the filter the service was sent.
  static Json::Value SentCondition() {
    for (const RestPeer::Request& r : s_peer->Requests())
      if (r.path == "/rest/fault/v1/alarms/filter") {
        const Json::Value body = Parse(r.body);
        EXPECT_EQ("current", body["dataType"].asString());
        const Json::Value& filters = body["query"]["filters"];
        EXPECT_EQ(2u, filters.size());
        EXPECT_EQ("cleared", filters[0]["name"].asString());
        return filters[1];
      }
    ADD_FAILURE() << "no filter request";
    return Json::Value();
  }

  static RestPeer* s_peer;
  static std::mutex s_mutex;
  static int s_status;
};
RestPeer* FiberAlarmQuery::s_peer = nullptr;
std::mutex FiberAlarmQuery::s_mutex;
int FiberAlarmQuery::s_status = 200;

TELinkweave Fiber(int id, long srcOne, long srcNe, long snkNe) {
  TELinkweave f;
  f.m_iFiberID = id;
  f.m_strUniqueID = "u" + std::to_string(id);
  f.SetSrcPort(TNCPPortIndex(static_cast<unsigned long>(srcOne), static_cast<unsigned long>(srcNe), -1, 1, -1, 1));
  f.SetSnkPort(TNCPPortIndex(0, static_cast<unsigned long>(snkNe), -1, 1, -1, 1));
  return f;
}

TEST_F(FiberAlarmQuery, FilterOfTheFibreEndsAndTheAlarms) {
  // Two fibres between NEs 5 and 7, one from ONE 3 on NE 9.
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({Fiber(1, 0, 5, 7), Fiber(2, 0, 5, 7), Fiber(3, 3, 9, 7)}, {}));
  s_peer->ClearRequests();
  std::vector<SSAlarmInfo> alarms(1);  // appended to
  ASSERT_EQ(0, TNFiberAdapter::QueryAlarmByFiberIDJson_i({1, 2, 3, 99}, alarms));
  const Json::Value cond = SentCondition();
  EXPECT_EQ("nativeMeDn", cond["name"].asString());
  EXPECT_EQ("in", cond["operator"].asString());
  std::vector<std::string> values;
  for (const Json::Value& v : cond["values"]) values.push_back(v.asString());
  // Fibre 99 is not held: its read leaves an empty record, whose NE 0 is sent.
  EXPECT_EQ((std::vector<std::string>{"NE=0", "NE=5", "NE=7", "NE=9", "ONE=3"}), values);
  ASSERT_EQ(3u, alarms.size());
  EXPECT_EQ(31, alarms[1].SerialNo());
  EXPECT_EQ(3145729, alarms[1].m_iNeID);
  EXPECT_EQ(1700000000, alarms[2].m_llAckTime);
  EXPECT_EQ(0, alarms[2].FiberID());  // no fibre unique id

  // An empty id set: a fibre condition without "values".
  s_peer->ClearRequests();
  std::vector<SSAlarmInfo> none;
  ASSERT_EQ(0, TNFiberAdapter::QueryAlarmByFiberIDJson_i({}, none));
  EXPECT_FALSE(SentCondition().isMember("values"));

  // A failing service: its code, nothing appended.
  {
    std::lock_guard<std::mutex> l(s_mutex);
    s_status = 500;
  }
  std::vector<SSAlarmInfo> failed;
  EXPECT_NE(0, TNFiberAdapter::QueryAlarmByFiberIDJson_i({1}, failed));
  EXPECT_TRUE(failed.empty());
  std::lock_guard<std::mutex> l(s_mutex);
  s_status = 200;
}

}  // namespace
