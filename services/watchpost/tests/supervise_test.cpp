// The host supervisor with the real service monitor: three processes start
// from their app_info.json files; one killed comes back and is announced; one
// that keeps failing is given up; SIGTERM ends everything. A process whose
// listed module is missing from the module path is reported and left down;
// one whose web port is taken is down until it holds it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "AsnCodec.h"
#include "TestServices.h"
#include "WatchpostTestEnv.h"
#include "serviceinfo.h"

using namespace wptest;

namespace {

std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The 4193245 notifications of a receiver's log: (type, application names).
std::vector<std::pair<int, std::string>> Reloads(const std::string& log) {
  std::vector<std::pair<int, std::string>> out;
  for (const auto& line : tolva_test::SplitLines(tolva_test::ReadFile(log))) {
    if (line.compare(0, 8, "4193245 ") != 0) continue;
    asn_serviceinfo::AsnNotifyServiceInfoReq n;
    if (!AsnDecode(n, Unhex(line.substr(8)))) continue;
    std::string names;
    for (auto* e = n.serviceInfoList.FirstNode(); e != nullptr; e = e->next)
      names += static_cast<asn_serviceinfo::AsnServiceInfo*>(e->data)->appName.str() + ";";
    out.emplace_back(static_cast<int>(static_cast<long long>(n.type)), names);
  }
  return out;
}

struct Row {
  std::string app, state;
  int pid = -1, restarts = 0;
};

std::map<std::string, Row> Status(const std::string& stateFile, std::string* text = nullptr) {
  tolva_test::TempDir d;
  tolva_test::ChildProcess p;
  std::map<std::string, Row> rows;
  if (!p.Start({tolva_test::BinaryPath("tolva-supervise"), "status", "--state", stateFile}, {}, d.File("out")) ||
      p.Wait(10000) != 0)
    return rows;
  std::string all = tolva_test::ReadFile(d.File("out"));
  if (text != nullptr) *text = all;
  for (const auto& line : tolva_test::SplitLines(all)) {
    std::istringstream in(line);
    Row r;
    int number = 0, handle = 0;
    std::string state;
    if (!(in >> r.app >> number >> handle >> r.pid >> state)) continue;
    if (state == "given") state = "given up";
    r.state = state;
    if (state != "given up") {
      std::string started;
      in >> started >> r.restarts;
    }
    rows[r.app] = r;
  }
  return rows;
}

// tolva-supervise keeping its state in `state` and its processes' logs in
// `logs`, its own output in `out`. The supervisor and every process it starts
// end with the test however it ends (a failed assertion included).
bool StartSupervise(tolva_test::ChildProcess& sup, const std::string& state, const std::string& logs,
                    const std::vector<std::string>& env, const std::string& out) {
  return sup.Start({tolva_test::BinaryPath("tolva-supervise"), "--state", state, "--log-dir", logs}, env, out);
}

TEST(Supervise, StartsWatchesRestartsAndStops) {
  if (tolva_test::NatsMissing()) return;
  OwnerService owner;
  std::string why;
  ASSERT_TRUE(owner.Start(why)) << why;
  tolva_test::TempDir dir;
  const std::string pub = dir.Path() + "/pub";
  const std::string alphaLog = dir.File("alpha.rec"), betaLog = dir.File("beta.rec");
  auto proc = [](int number, int handle, const std::string& boot, const std::string& args) {
    return R"({"ProcessType": "t", "ProcessID": ")" + std::to_string(number) + R"(", "ProcessHandle": ")" +
           std::to_string(handle) + R"(", "BootLib": ")" + boot + R"(", "Args": )" + args + "}";
  };
  WriteFiles(
      pub + "/WardtowerService",
      {{"Wardtower/Alpha-1/app_info.json", R"({"AppName": "Alpha", "ProcessInfo": [)" +
                                               proc(4000, 1, "watchpostpeer", R"(["4000", ")" + alphaLog + "\"]") +
                                               "]}"},
       {"Wardtower/Beta-1/app_info.json", R"({"AppName": "Beta", "ProcessInfo": [)" +
                                              proc(4100, 1, "watchpostpeer", R"(["4100", ")" + betaLog + "\"]") + "]}"},
       {"Wardtower/Flaky-1/app_info.json",
        R"({"AppName": "Flaky", "ProcessInfo": [)" + proc(4200, 1, "watchpostpeer", R"(["crash"])") + "]}"},
       {"Wardtower/Wardtower-1/app_info.json",
        R"({"AppName": "Wardtower", "ProcessInfo": [)" + proc(3006, 1, "testwatchpost", "[]") + "]}"}});
  const std::string conf = owner.DeployFile("Wardtower", tolva_test::NatsUrl());
  const std::string state = dir.File("state"), out = dir.File("supervise.log");
  tolva_test::ChildProcess sup;
  ASSERT_TRUE(StartSupervise(sup, state, dir.File("logs"),
                             {"APP_CONF_FILE=" + conf, "FILE_PUB_ROOT=" + pub, "APP_ROOT=" + dir.Path(),
                              "TESTWATCHPOST_CA=" + owner.CaFile(), "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                             out));
  auto log = [&] { return tolva_test::ReadFile(out); };

  // All three come up; the service monitor announces itself and raises an owner refresh.
  ASSERT_TRUE(WaitFor(
      [&] {
        auto rows = Status(state);
        return rows["Alpha"].state == "running" && rows["Beta"].state == "running" &&
               rows["Wardtower"].state == "running" &&
               tolva_test::ReadFile(dir.File("logs/Wardtower-3006-1.log")).find("serving as 3006/") !=
                   std::string::npos;
      },
      30000))
      << log();
  auto monitorLog = [&] { return tolva_test::ReadFile(dir.File("logs/Wardtower-3006-1.log")); };
  ASSERT_TRUE(WaitFor([&] { return !owner.Requests().empty(); }, 15000)) << log() << monitorLog();

  ASSERT_TRUE(WaitFor([&] { return log().find("Wardtower (process 3006/1) is online") != std::string::npos; }, 10000));
  // A process that keeps failing is given up with a log line.
  ASSERT_TRUE(WaitFor([&] { return log().find("giving up on Flaky") != std::string::npos; }, 60000)) << log();
  ASSERT_TRUE(WaitFor([&] { return Status(state)["Flaky"].state == "given up"; }, 5000));
  std::string table;
  auto rows = Status(state, &table);
  EXPECT_EQ("given up", rows["Flaky"].state) << table;
  EXPECT_NE(std::string::npos, table.find("RSS_KB")) << table;

  // kill -9 of Alpha: it comes back; Beta hears of Alpha online (type 3); one owner refresh.
  std::this_thread::sleep_for(std::chrono::seconds(2));  // earlier refreshes settle
  tolva_test::WriteFile(betaLog, "");
  size_t puts = owner.Requests().size();
  int oldPid = rows["Alpha"].pid;
  ASSERT_GT(oldPid, 0);
  ASSERT_EQ(0, kill(oldPid, SIGKILL));
  ASSERT_TRUE(WaitFor(
      [&] {
        auto r = Status(state);
        return r["Alpha"].state == "running" && r["Alpha"].pid != oldPid && r["Alpha"].restarts == 1;
      },
      20000))
      << log();
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const auto& [type, names] : Reloads(betaLog))
          if (type == 3 && names == "Alpha;") return true;
        return false;
      },
      20000))
      << log();
  ASSERT_TRUE(WaitFor([&] { return owner.Requests().size() >= puts + 1; }, 10000));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(puts + 1, owner.Requests().size());
  EXPECT_EQ(204, owner.Requests().back().second);

  // SIGTERM: everything ends within 10 s, status 0.
  rows = Status(state);
  sup.Signal(SIGTERM);
  EXPECT_EQ(0, sup.Wait(11000)) << log();
  for (const char* app : {"Alpha", "Beta", "Wardtower"}) {
    ASSERT_GT(rows[app].pid, 0) << app;
    EXPECT_NE(0, kill(rows[app].pid, 0)) << app << " still runs";
  }
  EXPECT_NE(std::string::npos, log().find("stopping every process"));
}

