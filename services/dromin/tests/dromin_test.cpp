// The dromin module in this process (3001, local transport) on both back
// ends, driven by curl: backup notifications and the time difference, the
// user-configuration query and update, the subscription query; and the
// netwright user-configuration commands reaching it through the frame's
// HTTPS user-configuration client (nginx terminates TLS for the web server).
#include "Dromin.h"

#include <json/json.h>

#include <cstdlib>
#include <filesystem>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AsnUserCfg.h"
#include "CHttpClient.h"
#include "McModuleTestEnv.h"
#include "ModuleMgr.h"
#include "PlinthDb.h"
#include "PlinthLog.h"
#include "TlsFront.h"
#include "UserCfg.h"
#include "ZetoSecStore.h"
#include "udao.h"

using mctest::Call;
using mctest::McModuleTest;

namespace {

// Extraction throws on text that is not JSON, so an unreadable answer fails the test at this point
// instead of passing as an empty value.
Json::Value Parse(const std::string& text) {
  Json::Value v;
  std::istringstream in(text);
  in >> v;
  return v;
}

// The shipped command tables of netwright (the texts of its operation log)
// and dromin (the rights the writes need).
const bool g_tables = [] {
  // The lambda runs while the program's globals are set up, so the tables are in place before the
  // first test starts. Both environment variables must be set, because a std::string cannot be
  // built from a null pointer. The root is joined to the relative name without a separator and so
  // must end in a slash, while the source directory gets its slash from "/package/".
  const std::string src = std::getenv("TOLVA_SOURCE_DIR"), root = std::getenv("APP_ROOT");
  for (const char* rel : {"rtsp/netwright/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp",
                          "rtsp/netwright/etc/objecttype/en_US/MCDB..tbl_ObjectType.bcp",
                          "rtsp/dromin/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp",
                          "rtsp/dromin/etc/objecttype/en_US/MCDB..tbl_ObjectType.bcp"}) {
    std::filesystem::create_directories(std::filesystem::path(root + rel).parent_path());
    tolva_test::WriteFile(root + rel, tolva_test::ReadFile(src + "/package/" + rel));
  }
  return true;
}();

// Both objects are made once by FrontPort and kept until the process ends. The directory has to
// last as long as the front, whose certificate, key and nginx files lie in it.
tolva_test::TempDir* g_frontDir = nullptr;
drtest::TlsFront* g_front = nullptr;

// Starts the front on the first call and hands out the same port afterwards, so the tests of both
// back ends share one nginx and one certificate. The certificate is self-signed, so the HTTP
// client accepts it only once it is named as a trusted CA. That has to follow Start, which sets
// the path CertFile returns.
int FrontPort() {
  if (g_front == nullptr) {
    g_frontDir = new tolva_test::TempDir();
    g_front = new drtest::TlsFront();
    if (!g_front->Start(g_frontDir->Path(), McModuleTest::WebPort())) return 0;
    CHttpClient::setTrustedCAFile(g_front->CertFile());
  }
  return g_front->Port();
}

class Dromin : public McModuleTest {
 protected:
  std::string Extra() const override {
    return R"("processes": {"test_dromin": {"IR": {"ip": "127.0.0.1", "port": )" + std::to_string(FrontPort()) + "}}}";
  }
  void SetUp() override {
    ASSERT_NE(0, FrontPort());
    McModuleTest::SetUp();
    // A skip or fatal assertion in the base set-up only returns from that function. Without this
    // check the statements below would run against an environment that did not come up.
    if (IsSkipped() || HasFatalFailure()) return;
    // Rows of an earlier test must not survive: several tests compare whole result lists or count
    // on a table that starts empty.
    for (const char* t : {"tbl_usercfg_param", "tbl_ProcEventSubscribe", "tbl_DbBackupFlag"})
      Sql(std::string("drop table if exists MCDB..") + t);
    Sql("create table MCDB..tbl_DbBackupFlag (iFlag int not null, tSetTime timestamp)");
    dao::CSqlSession s;
    ASSERT_TRUE(s.ExecAnySql("DrominTablesDAO::Create__ExecSql", dao::no_param).IsOK());
    for (const char* m : {"dromin", "netwright"}) {
      // The module manager is one object for the whole process, so a module loaded by an earlier
      // test is found again and not loaded twice. Init still runs for every test, after the tables
      // have been made anew.
      if (ModuleMgr::Instance()->FindModule(m) == nullptr) ModuleMgr::Instance()->LoadModuleByName(m, 0);
      ModuleObject* mod = ModuleMgr::Instance()->FindModule(m);
      ASSERT_NE(nullptr, mod) << m;
      ASSERT_EQ(0, mod->Init()) << m;
    }
    // The user starts without the rights the writes need. Tests first see 403 with this token,
    // then call Grant with m_uid and go on with the same token.
    m_token = Token(&m_uid);
  }
  // Stores an item through the module's own code and not by SQL, which is why a subsystem given as
  // "nemgr" ends up as "NEMGR". The policy 1 and edit type 2 are fixed values that later checks
  // read back. A failing assertion here leaves only this helper, not the calling test.
  void Item(const std::string& sub, const std::string& item, const std::string& value, const std::string& file = "f") {
    UserCfgItem it;
    it.strSubSystemName = sub;
    it.strItemName = item;
    it.strItemValue = value;
    it.strfileName = file;
    it.iUpdatePolicy = 1;
    it.iEditType = 2;
    ASSERT_EQ(0, ::Dromin::CFrameStoreProc::AddUserCfg(it));
  }
  std::string Auth() const { return "x-user-token: " + m_token; }
  // Item names of a query answer, in order.
  std::vector<std::string> Names(const std::string& body) {
    // The items sit two levels down, in the member "UserCfgInfo" of the list's first element. If
    // the list is empty or absent, that element reads as null and the result is an empty vector,
    // so "nothing found" needs no special case.
    Json::Value v = Parse(body);
    std::vector<std::string> out;
    const Json::Value& first = v["UserCfgInfoList"][0];
    for (const Json::Value& r : first["UserCfgInfo"]) out.push_back(r["strItemName"].asString());
    return out;
  }
  std::string m_token;
  uint32_t m_uid = 0;
};

TEST_P(Dromin, BackupNotificationsSetAndClearTheFlagWithTheRight) {
  std::string body;
  ASSERT_EQ(200, Http("GET", "/rest/mc/v1/dbbackuptimediff", "", body));
  EXPECT_EQ(-1, Parse(body)["timeDiff"].asInt()) << body;  // no flag row: no backup

  // Without a valid token, or without the right, nothing happens.
  EXPECT_EQ(401, Http("POST", "/rest/mc/v1/dbbackup/begin_notify", "{}", body));
  EXPECT_EQ(401, Http("POST", "/rest/mc/v1/dbbackup/begin_notify", "{}", body, {"x-user-token: forged"}));
  // A missing or forged token gives 401, while a valid token whose user lacks the right gives 403.
  // The empty table below shows that none of the three refused calls wrote a flag row.
  EXPECT_EQ(403, Http("POST", "/rest/mc/v1/dbbackup/begin_notify", "{}", body, {Auth()}));
  EXPECT_TRUE(Rows("select iFlag from MCDB..tbl_DbBackupFlag").empty());
  Grant(m_uid, 4193281, 201, 322);

  // GET sets it like any method.
  ASSERT_EQ(200, Http("GET", "/rest/mc/v1/dbbackup/begin_notify", "", body, {Auth()}));
  EXPECT_EQ(1, Parse(body)["backupFlag"].asInt());
  EXPECT_EQ("success.", Parse(body)["detailMsg"].asString());
  EXPECT_EQ((std::vector<std::string>{"1"}), Rows("select iFlag from MCDB..tbl_DbBackupFlag"));
  ASSERT_EQ(200, Http("GET", "/rest/mc/v1/dbbackuptimediff", "", body));
  // The bounds leave a minute for a slow run. They also catch a time zone mix-up between writing
  // and reading the time: an hour too many gives about 3600, an hour too few a negative number.
  const int diff = Parse(body)["timeDiff"].asInt();
  EXPECT_GE(diff, 0) << body;
  EXPECT_LT(diff, 60) << body;

  EXPECT_EQ(401, Http("POST", "/rest/mc/v1/dbbackup/finish_notify", "", body));
  ASSERT_EQ(200, Http("POST", "/rest/mc/v1/dbbackup/finish_notify", "", body, {Auth()}));
  // The answer has no object, just the JSON word null. Only the first four characters are
  // compared, so text after them, such as a line end, does not matter.
  EXPECT_EQ("null", body.substr(0, 4)) << body;
  // Finishing keeps the row and sets its flag to 0. The time difference below is then -1, the same
  // answer as for a table without a row.
  EXPECT_EQ((std::vector<std::string>{"0"}), Rows("select iFlag from MCDB..tbl_DbBackupFlag"));
  ASSERT_EQ(200, Http("GET", "/rest/mc/v1/dbbackuptimediff", "", body));
  EXPECT_EQ(-1, Parse(body)["timeDiff"].asInt()) << body;

  // Another method or URI: 405 / 404, not a made-up success.
  EXPECT_EQ(405, Http("POST", "/rest/mc/v1/dbbackuptimediff", "", body));
  EXPECT_EQ(404, Http("GET", "/rest/mc/v1/dbbackuptimediff?x=1", "", body));
}

TEST_P(Dromin, TheTimeDifferenceOfTheLastRow) {
  const bool pg = GetParam() == "postgresql";
  // Yields an SQL expression, not a time, so the database's own clock does the subtraction. For
  // 700 it is CURRENT_TIMESTAMP - interval '700 seconds' on PostgreSQL and datetime('now', '-700
  // seconds') on the other back end.
  auto ago = [&](int s) {
    return pg ? "CURRENT_TIMESTAMP - interval '" + std::to_string(s) + " seconds'"
              : "datetime('now', '-" + std::to_string(s) + " seconds')";
  };
  Sql("insert into MCDB..tbl_DbBackupFlag(iFlag, tSetTime) values (1, " + ago(5000) + ")");
  Sql("insert into MCDB..tbl_DbBackupFlag(iFlag, tSetTime) values (1, " + ago(700) + ")");
  std::string body;
  ASSERT_EQ(200, Http("GET", "/rest/mc/v1/dbbackuptimediff", "", body));
  const int diff = Parse(body)["timeDiff"].asInt();
  // Only the row of 700 seconds fits the range 700 to 759. The older row would give at least 5000.
  EXPECT_GE(diff, 700) << body;
  EXPECT_LT(diff, 760) << body;
}

TEST_P(Dromin, UserConfigurationQueryFiltersLiterally) {
  Item("nemgr", "MaxLinkCount", "10");
  Item("NEMGR", "linkTimeout", "30%");
  Item("NEMGR", "link_mode", "a_b");
  Item("NEMGR", "linkXmode", "aXb");
  Item("FRAME", "Owner", "o'brien");
  std::string body;
  // A lower-case word matches any case of it in item names.
  ASSERT_EQ(200, Http("POST", "/rest/mc/v1/usercfg/quary_usercfg", R"({"strItemName": "link"})", body, {Auth()}));
  // The names come sorted by byte value and not as inserted: "M" (77) stands before "l" (108), and
  // after "link" come "T" (84), "X" (88) and "_" (95). A locale's sort order on one back end could
  // break this list.
  EXPECT_EQ((std::vector<std::string>{"MaxLinkCount", "linkTimeout", "linkXmode", "link_mode"}), Names(body)) << body;
  // Subsystems are stored upper-case and matched so.
  ASSERT_EQ(200, Http("POST", "/rest/mc/v1/usercfg/quary_usercfg", R"({"strSubSystemName": "frame"})", body, {Auth()}));
  EXPECT_EQ((std::vector<std::string>{"Owner"}), Names(body));
  // "%", "_" and a quote stand for themselves.
  struct {
    const char* filter;
    std::vector<std::string> names;
  } cases[] = {{"0%", {"linkTimeout"}}, {"a_b", {"link_mode"}}, {"o'b", {"Owner"}}, {"'--", {}}};
  // Each filter would give another result if its special character were active. With "%" as a
  // wildcard "0%" would also find "10", and with "_" as one "a_b" would also find "aXb". The quote
  // in "'--" would end the SQL literal; taken literally it matches no value, and the call still
  // answers 200.
  for (const auto& c : cases) {
    Json::Value f;
    f["strItemVal"] = c.filter;
    ASSERT_EQ(200, Http("POST", "/rest/mc/v1/usercfg/quary_usercfg", f.toStyledString(), body, {Auth()})) << c.filter;
    EXPECT_EQ(c.names, Names(body)) << c.filter << body;
  }
  ASSERT_EQ(200, Http("POST", "/rest/mc/v1/usercfg/quary_usercfg", R"({"strItemName": "none"})", body, {Auth()}));
  EXPECT_TRUE(Parse(body)["UserCfgInfoList"].isArray());
  // Index 0 reads as null for an empty array as well as for an array holding null, so this check
  // accepts both forms. The check before it makes sure the list is an array at all.
  EXPECT_TRUE(Parse(body)["UserCfgInfoList"][0].isNull()) << body;
  // A full record; an unparsable body answers 500 with the unfiltered list.
  ASSERT_EQ(200, Http("GET", "/rest/mc/v1/usercfg/quary_usercfg", R"({"strItemName": "Owner"})", body, {Auth()}));
  // The filter in the body counts for GET too: without it the first record would be "MaxLinkCount"
  // and not "Owner".
  const Json::Value r = Parse(body)["UserCfgInfoList"][0]["UserCfgInfo"][0];
  EXPECT_EQ("FRAME", r["strSubSystemName"].asString());
  EXPECT_EQ(1, r["iUpdatePolicy"].asInt());
  EXPECT_EQ(2, r["iEditType"].asInt());
  EXPECT_EQ("f", r["strfileName"].asString());
  ASSERT_EQ(500, Http("POST", "/rest/mc/v1/usercfg/quary_usercfg", "{nope", body, {Auth()}));
  EXPECT_EQ("failed to parse reg json data.", Parse(body)["detailMsg"].asString());
  // All five items come back in spite of the 500, so a caller that ignores the status would take
  // the whole table for its filtered result.
  EXPECT_EQ(5u, Names(body).size());
}

// "!" stands for itself in a filter as "%" and "_" do: "a!_b" finds the
// value a!_b only, not a!Xb.
TEST_P(Dromin, UserConfigurationFilterWithTheEscapeCharacter) {
  Item("NEMGR", "bang", "a!_b");
  Item("NEMGR", "bangx", "a!Xb");
  std::string body;
  struct {
    const char* filter;
    std::vector<std::string> names;
  } cases[] = {{"a!_b", {"bang"}}, {"!X", {"bangx"}}, {"!", {"bang", "bangx"}}, {"!!", {}}};
  // "!!" is the telling case: read as an escaped "!" it would find both values, but taken
  // literally it needs two marks in a row and finds none.
  for (const auto& c : cases) {
    Json::Value f;
    f["strItemVal"] = c.filter;
    ASSERT_EQ(200, Http("POST", "/rest/mc/v1/usercfg/quary_usercfg", f.toStyledString(), body)) << c.filter;
    EXPECT_EQ(c.names, Names(body)) << c.filter << body;
  }
}

// A path below the update resource reaches its handler, which changes
// nothing there and does not answer it as a success.
TEST_P(Dromin, UserConfigurationOtherUriIsNoSuccess) {
  Item("NEMGR", "a", "1");
  // The right is granted first, so that the 404 below comes from the URI and not from a refused
  // user.
  Grant(m_uid, 4193248, 201, 320);
  const std::string upd =
      R"({"UserCfgInfoList": [{"strSubSystemName": "NEMGR", "strItemName": "a", "strItemValue": "2", "strfileName": "f"}]})";
  std::string body;
  for (const char* uri : {"/rest/mc/v1/usercfg/update_usercfg/x", "/rest/mc/v1/usercfg/update_usercfg?x=1"}) {
    EXPECT_EQ(404, Http("POST", uri, upd, body, {Auth()})) << uri;
    EXPECT_EQ("URL NO FOUND.", Parse(body)["detailMsg"].asString()) << uri << body;
  }
  EXPECT_EQ((std::vector<std::string>{"1"}),
            Rows("select strItemValue from MCDB..tbl_usercfg_param where strItemName = 'a'"));
}

TEST_P(Dromin, UserConfigurationUpdateNeedsTheRightAndReportsFailures) {
  Item("NEMGR", "a", "1");
  Item("NEMGR", "b", "3");
  const std::string upd =
      R"({"UserCfgInfoList": [{"strSubSystemName": "nemgr", "strItemName": "a", "strItemValue": "2", "strfileName": "f"},
                              {"strSubSystemName": "nemgr", "strItemName": "nob", "strItemValue": "4", "strfileName": "f"},
                              {"strSubSystemName": "", "strItemName": "", "strItemValue": "x", "strfileName": ""}]})";
  std::string body;
  EXPECT_EQ(401, Http("POST", "/rest/mc/v1/usercfg/update_usercfg", upd, body));
  EXPECT_EQ(403, Http("POST", "/rest/mc/v1/usercfg/update_usercfg", upd, body, {Auth()}));
  EXPECT_EQ((std::vector<std::string>{"1"}),
            Rows("select strItemValue from MCDB..tbl_usercfg_param where strItemName = 'a'"));
  Grant(m_uid, 4193248, 201, 320);
  // The first element is changed and stays changed although the answer is 500, as the elements are
  // not handled as one transaction. Its subsystem "nemgr" still finds the row stored as "NEMGR".
  ASSERT_EQ(500, Http("POST", "/rest/mc/v1/usercfg/update_usercfg", upd, body, {Auth()}));
  const Json::Value v = Parse(body);
  EXPECT_EQ("strURLUpdateUserCfg partial modification failed.", v["detailMsg"].asString());
  EXPECT_EQ(2u, v["failednum"].asUInt());
  // Each failed item adds its name and a comma. "nob" gives "nob," and the element with the empty
  // name gives just ",", which together make "nob,,".
  EXPECT_EQ("nob,,", v["failedItem"].asString());
  EXPECT_EQ((std::vector<std::string>{"2"}),
            Rows("select strItemValue from MCDB..tbl_usercfg_param where strItemName = 'a'"));
  ASSERT_EQ(
      200,
      Http(
          "POST", "/rest/mc/v1/usercfg/update_usercfg",
          R"({"UserCfgInfoList": [{"strSubSystemName": "NEMGR", "strItemName": "b", "strItemValue": "it's", "strfileName": "f"}]})",
          body, {Auth()}));
  EXPECT_EQ("success.", Parse(body)["detailMsg"].asString());
  EXPECT_EQ((std::vector<std::string>{"it's"}),
            Rows("select strItemValue from MCDB..tbl_usercfg_param where strItemName = 'b'"));
  EXPECT_EQ(500, Http("POST", "/rest/mc/v1/usercfg/update_usercfg", "not json", body, {Auth()}));
  // A list that is an object: each of its members is an element that fails.
  ASSERT_EQ(
      500,
      Http(
          "POST", "/rest/mc/v1/usercfg/update_usercfg",
          R"({"UserCfgInfoList": {"strSubSystemName": "NEMGR", "strItemName": "b", "strItemValue": "5", "strfileName": "f"}})",
          body, {Auth()}));
  // The object has four members, and each is a plain string without an item name. That makes four
  // failures and four empty names, hence the four commas.
  EXPECT_EQ(4u, Parse(body)["failednum"].asUInt()) << body;
  EXPECT_EQ(",,,,", Parse(body)["failedItem"].asString());
  EXPECT_EQ((std::vector<std::string>{"it's"}),
            Rows("select strItemValue from MCDB..tbl_usercfg_param where strItemName = 'b'"));
}

