// The NE-manager process on the Qx road: over a private NATS server a
// server process of the install (this test process) gives the process a
// command for an NE behind a GNE of the Qx NE simulator (an operator's
// tolva-call, with the token of a user without the command's right, is
// refused);
// the process has opened its GNE connections from its table, registered the
// NEs with the link layer (NMID applied), sends the command and answers with
// what the NE said. A dropped GNE is dialled again and its NEs registered
// again, a silent one is recycled; a deleted NE leaves the link layer; a Qx4
// NE gets a Qx4 message. A process subscribed to NE reports hears those the
// simulator pushes; a login command's answer sets the NE's login state.
#include "NemgrQx.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "CAsnCmd.h"
#include "DbTestEnv.h"
#include "NeSim.h"
#include "NemgrModule.h"
#include "NemgrServerCall.h"
#include "NemgrTestSupport.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kGne = 0x00090001, kNe = 0x00090002, kGne2 = 0x000A0001, kNe2 = 0x000A0002;
constexpr uint32_t kNotLoggedIn = 0x00090003, kQx4Ne = 0x00090004;
constexpr uint16_t kClient = 9411;
constexpr uint8_t kClientTm = 7;

std::mutex g_mutex;
std::condition_variable g_cv;
std::vector<std::string> g_heard;

void OnReport(AsnType* req, AsnType*, ZetoGnlTask*) {
  auto* r = static_cast<nemgr_qx::AsnQxReport*>(req);
  std::lock_guard<std::mutex> l(g_mutex);
  g_heard.push_back(std::to_string(r->neID.Value()) + "/" + std::to_string(r->logicID.Value()) + ":" +
                    std::to_string(r->qx4.Value()) + ":" + std::to_string(r->code.Value()) + ":" + r->data.str());
  g_cv.notify_all();
}
AsnType* MakeReport() { return new nemgr_qx::AsnQxReport(); }

bool WaitHeard(size_t n) {
  std::unique_lock<std::mutex> l(g_mutex);
  return g_cv.wait_for(l, std::chrono::seconds(20), [&] { return g_heard.size() >= n; });
}
std::vector<std::string> Heard() {
  std::lock_guard<std::mutex> l(g_mutex);
  return g_heard;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Whether a line of the text holds every part.
bool LineWith(const std::string& text, const std::vector<std::string>& parts) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    bool all = true;
    for (const std::string& p : parts) all = all && line.find(p) != std::string::npos;
    if (all) return true;
  }
  return false;
}

struct Answer {
  long long result = -1, neResult = -1;
  std::string data, out;
};

