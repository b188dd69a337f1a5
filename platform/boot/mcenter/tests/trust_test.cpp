// Who may change the management centre's state, against the process as
// tolva-launch runs it with its modules, on each back end: every write
// resource and command of hubkeep, dromin and netwright asked by nobody (no
// token), by a user without the right and by a user who holds it; the
// servers-only commands and resources (neam's NE registration) also by this
// program as a server process of the install. After each refusal the state is read back through the centre's
// own reads: nothing changed. Replacing the NE partition rules (4193224)
// needs its right too (it touches no NE) and is served to a server process.
#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "AsnCodec.h"
#include "AsnInt.h"
#include "CmdMSG.h"
#include "HubkeepDeploy.h"
#include "HubkeepFrame.h"
#include "JsonTestSupport.h"
#include "McenterProcess.h"
#include "ModuleTestSupport.h"
#include "NoTokenCall.h"
#include "SysConfReader.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
// (libzetosec comes with the task framework; its folder is not among this
// test's include folders.)
#include "ServerSignature.h"

using mcenter_test::Contents;

namespace {

constexpr long kRefused = 0x42005079;

Json::Value Parse(const std::string& text) { return tolva_test::ParseJson(text); }

// This program as a server process of the install: the error code of the
// centre's answer to command `code` with `req` on task manager `tm` (-1: no
// answer), the answer decoded into `rsp`.
long AskAsServer(uint32_t code, uint8_t tm, const AsnType& req, AsnType& rsp) {
  std::string body, answer;
  AsnEncode(req, body, 1 << 20);
  const long error = tolva_test::AskAsServer(3001, tm, code, body, answer);
  if (error != 0) return error;
  return AsnDecode(rsp, answer) != 0 ? 0 : -2;
}

class CentreTrust : public mcenter_test::McenterTest {
 protected:

  int Run(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string& output) {
    return tolva_test::RunToEnd(argv, env, m.dir.File("tool-" + std::to_string(++m_runs) + ".out"), 60000, output);
  }
  // A user made with tolva-token with the rights given (each OTID OSTID OID
  // CMD): its token.
  std::string User(const std::string& name, const std::vector<std::vector<std::string>>& rights) {
    std::string output;
    for (const auto& step : tolva_test::UserTokenSteps(name, rights, {}))
      EXPECT_EQ(0, Run(tolva_test::TokenCommand(mcenter_test::KeyFile(), m.conf, step), m.Env(), output)) << output;
    std::istringstream lines(output);
    for (std::string l; std::getline(lines, l);)
      if (l.compare(0, 4, "ZT1:") == 0) return l;
    return "";
  }
  // tolva-call as the holder of `token`: the error code of the one answer
  // (-1 when none came) and the answer as JSON.
  long Call(const std::string& token, const std::vector<std::string>& args, Json::Value& answer) {
    std::vector<std::string> argv = {tolva_test::BinaryPath("tolva-call")};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string output;
    Run(argv, m.Env({"TOLVA_TOKEN=" + token}), output);
    const size_t at = output.find('{');
    const Json::Value v = at != std::string::npos ? Parse(output.substr(at)) : Json::Value();
    if (!v.isMember("errorCode")) {
      answer = output;
      return -1;
    }
    answer = v["answer"];
    return static_cast<long>(v["errorCode"].asInt64());
  }