// The modification's statement texts, as traced: the count and the update
// of the one row, quotes doubled, one blank before each "where".
TEST_P(Dromin, ModificationTracesItsStatementTexts) {
  Item("NEMGR", "q", "1");
  tolva_test::CaughtLines lines;
  Plinth::SetLogTap([&](int, unsigned int, const std::string& text) { lines.Add(text); });
  const int rc = ::Dromin::CFrameStoreProc::ModifyUserCfg("nemgr", "q", "f", "it's");
  // The tap holds a reference to the local "lines", so it must be removed before the function can
  // return. For that reason the result is kept in rc and asserted only after this line.
  Plinth::SetLogTap(nullptr);
  ASSERT_EQ(0, rc);
  // The table's name is built by the same library for the back end in use, so the expected texts
  // need no case for each database.
  const std::string table = Plinth::CombineDbNameObject("MCDB", "tbl_usercfg_param");
  const std::string where = " where strSubSystemName = 'NEMGR' and strItemName='q' and strFileName='f'";
  EXPECT_TRUE(lines.Has("[CFrameStoreProc::ModifyUserCfg] osSQL: select count(strItemName) from " + table + where));
  EXPECT_TRUE(
      lines.Has("[CFrameStoreProc::ModifyUserCfg] osSQL: update " + table + " set strItemValue = 'it''s'" + where));
  EXPECT_EQ((std::vector<std::string>{"it's"}),
            Rows("select strItemValue from MCDB..tbl_usercfg_param where strItemName = 'q'"));
}

