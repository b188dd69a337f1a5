// The NE-manager host process over a private NATS server: it loads the NE
// protocol adapter and the NE-manager module (tables on SQLite), runs their
// start-up (settings traced to the process log)
// and stops cleanly on SIGTERM.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "DbTestEnv.h"
#include "NemgrTestSupport.h"
#include "TestSupport.h"

namespace {

// One run of the host under tolva-launch. Start sets both paths, so WaitReady and any read of
// `log` come after it.
struct Proc {
  tolva_test::ChildProcess child;
  std::string log, ready;
  bool Start(const tolva_test::TempDir& dir, const std::string& deploy, const std::vector<std::string>& args) {
    ready = dir.File("nemgr.ready");
    log = dir.File("nemgr.out");
    // The test's own arguments go after the program name nemgrboot, behind the launcher's --name
    // option.
    std::vector<std::string> argv{tolva_test::BinaryPath("tolva-launch"), "--name", "nemgr", "nemgrboot"};
    argv.insert(argv.end(), args.begin(), args.end());
    return child.Start(argv,
                       {"APP_CONF_FILE=" + deploy, "APP_ROOT=" + dir.Path(), "_APP_LOG_DIR=" + dir.Path() + "/log",
                        "NEMGR_READY=" + ready, "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                       log);
  }
  bool WaitReady() {
    // At most 600 polls of 25 ms, about 15 seconds plus the checks. The file is looked for before
    // the child, so a process that wrote it and then ended still counts as ready.
    for (int i = 0; i < 600 && !tolva_test::FileExists(ready); ++i) {
      if (!child.Running()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Looks once more, for a file that appeared during the last sleep.
    return tolva_test::FileExists(ready);
  }
};

class NemgrProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nats.Start());
    deploy = dir.File("deploy.json");
    // Needs the NATS server already started, since its URL is written into the deploy file.
    ASSERT_EQ("", tolva_test::WriteDbDeployFile(deploy, "sqlite", dir.Path() + "/db",
                                                "\"nats\": {\"url\": \"" + nats.Url() + "\"}"));
    const std::string conf = dir.Path() + "/rtsp/DIVUdavu/zod/frame/conf";
    ASSERT_EQ(0, system(("mkdir -p '" + conf + "' '" + dir.Path() + "/etc/conf' '" + dir.Path() + "/log'").c_str()));
    std::ofstream(conf + "/logconfig.cfg") << "DevLogLevel=1\n";
    // The 2 set here is the value the start-up trace must show as g_nMsgHandleMode=2.
    std::ofstream(dir.Path() + "/etc/conf/ems.cfg") << "nQxDataCompressLimitLen = 8\nMsgHandleMode = 2\n";
  }
  // Declared before `nats`, whose initializer uses its path; it is also destroyed after it.
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats{dir.Path()};
  std::string deploy;
};

TEST_F(NemgrProcess, LoadsTheAdapterAndStops) {
  Proc p;
  ASSERT_TRUE(p.Start(dir, deploy, {"--proc", "4025"}));
  ASSERT_TRUE(p.WaitReady()) << tolva_test::ReadFile(p.log);
  p.child.Signal(SIGTERM);
  // Waiting for the exit first lets the output read below include the final "stopped" line.
  EXPECT_EQ(0, p.child.Wait(20000)) << tolva_test::ReadFile(p.log);
  const std::string out = tolva_test::ReadFile(p.log);
  EXPECT_NE(std::string::npos, out.find("nemgrboot: process 4025 module kestrelgate number 800 initialised")) << out;
  EXPECT_NE(std::string::npos, out.find("nemgrboot: process 4025 module nemgr number 4025 initialised")) << out;
  EXPECT_NE(std::string::npos, out.find("nemgrboot: process 4025 stopped")) << out;
  std::string logs;
  ReadAll(dir.Path() + "/log", logs);
  // The start-up's traces, in their order: EMS settings, then the Qx5 mode
  // (no "TRANS" section reachable: extended in process 4025).
  const size_t clean = logs.find("g_bDisconnectCleanBuffer=1");
  const size_t mode = logs.find("g_nMsgHandleMode=2");
  const size_t qx5 = logs.find("SetQx5MsgRegExMode, proc:4025, mode:1");
  ASSERT_NE(std::string::npos, clean) << logs;
  ASSERT_NE(std::string::npos, mode);
  ASSERT_NE(std::string::npos, qx5);
  // Offsets in the joined text stand for order in time. The assertions above must come first: npos
  // is the largest size_t, so a missing last trace would pass as later.
  EXPECT_LT(clean, mode);
  EXPECT_LT(mode, qx5);
}

TEST_F(NemgrProcess, RefusesAMissingProcessNumber) {
  Proc p;
  ASSERT_TRUE(p.Start(dir, deploy, {}));
  // No WaitReady here: the process has to end by itself, without a signal, and with a non-zero
  // status.
  EXPECT_NE(0, p.child.Wait(20000));
  EXPECT_NE(std::string::npos, tolva_test::ReadFile(p.log).find("no process number")) << tolva_test::ReadFile(p.log);
}

}  // namespace
