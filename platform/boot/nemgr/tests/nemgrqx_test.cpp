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
#include "NemgrCallTest.h"
#include "NemgrModule.h"
#include "NemgrQxReports.h"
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

nemgr_test::Reports& g_heard = nemgr_test::QxReports();

bool WaitHeard(size_t n) { return g_heard.Wait(n); }
std::vector<std::string> Heard() { return g_heard.All(); }

using nemgr_test::Answer;
using nemgr_test::Count;

// Whether a line of the text holds every part.
bool LineWith(const std::string& text, const std::vector<std::string>& parts) {
  return nemgr_test::LinesWith(text, parts) > 0;
}

class NemgrQx : public nemgr_test::ServerCallTest {
 protected:
  NemgrQx() : ServerCallTest(kClient) {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WriteDeploy());
    ASSERT_NO_FATAL_FAILURE(WriteFrameConf());
    std::ofstream(dir.Path() + "/etc/conf/ems.cfg") << "nQxDataCompressLimitLen = 4\n";
    // Recycle tests every second: a GNE silent for five is lost in the sixth.
    std::ofstream(dir.Path() + "/etc/conf/nemgr.cfg") << "nNmRecycleTestTimeInterval = 1\n";

    // The simulator: GNE 9-1 with two NEs behind it, GNE 10-1 refusing
    // the NMID, and GNE 9-1 a second time at another address (named by its
    // number) with NE 9-5 behind it.
    ASSERT_NO_FATAL_FAILURE(StartSim(
        "tolva-sim-ne-qx",
        R"({"gnes": [{"id": "9-1", "address": "127.0.9.1", "port": 0, "nmid": "accept", "nes": ["9-2", "9-3", "9-4"],
                         "answers": {"0x6301": {"result": 0, "data": "6f6b", "parts": 2},
                                     "0x6302": {"result": 4660, "data": "0102"}},
                         "qx4": {"0x1234": {"result": 4096,
                                            "records": [{"code": "0x0102", "result": 4096, "data": "6f6b"}]}}},
                        {"id": "10-1", "address": "127.0.10.1", "port": 0, "nmid": "refuse3", "nes": ["10-2"]},
                        {"id": 589825, "address": "127.0.19.1", "port": 0, "nmid": "accept", "nes": ["9-5"],
                         "answers": {"0x6302": {"result": 17, "data": "0909"}}}]})"));

    // The process's tables.
    ASSERT_NO_FATAL_FAILURE(OpenTables());
    for (const auto& g : {std::make_pair(kGne, std::string("9-1")), std::make_pair(kGne2, std::string("10-1"))}) {
      NemgrGne gne =
          GneRow(g.first, g.first == kGne ? "127.0.9.1" : "127.0.10.1", tolva_test::JsonNumber(simReady, g.second), 1);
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
  Answer Command(uint32_t ne, unsigned code, const std::string& params) {
    return Call(4025110, "nemgr_qx::AsnQxCommandReq",
                "{\"neID\": " + std::to_string(ne) + ", \"code\": " + std::to_string(code) + ", \"params\": \"" +
                    params + "\"}",
                "nemgr_qx::AsnQxCommandRsp");
  }

  // This test process as a client of the NE manager, hearing reports on
  // task manager kClientTm.
  void StartClient() { HearReports(kClientTm, 4025112, &nemgr_test::MakeQxReport, &nemgr_test::OnQxReport); }
  long long Subscribe(const std::vector<int>& qx5, const std::vector<int>& qx4, int tm = kClientTm) {
    nemgr_qx::AsnQxSubscribeReq req;
    for (int c : qx5) *req.qx5Codes.Append() = c;
    for (int k : qx4) *req.qx4Keys.Append() = k;
    req.taskMgr = tm;
    nemgr_qx::AsnQxResult rsp;
    const int rc = CAsnPhyCmd::Exec(4025111, req, rsp, CProcID(4025, 0), 30, 1, 0);
    return rc != 0 ? -1 : rsp.result.Value();
  }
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
  EXPECT_EQ(0, AddNe(kAdded, "NE-added", kGne).result);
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

// GNE 9-1 has a row in group 0 and another in group 1 (the simulator's second
// 9-1, at its own address, which alone knows NE 9-5). NEs are registered and
// sent to through group 0's connection whatever group their row names: the
// command to NE 9-5 reaches the 9-1 of group 0, which does not know it; the
// connection of group 1 carries no command and applies no NMID.
TEST_F(NemgrQx, NesAreReachedThroughTheirGnesConnectionOfGroupZero) {
  constexpr uint32_t kNeOfGroup1 = 0x00090005;
  NemgrGne second = GneRow(kGne, "127.0.19.1", tolva_test::JsonNumber(simReady, "589825"), 1);
  second.groupId = 1;
  second.recycleTest = true;
  ASSERT_EQ(0, nemgr::AddGne(second));
  NemgrNe ne;
  ne.neId = kNeOfGroup1;
  ne.tid = "NE-group-1";
  ne.devType = 61;
  ne.protocolType = 3;
  ne.version = 0x05240000;
  ne.gneId = kGne;
  ne.groupId = 1;
  ne.login = true;
  ASSERT_EQ(0, nemgr::AddNe(ne));
  StartProcess();
  ASSERT_TRUE(WaitLog("\"event\": \"nmid\", \"gne\": \"9-1\"")) << tolva_test::ReadFile(simLog);
  ASSERT_TRUE(WaitLog("\"event\": \"connected\", \"gne\": \"589825\"")) << tolva_test::ReadFile(simLog);

  Answer a = Command(kNe, 0x6302, "");
  EXPECT_EQ(0, a.result) << a.out;
  EXPECT_EQ(4660, a.neResult);
  EXPECT_EQ("0102", a.data);
  a = Command(kNeOfGroup1, 0x6302, "");
  EXPECT_NE(0, a.result) << a.out;
  EXPECT_TRUE(WaitLog("\"event\": \"unknown-ne\", \"gne\": \"9-1\", \"ne\": " + std::to_string(kNeOfGroup1)))
      << tolva_test::ReadFile(simLog);
  const std::string log = tolva_test::ReadFile(simLog);
  EXPECT_EQ(0u, Count(log, "\"event\": \"command\", \"gne\": \"589825\"")) << log;
  EXPECT_EQ(0u, Count(log, "\"event\": \"nmid\", \"gne\": \"589825\"")) << log;
}

}  // namespace
