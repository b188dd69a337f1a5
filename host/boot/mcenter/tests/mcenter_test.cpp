// The management-centre process on each back end: start-up with its modules,
// the subscription resource of mcconf, the command codes it registered as
// other processes see them (GetProcTypeListByCmd), SIGTERM ending it with
// status 0; a module that does not load ends the start-up.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdio>
#include <future>
#include <set>

#include "GetProcTypeListByCmd.h"
#include "McenterProcess.h"
#include "SysConfReader.h"
#include "ZetoAppMgr.h"

using mcenter_test::Contents;
using mcenter_test::McenterProcess;

namespace {

Json::Value Parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errs;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  r->parse(text.data(), text.data() + text.size(), &v, &errs);
  return v;
}

class Mcenter : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const std::string why = m.Prepare(GetParam());
    if (why.compare(0, 6, "skip: ") == 0) {
      if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true") FAIL() << why;
      GTEST_SKIP() << why;
    }
    ASSERT_EQ("", why);
  }
  McenterProcess m;
};

TEST_P(Mcenter, ServesSubscriptionsAndItsCodesAndStopsCleanly) {
  ASSERT_TRUE(m.Start({"MCENTER_MODULES=neam,mcconf,hubkeep"})) << Contents(m.out);

  // The NE manager centre's handler 200 receives the four NE events.
  std::string body;
  ASSERT_EQ(200, m.Http("GET", "/rest/mc/v1/subscibeevent/query", "", body)) << body;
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
  EXPECT_EQ(500, m.Http("POST", "/rest/mc/v1/subscibeevent/query", "{}", body));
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

  // dromin serves the subscriptions now, from mcconf's table.
  std::string body;
  ASSERT_EQ(200, m.Http("GET", "/rest/mc/v1/subscibeevent/query", "", body)) << body;
  EXPECT_EQ(4u, Parse(body)["ProcessEvent"].size()) << body;
  ASSERT_EQ(200, m.Http("GET", "/rest/mc/v1/dbbackuptimediff", "", body)) << body;
  EXPECT_EQ(-1, Parse(body)["timeDiff"].asInt()) << body;
  EXPECT_EQ(401, m.Http("POST", "/rest/mc/v1/dbbackup/begin_notify", "", body)) << body;
  ASSERT_EQ(200, m.Http("GET", "/rest/mc/v1/getnatinfolist", "", body)) << body;

  // Another process: the codes of the modules are the centre's, and the key
  // pair comes to a server process only.
  const std::string call = tolva_test::BinaryPath("tolva-call");
  const std::vector<std::string> env = m.Env();
  int runs = 0;
  auto tool = [&](const std::vector<std::string>& args, std::string& o) {
    return tolva_test::RunToEnd(args, env, m.dir.File("call-" + std::to_string(++runs) + ".out"), 60000, o);
  };
  ASSERT_EQ(0, tool({call, "--tm", "1", "3001", "4193199", "asn_security::AsnGetRsaKeyReq", R"({"userID": 0})",
                     "asn_security::AsnGetRsaKeyRsp"},
                    out))
      << out;
  Json::Value key = Parse(out.substr(out.find('{')));
  EXPECT_EQ(0, key["answer"]["result"].asInt()) << out;
  const std::string modulus = key["answer"]["publicKey"]["modulus"].asString();
  EXPECT_EQ(512u, modulus.size()) << out;
  ASSERT_EQ(0, tool({call, "3001", "1134599", "asn_frame::AsnGetCmdProcSingleReq", R"({"iUserID": 1, "iCmdCode": 5})",
                     "asn_frame::AsnGetCmdProcSingleRsp"},
                    out))
      << out;
  EXPECT_NE(std::string::npos, out.find("\"iResult\" : 0")) << out;

  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m.conf));
  ASSERT_TRUE(InitProcessEnv(9302, nullptr, false, 0, nullptr, true));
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
