#pragma once
// scripts/run on a fresh prefix under a temporary folder, installing the
// built tree (TOLVA_RUN_PREBUILT), with the shipped deployment file on free
// ports and the databases of one back end; the tools of the installation
// (tolva-token, tolva-call) and curl run against it as a user runs them.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DbTestEnv.h"
#include "TestServices.h"
#include "TestSupport.h"

namespace system_test {

// The resource service stand-in's port when TOLVA_IR_PORT is not set
// (scripts/run's default).
constexpr int kShippedIrPort = 18443;

inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 200) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return pred();
}

inline std::string Contents(const std::string& f) { return tolva_test::FileExists(f) ? tolva_test::ReadFile(f) : ""; }

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An error line of a log that this install writes by design: the
// data-access plug-in's database type (code 0xA2C2B, on every look-up), the
// operation-log writer's address look-up for a request without one, and its
// user look-up of a server process's command, which carries no user token,
// and of a module's own record written with no request at hand, checked as
// such a command (the empty token is no token: 0x48FE0010; the record keeps
// the module's user).
inline bool ErrorLineByDesign(const std::string& line) {
  return Has(line, "ErrorCode: 0x000A2C2B, ") ||
         Has(line, "ErrorCode: 0xFFFFFFFF, ZetoMsgGetUserIP get ip is empty, try get ip from ZetoLogInfo.") ||
         (Has(line, "ErrorCode: 0x48FE0010, [Duruz][WriteOperationLog]cmdcode ") &&
          Has(line, " get userid from token error."));
}

// Every number an answer gives members of that name, in order.
inline std::vector<long long> Numbers(const std::string& answer, const std::string& member) {
  std::vector<long long> all;
  const std::regex re("\"" + member + "\" : (-?[0-9]+)");
  for (auto it = std::sregex_iterator(answer.begin(), answer.end(), re); it != std::sregex_iterator(); ++it)
    all.push_back(std::stoll((*it)[1]));
  return all;
}

inline size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The README's section "## <title>", up to the next heading of its level.
inline std::string Section(const std::string& readme, const std::string& title) {
  const size_t from = readme.find("\n## " + title + "\n");
  if (from == std::string::npos) return std::string();
  const size_t to = readme.find("\n## ", from + 1);
  return readme.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The fenced ```sh blocks of a text, in order.
inline std::vector<std::string> ShBlocks(const std::string& text) {
  std::vector<std::string> blocks;
  for (size_t at = text.find("```sh\n"); at != std::string::npos; at = text.find("```sh\n", at)) {
    const size_t end = text.find("\n```", at + 6);
    if (end == std::string::npos) break;
    blocks.push_back(text.substr(at + 6, end - at - 6 + 1));
    at = end + 4;
  }
  return blocks;
}

