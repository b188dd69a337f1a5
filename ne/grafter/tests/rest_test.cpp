// The compatibility and file resources through curl on both back ends: who
// may read and write, the registration confined to the plug-and-play
// folders of the install.
#include <unistd.h>

#include <filesystem>

#include "GrafterRestEnv.h"

using namespace graftertest;

namespace {

using CompatRest = GrafterRestTest;

// Each case compares the whole table after one request. Rows come back ordered by OID and not in
// body order: 1.2 posted before 1.1 is read as 1.1, 1.2. A number is stored as its text, so 7
// becomes "7", while an object becomes the empty text.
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
    // Emptied before each request, so the rows found afterwards come from this case alone and a
    // refused request must leave none.
    Sql("delete from MCDB..tbl_devcompatibleinfo");
    const Answer a = Curl("POST", c.path, c.body);
    EXPECT_EQ(c.status, a.status);
    // Only a body that cannot be parsed as JSON is answered with a text. JSON of the wrong shape
    // gets 400 with an empty body, and success has an empty body too.
    EXPECT_EQ(c.answer, a.body);
    EXPECT_EQ(c.table, Compat());
  }
  // No body at all is refused, unlike the empty list "[]" above, which is a valid request that
  // stores nothing.
  EXPECT_EQ(400, Curl("POST", kCompat, "").status);  // no body
  for (const char* m : {"PUT", "DELETE"}) {
    const Answer a = Curl(m, kCompat, "[" + Record("1", "a") + "]");
    EXPECT_EQ(405, a.status) << m;
    EXPECT_EQ("", a.body) << m;
  }
}

TEST_P(CompatRest, GetListsOneOidOrAll) {
  // The second record's OID is the literal text "zrSysOid=1.3.6". It is there for the query-string
  // lookup below, which searches for exactly that text and so finds version q instead of a.
  ASSERT_EQ(200, Curl("POST", kCompat, "[" + Record("1.3.6", "a") + "," + Record("zrSysOid=1.3.6", "q") + "]").status);
  // A trailing slash or a question mark with nothing behind it counts as no OID, so all three
  // forms list both records.
  for (const std::string& all : {kCompat, kCompat + "/", kCompat + "?"}) {
    SCOPED_TRACE(all);
    const Answer a = Curl("GET", all);
    EXPECT_EQ(200, a.status);
    ASSERT_EQ(2u, a.Doc().size()) << a.body;
  }
  // The match is on the whole OID: the other record contains 1.3.6 as well but is not listed.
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
  // An OID without records is no error: the status is 200 and the body is the JSON null, not an
  // empty array.
  EXPECT_EQ("null\n", a.body);
  // The OID is a bound value.
  a = Curl("GET", kCompat + "/x'%20or%20'1'='1");
  // Decoded, the name reads x' or '1'='1. Put into the statement as text it would match every
  // record; as a bound value it is an OID that no record has.
  EXPECT_EQ("null\n", a.body);
}

TEST_P(CompatRest, AFailedQueryAnswers590WithTheCode) {
  // Without its table every statement on it fails, which is how the test reaches the error path on
  // both back ends.
  Sql("drop table MCDB..tbl_devcompatibleinfo");
  const Answer a = Curl("GET", kCompat);
  EXPECT_EQ(590, a.status);
  EXPECT_TRUE(a.Doc()["errorcode"].isUInt()) << a.body;
  // The body is complete, so the failure comes from storing it and is kept apart from the 400 of a
  // malformed request.
  EXPECT_EQ(590, Curl("POST", kCompat, "[" + Record("1", "a") + "]").status);
  // Puts the dropped table back for the tests that follow. The checks above are EXPECTs, which do
  // not return early, so a failed one still lets this line run.
  ASSERT_EQ(0, FramePNP::CreatePnpTables());
}

using PnpFileRest = GrafterRestTest;

// A body naming a file `name` of the plug-and-play folder.
std::string Body(const std::string& resName, const std::string& reserve, const std::string& name,
                 const std::string& more = "") {
  // The texts go in unescaped, so a quote or backslash in an argument would break the JSON. `more`
  // is placed right before the closing brace and has to bring its own comma, as in `, "resType":
  // 4`.
  return R"({"domain": "d", "devSerials": "s", "resName": ")" + resName + R"(", "reserve": ")" + reserve +
         R"(", "pnpfile": ")" + PnpDir() + name + "\"" + more + "}";
}

