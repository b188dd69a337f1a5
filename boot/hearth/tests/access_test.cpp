// Who may have the kolna-manager process (3022) serve what, as installed and
// started by tolva-launch with its shipped module list, on each back end:
// nobody (no token at all), users made with tolva-token calling through
// tolva-call or the web server, and this program as a server process of the
// install. Each refused write is read back: nothing changed.
//   plain      a user without any right
//   elsewhere  the rights of the access-parameter and auto-detection
//              commands, managing NE 99 only
//   keeper     the same rights, managing NEs 11, 12 and 13
// NEs 11 to 14 are known to the topology (the resource service stand-in);
// behind the gateway of scripts/run (HearthGateway) the sample network's
// NEs are.
// Beside run the security service's second factor (process 52, none
// needed) and, where a case needs them, the management centre's stand-ins
// (NE owners, or the system key pair).
#include <json/json.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "HearthInstall.h"
#include "NoTokenCall.h"
#include "QScoutry.h"
#include "ZetoSecStore.h"
#include "asndevproperties.h"
#include "asnemsif.h"
#include "asnscoutry.h"
#include "asntelnetdelete.h"
#include "qcommonbatch.h"
#include "qconcordmgrtelnet.h"
#include "qconcordmgrtelnetpara.h"

namespace {

using hearth_test::Contents;
using hearth_test::FirstAnswer;
using hearth_test::WaitFor;

constexpr long kRefused = 0x42005079;
constexpr long kNotManaged = 0x42005079;  // an NE the user does not manage: fewer managed than asked
constexpr uint16_t kNeManager = 2301;  // this program, when it acts as a server process
const char kTopologyRemove[] = "Remove the telnet parameters of a removed NE";  // command 13's name

std::string Encoded(const AsnType& m) {
  std::string enc;
  EXPECT_TRUE(AsnEncode(m, enc));
  return enc;
}

class HearthAccess : public hearth_test::HearthInstall {
 protected:
  enum Who { kNobody, kPlain, kElsewhere, kKeeper, kServer };

  void SetUp() override {
    HearthInstall::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (m_resources)
      for (uint32_t ne : {11, 12, 13, 14}) m_resources->AddNe(ne);
    ASSERT_TRUE(LaunchPeer("stencilsec", "STENCILSEC_READY")) << Output("stencilsec");
    ASSERT_TRUE(Launch("hearth", "3022")) << Output("hearth");
    ASSERT_TRUE(JoinAsServer(kNeManager));
    // The users of this case (one PostgreSQL database serves every case of
    // the program, so each case has users of its own).
    static int cases = 0;
    const std::string suffix = "-" + std::to_string(++cases);
    std::string why;
    const std::vector<std::string> rights = {"201", "100", "-1", "-1"};
    struct User {
      Who who;
      std::vector<std::vector<std::string>> rights;
      std::vector<std::string> nes;
    } users[] = {{kPlain, {}, {}}, {kElsewhere, {rights}, {"99"}}, {kKeeper, {rights}, {"11", "12", "13"}}};
    for (const User& u : users) {
      m_names[u.who] = Name(u.who) + suffix;
      m_tokens[u.who] = UserTokenFile(m_names[u.who], u.rights, u.nes, why);
      ASSERT_FALSE(m_tokens[u.who].empty()) << why;
    }
    m_store = ZetoOpenMcdbSecStore();
    ASSERT_NE(nullptr, m_store);
  }

  static std::string Name(Who who) {
    switch (who) {
      case kNobody:
        return "nobody";
      case kPlain:
        return "plain";
      case kElsewhere:
        return "elsewhere";
      case kKeeper:
        return "keeper";
      case kServer:
        return "a server process";
    }
    return "?";
  }

  // A peer of the test's making, named as its boot library (HearthInstall::Peer).
  bool LaunchPeer(const std::string& boot, const std::string& readyVar, const std::vector<std::string>& extra = {}) {
    return Peer(boot, boot, readyVar, extra);
  }

  // A user's call through tolva-call: the first answer, the status in `status`.
  Json::Value UserCall(Who who, const std::vector<std::string>& args, int* status = nullptr) {
    std::string out;
    const int rc = Call(m_tokens[who], args, out);
    if (status != nullptr) *status = rc;
    m_lastOutput = out;
    return FirstAnswer(out);
  }

  // The same with the token file of a user made by the case.
  Json::Value UserCall(const std::string& tokenFile, const std::vector<std::string>& args) {
    std::string out;
    Call(tokenFile, args, out);
    m_lastOutput = out;
    return FirstAnswer(out);
  }

