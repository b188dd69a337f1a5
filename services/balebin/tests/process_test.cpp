// The log archive process as tolva-launch runs it with libbalebin, with a
// private NATS server and an installation of its own: start-up (its traces
// in the process log), command 4533 from a client process on the alarms of
// an earlier run, served on task manager 1, SIGTERM, a start without
// transport, and who may acknowledge alarms (on each back end of the user
// directory).
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "DbTestEnv.h"
#include "JsonTestSupport.h"
#include "NoTokenCall.h"
#include "TestServices.h"
#include "TestSupport.h"

namespace {

bool WaitFor(const std::function<bool()>& pred, int timeoutMs) { return tolva_test::WaitFor(pred, timeoutMs, 50); }

std::string Contents(const std::string& file) { return tolva_test::FileText(file); }

const char* const kRecord =
    "[ALARM]\nsFaultID=5002\nsReasonID=5002\ncFaultFlag=%d\ncFaultLevel=1\nlIndex=5002\nstrDetail=\n"
    "strDevIP=127.0.0.1\nstrPara=\nfaultDateTm=2024-3-7 9:5:0\n[/ALARM]\n";

std::string Record(int flag) {
  char buf[512];
  std::snprintf(buf, sizeof buf, kRecord, flag);
  return buf;
}

// The install: the shipped package, the compiled check scripts, a private
// NATS server and a deployment on Backend() (SQLite unless a test names one).
template <class Base>
class BalebinInstall : public Base {
 protected:
  virtual std::string Backend() const { return "sqlite"; }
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
    const std::string why = WriteConf(m_nats->Url());
    if (tolva_test::ServiceMissing(why)) return;
  }

  // The install's deployment: its transport, and its databases (those of the
  // users that tokens are issued to) in the install's var/db. Empty, or why
  // the back end cannot be used.
  std::string WriteConf(const std::string& nats) {
    return tolva_test::WriteDbDeployFile(
        m_conf, Backend(), m_root + "var/db",
        R"("language": "en_US", "nats": {"url": ")" + nats + R"("}, "web": {"bind": "127.0.0.1", "port": 0})");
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

  // The token of a new user with the rights given (each OTID OSTID OID CMD).
  std::string User(const std::string& name, const std::vector<std::vector<std::string>>& rights) {
    std::vector<std::vector<std::string>> steps = {{"add-user", name}};
    for (const auto& r : rights) {
      std::vector<std::string> g = {"grant", name};
      g.insert(g.end(), r.begin(), r.end());
      steps.push_back(g);
    }
    steps.push_back({"issue", name, "--ip", "127.0.0.1"});
    std::pair<int, std::string> r;
    for (const auto& step : steps) {
      r = Token(step);
      EXPECT_EQ(0, r.first) << r.second;
      if (r.first != 0) return "";
    }
    return r.second.substr(0, r.second.find('\n'));
  }

  // The install's logs (the process log among them).
  std::string Logs() const { return tolva_test::ReadLogTree(m_root + "var/log"); }
  // Whether a log file of the install holds `text`.
  bool Logged(const std::string& text) const { return Logs().find(text) != std::string::npos; }

  // Starts the process; true once its start-up is done and its main loop
  // begins (its trace "Balebindm start!!!" in the process log), false when
  // it could not start or ended before.
  bool StartBalebin(tolva_test::ChildProcess& p, const std::string& out) {
    if (!p.Start({tolva_test::BinaryPath("tolva-launch"), "balebin"}, Env(), out)) return false;
    return WaitFor([&] { return Logged("Balebindm start!!!") || !p.Running(); }, 60000) && p.Running();
  }

  // Acknowledges the alarms of `syncNums` with tolva-call as the holder of
  // `token` (the command has no answer: the call ends at its time-out).
  void Acknowledge(const std::string& token, const std::vector<int>& syncNums) {
    std::string list;
    for (int n : syncNums)
      list += std::string(list.empty() ? "" : ", ") + R"({"hIndex": 0, "lIndex": )" + std::to_string(n) + "}";
    tolva_test::ChildProcess call;
    ASSERT_TRUE(call.Start(
        {tolva_test::BinaryPath("tolva-call"), "--timeout", "2", "3024", "4533", "AsnSvrFaultToOtherAckRsp",
         R"({"processStatus": 0, "processPercent": 100, "sucAlmSynIdxLst": [)" + list + "]}"},
        {"APP_CONF_FILE=" + m_conf, "APP_ROOT=" + m_root, "TOLVA_KEY_FILE=" + KeyFile(), "TOLVA_TOKEN=" + token},
        m_dir.File("call-" + std::to_string(++m_calls) + ".out")));
    call.Wait(30000);
  }

  tolva_test::TempDir m_dir;
  std::string m_root;
  std::string m_conf;
  std::unique_ptr<tolva_test::NatsServer> m_nats;
  int m_tokenRuns = 0;
  int m_calls = 0;
};

using BalebinProcess = BalebinInstall<::testing::Test>;

// The right of command 4533 in the shipped command table: object 201/370.
const std::vector<std::string> kAckRight = {"201", "370", "-1", "4533"};

TEST_F(BalebinProcess, StartsAcknowledgesAndStops) {
  // Alarms of an earlier run, not yet acknowledged: two raises and a clear.
  tolva_test::WriteFile(AlarmFile(), Record(1) + Record(1) + Record(2));
  // The install's key file, made before any process signs with it, and an
  // operator whose token the acknowledgement is sent with.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"init-keys"}, {"add-user", "operator", "--id", "801"}, {"grant", "operator", "201", "370", "-1", "4533"}}) {
    const auto r = Token(args);
    ASSERT_EQ(0, r.first) << r.second;
  }
  const auto issued = Token({"issue", "operator", "--ip", "127.0.0.1"});
  ASSERT_EQ(0, issued.first) << issued.second;
  const std::string token = issued.second.substr(0, issued.second.find('\n'));
  const std::string out = m_dir.File("balebin.out");
  tolva_test::ChildProcess p;
  ASSERT_TRUE(StartBalebin(p, out)) << Contents(out) << Logs();
  // Connected with the handle the transport assigns.
  EXPECT_TRUE(Logged("Use dynamic ProcHandle")) << Logs();
  // The start-up leaves the alarm file alone: the alarm manager is made at its
  // first use.
  EXPECT_EQ(Record(1) + Record(1) + Record(2), Contents(AlarmFile()));

