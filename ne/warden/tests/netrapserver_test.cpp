// The NE trap-server registry through curl on both back ends: register,
// query and delete with their refusals, the partial delete, the empty table
// and failures of the database; the bindings are written by NE managers
// (server processes) only and read by any known caller.
#include <json/json.h>

#include "WardenRestEnv.h"

using namespace wardentest;

namespace {

// A request body, the status and answer it gets and the table after it.
struct BodyCase {
  const char* what;
  std::string body;
  int status;
  std::string answer;
  std::vector<std::string> table;
};

TEST_P(NeTrapServerRest, RegisterChecksEveryItemAndWritesAllOrNothing) {
  const std::string invalid = Detail("RegistTrapServer neIP/trapServerID data invalid.");
  const std::string empty = Detail("RegistNeTrapServer req json data is invalid.");
  const BodyCase cases[] = {
      {"one item", R"([{"neIP": "10.0.0.1", "trapServerID": 5}])", 200, "null\n", {"10.0.0.1|5"}},
      {"two items, bounds",
       R"([{"neIP": "10.0.0.2", "trapServerID": -32768}, {"neIP": "10.0.0.3", "trapServerID": 32767}])",
       200,
       "null\n",
       {"10.0.0.2|-32768", "10.0.0.3|32767"}},
      {"short address form passes", R"([{"neIP": "10.1", "trapServerID": 1}])", 200, "null\n", {"10.1|1"}},
      {"not JSON", "{oops", 500, Detail("failed to parse reg json data."), {}},
      {"id 0", R"([{"neIP": "10.0.0.1", "trapServerID": 0}])", 400, invalid, {}},
      {"id 32768", R"([{"neIP": "10.0.0.1", "trapServerID": 32768}])", 400, invalid, {}},
      {"id -32769", R"([{"neIP": "10.0.0.1", "trapServerID": -32769}])", 400, invalid, {}},
      {"id as text", R"([{"neIP": "10.0.0.1", "trapServerID": "7"}])", 400, invalid, {}},
      {"broadcast address", R"([{"neIP": "255.255.255.255", "trapServerID": 1}])", 400, invalid, {}},
      {"second item bad, first not written",
       R"([{"neIP": "10.0.0.1", "trapServerID": 1}, {"neIP": "x", "trapServerID": 1}])",
       400,
       invalid,
       {}},
      {"object with members", R"({"neIP": "10.0.0.1"})", 400, invalid, {}},
      {"empty array", "[]", 400, empty, {}},
      {"empty object", "{}", 400, empty, {}},
      {"scalar", "7", 400, empty, {}},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.what);
    Sql("delete from MCDB..tbl_ne2trapserver");
    const Answer a = Curl("POST", kRegist, c.body);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, c.answer);
    EXPECT_EQ(Table(), c.table);
  }
}

TEST_P(NeTrapServerRest, QueryListsRowsOrNullAndOtherRoutesAreRefused) {
  Answer a = Curl("GET", kQuery, "");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "null\n");
  ASSERT_EQ(
      Curl("POST", kRegist, R"([{"neIP": "10.0.0.9", "trapServerID": 2}, {"neIP": "10.0.0.8", "trapServerID": 3}])")
          .status,
      200);
  a = Curl("GET", kQuery, "");
  EXPECT_EQ(a.status, 200);
  Json::Value rows;
  ASSERT_TRUE(Json::Reader().parse(a.body, rows)) << a.body;
  ASSERT_TRUE(rows.isArray());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["neIP"].asString(), "10.0.0.8");
  EXPECT_EQ(rows[0]["trapServerID"].asInt(), 3);
  EXPECT_EQ(rows[1]["neIP"].asString(), "10.0.0.9");
  EXPECT_EQ(rows[1]["trapServerID"].asInt(), 2);
  const std::string uri = Detail("failed to parse TrapServer URI data.");
  for (const auto& r : std::vector<std::pair<std::string, std::string>>{{"GET", kRegist},
                                                                        {"POST", kQuery},
                                                                        {"GET", kQuery + "?x=1"},
                                                                        {"GET", kQuery + "/"},
                                                                        {"POST", kDelete + "/"}}) {
    SCOPED_TRACE(r.first + " " + r.second);
    a = Curl(r.first, r.second, r.first == "POST" ? R"({"neIP": ["10.0.0.9"]})" : "");
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.body, uri);
  }
  EXPECT_EQ(Table().size(), 2u);
}

