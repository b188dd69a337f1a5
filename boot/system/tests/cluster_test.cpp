// Service processes on a NATS cluster of three nodes (routes, JetStream, the
// event stream kept in three copies) and PostgreSQL: while commands go to
// the inventory process and reliable events go from a sender to a durable
// consumer, the node most of them are connected to is killed with SIGKILL,
// and started again. Every command ends (answered, or with its time-out),
// every process is connected again within seconds, no event is lost or
// handled twice, and no command's rows are half written. The deployment
// file's NATS and events members are the README's example for a cluster,
// its nodes this cluster's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "BootProcessTest.h"
#include "DbTestEnv.h"
#include "NatsCluster.h"
#include "SystemRun.h"
#include "TestSupport.h"

namespace {

using tolva_test::ChildProcess;
using tolva_test::FileText;
using tolva_test::WaitFor;

constexpr int kEvents = 300;
constexpr int kEventIntervalMs = 20;
constexpr int kCallTimeout = 5;  // seconds, each command's own time-out
// The consumer's acknowledgement wait: an event whose acknowledgement was
// lost comes again this much later.
constexpr int kAckWait = 3;
const char* const kEventId = "0x21700f";
const char* const kConsumer = "P4001_E2191375";  // the durable consumer of process 4001 for that id

struct Call {
  int index;
  int status;
  double seconds;
  std::string output;
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class Cluster : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    m_root = m_dir.Path() + "/inst/";
    ASSERT_TRUE(tolva_test::InstallPackageTree(m_root));
    m_cluster.reset(new tolva_test::NatsCluster(m_dir.Path() + "/nats"));
    ASSERT_TRUE(m_cluster->Start());
    std::string servers;
    for (int i = 0; i < m_cluster->Nodes(); ++i)
      servers += std::string(i == 0 ? "" : ", ") + "\"" + m_cluster->Url(i) + "\"";
    // The README's members for a cluster, its example nodes replaced by
    // this cluster's; the identities it names are the cluster's.
    const std::string example =
        system_test::IndentedAfter(FileText(std::string(std::getenv("TOLVA_SOURCE_DIR")) + "/README.md"),
                                   "its nodes in the deployment file of every node of tolva:");
    const std::regex nodes("\"servers\": \\[[^\\]]*\\]");
    ASSERT_TRUE(std::regex_search(example, nodes)) << "the README shows no cluster's deployment entry:\n" << example;
    ::mkdir((m_root + "etc/keys").c_str(), 0700);
    for (const char* id : {"TOLVA_NATS_IDENTITY", "TOLVA_NATS_CLIENT_IDENTITY"}) {
      const std::string file = std::getenv(id), name = file.substr(file.rfind('/') + 1);
      tolva_test::WriteFile(m_root + "etc/keys/" + name, FileText(file));
      ::chmod((m_root + "etc/keys/" + name).c_str(), 0600);
    }
    m_conf = m_dir.File("deploy.json");
    const std::string why = tolva_test::WriteDbDeployFile(
        m_conf, GetParam(), m_root + "var/db",
        R"("defaultDatabase": "MCDB", )" + std::regex_replace(example, nodes, "\"servers\": [" + servers + "]") +
            R"(, "web": { "bind": "127.0.0.1", "port": 0 })");
    ASSERT_TRUE(why.empty()) << why;
    std::string output;
    ASSERT_EQ(0, tolva_test::RunToEnd({tolva_test::BinaryPath("tolva-dbinit"), "--conf", m_conf, "--sql",
                                       tolva_test::LibraryDir() + "/sql"},
                                      Env(), m_dir.File("dbinit.out"), 60000, output))
        << output;
  }