  // Every template as a server process reads them (11537293): id → name.
  std::map<long long, std::string> Templates() {
    qconcordmgrtelnet::QAsnGetAllTelnetTemplRsp rsp;
    std::string body;
    EXPECT_EQ(0, AsServer(3022, 1, 11537293, std::string(), body));
    EXPECT_TRUE(AsnDecode(rsp, body.data(), static_cast<long>(body.size())));
    std::map<long long, std::string> out;
    for (unsigned long i = 0; i < rsp.oTelenetTmplLst.Count(); ++i)
      out[rsp.oTelenetTmplLst.At(i)->iTemplID.Value()] = rsp.oTelenetTmplLst.At(i)->strTemplName.str();
    return out;
  }

  // The telnet parameters of NEs as a server process stores them (11537511):
  // no credentials, user "root".
  void Seed(const std::vector<long long>& nes) {
    qconcordmgrtelnet::QAsnSetDevTelnetParaReq req;
    for (long long ne : nes) {
      qconcordmgrtelnet::QAsnDevTelnetPara* e = req.oTelnetParaLst.Append();
      e->neID.Set(ne);
      qconcordmgrtelnet::QAsnResTelnetPara& p = *e->oResTelnetPara;
      p.iDevID.GetOrCreate()->Set(ne);
      p.iAuthMode.Set(4);
      p.strLoginUser.Set("root");
      p.iProtocolVersion.Set(1);
      p.iPrivilegeLevel.Set(15);
      p.iLoginTimeout.Set(30);
      p.iResponseTimeout.Set(30);
      p.iPort.Set(23);
    }
    qconcordmgrtelnet::QAsnSetDevTelnetParaRsp rsp;
    ASSERT_TRUE(AsServer(3022, 1, 11537511, req, rsp));
    ASSERT_EQ(0, rsp.iResult.Value()) << rsp.oFailLst.Count();
  }

  // The NEs with stored telnet parameters, as a server process reads them
  // (44015, every NE).
  std::vector<long long> Stored() {
    asndevproperties::AsnDevPropertiesLstReq req;
    req.oFilterType.Set(0);
    asndevproperties::AsnDevPropertiesLstRsp rsp;
    EXPECT_TRUE(AsServer(3022, 8, 44015, req, rsp));
    EXPECT_EQ(0, rsp.iErrorCode.Value());
    std::vector<long long> nes;
    for (unsigned long i = 0; i < rsp.oDevPropertiesLst.Count(); ++i)
      nes.push_back(rsp.oDevPropertiesLst.At(i)->iDevID.Value());
    std::sort(nes.begin(), nes.end());
    return nes;
  }

  // True once the operation log holds a record of the user for the command
  // (its name in the command table) with the error code.
  bool Logged(const std::string& user, const std::string& command, int errCode) {
    return WaitFor(
        [&] {
          std::vector<ZetoAuditRecord> all;
          m_store->ReadAudit(100000, all);
          for (const ZetoAuditRecord& a : all)
            if (a.userName == user && a.cmdName == command && a.errCode == errCode) return true;
          return false;
        },
        30000);
  }

  // A DELETE of the parameter resource for an NE by curl: the status; the
  // user's token goes in a header file, never on the command line.
  int RestDelete(Who who, const std::string& ne) { return RestDelete(who == kNobody ? "" : m_tokens[who], ne); }
  int RestDelete(const std::string& tokenFile, const std::string& ne) {
    std::vector<std::string> argv = {
        "curl",
        "-s",
        "-o",
        m_dir.File("rest.body"),
        "-w",
        "%{http_code}",
        "-X",
        "DELETE",
        "http://127.0.0.1:" + std::to_string(m_webPort) + "/rest/hearth/v1/telnetpara/" + ne};
    if (!tokenFile.empty()) {
      const std::string headers = m_dir.File("rest.headers");
      tolva_test::WriteFile(headers, "x-user-token: " + Contents(tokenFile) + "\n");
      argv.insert(argv.end(), {"-H", "@" + headers});
    }
    std::string out;
    EXPECT_EQ(0, Tool(argv, {}, out)) << out;
    return std::atoi(out.c_str());
  }