// Two processes that fail at start: the one listing a module the module path
// lacks is reported once and not started again; the other is restarted.
TEST(Supervise, MissingModuleIsReportedAndNotRestarted) {
  tolva_test::TempDir dir;
  const std::string pub = dir.Path() + "/pub";
  auto app = [](const std::string& name, int number, const std::string& modules) {
    return R"({"AppName": ")" + name + R"(", "ProcessInfo": [{"ProcessType": "t", "ProcessID": ")" +
           std::to_string(number) + R"(", "ProcessHandle": "0", "BootLib": "watchpostpeer", "Args": ["crash"],
           "Modules": )" +
           modules + "}]}";
  };
  WriteFiles(pub + "/WardtowerService",
             {{"Wardtower/Lacking-1/app_info.json", app("Lacking", 4300, R"(["watchpost", "nosuchmodule"])")},
              {"Wardtower/Whole-1/app_info.json", app("Whole", 4400, R"(["watchpost"])")}});
  const std::string state = dir.File("state"), out = dir.File("supervise.log");
  tolva_test::ChildProcess sup;
  ASSERT_TRUE(StartSupervise(
      sup, state, dir.File("logs"),
      {"FILE_PUB_ROOT=" + pub, "APP_ROOT=" + dir.Path(), "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()}, out));
  auto log = [&] { return tolva_test::ReadFile(out); };
  ASSERT_TRUE(WaitFor([&] { return Status(state)["Lacking"].state == "missing"; }, 20000)) << log();
  EXPECT_NE(std::string::npos,
            log().find("Lacking (process 4300/0) ended with status 3 and libnosuchmodule.so is not in the module path"))
      << log();
  // The other comes back after its back-off; the one lacking a module stays down.
  ASSERT_TRUE(WaitFor([&] { return Status(state)["Whole"].restarts >= 2; }, 20000)) << log();
  auto rows = Status(state);
  EXPECT_EQ("missing", rows["Lacking"].state);
  EXPECT_EQ(0, rows["Lacking"].restarts);
  size_t starts = 0;
  for (size_t at = log().find("started Lacking"); at != std::string::npos; at = log().find("started Lacking", at + 1))
    ++starts;
  EXPECT_EQ(1u, starts) << log();
  sup.Signal(SIGTERM);
  EXPECT_EQ(0, sup.Wait(11000)) << log();
}

// tolva-supervise over one test peer process (named app, numbered number,
// its one argument arg) whose output is kept below 64 KiB with `files` older
// files (`moreConf`: further members of the deployment file, each after a
// comma): its files in dir, its logs in dir/logs, its own output in
// dir/supervise.log.
bool SuperviseOnePeer(const tolva_test::TempDir& dir, const std::string& app, int number, const std::string& arg,
                      int files, tolva_test::ChildProcess& sup, const std::string& moreConf = "") {
  const std::string pub = dir.Path() + "/pub";
  WriteFiles(pub + "/WardtowerService",
             {{"Wardtower/" + app + "-1/app_info.json",
               R"({"AppName": ")" + app + R"(", "ProcessInfo": [{"ProcessType": "t", "ProcessID": ")" +
                   std::to_string(number) + R"(", "ProcessHandle": "0", "BootLib": "watchpostpeer", "Args": [")" +
                   arg + R"("]}]})"}});
  const std::string conf = dir.File("deploy.json");
  tolva_test::WriteFile(conf, R"({"supervise": {"outputMaxBytes": 65536, "outputFiles": )" + std::to_string(files) +
                                  "}" + moreConf + "}");
  return StartSupervise(sup, dir.File("state"), dir.File("logs"),
                        {"APP_CONF_FILE=" + conf, "FILE_PUB_ROOT=" + pub, "APP_ROOT=" + dir.Path(),
                         "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                        dir.File("supervise.log"));
}

// A process whose web port somebody else holds fails its start, with the
// address and the error in its log and a non-zero status: the supervisor
// lists it down and starts it again after its back-off. Once the port is
// free the process holds it and serves.
TEST(Supervise, AProcessIsDownWhileItsWebPortIsTaken) {
  tolva_test::TempDir dir;
  const int port = tolva_test::FreePort();
  const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(0, ::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
  ASSERT_EQ(0, ::listen(holder, 4));
  tolva_test::ChildProcess sup;
  ASSERT_TRUE(SuperviseOnePeer(
      dir, "Webbed", 4800, "web", 1, sup,
      R"(, "web": {"bind": "127.0.0.1"}, "processes": {"Webbed": {"web": {"port": )" + std::to_string(port) + "}}}"));
  const std::string state = dir.File("state"), processLog = dir.File("logs/Webbed-4800-0.log");
  auto log = [&] { return tolva_test::ReadFile(dir.File("supervise.log")) + tolva_test::ReadFile(processLog); };
  const std::string where = "127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(WaitFor(
      [&] {
        return tolva_test::ReadFile(dir.File("supervise.log"))
                   .find("Webbed (process 4800/0) ended with status 4; restart in ") != std::string::npos;
      },
      20000))
      << log();
  EXPECT_NE(std::string::npos,
            tolva_test::ReadFile(processLog).find("cannot listen on " + where + ": Address already in use"))
      << log();
  ASSERT_TRUE(WaitFor([&] { return Status(state)["Webbed"].state == "backoff"; }, 10000)) << log();

  ::close(holder);
  ASSERT_TRUE(WaitFor(
      [&] {
        return Status(state)["Webbed"].state == "running" &&
               tolva_test::ReadFile(processLog).find("web server listening on " + where) != std::string::npos;
      },
      30000))
      << log();
  EXPECT_GE(Status(state)["Webbed"].restarts, 1);
  std::string status;
  tolva_test::RunToEnd({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "http://" + where + "/rest/nothing"}, {},
                       dir.File("curl.log"), 10000, status);
  EXPECT_EQ("404", status) << log();
  sup.Signal(SIGTERM);
  EXPECT_EQ(0, sup.Wait(11000)) << log();
}

// A test that stops half-way (a failed assertion returns from it) leaves no
// process behind: what the supervisor started ends with it.
TEST(Supervise, AnAbandonedSupervisorLeavesNoProcessBehind) {
  tolva_test::TempDir dir;
  int peer = -1;
  {
    tolva_test::ChildProcess sup;
    ASSERT_TRUE(SuperviseOnePeer(dir, "Left", 4700, "chatter", 1, sup));
    ASSERT_TRUE(WaitFor(
        [&] {
          Row r = Status(dir.File("state"))["Left"];
          peer = r.state == "running" ? r.pid : -1;
          return peer > 0;
        },
        20000))
        << tolva_test::ReadFile(dir.File("supervise.log"));
  }  // left as a failed assertion leaves it: no SIGTERM, no wait
  // The supervisor makes each process the leader of a group of its own.
  EXPECT_TRUE(WaitFor([&] { return tolva_test::LiveProcessesOfGroup(peer) == 0; }, 10000))
      << "the supervised process " << peer << " outlives the test";
}

// A process writing much more than the output limit: its file is rotated,
// at most the configured number of older files kept, and it writes on into
// the file started anew. The supervisor's own lines are in its output file.
TEST(Supervise, OutputFilesAreKeptSmall) {
  tolva_test::TempDir dir;
  const std::string out = dir.File("supervise.log"), logs = dir.File("logs");
  // The output file of something started beside the processes, already past the limit.
  ASSERT_EQ(0, mkdir(logs.c_str(), 0755));
  tolva_test::WriteFile(logs + "/standin.out", std::string(100000, 'y') + "\n");
  tolva_test::ChildProcess sup;
  ASSERT_TRUE(SuperviseOnePeer(dir, "Chatty", 4500, "chatter", 2, sup));
  const std::string file = logs + "/Chatty-4500-0.log";
  auto size = [](const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1LL;
  };
  ASSERT_TRUE(WaitFor([&] { return tolva_test::ReadFile(file).find("chatter done") != std::string::npos; }, 30000))
      << tolva_test::ReadFile(out);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // one more check of the sizes
  EXPECT_GT(size(file + ".1"), 0);
  EXPECT_GT(size(file + ".2"), 0);
  EXPECT_EQ(-1, size(file + ".3"));
  // Each check finds at most a second's writing (400 KB) past the limit.
  for (const std::string& f : {file, file + ".1", file + ".2"}) EXPECT_LT(size(f), 65536 + 600000) << f;
  EXPECT_NE(std::string::npos, tolva_test::ReadFile(logs + "/tolva-supervise.out").find("started Chatty"));
  // Its line moved; what is left is at most a block's blank line.
  const std::string left = tolva_test::ReadFile(logs + "/standin.out");
  EXPECT_EQ(std::string::npos, left.find_first_not_of(" \n")) << left.size();
  EXPECT_LT(size(logs + "/standin.out"), 65536);
  EXPECT_EQ(100001, size(logs + "/standin.out.1"));
  sup.Signal(SIGTERM);
  EXPECT_EQ(0, sup.Wait(11000)) << tolva_test::ReadFile(out);
}

// A process writing all the time while its file is rotated: its older files
// and the file, read in order, hold every line it wrote once, in order (the
// blank line a rotation leaves at the start of the file aside), where the
// file system takes blocks out of a file; elsewhere a rotation may lose what
// is written at its instant, and the test is skipped.
TEST(Supervise, RotationLosesNoLine) {
  tolva_test::TempDir dir;
  {
    const std::string probe = dir.File("probe");
    const int fd = open(probe.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const std::string two(2 * 65536, 'p');
    ASSERT_EQ(static_cast<ssize_t>(two.size()), write(fd, two.data(), two.size()));
    const bool collapses = fallocate(fd, FALLOC_FL_COLLAPSE_RANGE, 0, 65536) == 0;
    close(fd);
    if (!collapses) GTEST_SKIP() << "the test folder's file system takes no blocks out of a file";
  }
  const std::string out = dir.File("supervise.log"), logs = dir.File("logs");
  tolva_test::ChildProcess sup;
  ASSERT_TRUE(SuperviseOnePeer(dir, "Counter", 4600, "counter", 100, sup));
  const std::string file = logs + "/Counter-4600-0.log";
  auto all = [&] {
    std::string text;
    for (int i = 100; i >= 1; --i) text += tolva_test::FileText(file + "." + std::to_string(i));
    return text + tolva_test::FileText(file);
  };
  // Two million lines: on a machine busy with other suites this takes a while
  // (the bound only stops a run that would never end).
  // Its last line is in the file, or in the newest older file when a
  // rotation came right after it.
  auto finished = [&] {
    return tolva_test::FileText(file).find("counter done") != std::string::npos ||
           tolva_test::FileText(file + ".1").find("counter done") != std::string::npos;
  };
  ASSERT_TRUE(WaitFor(finished, 300000)) << tolva_test::ReadFile(out);
  // Read once the supervisor has stopped: no rotation moves the files under the reading.
  sup.Signal(SIGTERM);
  EXPECT_EQ(0, sup.Wait(11000)) << tolva_test::ReadFile(out);
  EXPECT_GT(tolva_test::FileText(file + ".1").size(), 0u);
  std::istringstream in(all());
  std::string line;
  int next = 0, others = 0;
  bool done = false;
  while (std::getline(in, line)) {
    // The blank lines rotations leave, and the launcher's own lines.
    if (line.size() != 8 || line.find_first_not_of("0123456789") != std::string::npos) {
      done = done || line == "counter done";
      ++others;
      continue;
    }
    char expected[16];
    std::snprintf(expected, sizeof expected, "%08d", next);
    ASSERT_EQ(expected, line) << "after " << next << " lines and " << others << " others";
    ++next;
  }
  EXPECT_EQ(2000000, next);
  EXPECT_TRUE(done);
}

}  // namespace
