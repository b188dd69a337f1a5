#pragma once
// A process with the module "skellit", the real service monitor (3006) that
// answers 4193243 from app_info.json files, and the test as the client that
// sends command 10003 over NATS. The test also registers as process 48, the
// addressee of the dispatcher registration, and records the frames it sees.
// A suite derives from SkellitProcessFixture and calls StartAll (the
// applications the monitor reports deployed, further members of the
// deployment file) from SetUpTestSuite and StopAll from TearDownTestSuite.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "AsnCodec.h"
#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "NoTokenCall.h"
#include "SkellitTestEnv.h"
#include "TestServices.h"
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

inline std::vector<std::string> Frames() {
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

class SkellitProcessFixture : public ::testing::Test {
 protected:
  // `apps`: the applications the monitor reports deployed; `deployExtra`:
  // further members of the deployment file skellit starts with.
  static void StartAll(const std::vector<std::string>& apps, const std::string& deployExtra) {
    if (tolva_test::NatsUrl().empty()) {
      s_missing = "no test NATS server (TOLVA_TEST_NATS_URL)";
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
    const std::string root = sktest::Root();
    // The log folder, made by the supervisor on an installed node.
    std::system(("mkdir -p '" + s_dir->Path() + "/db' '" + root + "var/export/out' '" + root + "var/log'").c_str());
    s_conf = s_dir->File("deploy.json");
    const std::string why = WriteDeployFile(s_conf, deployExtra);
    if (!why.empty()) {
      s_missing = why;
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

    // The service monitor, with the deployed applications given.
    const std::string pub = s_dir->Path() + "/pub/WardtowerService/Wardtower";
    for (const std::string& a : apps) {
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
    StartSkellit(s_conf);
  }
  static void StopAll() {
    delete s_skellit;
    s_skellit = nullptr;
    delete s_monitor;
    if (ZetoAppMgr::IsReady()) {
      ZetoAppMgr::Instance()->ExitThreads();
      ZetoWaitThreadExit();
    }
    delete s_nats;
    delete s_dir;
  }
  // The suite's deployment file with further members: its databases, its
  // NATS server and web servers on ports of their own. Empty, or why not.
  static std::string WriteDeployFile(const std::string& path, const std::string& extra) {
    const char* backend = std::getenv("SKELLIT_BACKEND");
    return tolva_test::WriteDbDeployFile(path, backend != nullptr ? backend : "sqlite", s_dir->Path() + "/db",
                                         R"("nats": { "url": ")" + s_nats->Url() +
                                             R"(" }, "web": { "bind": "127.0.0.1", "port": 0 })" +
                                             (extra.empty() ? "" : ", " + extra));
  }
  // (Re)starts the skellit process, with the fixture commands and the node
  // name host1, on that deployment file; its output goes to a file of its
  // own, its process log under var/log as the supervisor places it.
  static void StartSkellit(const std::string& conf) {
    delete s_skellit;
    static int starts = 0;
    const std::string n = std::to_string(++starts);
    s_log = s_dir->File("skellit-" + n + ".log");
    const std::string ready = s_dir->File("skellit-" + n + ".ready");
    s_skellit = new tolva_test::ChildProcess();
    ASSERT_TRUE(s_skellit->Start({"unshare", "--uts", "sh", "-c", "/bin/hostname host1 && exec \"$0\" testskellit",
                                  tolva_test::BinaryPath("tolva-launch")},
                                 {"APP_CONF_FILE=" + conf, "APP_ROOT=" + sktest::Root(),
                                  "_APP_LOG_DIR=" + sktest::Root() + "var/log", "TESTSKELLIT_READY=" + ready},
                                 s_log));
    ASSERT_TRUE(WaitFor([&] { return tolva_test::FileExists(ready); }, 20000)) << tolva_test::ReadFile(s_log);
  }
  // Stops the skellit process as the launcher stops it (SIGTERM), so that its
  // buffered log lines are written out.
  static void StopSkellit() {
    if (s_skellit == nullptr) return;
    s_skellit->Signal(SIGTERM);
    EXPECT_EQ(0, s_skellit->Wait(30000)) << Log();
    delete s_skellit;
    s_skellit = nullptr;
  }
  void SetUp() override {
    if (tolva_test::ServiceMissing(s_missing)) return;
    if (!s_skip.empty()) GTEST_SKIP() << s_skip;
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
  // The output of the skellit process now running.
  static std::string Log() { return tolva_test::ReadFile(s_log); }

  static inline std::string s_missing;  // why a service the suite needs cannot be used
  static inline std::string s_skip;     // what this machine lacks
  static inline tolva_test::TempDir* s_dir = nullptr;
  static inline std::string s_conf;
  static inline std::string s_keys;
  static inline std::string s_log;
  static inline tolva_test::ChildProcess* s_monitor = nullptr;
  static inline tolva_test::ChildProcess* s_skellit = nullptr;
  static inline tolva_test::NatsServer* s_nats = nullptr;
};

}  // namespace
