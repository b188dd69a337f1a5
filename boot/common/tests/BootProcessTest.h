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
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DbTestEnv.h"
#include "TestServices.h"
#include "TestSupport.h"

namespace boot_test {

inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs) { return tolva_test::WaitFor(pred, timeoutMs, 50); }
inline std::string Contents(const std::string& file) { return tolva_test::FileText(file); }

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

  tolva_test::TempDir m_dir;
  std::string m_root, m_conf, m_out;
  std::unique_ptr<tolva_test::NatsServer> m_nats;
  tolva_test::ChildProcess m_proc;
};

}  // namespace boot_test