  // An acknowledgement of 5002 with command 4533, sent by a client whose user
  // holds the command's right (the command has no answer), drops all three:
  // the command's task runs on task manager 1, which the start-up made.
  tolva_test::ChildProcess call;
  ASSERT_TRUE(call.Start(
      {tolva_test::BinaryPath("tolva-call"), "--timeout", "2", "3024", "4533", "AsnSvrFaultToOtherAckRsp",
       R"({"processStatus": 0, "processPercent": 100, "sucAlmSynIdxLst": [{"hIndex": 0, "lIndex": 5002}]})"},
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
  ASSERT_TRUE(StartBalebin(p, out)) << Contents(out) << Logs();
  EXPECT_TRUE(Logged("ZetoAddResFileWithAbsolute failed ! [balebin.res]")) << Logs();
  EXPECT_TRUE(Logged("assertion failed for 'false'.")) << Logs();
  p.Signal(SIGTERM);
  EXPECT_EQ(0, p.Wait(5000)) << Contents(out);
}

TEST_F(BalebinProcess, NoTransportEndsStartUp) {
  m_nats.reset();
  ASSERT_EQ("", WriteConf("nats://127.0.0.1:1"));
  const std::string out = m_dir.File("nonats.out");
  tolva_test::ChildProcess p;
  ASSERT_TRUE(p.Start({tolva_test::BinaryPath("tolva-launch"), "balebin"}, Env(), out));
  EXPECT_EQ(1, p.Wait(60000)) << Contents(out);
  // The reason on standard error, the trace and the assertion line in the
  // process log; the main loop never began.
  EXPECT_NE(std::string::npos, Contents(out).find("balebin: Fail to connect with MDP! [main]")) << Contents(out);
  EXPECT_TRUE(Logged("Fail to connect with MDP! [main]")) << Logs();
  EXPECT_TRUE(Logged("ASSERT: file main, line ")) << Logs();
  EXPECT_FALSE(Logged("Balebindm start!!!")) << Logs();
}

// Beside the running process the fault service (the stand-in, process 56)
// takes reports from server processes only: a user's report is recorded as
// refused and kept nowhere. (The delivery of the stored alarms at the alarm
// task's passes is shown on a manual clock in delivery_test.cpp.)
TEST_F(BalebinProcess, TheFaultServiceRefusesAUsersReport) {
  ASSERT_EQ(0, Token({"init-keys"}).first);
  const std::string received = m_root + "var/log/tolva-sim-fault.jsonl";
  auto lines = [&] {
    std::string bad;
    std::vector<Json::Value> out = tolva_test::ParseJsonLines(Contents(received), &bad);
    EXPECT_EQ("", bad);
    return out;
  };
  const std::string out = m_dir.File("balebin.out");
  tolva_test::ChildProcess p;
  ASSERT_TRUE(StartBalebin(p, out)) << Contents(out);
  const std::string ready = m_dir.File("fault.ready");
  std::vector<std::string> fenv = Env();
  fenv.push_back("SIMFAULT_READY=" + ready);
  fenv.push_back("TOLVA_MODULE_PATH=" + tolva_test::LibraryDir());
  tolva_test::ChildProcess fault;
  ASSERT_TRUE(fault.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "fault", "simfault"}, fenv,
                          m_dir.File("fault.out")));
  ASSERT_TRUE(WaitFor([&] { return !Contents(ready).empty(); }, 30000)) << Contents(m_dir.File("fault.out"));

