// The FTP server test's embedded interpreter: started by the first test,
// finalised by the log library's watch thread once no test has used it for
// 120 seconds, started again by the next test. This process runs on a manual
// host clock, so the watch passes come when the test moves the clock; the
// FTP peer is pyftpdlib (Debian's, hence /usr/bin/python3) on a loopback port.
#include <Python.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <vector>

#include "FileWatchdog.h"
#include "FtpServerTest.h"
#include "LogProcess.h"
#include "TestSupport.h"
#include "ZetoClock.h"

namespace {

std::atomic<int> g_passes{0};

// Registered after the interpreter's own check: a pass counted here has
// finished that check.
void* CountPass(void*) {
  ++g_passes;
  return nullptr;
}

bool PortOpen(int port) {
  std::string out;
  return tolva_test::RunToEnd({"/usr/bin/python3", "-c",
                               "import socket;socket.create_connection(('127.0.0.1'," + std::to_string(port) + "),1)"},
                              {}, "/dev/null", 5000, out) == 0;
}

// Moves the clock one watch period on and waits for the pass it brings.
bool NextPass(zeto::ManualClock& clock) {
  const int before = g_passes.load();
  clock.Advance(std::chrono::seconds(60));
  for (int i = 0; i < 1000 && g_passes.load() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return g_passes.load() != before;
}

TEST(FtpInterpreter, ReleasedWhenIdleAndStartedAgain) {
  static zeto::ManualClock clock;
  zeto::SetClock(&clock);
  tolva_test::TempDir dir;
  const std::string root = dir.File("ftproot");
  std::filesystem::create_directories(root + "/present");
  const int port = tolva_test::FreePort();
  tolva_test::ChildProcess ftpd;
  ASSERT_TRUE(ftpd.Start({"/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(port), "-w",
                          "-d", root, "-u", "tester", "-P", "pw"},
                         {}, dir.File("ftpd.out")));
  for (int i = 0; i < 200 && !PortOpen(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(PortOpen(port)) << tolva_test::ReadFile(dir.File("ftpd.out"));
  ASSERT_EQ(0, LogProcess::Init("ftpidle", 1));

  auto test = [&](const std::string& password) {
    Warden::FtpTestInfo info;
    info.strIP = "127.0.0.1";
    info.iPort = port;
    info.strUser = "tester";
    info.strPassword = password;
    info.strWorkPath = "present";
    return Warden::TestFtpConnection(info);
  };
  // Starting the interpreter leaves the process's signal dispositions alone:
  // an interrupt still ends the server, a broken pipe is still its own.
  const auto disposition = [](int sig) {
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    return reinterpret_cast<void*>(now.sa_handler);
  };
  const int kSignals[] = {SIGINT, SIGPIPE, SIGXFSZ};
  std::vector<void*> before;
  for (const int sig : kSignals) before.push_back(disposition(sig));
  EXPECT_FALSE(Py_IsInitialized());
  EXPECT_EQ(0u, test("pw"));
  EXPECT_TRUE(Py_IsInitialized());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i], disposition(kSignals[i])) << kSignals[i];
  FileWatchdog::addWatchTask(&CountPass);

  // 60 s idle: kept; 120 s: finalised.
  ASSERT_TRUE(NextPass(clock));
  EXPECT_TRUE(Py_IsInitialized());
  ASSERT_TRUE(NextPass(clock));
  EXPECT_FALSE(Py_IsInitialized());

  // The next tests start it again and judge as before.
  EXPECT_EQ(Warden::kFtpLoginFailed, test("wrong"));
  EXPECT_TRUE(Py_IsInitialized());
  EXPECT_EQ(0u, test("pw"));
  // Each use starts the idle time anew.
  ASSERT_TRUE(NextPass(clock));
  EXPECT_EQ(0u, test("pw"));
  ASSERT_TRUE(NextPass(clock));
  EXPECT_TRUE(Py_IsInitialized());
  ASSERT_TRUE(NextPass(clock));
  EXPECT_FALSE(Py_IsInitialized());
  EXPECT_EQ(0u, test("pw"));

  ftpd.Signal(SIGTERM);
  ftpd.Wait(10000);
}

}  // namespace
