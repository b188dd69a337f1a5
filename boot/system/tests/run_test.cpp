// scripts/run on a fresh prefix, from the built tree, on each back end: every service
// process comes up under the supervisor and reaches its loop, answers a new
// user's token on one of its commands or REST resources, and SIGTERM to
// scripts/run ends them all within 5 s with their stops' statuses and their last lines
// written. The first start writes no error line, and another local user can
// read none of its databases, logs, run files and keys. A process killed is
// restarted by the supervisor; one whose module is gone is reported and left
// down. A port it needs that is taken stops it before it starts anything.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "SystemRun.h"

namespace {

using system_test::Contents;
using system_test::Count;
using system_test::Has;
using system_test::kProcesses;
using system_test::Process;
using system_test::WaitFor;

class SystemRun : public system_test::RunTest {
 protected:
  int Curl(const std::string& boot, const std::string& scheme, const std::string& method, const std::string& path,
           const std::string& data, bool withToken, std::string& body) {
    return RunInstall::Curl(boot, scheme, method, path, data, withToken ? m_token : "", body);
  }

  // Run as the user nobody: "reached" first when it can read a shipped
  // configuration file (the install's folders are open to it), then a
  // "readable <path>" line for each folder or file of var/db, var/log,
  // var/run and etc/keys it can list or read.
  std::string ReadableByNobody() {
    // The test's folder opened to others, as an install's root is.
    EXPECT_EQ(0, ::chmod(m_dir.Path().c_str(), 0755));
    std::string list;
    for (const char* d : {"var/db", "var/log", "var/run", "etc/keys"}) {
      std::error_code ec;
      list += m_prefix + "/" + d + "\n";
      for (auto it = std::filesystem::recursive_directory_iterator(m_prefix + "/" + d, ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory() || it->is_regular_file()) list += it->path().string() + "\n";
    }
    tolva_test::WriteFile(m_dir.File("paths.txt"), list);
    // (sh: the test's own interpreters may live where nobody cannot go)
    tolva_test::WriteFile(m_dir.File("readable.sh"), R"SH(
if cat "$2" >/dev/null 2>&1; then echo reached; else echo "not reached: $2"; fi
while IFS= read -r p; do
  [ -n "$p" ] || continue
  if [ -d "$p" ]; then
    ls "$p" >/dev/null 2>&1 && echo "readable $p"
  else
    cat "$p" >/dev/null 2>&1 && echo "readable $p"
  fi
done <"$1"
)SH");
    std::string out;
    Tool({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "/bin/sh", m_dir.File("readable.sh"),
          m_dir.File("paths.txt"), m_prefix + "/etc/conf/tolva-deploy.json"},
         out);
    return out;
  }

  std::string m_token;
};

TEST_P(SystemRun, EveryProcessRunsAnswersAUserAndStops) {
  Start();
  if (HasFatalFailure()) return;
  const std::string runOut = m_runOut;
  // The table names every process and stand-in.
  for (const char* row :
       {"libstockhost.so", "libhearth.so", "libquorran.so", "libdialpane.so", "libgatehouse.so", "libwardtower.so",
        "libferrystone.so", "libbalebin.so", "libmcenter.so", "tolva-sim-ir", "nemgrpeer", "simsecmon", "simmc"})
    EXPECT_TRUE(Has(Contents(runOut), row)) << row;
  // The stand-ins the processes ask: resource service, NE manager, security.
  for (const char* line :
       {"started resource service stand-in", "started NE manager stand-in 2301", "started security stand-in 52"})
    EXPECT_TRUE(Has(Contents(runOut), line)) << line << "\n" << Contents(runOut);
  // Each web server with the scheme it serves: the centre's on HTTPS. The
  // dispatcher, the clock view and the log archive open none.
  for (const Process& p : kProcesses) {
    if (std::string(" dialpane ferrystone balebin ").find(" " + std::string(p.boot) + " ") != std::string::npos) {
      EXPECT_FALSE(Has(Contents(runOut), std::string(p.boot) + ": web server")) << Contents(runOut);
      continue;
    }
    const std::string scheme = std::string(p.boot) == "mcenter" ? "https" : "http";
    EXPECT_TRUE(Has(Contents(runOut), std::string(p.boot) + ": web server " + scheme +
                                          "://127.0.0.1:" + std::to_string(m_ports[p.boot]) + "\n"))
        << p.boot << "\n"
        << Contents(runOut);
  }

  // The installation's tables: every catalogue read once.
  EXPECT_FALSE(Has(Contents(runOut), "is already defined by")) << Contents(runOut);

  // Each reaches its loop.
  for (const Process& p : kProcesses) {
    const std::string line = std::string(p.boot) + ": process " + std::to_string(p.number) + " running";
    EXPECT_TRUE(WaitFor([&] { return Has(Log(p), line); }, 120000)) << p.boot << "\n" << Log(p) << Contents(runOut);
  }
  // Every file a process reads at start-up is shipped: no missing-file line.
  for (const Process& p : kProcesses) {
    const std::string logs = Log(p) + DevelopLogs(p);
    for (const char* missing : {"Can't open this file", "reqtimeout.cfg failed", "already initialised for"})
      EXPECT_FALSE(Has(logs, missing)) << p.boot << ": " << missing << "\n" << logs;
  }
  // The centre starts without conflicts: one task manager 200, each path
  // served by one module.
  const Process centre{"mcenter", 3001};
  EXPECT_FALSE(Has(Log(centre), "exists already")) << Log(centre);
  EXPECT_FALSE(Has(Log(centre), "registered already")) << Log(centre);

  // A new user with every right and a token.
  const std::string token = m_prefix + "/bin/tolva-token";
  std::string o;
  ASSERT_EQ(0, Tool({token, "add-user", "runner", "--id", "51"}, o)) << o;
  ASSERT_EQ(0, Tool({token, "grant", "runner", "-1", "-1", "-1", "-1"}, o)) << o;
  ASSERT_EQ(0, Tool({token, "issue", "runner", "--ip", "127.0.0.1"}, o)) << o;
  for (const std::string& line : tolva_test::SplitLines(o))  // the token among the log lines
    if (!line.empty() && line.find(' ') == std::string::npos) m_token = line;
  ASSERT_FALSE(m_token.empty()) << o;
  const std::string tokenFile = m_dir.File("token");
  tolva_test::WriteFile(tokenFile, m_token);
  // The start-up work that runs after the loops are reached: the sample
  // links become fibres, and the profile module registers its resources 10 s
  // after its start.
  EXPECT_TRUE(WaitFor(
      [&] {
        const std::string run = Contents(runOut);
        return Has(run, "sample network: ") || Has(run, "the sample links did not all become fibres") ||
               Has(run, "no fibre loader in");
      },
      200000))
      << Contents(runOut);
  // The inventory process's start asks process 178 for the ONEs' attributes
  // (the idle ONEs' table): the NE manager stand-in there answers it.
  const std::string events178 = m_prefix + "/var/log/nemgrpeer-178-events.out";
  EXPECT_TRUE(Has(Contents(runOut), "started NE manager stand-in 178")) << Contents(runOut);
  EXPECT_TRUE(WaitFor([&] { return Has(Contents(events178), "oneattrib ones="); }, 60000))
      << Contents(events178) << Contents(runOut);
  const Process inventory{"stockhost", 3023};
  EXPECT_FALSE(Has(Log(inventory) + DevelopLogs(inventory), "GetTNCPIndexLst failed"))
      << Log(inventory) + DevelopLogs(inventory);
  std::string body;
  EXPECT_TRUE(WaitFor(
      [&] { return Curl("quorran", "http", "GET", "/rest/profile/v1/pf_type_desc/", "", true, body) == 200; }, 30000))
      << body;
  // A clean first start: no process wrote an error line, neither in its log
  // nor in its detailed logs, but for those it writes by design.
  for (const Process& p : kProcesses) {
    std::string errors;
    for (const std::string& line : tolva_test::SplitLines(Log(p)))
      if (Has(line, " ERROR ")) errors += line + "\n";
    for (const std::string& line : tolva_test::SplitLines(DevelopLogs(p)))
      if (Has(line, ",Error,") && !system_test::ErrorLineByDesign(line)) errors += line + "\n";
    EXPECT_EQ("", errors) << p.boot;
  }

  const std::string call = m_prefix + "/bin/tolva-call";
  auto ask = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {call, "--token-file", tokenFile, "--timeout", "10"});
    std::string answer;
    const int status = Tool(args, answer);
    return std::to_string(status) + " " + answer;
  };