class NemgrQx : public ::testing::Test {
 protected:
  void SetUp() override {
    nemgr_test::KeyFile();  // before any process of the install starts
    ASSERT_TRUE(nats.Start());
    deploy = dir.File("deploy.json");
    ASSERT_EQ("", tolva_test::WriteDbDeployFile(deploy, "sqlite", dir.Path() + "/db",
                                                "\"nats\": {\"url\": \"" + nats.Url() + "\"}"));
    const std::string conf = dir.Path() + "/rtsp/DIVUdavu/zod/frame/conf";
    ASSERT_EQ(0, system(("mkdir -p '" + conf + "' '" + dir.Path() + "/etc/conf' '" + dir.Path() + "/log'").c_str()));
    std::ofstream(conf + "/logconfig.cfg") << "DevLogLevel=1\n";
    std::ofstream(dir.Path() + "/etc/conf/ems.cfg") << "nQxDataCompressLimitLen = 4\n";
    // Recycle tests every second: a GNE silent for five is lost in the sixth.
    std::ofstream(dir.Path() + "/etc/conf/nemgr.cfg") << "nNmRecycleTestTimeInterval = 1\n";

    // The simulator: GNE 9-1 with two NEs behind it, GNE 10-1 refusing
    // the NMID.
    std::ofstream(dir.File("scenario.json"))
        << R"({"gnes": [{"id": "9-1", "address": "127.0.9.1", "port": 0, "nmid": "accept", "nes": ["9-2", "9-3", "9-4"],
                         "answers": {"0x6301": {"result": 0, "data": "6f6b", "parts": 2},
                                     "0x6302": {"result": 4660, "data": "0102"}},
                         "qx4": {"0x1234": {"result": 4096,
                                            "records": [{"code": "0x0102", "result": 4096, "data": "6f6b"}]}}},
                        {"id": "10-1", "address": "127.0.10.1", "port": 0, "nmid": "refuse3", "nes": ["10-2"]}]})";
    simLog = dir.File("sim.jsonl");
    const std::string ready = dir.File("sim.ready");
    ASSERT_TRUE(sim.Start({"python3", tolva_test::BinaryPath("tolva-sim-ne-qx"), "--scenario",
                           dir.File("scenario.json"), "--ready", ready, "--log", simLog},
                          {}, dir.File("sim.out")));
    for (int i = 0; i < 500 && !tolva_test::FileExists(ready); ++i) std::this_thread::sleep_for(20ms);
    simReady = tolva_test::ReadFile(ready);
    ASSERT_FALSE(simReady.empty()) << tolva_test::ReadFile(dir.File("sim.out"));

    // The process's tables.
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
    ASSERT_EQ(0, nemgr::Load());
    for (const auto& g : {std::make_pair(kGne, std::string("9-1")), std::make_pair(kGne2, std::string("10-1"))}) {
      NemgrGne gne;
      gne.gneId = g.first;
      gne.address = g.first == kGne ? "127.0.9.1" : "127.0.10.1";
      gne.port = tolva_test::JsonNumber(simReady, g.second);
      gne.commuProtType = 1;
      gne.recycleTest = true;
      ASSERT_EQ(0, nemgr::AddGne(gne));
    }
    for (uint32_t id : {kGne, kNe, kNotLoggedIn, kQx4Ne, kGne2, kNe2}) {
      NemgrNe ne;
      ne.neId = id;
      ne.tid = "NE-" + std::to_string(id);
      ne.logicId = 100 + (id & 0xFF) + (id >> 16 == 9 ? 0 : 10);
      ne.devType = 61;
      ne.protocolType = 3;
      ne.version = id == kQx4Ne ? 0x04010000 : 0x05240000;
      ne.gneId = id >> 16 == 9 ? kGne : kGne2;
      ne.login = id != kNotLoggedIn;
      ASSERT_EQ(0, nemgr::AddNe(ne));
    }
  }
  void TearDown() override {
    if (clientUp) ZetoAppMgr::Destroy();
    if (proc.Running()) {
      proc.Signal(SIGTERM);
      EXPECT_EQ(0, proc.Wait(20000)) << tolva_test::ReadFile(procOut);
    }
    sim.Kill();
  }

  void StartProcess() {
    const std::string ready = dir.File("nemgr.ready");
    procOut = dir.File("nemgr.out");
    ASSERT_TRUE(proc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "nemgr", "nemgrboot", "--proc", "4025"},
                           {"APP_CONF_FILE=" + deploy, "APP_ROOT=" + dir.Path(), "_APP_LOG_DIR=" + dir.Path() + "/log",
                            "NEMGR_READY=" + ready, "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                           procOut));
    for (int i = 0; i < 600 && !tolva_test::FileExists(ready) && proc.Running(); ++i) std::this_thread::sleep_for(25ms);
    ASSERT_TRUE(tolva_test::FileExists(ready)) << tolva_test::ReadFile(procOut);
  }

  // Waits until the simulator's log holds `what` `n` times.
  bool WaitLog(const std::string& what, size_t n = 1) {
    for (int i = 0; i < 1000; ++i) {
      if (Count(tolva_test::ReadFile(simLog), what) >= n) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  std::string Control(const std::string& line) {
    return tolva_test::ControlLine(tolva_test::JsonNumber(simReady, "control"), line);
  }

  // An answer as tolva-call (and SendAsServer) prints it, read into its
  // fields.
  static Answer Read(const std::string& out) {
    Answer a;
    a.out = out;
    Json::Value v;
    std::istringstream in(a.out.substr(std::min(a.out.size(), a.out.find('{'))));
    Json::CharReaderBuilder b;
    std::string errs;
    if (!Json::parseFromStream(b, in, &v, &errs)) return a;
    a.result = v["answer"].get("result", -1).asInt64();
    a.neResult = v["answer"].get("neResult", -1).asInt64();
    a.data = v["answer"].get("data", "").asString();
    return a;
  }
  // A command sent by this process, a server process of the install (the
  // NE manager takes its commands from those only).
  Answer Call(unsigned long code, const std::string& reqClass, const std::string& json, const std::string& rspClass) {
    JoinTransport();
    return Read(nemgr_test::SendAsServer(4025, code, reqClass, json, rspClass, 40));
  }
  // A command sent by an operator with tolva-call and a user token.
  Answer OperatorCall(unsigned long code, const std::string& reqClass, const std::string& json,
                      const std::string& rspClass) {
    return Read(nemgr_test::OperatorCall(deploy, dir.Path(), code, reqClass, json, rspClass));
  }
  Answer Command(uint32_t ne, unsigned code, const std::string& params) {
    return Call(4025110, "nemgr_qx::AsnQxCommandReq",
                "{\"neID\": " + std::to_string(ne) + ", \"code\": " + std::to_string(code) + ", \"params\": \"" +
                    params + "\"}",
                "nemgr_qx::AsnQxCommandRsp");
  }

  // This test process as a client of the NE manager, hearing reports on
  // task manager kClientTm.
  // This process on the transport (once per test).
  void JoinTransport() {
    if (clientUp) return;
    ASSERT_TRUE(InitProcessEnv(kClient, nullptr, false, 0, nullptr, true));
    clientUp = true;
  }

  void StartClient() {
    JoinTransport();
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), kClientTm, 2);
    ASSERT_NE(0, mgr->InitEnv());
    app->TMInsertTaskMgr(mgr, true);
    ZetoTaskCreator::Instance()->RegisterCmd(
        {kClientTm, 4025112, &CreateZetoGnlTask, &MakeReport, nullptr, 0, &OnReport});
  }
  long long Subscribe(const std::vector<int>& qx5, const std::vector<int>& qx4, int tm = kClientTm) {
    nemgr_qx::AsnQxSubscribeReq req;
    for (int c : qx5) *req.qx5Codes.Append() = c;
    for (int k : qx4) *req.qx4Keys.Append() = k;
    req.taskMgr = tm;
    nemgr_qx::AsnQxResult rsp;
    const int rc = CAsnPhyCmd::Exec(4025111, req, rsp, CProcID(4025, 0), 30, 1, 0);
    return rc != 0 ? -1 : rsp.result.Value();
  }

  tolva_test::TempDir dir;
  tolva_test::NatsServer nats{dir.Path()};
  bool clientUp = false;
  tolva_test::ChildProcess sim, proc;
  std::string deploy, simLog, simReady, procOut;
};

