// The compatibility and file resources through curl on both back ends.
#include "GrafterRestEnv.h"

using namespace graftertest;

namespace {

using CompatRest = GrafterRestTest;

TEST_P(CompatRest, PostStoresWholeRequestsOnly) {
  struct Case {
    const char* what;
    std::string path, body;
    int status;
    std::string answer;
    std::vector<std::string> table;
  } cases[] = {
      {"one record", kCompat, "[" + Record("1.3.6.1", "V1") + "]", 200, "", {"1.3.6.1|V1|c|cv|vrcb|p"}},
      {"two records, body order",
       kCompat,
       "[" + Record("1.2", "b") + "," + Record("1.1", "a") + "]",
       200,
       "",
       {"1.1|a|c|cv|vrcb|p", "1.2|b|c|cv|vrcb|p"}},
      {"an empty list", kCompat, "[]", 200, "", {}},
      {"every OID empty: skipped", kCompat, "[" + Record("", "x") + "," + Record("", "y") + "]", 200, "", {}},
      {"a number and an object as values",
       kCompat,
       R"([{"zrSysOid": "9", "zrVersion": 7, "zrCompatibleSysOid": {"a": 1}, "zrCompatibleVersion": "",
            "zrCompatibleVRCB": "", "zrProductName": ""}])",
       200,
       "",
       {"9|7||||"}},
      {"third element incomplete: nothing stored",
       kCompat,
       "[" + Record("1", "a") + "," + Record("2", "b") + R"(, {"zrSysOid": "3", "zrVersion": "c",
         "zrCompatibleSysOid": "", "zrCompatibleVersion": "", "zrCompatibleVRCB": ""}])",
       400,
       "",
       {}},
      {"an element that is no object", kCompat, "[" + Record("1", "a") + ", 5]", 400, "", {}},
      {"not an array", kCompat, Record("1", "a"), 400, "", {}},
      {"not JSON", kCompat, "[oops", 400, "{\n\t\"detailMsg\" : \"failed to parse reg json data.\"\n}\n", {}},
      {"a trailing slash", kCompat + "/", "[" + Record("1", "a") + "]", 405, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sql("delete from MCDB..tbl_devcompatibleinfo");
    const Answer a = Curl("POST", c.path, c.body);
    EXPECT_EQ(c.status, a.status);
    EXPECT_EQ(c.answer, a.body);
    EXPECT_EQ(c.table, Compat());
  }
  EXPECT_EQ(400, Curl("POST", kCompat, "").status);  // no body
  for (const char* m : {"PUT", "DELETE"}) {
    const Answer a = Curl(m, kCompat, "[" + Record("1", "a") + "]");
    EXPECT_EQ(405, a.status) << m;
    EXPECT_EQ("", a.body) << m;
  }
}

TEST_P(CompatRest, GetListsOneOidOrAll) {
  ASSERT_EQ(200, Curl("POST", kCompat, "[" + Record("1.3.6", "a") + "," + Record("zrSysOid=1.3.6", "q") + "]").status);
  for (const std::string& all : {kCompat, kCompat + "/", kCompat + "?"}) {
    SCOPED_TRACE(all);
    const Answer a = Curl("GET", all);
    EXPECT_EQ(200, a.status);
    ASSERT_EQ(2u, a.Doc().size()) << a.body;
  }
  Answer a = Curl("GET", kCompat + "/1.3.6");
  ASSERT_EQ(1u, a.Doc().size()) << a.body;
  const Json::Value r = a.Doc()[0];
  EXPECT_EQ("a", r["zrVersion"].asString());
  EXPECT_EQ(6u, r.size());
  for (const char* k :
       {"zrSysOid", "zrVersion", "zrCompatibleSysOid", "zrCompatibleVersion", "zrCompatibleVRCB", "zrProductName"})
    EXPECT_TRUE(r[k].isString()) << k;
  // A query string is the OID text as a whole.
  a = Curl("GET", kCompat + "?zrSysOid=1.3.6");
  ASSERT_EQ(1u, a.Doc().size()) << a.body;
  EXPECT_EQ("q", a.Doc()[0]["zrVersion"].asString());
  a = Curl("GET", kCompat + "/9.9");
  EXPECT_EQ(200, a.status);
  EXPECT_EQ("null\n", a.body);
  // The OID is a bound value.
  a = Curl("GET", kCompat + "/x'%20or%20'1'='1");
  EXPECT_EQ("null\n", a.body);
}