  int m_runs = 0;
};

TEST_P(CentreTrust, WritesNeedTheRightAndRefusalsChangeNothing) {
  // Rights of the shipped command tables: equivalent-NE numbers (201/321),
  // backup notifications (201/322), the NE-IP table and the user
  // configuration (201/320). The user without them holds another right.
  const std::string rightless = User("rightless", {{"201", "360", "-1", "1159"}});
  const std::string holder = User("holder", {{"201", "321", "-1", "4193280"},
                                             {"201", "322", "-1", "4193281"},
                                             {"201", "320", "-1", "4193209"},
                                             {"201", "320", "-1", "4193248"}});
  ASSERT_FALSE(rightless.empty());
  ASSERT_FALSE(holder.empty());
  ASSERT_TRUE(m.Start()) << Contents(m.out);

  // The centre's reads the rows below check their effect with.
  auto equalNumbers = [&] {
    Json::Value a;
    EXPECT_EQ(0, Call(rightless,
                      {"--tm", "200", "3001", "2256911", "asn_frame::AsnGetEquipTypeEquNEReq", "{}",
                       "asn_frame::AsnGetEquipTypeEquNERsp"},
                      a));
    std::string types;
    for (const Json::Value& e : a["equNEList"]) types += std::to_string(e["equipType"].asInt()) + ";";
    return types;
  };
  auto backupDiff = [&] {
    std::string body;
    EXPECT_EQ(200, m.Http("GET", "/rest/mc/v1/dbbackuptimediff", "", body));
    return Parse(body)["timeDiff"].asInt() >= 0 ? std::string("flag set") : std::string("no flag");
  };
  auto traceLength = [&] {
    std::string body;
    EXPECT_EQ(200, m.Http("POST", "/rest/mc/v1/usercfg/quary_usercfg",
                          R"({"strSubSystemName": "TRANS", "strItemName": "nTraceQxDataMaxLength"})", body,
                          {"x-user-token: " + rightless}));
    return Parse(body)["UserCfgInfoList"][0]["UserCfgInfo"][0]["strItemValue"].asString();
  };
  auto neIpTable = [&] {
    Json::Value a;
    EXPECT_EQ(0, Call(rightless,
                      {"--tm", "200", "3001", "4193208", "asn_frame::AsnNeIP2NMSIPReq",
                       R"({"userID": 0, "operType": 0})", "asn_frame::AsnNeIP2NMSIPRsp"},
                      a));
    std::string rows;
    for (const Json::Value& e : a["lstNeNMSIP"]) rows += e["beginNEIP"].asString() + ";";
    return rows;
  };

  // ---- REST: nobody 401, no right 403, the right 200 ----
  struct Rest {
    const char* what;
    const char* method;
    const char* path;
    const char* body;
    std::function<std::string()> state;
    std::string before, after;  // the state before the holder's request and after it
  };
  const std::vector<Rest> rest = {
      {"register equivalent-NE numbers", "POST", "/rest/mc/v1/equalnenum",
       R"([{"EquipmentType": 30, "EquNum": 1.5, "EquAsonNENum": 2}])", equalNumbers, "", "30;"},
      {"delete equivalent-NE numbers", "DELETE", "/rest/mc/v1/equalnenum/30", "", equalNumbers, "30;", ""},
      {"backup begins", "POST", "/rest/mc/v1/dbbackup/begin_notify", "", backupDiff, "no flag", "flag set"},
      {"backup ends", "POST", "/rest/mc/v1/dbbackup/finish_notify", "", backupDiff, "flag set", "no flag"},
      {"change user configuration", "POST", "/rest/mc/v1/usercfg/update_usercfg",
       R"({"UserCfgInfoList": [{"strSubSystemName": "TRANS", "strItemName": "nTraceQxDataMaxLength",
                                "strItemValue": "600", "strfileName": "PUBLIC"}]})",
       traceLength, "500", "600"},
  };
  for (const Rest& r : rest) {
    SCOPED_TRACE(r.what);
    std::string body;
    EXPECT_EQ(r.before, r.state());
    EXPECT_EQ(401, m.Http(r.method, r.path, r.body, body)) << body;
    EXPECT_EQ(401, m.Http(r.method, r.path, r.body, body, {"x-user-token: ZT1:forged"})) << body;
    EXPECT_EQ(403, m.Http(r.method, r.path, r.body, body, {"x-user-token: " + rightless})) << body;
    EXPECT_EQ(r.before, r.state());
    EXPECT_EQ(200, m.Http(r.method, r.path, r.body, body, {"x-user-token: " + holder})) << body;
    EXPECT_EQ(r.after, r.state());
  }
  // The NAT table is a read of every caller.
  std::string body;
  EXPECT_EQ(200, m.Http("GET", "/rest/mc/v1/getnatinfolist", "", body)) << body;
  EXPECT_EQ(200, m.Http("GET", "/rest/mc/v1/getnatinfolist", "", body, {"x-user-token: " + rightless})) << body;

  // ---- NATS: replacing the NE-IP table needs the right of 4193209 ----
  const std::vector<std::string> replace = {"--tm",
                                            "200",
                                            "3001",
                                            "4193209",
                                            "asn_frame::AsnNeIP2NMSIPReq",
                                            R"({"userID": 0, "operType": 0,
          "lstNeNMSIP": [{"beginNEIP": "10.0.0.1", "endNEIP": "10.0.0.9", "nmsInfo": {"nmsIP": "1.1.1.1"}}]})",
                                            "asn_frame::AsnNeIP2NMSIPRsp"};
  EXPECT_EQ(kRefused, tolva_test::CallWithoutToken(m.nats->Url(), 3001, 4193209, std::string(), 200));
  Json::Value a;
  EXPECT_EQ(0, Call(rightless, replace, a));
  EXPECT_EQ(kRefused, a["result"].asInt64()) << a;
  EXPECT_EQ("", neIpTable());
  EXPECT_EQ(0, Call(holder, replace, a));
  EXPECT_EQ(0, a["result"].asInt64()) << a;
  EXPECT_EQ("10.0.0.1;", neIpTable());

  // ---- servers only: an SNMP port group (4193219) and the database
  // settings (4193200) are refused to every user, even one with every right
  // the tables grant (the group answered as none, -1; the settings with
  // nothing in them), and served to a server process ----
  const std::string everything = User("everything", {{"-1", "-1", "-1", "-1"}});
  for (const auto& [who, token] :
       std::vector<std::pair<const char*, std::string>>{{"no right", rightless}, {"every right", everything}}) {
    SCOPED_TRACE(who);
    // A new group (the INTEGER 1; the schemas name no class of a bare INTEGER).
    EXPECT_EQ(0, Call(token, {"--raw", "--tm", "200", "3001", "4193219", std::string("\x02\x01\x01", 3)}, a)) << a;
    // A user's request for the database settings gets the empty list.
    EXPECT_EQ(0, Call(token,
                      {"--tm", "1", "3001", "4193200", "asn_frame::AsnNameValue", R"({"name": "MCDB", "value": ""})",
                       "asn_frame::AsnNameList"},
                      a))
        << a;
    EXPECT_EQ(0u, a.size()) << a;
  }
  // (A request with no token at all is refused before any handler.)
  EXPECT_EQ(kRefused, tolva_test::CallWithoutToken(m.nats->Url(), 3001, 4193219, std::string(), 200));
  EXPECT_EQ(kRefused, tolva_test::CallWithoutToken(m.nats->Url(), 3001, 4193200, std::string(), 1));

  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m.conf));
  ASSERT_TRUE(InitProcessEnv(9305, nullptr, false, 0, nullptr, true));
  // The install's range holds one group of ports: had a refused request taken
  // it, none would be left for this process.
  AsnInt own(0), group;
  EXPECT_EQ(0, AskAsServer(4193219, 200, own, group));
  EXPECT_EQ(0, group.Value());
  asn_frame::AsnNameValue db;
  db.name = "MCDB";
  asn_frame::AsnNameList settings;
  EXPECT_EQ(0, AskAsServer(4193200, 1, db, settings));
  EXPECT_NE(0u, settings.Count());
  ZetoAppMgr::Destroy();
  EXPECT_EQ(0, m.Stop()) << Contents(m.out);
}