// The example indented by four spaces right after the text `lead`, its
// indentation taken off ("" when there is none).
inline std::string IndentedAfter(const std::string& text, const std::string& lead) {
  size_t at = text.find(lead);
  if (at == std::string::npos) return std::string();
  at = text.find("\n\n", at);
  if (at == std::string::npos) return std::string();
  std::string example;
  for (at += 2; text.compare(at, 4, "    ") == 0;) {
    const size_t end = text.find('\n', at);
    example += text.substr(at + 4, end - at - 4) + "\n";
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return example;
}

struct Process {
  const char* boot;
  int number;
};
const Process kProcesses[] = {{"stockhost", 3023},  {"hearth", 3022},    {"quorran", 3036},
                              {"dialpane", 3088},   {"gatehouse", 3000}, {"wardtower", 3006},
                              {"ferrystone", 4032}, {"balebin", 3024},   {"mcenter", 3001}};

class RunInstall {
 public:
  // scripts/run and everything it starts (the NATS server, the stand-ins,
  // the supervisor and its processes) end with this test however it ends
  // (m_run is a ChildProcess).
  ~RunInstall() { Stop(); }

  // The checkout and the build tree, from the test's environment.
  void ReadTreePaths() {
    const char* src = std::getenv("TOLVA_SOURCE_DIR");
    const char* bin = std::getenv("TOLVA_BINARY_DIR");
    ASSERT_NE(nullptr, src);
    ASSERT_NE(nullptr, bin);
    m_source = src;
    m_build = bin;
  }

  // The deployment file: the shipped one on free ports (each web port it
  // names, and the centre's), with the databases of `backend`. The test
  // fails when the back end's service is missing.
  void Prepare(const std::string& backend) {
    ReadTreePaths();
    if (::testing::Test::HasFatalFailure()) return;
    m_prefix = m_dir.Path() + "/prefix";
    std::string procs;
    for (const Process& p : kProcesses) {
      m_ports[p.boot] = tolva_test::FreePort();
      procs += std::string(procs.empty() ? "" : ", ") + "\"" + p.boot + "\": " + std::to_string(m_ports[p.boot]);
    }
    const std::string db = m_dir.File("db.json");
    if (tolva_test::ServiceMissing(tolva_test::WriteDbDeployFile(db, backend, "var/db", ""))) return;
    m_conf = m_dir.File("deploy.json");
    m_natsPort = tolva_test::FreePort();
    std::string out;
    ASSERT_EQ(0, tolva_test::RunToEnd(
                     {"sh", "-c",
                      "jq --slurpfile db '" + db + "' --argjson p '{" + procs + "}' --arg nats 'tls://127.0.0.1:" +
                          std::to_string(m_natsPort) + "' --argjson web " + std::to_string(tolva_test::FreePort()) +
                          " '.nats.url = $nats | .web.port = $web | .databases = $db[0].databases"
                          " | reduce ($p | to_entries[]) as $e (.; if $e.key == \"mcenter\""
                          " or .processes[$e.key].web.port then .processes[$e.key].web.port = $e.value else . end)' '" +
                          m_source + "/package/etc/conf/tolva-deploy.json' > '" + m_conf + "'"},
                     {}, m_dir.File("jq.out"), 10000, out))
        << out;
  }

  // The installation as a user makes it at the top of a checkout: in the
  // folder Checkout(), which has the checkout's scripts and build-run (the
  // built tree), scripts/run installs into .local/tolva and reads the
  // shipped deployment file as it stands, its ports included (until
  // m_conf names a file of the user's). The test fails there when one of
  // those ports is taken.
  void PrepareCheckout() {
    ReadTreePaths();
    if (::testing::Test::HasFatalFailure()) return;
    m_shipped = true;
    std::filesystem::create_directories(Checkout() + "/.local");
    std::filesystem::create_directory_symlink(m_source + "/scripts", Checkout() + "/scripts");
    std::filesystem::create_directory_symlink(m_build, Checkout() + "/build-run");
    m_prefix = Checkout() + "/.local/tolva";
    std::string ports;
    ASSERT_EQ(0, tolva_test::RunToEnd({"jq", "-r",
                                       R"jq("mcenter=\(.web.port)", (.processes | to_entries[])jq"
                                       R"jq( | select(.value.web.port) | "\(.key)=\(.value.web.port)"))jq",
                                       m_source + "/package/etc/conf/tolva-deploy.json"},
                                      {}, m_dir.File("ports.out"), 10000, ports))
        << ports;
    for (const std::string& line : tolva_test::SplitLines(ports))
      if (line.find('=') != std::string::npos)
        m_ports[line.substr(0, line.find('='))] = std::atoi(line.c_str() + line.find('=') + 1);
    // The shipped ports (and the resource stand-in's default) are claimed,
    // so that no test running beside this one is handed one of them.
    std::vector<int> shipped{kShippedIrPort};
    for (const auto& [name, port] : m_ports) shipped.push_back(port);
    for (int port : shipped) ASSERT_TRUE(tolva_test::ClaimPort(port, 600000)) << "port " << port;
  }
  std::string Checkout() const { return m_dir.Path() + "/checkout"; }

  // Starts scripts/run; returns once it runs under the supervisor.
  void Start() { Start(m_dir.File("run.out")); }

  // Starts scripts/run (again, after Stop, on the same prefix) with its
  // output in `runOut`; returns once it runs under the supervisor.
  void Start(const std::string& runOut) {
    m_runOut = runOut;
    // Where the logs of this start begin: WaitRunning reads only what this
    // start wrote.
    for (const Process& p : kProcesses) m_logStart[p.boot] = Log(p).size();
    ASSERT_TRUE(m_run.Start(RunArgv(), RunEnv(), m_runOut));
    ASSERT_TRUE(WaitFor([&] { return Has(RunOutput(), "running under tolva-supervise") || !m_run.Running(); }, 180000));
    ASSERT_TRUE(m_run.Running()) << RunOutput();
  }

  // The start of a command run in the environment of a new terminal (PATH,
  // HOME and LANG only): `env` and its arguments.
  static std::vector<std::string> UserEnvArgv() {
    const char* home = std::getenv("HOME");
    return {"env", "-i", std::string("PATH=") + std::getenv("PATH"),
            std::string("HOME=") + (home != nullptr ? home : "/"), "LANG=C.UTF-8"};
  }

  // scripts/run and its environment, as Start runs it; in a checkout
  // (PrepareCheckout) with a user's environment and nothing of the test's.
  std::vector<std::string> RunArgv() const {
    if (!m_shipped) return {m_source + "/scripts/run"};
    std::vector<std::string> argv = UserEnvArgv();
    for (const std::string& e : RunEnv()) argv.push_back(e);
    argv.push_back(m_source + "/scripts/run");
    return argv;
  }
  std::vector<std::string> RunEnv() const {
    std::vector<std::string> env = {"TOLVA_PREFIX=" + m_prefix, "TOLVA_RUN_PREBUILT=" + m_build,
                                    "TOLVA_MODULE_PATH="};  // the installation's own modules only
    if (!m_conf.empty()) env.push_back("APP_CONF_FILE=" + m_conf);
    if (!m_shipped) env.push_back("TOLVA_IR_PORT=" + std::to_string(tolva_test::FreePort()));
    return env;
  }

  // Waits until every process wrote its "running" line since the last Start.
  void WaitRunning() {
    for (const Process& p : kProcesses) ASSERT_NO_FATAL_FAILURE(WaitRunning(p));
  }
  void WaitRunning(const Process& p) {
    const std::string line = std::string(p.boot) + ": process " + std::to_string(p.number) + " running";
    auto sinceStart = [&] {
      const std::string log = Log(p);
      const size_t from = m_logStart[p.boot];
      return log.size() >= from ? log.substr(from) : log;  // a shorter log is a new one
    };
    ASSERT_TRUE(WaitFor([&] { return Has(sinceStart(), line); }, 120000)) << p.boot << "\n" << Log(p) << RunOutput();
  }

  // SIGTERM to scripts/run; then SIGKILL to whatever of its session is
  // left (all of it when it did not end within 15 s).
  void Stop() {
    if (m_run.Running()) {
      m_run.Signal(SIGTERM);
      m_run.Wait(15000);
    }
    m_run.Kill();
  }

  std::string RunOutput() const { return Contents(m_runOut); }
  // The pid scripts/run printed for a stand-in ("started <what> (pid N)"), or 0.
  int StartedPid(const std::string& what) const {
    std::smatch m;
    const std::string out = RunOutput();
    if (!std::regex_search(out, m, std::regex("started " + what + " \\(pid ([0-9]+)\\)"))) return 0;
    return std::stoi(m[1]);
  }
  // For failure messages: the run's output and the last lines of every
  // process log (a process the supervisor had to restart says why there).
  std::string Diagnosis() const {
    std::string out = RunOutput();
    for (const Process& p : kProcesses) {
      const std::string log = Log(p);
      size_t from = log.size();
      for (int lines = 0; from > 0 && lines < 25; ++lines) from = log.rfind('\n', from - 1);
      out += std::string("\n--- ") + p.boot + " (last lines)\n" + log.substr(from == std::string::npos ? 0 : from);
    }
    return out;
  }
  std::string Log(const Process& p) const {
    return Contents(m_prefix + "/var/log/" + p.boot + "-" + std::to_string(p.number) + "-0.log");
  }
  // The development logs of a process (var/log/Develop/<boot>/), one after another.
  std::string DevelopLogs(const Process& p) const {
    std::string all;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(m_prefix + "/var/log/Develop/" + p.boot, ec))
      if (e.is_regular_file()) all += Contents(e.path().string());
    return all;
  }

  // Each regular file below `dir` with its text, compressed backups of
  // rotated files (.gz) uncompressed; `read` is false for one gzip cannot
  // uncompress.
  struct LogFile {
    std::filesystem::path path;
    std::string text;
    bool read = true;
  };
  std::vector<LogFile> LogFilesBelow(const std::string& dir) {
    std::vector<LogFile> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) {
      if (!e.is_regular_file()) continue;
      LogFile f;
      f.path = e.path();
      const std::string path = f.path.string();
      if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0)
        f.read = Tool({"gzip", "-dc", path}, f.text) == 0;
      else
        f.text = Contents(path);
      files.push_back(std::move(f));
    }
    return files;
  }

  // Every ",Error," line of the processes' detailed logs (var/log/Develop,
  // the compressed backups of rotated files included), each as
  // "<folder>: <line>".
  std::vector<std::string> DevelopErrorLines() {
    std::vector<std::string> lines;
    for (const LogFile& f : LogFilesBelow(m_prefix + "/var/log/Develop")) {
      if (!f.read) lines.push_back(f.path.string() + ": cannot be read");
      std::string folder = f.path.parent_path().filename().string();
      if (folder.compare(0, 7, "backup_") == 0) folder = f.path.parent_path().parent_path().filename().string();
      for (const std::string& line : tolva_test::SplitLines(f.text))
        if (Has(line, ",Error,")) lines.push_back(folder + ": " + line);
    }
    return lines;
  }

  // The environment of a tool run against the running installation (the
  // NATS server checked against the install's own CA, as for its users).
  std::vector<std::string> ToolEnv() const {
    return {"APP_ROOT=" + m_prefix + "/", "APP_CONF_FILE=" + m_prefix + "/var/run/tolva-deploy.json", "TOLVA_NATS_CA="};
  }

  int Tool(const std::vector<std::string>& argv, std::string& out) {
    return tolva_test::RunToEnd(argv, ToolEnv(), m_dir.File("tool-" + std::to_string(++m_tools) + ".out"), 60000, out);
  }

  // A new user of the installation made with tolva-token: `steps` after
  // add-user (grant ..., add-device ...), then a token issued; the file
  // holding it. Fails the test when a step fails.
  std::string MakeUser(const std::string& name, const std::vector<std::vector<std::string>>& steps,
                       const std::vector<std::string>& addUserArgs = {}) {
    const std::string token = m_prefix + "/bin/tolva-token";
    std::string o;
    std::vector<std::string> add = {token, "add-user", name};
    add.insert(add.end(), addUserArgs.begin(), addUserArgs.end());
    EXPECT_EQ(0, Tool(add, o)) << o;
    for (const auto& s : steps) {
      std::vector<std::string> argv = {token};
      argv.insert(argv.end(), s.begin(), s.end());
      EXPECT_EQ(0, Tool(argv, o)) << o;
    }
    EXPECT_EQ(0, Tool({token, "issue", name, "--ip", "127.0.0.1"}, o)) << o;
    std::string value;
    for (const std::string& line : tolva_test::SplitLines(o))  // the token among the log lines
      if (!line.empty() && line.find(' ') == std::string::npos) value = line;
    EXPECT_FALSE(value.empty()) << o;
    const std::string file = m_dir.File("token-" + name);
    tolva_test::WriteFile(file, value);
    return file;
  }

  // tolva-call with a token file: its status, its output in `answer`.
  int Call(const std::string& tokenFile, std::vector<std::string> args, int timeoutSec, std::string& answer) {
    args.insert(args.begin(),
                {m_prefix + "/bin/tolva-call", "--token-file", tokenFile, "--timeout", std::to_string(timeoutSec)});
    return Tool(args, answer);
  }

  // tolva-call with a token file: "<status> <output>".
  std::string Ask(const std::string& tokenFile, std::vector<std::string> args, int timeoutSec = 10) {
    std::string answer;
    const int status = Call(tokenFile, std::move(args), timeoutSec, answer);
    return std::to_string(status) + " " + answer;
  }

  // curl against a process's web server: the status, the body in `body`;
  // `token` (the token itself) as x-user-token when not empty.
  int Curl(const std::string& boot, const std::string& scheme, const std::string& method, const std::string& path,
           const std::string& data, const std::string& token, std::string& body) {
    std::vector<std::string> argv = {"curl",       "-s",           "-o",       m_dir.File("curl.body"),
                                     "-w",         "%{http_code}", "--cacert", m_prefix + "/etc/ssl/ca/ca.crt",
                                     "--max-time", "60",           "-X",       method};
    if (!token.empty()) argv.insert(argv.end(), {"-H", "x-user-token: " + token});
    if (!data.empty()) {
      tolva_test::WriteFile(m_dir.File("curl.in"), data);
      argv.insert(argv.end(), {"-H", "Content-Type: application/json", "--data-binary", "@" + m_dir.File("curl.in")});
    }
    argv.push_back(scheme + "://127.0.0.1:" + std::to_string(m_ports[boot]) + path);
    std::string status;
    std::remove(m_dir.File("curl.body").c_str());
    Tool(argv, status);
    body = Contents(m_dir.File("curl.body"));
    return std::atoi(status.c_str());
  }

  // The pid the supervisor's state table gives an application (0: none).
  int PidOf(const std::string& app) const {
    std::string pid;
    for (const std::string& line : tolva_test::SplitLines(Contents(m_prefix + "/var/run/tolva-supervise.state")))
      if (line.compare(0, app.size() + 1, app + " ") == 0) {
        std::istringstream in(line);
        std::string name, number, handle;
        in >> name >> number >> handle >> pid;
      }
    return std::atoi(pid.c_str());
  }

  tolva_test::TempDir m_dir;
  std::string m_source, m_build, m_prefix, m_conf, m_runOut;
  int m_natsPort = 0;      // the NATS server's, in the deployment file
  bool m_shipped = false;  // the shipped ports (PrepareCheckout)
  std::map<std::string, int> m_ports;
  std::map<std::string, size_t> m_logStart;  // by process: the size of its log when the last Start began
  tolva_test::ChildProcess m_run;
  int m_tools = 0;
};