TEST_P(NeTrapServerRest, DeleteRefusesBadListsAndStopsAtTheFirstBadAddress) {
  const std::string null = Detail("DeleteTrapServer neIP is NULL.");
  const std::string invalid = Detail("DeleteTrapServer neIP is invalid.");
  const BodyCase cases[] = {
      {"all listed", R"({"neIP": ["10.0.0.1", "10.0.0.2"]})", 200, "null\n", {"10.0.0.3|3"}},
      {"not JSON", "{oops", 400, Detail("failed to parse reg json data."), {"10.0.0.1|1", "10.0.0.2|2", "10.0.0.3|3"}},
      {"no neIP", "{}", 400, null, {"10.0.0.1|1", "10.0.0.2|2", "10.0.0.3|3"}},
      {"empty list", R"({"neIP": []})", 400, null, {"10.0.0.1|1", "10.0.0.2|2", "10.0.0.3|3"}},
      {"not a list", R"({"neIP": "10.0.0.1"})", 400, null, {"10.0.0.1|1", "10.0.0.2|2", "10.0.0.3|3"}},
      {"array body", R"(["10.0.0.1"])", 400, null, {"10.0.0.1|1", "10.0.0.2|2", "10.0.0.3|3"}},
      {"partial: first deleted, then refused",
       R"({"neIP": ["10.0.0.1", "nohost", "10.0.0.2"]})",
       400,
       invalid,
       {"10.0.0.2|2", "10.0.0.3|3"}},
      {"an object element", R"({"neIP": [{"a": 1}]})", 400, invalid, {"10.0.0.1|1", "10.0.0.2|2", "10.0.0.3|3"}},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.what);
    Sql("delete from MCDB..tbl_ne2trapserver");
    Sql("insert into MCDB..tbl_ne2trapserver(strNeIP, iServerId) values ('10.0.0.1', 1), ('10.0.0.2', 2), "
        "('10.0.0.3', 3)");
    const Answer a = Curl("POST", kDelete, c.body);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, c.answer);
    EXPECT_EQ(Table(), c.table);
  }
}

TEST_P(NeTrapServerRest, DatabaseFailuresAnswer590WithTheirCode) {
  Sql("drop table MCDB..tbl_ne2trapserver");
  Answer a = Curl("POST", kRegist, R"([{"neIP": "10.0.0.1", "trapServerID": 5}])");
  EXPECT_EQ(a.status, 590);
  EXPECT_NE(a.body.find("\"operateObject\" : \"10.0.0.1\""), std::string::npos) << a.body;
  EXPECT_NE(a.body.find("\"message\" : \"NE Trap Server Regist failed.\""), std::string::npos);
  EXPECT_NE(a.body.find("\"errorcode\" : "), std::string::npos);
  a = Curl("POST", kDelete, R"({"neIP": ["10.0.0.1"]})");
  EXPECT_EQ(a.status, 590);
  EXPECT_NE(a.body.find("\"message\" : \"NE Trap Server delete failed.\""), std::string::npos) << a.body;
  a = Curl("GET", kQuery, "");
  EXPECT_EQ(a.status, 590);
  EXPECT_NE(a.body.find("\"detailMsg\" : \"NE Trap Server Query failed.\""), std::string::npos) << a.body;
  ASSERT_EQ(0, trap::CreateNeTrapServerTable());
}

