// The module in a profile process (this test process, number 3036, on the
// local transport, with a manual clock): nothing is served before the timer
// fires after 10 s; then the publication-file resource and the
// type-description resource (on both back ends) answer over HTTP.
#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "DbTestEnv.h"
#include "ModuleMgr.h"
#include "NETPHttpMsg.h"
#include "PlinthLog.h"
#include "SysConfReader.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "ZETOWebServer.h"
#include "ZetoAppMgr.h"
#include "ZetoClock.h"
#include "ZetoKeyStore.h"
#include "ZetoRestCaller.h"
#include "udao.h"

namespace {

tolva_test::TempDir& Dir() {
  static tolva_test::TempDir d;
  return d;
}
std::string PubRoot() { return Dir().Path() + "/pub"; }
std::string AppRoot() { return Dir().Path() + "/app"; }

std::mutex g_mutex;
std::vector<std::string> g_lines;
bool Traced(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const auto& l : g_lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// The process clock for good, never destroyed: the process's timer and task
// threads still read it while the process exits.
zeto::ManualClock& g_clock = *new zeto::ManualClock();

void WriteUnder(const std::string& root, const std::string& rel, const std::string& text) {
  std::string path = root + "/" + rel;
  for (size_t p = path.find('/', root.size() + 1); p != std::string::npos; p = path.find('/', p + 1))
    ::mkdir(path.substr(0, p).c_str(), 0755);
  tolva_test::WriteFile(path, text);
}

bool WriteDeploy(const std::string& backend, std::string& why) {
  why = tolva_test::WriteDbDeployFile(Dir().File("deploy-" + backend + ".json"), backend, Dir().Path() + "/db",
                                      R"("web": {"bind": "127.0.0.1", "port": 0})");
  if (!why.empty()) return false;
  return ZETOcommon::SysConfReader::Instance()->LoadFromFile(Dir().File("deploy-" + backend + ".json")) == 0;
}

struct Reply {
  long status = 0;
  std::string body;
};
// A request of this process (a server process of the install): with its
// service token. The callers' checks are shown against the real process, in
// boot/quorran.
Reply Call(const std::string& method, const std::string& path, const std::string& body = "") {
  NETP::SendHttpMsgReqStruct req(method, "pimble-test", 10);
  req.strURL = "http://127.0.0.1:" + std::to_string(ZETOWebServer::Instance()->GetPort()) + path;
  req.strReqBody = body;
  const std::string service = ZetoRestSignature(method, path, body);
  EXPECT_FALSE(service.empty());
  req.mapHttpHeader[kZetoRestServiceTokenHeader] = service;
  NETP::SendHttpMsgRspStruct rsp;
  NETP::DirectSendTheHttpMsg(req, rsp);
  return {rsp.lStatusCode, rsp.strRspBody};
}

bool WaitFor(const std::function<bool()>& pred) {
  for (int i = 0; i < 400; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

// Starts the process and the module once; returns whether it serves.
bool Served() {
  static bool served = [] {
    ::mkdir(PubRoot().c_str(), 0755);
    ::mkdir(AppRoot().c_str(), 0755);
    setenv("FILE_PUB_ROOT", PubRoot().c_str(), 1);
    setenv("APP_ROOT", AppRoot().c_str(), 1);
    ZetoKeyStore::Instance().SetPath(Dir().File("keys/tolva.key"));
    Plinth::SetLogTap([](int, unsigned int, const std::string& text) {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_lines.push_back(text);
    });
    std::string why;
    if (!WriteDeploy("sqlite", why)) return false;
    zeto::SetClock(&g_clock);
    if (!InitProcessEnv(3036, nullptr, false, 0, nullptr, true)) return false;
    if (ModuleMgr::Instance()->LoadModuleByName("pimble", 0) == nullptr) return false;
    if (ModuleMgr::Instance()->InitAllModules() != 0) return false;
    if (!Traced("step out init profile!")) return false;
    g_clock.Advance(std::chrono::seconds(9));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (ZETOWebServer::Instance()->GetPort() != 0 || Traced("step into init profile timer!")) return false;
    g_clock.Advance(std::chrono::seconds(1));
    return WaitFor([] { return Traced("[PROFILE_INIT::DeployInit] get pub file failed."); }) &&
           ZETOWebServer::Instance()->GetPort() != 0;
  }();
  return served;
}

TEST(PimbleModule, ServesOnlyAfterTheTimerEvenWithoutPublicationFiles) {
  ASSERT_TRUE(Served());
  // The timer fires once.
  g_clock.Advance(std::chrono::seconds(30));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::lock_guard<std::mutex> lock(g_mutex);
  int fired = 0;
  for (const auto& l : g_lines) fired += l.find("step into init profile timer!") != std::string::npos;
  EXPECT_EQ(1, fired);
}

TEST(PimbleModule, PublicationFileResource) {
  ASSERT_TRUE(Served());
  Reply r = Call("GET", "/rest/profile/v1/deploy/pub-files");
  EXPECT_EQ(405, r.status);
  EXPECT_EQ("", r.body);
  // A body that is not an announcement is refused before anything else.
  r = Call("PUT", "/rest/profile/v1/deploy/pub-files", "not json");
  EXPECT_EQ(400, r.status);
  EXPECT_NE(std::string::npos, r.body.find("detailMsg"));
  r = Call("PUT", "/rest/profile/v1/deploy/pub-files", R"({"appName": "profile", "files": []})");
  EXPECT_EQ(200, r.status);
  EXPECT_EQ("", r.body);

  WriteUnder(PubRoot(), "profile/conf/p.cfg", "v1");
  WriteUnder(PubRoot(), "profile/conf/q.cfg", "q1");
  r = Call("PUT", "/rest/profile/v1/deploy/pub-files", R"({"appName": "profile", "files": ["conf/p.cfg"]})");
  EXPECT_EQ(200, r.status);
  ASSERT_TRUE(WaitFor([] { return tolva_test::FileExists(AppRoot() + "/conf/p.cfg"); }));
  EXPECT_EQ("v1", tolva_test::ReadFile(AppRoot() + "/conf/p.cfg"));
  EXPECT_FALSE(tolva_test::FileExists(AppRoot() + "/conf/q.cfg"));  // not named
  WriteUnder(PubRoot(), "profile/conf/p.cfg", "v2");
  r = Call("PUT", "/rest/profile/v1/deploy/pub-files", R"({"appName": "profile", "files": ["conf/p.cfg"]})");
  EXPECT_EQ(200, r.status);
  EXPECT_TRUE(WaitFor([] { return tolva_test::ReadFile(AppRoot() + "/conf/p.cfg") == "v2"; }));
  r = Call("PUT", "/rest/profile/v1/deploy/pub-files", R"({"appName": "profile", "files": ["../../x"]})");
  EXPECT_EQ(400, r.status);
}

class PimbleTypeDesc : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Served());
    std::string why;
    if (!WriteDeploy(GetParam(), why)) {
      if (!tolva_test::ServiceMissing(why)) FAIL() << "the deployment file does not load";
      return;
    }
    dao::CSqlSession s;
    dao::CExecResult r;
    ASSERT_TRUE(s.ExecAnySql("CProfileQueryTypeDescDAO::CreateTable__ExecSql", dao::no_param).IsOK());
    ASSERT_TRUE(s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_ANY,
                                       "delete from ProfileDB..tbl_PfTypeDesc; "
                                       "insert into ProfileDB..tbl_PfTypeDesc values "
                                       "(7, 1, 2, 'i', 'd', 'ine', 'dne', '1,2', 'libseven', 'seven', 'sub'), "
                                       "(7, 2, 2, 'i', 'd', 'ine', 'dne', '3', 'libseven', 'seven b', 'sub'), "
                                       "(9, 1, 0, 'i9', 'd9', '', '', '', 'libnine', 'nine', 'sub9')",
                                       dao::no_param, r)
                    .IsOK());
  }
  void TearDown() override {
    std::string why;
    WriteDeploy("sqlite", why);
  }
};

