// The FTP application account resource through curl on both back ends: the
// listing and the look-up by URL-decoded name, registration and its
// refusals, changes that apply every field given (all or none), deletion,
// and database failures; who may read and who may write.
#include <json/json.h>

#include "WardenRestEnv.h"

using namespace wardentest;

namespace {

// The trailing slash matters to this resource: a GET of the path with "/" lists the accounts,
// while a GET of the bare path is refused with 400. POST and PUT go to the bare path, and DELETE
// needs a name behind the slash.
const std::string kPath = "/rest/gatehouse/v1/ftpappaccount";

// The right of the accounts' row of the command table.
const ZetoRight kFtpAppRight{201, 320, -1, 11538236};

// Runs each test once per back end, the parameter being the back end's name. Requests that pass no
// headers of their own go out under m_caller, so they count as coming from a user with the right.
class FtpApp : public NeTrapServerRest {
 protected:
  // A skip or a fatal failure in the base SetUp ends only that function, so it has to be asked for
  // here before a user is made on an environment that is not up.
  void SetUp() override {
    NeTrapServerRest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Accounts are kept by users (clients) who hold the right.
    m_caller = {UserHeader(Unique("keeper"), {kFtpAppRight})};
  }
  // Joins the name, the back end and the running test's name, so users of different tests do not
  // collide. The same argument gives the same result within one test, which
  // ChangesAreLoggedUnderTheCaller uses to name the user made in SetUp.
  std::string Unique(const std::string& name) {
    return name + GetParam() + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  // Each row comes back as its columns joined by "|", for example "alpha|first|ftpa|0". The order
  // by appName makes positions stable, so tests may compare rows by index.
  std::vector<std::string> Accounts() {
    return Rows("select appName, appDesc, ftpAccount, allowModify from MCDB..tbl_FtpAppAccount order by appName");
  }
  // Writes straight to the database, past the REST interface and its log. It does not empty the
  // table first, so a test that seeds repeatedly must delete the rows before each call. The blank
  // in "be ta" is what the URL decoding is tested with.
  void Seed() {
    Sql("insert into MCDB..tbl_FtpAppAccount(appName, appDesc, ftpAccount, allowModify) values "
        "('alpha', 'first', 'ftpa', 0), ('be ta', 'second', 'ftpb', 1)");
  }
};

TEST_P(FtpApp, GetListsAllOrOneByDecodedName) {
  Answer a = Curl("GET", kPath + "/", "");
  EXPECT_EQ(a.status, 200);
  // With no accounts the answer is still 200, with a JSON null as its body and not an object
  // holding an empty list.
  EXPECT_EQ(a.body, "null\n");
  Seed();
  a = Curl("GET", kPath + "/", "");
  EXPECT_EQ(a.status, 200);
  Json::Value v;
  ASSERT_TRUE(Json::Reader().parse(a.body, v)) << a.body;
  ASSERT_EQ(v["FtpAppInfoList"].size(), 2u);
  EXPECT_EQ(v["FtpAppInfoList"][0]["appName"].asString(), "alpha");
  EXPECT_EQ(v["FtpAppInfoList"][1]["allowModify"].asInt(), 1);
  // The name may follow a slash or a question mark; in both forms "%20" must be decoded to a blank
  // to find "be ta".
  for (const std::string& uri : {kPath + "/be%20ta", kPath + "?be%20ta"}) {
    SCOPED_TRACE(uri);
    a = Curl("GET", uri, "");
    EXPECT_EQ(a.status, 200);
    ASSERT_TRUE(Json::Reader().parse(a.body, v)) << a.body;
    ASSERT_EQ(v["FtpAppInfoList"].size(), 1u);
    EXPECT_EQ(v["FtpAppInfoList"][0]["ftpAccount"].asString(), "ftpb");
  }
  // A name that matches no account is answered like an empty table, not as an error.
  a = Curl("GET", kPath + "/nobody", "");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "null\n");
  // The second entry has a valid path, so only the lower-case method can be the reason for its
  // refusal: methods are matched by case.
  struct Refusal {
    const char* method;
    std::string uri;
  } refusals[] = {{"GET", kPath}, {"get", kPath + "/"}, {"PATCH", kPath}};
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(std::string(r.method) + " " + r.uri);
    a = Curl(r.method, r.uri, "");
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.body, "");
  }
}