  std::map<Who, std::string> m_names, m_tokens;
  std::unique_ptr<ZetoSecStore> m_store;
  std::string m_lastOutput;
};

// Command 13 (the topology dropped an NE; no answer), the list deletion
// 11535446 and DELETE /rest/hearth/v1/telnetpara/<NE>: refused to nobody, to
// a user without the right and to one not managing the NE, served for a
// user with both; the parameter read 44015 (credentials in transport form)
// answers a user the NEs it manages only.
TEST_P(HearthAccess, TelnetParametersByCaller) {
  // The NE managers owning the NEs, as the management centre knows them:
  // none here, so stored parameters go to no NE manager.
  tolva_test::WriteFile(m_dir.File("mc.json"),
                        R"({"locateError": 0, "excludeProcs": [], "locateNames": [], "devices": [], "cmdRoutes": {}})");
  ASSERT_TRUE(LaunchPeer("simmc", "SIMMC_READY", {"SIMMC_TABLES=" + m_dir.File("mc.json")})) << Output("simmc");
  Seed({11, 12, 13, 14});
  const std::vector<long long> all = {11, 12, 13, 14};
  ASSERT_EQ(all, Stored());

  // 44015, every NE.
  asndevproperties::AsnDevPropertiesLstReq every;
  every.oFilterType.Set(0);
  EXPECT_EQ(kRefused, tolva_test::CallWithoutToken(m_nats->Url(), 3022, 44015, Encoded(every), 8));
  struct Read {
    Who who;
    long code;
    std::vector<long long> nes;
  } reads[] = {{kPlain, kRefused, {}}, {kElsewhere, 0, {}}, {kKeeper, 0, {11, 12, 13}}};
  for (const Read& r : reads) {
    const Json::Value a = UserCall(r.who, {"--tm", "8", "3022", "44015", "asndevproperties::AsnDevPropertiesLstReq",
                                           R"({"oFilterType": 0})", "asndevproperties::AsnDevPropertiesLstRsp"});
    EXPECT_EQ(r.code, a["answer"]["iErrorCode"].asInt64()) << Name(r.who) << "\n" << m_lastOutput;
    std::vector<long long> got;
    for (const Json::Value& e : a["answer"]["oDevPropertiesLst"]) got.push_back(e["iDevID"].asInt64());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(r.nes, got) << Name(r.who);
  }

  // 13 for NE 11.
  AsnEmsIfDelDevReq drop;
  drop.iUserID.Set(0);
  drop.iDevID.Set(11);
  EXPECT_EQ(kRefused, tolva_test::CallWithoutToken(m_nats->Url(), 3022, 13, Encoded(drop)));
  for (Who who : {kPlain, kElsewhere}) {
    UserCall(who, {"--timeout", "2", "3022", "13", "AsnEmsIfDelDevReq", R"({"iUserID": 0, "iDevID": 11})"});
    // The refusal is in the operation log once the handler is through.
    EXPECT_TRUE(Logged(m_names[who], kTopologyRemove, static_cast<int>(kRefused))) << Name(who);
    EXPECT_EQ(all, Stored()) << Name(who);
  }
  UserCall(kKeeper, {"--timeout", "2", "3022", "13", "AsnEmsIfDelDevReq", R"({"iUserID": 0, "iDevID": 11})"});
  // The topology's removal writes no operation log of its own.
  EXPECT_TRUE(WaitFor([&] { return Stored() == std::vector<long long>{12, 13, 14}; }, 30000));
  std::vector<ZetoAuditRecord> audit;
  m_store->ReadAudit(100000, audit);
  for (const ZetoAuditRecord& a : audit) EXPECT_FALSE(a.userName == m_names[kKeeper] && a.cmdName == kTopologyRemove);

  // 11535446 for NE 12.
  AsnDeleteTelnetParaReq del;
  del.iUserID.Set(0);
  del.missionID.Set(0);
  dmf_res_asn::AsnTelnetNeInfo* n = del.neInfoList.Append();
  n->iDevID.Set(12);
  n->strDevName.Set("NE 12");
  EXPECT_EQ(kRefused, tolva_test::CallWithoutToken(m_nats->Url(), 3022, 11535446, Encoded(del)));
  const std::string delJson =
      R"({"iUserID": 0, "missionID": 0, "neInfoList": [{"iDevID": 12, "strDevName": "NE 12"}]})";
  struct Delete {
    Who who;
    long code;
    std::vector<long long> left;
  } deletes[] = {{kPlain, kRefused, {12, 13, 14}}, {kElsewhere, kNotManaged, {12, 13, 14}}, {kKeeper, 0, {13, 14}}};
  for (const Delete& d : deletes) {
    const Json::Value a =
        UserCall(d.who, {"3022", "11535446", "AsnDeleteTelnetParaReq", delJson, "dmf_res_asn::AsnDeleteTelnetParaRsp"});
    EXPECT_EQ(d.code, a["answer"]["result"]["result"].asInt64()) << Name(d.who) << "\n" << m_lastOutput;
    EXPECT_EQ(0, a["answer"]["secAuthResult"].asInt64()) << Name(d.who);
    EXPECT_EQ(d.left, Stored()) << Name(d.who);
  }

  // The web resource for NE 13: no token 401, no right or not the NE 403.
  struct Rest {
    Who who;
    int status;
    std::vector<long long> left;
  } rests[] = {{kNobody, 401, {13, 14}}, {kPlain, 403, {13, 14}}, {kElsewhere, 403, {13, 14}}, {kKeeper, 200, {14}}};
  for (const Rest& r : rests) {
    EXPECT_EQ(r.status, RestDelete(r.who, "13")) << Name(r.who);
    EXPECT_EQ(r.left, Stored()) << Name(r.who);
  }
}

// Template writes (47876 add) need the command's right: nobody and a user
// without it add nothing.
TEST_P(HearthAccess, TemplatesByCaller) {
  auto names = [&] {
    qconcordmgrtelnet::QAsnGetAllTelnetTemplRsp rsp;
    std::string body;
    EXPECT_EQ(0, AsServer(3022, 1, 11537293, std::string(), body));
    EXPECT_TRUE(AsnDecode(rsp, body.data(), static_cast<long>(body.size())));
    std::set<std::string> out;
    for (unsigned long i = 0; i < rsp.oTelenetTmplLst.Count(); ++i)
      out.insert(rsp.oTelenetTmplLst.At(i)->strTemplName.str());
    return out;
  };
  const std::set<std::string> before = names();
  auto add = [](const std::string& name) {
    return R"({"iUserID": 0, "oResTelnetTmpl": {"iTemplID": 0, "strTemplName": ")" + name +
           R"(", "iTemplType": 0, "oResTelnetPara": {"iProctocolType": 0, "strUsePrivateKey": "",
           "strUsePrivateKeyPwd": "", "iAuthMode": 4, "strLoginUser": "root", "strLoginPwd": "",
           "iProtocolVersion": 1, "iIsEnable": 0, "iPrivilegeLevel": 15, "strPrivilegePwd": "",
           "iLoginTimeout": 30, "iResponseTimeout": 30, "iPort": 23}}})";
  };
  dmf_res_asn::AsnResConfTelnetTmplReq byNobody;
  byNobody.oResTelnetTmpl->strTemplName.Set("by-nobody");
  EXPECT_EQ(kRefused, tolva_test::CallWithoutToken(m_nats->Url(), 3022, 47876, Encoded(byNobody)));
  struct Add {
    Who who;
    long code;
  } adds[] = {{kPlain, kRefused}, {kKeeper, 0}};
  for (const Add& a : adds) {
    const Json::Value r = UserCall(a.who, {"3022", "47876", "dmf_res_asn::AsnResConfTelnetTmplReq",
                                           add("by-" + m_names[a.who]), "dmf_res_asn::AsnResParaTmplResp"});
    EXPECT_EQ(a.code, r["answer"]["oResult"]["iCode"].asInt64()) << Name(a.who) << "\n" << m_lastOutput;
  }
  std::set<std::string> expected = before;
  expected.insert("by-" + m_names[kKeeper]);
  EXPECT_EQ(expected, names());
}