TEST_F(NemgrQx, CommandsReachTheirNesThroughTheSimulatedGne) {
  StartProcess();
  // Both GNEs were dialled and their NMIDs applied.
  ASSERT_TRUE(WaitLog("\"event\": \"nmid\", \"gne\": \"9-1\"")) << tolva_test::ReadFile(simLog);
  ASSERT_TRUE(WaitLog("\"event\": \"nmid\", \"gne\": \"10-1\"")) << tolva_test::ReadFile(simLog);

  // An answer in two parts comes back joined; the NE's result word and
  // data of another command.
  Answer a = Command(kNe, 0x6301, "7071");
  EXPECT_EQ(0, a.result) << a.out;
  EXPECT_EQ(0, a.neResult);
  EXPECT_EQ("6f6b6f6b", a.data);
  a = Command(kNe, 0x6302, "");
  EXPECT_EQ(0, a.result) << a.out;
  EXPECT_EQ(4660, a.neResult);
  EXPECT_EQ("0102", a.data);
  // An operator's tolva-call carries the token of a user of the install who
  // holds no right of the NE manager's commands: refused.
  const Answer byOperator =
      OperatorCall(4025110, "nemgr_qx::AsnQxCommandReq",
                   "{\"neID\": " + std::to_string(kNe) + ", \"code\": 25346, \"params\": \"\"}",
                   "nemgr_qx::AsnQxCommandRsp");
  EXPECT_EQ(nemgr::ERR_NOT_FROM_SERVER, byOperator.result) << byOperator.out;
  // The simulator decoded the command with its parameters.
  const std::string log = tolva_test::ReadFile(simLog);
  EXPECT_TRUE(
      LineWith(log, {"\"code\": 25345, \"event\": \"command\", \"gne\": \"9-1\", \"ne\": " + std::to_string(kNe) + ",",
                     "\"params\": \"7071\""}))
      << log;

  // A Qx4 NE: the code is the command key, the parameters its command list;
  // the answered records come back the same way.
  a = Command(kQx4Ne, 0x1234, "0102026162");
  EXPECT_EQ(0, a.result) << a.out;
  EXPECT_EQ(0x1000, a.neResult);
  EXPECT_EQ("01021000026f6b", a.data);
  EXPECT_TRUE(
      LineWith(tolva_test::ReadFile(simLog), {"\"commands\": [{\"code\": 258, \"data\": \"6162\"}]", "\"key\": 4660"}));
  EXPECT_EQ(nemgr::ERR_BAD_REQUEST, Command(kQx4Ne, 0x1234, "010205").result);

  // Refusals with their codes: an NE not logged in, a GNE whose NMID was
  // refused, bad parameters, an NE the table does not hold.
  EXPECT_EQ(0x9106, Command(kNotLoggedIn, 0x6301, "").result);
  EXPECT_EQ(0x41018010, Command(kNe2, 0x6301, "").result);
  // Refusal 3 is applied again while a command waits, and again at most 60
  // times once none does: the applications come to an end.
  const std::string refused = "\"event\": \"nmid\", \"gne\": \"10-1\"";
  size_t before = 0, now = Count(tolva_test::ReadFile(simLog), refused);
  for (int i = 0; i < 100 && now != before; ++i) {
    before = now;
    std::this_thread::sleep_for(100ms);
    now = Count(tolva_test::ReadFile(simLog), refused);
  }
  EXPECT_EQ(before, now);
  EXPECT_EQ(nemgr::ERR_BAD_REQUEST, Command(kNe, 0x6301, "7g").result);
  EXPECT_EQ(nemgr::ERR_BAD_REQUEST, Command(kNe, 0x10000, "").result);
  EXPECT_EQ(nemgr::ERR_NO_SUCH_NE, Command(0x00090009, 0x6301, "").result);

  // The GNE drops: the process dials it again, applies the NMIDs again and
  // the NEs are served.
  EXPECT_NE(std::string::npos, Control(R"({"op": "drop", "gne": "9-1"})").find("\"ok\": true"));
  ASSERT_TRUE(WaitLog("\"event\": \"nmid\", \"gne\": \"9-1\"", 2)) << tolva_test::ReadFile(simLog);
  a = Command(kNe, 0x6302, "");
  EXPECT_EQ(0, a.result) << a.out;
  EXPECT_EQ(4660, a.neResult);

  // An NE added to the table is registered at once behind its connected
  // GNE: its command passes the GNE, connection and NMID checks and stops
  // at the login check (it is not logged in yet).
  constexpr uint32_t kAdded = 0x00090005;
  EXPECT_EQ(0, Call(4025101, "nemgr_admin::AsnAddNeReq",
                    "{\"neID\": " + std::to_string(kAdded) +
                        ", \"tid\": \"NE-added\", \"devType\": 61, \"logicID\": 0, \"protocolType\": 3, "
                        "\"gneID\": " +
                        std::to_string(kGne) + "}",
                    "nemgr_admin::AsnNemgrResult")
                   .result);
  EXPECT_EQ(0x9106, Command(kAdded, 0x1234, "").result);

  // A deleted NE leaves the link layer: its commands are refused.
  EXPECT_EQ(0, Call(4025102, "nemgr_admin::AsnDeleteNeReq", "{\"neID\": " + std::to_string(kNe) + "}",
                    "nemgr_admin::AsnNemgrResult")
                   .result);
  EXPECT_EQ(nemgr::ERR_NO_SUCH_NE, Command(kNe, 0x6302, "").result);
}