  // Commands.
  o = ask({"3023", "11534646", "AsnInventorySiteQueryReq", R"({"iUserID": 51})", "AsnInventorySiteQueryRsp"});
  EXPECT_TRUE(Has(o, "\"errorCode\" : 0")) << o << Contents(runOut);
  o = ask({"3022", "11534894", "AsnNullReq", "{}", "asnverdan::AsnLoadNMAttribRsp"});
  EXPECT_TRUE(Has(o, "\"isSuccess\" : true")) << o;
  // The debug level is the server processes' own: even a user with every
  // right is refused.
  o = ask({"--raw", "3088", "0xC0F3", "tessic 2"});
  EXPECT_EQ(0, o.find("1 ")) << o;
  EXPECT_TRUE(Has(o, "\"errorCode\" : 1107316857")) << o;
  o = ask({"4032", "1163", "AsnZetoRightCheckReq",
           R"({"token": ")" + m_token + R"(", "rightList": [{"otid": 201, "ostid": 5, "oid": -1, "cmdid": 100}]})",
           "AsnZetoRightCheckRsp"});
  EXPECT_TRUE(Has(o, "\"result\" : 0")) << o;
  // The log archive's acknowledgement has no answer: its log names it.
  ask({"--timeout", "2", "3024", "4533", "AsnSvrFaultToOtherAckRsp",
       R"({"processStatus": 0, "processPercent": 100, "sucAlmSynIdxLst": [{"hIndex": 0, "lIndex": 5002}]})"});
  EXPECT_TRUE(WaitFor(
      [&] {
        std::string grep;
        return Tool({"grep", "-rl", "receive cmd 4533", m_prefix + "/var/log/Develop/balebin"}, grep) == 0;
      },
      10000));

