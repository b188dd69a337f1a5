#pragma once
// The management-centre process as tolva-launch runs it with libmcenter: a
// private NATS server (JetStream, for reliable events), a database of the
// given back end, the shipped package tree and the installation's tables.
// The test program is one install: one key file for this process and every
// process and tool its tests start.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DbTestEnv.h"
#include "TestSupport.h"

namespace mcenter_test {

inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 100) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return pred();
}

inline std::string Contents(const std::string& file) {
  return tolva_test::FileExists(file) ? tolva_test::ReadFile(file) : std::string();
}

// The key file of the install the test program is (one for every process
// and tool its tests start).
inline const std::string& KeyFile() { return tolva_test::InstallKeyFile(); }

struct McenterProcess {
  tolva_test::TempDir dir;
  std::string root, conf;
  std::unique_ptr<tolva_test::NatsServer> nats;
  tolva_test::ChildProcess proc;
  std::string out;
  int webPort = 0;

  // Empty on success, else why the set-up failed (or "skip: ..." when the
  // back end is not available). `extraDeploy`: further top-level members of
  // the deployment file.
  std::string Prepare(const std::string& backend, const std::string& extraDeploy = "") {
    KeyFile();  // before any process of the install starts
    root = dir.Path() + "/inst/";
    const char* src = std::getenv("TOLVA_SOURCE_DIR");
    if (src == nullptr) return "TOLVA_SOURCE_DIR is not set";
    if (std::system(
            ("mkdir -p '" + root + "var/db' '" + dir.Path() + "/nats' && cp -r '" + src + "/package/.' '" + root + "'")
                .c_str()) != 0)
      return "the package tree cannot be copied";
    nats.reset(new tolva_test::NatsServer(dir.Path() + "/nats", true));
    if (!nats->Start()) return "nats-server does not start";
    conf = dir.File("deploy.json");
    const std::string why = tolva_test::WriteDbDeployFile(
        conf, backend, root + "var/db",
        R"("defaultDatabase": "MCDB", "nats": { "url": ")" + nats->Url() +
            R"(" }, "web": { "bind": "127.0.0.1", "port": 0 })" + (extraDeploy.empty() ? "" : ", " + extraDeploy));
    if (!why.empty()) return "skip: " + why;
    std::string output;
    if (tolva_test::RunToEnd(
            {tolva_test::BinaryPath("tolva-dbinit"), "--conf", conf, "--sql", tolva_test::LibraryDir() + "/sql"}, Env(),
            dir.File("dbinit.out"), 60000, output) != 0)
      return "tolva-dbinit failed: " + output;
    return "";
  }

  std::vector<std::string> Env(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> env = {"APP_ROOT=" + root, "APP_CONF_FILE=" + conf, "_APP_LOG_DIR=" + root + "var/log",
                                    "TOLVA_KEY_FILE=" + KeyFile()};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  // The token of a new user of the install (tolva-token add-user and issue
  // against the centre's database), or empty.
  std::string UserToken(const std::string& name) {
    const std::string tool = tolva_test::BinaryPath("tolva-token");
    std::string out;
    if (tolva_test::RunToEnd({tool, "--key-file", KeyFile(), "--conf", conf, "add-user", name}, Env(),
                             dir.File("add-" + name + ".out"), 60000, out) != 0 ||
        tolva_test::RunToEnd({tool, "--key-file", KeyFile(), "--conf", conf, "issue", name}, Env(),
                             dir.File("issue-" + name + ".out"), 60000, out) != 0)
      return "";
    // The token is the line the tool prints for it (log lines may come first).
    std::istringstream lines(out);
    for (std::string l; std::getline(lines, l);)
      if (l.compare(0, 4, "ZT1:") == 0) return l;
    return "";
  }

  // Starts the process and waits until it serves; false with its output.
  bool Start(const std::vector<std::string>& extraEnv = {}, const std::string& name = "mcenter.out") {
    out = dir.File(name);
    if (!proc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mcenter", "mcenter"}, Env(extraEnv), out))
      return false;
    const std::string mark = "mcenter: process 3001 running with ";
    if (!WaitFor([&] { return Contents(out).find(mark) != std::string::npos || !proc.Running(); }, 90000)) return false;
    const std::string text = Contents(out);
    const size_t at = text.find(" on web port ");
    if (text.find(mark) == std::string::npos || at == std::string::npos) return false;
    webPort = std::atoi(text.c_str() + at + 13);
    return webPort > 0;
  }

  // One HTTP exchange with curl: the status line's code and the body.
  int Http(const std::string& method, const std::string& path, const std::string& body, std::string& answer,
           const std::vector<std::string>& headers = {}) {
    static int runs = 0;
    std::vector<std::string> argv = {"curl", "-s", "-X", method, "-o", dir.File("body"), "-w", "%{http_code}"};
    for (const std::string& h : headers) {
      argv.push_back("-H");
      argv.push_back(h);
    }
    if (!body.empty()) {
      argv.push_back("--data-binary");
      argv.push_back(body);
    }
    argv.push_back("http://127.0.0.1:" + std::to_string(webPort) + path);
    std::string code;
    if (tolva_test::RunToEnd(argv, {}, dir.File("curl-" + std::to_string(++runs) + ".out"), 30000, code) != 0)
      return -1;
    answer = Contents(dir.File("body"));
    return std::atoi(code.c_str());
  }

  // SIGTERM; the exit status.
  int Stop() {
    proc.Signal(SIGTERM);
    return proc.Wait(20000);
  }
};

// The fixture of the tests that run the management centre on each back end:
// the install prepared before each test (skipped, or failed under CI=true,
// when the back end cannot be used).
class McenterTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { PrepareInstall(); }
  // Prepares the install, `extraDeploy` added to its deployment file; the
  // caller goes on unless IsSkipped() or HasFatalFailure().
  void PrepareInstall(const std::string& extraDeploy = "") {
    const std::string why = m.Prepare(GetParam(), extraDeploy);
    if (why.compare(0, 6, "skip: ") == 0) {
      if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true") FAIL() << why;
      GTEST_SKIP() << why;
    }
    ASSERT_EQ("", why);
  }
  McenterProcess m;
};

}  // namespace mcenter_test
