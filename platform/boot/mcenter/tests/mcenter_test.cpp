// The management-centre process on each back end: start-up with its modules,
// the subscription resource of mcconf, the command codes it registered as
// other processes see them (GetProcTypeListByCmd), SIGTERM ending it with
// status 0; a module that does not load ends the start-up.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdio>
#include <future>
#include <memory>
#include <set>

#include "CmdMSG.h"
#include "GetProcTypeListByCmd.h"
#include "JsonTestSupport.h"
#include "McenterProcess.h"
#include "ModuleTestSupport.h"
#include "SysConfReader.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"

using mcenter_test::Contents;

namespace {

// The key pair's refusal of a caller that is not a server process.
constexpr long long kNotFromServer = 0x42005076;

Json::Value Parse(const std::string& text) { return tolva_test::ParseJson(text); }

// One BER element at `at` (one-byte tags, definite lengths): its tag and
// content; `at` moves past it. False when none is there.
bool Element(const std::string& b, size_t& at, unsigned char& tag, std::string& content) {
  if (at + 2 > b.size()) return false;
  tag = static_cast<unsigned char>(b[at++]);
  size_t len = static_cast<unsigned char>(b[at++]);
  if ((len & 0x80) != 0) {
    const size_t n = len & 0x7F;
    if (n == 0 || n > 4 || at + n > b.size()) return false;
    len = 0;
    for (size_t i = 0; i < n; ++i) len = len << 8 | static_cast<unsigned char>(b[at++]);
  }
  if (len > b.size() - at) return false;
  content = b.substr(at, len);
  at += len;
  return true;
}

// The modulus of an AsnRsaKey (SEQUENCE of the OCTET STRINGs modulus and
// exponent), or empty when the bytes are none.
std::string Modulus(const std::string& key) {
  size_t at = 0;
  unsigned char tag = 0;
  std::string modulus;
  return Element(key, at, tag, modulus) && tag == 0x04 ? modulus : "";
}

struct KeyPair {
  std::string failure;  // empty: answered
  long long result = -1;
  std::string publicModulus, privateModulus;
};

// The system key pair (4193199) asked of the centre by this process, which
// has joined the transport. The messages are coded here: this test links no
// schema of them. Request: AsnGetRsaKeyReq {userID 0}; answer:
// AsnGetRsaKeyRsp {result INTEGER, publicKey AsnRsaKey, privateKey AsnRsaKey}.
KeyPair AskKeyPair() {
  KeyPair k;
  static const char kRequest[] = {0x30, 0x03, 0x02, 0x01, 0x00};
  std::string body;
  const long error = tolva_test::AskAsServer(3001, 1, 4193199, std::string(kRequest, sizeof kRequest), body);
  if (error != 0) {
    k.failure = error == -1 ? "no answer" : "error " + std::to_string(error);
    return k;
  }
  size_t at = 0, in = 0;
  unsigned char tag = 0;
  std::string rsp, result, pub, priv;
  if (!Element(body, at, tag, rsp) || tag != 0x30 || !Element(rsp, in, tag, result) || tag != 0x02 ||
      result.empty() || !Element(rsp, in, tag, pub) || tag != 0x30 || !Element(rsp, in, tag, priv) || tag != 0x30) {
    k.failure = "the answer is no AsnGetRsaKeyRsp";
    return k;
  }
  k.result = static_cast<signed char>(result[0]);
  for (size_t i = 1; i < result.size(); ++i) k.result = k.result * 256 + static_cast<unsigned char>(result[i]);
  k.publicModulus = Modulus(pub);
  k.privateModulus = Modulus(priv);
  return k;
}

using Mcenter = mcenter_test::McenterTest;

TEST_P(Mcenter, ServesSubscriptionsAndItsCodesAndStopsCleanly) {
  ASSERT_TRUE(m.Start({"MCENTER_MODULES=neam,mcconf,hubkeep"})) << Contents(m.out);

  // The NE manager centre's handler 200 receives the four NE events.
  std::string body;
  const std::string token = m.UserToken("subscriber");
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(401, m.Http("GET", "/rest/mc/v1/subscibeevent/query", "", body));
  ASSERT_EQ(200, m.Http("GET", "/rest/mc/v1/subscibeevent/query", "", body, {"x-user-token: " + token})) << body;
  Json::Value v = Parse(body);
  ASSERT_TRUE(v["ProcessEvent"].isArray()) << body;
  ASSERT_EQ(4u, v["ProcessEvent"].size()) << body;
  for (Json::ArrayIndex i = 0; i < 4; ++i) {
    const Json::Value& e = v["ProcessEvent"][i];
    EXPECT_EQ(0x217005 + static_cast<int>(i), e["iEventID"].asInt()) << body;
    EXPECT_EQ(3001, e["iProcID"].asInt());
    EXPECT_EQ(200, e["iHandlerID"].asInt());
    EXPECT_EQ(0, e["iPriority"].asInt());
  }
  EXPECT_EQ(500, m.Http("POST", "/rest/mc/v1/subscibeevent/query", "{}", body, {"x-user-token: " + token}));
  EXPECT_EQ("Wrong resquest URL or Method.", Parse(body)["detailMsg"].asString()) << body;
  EXPECT_TRUE(Parse(body)["ProcessEvent"].isNull()) << body;

  // Another process asks who serves the NE manager centre's codes, those its
  // library exports markers of (on task managers 200, 1, 201 and 202): 3001.
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m.conf));
  ASSERT_TRUE(InitProcessEnv(9301, nullptr, false, 0, nullptr, true));
  std::set<uint32_t> markers;
  const std::string nm =
      "nm -D --defined-only '" + tolva_test::LibraryDir() + "/libhubkeep.so' | grep -o 'cmdcode___[0-9]*'";
  if (FILE* p = popen(nm.c_str(), "r")) {
    char line[128];
    while (std::fgets(line, sizeof line, p) != nullptr) markers.insert(static_cast<uint32_t>(std::stoul(line + 10)));
    pclose(p);
  }
  EXPECT_EQ(33u, markers.size());
  std::vector<std::future<std::string>> asked;
  for (uint32_t code : markers)
    asked.push_back(std::async(std::launch::async, [code] {
      std::vector<uint16_t> types;
      const int rc = GetProcTypeListByCmd(types, code);
      std::string s = std::to_string(code) + ":" + std::to_string(rc);
      for (uint16_t t : types) s += " " + std::to_string(t);
      return s;
    }));
  for (size_t i = 0; i < asked.size(); ++i) {
    const std::string got = asked[i].get();
    EXPECT_EQ(got.substr(0, got.find(':')) + ":0 3001", got);
  }
  ZetoAppMgr::Destroy();

  EXPECT_EQ(0, m.Stop()) << Contents(m.out);
  EXPECT_NE(std::string::npos, Contents(m.out).find("mcenter: stopped")) << Contents(m.out);
}

