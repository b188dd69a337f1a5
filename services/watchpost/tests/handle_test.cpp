// The process-handle centre through its five REST resources, on SQLite and
// PostgreSQL; the rights records of command 4193246.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "DaoSession.h"
#include "HandleInfoOperation.h"
#include "JsonUtils.h"
#include "MonitorErrorManage.h"
#include "TestServices.h"
#include "WatchpostModule.h"
#include "WatchpostTestEnv.h"
#include "ZetoRes.h"
#include "serviceinfo.h"

using namespace wptest;

namespace {

// Every test here runs against one back end, whose name is the test parameter. The allocate,
// release and list helpers go through the web server as a caller would, while HighestOfType reads
// the table itself, so a test can compare what the centre answers with what it stored.
class HandleTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string why;
    if (!UseBackend(GetParam(), why)) {
      if (!tolva_test::ServiceMissing(why)) FAIL() << "the back end cannot be used";
      return;
    }
    ZetoInitResMgr();
    ErrorManage::Instance()->InitResFile(tolva_test::SourceDir() + "/package/res/en_US/monitor_errorcode.properties");
    // The centre is a process-wide singleton, so its cached types would otherwise outlive the test
    // and be taken for rows of the next back end's database.
    HandleInfoOperation::Instance()->Reset();
  }
  static HttpAnswer Alloc(const std::string& node, const std::string& type = "svc") {
    // The body is put together without JSON escaping, so node and type names passed in must hold
    // no quote or backslash.
    return Curl("POST", "/rest/handlecenter/v1/newhandle",
                R"({"process_type": ")" + type + R"(", "node_name": ")" + node + "\"}");
  }
  static HttpAnswer Release(const std::string& node, const std::string& handle, const std::string& type = "svc") {
    return Curl(
        "DELETE", "/rest/handlecenter/v1/del_handle",
        R"({"process_type": ")" + type + R"(", "process_handle": ")" + handle + R"(", "node_name": ")" + node + "\"}");
  }
  // An empty node leaves "node_name" out of the body, which lists the type's handles on all nodes.
  // The status check is non-fatal because a gtest ASSERT cannot be used in a function that returns
  // a value.
  static std::string List(const std::string& node, const std::string& type = "svc") {
    std::string body =
        R"({"process_type": ")" + type + "\"" + (node.empty() ? "" : R"(, "node_name": ")" + node + "\"") + "}";
    auto a = Curl("GET", "/rest/handlecenter/v1/all_handle", body);
    EXPECT_EQ(200, a.status) << a.body;
    return a.json["handle_list"].asString();
  }
  // Reads the stored highest handle past the centre and its cache. The result is an empty string
  // when the type has no row, which differs from the "0" of a type stored without any handle.
  static std::string HighestOfType(const std::string& type) {
    dao::CSqlSession s("MCDB");
    dao::CExecResult r;
    std::string out;
    s.ExecSql_OnlyForFrame("HandleTest::Type", dao::SQL_TYPE_SELECT,
                           "select max_handle from MCDB..tbl_ProcessType where proc_type = {t}",
                           std::map<std::string, std::string>{{"t", type}}, r);
    if (r.FetchNextRow()) r >> out;
    return out;
  }
};