// Template 1, the built-in default, comes with the installation: a user's
// first template gets a later id, template 1 is not deleted (0x42005015),
// alone or in a list, and a user who chose no default template (or whose
// default was deleted) is handed template 1 by 11535614.
TEST_P(HearthAccess, BuiltInTemplate) {
  constexpr long kTemplateOne = 0x42005015;
  std::map<long long, std::string> all = Templates();
  ASSERT_EQ(1u, all.count(1)) << "template 1 is installed";
  EXPECT_EQ("Default", all[1]);

  const std::string own = "own-" + m_names[kKeeper];
  const Json::Value added =
      UserCall(kKeeper, {"3022", "47876", "dmf_res_asn::AsnResConfTelnetTmplReq",
                         R"({"iUserID": 0, "oResTelnetTmpl": {"iTemplID": 0, "strTemplName": ")" + own +
                             R"(", "iTemplType": 1, "oResTelnetPara": {"iProctocolType": 0, "strUsePrivateKey": "",
                    "strUsePrivateKeyPwd": "", "iAuthMode": 4, "strLoginUser": "ops", "strLoginPwd": "",
                    "iProtocolVersion": 1, "iIsEnable": 0, "iPrivilegeLevel": 15, "strPrivilegePwd": "",
                    "iLoginTimeout": 30, "iResponseTimeout": 30, "iPort": 2323}}})",
                         "dmf_res_asn::AsnResParaTmplResp"});
  ASSERT_EQ(0, added["answer"]["oResult"]["iCode"].asInt64()) << m_lastOutput;
  long long ownId = 0;
  for (const auto& [id, name] : Templates())
    if (name == own) ownId = id;
  EXPECT_GT(ownId, 1) << "the first template of a user is not template 1";

  auto del = [&](const std::string& ids) {
    return UserCall(kKeeper, {"3022", "47878", "dmf_res_asn::AsnResDelTemplReq",
                              R"({"iUserID": 0, "lstTemplateID": [)" + ids + "]}",
                              "qinvipdmfcommon::AsnResult"})["answer"]["iCode"]
        .asInt64();
  };
  EXPECT_EQ(kTemplateOne, del("1")) << m_lastOutput;
  EXPECT_EQ(kTemplateOne, del(std::to_string(ownId) + ", 1")) << m_lastOutput;
  all = Templates();
  EXPECT_EQ(1u, all.count(1));
  EXPECT_EQ(1u, all.count(ownId)) << "a list naming template 1 deletes nothing";

  // The default template of the token's user, as name/value pairs.
  auto defaultOf = [&](Who who) {
    const Json::Value a = UserCall(who, {"3022", "11535614", "qcommon::QAsnNVSList",
                                         R"([{"name": "userid", "value": "0"}])", "qcommon::QAsnNVSList"});
    std::map<std::string, std::string> pairs;
    for (const Json::Value& p : a["answer"]) pairs[p["name"].asString()] = p["value"].asString();
    return pairs;
  };
  const std::map<std::string, std::string> builtIn = {
      {"templateid", "1"}, {"templatename", "Default"}, {"result", "0"}};
  for (Who who : {kPlain, kKeeper}) EXPECT_EQ(builtIn, defaultOf(who)) << Name(who) << "\n" << m_lastOutput;
  const Json::Value set =
      UserCall(kKeeper, {"3022", "11535613", "qcommon::QAsnNVSList",
                         R"([{"name": "userid", "value": "0"}, {"name": "templateid", "value": ")" +
                             std::to_string(ownId) + R"("}, {"name": "templatename", "value": ")" + own + R"("}])",
                         "qcommon::QAsnNVSList"});
  EXPECT_EQ("0", set["answer"][0]["value"].asString()) << m_lastOutput;
  EXPECT_EQ(std::to_string(ownId), defaultOf(kKeeper)["templateid"]) << m_lastOutput;
  EXPECT_EQ(0, del(std::to_string(ownId))) << m_lastOutput;
  EXPECT_EQ(builtIn, defaultOf(kKeeper)) << "a deleted default falls back to template 1\n" << m_lastOutput;
}

