// Resource reports against a stand-in of the id-mapping and resource
// services (HTTPS): mappings are created only for customers the id-mapping
// service lacks, the reports carry the customers' native ids and counts, and
// a failed mapping creation stops the report.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>

#include "CHttpClient.h"
#include "CustomerReport.h"
#include "JsonTestSupport.h"
#include "RestPeer.h"
#include "TestSupport.h"

namespace {

// The handler and Bodies compare these with the request's path as a whole, so they must equal the
// paths the reports use exactly.
const char kQuery[] = "/rest/idmappingservice/v1/ids/actions/query";
const char kCreate[] = "/rest/idmappingservice/v1/ids/actions/create";
const char kNotify[] = "/rest/resource/v1/resap/action/notify";

Json::Value Parse(const std::string& text) { return tolva_test::ParseJson(text); }

// The services: the native ids known (to resource ids) and the answer
// status of the creation.
struct Services {
  // Must be declared before peer, whose constructor already takes the directory's path; members
  // are built in the order of their declaration.
  tolva_test::TempDir dir;
  tolva_sim::RestPeer peer{true, dir.Path()};
  // Guards known and createStatus, which the test changes while the handler may read them.
  std::mutex mutex;
  std::map<std::string, std::string> known;
  int createStatus = 200;
  Services() {
    CHttpClient::setTrustedCAFile(peer.CertFile());
    // The port is known only once the peer exists, so the file is written here. Its process key
    // "orvreport" must match the PROCESS_NAME set below for the address to be found.
    tolva_test::WriteFile(dir.File("ir.json"), R"({"processes": {"orvreport": {"IR": {"ip": "127.0.0.1", "port": )" +
                                                   std::to_string(peer.Port()) + "}}}}");
    setenv("APP_CONF_FILE", dir.File("ir.json").c_str(), 1);
    setenv("PROCESS_NAME", "orvreport", 1);
    peer.SetHandler([this](const tolva_sim::RestPeer::Request& r) {
      std::lock_guard<std::mutex> lock(mutex);
      if (r.path == kQuery) {
        Json::Value out(Json::objectValue);
        out["idMappings"] = Json::Value(Json::arrayValue);
        const Json::Value asked = Parse(r.body);
        // Answers only for the ids it knows and leaves the others out; the gap in the answer is
        // what makes the report create a mapping.
        for (const Json::Value& n : asked["nativeIds"]) {
          auto f = known.find(n.asString());
          if (f == known.end()) continue;
          Json::Value m(Json::objectValue);
          m["id"] = f->second;
          m["nativeId"] = f->first;
          out["idMappings"].append(m);
        }
        return tolva_sim::RestPeer::Answer{200, Json::writeString(Json::StreamWriterBuilder(), out)};
      }
      // A creation is answered but not remembered in known, so a customer created here would be
      // unknown again to a later query.
      if (r.path == kCreate) return tolva_sim::RestPeer::Answer{createStatus, "{}"};
      if (r.path == kNotify) return tolva_sim::RestPeer::Answer{200, "{}"};
      return tolva_sim::RestPeer::Answer{404, "{}"};
    });
  }
  std::vector<Json::Value> Bodies(const std::string& path) {
    std::vector<Json::Value> out;
    for (const auto& r : peer.Requests())
      if (r.path == path) out.push_back(Parse(r.body));
    return out;
  }
};

TNCustomerInfo Customer(int id, const std::string& name) {
  TNCustomerInfo c;
  c.m_customerId = id;
  c.m_name = name;
  c.m_memo = "memo";
  c.m_email = "e@x";
  return c;
}

TEST(CustomerReports, MappingsOnlyForUnknownCustomers) {
  Services s;
  ASSERT_NE(0, s.peer.Port());
  {
    // The lock must be released before a report is sent, since the handler takes the same mutex to
    // answer it.
    std::lock_guard<std::mutex> lock(s.mutex);
    s.known["CUSTOMER=11"] = "res-11";
  }
  // Customer 0 is left out; 12 gets a new mapping, 11 keeps its own.
  CustomerReport add;
  // Three customers go in: 0 is dropped, 12 is missing from the query's answer and gets created,
  // and 11 is reported with the "res-11" it already has.
  add.SendCustomerAddEvent({Customer(0, "none"), Customer(12, "twelve"), Customer(11, "eleven")});
  EXPECT_EQ(0, add.Result());
  std::vector<Json::Value> created = s.Bodies(kCreate);
  ASSERT_EQ(1u, created.size());
  EXPECT_EQ("Stockhost-Customer", created[0]["sourceTag"].asString());
  ASSERT_EQ(1u, created[0]["idMappings"].size());
  EXPECT_EQ("CUSTOMER=12", created[0]["idMappings"][0]["nativeId"].asString());
  // The id is made up by the sender, so the test can only check its length and that the report
  // below carries the same one.
  const std::string newId = created[0]["idMappings"][0]["id"].asString();
  EXPECT_EQ(36u, newId.size());
  std::vector<Json::Value> reports = s.Bodies(kNotify);
  ASSERT_EQ(1u, reports.size());
  const Json::Value& r = reports[0];
  EXPECT_EQ("ADD", r["event"].asString());
  // Counts the two customers left after 0 was dropped, and data follows the order of the call: 12,
  // then 11.
  EXPECT_EQ(2, r["totalNum"].asInt());
  EXPECT_EQ("Customer", r["reportClass"].asString());
  EXPECT_EQ("00000000", r["retCode"].asString());
  ASSERT_EQ(2u, r["data"].size());
  EXPECT_EQ("CUSTOMER=12", r["data"][0]["nativeId"].asString());
  EXPECT_EQ(newId, r["data"][0]["resId"].asString());
  EXPECT_EQ("res-11", r["data"][1]["resId"].asString());
  EXPECT_EQ("memo", r["data"][1]["remark"].asString());

  // Every customer known: no creation.
  s.peer.ClearRequests();
  CustomerReport update;
  update.SendCustomerUpdateEvent({Customer(11, "eleven")});
  EXPECT_TRUE(s.Bodies(kCreate).empty());
  ASSERT_EQ(1u, s.Bodies(kNotify).size());
  EXPECT_EQ("UPDATE", s.Bodies(kNotify)[0]["event"].asString());

  // Only customers 0: nothing at all.
  s.peer.ClearRequests();
  CustomerReport none;
  none.SendCustomerAddEvent({Customer(0, "a")});
  // Not even the query is sent when no customer remains.
  EXPECT_TRUE(s.peer.Requests().empty());

  // A delete of customers without mapping: the count, no data.
  CustomerReport del;
  // No clearing is needed before this one, as the check above has just shown that the request list
  // is empty.
  del.SendCustomerDeleteEvent({40, 41});
  ASSERT_EQ(1u, s.Bodies(kNotify).size());
  EXPECT_EQ("DELETE", s.Bodies(kNotify)[0]["event"].asString());
  // The count covers the ids passed in, while data holds only those with a mapping, here none.
  EXPECT_EQ(2, s.Bodies(kNotify)[0]["totalNum"].asInt());
  EXPECT_EQ(0u, s.Bodies(kNotify)[0]["data"].size());
  // A JsonCpp null also has size 0, so this check is what tells an empty array from a missing one.
  EXPECT_TRUE(s.Bodies(kNotify)[0]["data"].isArray());

  // A failed creation (three tries) stops the report.
  s.peer.ClearRequests();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // From now on creations fail, while queries and reports would still succeed; the missing
    // report is thus due to the creation alone.
    s.createStatus = 500;
  }
  CustomerReport failed;
  failed.SendCustomerAddEvent({Customer(13, "thirteen")});
  EXPECT_EQ(-1, failed.Result());
  EXPECT_EQ(3u, s.Bodies(kCreate).size());
  EXPECT_TRUE(s.Bodies(kNotify).empty());
}

}  // namespace