TEST_F(NemgrQx, ReportsReachSubscribersAndALoginSetsTheState) {
  StartProcess();
  ASSERT_TRUE(WaitLog("\"event\": \"nmid\", \"gne\": \"9-1\"")) << tolva_test::ReadFile(simLog);
  StartClient();
  EXPECT_EQ(nemgr::ERR_BAD_REQUEST, Subscribe({0x6301}, {}));  // no report code
  ASSERT_EQ(0, Subscribe({0x4005, 0x6F56}, {0x0FFF}));

  const std::string ne = std::to_string(kNe) + "/102";
  EXPECT_NE(std::string::npos,
            Control(R"({"op": "report", "gne": "9-1", "ne": "9-2", "codes": ["0x4006"], "data": "00"})").find("true"));
  EXPECT_NE(
      std::string::npos,
      Control(R"({"op": "report", "gne": "9-1", "ne": "9-2", "codes": ["0x4005"], "data": "6162"})").find("true"));
  ASSERT_TRUE(WaitHeard(1));
  // A batch: its commands under their own codes.
  EXPECT_NE(std::string::npos,
            Control(R"({"op": "report", "gne": "9-1", "ne": "9-2", "codes": ["0x6F56", "0x4010"], "data": "63"})")
                .find("true"));
  ASSERT_TRUE(WaitHeard(3)) << ::testing::PrintToString(Heard());
  // The unsubscribed code came first and was not forwarded (the client's
  // task threads may take the others in any order).
  std::vector<std::string> heard = Heard();
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ((std::vector<std::string>{ne + ":0:16389:6162", ne + ":0:16400:63", ne + ":0:28502:63"}), heard);

  // No more subscriptions: nothing is forwarded.
  ASSERT_EQ(0, Subscribe({}, {}));
  Control(R"({"op": "report", "gne": "9-1", "ne": "9-2", "codes": ["0x4005"], "data": "64"})");
  ASSERT_TRUE(WaitLog("\"op\": \"report\"", 4));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(3u, Heard().size());

  // An NE not logged in: its commands are refused until a login answered
  // with success; the login's parameters stay out of the logs.
  EXPECT_EQ(0x9106, Command(kNotLoggedIn, 0x6302, "").result);
  const Answer login = Command(kNotLoggedIn, 0x6101, "726f6f743a73337372337421");
  EXPECT_EQ(0, login.result) << login.out;
  EXPECT_EQ(0, login.neResult);
  const Answer a = Command(kNotLoggedIn, 0x6302, "");
  EXPECT_EQ(0, a.result) << a.out;
  EXPECT_EQ(4660, a.neResult);
  EXPECT_NE(std::string::npos, tolva_test::ReadFile(simLog).find("\"params\": \"726f6f743a73337372337421\""));
  std::string logs;
  ReadAll(dir.Path() + "/log", logs);
  logs += tolva_test::ReadFile(procOut);
  EXPECT_NE(std::string::npos, logs.find("logged in")) << logs;
  EXPECT_EQ(std::string::npos, logs.find("726f6f743a73337372337421"));
  EXPECT_EQ(std::string::npos, logs.find("s33r3t!"));
}

