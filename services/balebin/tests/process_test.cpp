// The log archive process as tolva-launch runs it with libbalebin, with a
// private NATS server and an installation of its own: start-up with task
// manager 1 and the four tasks, command 4533 from a client process, the
// alarm file read back at start, SIGTERM, and a start without transport.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "DbTestEnv.h"
#include "TestSupport.h"

namespace {

bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return pred();
}

std::string Contents(const std::string& file) {
  return tolva_test::FileExists(file) ? tolva_test::ReadFile(file) : std::string();
}

const char* const kRecord =
    "[ALARM]\nsFaultID=5002\nsReasonID=5002\ncFaultFlag=%d\ncFaultLevel=1\nlIndex=5002\nstrDetail=\n"
    "strDevIP=127.0.0.1\nstrPara=\nfaultDateTm=2024-3-7 9:5:0\n[/ALARM]\n";

std::string Record(int flag) {
  char buf[512];
  std::snprintf(buf, sizeof buf, kRecord, flag);
  return buf;
}

class BalebinProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = m_dir.Path() + "/inst/";
    const std::string src = std::getenv("TOLVA_SOURCE_DIR");
    const std::string py = std::getenv("BALEBIN_PYSCRIPT_DIR");
    ASSERT_EQ(
        0, std::system(("mkdir -p '" + m_root + "common/balebin/bin/pyScript' '" + m_dir.Path() + "/nats' && cp -a '" +
                        src + "/package/.' '" + m_root + "' && cp '" + py + "/'*.pyc '" + m_root +
                        "common/balebin/bin/pyScript/' && mkdir -p '" + m_root + "var/log' '" + m_root + "var/db'")
                           .c_str()));
    m_nats.reset(new tolva_test::NatsServer(m_dir.Path() + "/nats", false));
    ASSERT_TRUE(m_nats->Start());
    m_conf = m_dir.File("deploy.json");
    WriteConf(m_nats->Url());
  }

  // The install's deployment: its transport, and its databases (those of the
  // users that tokens are issued to) in the install's var/db.
  void WriteConf(const std::string& nats) {
    ASSERT_EQ("", tolva_test::WriteDbDeployFile(m_conf, "sqlite", m_root + "var/db",
                                                R"("language": "en_US", "nats": {"url": ")" + nats +
                                                    R"("}, "web": {"bind": "127.0.0.1", "port": 0})"));
  }

  // The install's key file, which every process of this install signs and
  // verifies with.
  std::string KeyFile() const { return m_root + "etc/keys/tolva.key"; }

  std::vector<std::string> Env() const {
    return {"APP_ROOT=" + m_root, "APP_CONF_FILE=" + m_conf, "_APP_LOG_DIR=" + m_root + "var/log",
            "TOLVA_KEY_FILE=" + KeyFile()};
  }

  // Runs tolva-token against this install's key file and databases; its
  // exit status and output.
  std::pair<int, std::string> Token(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {tolva_test::BinaryPath("tolva-token"), "--key-file", KeyFile(), "--conf", m_conf};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string output;
    const int status =
        tolva_test::RunToEnd(argv, {}, m_dir.File("token-" + std::to_string(++m_tokenRuns) + ".out"), 30000, output);
    return {status, output};
  }

  std::string AlarmFile() const { return m_root + "common/balebin/conf/nmslogalarm.cfg"; }

  tolva_test::TempDir m_dir;
  std::string m_root;
  std::string m_conf;
  std::unique_ptr<tolva_test::NatsServer> m_nats;
  int m_tokenRuns = 0;
};

