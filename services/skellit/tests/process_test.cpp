// A process with the module "skellit", the real service monitor (3006) that
// answers 4193243 from app_info.json files, and this test as the client that
// sends command 10003 over NATS. The test also registers as process 48, the
// addressee of the dispatcher registration, and records the frames it sees.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "AsnCodec.h"
#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "SkellitTestEnv.h"
#include "NoTokenCall.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "skellit.h"

namespace {

std::mutex g_mutex;
std::vector<std::string> g_frames;

int RecordFrame(CmdMSG* req, std::string&, ZetoGnlTask*) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_frames.emplace_back(reinterpret_cast<const char*>(req->Body()), req->BodyLen());
  return -1;
}

std::vector<std::string> Frames() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<std::string> out;
  for (const std::string& f : g_frames)
    if (f.size() >= 24 && f.compare(20, 4, std::string("\x13\x27\x00\x00", 4)) == 0) out.push_back(f);
  return out;
}

bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 100) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return pred();
}

std::string App(const std::string& name) {
  return R"({"AppName": ")" + name +
         R"(", "ProcessInfo": [{"ProcessType": "t", "ProcessID": "4000", "ProcessHandle": "1"}]})";
}

class SkellitProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (tolva_test::NatsUrl().empty()) {
      s_skip = "no test NATS server";
      return;
    }
    if (!sktest::HostNameIsHost1()) {
      s_skip = "the node name cannot be set here";
      return;
    }
    s_dir = new tolva_test::TempDir();
    // A NATS server of this suite's own: the processes here answer to any
    // handle of their numbers, so no other suite's processes may hear them.
    std::system(("mkdir -p '" + s_dir->Path() + "/nats'").c_str());
    s_nats = new tolva_test::NatsServer(s_dir->Path() + "/nats");
    ASSERT_TRUE(s_nats->Start());
    const std::string nats = s_nats->Url();
    const std::string root = sktest::Root();
    std::system(("mkdir -p '" + s_dir->Path() + "/db' '" + root + "var/export/out'").c_str());
    s_conf = s_dir->File("deploy.json");
    const char* backend = std::getenv("SKELLIT_BACKEND");
    std::string why = tolva_test::WriteDbDeployFile(
        s_conf, backend != nullptr ? backend : "sqlite", s_dir->Path() + "/db",
        R"("nats": { "url": ")" + nats + R"(" }, "web": { "bind": "127.0.0.1", "port": 0 })");
    if (!why.empty()) {
      s_skip = why;
      return;
    }
    ::setenv("APP_CONF_FILE", s_conf.c_str(), 1);
    // The install's key file (this process, the monitor and skellit all run
    // under APP_ROOT), made before any process signs with it, and the users
    // that client tokens are checked against.
    s_keys = root + "etc/keys/tolva.key";
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"init-keys"},
                                               {"add-user", "noright", "--id", "801"},
                                               {"add-device", "noright", "7"},
                                               {"add-user", "exporter", "--id", "802"},
                                               {"grant", "exporter", "201", "100", "-1", "10003"},
                                               {"add-device", "exporter", "7"},
                                               {"add-user", "farhand", "--id", "803"},
                                               {"grant", "farhand", "201", "100", "-1", "10003"}})
      ASSERT_EQ(0, Token(args).first) << Token(args).second;

    // This process: number 48 with task manager 1, recording registrations.
    ASSERT_TRUE(InitProcessEnv(48, nullptr, false, 0, nullptr, true));
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 1, 1);
    ASSERT_NE(0, mgr->InitEnv());
    app->TMInsertTaskMgr(mgr, true);
    ZetoTaskCreator::Instance()->RegisterRawCmd(ZETO_REG_CMD, 1, nullptr, &RecordFrame);

    // The service monitor: access and IP deployed, transport not.
    const std::string pub = s_dir->Path() + "/pub/WardtowerService/Wardtower";
    for (const char* a : {"AccessCommonService", "NmlSdnService", "Other"}) {
      std::system(("mkdir -p '" + pub + "/" + a + "-1'").c_str());
      tolva_test::WriteFile(pub + "/" + a + "-1/app_info.json", App(a));
    }
    s_monitor = new tolva_test::ChildProcess();
    ASSERT_TRUE(
        s_monitor->Start({tolva_test::BinaryPath("tolva-launch"), "testwatchpost"},
                         {"APP_CONF_FILE=" + s_conf, "FILE_PUB_ROOT=" + s_dir->Path() + "/pub", "APP_ROOT=" + root,
                          "PROCESS_NAME=Wardtower", "TESTWATCHPOST_READY=" + s_dir->File("monitor.ready")},
                         s_dir->File("monitor.log")));
    ASSERT_TRUE(WaitFor([] { return tolva_test::FileExists(s_dir->File("monitor.ready")); }, 20000))
        << tolva_test::ReadFile(s_dir->File("monitor.log"));

    // The skellit process, with the fixture commands and the node name host1.
    s_skellit = new tolva_test::ChildProcess();
    ASSERT_TRUE(s_skellit->Start(
        {"unshare", "--uts", "sh", "-c", "/bin/hostname host1 && exec \"$0\" testskellit",
         tolva_test::BinaryPath("tolva-launch")},
        {"APP_CONF_FILE=" + s_conf, "APP_ROOT=" + root, "TESTSKELLIT_READY=" + s_dir->File("skellit.ready")},
        s_dir->File("skellit.log")));
    ASSERT_TRUE(WaitFor([] { return tolva_test::FileExists(s_dir->File("skellit.ready")); }, 20000))
        << tolva_test::ReadFile(s_dir->File("skellit.log"));
  }
  static void TearDownTestSuite() {
    delete s_skellit;
    delete s_monitor;
    if (ZetoAppMgr::IsReady()) {
      ZetoAppMgr::Instance()->ExitThreads();
      ZetoWaitThreadExit();
    }
    delete s_nats;
    delete s_dir;
  }
  void SetUp() override {
    if (!s_skip.empty()) {
      if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true") FAIL() << s_skip;
      GTEST_SKIP() << s_skip;
    }
    sktest::WriteSettings("");
  }

  static void Send(const std::string& path, std::vector<int> ids = {}) {
    AsnTopoExportProjdocOSSReq req;
    for (int id : ids) *req.lstDevID.Append() = id;
    req.strFileName.Set("client-name.xml");
    req.strPath.Set(path);
    CAsnPhyCmd cmd(10003, req, CProcID(3023, 0), 5, 1);
    ASSERT_EQ(0, cmd.Send(nullptr));
  }
  // Runs tolva-token against this suite's key file and databases.
  static std::pair<int, std::string> Token(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {tolva_test::BinaryPath("tolva-token"), "--key-file", s_keys, "--conf", s_conf};
    argv.insert(argv.end(), args.begin(), args.end());
    static int runs = 0;
    std::string output;
    const int status =
        tolva_test::RunToEnd(argv, {}, s_dir->File("token-" + std::to_string(++runs) + ".out"), 30000, output);
    return {status, output};
  }
  // A token of that user for the terminal 127.0.0.1.
  static std::string Issue(const std::string& user) {
    auto r = Token({"issue", user, "--ip", "127.0.0.1"});
    EXPECT_EQ(0, r.first) << r.second;
    return r.second.substr(0, r.second.find('\n'));
  }
  // 10003 as a client sends it: from terminal 127.0.0.1 with its token.
  static void SendWithToken(const std::string& path, const std::string& token, const std::vector<int>& ids = {}) {
    AsnTopoExportProjdocOSSReq req;
    req.strFileName.Set("client-name.xml");
    req.strPath.Set(path);
    for (int id : ids) *req.lstDevID.Append() = id;
    std::string bytes;
    ASSERT_NE(0, AsnEncode(req, bytes, 1 << 20));
    CmdMSG* msg = ZetoMakeCmdMsg(bytes.data(), bytes.size());
    msg->m_usSrcHandle = ZetoGetProcHandle();
    msg->m_usSrcProcId = static_cast<uint16_t>(ZetoGetProcId());
    msg->m_usDstProcId = 3023;
    msg->m_ulCmdCode = 10003;
    msg->m_ucKind = ZETO_MSG_SYN_REQ;
    msg->SetTimeoutBE(5);
    msg->SetFinalProcBE(3023);
    msg->m_ucFinalTm = 1;
    msg->m_ucDstTmId = 1;
    const uint8_t ip[4] = {127, 0, 0, 1};
    std::memcpy(&msg->m_ulEventId, ip, 4);
    ASSERT_EQ(0, ZetoMsgSetToken(msg, token));
    ASSERT_EQ(0, ZetoAppMgr::Instance()->SendMSG(msg));
  }
  static std::string Out(const std::string& name) { return sktest::Root() + "var/export/" + name; }
  static std::string Log() { return tolva_test::ReadFile(s_dir->File("skellit.log")); }

  static std::string s_skip;
  static tolva_test::TempDir* s_dir;
  static std::string s_conf;
  static std::string s_keys;
  static tolva_test::ChildProcess* s_monitor;
  static tolva_test::ChildProcess* s_skellit;
  static tolva_test::NatsServer* s_nats;
};