TEST_P(CompatRest, AFailedQueryAnswers590WithTheCode) {
  Sql("drop table MCDB..tbl_devcompatibleinfo");
  const Answer a = Curl("GET", kCompat);
  EXPECT_EQ(590, a.status);
  EXPECT_TRUE(a.Doc()["errorcode"].isUInt()) << a.body;
  EXPECT_EQ(590, Curl("POST", kCompat, "[" + Record("1", "a") + "]").status);
  ASSERT_EQ(0, FramePNP::CreatePnpTables());
}

using PnpFileRest = GrafterRestTest;

const char* kFull = R"({"domain": "d", "devSerials": "s", "resName": "R", "reserve": "r", "pnpfile": "/x/pnp/a"})";

TEST_P(PnpFileRest, RegistrationChecksItsBodyAndRecordsOneFile) {
  struct Case {
    const char* what;
    std::string method, path, body;
    int status;
    std::string message;  // "" : the body "null"
    std::vector<std::string> table;
  } cases[] = {
      {"all five, no resType: type 0", "PUT", kRegist, kFull, 200, "", {"d|s|0|R|r|/x/pnp/a"}},
      {"resType as text: type 0",
       "PUT",
       kRegist,
       R"({"domain": "d", "devSerials": "s", "resName": "R", "reserve": "r", "pnpfile": "/x/pnp/a", "resType": "3"})",
       200,
       "",
       {"d|s|0|R|r|/x/pnp/a"}},
      {"resType 4",
       "PUT",
       kRegist,
       R"({"domain": "d", "devSerials": "s", "resName": "R", "reserve": "r", "pnpfile": "/x/pnp/a", "resType": 4})",
       200,
       "",
       {"d|s|4|R|r|/x/pnp/a"}},
      {"no reserve",
       "PUT",
       kRegist,
       R"({"domain": "d", "devSerials": "s", "resName": "R", "pnpfile": "/x/pnp/a"})",
       400,
       "failed to parse jsonReqFlag.",
       {}},
      {"empty reserve",
       "PUT",
       kRegist,
       R"({"domain": "d", "devSerials": "s", "resName": "R", "reserve": "", "pnpfile": "/x/pnp/a"})",
       400,
       "Input string is NULL or empty!",
       {}},
      {"an array", "PUT", kRegist, std::string("[") + kFull + "]", 400, "failed to parse jsonReqFlag.", {}},
      {"an empty body", "PUT", kRegist, "", 500, "failed to parse reg json data 1.", {}},
      {"POST to the registration path", "POST", kRegist, kFull, 400, "failed to parse PnpServer URL data.", {}},
      {"PUT to the deletion path", "PUT", kDelete, kFull, 400, "failed to parse PnpServer URL data.", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sql("delete from MCDB..tbl_PnpFilePath");
    const Answer a = Curl(c.method, c.path, c.body);
    EXPECT_EQ(c.status, a.status);
    if (c.message.empty()) {
      EXPECT_EQ("null\n", a.body);
    } else {
      EXPECT_EQ(c.message, a.Doc()["message"].asString()) << a.body;
    }
    EXPECT_EQ(c.table,
              Rows("select domain, devSerials, resType, resName, reserve, pnpfile from MCDB..tbl_PnpFilePath"));
  }
}

TEST_P(PnpFileRest, DeletionAndQuery) {
  ASSERT_EQ(200, Curl("PUT", kRegist, kFull).status);
  ASSERT_EQ(200,
            Curl("PUT", kRegist,
                 R"({"domain": "d", "devSerials": "s", "resName": "R", "reserve": "other", "pnpfile": "/x/pnp/b"})")
                .status);
  ASSERT_EQ(200,
            Curl("PUT", kRegist,
                 R"({"domain": "d", "devSerials": "s", "resName": "a b/c", "reserve": "r", "pnpfile": "/x/pnp/c"})")
                .status);
  Answer a = Curl("GET", kPnp + "/R");
  EXPECT_EQ(200, a.status);
  Json::Value doc = a.Doc();
  EXPECT_EQ("200 No Content", doc["message"].asString());
  ASSERT_EQ(2u, doc["TypePnpInfoList"][0]["TypePnpInfo"].size()) << a.body;
  const Json::Value r = doc["TypePnpInfoList"][0]["TypePnpInfo"][0];
  EXPECT_EQ("d", r["domain"].asString());
  EXPECT_TRUE(r["resType"].isInt());
  EXPECT_FALSE(r.isMember("pnpfile"));
  // A percent-encoded name is decoded.
  a = Curl("GET", kPnp + "/a%20b%2Fc");
  ASSERT_EQ(1u, a.Doc()["TypePnpInfoList"][0]["TypePnpInfo"].size()) << a.body;
  const std::string none = "{\n\t\"TypePnpInfoList\" : \n\t[\n\t\tnull\n\t],\n\t\"message\" : \"200 No Content\"\n}\n";
  for (const std::string& p : {kPnp + "/nothing", kPnp + "/", kRegist}) {  // the last: name "action/registpnpfile"
    SCOPED_TRACE(p);
    a = Curl("GET", p);
    EXPECT_EQ(200, a.status);
    EXPECT_EQ(none, a.body);
  }
  a = Curl("GET", kPnp);
  EXPECT_EQ(400, a.status);
  EXPECT_EQ("The res Length is too short", a.Doc()["message"].asString());

  // Deletion: resType is required; the reserve is not matched.
  a = Curl("POST", kDelete, R"({"domain": "d", "devSerials": "s", "resName": "R"})");
  EXPECT_EQ(400, a.status);
  EXPECT_EQ("failed to parse jsonReqFlag.", a.Doc()["message"].asString());
  a = Curl("POST", kDelete, R"({"domain": "d", "devSerials": "", "resName": "R", "resType": 0})");
  EXPECT_EQ(400, a.status);
  EXPECT_EQ("Input string is NULL or empty!", a.Doc()["message"].asString());
  a = Curl("POST", kDelete, "{");
  EXPECT_EQ(500, a.status);
  EXPECT_EQ("failed to parse reg json data 3", a.Doc()["message"].asString());
  a = Curl("POST", kDelete, R"({"domain": "d", "devSerials": "s", "resName": "R", "resType": 0})");
  EXPECT_EQ(200, a.status);
  EXPECT_EQ("200 No Content", a.Doc()["message"].asString());
  EXPECT_EQ((std::vector<std::string>{"a b/c"}), Rows("select resName from MCDB..tbl_PnpFilePath"));
}

TEST_P(PnpFileRest, DatabaseFailuresAnswer590WithTheCode) {
  Sql("drop table MCDB..tbl_PnpFilePath");
  for (const auto& r :
       std::vector<std::pair<std::string, std::string>>{{"GET", kPnp + "/R"}, {"PUT", kRegist}, {"POST", kDelete}}) {
    SCOPED_TRACE(r.first);
    const Answer a = Curl(r.first, r.second,
                          r.first == "GET"   ? ""
                          : r.first == "PUT" ? std::string(kFull)
                                             : R"({"domain": "d", "devSerials": "s", "resName": "R", "resType": 0})");
    EXPECT_EQ(590, a.status);
    const Json::Value doc = a.Doc();
    EXPECT_TRUE(doc.isMember("errorcode")) << a.body;
    EXPECT_NE(0, doc["errorcode"].asInt64());
    EXPECT_EQ("appName", doc["operateObject"].asString());
  }
  ASSERT_EQ(0, FramePNP::CreatePnpTables());
}

INSTANTIATE_TEST_SUITE_P(Backends, CompatRest, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });
INSTANTIATE_TEST_SUITE_P(Backends, PnpFileRest, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
