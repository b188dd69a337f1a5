// Who may have the dispatcher's security questions about other users
// answered, against the dispatcher process as tolva-launch runs it with
// libferrystone, on each back end of the user directory: user ids by name
// (1159) and the devices a user manages (1028) need the command's right;
// the right checks of any user (1030) are for server processes only (a user
// gets the empty list). The
// questions about the holder of a token the request names (its rights, 1163;
// administrator membership, 1170) are answered to a user only about its own
// token, to a server process about any; a forged token or another user's is
// refused. Nobody (no token) is refused by the transport; a refusal carries
// nothing of the answer.
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../../ne/relaywick/tests/RightCheckRequests.h"
#include "AsnCodec.h"
#include "BootProcessTest.h"
#include "CmdMSG.h"
#include "ModuleTestSupport.h"
#include "NoTokenCall.h"
#include "RelaywickCommands.h"
#include "SysConfReader.h"
#include "ZetoAppMgr.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"

namespace {

using boot_test::BootProcess;
using boot_test::Contents;

constexpr long kRefused = 0x42005079;

class DispatcherTrust : public BootProcess {
 protected:
  std::string KeyFile() const { return m_dir.File("keys/tolva.key"); }

  int Run(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string& output) {
    return tolva_test::RunToEnd(argv, env, m_dir.File("tool-" + std::to_string(++m_runs) + ".out"), 60000, output);
  }
  // tolva-token against this install; its output.
  std::string Token(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {tolva_test::BinaryPath("tolva-token"), "--key-file", KeyFile(), "--conf", m_conf};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string output;
    EXPECT_EQ(0, Run(argv, {}, output)) << output;
    return output;
  }
  // A user with the rights given (each OTID OSTID OID CMD): its token file.
  std::string User(const std::string& name, const std::vector<std::vector<std::string>>& rights) {
    Token({"add-user", name});
    for (const auto& r : rights) {
      std::vector<std::string> g = {"grant", name};
      g.insert(g.end(), r.begin(), r.end());
      Token(g);
    }
    const std::string issued = Token({"issue", name, "--ip", "127.0.0.1"});
    const std::string file = m_dir.File("token-of-" + name);
    tolva_test::WriteFile(file, issued.substr(0, issued.find('\n')));
    return file;
  }
  // tolva-call to the dispatcher as the holder of `tokenFile`: the error code
  // of its one answer and the answer's JSON (-1 when there is none).
  long Ask(const std::string& tokenFile, uint32_t code, const std::string& req, const std::string& json,
           const std::string& rsp, std::string& answer) {
    std::string output;
    Run({tolva_test::BinaryPath("tolva-call"), "--token-file", tokenFile, "--tm", "1", "4032", std::to_string(code),
         req, json, rsp},
        {"APP_CONF_FILE=" + m_conf, "APP_ROOT=" + m_root, "TOLVA_KEY_FILE=" + KeyFile()}, output);
    const size_t at = output.find("\"errorCode\" : ");
    answer = output.substr(std::min(output.find('{'), output.size()));
    if (at == std::string::npos) return -1;
    return std::atol(output.c_str() + at + 14);
  }

