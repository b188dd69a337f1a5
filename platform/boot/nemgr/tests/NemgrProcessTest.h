#pragma once
// The set-up shared by the NE-manager process tests: a deployment on a
// private NATS server, an NE simulator started on its scenario, the
// process's tables, the process started with tolva-launch (and stopped at
// the end), and this test process on the transport as a server process of
// the install, hearing the process's reports on a task manager of its own.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DbTestEnv.h"
#include "NeSim.h"
#include "NemgrModule.h"
#include "NemgrTestSupport.h"
#include "ResourceService.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

namespace nemgr_test {

// How often `what` occurs in the text.
inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Lines of the text holding every part.
inline size_t LinesWith(const std::string& text, const std::vector<std::string>& parts) {
  std::istringstream in(text);
  size_t n = 0;
  for (std::string line; std::getline(in, line);) {
    bool all = true;
    for (const std::string& p : parts) all = all && line.find(p) != std::string::npos;
    if (all) ++n;
  }
  return n;
}

// The process's reports this process heard, one text each: added by the
// report handler, read by the test.
class Reports {
 public:
  void Add(const std::string& text) {
    std::lock_guard<std::mutex> l(mutex_);
    heard_.push_back(text);
    cv_.notify_all();
  }
  // Whether `n` were heard within 20 seconds.
  bool Wait(size_t n) {
    std::unique_lock<std::mutex> l(mutex_);
    return cv_.wait_for(l, std::chrono::seconds(20), [&] { return heard_.size() >= n; });
  }
  std::vector<std::string> All() {
    std::lock_guard<std::mutex> l(mutex_);
    return heard_;
  }
  void Clear() {
    std::lock_guard<std::mutex> l(mutex_);
    heard_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> heard_;
};

class ProcessTest : public ::testing::Test {
 protected:
  // `client`: the process id this test process takes on the transport.
  explicit ProcessTest(uint16_t client) : client_(client) {}