// The IS service's NE registration (module "neam") and the configuration
// query of module "mcconf", in a centre of those two modules (mcconf then
// serves its paths itself): each resource asked by nobody, with a forged
// token, by a user and by this program as a server process of the install.
// NE managers register and delete NEs: those writes are served to server
// processes only, even a user of every right is refused; the reads serve
// every known caller. After each refusal of a write the registration is read
// back: nothing was recorded.
TEST_P(CentreTrust, RegistrationIsForServersAndReadsForKnownCallers) {
  // (Names of their own: on PostgreSQL the tests of this program share one
  // database.)
  const std::string plain = User("reg-plain", {});
  const std::string everything = User("reg-everything", {{"-1", "-1", "-1", "-1"}});
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(everything.empty());
  ASSERT_TRUE(m.Start({"MCENTER_MODULES=neam,mcconf"})) << Contents(m.out);
  // This program joins the install as server process 9306: its service token.
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m.conf));
  ASSERT_TRUE(InitProcessEnv(9306, nullptr, false, 0, nullptr, true));
  // (Its requests carry its signature, made per request.)
  const std::string asServer = tolva_test::kServerHeader;

  // The registration of NE 3145800 as the service holds it.
  auto registration = [&] {
    std::string body;
    const int status = m.Http("GET", "/svc/neam/v2/ne?devid=3145800", "", body, {asServer});
    if (status == 404) return std::string("none");
    const Json::Value v = Parse(body);
    if (status != 200) return "status " + std::to_string(status);
    return v["key"].asString() + (v["deleting"].asBool() ? " deleting" : "");
  };
  enum Need { kServerOnly, kKnownCaller };
  struct Rest {
    const char* what;
    Need need;
    const char* method;
    const char* path;
    const char* body;
    int served;                 // the status served to the server process
    std::string before, after;  // the registration before and after (empty: not looked at)
  };
  const std::vector<Rest> rest = {
      {"register an NE", kServerOnly, "POST", "/svc/neam/v2/ne",
       R"({"devid": 3145800, "key": "3rd_10.9.0.1", "ownertype": 3022})", 201, "none", "3rd_10.9.0.1"},
      {"read the registration", kKnownCaller, "GET", "/svc/neam/v2/ne?devid=3145800", "", 200, "3rd_10.9.0.1",
       "3rd_10.9.0.1"},
      {"read the owner", kKnownCaller, "GET", "/svc/neam/v2/devowner?devid=3145800", "", 200, "", ""},
      {"sum equivalent NEs", kKnownCaller, "POST", "/svc/neam/v2/equalnum/bynes", R"({"devid_list": [3145800]})", 200,
       "", ""},
      {"mark the NE as being deleted", kServerOnly, "PUT", "/svc/neam/v2/ne/deleting?devid=3145800", "", 200,
       "3rd_10.9.0.1", "3rd_10.9.0.1 deleting"},
      {"delete the NE", kServerOnly, "DELETE", "/svc/neam/v2/ne?devid=3145800", "", 200, "3rd_10.9.0.1 deleting",
       "none"},
      {"the owner-refresh notice", kKnownCaller, "PUT", "/rest/svc/neam/v2/owner/refresh", "", 204, "", ""},
      {"read the user configuration", kKnownCaller, "POST", "/rest/mc/v1/usercfg/quary_usercfg",
       R"({"strSubSystemName": "TRANS"})", 200, "", ""},
  };
  for (const Rest& r : rest) {
    SCOPED_TRACE(r.what);
    std::string body;
    if (!r.before.empty()) {
      EXPECT_EQ(r.before, registration());
    }
    EXPECT_EQ(401, m.Http(r.method, r.path, r.body, body)) << body;
    EXPECT_EQ(401, m.Http(r.method, r.path, r.body, body, {"x-user-token: ZT1:forged"})) << body;
    EXPECT_EQ(401, m.Http(r.method, r.path, r.body, body, {"x-service-token: ZS1:forged"})) << body;
    if (r.need == kServerOnly) {
      // Even a user of every right.
      EXPECT_EQ(403, m.Http(r.method, r.path, r.body, body, {"x-user-token: " + everything})) << body;
      EXPECT_EQ(403, m.Http(r.method, r.path, r.body, body, {"x-user-token: " + plain})) << body;
    } else {
      EXPECT_EQ(r.served, m.Http(r.method, r.path, r.body, body, {"x-user-token: " + plain})) << body;
    }
    if (!r.before.empty()) {
      EXPECT_EQ(r.before, registration());
    }
    EXPECT_EQ(r.served, m.Http(r.method, r.path, r.body, body, {asServer})) << body;
    if (!r.after.empty()) {
      EXPECT_EQ(r.after, registration());
    }
  }
  // What the configuration read answered the user.
  std::string body;
  ASSERT_EQ(200, m.Http("POST", "/rest/mc/v1/usercfg/quary_usercfg", R"({"strItemName": "nTraceQxDataMaxLength"})",
                        body, {"x-user-token: " + plain}));
  EXPECT_EQ("nTraceQxDataMaxLength", Parse(body)["UserCfgInfoList"][0]["UserCfgInfo"][0]["strItemName"].asString())
      << body;
  // NE id allocation, a write of server processes: a refused allocation
  // takes no id, so the server's next one follows its previous one.
  auto allocate = [&](const std::string& key, const std::vector<std::string>& headers) {
    std::string answer;
    const int status =
        m.Http("POST", "/svc/neam/v2/ne/allocid", R"({"devid": 0, "key": ")" + key + "\"}", answer, headers);
    return std::make_pair(status, status == 200 ? Parse(answer)["devid"].asUInt64() : 0);
  };
  const auto first = allocate("3rd_10.9.0.2", {asServer});
  ASSERT_EQ(200, first.first);
  const std::vector<std::pair<std::vector<std::string>, int>> refused = {{{}, 401},
                                                                         {{"x-user-token: ZT1:forged"}, 401},
                                                                         {{"x-service-token: ZS1:forged"}, 401},
                                                                         {{"x-user-token: " + everything}, 403},
                                                                         {{"x-user-token: " + plain}, 403}};
  for (const auto& [headers, status] : refused) EXPECT_EQ(status, allocate("3rd_10.9.0.3", headers).first);
  EXPECT_EQ(std::make_pair(200, first.second + 1), allocate("3rd_10.9.0.4", {asServer}));
  ZetoAppMgr::Destroy();
  EXPECT_EQ(0, m.Stop()) << Contents(m.out);
}