// A GNE that falls silent is lost after its unanswered recycle tests,
// dialled again, its NMID applied again, and its NEs are served once it
// speaks.
TEST_F(NemgrQx, ASilentGneIsRecycledAndServedAgain) {
  StartProcess();
  ASSERT_TRUE(WaitLog("\"event\": \"nmid\", \"gne\": \"9-1\"")) << tolva_test::ReadFile(simLog);
  ASSERT_TRUE(WaitLog("\"event\": \"recycle\", \"gne\": \"9-1\"")) << tolva_test::ReadFile(simLog);
  EXPECT_EQ(0, Command(kNe, 0x6302, "").result);
  EXPECT_NE(std::string::npos, Control(R"({"op": "silence", "gne": "9-1", "on": true})").find("true"));
  // Lost in the sixth second, dialled again after two more.
  const std::string connected = "{\"event\": \"connected\", \"gne\": \"9-1\"}";
  bool redialled = false;
  for (int i = 0; i < 200 && !redialled; ++i) {
    redialled = Count(tolva_test::ReadFile(simLog), connected) >= 2;
    if (!redialled) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(redialled) << tolva_test::ReadFile(simLog);
  EXPECT_NE(std::string::npos, Control(R"({"op": "silence", "gne": "9-1", "on": false})").find("true"));
  Answer a;
  for (int i = 0; i < 50; ++i) {
    a = Command(kNe, 0x6302, "");
    if (a.result == 0) break;
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(0, a.result) << a.out;
  EXPECT_EQ(4660, a.neResult);
  EXPECT_GE(Count(tolva_test::ReadFile(simLog), "\"event\": \"nmid\", \"gne\": \"9-1\""), 2u);
}

}  // namespace