std::string SkellitProcess::s_skip;
tolva_test::TempDir* SkellitProcess::s_dir = nullptr;
std::string SkellitProcess::s_conf;
std::string SkellitProcess::s_keys;
tolva_test::ChildProcess* SkellitProcess::s_monitor = nullptr;
tolva_test::ChildProcess* SkellitProcess::s_skellit = nullptr;
tolva_test::NatsServer* SkellitProcess::s_nats = nullptr;

const char* kFiles[] = {"W_10.1.1.1_ZpvServer_Zpv-B_host1.xml", "W_10.1.1.1.1_ZpvClient_Zpv-B_host1.xml",
                        "W_10.1.1.1_ZpvServer_Tolva-IP_host1.xml", "W_10.1.1.1.1_ZpvClient_Tolva-IP_host1.xml"};

TEST_F(SkellitProcess, RegistersOnceWithTheDispatcher) {
  ASSERT_TRUE(WaitFor([] { return !Frames().empty(); }, 15000)) << Log();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  auto frames = Frames();
  ASSERT_EQ(1u, frames.size());
  EXPECT_EQ(std::string(
                "\x01\x00\x33\x00\x00\x00\x00\x00\x30\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x13\x27\x00\x00", 24),
            frames[0]);
}

TEST_F(SkellitProcess, ExportsAccessAndIPDomains) {
  for (const std::vector<int>& ids : {std::vector<int>{}, std::vector<int>{7, 8}}) {
    const std::string sub = ids.empty() ? "empty" : "ids";
    std::system(("mkdir -p '" + Out(sub) + "'").c_str());
    Send(sub, ids);
    ASSERT_TRUE(WaitFor(
        [&] {
          for (const char* f : kFiles)
            if (!tolva_test::FileExists(Out(sub + "/" + f))) return false;
          return true;
        },
        60000))
        << Log();
    // Access first: its server file is older than the IP domain's.
    struct stat a, ip;
    ASSERT_EQ(0, ::stat(Out(sub + "/" + kFiles[1]).c_str(), &a));
    ASSERT_EQ(0, ::stat(Out(sub + "/" + kFiles[2]).c_str(), &ip));
    EXPECT_LE(std::chrono::seconds(a.st_mtim.tv_sec) + std::chrono::nanoseconds(a.st_mtim.tv_nsec),
              std::chrono::seconds(ip.st_mtim.tv_sec) + std::chrono::nanoseconds(ip.st_mtim.tv_nsec));
    EXPECT_FALSE(tolva_test::FileExists(Out(sub + "/W_10.1.1.1_ZpvServer_Tolva-T_host1.xml")));
    EXPECT_FALSE(tolva_test::FileExists(Out(sub + "/client-name.xml")));
  }
  for (const char* f : kFiles)
    EXPECT_EQ(tolva_test::ReadFile(Out("empty/") + f), tolva_test::ReadFile(Out("ids/") + f));
}