// NE reports (11537909) come from NE managers: a user's report, whatever
// its rights, stores nothing; a server process's is taken. The detection
// switches (11534850) and the deletion of detected NEs (11534853) need the
// command's right.
TEST_P(HearthAccess, NeDetectionByCaller) {
  // The management centre's system key pair, with which the switches'
  // answer protects its password placeholder.
  const std::string pem = m_dir.File("rsa.pem");
  std::string out;
  ASSERT_EQ(0,
            Tool({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", pem}, {}, out))
      << out;
  ASSERT_TRUE(LaunchPeer("mcstandin", "MCSTANDIN_READY", {"MCSTANDIN_RSA_PEM=" + pem})) << Output("mcstandin");
  auto detect = [&] {
    return UserCall(kPlain, {"3022", "11534849", "asnscoutry::AsnScoutryCfgGetReq", R"({"userId": 0})",
                             "asnscoutry::AsnScoutryCfgGetRsp"})["answer"]["isAutoDetect"]
        .asInt();
  };
  auto detected = [&] {
    std::vector<std::pair<long long, std::string>> out;  // serial, gateway address
    const Json::Value a = UserCall(kPlain, {"3022", "11534851", "asnscoutry::AsnScoutryInfoReq", R"({"userId": 0})",
                                            "asnscoutry::AsnScoutryInfoRsp"});
    EXPECT_TRUE(a["answer"]["result"]["isSuccess"].asBool()) << m_lastOutput;
    for (const Json::Value& e : a["answer"]["asnNeInfoLst"])
      out.emplace_back(e["serialNo"].asInt64(), e["asnGatewayLst"][0]["gatewayAddress"].asString());
    return out;
  };

  // The switches: new-tunnel detection on (bit 1).
  asnscoutry::AsnScoutryCfgSetReq on;
  on.isAutoDetect.Set(2);
  EXPECT_EQ(kRefused, tolva_test::CallWithoutToken(m_nats->Url(), 3022, 11534850, Encoded(on)));
  const std::string onJson = R"({"userId": 0, "isAutoDetect": 2})";
  struct Set {
    Who who;
    long code;
    int after;
  } sets[] = {{kPlain, kRefused, 0}, {kKeeper, 0, 2}};
  for (const Set& s : sets) {
    const Json::Value a = UserCall(
        s.who, {"3022", "11534850", "asnscoutry::AsnScoutryCfgSetReq", onJson, "asnscoutry::AsnScoutryCfgGetRsp"});
    EXPECT_EQ(s.code, a["answer"]["result"]["retCode"].asInt64()) << Name(s.who) << "\n" << m_lastOutput;
    EXPECT_EQ(s.after, detect()) << Name(s.who);
  }

  // Reports of an NE behind a gateway at an address of the sender's choice.
  q_scoutry::QAsnReportNEReq report;
  q_scoutry::QAsnNeReportInfo* ne = report.oReportNeLst.Append();
  ne->phyID.Set(0x90001);
  ne->neName.Set("found");
  ne->gneType.Set(1);
  ne->gneID.Set(0x90002);
  ne->gneName.Set("gateway");
  ne->gneIp.Set("203.0.113.9");
  EXPECT_EQ(kRefused, tolva_test::CallWithoutToken(m_nats->Url(), 3022, 11537909, Encoded(report)));
  const std::string reportJson =
      R"({"oReportNeLst": [{"neID": 0, "phyID": 589825, "neName": "found", "gneType": 1, "gneID": 589826,
          "gneName": "gateway", "gneIp": "203.0.113.9", "gnePort": 0, "tp4GNEAddr": "", "tp4GNESAP": ""}]})";
  for (Who who : {kPlain, kKeeper}) {
    const Json::Value a =
        UserCall(who, {"3022", "11537909", "q_scoutry::QAsnReportNEReq", reportJson, "q_scoutry::QAsnReportNERsp"});
    EXPECT_EQ(kRefused, a["answer"]["erroResult"]["result"].asInt64()) << Name(who) << "\n" << m_lastOutput;
    EXPECT_TRUE(detected().empty()) << Name(who);
  }
  q_scoutry::QAsnReportNERsp taken;
  ASSERT_TRUE(AsServer(3022, 1, 11537909, report, taken));
  EXPECT_EQ(0, taken.erroResult->result.Value());
  std::vector<std::pair<long long, std::string>> records = detected();
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ("203.0.113.9", records[0].second);

  // Deletion of the detected NE.
  asnscoutry::AsnNeDeleteReq del;
  del.serialIDLst.Append()->Set(records[0].first);
  EXPECT_EQ(kRefused, tolva_test::CallWithoutToken(m_nats->Url(), 3022, 11534853, Encoded(del)));
  const std::string delJson = R"({"userId": 0, "serialIDLst": [)" + std::to_string(records[0].first) + "]}";
  struct Del {
    Who who;
    long code;
    size_t left;
  } dels[] = {{kPlain, kRefused, 1}, {kKeeper, 0, 0}};
  for (const Del& d : dels) {
    const Json::Value a =
        UserCall(d.who, {"3022", "11534853", "asnscoutry::AsnNeDeleteReq", delJson, "asnscoutry::AsnNeDeleteRsp"});
    EXPECT_EQ(d.code, a["answer"]["result"]["result"].asInt64()) << Name(d.who) << "\n" << m_lastOutput;
    EXPECT_EQ(d.left, detected().size()) << Name(d.who);
  }
}