  std::vector<std::string> Env(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> env = {"APP_ROOT=" + m_root, "APP_CONF_FILE=" + m_conf,
                                    "_APP_LOG_DIR=" + m_root + "var/log",
                                    "TOLVA_KEY_FILE=" + m_dir.File("keys/tolva.key"), "TOLVA_HOST_LOG_LEVEL=3"};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  int Tool(const std::vector<std::string>& argv, std::string& out, int timeoutMs = 60000) {
    return tolva_test::RunToEnd(argv, Env(), m_dir.File("tool-" + std::to_string(++m_tools) + ".out"), timeoutMs,
                                out);
  }

  // A user with every right and a token for it, in `m_tokenFile`.
  void MakeUser() {
    m_tokenFile = m_dir.File("token");
    boot_test::MakeKeeperToken(Env(), m_dir.File("keys/tolva.key"), m_conf, m_dir, m_tokenFile);
  }

  // Starts a product process from the install and waits for its running line.
  void Launch(ChildProcess& proc, const std::string& boot, const std::string& line,
              const std::vector<std::string>& extraEnv = {}) {
    const std::string out = m_dir.File(boot + ".out");
    ASSERT_TRUE(proc.Start({tolva_test::BinaryPath("tolva-launch"), boot}, Env(extraEnv), out));
    ASSERT_TRUE(WaitFor([&] { return FileText(out).find(line) != std::string::npos || !proc.Running(); }, 90000));
    ASSERT_NE(std::string::npos, FileText(out).find(line)) << FileText(out);
  }

  // One command to the inventory process: two customers in one request.
  Call AddCustomers(int i) {
    const std::string customer =
        R"({"customerId": 0, "abbreviation": "", "linkman": "", "phone": "", "email": "", "address": "",
            "zipcode": "", "memo": "", "linkManJob": "", "vcnStatus": 0, "name": ")";
    const auto t0 = std::chrono::steady_clock::now();
    Call c{i, 0, 0, ""};
    c.status = Tool({tolva_test::BinaryPath("tolva-call"), "--token-file", m_tokenFile, "--timeout",
                     std::to_string(kCallTimeout), "--tm", "14", "3023", "11535168", "AsnAddCustomerReq",
                     R"({"userId": 61, "customerList": [)" + customer + "A" + std::to_string(i) + R"("}, )" +
                         customer + "B" + std::to_string(i) + R"("}]})",
                     "AsnAddCustomerRsp"},
                    c.output, (kCallTimeout + 30) * 1000);
    c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return c;
  }

  // The delivered lines of the consumer ("<serial> <delivery> <body> ok|fail").
  std::vector<std::string> Delivered() const { return tolva_test::SplitLines(FileText(m_dir.File("recv.out"))); }
  size_t DeliveredOk() const {
    size_t n = 0;
    for (const std::string& l : Delivered()) n += l.size() > 3 && l.compare(l.size() - 3, 3, " ok") == 0 ? 1 : 0;
    return n;
  }

  // The state of the durable consumer on a node, as its monitoring page gives it.
  std::string ConsumerState(int node) const {
    const std::string jsz = m_cluster->Monitor(node, "/jsz?accounts=true&streams=true&consumers=true");
    std::smatch m;
    if (!std::regex_search(jsz, m, std::regex(std::string(R"re("name"\s*:\s*")re") + kConsumer + "\""))) return "";
    const std::string rest = jsz.substr(static_cast<size_t>(m.position(0)));
    return rest.substr(0, rest.find("\"stream_name\""));
  }
  // Nothing of the consumer waits to be delivered or acknowledged, as its
  // leader knows (the copies of the other nodes follow behind).
  bool ConsumerSettled(int node) const {
    std::smatch leader;
    std::string state = ConsumerState(node);
    if (!std::regex_search(state, leader, std::regex(R"re("leader"\s*:\s*"n([0-9]+)")re"))) return false;
    state = ConsumerState(std::stoi(leader[1]));
    std::smatch ack, pending;
    return std::regex_search(state, ack, std::regex(R"re("num_ack_pending"\s*:\s*([0-9]+))re")) &&
           std::regex_search(state, pending, std::regex(R"re("num_pending"\s*:\s*([0-9]+))re")) &&
           ack[1] == "0" && pending[1] == "0";
  }

  // The lines of the connection losses and returns of one log.
  static size_t Lost(const std::string& log) { return Count(log, "connection to the NATS server lost"); }
  static size_t Back(const std::string& log) {
    static const std::regex back(R"(connection to the NATS server \S+ back)");
    return static_cast<size_t>(std::distance(std::sregex_iterator(log.begin(), log.end(), back), std::sregex_iterator()));
  }

  tolva_test::TempDir m_dir;
  std::string m_root, m_conf, m_tokenFile;
  std::unique_ptr<tolva_test::NatsCluster> m_cluster;
  int m_tools = 0;
};