TEST_P(CentreTrust, PartitionRulesAreReplacedOnlyWithTheRight) {
  // The row of 4193224 in the shipped command table is object 201/100; the
  // other users hold other rights of the centre. (Users of the tests share
  // the PostgreSQL back end: their names are the test's own.)
  const std::string rightless = User("rules-rightless", {{"201", "360", "-1", "1159"}});
  const std::string centre = User("rules-centre", {{"201", "321", "-1", "4193280"}, {"201", "320", "-1", "4193209"}});
  const std::string holder = User("rules-holder", {{"201", "100", "-1", "4193224"}});
  ASSERT_FALSE(rightless.empty());
  ASSERT_FALSE(centre.empty());
  ASSERT_FALSE(holder.empty());
  ASSERT_TRUE(m.Start()) << Contents(m.out);

  // The rules as the centre's read (4193225) lists them: "type/handle/rule/begin-end;".
  auto rules = [&] {
    Json::Value a;
    EXPECT_EQ(0, Call(rightless,
                      {"--tm", "200", "3001", "4193225", "q_nedeployment::QAsnQueryPartitionRuleReq",
                       R"({"userID": 0})", "q_nedeployment::QAsnQueryPartitionRuleRsp"},
                      a));
    EXPECT_EQ(0, a["iErrorCode"].asInt64()) << a;
    std::string text;
    for (const Json::Value& r : a["oRuleList"])
      text += std::to_string(r["procID"].asInt()) + "/" + std::to_string(r["procHandle"].asInt()) + "/" +
              std::to_string(r["iRuleType"].asInt()) + "/" + std::to_string(r["iBeginValue"].asInt()) + "-" +
              std::to_string(r["iEndValue"].asInt()) + ";";
    return text;
  };
  auto replace = [](int type, int begin) {
    return std::vector<std::string>{
        "--tm",
        "200",
        "3001",
        "4193224",
        "q_nedeployment::QAsnSetPartitionRuleReq",
        R"({"userID": 0, "oRuleList": [{"procID": )" + std::to_string(type) +
            R"(, "procHandle": 1, "iRuleType": 1, "iBeginValue": )" + std::to_string(begin) +
            R"(, "iEndValue": )" + std::to_string(begin + 9) + "}]}",
        "q_nedeployment::QAsnSetPartitionRuleRsp"};
  };
  EXPECT_EQ("", rules());
  EXPECT_EQ(kRefused, tolva_test::CallWithoutToken(m.nats->Url(), 3001, 4193224, std::string(), 200));
  EXPECT_EQ("", rules());
  struct Row {
    const char* who;
    std::string token;
    long result;       // iErrorCode of the answer
    std::string after;  // the rules then
  };
  const std::vector<Row> rows = {
      {"a user without a right", rightless, kRefused, ""},
      {"a user with other rights of the centre", centre, kRefused, ""},
      {"a user with the right", holder, 0, "3000/1/1/65537-65546;"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.who);
    Json::Value a;
    EXPECT_EQ(0, Call(r.token, replace(3000, 65537), a)) << a;
    EXPECT_EQ(r.result, a["iErrorCode"].asInt64()) << a;
    EXPECT_EQ(r.after, rules());
  }
  // A refused user does not undo the rules either.
  Json::Value a;
  EXPECT_EQ(0, Call(rightless, replace(3010, 131073), a)) << a;
  EXPECT_EQ(kRefused, a["iErrorCode"].asInt64()) << a;
  EXPECT_EQ("3000/1/1/65537-65546;", rules());

  // A server process of the install replaces them.
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m.conf));
  ASSERT_TRUE(InitProcessEnv(9307, nullptr, false, 0, nullptr, true));
  q_nedeployment::QAsnSetPartitionRuleReq set;
  q_nedeployment::QAsnPartitionRule* rule = set.oRuleList.Append();
  rule->procID = 3020;
  rule->procHandle = 2;
  rule->iRuleType = 1;
  rule->iBeginValue = 196609;
  rule->iEndValue = 196618;
  q_nedeployment::QAsnSetPartitionRuleRsp done;
  EXPECT_EQ(0, AskAsServer(4193224, 200, set, done));
  EXPECT_EQ(0, done.iErrorCode.Value());
  EXPECT_EQ("3020/2/1/196609-196618;", rules());
  ZetoAppMgr::Destroy();
  EXPECT_EQ(0, m.Stop()) << Contents(m.out);
}

INSTANTIATE_TEST_SUITE_P(Backends, CentreTrust, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