  int m_runs = 0;
};

// This process as a server process of the install (it shares the key file):
// the error code of the dispatcher's answer to `req`, decoded into `rsp`.
long AskAsServer(uint32_t code, const AsnType& req, AsnType& rsp) {
  std::string body, answer;
  AsnEncode(req, body, 1 << 20);
  const long error = tolva_test::AskAsServer(4032, 1, code, body, answer);
  if (error != 0) return error;
  return AsnDecode(rsp, answer) != 0 ? 0 : -2;
}

TEST_P(DispatcherTrust, QuestionsAboutOtherUsersNeedTheRightOrAServerProcess) {
  Token({"init-keys"});
  Token({"add-user", "subject", "--id", "4242"});
  for (const char* ne : {"70", "71"}) Token({"add-device", "subject", ne});
  Token({"grant", "subject", "201", "5", "-1", "100"});
  // A user with a right of another command; one with the rights of the
  // shipped command table for 1159 and 1028 (object 201/360), and of 1030
  // as far as the table could grant it (it has no row: servers only).
  const std::string rightless = User("rightless", {{"201", "320", "-1", "4193209"}});
  const std::string holder =
      User("holder", {{"201", "360", "-1", "1159"}, {"201", "360", "-1", "1028"}, {"-1", "-1", "-1", "1030"}});
  ASSERT_TRUE(Launch("ferrystone", "ferrystone: process 4032 running")) << Output();

  const std::string rightCheck =
      R"({"rightList": [{"userid": 4242, "otid": 201, "ostid": 5, "oid": 3, "cmdid": 100}]})";
  struct Row {
    uint32_t code;
    const char* req;
    std::string json;
    const char* rsp;
    long rightless, holder;  // error codes (1030: 0 and the empty list)
    const char* served;      // in the holder's answer
  };
  const std::vector<Row> rows = {
      {1159, "AsnGetUserIDByNameReq", R"({"strUserNameList": ["subject"]})", "AsnGetUserIDByNameRsp", kRefused, 0,
       "4242"},
      {1028, "AsnTopoIfRefreshDevSnmpParaReq", "[4242]", "AsnTopoIfRefreshDevSnmpParaReq", kRefused, 0, "71"},
      {1030, "AsnSMRightCheckReq", rightCheck, "ASNULList", 0, 0, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(kRefused, tolva_test::CallWithoutToken(m_nats->Url(), 4032, r.code, std::string()));
    std::string answer;
    EXPECT_EQ(r.rightless, Ask(rightless, r.code, r.req, r.json, r.rsp, answer)) << answer;
    EXPECT_EQ(std::string::npos, answer.find("4242")) << answer;
    EXPECT_EQ(std::string::npos, answer.find("71")) << answer;
    EXPECT_EQ(r.holder, Ask(holder, r.code, r.req, r.json, r.rsp, answer)) << answer;
    if (r.served != nullptr) {
      EXPECT_NE(std::string::npos, answer.find(r.served)) << answer;
    }
  }

  // A server process of the install is answered all three.
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_conf));
  ZetoKeyStore::Instance().SetPath(KeyFile());
  ASSERT_TRUE(InitProcessEnv(9304, nullptr, false, 0, nullptr, true));
  AsnGetUserIDByNameReq byName;
  *byName.strUserNameList.Append() = "subject";
  AsnGetUserIDByNameRsp ids;
  EXPECT_EQ(0, AskAsServer(1159, byName, ids));
  ASSERT_EQ(1u, ids.userList.Count());
  EXPECT_EQ(4242, static_cast<long long>(static_cast<SMUser*>(ids.userList.FirstNode()->data)->userID));
  AsnTopoIfRefreshDevSnmpParaReq devsOf, devs;
  *devsOf.Append() = 4242;
  EXPECT_EQ(0, AskAsServer(1028, devsOf, devs));
  EXPECT_EQ(2u, devs.Count());
  AsnSMRightCheckReq check;
  AsnSMRightInfo* info = check.rightList.Append();
  info->userid = 4242;
  info->otid = 201;
  info->ostid = 5;
  info->oid = 3;
  info->cmdid = 100;
  ASNULList results;
  EXPECT_EQ(0, AskAsServer(1030, check, results));
  ASSERT_EQ(1u, results.Count());
  EXPECT_EQ(1, static_cast<long long>(*static_cast<AsnInt*>(results.FirstNode()->data)));
  ZetoAppMgr::Destroy();
  ZetoKeyStore::Instance().SetPath("");

  std::chrono::steady_clock::duration took{};
  EXPECT_EQ(0, Stop(5000, took)) << Output();
}

// The text without blanks, so answers compare whatever their layout.
std::string Squeezed(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') out += c;
  return out;
}