  // REST resources.
  EXPECT_EQ(401, Curl("gatehouse", "http", "POST", "/rest/gatehouse/v1/fingerprint",
                      R"({"DevIP": "10.0.0.9", "Fingerprint": "F1", "NewFingerprint": "N1"})", false, body));
  EXPECT_EQ(200, Curl("gatehouse", "http", "POST", "/rest/gatehouse/v1/fingerprint",
                      R"({"DevIP": "10.0.0.9", "Fingerprint": "F1", "NewFingerprint": "N1"})", true, body));
  EXPECT_EQ(200, Curl("gatehouse", "http", "GET", "/rest/gatehouse/v1/fingerprint?DevIP=10.0.0.9", "", true, body));
  EXPECT_TRUE(Has(body, "F1")) << body;
  EXPECT_EQ(200, Curl("wardtower", "http", "GET", "/rest/monitor/v1/services", R"({"appName": "ALL"})", true, body));
  for (const Process& p : kProcesses) EXPECT_TRUE(Has(body, std::string("\"") + p.boot + "\"")) << body;
  // The management centre serves HTTPS in this run.
  EXPECT_EQ(200, Curl("mcenter", "https", "GET", "/rest/mc/v1/usercfg/quary_usercfg", "", true, body)) << body;
  // The centre's IS service takes the service monitor's owner refresh.
  EXPECT_EQ(204, Curl("mcenter", "https", "PUT", "/rest/svc/neam/v2/owner/refresh", "", true, body)) << body;

  // What the running install keeps is its user's: another local user can
  // read none of it.
  const std::string readable = ReadableByNobody();
  EXPECT_EQ(0u, readable.find("reached\n")) << readable;
  EXPECT_FALSE(Has(readable, "readable ")) << readable;

  // A process killed comes back under the supervisor.
  ASSERT_GT(PidOf("ferrystone"), 0);
  ASSERT_EQ(0, kill(PidOf("ferrystone"), SIGKILL));
  const Process dispatcher{"ferrystone", 4032};
  EXPECT_TRUE(WaitFor(
      [&] {
        const std::string log = Log(dispatcher);
        const size_t first = log.find("ferrystone: process 4032 running");
        return first != std::string::npos &&
               log.find("ferrystone: process 4032 running", first + 1) != std::string::npos;
      },
      30000))
      << Contents(runOut);
  EXPECT_TRUE(Has(Contents(runOut), "ferrystone (process 4032/0) ended with status 137; restart in 1 s"));

  // One that ends while a module of its list has gone from the installation
  // is reported with the module and left down.
  ASSERT_EQ(0, std::remove((m_prefix + "/lib/libtessic.so").c_str()));
  ASSERT_GT(PidOf("dialpane"), 0);
  ASSERT_EQ(0, kill(PidOf("dialpane"), SIGKILL));
  EXPECT_TRUE(WaitFor([&] { return Has(Contents(runOut), "libtessic.so is not in the module path"); }, 30000))
      << Contents(runOut);
  EXPECT_TRUE(Has(Contents(m_prefix + "/var/run/tolva-supervise.state"), " missing "));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(1u, Count(Contents(runOut), "started dialpane")) << Contents(runOut);