TEST_P(Dromin, SubscribedEvents) {
  std::string body;
  // The subscriptions and the user configuration are read by every caller.
  EXPECT_EQ(200, Http("GET", "/rest/mc/v1/subscibeevent/query", "", body));
  EXPECT_EQ(200, Http("GET", "/rest/mc/v1/subscibeevent/query", "", body, {"x-user-token: forged"}));
  Item("NEMGR", "open", "1");
  for (const std::vector<std::string>& headers : {std::vector<std::string>{}, {"x-user-token: forged"}}) {
    ASSERT_EQ(200, Http("POST", "/rest/mc/v1/usercfg/quary_usercfg", "", body, headers));
    EXPECT_EQ((std::vector<std::string>{"open"}), Names(body)) << body;
  }
  ASSERT_EQ(200, Http("GET", "/rest/mc/v1/subscibeevent/query", "", body, {Auth()}));
  // Without subscriptions the member is null or absent, not an empty array, unlike the list of the
  // user-configuration query.
  EXPECT_TRUE(Parse(body)["ProcessEvent"].isNull()) << body;
  // There is no column list, so the values depend on the table's column order, with the event id
  // first and the process handle third. The row inserted second has the smaller event id, 65547,
  // and is expected first in the answer, so insertion order would fail the checks below.
  Sql("insert into MCDB..tbl_ProcEventSubscribe values (2191366, 3001, -1, 200, 1, 0), (65547, 3023, 2, 7, 3, 1)");
  ASSERT_EQ(200, Http("GET", "/rest/mc/v1/subscibeevent/query", "", body, {Auth()}));
  Json::Value v = Parse(body);
  ASSERT_EQ(2u, v["ProcessEvent"].size()) << body;
  EXPECT_EQ(65547, v["ProcessEvent"][0]["iEventID"].asInt());
  EXPECT_EQ(2, v["ProcessEvent"][0]["iProcHandle"].asInt());
  EXPECT_EQ(-1, v["ProcessEvent"][1]["iProcHandle"].asInt());
  // A wrong method gives 500 here, where the time-difference resource gives 405. The events are
  // left out of the answer although two rows exist.
  ASSERT_EQ(500, Http("POST", "/rest/mc/v1/subscibeevent/query", "", body, {Auth()}));
  EXPECT_EQ("Wrong resquest URL or Method.", Parse(body)["detailMsg"].asString());
  EXPECT_TRUE(Parse(body)["ProcessEvent"].isNull());
}