TEST_P(Mcenter, TheCentreModulesServeOtherProcesses) {
  // The system key pair, as the installation makes it.
  std::string out;
  ASSERT_EQ(
      0, tolva_test::RunToEnd({tolva_test::BinaryPath("tolva-rsakey")}, m.Env(), m.dir.File("rsakey.out"), 60000, out))
      << out;
  ASSERT_TRUE(m.Start()) << Contents(m.out);
  EXPECT_NE(std::string::npos, Contents(m.out).find("running with 6 modules")) << Contents(m.out);
  // One task manager 200 (the frame's) and each path registered by one module.
  EXPECT_EQ(std::string::npos, Contents(m.out).find("exists already")) << Contents(m.out);
  EXPECT_EQ(std::string::npos, Contents(m.out).find("registered already")) << Contents(m.out);

  // dromin serves the subscriptions now, from mcconf's table, to every caller.
  std::string body;
  const std::string reader = m.UserToken("reader");
  ASSERT_FALSE(reader.empty());
  EXPECT_EQ(200, m.Http("GET", "/rest/mc/v1/subscibeevent/query", "", body));
  ASSERT_EQ(200, m.Http("GET", "/rest/mc/v1/subscibeevent/query", "", body, {"x-user-token: " + reader})) << body;
  EXPECT_EQ(4u, Parse(body)["ProcessEvent"].size()) << body;
  ASSERT_EQ(200, m.Http("GET", "/rest/mc/v1/dbbackuptimediff", "", body)) << body;
  EXPECT_EQ(-1, Parse(body)["timeDiff"].asInt()) << body;
  EXPECT_EQ(401, m.Http("POST", "/rest/mc/v1/dbbackup/begin_notify", "", body)) << body;
  const std::string token = m.UserToken("operator");
  ASSERT_FALSE(token.empty()) << Contents(m.dir.File("add-operator.out")) << Contents(m.dir.File("issue-operator.out"));
  ASSERT_EQ(200, m.Http("GET", "/rest/mc/v1/getnatinfolist", "", body, {"x-user-token: " + token})) << body;

  // Another process: the codes of the modules are the centre's, and the key
  // pair comes to a server process only. An operator's tolva-call carries a
  // user token of the install: it is answered, but the key pair is not
  // handed to it.
  const std::string call = tolva_test::BinaryPath("tolva-call");
  std::vector<std::string> env = m.Env();
  env.push_back("TOLVA_TOKEN=" + token);
  int runs = 0;
  auto tool = [&](const std::vector<std::string>& args, std::string& o) {
    return tolva_test::RunToEnd(args, env, m.dir.File("call-" + std::to_string(++runs) + ".out"), 60000, o);
  };
  ASSERT_EQ(0, tool({call, "--tm", "1", "3001", "4193199", "asn_security::AsnGetRsaKeyReq", R"({"userID": 0})",
                     "asn_security::AsnGetRsaKeyRsp"},
                    out))
      << out;
  Json::Value refused = Parse(out.substr(out.find('{')));
  EXPECT_EQ(kNotFromServer, refused["answer"]["result"].asInt64()) << out;
  EXPECT_EQ("", refused["answer"]["publicKey"]["modulus"].asString()) << out;
  EXPECT_EQ("", refused["answer"]["privateKey"]["modulus"].asString()) << out;
  ASSERT_EQ(0, tool({call, "3001", "1134599", "asn_frame::AsnGetCmdProcSingleReq", R"({"iUserID": 1, "iCmdCode": 5})",
                     "asn_frame::AsnGetCmdProcSingleRsp"},
                    out))
      << out;
  EXPECT_NE(std::string::npos, out.find("\"iResult\" : 0")) << out;

  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m.conf));
  ASSERT_TRUE(InitProcessEnv(9302, nullptr, false, 0, nullptr, true));
  // This process, a server process of the install, is given the key pair.
  const KeyPair pair = AskKeyPair();
  EXPECT_EQ("", pair.failure);
  EXPECT_EQ(0, pair.result);
  EXPECT_EQ(512u, pair.publicModulus.size());
  EXPECT_NE("", pair.privateModulus);  // enciphered
  for (uint32_t code : {1134598u, 1134599u, 4193199u, 1134596u, 4193219u, 11534351u, 4193248u}) {
    std::vector<uint16_t> types;
    ASSERT_EQ(0, GetProcTypeListByCmd(types, code));
    EXPECT_EQ(std::vector<uint16_t>{3001}, types) << code;
  }
  ZetoAppMgr::Destroy();
  EXPECT_EQ(0, m.Stop()) << Contents(m.out);
}

TEST_P(Mcenter, AModuleThatDoesNotLoadEndsStartUp) {
  EXPECT_FALSE(m.Start({"MCENTER_MODULES=neam,nosuchmodule"}));
  EXPECT_EQ(255, m.proc.Wait(20000)) << Contents(m.out);
  EXPECT_NE(std::string::npos, Contents(m.out).find("mcenter: module nosuchmodule does not load")) << Contents(m.out);
}

INSTANTIATE_TEST_SUITE_P(Backends, Mcenter, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
