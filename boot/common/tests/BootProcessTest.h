#pragma once
// A service process as tolva-launch runs it with a boot library: the shipped
// package installed in a folder of its own, a private NATS server
// (JetStream), a database of the back end the test names, the installation's
// tables made by tolva-dbinit. `Launch` starts the boot library, `Stop`
// sends SIGTERM; `LaunchWithout` starts it from a copy of the install that
// lacks one module library.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DbTestEnv.h"
#include "TestServices.h"
#include "BootTestSupport.h"
#include "TestSupport.h"

namespace boot_test {

inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs) { return tolva_test::WaitFor(pred, timeoutMs, 50); }
inline std::string Contents(const std::string& file) { return tolva_test::FileText(file); }

// A user "keeper" (id 61) with every right on the install of the key file
// `keyFile` and the deployment file `conf`, made with tolva-token run in
// `env`, and a token for it written to `tokenFile`. Fails the test when a
// step fails.
inline void MakeKeeperToken(const std::vector<std::string>& env, const std::string& keyFile, const std::string& conf,
                            const tolva_test::TempDir& dir, const std::string& tokenFile) {
  const std::string token = tolva_test::BinaryPath("tolva-token");
  std::string o;
  int step = 0;
  for (const std::vector<std::string>& a :
       std::vector<std::vector<std::string>>{{"init-keys"},
                                             {"add-user", "keeper", "--id", "61"},
                                             {"grant", "keeper", "-1", "-1", "-1", "-1"},
                                             {"issue", "keeper", "--ip", "127.0.0.1"}}) {
    std::vector<std::string> argv = {token, "--key-file", keyFile, "--conf", conf};
    argv.insert(argv.end(), a.begin(), a.end());
    ASSERT_EQ(0, tolva_test::RunToEnd(argv, env, dir.File("keeper-" + std::to_string(++step) + ".out"), 60000, o))
        << o;
  }
  std::string t;
  for (const std::string& line : tolva_test::SplitLines(o))
    if (!line.empty() && line.find(' ') == std::string::npos) t = line;
  ASSERT_FALSE(t.empty()) << o;
  tolva_test::WriteFile(tokenFile, t);
}