TEST_F(SkellitProcess, TwoCommandsGiveTwoCompleteExports) {
  std::system(("mkdir -p '" + Out("one") + "' '" + Out("two") + "'").c_str());
  Send("one");
  Send("two");
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const char* d : {"one/", "two/"})
          for (const char* f : kFiles)
            if (!tolva_test::FileExists(Out(d) + f)) return false;
        return true;
      },
      90000))
      << Log();
  for (const char* f : kFiles) EXPECT_EQ(tolva_test::ReadFile(Out("one/") + f), tolva_test::ReadFile(Out("two/") + f));
}

TEST_F(SkellitProcess, FoldersOutsideTheExportRootGetNothing) {
  const std::string outside = sktest::Root() + "var/outside";
  std::system(("mkdir -p '" + outside + "' '" + Out("after") + "'").c_str());
  ::unlink(Out("link").c_str());
  ASSERT_EQ(0, ::symlink(outside.c_str(), Out("link").c_str()));
  Send("../outside");
  Send(outside);
  Send("link");
  Send("missing");
  // A good command sent after them: once it is done, the refused ones are too.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Send("after");
  ASSERT_TRUE(WaitFor([&] { return tolva_test::FileExists(Out("after/") + kFiles[3]); }, 60000)) << Log();
  for (const char* f : kFiles) EXPECT_FALSE(tolva_test::FileExists(outside + "/" + f)) << f;
  EXPECT_FALSE(tolva_test::FileExists(Out("missing")));
}

// Nobody, a client token that does not verify, a user without the right to
// 10003, and a user with the right who does not manage the NE named write
// nothing; the user with the right and the NE exports.
TEST_F(SkellitProcess, ClientTokensRightsAndNEsAreCheckedFirst) {
  for (const char* d : {"forged", "noright", "farhand", "granted"})
    std::system(("mkdir -p '" + Out(d) + "'").c_str());
  AsnTopoExportProjdocOSSReq nobody;
  nobody.strFileName.Set("client-name.xml");
  nobody.strPath.Set("forged");
  std::string bytes;
  ASSERT_NE(0, AsnEncode(nobody, bytes, 1 << 20));
  EXPECT_EQ(0x42005079, tolva_test::CallWithoutToken(s_nats->Url(), 3023, 10003, bytes, 1));
  SendWithToken("forged", "ZT1:forged", {7});
  SendWithToken("noright", Issue("noright"), {7});
  SendWithToken("farhand", Issue("farhand"), {7});
  std::this_thread::sleep_for(std::chrono::seconds(1));
  SendWithToken("granted", Issue("exporter"), {7});
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const char* f : kFiles)
          if (!tolva_test::FileExists(Out("granted/") + f)) return false;
        return true;
      },
      60000))
      << Log();
  for (const char* d : {"forged/", "noright/", "farhand/"})
    for (const char* f : kFiles) EXPECT_FALSE(tolva_test::FileExists(Out(d) + f)) << d << f;
}

}  // namespace
