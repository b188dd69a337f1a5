#pragma once
// An installed inventory process for a test (one per database back end, the
// test's parameter): the package tree under a folder of the test, a
// deployment file on that back end, a private authorised NATS server, the
// install's key file, users made with tolva-token, calls with tolva-call.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BootTestSupport.h"
#include "DbTestEnv.h"
#include "TestServices.h"
#include "TestSupport.h"

namespace stockhost_test {

using tolva_test::WaitFor;
inline std::string Contents(const std::string& file) { return tolva_test::FileText(file); }

class StockhostInstall : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    m_root = m_dir.Path() + "/inst/";
    const std::string probeDir = m_dir.Path() + "/plugins/probe";
    const std::string plugins = m_root + "common/inventory/plugins/modulemgrplugin";
    ASSERT_TRUE(tolva_test::InstallPackageTree(m_root, {probeDir, plugins, m_dir.Path() + "/nats"}));
    ASSERT_EQ(0, std::system(("cp '" + tolva_test::LibraryDir() + "/libstockhostprobe.so' '" + probeDir + "/'").c_str()));
    tolva_test::WriteFile(plugins + "/probe.ini", "MODULEPATH = plugins/probe\nMODULELIST = stockhostprobe\n");
    m_nats.reset(new tolva_test::NatsServer(m_dir.Path() + "/nats", true));
    ASSERT_TRUE(m_nats->Start());
    m_conf = m_dir.File("deploy.json");
    const std::string why =
        tolva_test::WriteDbDeployFile(m_conf, GetParam(), m_root + "var/db",
                                      R"("defaultDatabase": "MCDB", "nats": { "url": ")" + m_nats->Url() +
                                          R"(" }, "web": { "bind": "127.0.0.1", "port": 0 })");
    if (tolva_test::ServiceMissing(why)) return;
    // One install: the inventory process, the peers, tolva-call and the
    // tokens all use this test's key file, made before any of them starts.
    ::setenv("TOLVA_KEY_FILE", KeyFile().c_str(), 1);
    std::string output;
    ASSERT_EQ(0, tolva_test::RunToEnd({tolva_test::BinaryPath("tolva-token"), "--key-file", KeyFile(), "init-keys"}, {},
                                      m_dir.File("init-keys.out"), 30000, output))
        << output;
  }

  std::string KeyFile() const { return m_dir.File("keys/tolva.key"); }

  std::vector<std::string> Env() const {
    return {"APP_ROOT=" + m_root, "APP_CONF_FILE=" + m_conf, "_APP_LOG_DIR=" + m_root + "var/log",
            "TOLVA_KEY_FILE=" + KeyFile(), "STOCKHOST_PROBE=" + m_dir.File("probe.txt")};
  }

  // Runs tolva-token against this install's key file and databases.
  int Token(const std::vector<std::string>& args, std::string& output) {
    return tolva_test::RunToEnd(tolva_test::TokenCommand(KeyFile(), m_conf, args), {},
                                m_dir.File("token-" + std::to_string(++m_tokenRuns) + ".out"), 60000, output);
  }

  // Runs a tool to its end, its output in a file of its own.
  int Tool(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string& output) {
    return tolva_test::RunToEnd(argv, env, m_dir.File("tool-" + std::to_string(++m_toolRuns) + ".out"), 60000, output);
  }

  // The installation's tables (and the sample network), as scripts/run makes them.
  void MakeTables(bool sample) {
    std::string output;
    ASSERT_EQ(0, Tool({tolva_test::BinaryPath("tolva-dbinit"), "--conf", m_conf, "--sql",
                       tolva_test::LibraryDir() + "/sql"},
                      Env(), output))
        << output;
    if (sample) {
      ASSERT_EQ(0, Tool({tolva_test::BinaryPath("tolva-invload"), "--conf", m_conf,
                         m_root + "etc/sample/sample-network.json"},
                        Env(), output))
          << output;
    }
  }

  // The NE management service the inventory process asks at start (process
  // 178: the NE-manager stand-in with the boards of dir/nemgr.json, if any),
  // one per test; true once it serves.
  bool StartNeManagement() {
    const std::string ready = m_dir.File("nemgmt.ready");
    if (m_neManagement) return WaitFor([&] { return tolva_test::FileExists(ready); }, 20000);
    m_neManagement.reset(new tolva_test::ChildProcess());
    return tolva_test::StartNeManagementStandIn(*m_neManagement,
                                                {"APP_CONF_FILE=" + m_conf, "APP_ROOT=" + m_root,
                                                 "NEMGRPEER_SCRIPT=" + m_dir.File("nemgr.json"),
                                                 "TOLVA_KEY_FILE=" + KeyFile()},
                                                ready, m_dir.File("nemgmt.out"));
  }

  // Starts the inventory process (after the NE management service); true
  // once it runs.
  bool StartStockhost(tolva_test::ChildProcess& p, const std::string& out) {
    if (!StartNeManagement()) return false;
    return p.Start({tolva_test::BinaryPath("tolva-launch"), "stockhost"}, Env(), out) &&
           WaitFor([&] { return Contents(out).find("stockhost: process 3023 running") != std::string::npos; },
                   60000);
  }

  // The tables and the sample network, the NE manager and the management
  // centre stand-ins naming it owner of every sample NE (as scripts/run
  // configures them), then the inventory process.
  void StartWithStandIns() {
    MakeTables(true);
    if (HasFatalFailure()) return;
    const std::string sample = m_root + "etc/sample/sample-network.json";
    const std::string standins = tolva_test::SourceDir() + "/scripts/sample-standins";
    std::string o;
    ASSERT_EQ(0, Tool({standins, "boards", sample}, {}, o)) << o;
    tolva_test::WriteFile(m_dir.File("nemgr.json"), o);
    const std::string lib = "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir();
    ASSERT_TRUE(
        StartPeer({tolva_test::BinaryPath("tolva-launch"), "--name", "nemgr", "nemgrpeer"},
                  {"APP_CONF_FILE=" + m_conf, "APP_ROOT=" + m_root, "NEMGRPEER_PROC=2301",
                   "NEMGRPEER_SCRIPT=" + m_dir.File("nemgr.json"), "NEMGRPEER_READY=" + m_dir.File("nemgr.ready"), lib},
                  "nemgr.out"));
    ASSERT_TRUE(WaitFor([&] { return tolva_test::FileExists(m_dir.File("nemgr.ready")); }, 20000))
        << Contents(m_dir.File("nemgr.out"));
    std::string handle = Contents(m_dir.File("nemgr.ready"));
    handle = handle.substr(0, handle.find('\n'));
    ASSERT_EQ(0, Tool({standins, "owners", sample, "2301", handle}, {}, o)) << o;
    tolva_test::WriteFile(m_dir.File("mc-tables.json"), o);
    ASSERT_TRUE(StartPeer({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "simmc"},
                          {"APP_CONF_FILE=" + m_conf, "APP_ROOT=" + m_root,
                           "SIMMC_TABLES=" + m_dir.File("mc-tables.json"), "SIMMC_READY=" + m_dir.File("mc.ready"), lib},
                          "mc.out"));
    ASSERT_TRUE(WaitFor([&] { return tolva_test::FileExists(m_dir.File("mc.ready")); }, 20000))
        << Contents(m_dir.File("mc.out"));
    m_peers.emplace_back(new tolva_test::ChildProcess());
    ASSERT_TRUE(StartStockhost(*m_peers.back(), m_dir.File("stockhost.out"))) << Contents(m_dir.File("stockhost.out"));
  }
  // A stand-in of this install: it signs and verifies under the install's key.
  bool StartPeer(const std::vector<std::string>& argv, std::vector<std::string> env, const std::string& out) {
    env.push_back("TOLVA_KEY_FILE=" + KeyFile());
    m_peers.emplace_back(new tolva_test::ChildProcess());
    return m_peers.back()->Start(argv, env, m_dir.File(out));
  }
  // Ends the processes StartWithStandIns started, the last first.
  void StopPeers() {
    for (auto it = m_peers.rbegin(); it != m_peers.rend(); ++it) {
      (*it)->Signal(SIGTERM);
      (*it)->Wait(10000);
    }
    m_peers.clear();
  }

  // A user made with tolva-token: the rights (each OTID OSTID OID CMD, -1
  // for any) and the NEs it manages. The file holding the user's token, or
  // an empty text when a step failed (its output in `why`).
  std::string UserTokenFile(const std::string& name, const std::vector<std::vector<std::string>>& rights,
                            const std::vector<std::string>& nes, std::string& why) {
    const std::string file = m_dir.File("token-of-" + name);
    const auto token = [&](const std::vector<std::string>& args, std::string& out) { return Token(args, out); };
    return tolva_test::MakeUserTokenFile(token, file, name, rights, nes, why) ? file : std::string();
  }

  // A user with a token whose rights are the given commands of the module's
  // rows of the command table (object type 201, subtype 16) and who manages
  // `nes`: the token file (a name of its own per back end: on PostgreSQL
  // the tests share one database).
  std::string User(const std::string& name, const std::vector<long>& codes, const std::vector<std::string>& nes) {
    std::vector<std::vector<std::string>> rights;
    for (long c : codes) rights.push_back({"201", "16", "-1", std::to_string(c)});
    std::string why;
    const std::string file = UserTokenFile(name + "-" + GetParam(), rights, nes, why);
    EXPECT_FALSE(file.empty()) << why;
    return file;
  }

  // tolva-call of a command of process 3023 on task manager `tm`: its output.
  std::string SendOn(int tm, const std::string& tokenFile, long code, const std::string& req, const std::string& body,
                     const std::string& rsp) {
    std::string o;
    Call(tokenFile, {"--tm", std::to_string(tm), "3023", std::to_string(code), req, body, rsp}, o);
    return o;
  }

  // tolva-call with a user's token file: its status, its output in `output`.
  int Call(const std::string& tokenFile, const std::vector<std::string>& args, std::string& output) {
    return Tool(tolva_test::TokenFileCall(tokenFile, args), CallEnv(), output);
  }
  std::vector<std::string> CallEnv() const { return {"APP_CONF_FILE=" + m_conf, "APP_ROOT=" + m_root}; }

  tolva_test::TempDir m_dir;
  std::string m_root;
  std::string m_conf;
  std::unique_ptr<tolva_test::NatsServer> m_nats;
  std::unique_ptr<tolva_test::ChildProcess> m_neManagement;
  std::vector<std::unique_ptr<tolva_test::ChildProcess>> m_peers;
  int m_tokenRuns = 0;
  int m_toolRuns = 0;
};

}  // namespace stockhost_test
