#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "ZetoRunProgram.h"

namespace {

std::string TempFolder() {
  char tmpl[] = "/tmp/runprogram_XXXXXX";
  const char* d = mkdtemp(tmpl);
  return d == nullptr ? std::string() : std::string(d);
}

pid_t ReadPid(const std::string& file) {
  std::ifstream in(file);
  long pid = 0;
  in >> pid;
  return static_cast<pid_t>(pid);
}

// Running (a zombie that nobody reaped yet counts as ended).
bool Alive(pid_t pid) {
  if (pid <= 0) return false;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return false;
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

}  // namespace

TEST(ZetoRunProgram, StatusTimeOutAndMissingProgram) {
  EXPECT_EQ(0, ZetoRunProgram({"true"}, 10000));
  EXPECT_EQ(3, ZetoRunProgram({"sh", "-c", "exit 3"}, 10000));
  // An argument is one argument: no shell reads it.
  EXPECT_EQ(1, ZetoRunProgram({"test", "a; exit 0", "=", "b"}, 10000));
  EXPECT_EQ(ZETO_RUN_TIMED_OUT, ZetoRunProgram({"sleep", "5"}, 200));
  EXPECT_EQ(ZETO_RUN_SIGNALLED, ZetoRunProgram({"sh", "-c", "kill -9 $$"}, 10000));
  EXPECT_EQ(ZETO_RUN_NOT_STARTED, ZetoRunProgram({"/no/such/program"}, 1000));
  EXPECT_EQ(ZETO_RUN_NOT_STARTED, ZetoRunProgram({}, 1000));
}

TEST(ZetoRunProgram, OutputFolderAndQuiet) {
  const std::string dir = TempFolder();
  ASSERT_FALSE(dir.empty());
  std::string out;
  ZetoRunOptions o;
  o.dir = dir;
  o.output = &out;
  o.timeoutMs = 10000;
  EXPECT_EQ(0, ZetoRunProgram({"sh", "-c", "pwd; printf '%s|' \"$@\"", "sh", "-x", "a b", "%d"}, o));
  EXPECT_EQ(dir + "\n-x|a b|%d|", out);
  // A folder that cannot be entered: nothing runs.
  o.dir = dir + "/missing";
  EXPECT_EQ(ZETO_RUN_NOT_STARTED, ZetoRunProgram({"true"}, o));
  // Output kept open by a process the child leaves behind does not hold the
  // run (else it would last the leftover's 600 s).
  o.dir = dir;
  out.clear();
  EXPECT_EQ(0, ZetoRunProgram({"sh", "-c", "echo first; (sleep 600 & echo $! > left.pid)"}, o));
  EXPECT_EQ("first\n", out);
  kill(ReadPid(dir + "/left.pid"), SIGKILL);
  std::system(("rm -rf " + dir).c_str());
}

// A child that hangs is killed with every process it started, and the
// caller is free again at the time limit.
TEST(ZetoRunProgram, HungChildKilledWithItsGroup) {
  const std::string dir = TempFolder();
  ASSERT_FALSE(dir.empty());
  ZetoRunOptions o;
  o.dir = dir;
  o.quiet = true;
  o.timeoutMs = 300;
  EXPECT_EQ(ZETO_RUN_TIMED_OUT,
            ZetoRunProgram({"sh", "-c", "echo $$ > sh.pid; sleep 600 & echo $! > sleep.pid; wait"}, o));
  const pid_t sh = ReadPid(dir + "/sh.pid"), sleeper = ReadPid(dir + "/sleep.pid");
  ASSERT_GT(sh, 0);
  ASSERT_GT(sleeper, 0);
  EXPECT_FALSE(Alive(sh));
  // The killed grandchild goes to init: give the kernel a moment.
  for (int i = 0; i < 200 && Alive(sleeper); ++i) usleep(10000);
  EXPECT_FALSE(Alive(sleeper));
  EXPECT_NE(std::string::npos, ZetoRunResultText(ZETO_RUN_TIMED_OUT, 300).find("0.3 s"));
  std::system(("rm -rf " + dir).c_str());
}