TEST_P(Cluster, ANodeKilledUnderTrafficLosesNothing) {
  ASSERT_NO_FATAL_FAILURE(MakeUser());
  // The service monitor with an application of its own, as installed.
  const std::string app = m_dir.Path() + "/pub/WardtowerService/Wardtower/Wardtower-1";
  ASSERT_EQ(0, std::system(("mkdir -p '" + app + "'").c_str()));
  tolva_test::WriteFile(app + "/app_info.json",
                        R"({"AppName": "Wardtower", "ProcessInfo": [{"ProcessType": "t", "ProcessID": "3006", )"
                        R"("ProcessHandle": "0", "BootLib": "wardtower", "Args": []}]})");
  // The NE management service the inventory process asks at start (process
  // 178: the NE-manager stand-in, no boards).
  ChildProcess neManagement;
  ASSERT_TRUE(tolva_test::StartNeManagementStandIn(neManagement, Env({}), m_dir.File("nemgmt.ready"),
                                                   m_dir.File("nemgmt.out")))
      << FileText(m_dir.File("nemgmt.out"));
  ChildProcess stockhost, wardtower, receiver, sender;
  ASSERT_NO_FATAL_FAILURE(Launch(stockhost, "stockhost", "stockhost: process 3023 running"));
  ASSERT_NO_FATAL_FAILURE(
      Launch(wardtower, "wardtower", "wardtower: process 3006 running", {"FILE_PUB_ROOT=" + m_dir.Path() + "/pub"}));

  // The durable consumer, then the sender of the events.
  const std::string recvOut = m_dir.File("recv.out"), sendOut = m_dir.File("send.out");
  ASSERT_TRUE(receiver.Start({tolva_test::BinaryPath("event_peer"), "recv", "InventoryDB", "4001", "1", kEventId,
                              recvOut, "0", std::to_string(kAckWait)},
                             Env(), m_dir.File("recv.log")));
  ASSERT_TRUE(WaitFor([&] { return tolva_test::FileExists(recvOut + ".ready") || !receiver.Running(); }, 60000));
  ASSERT_TRUE(receiver.Running()) << FileText(m_dir.File("recv.log"));
  const std::string jsz = m_cluster->Monitor(0, "/jsz?accounts=true&streams=true&config=true");
  EXPECT_TRUE(std::regex_search(jsz, std::regex(R"re("num_replicas"\s*:\s*3)re"))) << "the event stream is not R3\n"
                                                                                     << jsz.substr(0, 4000);

  // Commands, one after another, for as long as the events flow.
  std::atomic<bool> stopCalls{false};
  std::mutex callsMutex;
  std::vector<Call> calls;
  std::thread caller([&] {
    for (int i = 0; i < 400 && !stopCalls; ++i) {
      Call c = AddCustomers(i);
      std::lock_guard<std::mutex> lock(callsMutex);
      calls.push_back(std::move(c));
    }
  });
  struct Join {
    std::atomic<bool>& stop;
    std::thread& t;
    ~Join() {
      stop = true;
      if (t.joinable()) t.join();
    }
  } join{stopCalls, caller};
  ASSERT_TRUE(sender.Start({tolva_test::BinaryPath("event_peer"), "trickle", "InventoryDB", "4002", "1", kEventId,
                            std::to_string(kEvents), "ev", sendOut, std::to_string(kEventIntervalMs)},
                           Env(), m_dir.File("send.log")));
  ASSERT_TRUE(WaitFor([&] { return DeliveredOk() >= kEvents / 5 || !sender.Running(); }, 60000))
      << FileText(m_dir.File("send.log"));
  ASSERT_TRUE(WaitFor(
      [&] {
        std::lock_guard<std::mutex> lock(callsMutex);
        return calls.size() >= 2;
      },
      60000));

  // The node most of the processes are connected to goes, without a word.
  const int node = m_cluster->BusiestNode("tolva-");
  ASSERT_GE(node, 0);
  const std::vector<std::string> logs = {m_dir.File("stockhost.out"), m_dir.File("wardtower.out"),
                                         m_dir.File("recv.log"), m_dir.File("send.log")};
  m_cluster->KillNode(node);
  const auto killed = std::chrono::steady_clock::now();
  const size_t okAtKill = DeliveredOk();
  // Every connection that was on it is back on another node within seconds.
  size_t lost = 0;
  EXPECT_TRUE(WaitFor(
      [&] {
        lost = 0;
        bool all = true;
        for (const std::string& f : logs) {
          const std::string log = FileText(f);
          lost += Lost(log);
          all = all && Back(log) >= Lost(log);
        }
        return lost > 0 && all;
      },
      20000))
      << "lost " << lost;
  const double reconnectSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
  EXPECT_LT(reconnectSeconds, 20.0);
  // Events go on while the node is away.
  EXPECT_TRUE(WaitFor([&] { return DeliveredOk() > okAtKill + 10 || !sender.Running(); }, 30000))
      << "no event delivered after the node went\n"
      << FileText(m_dir.File("recv.log"));
  ASSERT_TRUE(m_cluster->StartNode(node)) << m_cluster->Log(node);

  // Every event stored and handled once.
  ASSERT_TRUE(WaitFor([&] { return !sender.Running(); }, 120000));
  EXPECT_EQ(0, sender.Wait(1000)) << FileText(m_dir.File("send.log"));
  EXPECT_TRUE(WaitFor([&] { return DeliveredOk() >= static_cast<size_t>(kEvents); }, 60000))
      << DeliveredOk() << " of " << kEvents;
  const int any = (node + 1) % m_cluster->Nodes();
  EXPECT_TRUE(WaitFor([&] { return ConsumerSettled(any); }, 30000))
      << ConsumerState(any) << "\n" << DeliveredOk() << " delivered\n" << FileText(m_dir.File("recv.log"));
  std::map<std::string, int> handled;
  for (const std::string& l : Delivered()) {
    std::istringstream in(l);
    std::string serial, delivery, body, status;
    if (in >> serial >> delivery >> body >> status && status == "ok") ++handled[body];
  }
  for (int i = 0; i < kEvents; ++i) {
    const std::string body = "ev" + std::to_string(i);
    EXPECT_EQ(1, handled[body]) << body << (handled[body] == 0 ? " lost" : " handled more than once");
  }

  // Every command ended, answered or with its time-out.
  stopCalls = true;
  caller.join();
  ASSERT_GE(calls.size(), 2u);
  std::set<int> answered;
  for (const Call& c : calls) {
    EXPECT_LT(c.seconds, kCallTimeout + 20.0) << "command " << c.index << " hung\n" << c.output;
    const bool ok = c.status == 0 && c.output.find("\"errorCode\" : 0") != std::string::npos;
    const bool timedOut = c.status == 3;
    EXPECT_TRUE(ok || timedOut) << "command " << c.index << ": status " << c.status << "\n" << c.output;
    if (ok) answered.insert(c.index);
  }
  // Each command's two rows are there together or not at all; an answered
  // one's are there.
  std::string names;
  const int status = Tool({tolva_test::BinaryPath("tolva-call"), "--token-file", m_tokenFile, "--timeout", "20",
                           "--tm", "14", "3023", "11535171", "AsnNullReq", "{}", "AsnGetAllCustomerNameRsp"},
                          names);
  ASSERT_EQ(0, status) << names;
  for (const Call& c : calls) {
    const bool a = names.find("\"A" + std::to_string(c.index) + "\"") != std::string::npos;
    const bool b = names.find("\"B" + std::to_string(c.index) + "\"") != std::string::npos;
    EXPECT_EQ(a, b) << "command " << c.index << " half written";
    if (answered.count(c.index) != 0) {
      EXPECT_TRUE(a && b) << "command " << c.index << " answered, rows missing";
    }
  }
  size_t queued = 0;
  for (const std::string& l : tolva_test::SplitLines(FileText(sendOut))) queued += l.find(" 0") == std::string::npos;
  std::string perLog;
  for (const std::string& f : logs)
    perLog += " " + f.substr(f.rfind('/') + 1) + " " + std::to_string(Lost(FileText(f))) + "/" +
              std::to_string(Back(FileText(f)));
  std::printf("node n%d killed: %zu connections lost, all back in %.1f s (lost/back:%s); %zu commands (%zu "
              "answered), %zu of %d events queued while away\n",
              node, lost, reconnectSeconds, perLog.c_str(), calls.size(), answered.size(), queued, kEvents);
  EXPECT_TRUE(stockhost.Running()) << FileText(m_dir.File("stockhost.out"));
  EXPECT_TRUE(wardtower.Running()) << FileText(m_dir.File("wardtower.out"));
  receiver.Signal(SIGTERM);
  receiver.Wait(15000);
  stockhost.Signal(SIGTERM);
  wardtower.Signal(SIGTERM);
  stockhost.Wait(15000);
  wardtower.Wait(15000);
}

INSTANTIATE_TEST_SUITE_P(Backends, Cluster, ::testing::Values("postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