// The bindings are written by server processes and by users holding the
// registry's right (201/320, 4193260) who manage the NEs; any known caller
// reads them.
TEST_P(NeTrapServerRest, ServerProcessesAndHoldersOfTheRightWriteBindings) {
  const std::string suffix = GetParam();
  const std::vector<std::string> none{"x-none: 1"}, plain{UserHeader("plain" + suffix, {})},
      other{UserHeader("other" + suffix, {ZetoRight{201, 320, 0, 11538236}})},
      holder{UserHeader("holder" + suffix, {ZetoRight{201, 320, 0, 4193260}}, {1, 2})},
      every{UserHeader("every" + suffix, {ZetoRight{-1, -1, -1, -1}}, {1, 2})}, server{ServiceHeader()};
  struct Case {
    const char* who;
    std::vector<std::string> headers;
    int query, regist, remove;
  } cases[] = {
      {"no token", none, 200, 401, 401},
      {"forged service token", {std::string(kZetoRestServiceTokenHeader) + ": forged"}, 200, 401, 401},
      {"a user without a right", plain, 200, 403, 403},
      {"a user with another right", other, 200, 403, 403},
      {"a user with the registry's right", holder, 200, 200, 200},
      {"a user with every right", every, 200, 200, 200},
      {"an NE manager", server, 200, 200, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    Sql("delete from MCDB..tbl_ne2trapserver");
    Sql("insert into MCDB..tbl_ne2trapserver(strNeIP, iServerId) values ('10.0.0.1', 1)");
    EXPECT_EQ(c.query, Curl("GET", kQuery, "", c.headers).status);
    EXPECT_EQ(c.regist, Curl("POST", kRegist, R"([{"neIP": "10.0.0.2", "trapServerID": 2}])", c.headers).status);
    EXPECT_EQ(c.remove, Curl("POST", kDelete, R"({"neIP": ["10.0.0.1"]})", c.headers).status);
    // A refused write changed nothing.
    EXPECT_EQ(Table(),
              c.regist == 200 ? std::vector<std::string>{"10.0.0.2|2"} : std::vector<std::string>{"10.0.0.1|1"});
  }
}

// A user holding the registry's right writes the bindings of the NEs it
// manages only (each address naming an NE of the topology: 10.0.0.n is NE
// n); a server process writes any. A refused write changes nothing.
TEST_P(NeTrapServerRest, AUserWritesOnlyTheBindingsOfTheNesItManages) {
  const std::string suffix = GetParam();
  const ZetoRight right{201, 320, 0, 4193260};
  const std::vector<std::string> both{UserHeader("both" + suffix, {right}, {1, 2, 9})},
      first{UserHeader("first" + suffix, {right}, {1})}, none{UserHeader("nones" + suffix, {right})},
      server{ServiceHeader()};
  struct Case {
    const char* who;
    std::vector<std::string> headers;
    std::string regist;  // registered: 10.0.0.2 and this address
    std::string remove;  // deleted: 10.0.0.1 and this address
    int registStatus, removeStatus;
  } cases[] = {
      {"a user managing every NE named", both, "10.0.0.9", "10.0.0.9", 200, 200},
      {"a user managing the first NE only", first, "10.0.0.9", "10.0.0.9", 403, 403},
      {"a user managing no NE", none, "10.0.0.9", "10.0.0.9", 403, 403},
      {"an address naming no NE", both, "10.7.7.7", "10.7.7.7", 403, 403},
      {"an NE manager, any address", server, "10.7.7.7", "10.7.7.7", 200, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    Sql("delete from MCDB..tbl_ne2trapserver");
    Sql("insert into MCDB..tbl_ne2trapserver(strNeIP, iServerId) values ('10.0.0.1', 1)");
    Sql("insert into MCDB..tbl_ne2trapserver(strNeIP, iServerId) values ('" + c.remove + "', 3)");
    const std::vector<std::string> before = Table();
    EXPECT_EQ(c.registStatus, Curl("POST", kRegist,
                                   R"([{"neIP": "10.0.0.2", "trapServerID": 2}, {"neIP": ")" + c.regist +
                                       R"(", "trapServerID": 2}])",
                                   c.headers)
                                  .status);
    if (c.registStatus != 200) {
      EXPECT_EQ(before, Table());
    }
    Sql("delete from MCDB..tbl_ne2trapserver where iServerId = 2");
    EXPECT_EQ(c.removeStatus,
              Curl("POST", kDelete, R"({"neIP": ["10.0.0.1", ")" + c.remove + R"("]})", c.headers).status);
    EXPECT_EQ(c.removeStatus == 200 ? std::vector<std::string>{} : before, Table());
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, NeTrapServerRest, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