  const std::string user = User("reporter", {kAckRight});
  ASSERT_FALSE(user.empty());
  tolva_test::ChildProcess call;
  ASSERT_TRUE(call.Start({tolva_test::BinaryPath("tolva-call"), "--timeout", "2", "--tm", "100", "56", "4534",
                          "AsnOtherToSvrFaultRptReqList", R"([{"rootAlarm": {"sFaultID": 7}}])"},
                         {"APP_CONF_FILE=" + m_conf, "APP_ROOT=" + m_root, "TOLVA_KEY_FILE=" + KeyFile(),
                          "TOLVA_TOKEN=" + user},
                         m_dir.File("report.out")));
  call.Wait(30000);
  ASSERT_TRUE(WaitFor([&] { return lines().size() == 1u; }, 10000))
      << Contents(received) << Contents(m_dir.File("report.out"));
  EXPECT_EQ(0x42005079u, lines().back()["refused"].asUInt()) << Contents(received);
  EXPECT_FALSE(lines().back().isMember("sFaultID"));

  fault.Signal(SIGTERM);
  EXPECT_EQ(0, fault.Wait(10000)) << Contents(m_dir.File("fault.out"));
  p.Signal(SIGTERM);
  EXPECT_EQ(0, p.Wait(5000)) << Contents(out);
}

// Acknowledging drops alarms: nobody (no token) is refused by the transport,
// a user without the command's right is refused by the process, a user who
// holds it is served; what a refusal was asked to drop stays in the alarm
// file. On each back end of the user directory.
class BalebinTrust : public BalebinInstall<::testing::TestWithParam<std::string>> {
 protected:
  std::string Backend() const override { return GetParam(); }
};

TEST_P(BalebinTrust, OnlyHoldersOfTheRightAcknowledgeAlarms) {
  std::string alarms;
  for (int n : {5002, 5003, 5004}) {
    std::string r = Record(1);
    const std::string five = "5002";
    for (size_t at = r.find(five); at != std::string::npos; at = r.find(five, at + 4))
      r.replace(at, 4, std::to_string(n));
    alarms += r;
  }
  tolva_test::WriteFile(AlarmFile(), alarms);
  ASSERT_EQ(0, Token({"init-keys"}).first);
  const std::string rightless = User("reader", {{"201", "320", "-1", "4193209"}});
  const std::string holder = User("operator", {kAckRight});
  ASSERT_FALSE(rightless.empty());
  ASSERT_FALSE(holder.empty());
  const std::string out = m_dir.File("balebin.out");
  tolva_test::ChildProcess p;
  ASSERT_TRUE(StartBalebin(p, out)) << Contents(out);
  auto held = [&](int n) {
    return Contents(AlarmFile()).find("lIndex=" + std::to_string(n) + "\n") != std::string::npos;
  };

  // Nobody: refused before any handler.
  EXPECT_EQ(0x42005079, tolva_test::CallWithoutToken(m_nats->Url(), 3024, 4533, std::string()));
  // A user without the right asks to drop 5002: the refusal is logged and
  // 5002 stays; the holder drops 5003.
  Acknowledge(rightless, {5002});
  ASSERT_TRUE(WaitFor([&] { return Logged("cmd 4533 refused for user"); }, 10000)) << Contents(out);
  Acknowledge(holder, {5003});
  ASSERT_TRUE(WaitFor([&] { return !held(5003); }, 10000)) << Contents(AlarmFile()) << Contents(out);
  EXPECT_TRUE(held(5002)) << Contents(AlarmFile());
  EXPECT_TRUE(held(5004)) << Contents(AlarmFile());
  // The holder drops 5002 as well.
  Acknowledge(holder, {5002});
  EXPECT_TRUE(WaitFor([&] { return !held(5002); }, 10000)) << Contents(AlarmFile());
  EXPECT_TRUE(held(5004)) << Contents(AlarmFile());
  p.Signal(SIGTERM);
  EXPECT_EQ(0, p.Wait(5000)) << Contents(out);
}

INSTANTIATE_TEST_SUITE_P(Backends, BalebinTrust, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