TEST_P(DispatcherTrust, QuestionsAboutATokensHolderAreAnsweredOnlyAboutTheCallersOwnToken) {
  Token({"init-keys"});
  Token({"add-user", "boss", "--id", "5170"});
  Token({"add-admin", "boss"});
  Token({"grant", "boss", "201", "5", "-1", "100"});
  Token({"add-user", "plain", "--id", "5171"});
  // A token file and the token it holds, of a user made above.
  auto issue = [&](const std::string& name, std::string& token) {
    const std::string issued = Token({"issue", name, "--ip", "127.0.0.1"});
    token = issued.substr(0, issued.find('\n'));
    const std::string file = m_dir.File("token-of-" + name);
    tolva_test::WriteFile(file, token);
    return file;
  };
  std::string bossToken, plainToken;
  const std::string boss = issue("boss", bossToken), plain = issue("plain", plainToken);
  ASSERT_EQ(0u, plainToken.compare(0, 4, "ZT1:")) << plainToken;
  // The plain user's token claiming the administrator's id: its signature
  // no longer fits.
  std::vector<std::string> fields;
  std::stringstream in(plainToken);
  for (std::string f; std::getline(in, f, ':');) fields.push_back(f);
  ASSERT_EQ(8u, fields.size()) << plainToken;
  fields[2] = "5170";
  std::string forged = fields[0];
  for (size_t i = 1; i < fields.size(); ++i) forged += ":" + fields[i];
  ASSERT_TRUE(Launch("ferrystone", "ferrystone: process 4032 running")) << Output();

  auto admins = [](const std::string& token) { return R"({"strToken": ")" + token + R"("})"; };
  auto rights = [](const std::string& token) {
    return R"({"token": ")" + token +
           R"(", "rightList": [{"otid": 201, "ostid": 5, "oid": 3, "cmdid": 100},
                               {"otid": 201, "ostid": 5, "oid": 3, "cmdid": 101}]})";
  };
  struct Row {
    const char* what;
    std::string caller;  // token file
    uint32_t code;
    std::string json;
    long error;
    const char* served;  // in the answer, blanks removed (when served)
  };
  const char* const kInAdmins[] = {"AsnInAdminsReq", "SMResultRsp"};
  const char* const kCheck[] = {"AsnZetoRightCheckReq", "AsnZetoRightCheckRsp"};
  const std::vector<Row> rows = {
      {"the administrator about its own token", boss, 1170, admins(bossToken), 0, R"("result":0)"},
      {"a plain user about its own token", plain, 1170, admins(plainToken), 0, R"("result":1)"},
      {"a plain user about the administrator's token", plain, 1170, admins(bossToken), kRefused, nullptr},
      {"a plain user with a forged token of the administrator", plain, 1170, admins(forged), kRefused, nullptr},
      {"the administrator with the forged token", boss, 1170, admins(forged), kRefused, nullptr},
      {"a user about the rights of its own token", boss, 1163, rights(bossToken), 0, R"("rightList":[1,0])"},
      {"a user about the rights of another user's token", plain, 1163, rights(bossToken), kRefused, nullptr},
      {"a user about the rights of a forged token", plain, 1163, rights(forged), kRefused, nullptr},
  };
  for (uint32_t code : {1163u, 1170u}) EXPECT_EQ(kRefused, tolva_test::CallWithoutToken(m_nats->Url(), 4032, code, ""));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const char* const* classes = r.code == 1170 ? kInAdmins : kCheck;
    std::string answer;
    EXPECT_EQ(r.error, Ask(r.caller, r.code, classes[0], r.json, classes[1], answer)) << answer;
    if (r.served != nullptr) {
      EXPECT_NE(std::string::npos, Squeezed(answer).find(r.served)) << answer;
    } else {
      EXPECT_EQ(std::string::npos, answer.find("\"answer\"")) << answer;  // nothing of the answer
    }
  }

  // A server process of the install is told about any token; a forged one
  // holds no administrator and has no rights.
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_conf));
  ZetoKeyStore::Instance().SetPath(KeyFile());
  ASSERT_TRUE(InitProcessEnv(9306, nullptr, false, 0, nullptr, true));
  for (const auto& [token, result] :
       std::vector<std::pair<std::string, long long>>{{bossToken, 0}, {plainToken, 1}, {forged, 1}}) {
    AsnInAdminsReq req;
    req.strToken = token;
    SMResultRsp rsp;
    EXPECT_EQ(0, AskAsServer(1170, req, rsp)) << token;
    EXPECT_EQ(result, static_cast<long long>(rsp.result)) << token;
  }
  for (const std::string& token : {bossToken, forged}) {
    AsnZetoRightCheckRsp rsp;
    EXPECT_EQ(0, AskAsServer(1163, relaywick_test::RightCheck(token, {100, 101}), rsp));
    const std::vector<long long> got = relaywick_test::CheckedRights(rsp);
    if (token == bossToken) {
      EXPECT_EQ(0, static_cast<long long>(rsp.result));
      EXPECT_EQ((std::vector<long long>{1, 0}), got);
    } else {
      EXPECT_NE(0, static_cast<long long>(rsp.result));
      EXPECT_TRUE(got.empty());
    }
  }
  ZetoAppMgr::Destroy();
  ZetoKeyStore::Instance().SetPath("");

  std::chrono::steady_clock::duration took{};
  EXPECT_EQ(0, Stop(5000, took)) << Output();
}

INSTANTIATE_TEST_SUITE_P(Backends, DispatcherTrust, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