TEST_P(PnpFileRest, RegistrationChecksItsBodyAndRecordsOneFile) {
  // The cases keep apart three kinds of bad input: a missing key or a body that is no object, and
  // a key with an empty value, both 400 but with different messages, and an empty body, which is
  // 500. A resType that is not a number is not refused: the text "3" is recorded as type 0.
  struct Case {
    const char* what;
    std::string method, path, body;
    int status;
    std::string message;  // "" : the body "null"
    std::vector<std::string> table;
  } cases[] = {
      {"all five, no resType: type 0", "PUT", kRegist, Body("R", "r", "a"), 200, "", {"d|s|0|R|r|" + PnpDir() + "a"}},
      {"resType as text: type 0",
       "PUT",
       kRegist,
       Body("R", "r", "a", R"(, "resType": "3")"),
       200,
       "",
       {"d|s|0|R|r|" + PnpDir() + "a"}},
      {"resType 4", "PUT", kRegist, Body("R", "r", "a", R"(, "resType": 4)"), 200, "", {"d|s|4|R|r|" + PnpDir() + "a"}},
      {"no reserve",
       "PUT",
       kRegist,
       R"({"domain": "d", "devSerials": "s", "resName": "R", "pnpfile": ")" + PnpDir() + R"(a"})",
       400,
       "failed to parse jsonReqFlag.",
       {}},
      {"empty reserve", "PUT", kRegist, Body("R", "", "a"), 400, "Input string is NULL or empty!", {}},
      {"an array", "PUT", kRegist, "[" + Body("R", "r", "a") + "]", 400, "failed to parse jsonReqFlag.", {}},
      {"an empty body", "PUT", kRegist, "", 500, "failed to parse reg json data 1.", {}},
      {"POST to the registration path",
       "POST",
       kRegist,
       Body("R", "r", "a"),
       400,
       "failed to parse PnpServer URL data.",
       {}},
      {"PUT to the deletion path", "PUT", kDelete, Body("R", "r", "a"), 400, "failed to parse PnpServer URL data.", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case from an empty table, so a refused request is seen to record nothing.
    Sql("delete from MCDB..tbl_PnpFilePath");
    const Answer a = Curl(c.method, c.path, c.body);
    EXPECT_EQ(c.status, a.status);
    if (c.message.empty()) {
      // Success is answered with the JSON null, so there is no message to read.
      EXPECT_EQ("null\n", a.body);
    } else {
      EXPECT_EQ(c.message, a.Doc()["message"].asString()) << a.body;
    }
    EXPECT_EQ(c.table,
              Rows("select domain, devSerials, resType, resName, reserve, pnpfile from MCDB..tbl_PnpFilePath"));
  }
}

TEST_P(PnpFileRest, DeletionAndQuery) {
  // Two rows share the name R and differ in reserve and file; the third has a space and a slash in
  // its name. The listing, the decoding and the deletion below each depend on this mix.
  ASSERT_EQ(200, Curl("PUT", kRegist, Body("R", "r", "a")).status);
  ASSERT_EQ(200, Curl("PUT", kRegist, Body("R", "other", "b")).status);
  ASSERT_EQ(200, Curl("PUT", kRegist, Body("a b/c", "r", "c")).status);
  Answer a = Curl("GET", kPnp + "/R");
  EXPECT_EQ(200, a.status);
  Json::Value doc = a.Doc();
  EXPECT_EQ("200 No Content", doc["message"].asString());
  // Both rows of R are listed although their reserves differ, so the query goes by the name alone.
  ASSERT_EQ(2u, doc["TypePnpInfoList"][0]["TypePnpInfo"].size()) << a.body;
  const Json::Value r = doc["TypePnpInfoList"][0]["TypePnpInfo"][0];
  EXPECT_EQ("d", r["domain"].asString());
  EXPECT_TRUE(r["resType"].isInt());
  // The listing describes the resource but leaves out the path of the file on the server.
  EXPECT_FALSE(r.isMember("pnpfile"));
  // A percent-encoded name is decoded.
  a = Curl("GET", kPnp + "/a%20b%2Fc");
  // The encoded slash belongs to the name and does not split the path: a%20b%2Fc finds the row "a
  // b/c".
  ASSERT_EQ(1u, a.Doc()["TypePnpInfoList"][0]["TypePnpInfo"].size()) << a.body;
  // With no match the list holds one null instead of an object with an empty TypePnpInfo, and the
  // status stays 200. A reader has to check the element before looking into it.
  const std::string none = "{\n\t\"TypePnpInfoList\" : \n\t[\n\t\tnull\n\t],\n\t\"message\" : \"200 No Content\"\n}\n";
  for (const std::string& p : {kPnp + "/nothing", kPnp + "/", kRegist}) {  // the last: name "action/registpnpfile"
    SCOPED_TRACE(p);
    a = Curl("GET", p);
    EXPECT_EQ(200, a.status);
    EXPECT_EQ(none, a.body);
  }
  // Without the slash there is no name part at all and the request is refused, while kPnp + "/"
  // above has an empty name and gets the empty listing.
  a = Curl("GET", kPnp);
  EXPECT_EQ(400, a.status);
  EXPECT_EQ("The res Length is too short", a.Doc()["message"].asString());

  // Deletion: resType is required; the reserve is not matched.
  a = Curl("POST", kDelete, R"({"domain": "d", "devSerials": "s", "resName": "R"})");
  EXPECT_EQ(400, a.status);
  EXPECT_EQ("failed to parse jsonReqFlag.", a.Doc()["message"].asString());
  // resType is given here, so the refusal is due to the empty devSerials alone. An empty value and
  // a missing key have different messages, as in the registration.
  a = Curl("POST", kDelete, R"({"domain": "d", "devSerials": "", "resName": "R", "resType": 0})");
  EXPECT_EQ(400, a.status);
  EXPECT_EQ("Input string is NULL or empty!", a.Doc()["message"].asString());
  a = Curl("POST", kDelete, "{");
  EXPECT_EQ(500, a.status);
  // The comparison is exact: this message has no full stop, while the one for an unreadable
  // registration body ends with one.
  EXPECT_EQ("failed to parse reg json data 3", a.Doc()["message"].asString());
  a = Curl("POST", kDelete, R"({"domain": "d", "devSerials": "s", "resName": "R", "resType": 0})");
  EXPECT_EQ(200, a.status);
  EXPECT_EQ("200 No Content", a.Doc()["message"].asString());
  // One deletion without a reserve removed both rows of R, those with "r" and "other". The row of
  // the other name shows that the deletion is still bound to resName.
  EXPECT_EQ((std::vector<std::string>{"a b/c"}), Rows("select resName from MCDB..tbl_PnpFilePath"));
}

TEST_P(PnpFileRest, DatabaseFailuresAnswer590WithTheCode) {
  Sql("drop table MCDB..tbl_PnpFilePath");
  for (const auto& r :
       std::vector<std::pair<std::string, std::string>>{{"GET", kPnp + "/R"}, {"PUT", kRegist}, {"POST", kDelete}}) {
    SCOPED_TRACE(r.first);
    // Each request gets a body that passes the checks on its fields, so that it gets as far as the
    // database. An incomplete one would be answered 400 or 500 before that.
    const Answer a = Curl(r.first, r.second,
                          r.first == "GET"   ? ""
                          : r.first == "PUT" ? Body("R", "r", "a")
                                             : R"({"domain": "d", "devSerials": "s", "resName": "R", "resType": 0})");
    EXPECT_EQ(590, a.status);
    const Json::Value doc = a.Doc();
    EXPECT_TRUE(doc.isMember("errorcode")) << a.body;
    EXPECT_NE(0, doc["errorcode"].asInt64());
    EXPECT_EQ("appName", doc["operateObject"].asString());
  }
  // Later tests use the same table, so it has to be created again here.
  ASSERT_EQ(0, FramePNP::CreatePnpTables());
}

// The listings are served to anyone; recording, deleting and adding need
// the right of the plug-and-play data.
TEST_P(PnpFileRest, WritesNeedTheRight) {
  // The first caller sends an unrelated header and no x-user-token. `other` does hold a right, but
  // not the one the writes ask for, so it must be refused like `plain`, which holds none.
  const std::vector<std::string> none{"x-none: 1"}, plain{UserHeader(Unique("plain"), {})},
      other{UserHeader(Unique("other"), {ZetoRight{201, 331, -1, 4193192}})}, keeper = m_caller;
  const std::string del = R"({"domain": "d", "devSerials": "s", "resName": "R", "resType": 0})";
  // 401 means that the caller is not known, for a missing as well as a forged token; 403 means a
  // known user without the right. The two reads are 200 for every caller.
  struct Case {
    const char* who;
    std::vector<std::string> headers;
    int read, regist, remove, compatRead, compatAdd;
  } cases[] = {
      {"no token", none, 200, 401, 401, 200, 401},
      {"forged token", {"x-user-token: forged"}, 200, 401, 401, 200, 401},
      {"a user without a right", plain, 200, 403, 403, 200, 403},
      {"a user with another right of the module", other, 200, 403, 403, 200, 403},
      {"a user with the right", keeper, 200, 200, 200, 200, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    Sql("delete from MCDB..tbl_PnpFilePath");
    Sql("delete from MCDB..tbl_devcompatibleinfo");
    // Recorded directly and not through the REST path, so the row is there whatever rights the
    // caller of the case has.
    ASSERT_EQ(0, FramePNP::RecordPNPFile({"d", "s", 0, "R", "r"}, PnpDir() + "old"));
    EXPECT_EQ(c.read, Curl("GET", kPnp + "/R", "", c.headers).status);
    EXPECT_EQ(c.regist, Curl("PUT", kRegist, Body("N", "r", "new"), c.headers).status);
    EXPECT_EQ(c.remove, Curl("POST", kDelete, del, c.headers).status);
    EXPECT_EQ(c.compatRead, Curl("GET", kCompat, "", c.headers).status);
    EXPECT_EQ(c.compatAdd, Curl("POST", kCompat, "[" + Record("1.3", "V") + "]", c.headers).status);
    // A refused write changed nothing.
    EXPECT_EQ(Rows("select resName, pnpfile from MCDB..tbl_PnpFilePath"),
              c.regist == 200 ? std::vector<std::string>{"N|" + PnpDir() + "new"}
                              : std::vector<std::string>{"R|" + PnpDir() + "old"});
    EXPECT_EQ(Compat().size(), c.compatAdd == 200 ? 1u : 0u);
  }
}

TEST_P(PnpFileRest, OnlyFilesOfThePlugAndPlayFoldersAreRecorded) {
  const std::string root = InstallRoot();
  std::filesystem::create_directories(PnpDir() + "sub");
  std::filesystem::create_directories(root + "/etc/keys");
  tolva_test::WriteFile(root + "/etc/keys/secret.key", "secret");
  tolva_test::WriteFile(PnpDir() + "sub/real.bin", "pnp data");
  // symlink fails when the name already exists, so links left by an earlier run in the same folder
  // are removed first. remove takes away the link and not its target, and a missing name is no
  // error for it.
  std::filesystem::remove(PnpDir() + "out.bin");
  std::filesystem::remove(PnpDir() + "in.bin");
  // By its name this entry lies in the folder, but its target does not, so a check of the path
  // text alone would accept it.
  ASSERT_EQ(0, ::symlink((root + "/etc/keys/secret.key").c_str(), (PnpDir() + "out.bin").c_str()));
  ASSERT_EQ(0, ::symlink((PnpDir() + "sub/real.bin").c_str(), (PnpDir() + "in.bin").c_str()));
  // A path is judged both by its text and by where it leads. "../pnp/sub/real.bin" ends inside the
  // folder and is refused all the same, because of the step up. later.bin does not exist and is
  // accepted, so a file can be registered before it arrives.
  struct Case {
    const char* what;
    std::string file;
    int status;
  } cases[] = {
      {"a file of the folder", PnpDir() + "sub/real.bin", 200},
      {"a file still to come", PnpDir() + "later.bin", 200},
      {"a link to a file of the folder", PnpDir() + "in.bin", 200},
      {"an absolute path outside the install", "/etc/passwd", 400},
      {"the install's key file", root + "/etc/keys/secret.key", 400},
      {"a pnp folder outside the install", "/x/pnp/a", 400},
      {"up and out of the folder", PnpDir() + "../../etc/keys/secret.key", 400},
      {"up and back into the folder", PnpDir() + "../pnp/sub/real.bin", 400},
      {"a link leading out of the folder", PnpDir() + "out.bin", 400},
      {"a relative path", "x/pnp/sub/real.bin", 400},
      {"the folder itself", PnpDir(), 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sql("delete from MCDB..tbl_PnpFilePath");
    const Answer a =
        Curl("PUT", kRegist,
             R"({"domain": "d", "devSerials": "s", "resName": "R", "reserve": "r", "pnpfile": ")" + c.file + R"("})");
    EXPECT_EQ(c.status, a.status) << a.body;
    // The path is recorded as it was sent: for in.bin the row holds the name of the link and not
    // sub/real.bin, to which it leads.
    EXPECT_EQ(Rows("select pnpfile from MCDB..tbl_PnpFilePath"),
              c.status == 200 ? std::vector<std::string>{c.file} : std::vector<std::string>{});
    // All refusals share one message, so the answer does not tell a path outside the install from
    // a link that leads out.
    if (c.status != 200) {
      EXPECT_EQ("pnpfile is not a file of a plug-and-play folder.", a.Doc()["message"].asString());
    }
  }
}

// CompatRest and PnpFileRest are two names for one fixture class, but GoogleTest keeps suites
// apart by the name written in TEST_P. Each therefore needs its own instantiation to run on both
// back ends.
INSTANTIATE_TEST_SUITE_P(Backends, CompatRest, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });
INSTANTIATE_TEST_SUITE_P(Backends, PnpFileRest, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