  // The deployment (SQLite tables, the private NATS server), the install's
  // key file made first: before any process of the install starts.
  void WriteDeploy() {
    KeyFile();
    ASSERT_TRUE(nats.Start());
    // The management centre's event subscriptions, asked by the process at
    // its start on its IR service address: none.
    centre = std::make_unique<tolva_sim::ResourceService>(dir.Path());
    ASSERT_NE(0, centre->Port());
    centre->SetOtherHandler([](const tolva_sim::RestPeer::Request& r) -> tolva_sim::RestPeer::Answer {
      if (r.path == "/rest/mc/v1/subscibeevent/query") return {200, R"({"ProcessEvent": []})"};
      return {404, "{}"};
    });
    tolva_test::WriteFile(dir.File("trust.pem"), tolva_test::ReadFile(centre->CertFile()));
    deploy = dir.File("deploy.json");
    ASSERT_EQ("", tolva_test::WriteDbDeployFile(
                      deploy, "sqlite", dir.Path() + "/db",
                      "\"nats\": {\"url\": \"" + nats.Url() +
                          "\"}, \"system\": {\"maintenanceIP\": \"127.0.0.1\"}, \"processes\": {\"nemgr\": {\"IR\": "
                          "{\"ip\": \"127.0.0.1\", \"port\": " +
                          std::to_string(centre->Port()) + "}}}"));
  }
  // The frame's log configuration and the folders of the settings and logs.
  void WriteFrameConf() {
    const std::string conf = dir.Path() + "/rtsp/DIVUdavu/zod/frame/conf";
    ASSERT_EQ(0, system(("mkdir -p '" + conf + "' '" + dir.Path() + "/etc/conf' '" + dir.Path() + "/log'").c_str()));
    std::ofstream(conf + "/logconfig.cfg") << "DevLogLevel=1\n";
  }
  // Starts the NE simulator `tool` of the install on `scenario`; its ports
  // are in simReady, its log in simLog.
  void StartSim(const std::string& tool, const std::string& scenario) {
    std::ofstream(dir.File("scenario.json")) << scenario;
    simLog = dir.File("sim.jsonl");
    const std::string ready = dir.File("sim.ready");
    ASSERT_TRUE(sim.Start({"python3", tolva_test::BinaryPath(tool), "--scenario", dir.File("scenario.json"), "--ready",
                           ready, "--log", simLog},
                          {}, dir.File("sim.out")));
    for (int i = 0; i < 500 && !tolva_test::FileExists(ready); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    simReady = tolva_test::ReadFile(ready);
    ASSERT_FALSE(simReady.empty()) << tolva_test::ReadFile(dir.File("sim.out"));
  }
  // The process's tables in the deployment's database, for this process to
  // fill before the process starts.
  void OpenTables() {
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
    ASSERT_EQ(0, nemgr::Load());
  }

  // A GNE row of the process's table.
  static NemgrGne GneRow(uint32_t id, const std::string& address, int port, int commuProtType) {
    NemgrGne gne;
    gne.gneId = id;
    gne.address = address;
    gne.port = port;
    gne.commuProtType = commuProtType;
    return gne;
  }

  void TearDown() override {
    if (clientUp) ZetoAppMgr::Destroy();
    if (proc.Running()) {
      proc.Signal(SIGTERM);
      EXPECT_EQ(0, proc.Wait(20000)) << tolva_test::ReadFile(procOut);
    }
    sim.Kill();
  }

  // The NE-manager process (4025), until it says it is ready.
  void StartProcess() {
    const std::string ready = dir.File("nemgr.ready");
    procOut = dir.File("nemgr.out");
    ASSERT_TRUE(proc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "nemgr", "nemgrboot", "--proc", "4025"},
                           {"APP_CONF_FILE=" + deploy, "APP_ROOT=" + dir.Path(), "_APP_LOG_DIR=" + dir.Path() + "/log",
                            "NEMGR_READY=" + ready, "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir(),
                            "TOLVA_TRUSTED_CA=" + dir.File("trust.pem")},
                           procOut));
    for (int i = 0; i < 600 && !tolva_test::FileExists(ready) && proc.Running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(tolva_test::FileExists(ready)) << tolva_test::ReadFile(procOut);
  }

  // This process on the transport (once per test).
  void JoinTransport() {
    if (clientUp) return;
    ASSERT_TRUE(InitProcessEnv(client_, nullptr, false, 0, nullptr, true));
    clientUp = true;
  }
  // This process, on the transport, hearing the process's reports `cmd` on
  // task manager `tm`.
  void HearReports(uint8_t tm, unsigned long cmd, ZetoAsnFactory make, ZetoAsnCmdHandler on) {
    JoinTransport();
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), tm, 2);
    ASSERT_NE(0, mgr->InitEnv());
    app->TMInsertTaskMgr(mgr, true);
    ZetoTaskCreator::Instance()->RegisterCmd({tm, cmd, &CreateZetoGnlTask, make, nullptr, 0, on});
  }

  // A line to the simulator's control port, and its answer.
  std::string Control(const std::string& line) {
    return tolva_test::ControlLine(tolva_test::JsonNumber(simReady, "control"), line);
  }
  // Waits (up to `tries` times 10 ms) until the simulator's log holds
  // `what` `n` times.
  bool WaitLog(const std::string& what, size_t n = 1, int tries = 1000) {
    for (int i = 0; i < tries; ++i) {
      if (Count(tolva_test::ReadFile(simLog), what) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The process's logs and its output.
  std::string Logs() {
    std::string logs;
    ReadAll(dir.Path() + "/log", logs);
    return logs + tolva_test::ReadFile(procOut);
  }

  tolva_test::TempDir dir;
  tolva_test::NatsServer nats{dir.Path()};
  std::unique_ptr<tolva_sim::ResourceService> centre;
  bool clientUp = false;
  tolva_test::ChildProcess sim, proc;
  std::string deploy, simLog, simReady, procOut;

 private:
  uint16_t client_;
};

}  // namespace nemgr_test