class BootProcess : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    m_root = m_dir.Path() + "/inst/";
    ASSERT_TRUE(tolva_test::InstallPackageTree(m_root, {m_dir.Path() + "/nats"}));
    m_nats.reset(new tolva_test::NatsServer(m_dir.Path() + "/nats", true));
    ASSERT_TRUE(m_nats->Start());
    m_conf = m_dir.File("deploy.json");
    const std::string why = tolva_test::WriteDbDeployFile(
        m_conf, GetParam(), m_root + "var/db",
        R"("defaultDatabase": "MCDB", "nats": { "url": ")" + m_nats->Url() + R"(" }, "web": { "bind": "127.0.0.1", "port": 0 })");
    if (tolva_test::ServiceMissing(why)) return;
    std::string output;
    ASSERT_EQ(0, tolva_test::RunToEnd({tolva_test::BinaryPath("tolva-dbinit"), "--conf", m_conf, "--sql",
                                       tolva_test::LibraryDir() + "/sql"},
                                      Env(), m_dir.File("dbinit.out"), 60000, output))
        << output;
  }
  void TearDown() override {
    if (m_proc.Running()) {
      m_proc.Signal(SIGKILL);
      m_proc.Wait(5000);
    }
  }

  std::vector<std::string> Env(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> env = {"APP_ROOT=" + m_root, "APP_CONF_FILE=" + m_conf,
                                    "_APP_LOG_DIR=" + m_root + "var/log",
                                    "TOLVA_KEY_FILE=" + m_dir.File("keys/tolva.key")};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  // Starts the boot library and waits for `line` in its output.
  bool Launch(const std::string& boot, const std::string& line, const std::vector<std::string>& extraEnv = {}) {
    return LaunchWith(boot, {}, line, extraEnv);
  }
  // The same with arguments for the boot library.
  bool LaunchWith(const std::string& boot, const std::vector<std::string>& args, const std::string& line,
                  const std::vector<std::string>& extraEnv = {}) {
    m_out = m_dir.File(boot + ".out");
    std::vector<std::string> argv = {tolva_test::BinaryPath("tolva-launch"), boot};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!m_proc.Start(argv, Env(extraEnv), m_out)) return false;
    return WaitFor([&] { return Contents(m_out).find(line) != std::string::npos || !m_proc.Running(); }, 60000) &&
           Contents(m_out).find(line) != std::string::npos;
  }

  // SIGTERM; the exit status, or -1 when the process did not end in `ms`.
  int Stop(int ms, std::chrono::steady_clock::duration& took) {
    const auto t0 = std::chrono::steady_clock::now();
    m_proc.Signal(SIGTERM);
    const int status = m_proc.Wait(ms);
    took = std::chrono::steady_clock::now() - t0;
    return status;
  }

  // Runs the boot library from a copy of the install without lib<module>.so
  // and returns its exit status.
  int LaunchWithout(const std::string& boot, const std::string& module) {
    const std::string inst = m_dir.Path() + "/copy";
    EXPECT_EQ(0, std::system(("rm -rf '" + inst + "' && mkdir -p '" + inst + "/bin' '" + inst + "/lib' && cp '" +
                              tolva_test::BinaryPath("tolva-launch") + "' '" + inst + "/bin/' && cp -a '" +
                              tolva_test::LibraryDir() + "/.' '" + inst + "/lib/' && rm '" + inst + "/lib/lib" +
                              module + ".so'")
                                 .c_str()));
    m_out = m_dir.File(boot + "-without-" + module + ".out");
    if (!m_proc.Start({inst + "/bin/tolva-launch", boot}, Env({"TOLVA_MODULE_PATH=" + inst + "/lib",
                                                                "LD_LIBRARY_PATH=" + inst + "/lib"}),
                      m_out))
      return -1;
    return m_proc.Wait(60000);
  }

  std::string Output() const { return Contents(m_out); }

  // Points the deployment at a PostgreSQL server that does not answer (a
  // port nobody listens on), starts the boot library and waits until it has
  // ended, serves, or says that it waits for its database. False when the
  // deployment names no PostgreSQL server.
  bool LaunchWithDatabaseAway(const std::string& boot) {
    std::string conf = Contents(m_conf);
    const std::string key = "\"accessPort\": ";
    const size_t at = conf.find(key);
    if (at == std::string::npos) return false;
    const size_t end = conf.find_first_not_of("0123456789", at + key.size());
    conf.replace(at + key.size(), end - at - key.size(), "1");
    tolva_test::WriteFile(m_conf, conf);
    m_out = m_dir.File(boot + "-database-away.out");
    if (!m_proc.Start({tolva_test::BinaryPath("tolva-launch"), boot}, Env(), m_out)) return false;
    WaitFor(
        [&] {
          const std::string out = Contents(m_out);
          return !m_proc.Running() || out.find(" running") != std::string::npos ||
                 out.find("s for the database") != std::string::npos;
        },
        60000);
    return true;
  }

  // Points the deployment at a message transport nobody serves (a port
  // nobody listens on), runs the boot library to its end and returns its exit
  // status (-1 when it did not end within 60 s).
  int LaunchWithTransportAway(const std::string& boot) {
    std::string conf = Contents(m_conf);
    const std::string url = m_nats->Url();
    const size_t at = conf.find(url);
    if (at == std::string::npos) return -1;
    conf.replace(at, url.size(), "nats://127.0.0.1:1");
    tolva_test::WriteFile(m_conf, conf);
    m_out = m_dir.File(boot + "-transport-away.out");
    if (!m_proc.Start({tolva_test::BinaryPath("tolva-launch"), boot}, Env(), m_out)) return -1;
    return m_proc.Wait(60000);
  }

  // The first line of the install's log files that holds `text` (empty: none).
  std::string LoggedLine(const std::string& text) const {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(m_root + "var/log", ec)) {
      if (!e.is_regular_file()) continue;
      for (const std::string& line : tolva_test::SplitLines(Contents(e.path().string())))
        if (line.find(text) != std::string::npos) return line;
    }
    return "";
  }

  // The NE management service the inventory process asks at start (process
  // 178: the NE-manager stand-in, no boards), one per test; true once it
  // serves.
  bool StartNeManagement() {
    return tolva_test::StartNeManagementStandIn(m_neManagement, Env(), m_dir.File("nemgmt.ready"),
                                                m_dir.File("nemgmt.out"));
  }

  tolva_test::TempDir m_dir;
  std::string m_root, m_conf, m_out;
  std::unique_ptr<tolva_test::NatsServer> m_nats;
  // Declared before the process under test, so it stops after it.
  tolva_test::ChildProcess m_neManagement;
  tolva_test::ChildProcess m_proc;
};

}  // namespace boot_test