  // The run names its Kafka broker stand-in: the kolna manager's consumer is
  // on, and no consumer start failed.
  const Process kolna{"hearth", 3022};
  EXPECT_EQ(0u, Count(Log(kolna), "Kafka is off")) << Log(kolna);
  EXPECT_FALSE(Has(Log(kolna), "initConsumer")) << Log(kolna);

  // SIGTERM: everything ends by itself with its stop's status (the inventory
  // process 255, the kolna manager 1, every other 0), last lines written;
  // none is left for the supervisor to kill after its grace time. (The bound
  // of the wait is only there so that a hang fails the test.)
  m_run.Signal(SIGTERM);
  EXPECT_EQ(0, m_run.Wait(60000)) << Contents(runOut);
  const std::string run = Contents(runOut);
  EXPECT_FALSE(Has(run, "still runs after")) << run;
  for (const Process& p : kProcesses) {
    if (std::string(p.boot) == "dialpane") continue;  // left down above
    EXPECT_TRUE(Has(run, std::string("tolva-supervise: ") + p.boot + " (pid ")) << p.boot;
    const std::string log = Log(p);
    EXPECT_TRUE(Has(log, std::string(p.boot) + ": stopped\n")) << p.boot << "\n" << log;
  }
  EXPECT_EQ(sizeof kProcesses / sizeof *kProcesses - 3, Count(run, ") stopped with status 0")) << run;
  EXPECT_EQ(1u, Count(run, ") stopped with status 255")) << run;
  EXPECT_EQ(1u, Count(run, ") stopped with status 1")) << run;
  EXPECT_TRUE(Has(run, "\nstopped\n")) << run;
}

// scripts/run does not start beside a program already listening on a port
// it needs (the NATS server's first, a web server's): it says which port and
// ends with a non-zero status, having started nothing.
TEST_P(SystemRun, RefusesToStartWhenAPortItNeedsIsTaken) {
  struct Case {
    const char* name;
    int port;
    std::string says;
  };
  const Case cases[] = {
      {"the NATS port", m_natsPort, "port " + std::to_string(m_natsPort) + " (NATS server"},
      {"a web server's port", m_ports["stockhost"],
       "port " + std::to_string(m_ports["stockhost"]) + " (web server of stockhost)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(c.port));
    ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    ASSERT_EQ(0, ::listen(fd, 8));
    std::string out;
    const int status = tolva_test::RunToEnd(RunArgv(), RunEnv(), m_dir.File("refused.out"), 180000, out);
    ::close(fd);
    EXPECT_GT(status, 0) << out;
    EXPECT_TRUE(Has(out, c.says)) << out;
    EXPECT_TRUE(Has(out, "already in use on 127.0.0.1 by a program this run did not start")) << out;
    EXPECT_FALSE(Has(out, "NATS listening")) << out;
    EXPECT_FALSE(Has(out, "running under tolva-supervise")) << out;
  }
}

// The folders scripts/run makes private: what has no access control list of
// its own loses its group and other bits; a folder and a file to which the
// operator gave a group read access (an ACL, as the README shows for the
// logs) keep it.
TEST(RunFiles, PrivateFoldersKeepAnOperatorsAccessControlList) {
  tolva_test::TempDir dir;
  ASSERT_EQ(0, ::chmod(dir.Path().c_str(), 0755));
  const std::string log = dir.File("log"), shared = log + "/shared.log", plain = log + "/plain.log";
  ASSERT_EQ(0, ::mkdir(log.c_str(), 0755));
  tolva_test::WriteFile(shared, "for the group\n");
  tolva_test::WriteFile(plain, "for the owner\n");
  ASSERT_EQ(0, ::chmod(plain.c_str(), 0644));
  // The group nogroup (65534) may read the folder and one file, as
  // "setfacl -m g:nogroup:rX" would set it.
  const std::string acl = R"PY(
import os, struct, sys
def acl(mode):
    any_id = 0xFFFFFFFF
    entries = [(0x01, 7 if mode == 5 else 6, any_id), (0x04, 0, any_id), (0x08, mode, 65534), (0x10, mode, any_id),
               (0x20, 0, any_id)]
    return struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *e) for e in entries)