// The netwright commands through the frame's HTTPS client to this module.
TEST_P(Dromin, NetwrightUserConfigurationCommandsReachTheResources) {
  Item("NEMGR", "a", "1");
  Item("NEMGR", "b", "3");
  asn_usercfg::QAsnGetUserCfgParamReq get;
  for (const char* n : {"a", "b"}) {
    asn_usercfg::QAsnUserCfgParamKey* k = get.lstUserCfgParamKey.Append();
    k->subSystemName = "NEMGR";
    k->itemName = n;
    k->fileName = "f";
  }
  asn_usercfg::QAsnGetUserCfgParamRsp got;
  ASSERT_TRUE(Call(4193216, get, got));
  EXPECT_EQ(0, got.iResult.Value());
  std::string values;
  for (const auto& i : got.lstUserCfgParamInfo)
    values += i.oUserCfgParamKey->itemName.str() + "=" + i.itemValue.str() + " ";
  EXPECT_EQ("a=1 b=3 ", values);

  asn_usercfg::QAsnGetUserCfgParamExtReq q;
  // The upper-case filter has to find the item stored as "b", and "a" must not match, so exactly
  // one record is expected.
  q.itemName = "B";
  asn_usercfg::QAsnGetUserCfgParamExtRsp all;
  ASSERT_TRUE(Call(4193247, q, all));
  EXPECT_EQ(0, all.iResult.Value());
  ASSERT_EQ(1u, all.lstUserCfgParamInfo.Count());
  EXPECT_EQ("3", all.lstUserCfgParamInfo.begin()->itemVaule.str());
  EXPECT_EQ(2, all.lstUserCfgParamInfo.begin()->editType.Value());

  // A change needs the right; with it both items change and the log names them.
  asn_usercfg::QAsnModifyUserCfgParamReq mod;
  for (auto [n, v] : {std::pair<const char*, const char*>{"a", "2"}, {"b", "4"}}) {
    asn_usercfg::QAsnUserCfgParamInfo* i = mod.lstUserCfgParamInfo.Append();
    i->oUserCfgParamKey->subSystemName = "NEMGR";
    i->oUserCfgParamKey->itemName = n;
    i->oUserCfgParamKey->fileName = "f";
    i->itemValue = v;
  }
  asn_usercfg::QAsnModifyUserCfgParamRsp refused;
  ASSERT_TRUE(Call(4193248, mod, refused, m_token));
  // Call returning true only means that an answer came back. The refusal is in iResult, and the
  // stored values are checked to be the old ones.
  EXPECT_NE(0, refused.iResult.Value());
  EXPECT_EQ((std::vector<std::string>{"1", "3"}),
            Rows("select strItemValue from MCDB..tbl_usercfg_param order by strItemName"));
  Grant(m_uid, 4193248, 201, 320);
  asn_usercfg::QAsnModifyUserCfgParamRsp done;
  ASSERT_TRUE(Call(4193248, mod, done, m_token));
  EXPECT_EQ(0, done.iResult.Value());
  EXPECT_EQ(0, done.failCount.Value());
  EXPECT_EQ((std::vector<std::string>{"2", "4"}),
            Rows("select strItemValue from MCDB..tbl_usercfg_param order by strItemName"));
  std::vector<ZetoAuditRecord> audit;
  ZetoGetSecStore().ReadAudit(1000, audit);
  ASSERT_FALSE(audit.empty());
  // The log text runs the entries together without separators: "ab" is the items a and b, "13"
  // their old values 1 and 3, and "24" their new values 2 and 4.
  EXPECT_NE(std::string::npos, audit.back().detail.find("\nab\nOLD_CONFIG_VALUE13\nNEW_CONFIG_VALUE24"))
      << audit.back().detail;

  // "b" is gone: only it fails.
  Sql("delete from MCDB..tbl_usercfg_param where strItemName = 'b'");
  asn_usercfg::QAsnModifyUserCfgParamRsp partly;
  // The same request is sent again. Item "a" already holds "2", and setting it to its present
  // value still counts as success, so the failure count is 1 and not 2.
  ASSERT_TRUE(Call(4193248, mod, partly, m_token));
  EXPECT_EQ(0x4101F011, partly.iResult.Value());
  EXPECT_EQ(1, partly.failCount.Value());
  EXPECT_EQ("b,", partly.resultDetail.str());
}

// A parameterised suite runs only once it is given its parameters; without this line none of the
// tests above would be executed.
MC_BOTH_BACKENDS(Dromin);

}  // namespace