TEST_P(PimbleTypeDesc, Answers) {
  Json::Value v;
  Reply r = Call("GET", "/rest/profile/v1/pf_type_desc/");
  ASSERT_EQ(200, r.status);
  ASSERT_TRUE(Json::Reader().parse(r.body, v));
  ASSERT_EQ(3u, v.size());
  EXPECT_EQ(9, v[2]["BusinessType"].asInt());
  EXPECT_EQ("libnine", v[2]["DllName"].asString());
  EXPECT_EQ("1,2", v[0]["SupportDevTypes"].asString());
  EXPECT_EQ(11u, v[0].getMemberNames().size());

  r = Call("GET", "/rest/profile/v1/pf_type_desc/7x");
  ASSERT_EQ(200, r.status);
  ASSERT_TRUE(Json::Reader().parse(r.body, v));
  ASSERT_EQ(2u, v.size());
  EXPECT_EQ("seven b", v[1]["TypeDesc"].asString());

  r = Call("GET", "/rest/profile/v1/pf_type_desc/8");
  EXPECT_EQ(200, r.status);
  EXPECT_EQ("null", r.body.substr(0, 4));

  for (const char* bad : {"0", "abc", "-3", "99999999999"}) {
    r = Call("GET", std::string("/rest/profile/v1/pf_type_desc/") + bad);
    EXPECT_EQ(400, r.status) << bad;
    EXPECT_EQ("", r.body);
  }
  r = Call("POST", "/rest/profile/v1/pf_type_desc/", "{}");
  EXPECT_EQ(405, r.status);
  EXPECT_EQ("", r.body);

  dao::CSqlSession s;
  ASSERT_TRUE(s.DropTable("ProfileDB..tbl_PfTypeDesc").IsOK());
  r = Call("GET", "/rest/profile/v1/pf_type_desc/");
  EXPECT_EQ(500, r.status);
  ASSERT_TRUE(Json::Reader().parse(r.body, v));
  EXPECT_EQ("failed to QueryTypeDesc from database.", v["detailMsg"].asString());
}

INSTANTIATE_TEST_SUITE_P(Backends, PimbleTypeDesc, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
