#pragma once
// The management-centre process as tolva-launch runs it with libmcenter: a
// private NATS server (JetStream, for reliable events), a database of the
// given back end, the shipped package tree and the installation's tables.
// The test program is one install: one key file for this process and every
// process and tool its tests start.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DbTestEnv.h"
#include "ModuleTestSupport.h"
#include "TestServices.h"
#include "TestSupport.h"

namespace mcenter_test {

using tolva_test::WaitFor;

inline std::string Contents(const std::string& file) { return tolva_test::FileText(file); }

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

  // Empty on success, else why the set-up failed ("missing: ..." when the
  // back end's service is not available). `extraDeploy`: further top-level members of
  // the deployment file.
  std::string Prepare(const std::string& backend, const std::string& extraDeploy = "") {
    KeyFile();  // before any process of the install starts
    root = dir.Path() + "/inst/";
    if (std::getenv("TOLVA_SOURCE_DIR") == nullptr) return "TOLVA_SOURCE_DIR is not set";
    if (!tolva_test::InstallPackageTree(root, {dir.Path() + "/nats"})) return "the package tree cannot be copied";
    nats.reset(new tolva_test::NatsServer(dir.Path() + "/nats", true));
    if (!nats->Start()) return "nats-server does not start";
    conf = dir.File("deploy.json");
    const std::string why = tolva_test::WriteDbDeployFile(
        conf, backend, root + "var/db",
        R"("defaultDatabase": "MCDB", "nats": { "url": ")" + nats->Url() +
            R"(" }, "web": { "bind": "127.0.0.1", "port": 0 })" + (extraDeploy.empty() ? "" : ", " + extraDeploy));
    if (!why.empty()) return "missing: " + why;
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
    std::string out;
    if (tolva_test::RunToEnd(tolva_test::TokenCommand(KeyFile(), conf, {"add-user", name}), Env(),
                             dir.File("add-" + name + ".out"), 60000, out) != 0 ||
        tolva_test::RunToEnd(tolva_test::TokenCommand(KeyFile(), conf, {"issue", name}), Env(),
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
    return tolva_test::CurlExchange(dir, method, "http://127.0.0.1:" + std::to_string(webPort) + path, body, headers,
                                    answer);
  }

  // SIGTERM; the exit status.
  int Stop() {
    proc.Signal(SIGTERM);
    return proc.Wait(20000);
  }
};

// The fixture of the tests that run the management centre on each back end:
// the install prepared before each test (failed when the back end cannot be
// used).
class McenterTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { PrepareInstall(); }
  // Prepares the install, `extraDeploy` added to its deployment file; the
  // caller goes on unless IsSkipped() or HasFatalFailure().
  void PrepareInstall(const std::string& extraDeploy = "") {
    const std::string why = m.Prepare(GetParam(), extraDeploy);
    if (why.compare(0, 9, "missing: ") == 0 && tolva_test::ServiceMissing(why.substr(9))) return;
    ASSERT_EQ("", why);
  }
  McenterProcess m;
};

}  // namespace mcenter_test