os.setxattr(sys.argv[1], "system.posix_acl_access", acl(5))
os.setxattr(sys.argv[2], "system.posix_acl_access", acl(4))
)PY";
  std::string out;
  ASSERT_EQ(0, tolva_test::RunToEnd({"python3", "-c", acl, log, shared}, {}, dir.File("acl.out"), 10000, out)) << out;
  ASSERT_EQ(0, tolva_test::RunToEnd({"bash", "-c", ". '" + tolva_test::SourceDir() +
                                                       "/scripts/services.sh'; tolva_private_dirs '" + log + "'"},
                                    {}, dir.File("private.out"), 30000, out))
      << out;
  struct stat st;
  ASSERT_EQ(0, ::stat(plain.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  const std::string check = "cat '" + shared + "' && ! cat '" + plain + "' 2>/dev/null";
  EXPECT_EQ(0, tolva_test::RunToEnd({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "/bin/sh", "-c",
                                     check},
                                    {}, dir.File("nobody.out"), 10000, out))
      << out;
  EXPECT_EQ("for the group\n", out);
}

// What scripts/run stops when it is told to stop: the pids it stored of its
// stand-ins and its supervisor, signalled from its signal handler only while
// they are still its children. One that ended by itself (the sample fibre
// loader ends once its work is done) may have left its pid to any other
// process by then, here a process of the test's own.
TEST(RunStop, SignalsOnlyProcessesThatAreStillItsChildren) {
  tolva_test::TempDir dir;
  tolva_test::ChildProcess other;
  ASSERT_TRUE(other.Start({"sleep", "60"}));
  const std::string script = ". '" + tolva_test::SourceDir() +
                             "/scripts/services.sh'\n"
                             "sleep 60 & own=$!\n"
                             "true & ended=$!\n"
                             "wait $ended\n"
                             "stop() {\n"
                             "  tolva_signal_child TERM $own $ended " +
                             std::to_string(other.Pid()) +
                             "\n"
                             "  wait $own; echo \"own $?\"; exit 0\n"
                             "}\n"
                             "trap stop TERM\n"
                             "(sleep 0.2; kill -TERM $$) &\n"
                             "while :; do sleep 1 & wait $!; done\n";
  std::string out;
  EXPECT_EQ(0, tolva_test::RunToEnd({"bash", "-c", script}, {}, dir.File("stop.out"), 30000, out)) << out;
  EXPECT_EQ("own 143\n", out);
  EXPECT_TRUE(other.Running());
}

// A stand-in is this shell's child from its start on, also while it execs
// and builds up its memory (when the lines of its process status move): the
// wait for its ready file never takes it for somebody else's.
TEST(RunWait, AStandInIsThisShellsChildWhileItStarts) {
  tolva_test::TempDir dir;
  const std::string script = ". '" + tolva_test::SourceDir() +
                             "/scripts/services.sh'\n"
                             "missed=0\n"
                             "for i in $(seq 1 40); do\n"
                             "  python3 -c 'import time; time.sleep(0.05)' & p=$!\n"
                             "  for j in $(seq 1 30); do\n"
                             "    tolva_own_child $p || { kill -0 $p 2>/dev/null && missed=$((missed + 1)); break; }\n"
                             "  done\n"
                             "  wait $p\n"
                             "done\n"
                             "echo \"missed $missed\"\n";
  std::string out;
  EXPECT_EQ(0, tolva_test::RunToEnd({"bash", "-c", script}, {}, dir.File("wait.out"), 120000, out)) << out;
  EXPECT_EQ("missed 0\n", out);
}

// A stand-in that ignores SIGTERM holds the stop up for the grace time only:
// it is killed then, and the one that stopped is not named.
TEST(RunStop, KillsAChildStillRunningAfterTheGrace) {
  tolva_test::TempDir dir;
  const std::string script = ". '" + tolva_test::SourceDir() +
                             "/scripts/services.sh'\n"
                             "(trap '' TERM; exec sleep 60) & stubborn=$!\n"
                             "sleep 60 & polite=$!\n"
                             "sleep 0.2\n"
                             "tolva_stop_children 1 $stubborn $polite 2>'" + dir.File("said") + "'\n"
                             "sed \"s/$stubborn/STUBBORN/; s/$polite/POLITE/\" '" + dir.File("said") + "'\n"
                             "for p in $stubborn $polite; do kill -0 $p 2>/dev/null && echo \"$p runs\"; done\n"
                             "echo done\n";
  std::string out;
  EXPECT_EQ(0, tolva_test::RunToEnd({"bash", "-c", script}, {}, dir.File("stop.out"), 30000, out)) << out;
  EXPECT_EQ("pid STUBBORN still runs 1 s after SIGTERM: killed\ndone\n", out);
}

INSTANTIATE_TEST_SUITE_P(Backends, SystemRun, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