// The names of every command the installation writes to the operation log
// (log flag 1 in its command tables), by command code.
inline std::map<long long, std::set<std::string>> LoggedCommands(const std::string& prefix) {
  std::map<long long, std::set<std::string>> names;
  std::vector<std::string> tables;
  for (const char* dir : {"/rtsp", "/etc"}) {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(
             prefix + dir, std::filesystem::directory_options::skip_permission_denied, ec))
      if (e.is_regular_file() && e.path().filename() == "MCDB..tbl_CmdInfo.bcp") tables.push_back(e.path().string());
  }
  for (const std::string& table : tables) {
    std::string text = Contents(table);
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    const std::string rowEnd = "\t#$#$#$#$#$#$", fieldEnd = "\t#$#$#$\t";
    for (size_t row = 0; row < text.size();) {
      size_t end = text.find(rowEnd, row);
      if (end == std::string::npos) end = text.size();
      std::vector<std::string> fields;
      const std::string line = text.substr(row, end - row);
      for (size_t at = 0;;) {
        const size_t next = line.find(fieldEnd, at);
        fields.push_back(line.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) break;
        at = next + fieldEnd.size();
      }
      if (fields.size() >= 7 && fields[6] == "1") names[std::atoll(fields[2].c_str())].insert(fields[3]);
      row = end + rowEnd.size();
    }
  }
  return names;
}

// A test of one run per back end (the parameter): the install is prepared
// in SetUp (failed when the back end's service is missing) and stopped in
// TearDown.
class RunTest : public ::testing::TestWithParam<std::string>, protected RunInstall {
 protected:
  void SetUp() override { Prepare(GetParam()); }
  void TearDown() override { Stop(); }
};

}  // namespace system_test