// The debug level (0xC0F3) changes a process's trace thresholds: server
// processes only, on the kolna manager and on the clock view (3088). Each
// caller names a module of its own; only the server's is set.
TEST_P(HearthAccess, DebugLevelByCaller) {
  ASSERT_TRUE(Launch("dialpane", "3088")) << Output("dialpane");
  for (uint16_t proc : {3022, 3088}) {
    const std::string p = std::to_string(proc);
    EXPECT_EQ(kRefused, tolva_test::CallWithoutToken(m_nats->Url(), proc, 0xC0F3, "bynobody 1")) << p;
    for (Who who : {kPlain, kKeeper}) {
      int status = 0;
      const Json::Value a = UserCall(who, {"--raw", p, "0xC0F3", "by" + Name(who) + " 2"}, &status);
      EXPECT_EQ(1, status) << p << " " << Name(who) << "\n" << m_lastOutput;
      EXPECT_EQ(kRefused, a["errorCode"].asInt64()) << p << " " << Name(who) << "\n" << m_lastOutput;
    }
    std::string body;
    EXPECT_EQ(0, AsServer(proc, 1, 0xC0F3, "byserver 3", body)) << p;
    EXPECT_EQ("byserver 3\n", body) << p;
    EXPECT_EQ(0, AsServer(proc, 1, 0xC0F3, std::string(), body)) << p;
    EXPECT_EQ("byserver 3\n", body) << p << ": the thresholds set";
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, HearthAccess, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

// The process's resource service behind the gateway of scripts/run
// (tolva-sim-ir in front of the management centre, HearthInstall.h).
class HearthGateway : public HearthAccess {
 protected:
  bool Gateway() const override { return true; }

  // The NEs the NE manager stand-in was sent parameters for (11538328), with
  // the login user each carried.
  std::map<long long, std::string> SentToNeManager() {
    std::map<long long, std::string> out;
    std::istringstream lines(Contents(m_neManagerLog));
    Json::CharReaderBuilder b;
    for (std::string line; std::getline(lines, line);) {
      Json::Value v;
      std::string errs;
      std::istringstream in(line);
      if (!Json::parseFromStream(b, in, &v, &errs) || v["code"].asInt64() != 11538328) continue;
      for (const Json::Value& n : v["nes"]) out[n["neID"].asInt64()] = n["user"].asString();
    }
    return out;
  }
};

// Parameter sets stored through the gateway: the topology check of each NE
// (query-by-native-ids) reaches the resource service stand-in, which knows
// the sample network's NEs and no others. A user with the right and the NEs
// sets explicit parameters (47874) and applies a template of his by its name
// (11536328); a server process applies the built-in template by its name
// (11536328) and sets parameters directly (11537511). The user reads them
// back (47875, 44015); the NE manager owning the NEs, as the centre names
// it, is sent them.
TEST_P(HearthGateway, ParameterSetsThroughTheGateway) {
  const long long a = 3145729, b = 3145730, d = 3145731, e = 3145732, unknown = 99999;
  std::string why;
  const std::string user = "gateway-" + m_names[kKeeper];
  const std::string token = UserTokenFile(
      user, {{"201", "100", "-1", "-1"}},
      {std::to_string(a), std::to_string(b), std::to_string(d), std::to_string(e), std::to_string(unknown)}, why);
  ASSERT_FALSE(token.empty()) << why;
  auto para = [](const std::string& login, int port) {
    return R"({"iProctocolType": 0, "strUsePrivateKey": "", "strUsePrivateKeyPwd": "", "iAuthMode": 4,
               "strLoginUser": ")" +
           login + R"(", "strLoginPwd": "", "iProtocolVersion": 1, "iIsEnable": 0, "iPrivilegeLevel": 15,
               "strPrivilegePwd": "", "iLoginTimeout": 30, "iResponseTimeout": 30, "iPort": )" +
           std::to_string(port) + "}";
  };

  // 47874 for a sample NE and one the topology does not know.
  const Json::Value set = UserCall(
      token, {"3022", "47874", "dmf_res_private_asn::AsnUMResConfTelnetReq",
              R"({"missionID": 0, "iUserID": 0, "lstDevID": [)" + std::to_string(a) + ", " + std::to_string(unknown) +
                  R"(], "oResTelnetPara": [)" + para("root", 2323) + ", " + para("root", 2323) + "]}",
              "dmf_res_private_asn::AsnUMSetTelnetResp"});
  EXPECT_EQ(0x2FFFFFF9, set["answer"]["iCode"].asInt64()) << "some NEs were not stored\n" << m_lastOutput;
  ASSERT_EQ(1u, set["answer"]["setResult"].size()) << m_lastOutput;
  EXPECT_EQ(unknown, set["answer"]["setResult"][0]["neID"].asInt64());
  EXPECT_EQ(0x2120E33F, set["answer"]["setResult"][0]["result"]["retCode"].asInt64()) << "unknown to the topology";

  // 11536328 by the user: his own template for NE b.
  const std::string own = "gateway-own-" + m_names[kKeeper];
  const Json::Value added =
      UserCall(token, {"3022", "47876", "dmf_res_asn::AsnResConfTelnetTmplReq",
                       R"({"iUserID": 0, "oResTelnetTmpl": {"iTemplID": 0, "strTemplName": ")" + own +
                           R"(", "iTemplType": 1, "oResTelnetPara": )" + para("ops", 2325) + "}}",
                       "dmf_res_asn::AsnResParaTmplResp"});
  ASSERT_EQ(0, added["answer"]["oResult"]["iCode"].asInt64()) << m_lastOutput;
  const Json::Value byName = UserCall(
      token, {"3022", "11536328", "qconcordmgrtelnetpara::QAsnConfTelnetParaReq",
              R"({"iUserID": 0, "lstDevID": [)" + std::to_string(b) + R"(], "strTemplateName": ")" + own + R"("})",
              "qcommon::QAsnBatchRsp"});
  EXPECT_EQ(0, byName["answer"]["iResult"].asInt64()) << m_lastOutput;
  EXPECT_EQ(0u, byName["answer"]["lstErrInfo"].size()) << m_lastOutput;

  // A server process: the built-in template for NE e (11536328); NE d and
  // the unknown NE directly (11537511), d stored, the unknown NE not.
  qconcordmgrtelnetpara::QAsnConfTelnetParaReq builtIn;
  builtIn.lstDevID.Append()->Set(e);
  builtIn.strTemplateName.Set("Default");
  qcommon::QAsnBatchRsp builtInRsp;
  ASSERT_TRUE(AsServer(3022, 1, 11536328, builtIn, builtInRsp));
  EXPECT_EQ(0, builtInRsp.iResult.Value());
  EXPECT_EQ(0u, builtInRsp.lstErrInfo.Count());
  qconcordmgrtelnet::QAsnSetDevTelnetParaReq direct;
  for (long long ne : {d, unknown}) {
    qconcordmgrtelnet::QAsnDevTelnetPara* p = direct.oTelnetParaLst.Append();
    p->neID.Set(ne);
    p->oResTelnetPara->iAuthMode.Set(4);
    p->oResTelnetPara->strLoginUser.Set("admin");
    p->oResTelnetPara->iPort.Set(2324);
  }
  qconcordmgrtelnet::QAsnSetDevTelnetParaRsp directRsp;
  ASSERT_TRUE(AsServer(3022, 1, 11537511, direct, directRsp));
  EXPECT_EQ(0x2FFFFFF9, directRsp.iResult.Value());
  ASSERT_EQ(1u, directRsp.oFailLst.Count());
  EXPECT_EQ(unknown, directRsp.oFailLst.At(0)->devID.Value());
  EXPECT_EQ(0x2120E33F, directRsp.oFailLst.At(0)->errCode.Value());

  // Read back by the user: 47875 (an NE without parameters gets the default
  // set, port -1; the built-in template's " " user reads empty) and 44015.
  std::string ids;
  for (long long ne : {a, b, d, e, unknown}) ids += (ids.empty() ? "" : ", ") + std::to_string(ne);
  const Json::Value got =
      UserCall(token, {"3022", "47875", "dmf_res_asn::AsnResGetParaReq", R"({"iUserID": 0, "lstDevID": [)" + ids + "]}",
                       "dmf_res_asn::AsnResGetTelnetParaResp"});
  EXPECT_EQ(0, got["answer"]["oResult"]["iCode"].asInt64()) << m_lastOutput;
  std::map<long long, std::pair<std::string, long long>> read;  // NE → login user, port
  for (const Json::Value& p : got["answer"]["lstTelentPara"])
    read[p["iDevID"].asInt64()] = {p["strLoginUser"].asString(), p["iPort"].asInt64()};
  const std::map<long long, std::pair<std::string, long long>> expected = {
      {a, {"root", 2323}}, {b, {"ops", 2325}}, {d, {"admin", 2324}}, {e, {"", 23}}, {unknown, {"", -1}}};
  EXPECT_EQ(expected, read) << m_lastOutput;
  const Json::Value props = UserCall(token, {"--tm", "8", "3022", "44015", "asndevproperties::AsnDevPropertiesLstReq",
                                             R"({"oFilterType": 0})", "asndevproperties::AsnDevPropertiesLstRsp"});
  EXPECT_EQ(0, props["answer"]["iErrorCode"].asInt64()) << m_lastOutput;
  std::map<long long, long long> ports;
  for (const Json::Value& p : props["answer"]["oDevPropertiesLst"]) ports[p["iDevID"].asInt64()] = p["iPort"].asInt64();
  EXPECT_EQ((std::map<long long, long long>{{a, 2323}, {b, 2325}, {d, 2324}, {e, 23}}), ports) << m_lastOutput;
  // By NE type (the sample NEs a to e are of type 21, version 0): the NEs of
  // the type come from the resource service's "equal" filter on "typeId".
  const Json::Value byType =
      UserCall(token, {"--tm", "8", "3022", "44015", "asndevproperties::AsnDevPropertiesLstReq",
                       R"({"oFilterType": 1, "iDevTypeId": 21, "iDevTypeVersionID": 0})",
                       "asndevproperties::AsnDevPropertiesLstRsp"});
  EXPECT_EQ(0, byType["answer"]["iErrorCode"].asInt64()) << m_lastOutput;
  std::map<long long, long long> typed;
  for (const Json::Value& p : byType["answer"]["oDevPropertiesLst"]) typed[p["iDevID"].asInt64()] = p["iPort"].asInt64();
  EXPECT_EQ(ports, typed) << m_lastOutput;

  // The owning NE manager was sent each stored NE's parameters (11537511's
  // without waiting: looked for until they came).
  EXPECT_TRUE(WaitFor([&] { return SentToNeManager().count(d) != 0; }, 30000)) << Contents(m_neManagerLog);
  EXPECT_EQ((std::map<long long, std::string>{{a, "root"}, {b, "ops"}, {d, "admin"}, {e, " "}}), SentToNeManager())
      << Contents(m_neManagerLog);

  // What the case stored goes again (one database serves every case).
  for (long long ne : {a, b, d, e}) EXPECT_EQ(200, RestDelete(token, std::to_string(ne))) << ne;
  for (const auto& [id, name] : Templates()) {
    if (name != own) continue;
    EXPECT_EQ(0, UserCall(token, {"3022", "47878", "dmf_res_asn::AsnResDelTemplReq",
                                  R"({"iUserID": 0, "lstTemplateID": [)" + std::to_string(id) + "]}",
                                  "qinvipdmfcommon::AsnResult"})["answer"]["iCode"]
                     .asInt64())
        << m_lastOutput;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, HearthGateway, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