TEST_P(HandleTest, AllocationSequenceWithNodePairs) {
  // node_1, node_2 (its partner), node_1 again, node_3.
  struct Step {
    // Nodes 1 and 2 form a pair whose members may hold the same handle. node_1 gets 1 and node_2
    // shares it; node_1 already holds 1, so it gets 2; node_3 belongs to another pair and may
    // share neither, so it gets 3.
    std::string node, handle;
  } steps[] = {{"node_1", "1"}, {"node_2", "1"}, {"node_1", "2"}, {"node_3", "3"}};
  for (const auto& s : steps) {
    auto a = Alloc(s.node);
    ASSERT_EQ(200, a.status) << a.body;
    EXPECT_EQ(s.handle, a.json["process_handle"].asString()) << s.node;
  }
  EXPECT_EQ("3", HighestOfType("svc"));
  // The list has one entry per node and handle, so the shared 1 appears twice.
  EXPECT_EQ("1,1,2,3", List(""));
  EXPECT_EQ("1,2", List("node_1"));

  // Release handle 1 of node_1: 200, empty body; a second time 404.
  auto r = Release("node_1", "1");
  EXPECT_EQ(200, r.status);
  EXPECT_EQ("", r.body);
  r = Release("node_1", "1");
  EXPECT_EQ(404, r.status);
  EXPECT_EQ("WardtowerService.DeleteHandle.DeleteHandle_failed", r.json["exceptionId"].asString());
  EXPECT_NE(std::string::npos, r.json["detailArgs"][0].asString().find("node_1")) << r.body;

  // Handle 1 is left on node_2 only, node_1's partner: node_1 gets 1 again.
  auto a = Alloc("node_1");
  EXPECT_EQ("1", a.json["process_handle"].asString());
  // node_3 releases 3; node_5 gets 3 again and the highest stays 3.
  EXPECT_EQ(200, Release("node_3", "3").status);
  a = Alloc("node_5");
  EXPECT_EQ("3", a.json["process_handle"].asString());
  EXPECT_EQ("3", HighestOfType("svc"));

  // Highest and count.
  a = Curl("GET", "/rest/handlecenter/v1/max_handle", R"({"node_name": "node_1", "process_type": "svc"})");
  EXPECT_EQ(200, a.status);
  // This is the highest handle on the node, not of the type: node_1 holds 1 and 2 again, while the
  // type's highest is 3.
  EXPECT_EQ("2", a.json["process_handle"].asString());
  a = Curl("GET", "/rest/handlecenter/v1/count_handle", R"({"process_type": "svc", "node_name": "node_1"})");
  EXPECT_EQ(200, a.status);
  EXPECT_EQ(2, a.json["handle_count"].asInt());
  a = Curl("GET", "/rest/handlecenter/v1/count_handle", R"({"process_type": "svc", "node_name": "node_9"})");
  EXPECT_EQ(200, a.status);
  // For a known type, a node without handles is a valid count of 0 with status 200, yet asking for
  // its highest handle is a 404. An unknown type is a 404 for both.
  EXPECT_EQ(0, a.json["handle_count"].asInt());
  a = Curl("GET", "/rest/handlecenter/v1/max_handle", R"({"node_name": "node_9", "process_type": "svc"})");
  EXPECT_EQ(404, a.status);
  EXPECT_EQ("", a.json["process_handle"].asString());
  // Types the centre does not know.
  a = Curl("GET", "/rest/handlecenter/v1/max_handle", R"({"node_name": "node_1", "process_type": "none"})");
  EXPECT_EQ(404, a.status);
  a = Curl("GET", "/rest/handlecenter/v1/count_handle", R"({"process_type": "none", "node_name": "node_1"})");
  EXPECT_EQ(404, a.status);
  EXPECT_EQ(0, a.json["handle_count"].asInt());

  // The cache comes back from the database: a new centre state knows "svc".
  HandleInfoOperation::Instance()->Reset();
  a = Curl("GET", "/rest/handlecenter/v1/count_handle", R"({"process_type": "svc", "node_name": "node_2"})");
  EXPECT_EQ(1, a.json["handle_count"].asInt());

  // The queries are served to a caller without credentials too.
  tolva_test::WriteFile(Root() + "/plain.req", R"({"process_type": "svc", "node_name": "node_2"})");
  std::string out;
  // curl is run directly because the Curl helper would add a service token to the request.
  ASSERT_EQ(
      0, tolva_test::RunToEnd({"curl", "-s", "-X", "GET", "-H", "Content-Type: application/json", "--data-binary",
                               "@" + Root() + "/plain.req",
                               "http://127.0.0.1:" + std::to_string(WebPort()) + "/rest/handlecenter/v1/count_handle"},
                              {}, Root() + "/plain-" + GetParam() + ".out", 30000, out));
  Json::Value plain;
  ASSERT_EQ(0, JsonUtils::ParseToJson(plain, out)) << out;
  EXPECT_EQ(1, plain["handle_count"].asInt()) << out;
}

TEST_P(HandleTest, RefusedRequestsWriteNoHandle) {
  struct Case {
    std::string node;
    int status;
  } cases[] = {{"node.1", 400}, {"node", 400}, {"node_0", 400}, {"node_x", 400}, {"_4", 400}, {"", 500}};
  for (const auto& c : cases) {
    auto a = Alloc(c.node, "fresh");
    EXPECT_EQ(c.status, a.status) << c.node;
    EXPECT_EQ("", a.json["process_handle"].asString());
    EXPECT_EQ("WardtowerService.AllocateHandle.AllocateHandle_failed", a.json["exceptionId"].asString());
  }
  // List also expects status 200, so the type must be known by now although no handle was given.
  EXPECT_EQ("", List("", "fresh"));
  // A node number 0 or an empty base name is refused once the type is known:
  // the new type is stored with "0" and no handle is given.
  EXPECT_EQ("0", HighestOfType("fresh"));
  // Other methods and bodies.
  EXPECT_EQ(405, Curl("GET", "/rest/handlecenter/v1/newhandle", "{}").status);
  EXPECT_EQ(400, Curl("GET", "/rest/handlecenter/v1/all_handle?process_type=svc", "", false).status);
  EXPECT_EQ(500, Curl("DELETE", "/rest/handlecenter/v1/del_handle", R"({"process_type": "svc"})").status);
}