TEST_P(FtpApp, PostRegistersAndRefusesIncompleteBodies) {
  struct Case {
    const char* what;
    std::string uri, body;
    int status;
    std::vector<std::string> table;
  } cases[] = {
      {"complete", kPath, R"({"appName": "a", "appDesc": "d", "ftpAccount": "f", "allowModify": 1})", 200, {"a|d|f|1"}},
      {"over several lines",
       kPath,
       "{\"appName\": \"a\",\n \"appDesc\": \"d\",\n \"ftpAccount\": \"f\",\n"
       " \"allowModify\": 0}",
       200,
       {"a|d|f|0"}},
      {"without allowModify", kPath, R"({"appName": "a", "appDesc": "d", "ftpAccount": "f"})", 400, {}},
      {"empty appName", kPath, R"({"appName": "", "appDesc": "d", "ftpAccount": "f", "allowModify": 1})", 400, {}},
      {"appName an array", kPath, R"({"appName": [1], "appDesc": "d", "ftpAccount": "f", "allowModify": 1})", 400, {}},
      {"not an object", kPath, "[1]", 400, {}},
      {"not JSON", kPath, "{oops", 400, {}},
      {"something behind the path",
       kPath + "/a",
       R"({"appName": "a", "appDesc": "d", "ftpAccount": "f", "allowModify": 1})",
       400,
       {}},
  };
  // The table is emptied before each case, or the second "a" would be refused as a duplicate of
  // the first. The last case must stay a refused one: it leaves the table empty for the
  // registration after the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sql("delete from MCDB..tbl_FtpAppAccount");
    const Answer a = Curl("POST", c.uri, c.body);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(Accounts(), c.table);
  }
  // A second registration of the same name fails in the database: 590.
  ASSERT_EQ(Curl("POST", kPath, R"({"appName": "a", "appDesc": "d", "ftpAccount": "f", "allowModify": 1})").status,
            200);
  const Answer a = Curl("POST", kPath, R"({"appName": "a", "appDesc": "d", "ftpAccount": "f", "allowModify": 1})");
  EXPECT_EQ(a.status, 590);
  Json::Value v;
  ASSERT_TRUE(Json::Reader().parse(a.body, v)) << a.body;
  EXPECT_EQ(v["operateObject"].asString(), "a");
  EXPECT_EQ(v["message"].asString(), "FTP APP regist failed.");
  // Only a value other than zero is asked for, so the check does not depend on which number a back
  // end reports.
  EXPECT_NE(v["errorcode"].asInt64(), 0);
}

