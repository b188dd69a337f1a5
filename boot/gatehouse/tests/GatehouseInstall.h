#pragma once
// An installed device-access process for a test (one per database back end,
// the test's parameter): the package tree under a folder of the test, the
// install's key file where scripts/run keeps it (etc/keys), a deployment file
// on that back end with a web port of its own, the installation's tables made
// by tolva-dbinit, users made with tolva-token, commands sent with tolva-call
// and REST requests with curl. The NATS server (JetStream) is the program's
// own; this program joins it as a server process (3003), which signs its
// messages and REST calls with the key of the install under test.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DbTestEnv.h"
#include "ModuleTestSupport.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "ZetoKeyStore.h"
#include "ZetoRestCaller.h"

namespace gatehouse_test {

using tolva_test::WaitFor;

inline std::string Contents(const std::string& file) { return tolva_test::FileText(file); }

using Reply = tolva_test::HttpAnswer;

// The program's NATS server, joined by this process once.
struct Transport : tolva_test::JoinedNats {
  Transport() : JoinedNats(3003, true) {}
};

inline Transport& TheTransport() {
  static Transport t;
  return t;
}

class GatehouseInstall : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // Users of one test are its own: the PostgreSQL back end is shared.
    static int tests = 0;
    m_users = "t" + std::to_string(++tests) + "_";
    m_root = m_dir.Path() + "/inst/";
    ASSERT_FALSE(tolva_test::SourceDir().empty());
    ASSERT_TRUE(tolva_test::InstallPackageTree(m_root, {m_root + "var/log"}));
    std::string output;
    ASSERT_EQ(0, Tool({tolva_test::BinaryPath("tolva-token"), "--key-file", KeyFile(), "init-keys"}, {}, output))
        << output;
    // This process signs with the install's key from now on.
    ZetoKeyStore::Instance().SetPath(KeyFile());
    ASSERT_TRUE(TheTransport().ok);
    m_web = tolva_test::FreePort();
    m_conf = m_dir.File("deploy.json");
    const std::string why = tolva_test::WriteDbDeployFile(
        m_conf, GetParam(), m_root + "var/db",
        R"("defaultDatabase": "MCDB", "nats": { "url": ")" + TheTransport().nats.Url() +
            R"(" }, "web": { "bind": "127.0.0.1", "port": )" + std::to_string(m_web) + " }");
    if (tolva_test::ServiceMissing(why)) return;
    ASSERT_EQ(
        0, Tool({tolva_test::BinaryPath("tolva-dbinit"), "--conf", m_conf, "--sql", tolva_test::LibraryDir() + "/sql"},
                Env(), output))
        << output;
  }

  void TearDown() override {
    for (tolva_test::ChildProcess* p : {&m_gatehouse, &m_nemgr}) {
      if (p->Pid() <= 0) continue;
      p->Signal(SIGTERM);
      EXPECT_EQ(0, p->Wait(15000)) << Contents(m_dir.File("gatehouse.out"));
    }
    ZetoKeyStore::Instance().SetPath("");
  }

  std::string KeyFile() const { return m_root + "etc/keys/tolva.key"; }

  std::vector<std::string> Env() const {
    return {"APP_ROOT=" + m_root, "APP_CONF_FILE=" + m_conf, "_APP_LOG_DIR=" + m_root + "var/log",
            "TOLVA_KEY_FILE=" + KeyFile()};
  }

  // Starts the device-access process; true once it runs and its web server
  // answers.
  bool StartGatehouse() {
    const std::string out = m_dir.File("gatehouse.out");
    return m_gatehouse.Start({tolva_test::BinaryPath("tolva-launch"), "gatehouse"}, Env(), out) &&
           WaitFor([&] { return Contents(out).find("gatehouse: process 3000 running") != std::string::npos; }, 60000) &&
           tolva_test::WaitForPort(m_web, 20000);
  }

  // Starts the NE manager stand-in 2301 playing the plug-and-play exchange
  // of `table`; true once it serves.
  bool StartNeManager(const std::string& table) {
    tolva_test::WriteFile(m_dir.File("nemgr.json"), table);
    const std::string ready = m_dir.File("nemgr.ready");
    std::vector<std::string> env = Env();
    env.insert(env.end(), {"SIMNEMGR_PROC=2301", "SIMNEMGR_TABLE=" + m_dir.File("nemgr.json"),
                           "SIMNEMGR_LOG=" + m_dir.File("nemgr.log"), "SIMNEMGR_READY=" + ready});
    if (!m_nemgr.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "nemgr", "simnemgr"}, env,
                       m_dir.File("nemgr.out")) ||
        !WaitFor([&] { return tolva_test::FileExists(ready); }, 60000))
      return false;
    m_nemgrHandle = static_cast<uint16_t>(std::stoi(tolva_test::ReadFile(ready)));
    return true;
  }

  // Runs a tool to its end, its output in a file of its own.
  int Tool(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string& output,
           int timeoutMs = 60000) {
    return tolva_test::RunToEnd(argv, env, m_dir.File("tool-" + std::to_string(++m_runs) + ".out"), timeoutMs, output);
  }
  // tolva-token against this install's key file and databases.
  int Token(const std::vector<std::string>& args, std::string& output) {
    return Tool(tolva_test::TokenCommand(KeyFile(), m_conf, args), {}, output);
  }

  // A user made with tolva-token (named `name` with the test's prefix): its
  // rights (each OTID OSTID OID CMD, -1 for any) and the NEs it manages. The
  // file holding the user's token.
  std::string UserTokenFile(const std::string& user, const std::vector<std::vector<std::string>>& rights,
                            const std::vector<std::string>& nes = {}) {
    const std::string name = m_users + user;
    std::string out;
    for (const auto& step : tolva_test::UserTokenSteps(name, rights, nes)) {
      EXPECT_EQ(0, Token(step, out)) << out;
    }
    const std::string file = m_dir.File("token-of-" + name);
    tolva_test::WriteFile(file, out.substr(0, out.find('\n')));
    return file;
  }
  // The header of a request of that user.
  static std::string UserHeader(const std::string& tokenFile) {
    const std::string t = tolva_test::ReadFile(tokenFile);
    return std::string(kZetoRestUserTokenHeader) + ": " + t.substr(0, t.find_last_not_of("\r\n") + 1);
  }
  // The header of a REST request of a server process of this install: this
  // one, signing each request.
  static std::string ServiceHeader() { return tolva_test::kServerHeader; }
  std::string NatsUrl() const { return TheTransport().nats.Url(); }

  // A REST request to the device-access process with these headers.
  Reply Curl(const std::string& method, const std::string& path, const std::string& body,
             const std::vector<std::string>& headers) {
    return tolva_test::CurlJson(m_dir, m_web, method, path, body, headers);
  }

  // tolva-call with a user's token file: its status, its output in `output`
  // (the call may take up to its --timeout and some).
  int Call(const std::string& tokenFile, const std::vector<std::string>& args, std::string& output) {
    std::vector<std::string> argv = {tolva_test::BinaryPath("tolva-call"), "--token-file", tokenFile};
    argv.insert(argv.end(), args.begin(), args.end());
    return Tool(argv, {"APP_CONF_FILE=" + m_conf, "APP_ROOT=" + m_root}, output, 150000);
  }

  tolva_test::TempDir m_dir;
  std::string m_users;
  std::string m_root;
  std::string m_conf;
  int m_web = 0;
  tolva_test::ChildProcess m_gatehouse, m_nemgr;
  uint16_t m_nemgrHandle = 0;
  int m_runs = 0;
};

}  // namespace gatehouse_test