TEST_P(HandleTest, AFailedUpdateOfTheHighestHandleStoresNoHandle) {
  ASSERT_EQ(200, Alloc("node_1", "vt").status);
  // The types become a read-only view: raising the highest handle fails.
  auto sql = [](const std::string& text) {
    dao::CSqlSession s("MCDB");
    dao::CExecResult r;
    dao::CExecStatus st = s.ExecSql_OnlyForFrame("HandleTest::Fault", dao::SQL_TYPE_ANY, text, dao::no_param, r);
    // A failed ASSERT leaves only this lambda, not the test, so the statements after it would
    // still run.
    ASSERT_TRUE(st.IsOK()) << text << ": " << st.GetErrMsg();
  };
  sql("create table MCDB..tbl_ProcessTypeKept as select proc_type, max_handle from MCDB..tbl_ProcessType");
  sql("drop table MCDB..tbl_ProcessType");
  // "distinct" matters on PostgreSQL, where a plain one-table view accepts updates and the fault
  // would not occur. SQLite views are read-only in any case. Reads still work, so the centre finds
  // the highest handle 1 and fails only when raising it.
  sql("create view MCDB..tbl_ProcessType as select distinct proc_type, max_handle from MCDB..tbl_ProcessTypeKept");
  // node_3 is no partner of node_1, so it cannot share handle 1 and needs 2, which forces the
  // update. node_2 would not do here.
  auto a = Alloc("node_3", "vt");
  EXPECT_EQ(500, a.status) << a.body;
  EXPECT_EQ("", a.json["process_handle"].asString());
  EXPECT_EQ("1", List("", "vt")) << "no row of the handle whose highest could not be stored";
  sql("drop view MCDB..tbl_ProcessType");
  sql("create table MCDB..tbl_ProcessType as select proc_type, max_handle from MCDB..tbl_ProcessTypeKept");
  sql("drop table MCDB..tbl_ProcessTypeKept");
  a = Alloc("node_3", "vt");
  EXPECT_EQ(200, a.status) << a.body;
  // Getting 2 and not 3 shows that the failed attempt used up no number.
  EXPECT_EQ("2", a.json["process_handle"].asString());
  EXPECT_EQ("2", HighestOfType("vt"));
}

TEST_P(HandleTest, ConcurrentAllocationsNeverShareAHandle) {
  // The vector has its full size before the threads start, and each thread writes only its own
  // element, so no lock is needed.
  std::vector<std::string> handles(20);
  std::vector<std::thread> threads;
  for (int i = 0; i < 20; ++i)
    threads.emplace_back([i, &handles] {
      // The node numbers are the odd ones from 1 to 39, one from each pair. With both partners of
      // a pair present, two equal handles would be correct and the test could not tell them from a
      // clash.
      handles[i] = Alloc("node_" + std::to_string(2 * i + 1), "par").json["process_handle"].asString();
    });
  for (auto& t : threads) t.join();
  std::set<std::string> distinct(handles.begin(), handles.end());
  EXPECT_EQ(20u, distinct.size());
  // A single refused allocation leaves one empty string, which still makes 20 distinct values, so
  // it is checked separately.
  EXPECT_EQ(0u, distinct.count(""));
}

TEST_P(HandleTest, RightsRecords) {
  asn_serviceinfo::AsnGetRightInfoRsp empty;
  EXPECT_EQ(0, GetRightinfoFromDB(empty));
  EXPECT_EQ(0u, empty.rightInfoList.Count());
  {
    dao::CSqlSession s("MCDB");
    dao::CExecResult r;
    // The rows go in with object 2 first, but the checks below expect object 1 first: the records
    // must come back sorted, not in insertion order.
    auto st = s.ExecSql_OnlyForFrame("HandleTest::Rights", dao::SQL_TYPE_ANY,
                                     "insert into MCDB..tbl_CmdRight values (2, 1, 4193246, 1), (1, 5, 7, 0)",
                                     dao::no_param, r);
    ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  }
  asn_serviceinfo::AsnGetRightInfoRsp rsp;
  EXPECT_EQ(0, GetRightinfoFromDB(rsp));
  ASSERT_EQ(2u, rsp.rightInfoList.Count());
  EXPECT_EQ(1, static_cast<long long>(rsp.rightInfoList[0]->iObjectTID));
  EXPECT_EQ(5, static_cast<long long>(rsp.rightInfoList[0]->iObjectSubTID));
  EXPECT_EQ(7, static_cast<long long>(rsp.rightInfoList[0]->iCmdID));
  EXPECT_EQ(4193246, static_cast<long long>(rsp.rightInfoList[1]->iCmdID));
  EXPECT_EQ(1, static_cast<long long>(rsp.rightInfoList[1]->iRightCheck));
  // A database failure comes back in the result, with no records.
  {
    dao::CSqlSession s("MCDB");
    dao::CExecResult r;
    s.ExecSql_OnlyForFrame("HandleTest::Drop", dao::SQL_TYPE_ANY, "drop table MCDB..tbl_CmdRight", dao::no_param, r);
  }
  asn_serviceinfo::AsnGetRightInfoRsp failed;
  EXPECT_NE(0, GetRightinfoFromDB(failed));
  EXPECT_EQ(0u, failed.rightInfoList.Count());
  HandleInfoOperation::EnsureTables();
}

// Runs each test above twice, with the back end's name as parameter and as the suffix of the test
// name.
WATCHPOST_BOTH_BACKENDS(HandleTest);

}  // namespace