// A numeric allowModify takes precedence and the other fields are then ignored. Without one,
// ftpAccount is changed, together with appDesc if that is given. A description alone changes
// nothing, yet is answered with 200.
TEST_P(FtpApp, PutChangesTheFlagOrTheAccount) {
  struct Case {
    const char* what;
    std::string body;
    int status;
    std::string alpha;  // the row of "alpha" afterwards
  } cases[] = {
      {"flag, description and account: the flag alone",
       R"({"appName": "alpha", "allowModify": 1, "appDesc": "D", "ftpAccount": "F"})", 200, "alpha|first|ftpa|1"},
      {"description and account", R"({"appName": "alpha", "appDesc": "D", "ftpAccount": "F"})", 200, "alpha|D|F|0"},
      {"description only: nothing", R"({"appName": "alpha", "appDesc": "D"})", 200, "alpha|first|ftpa|0"},
      {"account only", R"({"appName": "alpha", "ftpAccount": "F"})", 200, "alpha|first|F|0"},
      {"flag only", R"({"appName": "alpha", "allowModify": 1})", 200, "alpha|first|ftpa|1"},
      {"flag not a number: as if absent", R"({"appName": "alpha", "allowModify": "x", "ftpAccount": "F"})", 200,
       "alpha|first|F|0"},
      {"nothing to change", R"({"appName": "alpha"})", 200, "alpha|first|ftpa|0"},
      {"no appName", R"({"appDesc": "D"})", 400, "alpha|first|ftpa|0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sql("delete from MCDB..tbl_FtpAppAccount");
    Seed();
    const Answer a = Curl("PUT", kPath, c.body);
    EXPECT_EQ(a.status, c.status);
    // "alpha" sorts before "be ta", so index 0 is the changed account and index 1 the one that
    // must stay as seeded. at() throws if a row has gone missing.
    EXPECT_EQ(Accounts().at(0), c.alpha);
    EXPECT_EQ(Accounts().at(1), "be ta|second|ftpb|1");
  }
}

TEST_P(FtpApp, DeleteByDecodedNameAndFailures) {
  Seed();
  EXPECT_EQ(Curl("DELETE", kPath, "").status, 400);
  EXPECT_EQ(Curl("DELETE", kPath + "/", "").status, 400);
  EXPECT_EQ(Curl("DELETE", kPath + "/be%20ta", "").status, 200);
  EXPECT_EQ(Accounts(), (std::vector<std::string>{"alpha|first|ftpa|0"}));
  // With the table gone every statement on it fails. The writes then answer 590 with a message,
  // whereas the listing answers 400.
  Sql("drop table MCDB..tbl_FtpAppAccount");
  Answer a = Curl("DELETE", kPath + "/alpha", "");
  EXPECT_EQ(a.status, 590);
  EXPECT_NE(a.body.find("FTP APP delete failed."), std::string::npos) << a.body;
  a = Curl("PUT", kPath, R"({"appName": "alpha", "allowModify": 1, "appDesc": "D", "ftpAccount": "F"})");
  EXPECT_EQ(a.status, 590);
  EXPECT_NE(a.body.find("FTP APP Acount update failed."), std::string::npos) << a.body;
  EXPECT_EQ(Curl("GET", kPath + "/", "").status, 400);
  // Puts the dropped table back for whatever uses the database next. The checks since the drop are
  // EXPECTs, so a failing one does not keep the test from getting here.
  ASSERT_EQ(0, GATEHOUSE_FTPAPP_MANAGER::CreateFtpAppTable());
}

TEST_P(FtpApp, ReadsAreServedToEveryCallerWritesNeedTheRight) {
  // The right of "other" differs from kFtpAppRight in its last number alone, so the refusal shows
  // that this number is compared too.
  const std::vector<std::string> none{"x-none: 1"}, plain{UserHeader(Unique("plain"), {})},
      other{UserHeader(Unique("other"), {ZetoRight{201, 320, -1, 4193228}})}, keeper = m_caller,
                                                                              server{ServiceHeader()};
  const std::string post = R"({"appName": "gamma", "appDesc": "d", "ftpAccount": "f", "allowModify": 1})";
  const std::string put = R"({"appName": "alpha", "ftpAccount": "changed"})";
  // The last four members are the expected statuses by method. A caller without a valid token gets
  // 401, a known user who lacks the right gets 403, and reading is 200 in each row.
  struct Case {
    const char* who;
    std::vector<std::string> headers;
    int get, post, put, del;
  } cases[] = {
      {"no token", none, 200, 401, 401, 401},
      {"forged token", {"x-user-token: forged"}, 200, 401, 401, 401},
      {"a user without a right", plain, 200, 403, 403, 403},
      {"a user with another right", other, 200, 403, 403, 403},
      {"a user with the right", keeper, 200, 200, 200, 200},
      {"a server process", server, 200, 200, 200, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    Sql("delete from MCDB..tbl_FtpAppAccount");
    // Fresh rows for each caller: the "gamma" registered by the keeper would otherwise make the
    // server process's POST a duplicate.
    Seed();
    EXPECT_EQ(c.get, Curl("GET", kPath + "/", "", c.headers).status);
    EXPECT_EQ(c.post, Curl("POST", kPath, post, c.headers).status);
    EXPECT_EQ(c.put, Curl("PUT", kPath, put, c.headers).status);
    EXPECT_EQ(c.del, Curl("DELETE", kPath + "/be%20ta", "", c.headers).status);
    // A refused write changed nothing.
    if (c.post != 200) {
      EXPECT_EQ(Accounts(), (std::vector<std::string>{"alpha|first|ftpa|0", "be ta|second|ftpb|1"}));
    } else {
      // From the seeded rows, POST adds "gamma", PUT turns the account "ftpa" of "alpha" into
      // "changed", and DELETE removes "be ta", which leaves these two.
      EXPECT_EQ(Accounts(), (std::vector<std::string>{"alpha|first|changed|0", "gamma|d|f|1"}));
    }
  }
}

// Every change over REST is in the operation log under the account
// command's row: a user's under the user the token names, from the client
// the token was issued for, with the answer's outcome; a refused user's
// request too; a server process's as the system's.
TEST_P(FtpApp, ChangesAreLoggedUnderTheCaller) {
  const std::string keeper = Unique("keeper"), plain = Unique("plain");
  const std::vector<std::string> plainHeader{UserHeader(plain, {})}, server{ServiceHeader()};
  std::vector<ZetoAuditRecord> audit;
  std::vector<ZetoSysLogRecord> sys;
  ASSERT_EQ(0, ZetoGetSecStore().ReadAudit(100000, audit));
  ASSERT_EQ(0, ZetoGetSecStore().ReadSysLog(100000, sys));
  // The logs may already hold records, so the checks below count from these sizes and look only at
  // what the requests add.
  const size_t audits = audit.size(), syslogs = sys.size();

  Seed();
  EXPECT_EQ(200, Curl("POST", kPath, R"({"appName": "gamma", "appDesc": "d", "ftpAccount": "f", "allowModify": 1})")
                     .status);
  EXPECT_EQ(200, Curl("PUT", kPath, R"({"appName": "alpha", "ftpAccount": "changed"})").status);
  EXPECT_EQ(403, Curl("DELETE", kPath + "/alpha", "", plainHeader).status);
  EXPECT_EQ(200, Curl("DELETE", kPath + "/be%20ta", "", server).status);
  EXPECT_EQ(200, Curl("GET", kPath + "/", "").status);  // a read is not logged

  audit.clear();
  sys.clear();
  ASSERT_EQ(0, ZetoGetSecStore().ReadAudit(100000, audit));
  ASSERT_EQ(0, ZetoGetSecStore().ReadSysLog(100000, sys));
  // The three are the keeper's POST and PUT and the plain user's refused DELETE. The server
  // process's DELETE goes to the system log instead, and the GET to neither.
  ASSERT_EQ(audits + 3, audit.size());
  struct Want {
    const std::string& user;
    const char* detail;
    int result;
  } want[] = {{keeper, "POST ", 0}, {keeper, "PUT ", 0}, {plain, "", 1}};
  for (size_t i = 0; i < 3; ++i) {
    // New records follow the old ones in the order of the requests, so want[i] belongs to the i-th
    // request made by a user.
    const ZetoAuditRecord& r = audit[audits + i];
    SCOPED_TRACE(r.detail);
    EXPECT_EQ(want[i].user, r.userName);
    EXPECT_EQ("Modify FTP application accounts", r.cmdName);
    EXPECT_EQ("127.0.0.1", r.clientIp);
    EXPECT_EQ(want[i].result, r.result);
    EXPECT_NE(std::string::npos, r.detail.find(want[i].detail));
  }
  ASSERT_EQ(syslogs + 1, sys.size());
  EXPECT_EQ("Modify FTP application accounts", sys.back().cmdName);
  // The log holds the URI as it was sent, with "%20" not decoded.
  EXPECT_NE(std::string::npos, sys.back().description.find("DELETE " + kPath + "/be%20ta"));
}

// The lambda makes the back end's name the suffix of the test's name, in place of an index.
INSTANTIATE_TEST_SUITE_P(Backends, FtpApp, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
