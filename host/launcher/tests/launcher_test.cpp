#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "TestSupport.h"

using namespace tolva_test;

namespace {

bool WaitForFile(const std::string& path, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (FileExists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

TEST(Launcher, RunsBootstrapAndStopsOnSignalWithinASecond) {
  for (int sig : {SIGTERM, SIGINT}) {
    TempDir dir;
    std::string ready = dir.File("ready");
    ChildProcess p;
    ASSERT_TRUE(p.Start({BinaryPath("tolva-launch"), "--name", "stockhost", "testboot", "extra"},
                        {"TESTBOOT_READY=" + ready, "TESTBOOT_MODE=run", "PROCESS_NAME="}, dir.File("log")));
    ASSERT_TRUE(WaitForFile(ready, 10000)) << ReadFile(dir.File("log"));
    std::string args = ReadFile(ready);
    EXPECT_EQ(args, "stockhost\nextra\nPROCESS_NAME=\n");  // an explicit PROCESS_NAME is kept
    auto t0 = std::chrono::steady_clock::now();
    p.Signal(sig);
    int status = p.Wait(1000);
    auto elapsed = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(status, 0) << ReadFile(dir.File("log"));
    EXPECT_LT(elapsed, std::chrono::seconds(1));
    EXPECT_NE(ReadFile(dir.File("log")).find("returned 0"), std::string::npos);
  }
}

TEST(Launcher, ProcessNameDefaultsToTheBootLibraryWord) {
  TempDir dir;
  std::string ready = dir.File("ready");
  ChildProcess p;
  ASSERT_TRUE(p.Start({"env", "-u", "PROCESS_NAME", BinaryPath("tolva-launch"), "testboot"},
                      {"TESTBOOT_READY=" + ready, "TESTBOOT_MODE=fail"}, dir.File("log")));
  EXPECT_EQ(p.Wait(10000), 255);  // Bootstrap returned -1
  EXPECT_EQ(ReadFile(ready), "testboot\nPROCESS_NAME=testboot\n");
  EXPECT_NE(ReadFile(dir.File("log")).find("returned -1"), std::string::npos);
}

TEST(Launcher, ClearStatusForEveryEnding) {
  struct Case {
    std::vector<std::string> args;
    std::string mode;
    int status;
    std::string message;
  } cases[] = {
      {{"testboot"}, "exit7", 7, ""},
      {{"nosuchboot"}, "run", 2, "boot library nosuchboot not found"},
      {{"/nonexistent/libx.so"}, "run", 2, "cannot load /nonexistent/libx.so"},
      {{LibraryDir() + "/libzetobase.so"}, "run", 2, "exports no Bootstrap"},
      {{}, "run", 2, "usage:"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::vector<std::string> argv{BinaryPath("tolva-launch")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ChildProcess p;
    ASSERT_TRUE(p.Start(argv, {"TESTBOOT_MODE=" + c.mode}, dir.File("log")));
    EXPECT_EQ(p.Wait(10000), c.status) << ReadFile(dir.File("log"));
    EXPECT_NE(ReadFile(dir.File("log")).find(c.message), std::string::npos) << ReadFile(dir.File("log"));
  }
}