TEST_F(BalebinProcess, StartsAcknowledgesAndStops) {
  // Alarms of an earlier run, not yet acknowledged: two raises and a clear.
  tolva_test::WriteFile(AlarmFile(), Record(1) + Record(1) + Record(2));
  // The install's key file, made before any process signs with it, and an
  // operator whose token the acknowledgement is sent with.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"init-keys"}, {"add-user", "operator", "--id", "801"}}) {
    const auto r = Token(args);
    ASSERT_EQ(0, r.first) << r.second;
  }
  const auto issued = Token({"issue", "operator", "--ip", "127.0.0.1"});
  ASSERT_EQ(0, issued.first) << issued.second;
  const std::string token = issued.second.substr(0, issued.second.find('\n'));
  const std::string out = m_dir.File("balebin.out");
  tolva_test::ChildProcess p;
  ASSERT_TRUE(p.Start({tolva_test::BinaryPath("tolva-launch"), "balebin"}, Env(), out));
  ASSERT_TRUE(WaitFor([&] { return Contents(out).find("balebin: process 3024 running") != std::string::npos; }, 60000))
      << Contents(out);
  const std::string text = Contents(out);
  EXPECT_NE(std::string::npos, text.find("Use dynamic ProcHandle")) << text;
  EXPECT_NE(std::string::npos, text.find("balebin: task manager 1 with 10 threads")) << text;
  EXPECT_NE(std::string::npos, text.find("balebin: task 2 LogZipTask\nbalebin: task 1 AlarmTask\n"
                                         "balebin: task 4 VirtualMemTask\nbalebin: task 5 DiskProtTask\n"))
      << text;
  EXPECT_NE(std::string::npos, text.find("balebin: 3 alarms read back")) << text;

  // 5002 is acknowledged with command 4533, sent by a client with a valid
  // user token; the command has no answer.
  tolva_test::ChildProcess call;
  ASSERT_TRUE(call.Start(
      {tolva_test::BinaryPath("tolva-call"), "--timeout", "2", "3024", "4533", "AsnSvrFaultToOtherAckRsp",
       R"({"processStatus": 0, "processPercent": 100,
                              "sucAlmSynIdxLst": [{"hIndex": 0, "lIndex": 5002}]})"},
      {"APP_CONF_FILE=" + m_conf, "APP_ROOT=" + m_root, "TOLVA_KEY_FILE=" + KeyFile(), "TOLVA_TOKEN=" + token},
      m_dir.File("call.out")));
  call.Wait(30000);
  EXPECT_TRUE(WaitFor([&] { return tolva_test::FileExists(AlarmFile()) && Contents(AlarmFile()).empty(); }, 10000))
      << Contents(AlarmFile()) << Contents(m_dir.File("call.out")) << Contents(out);

  const auto t0 = std::chrono::steady_clock::now();
  p.Signal(SIGTERM);
  EXPECT_EQ(0, p.Wait(5000)) << Contents(out);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  EXPECT_NE(std::string::npos, Contents(out).find("balebin: stopped")) << Contents(out);
}

TEST_F(BalebinProcess, RunsWithoutItsResourceFile) {
  ASSERT_EQ(0, std::remove((m_root + "common/balebin/res/en_US/balebin.res").c_str()));
  const std::string out = m_dir.File("nores.out");
  tolva_test::ChildProcess p;
  ASSERT_TRUE(p.Start({tolva_test::BinaryPath("tolva-launch"), "balebin"}, Env(), out));
  ASSERT_TRUE(WaitFor([&] { return Contents(out).find("balebin: process 3024 running") != std::string::npos; }, 60000))
      << Contents(out);
  EXPECT_NE(std::string::npos, Contents(out).find("ZetoAddResFileWithAbsolute failed ! [balebin.res]"));
  p.Signal(SIGTERM);
  EXPECT_EQ(0, p.Wait(5000)) << Contents(out);
}

TEST_F(BalebinProcess, NoTransportEndsStartUp) {
  m_nats.reset();
  WriteConf("nats://127.0.0.1:1");
  const std::string out = m_dir.File("nonats.out");
  tolva_test::ChildProcess p;
  ASSERT_TRUE(p.Start({tolva_test::BinaryPath("tolva-launch"), "balebin"}, Env(), out));
  EXPECT_EQ(1, p.Wait(60000)) << Contents(out);
  EXPECT_NE(std::string::npos, Contents(out).find("Fail to connect with MDP! [main]")) << Contents(out);
  EXPECT_EQ(std::string::npos, Contents(out).find("balebin: task ")) << Contents(out);
}

}  // namespace
