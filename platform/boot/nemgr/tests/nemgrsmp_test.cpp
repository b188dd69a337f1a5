// The NE-manager process as the SMP process (4025 with bEnableSMP): its GNEs
// of protocol type 11 are reached through one connection to the SMP NE
// simulator. The process adds and connects them there, registers their NEs
// and sends the Qx and TL1 commands of a server process of the install (this
// test process) wrapped in SMP frames; the NEs' answers come back unwrapped.
// An operator's tolva-call, with a user token, is refused. The GNE states
// the peer reports refuse the Qx sends while 2 or 3; an NE report reaches a
// subscribed process. A lost SMP link and a GNE lost by its recycle test go
// through the disconnect and connect callbacks, and the NEs are served
// again afterwards.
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
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "CAsnCmd.h"
#include "DbTestEnv.h"
#include "NeSim.h"
#include "NemgrCallTest.h"
#include "NemgrModule.h"
#include "NemgrQx.h"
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

constexpr uint32_t kGne = 0x00090001, kNe = 0x00090002, kTl1Ne = 0x00090003, kGne2 = 0x000A0001, kNe2 = 0x000A0002;
constexpr uint32_t kPlqpNe = 0x00090006, kMmlNe = 0x00090007;
constexpr long long kNoConnection = 0x10000010;
constexpr uint16_t kClient = 9412;
constexpr uint8_t kClientTm = 7;

nemgr_test::Reports& g_heard = nemgr_test::QxReports();

using nemgr_test::Answer;
using nemgr_test::LinesWith;

bool Eventually(const std::function<bool()>& f, int seconds = 20) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return f();
}

class NemgrSmp : public nemgr_test::ServerCallTest {
 protected:
  NemgrSmp() : ServerCallTest(kClient) {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WriteDeploy());
    ASSERT_NO_FATAL_FAILURE(WriteFrameConf());
    std::ofstream(dir.Path() + "/etc/conf/ems.cfg") << "bEnableSMP = 1\n";
    // Recycle tests every second: a GNE silent for five is lost in the sixth.
    std::ofstream(dir.Path() + "/etc/conf/nemgr.cfg") << "nNmRecycleTestTimeInterval = 1\n";

    ASSERT_NO_FATAL_FAILURE(StartSim("tolva-sim-ne-smp", R"({"gnes": {"9-1": 0, "10-1": 0}})"));

    // Two GNEs behind the peer; behind the first a Qx5 NE and a TL1 NE.
    ASSERT_NO_FATAL_FAILURE(OpenTables());
    for (uint32_t id : {kGne, kGne2}) {
      NemgrGne gne = GneRow(id, "127.0.0.1", tolva_test::JsonNumber(simReady, "smp"), 11);
      gne.recycleTest = true;
      ASSERT_EQ(0, nemgr::AddGne(gne));
    }
    for (uint32_t id : {kGne, kNe, kTl1Ne, kPlqpNe, kMmlNe, kGne2, kNe2}) {
      NemgrNe ne;
      ne.neId = id;
      ne.tid = "NE-" + std::to_string(id);
      ne.logicId = 100 + (id & 0xFF) + (id >> 16 == 9 ? 0 : 10);
      ne.devType = 61;
      ne.protocolType = id == kTl1Ne ? 10 : id == kMmlNe ? 5 : 3;
      // PLQP NEs are those of major version 6.
      ne.version = id == kPlqpNe ? 0x06010000 : 0x05240000;
      ne.gneId = id >> 16 == 9 ? kGne : kGne2;
      ne.login = true;
      ASSERT_EQ(0, nemgr::AddNe(ne));
    }
  }
  // Control commands of a code for a GNE the peer received.
  size_t PeerGot(int cmd, uint32_t gne) {
    return LinesWith(tolva_test::ReadFile(simLog),
                     {"\"cmd\": " + std::to_string(cmd) + ",", "\"text\": \"gne=" + std::to_string(gne) + ";\""});
  }
  bool WaitPeerGot(int cmd, uint32_t gne, size_t n) {
    return Eventually([&] { return PeerGot(cmd, gne) >= n; });
  }

  Answer Qx(uint32_t ne, unsigned code, const std::string& params = "") {
    return Call(4025110, "nemgr_qx::AsnQxCommandReq",
                "{\"neID\": " + std::to_string(ne) + ", \"code\": " + std::to_string(code) + ", \"params\": \"" +
                    params + "\"}",
                "nemgr_qx::AsnQxCommandRsp");
  }
  Answer Tl1(uint32_t ne, const std::string& command) {
    return Call(
        4025120, "nemgr_tl1::AsnTl1CommandReq",
        "{\"neID\": " + std::to_string(ne) + ", \"command\": \"" + command + "\", \"aid\": \"\", \"params\": \"\"}",
        "nemgr_tl1::AsnTl1CommandRsp");
  }
  Answer Plqp(uint32_t ne) {
    Answer a = Call(4025113, "nemgr_plqp::AsnPlqpCommandReq",
                    "{\"neID\": " + std::to_string(ne) + ", \"code\": 4660, \"data\": \"0102\", \"login\": 0}",
                    "nemgr_plqp::AsnPlqpCommandRsp");
    return a;
  }
  // Sends the Qx command until the answer's result is `result`.
  bool QxUntil(uint32_t ne, long long result, Answer* last = nullptr) {
    Answer a;
    const bool ok = Eventually(
        [&] {
          a = Qx(ne, 0x6301, "7071");
          return a.result == result;
        },
        30);
    if (last != nullptr) *last = a;
    return ok;
  }

  void StartClient() { HearReports(kClientTm, 4025112, &nemgr_test::MakeQxReport, &nemgr_test::OnQxReport); }
};

TEST_F(NemgrSmp, CommandsStatesAndReportsThroughThePeer) {
  StartProcess();
  // Both GNEs were added to the peer and connected there.
  for (uint32_t gne : {kGne, kGne2}) {
    ASSERT_TRUE(WaitPeerGot(5, gne, 1)) << tolva_test::ReadFile(simLog);
    ASSERT_TRUE(WaitPeerGot(1, gne, 1)) << tolva_test::ReadFile(simLog);
  }
  // A Qx5 command leaves wrapped in a frame 3 of protocol 3 (after the
  // NMID application) and the NE's answer comes back.
  Answer a;
  ASSERT_TRUE(QxUntil(kNe, 0, &a)) << a.out << Logs();
  EXPECT_EQ(0, a.neResult);
  EXPECT_EQ("6f6b", a.data);
  const std::string log = tolva_test::ReadFile(simLog);
  EXPECT_GE(LinesWith(log, {"\"cmd\": 3,", "\"dst\": " + std::to_string(kNe) + ",", "\"protocol\": 3"}), 1u) << log;
  EXPECT_EQ(1u, LinesWith(log, {"\"code\": 25345", "\"event\": \"qx5\"", "\"ne\": " + std::to_string(kNe) + ","}));
  ASSERT_TRUE(QxUntil(kNe2, 0, &a)) << a.out;

  // A TL1 command to the TL1 NE behind the same GNE: a frame 3 of protocol
  // 10, answered COMPLD.
  a = Tl1(kTl1Ne, "RTRV-EQPT");
  EXPECT_EQ(0, a.result) << a.out << Logs();
  EXPECT_EQ(0, a.complete);
  EXPECT_GE(LinesWith(tolva_test::ReadFile(simLog), {"\"cmd\": 3,", "\"protocol\": 10"}), 1u);

  // The same from an operator's tolva-call, with a user token of the
  // install: refused, the NE manager's commands are for server processes.
  const Answer byOperator = OperatorCall(
      4025120, "nemgr_tl1::AsnTl1CommandReq",
      "{\"neID\": " + std::to_string(kTl1Ne) + ", \"command\": \"RTRV-EQPT\", \"aid\": \"\", \"params\": \"\"}",
      "nemgr_tl1::AsnTl1CommandRsp");
  EXPECT_EQ(nemgr::ERR_NOT_FROM_SERVER, byOperator.result) << byOperator.out;

  // A PLQP command (frames 3 and 4 of protocol 4; the peer echoes it) and
  // an NE MML command text (protocol 5, answered "ACK:" and the text).
  a = Plqp(kPlqpNe);
  EXPECT_EQ(0, a.result) << a.out << Logs();
  EXPECT_EQ("0102", a.data);
  EXPECT_GE(LinesWith(tolva_test::ReadFile(simLog), {"\"cmd\": 3,", "\"protocol\": 4"}), 1u);
  a = Call(4025114, "nemgr_mml::AsnMmlCommandReq", "{\"neID\": " + std::to_string(kMmlNe) + ", \"text\": \"ls-ne:\"}",
           "nemgr_mml::AsnMmlCommandRsp");
  EXPECT_EQ(0, a.result) << a.out << Logs();
  EXPECT_NE(std::string::npos, a.out.find("ACK:ls-ne:")) << a.out;

  // The peer reports GNE 9-1 in state 2, then 3: its NEs refuse Qx and PLQP
  // sends, the other GNE's NEs are served; state 1 serves them again.
  for (const char* state : {"2", "3"}) {
    Control(std::string(R"({"op": "report", "cmd": 9, "text": "gne=589825,state=)") + state + ";\"}");
    EXPECT_TRUE(QxUntil(kNe, kNoConnection, &a)) << state << " " << a.out;
    EXPECT_EQ(kNoConnection, Plqp(kPlqpNe).result);
    EXPECT_EQ(0, Qx(kNe2, 0x6301).result);
  }
  Control(R"({"op": "report", "cmd": 9, "text": "gne=589825,state=1;"})");
  EXPECT_TRUE(QxUntil(kNe, 0, &a)) << a.out;
  EXPECT_NE(std::string::npos, Logs().find("SMP GNE 0x90001: state 3 (was 2)"));

  // An NE added behind the connected GNE is registered at once: its command
  // passes the GNE, connection and NMID checks and stops at the login check
  // (it is not logged in yet).
  constexpr uint32_t kAdded = 0x00090005;
  EXPECT_EQ(0, AddNe(kAdded, "NE-added", kGne).result);
  EXPECT_EQ(0x9106, Qx(kAdded, 0x6302).result);

  // A GNE added to the table while the process runs is added to the peer
  // and connected; an NE added behind it is registered. Deleted again, the
  // peer disconnects and deletes it and its NE is forgotten.
  constexpr uint32_t kGne3 = 0x000B0001, kNe3 = 0x000B0002;
  EXPECT_EQ(0,
            Call(4025104, "nemgr_admin::AsnAddGneReq",
                 "{\"groupID\": 0, \"gneID\": " + std::to_string(kGne3) + ", \"address\": \"127.0.0.1\", \"port\": " +
                     std::to_string(tolva_test::JsonNumber(simReady, "smp")) + ", \"commuProtType\": 11}",
                 "nemgr_admin::AsnNemgrResult")
                .result);
  ASSERT_TRUE(WaitPeerGot(1, kGne3, 1)) << tolva_test::ReadFile(simLog) << Logs();
  EXPECT_EQ(1u, PeerGot(5, kGne3));
  EXPECT_EQ(0, AddNe(kNe3, "NE-3", kGne3).result);
  EXPECT_EQ(0x9106, Qx(kNe3, 0x6302).result);
  EXPECT_EQ(0, Call(4025105, "nemgr_admin::AsnDeleteGneReq",
                    "{\"groupID\": 0, \"gneID\": " + std::to_string(kGne3) + "}", "nemgr_admin::AsnNemgrResult")
                   .result);
  ASSERT_TRUE(WaitPeerGot(6, kGne3, 1)) << tolva_test::ReadFile(simLog) << Logs();
  EXPECT_EQ(1u, PeerGot(2, kGne3));
  EXPECT_EQ(kNoConnection, Qx(kNe3, 0x6302).result);

  // An NE report in a frame 4 reaches the subscribed process.
  StartClient();
  nemgr_qx::AsnQxSubscribeReq req;
  *req.qx5Codes.Append() = 0x4005;
  req.taskMgr = kClientTm;
  nemgr_qx::AsnQxResult rsp;
  ASSERT_EQ(0, CAsnPhyCmd::Exec(4025111, req, rsp, CProcID(4025, 0), 30, 1, 0));
  ASSERT_EQ(0, rsp.result.Value());
  // Its destination may be 0 or its own GNE; one naming another GNE is
  // dropped.
  for (const char* dst : {"10-1", "0", "9-1"})
    EXPECT_NE(std::string::npos,
              Control(std::string(R"({"op": "qx5-report", "gne": "9-1", "ne": "9-2", "code": "0x4005", )") +
                      R"("data": "6162", "dst": ")" + dst + "\"}")
                  .find("true"));
  ASSERT_TRUE(g_heard.Wait(2)) << tolva_test::ReadFile(simLog) << Logs();
  std::this_thread::sleep_for(300ms);
  const std::string report = std::to_string(kNe) + "/102:0:16389:6162";
  EXPECT_EQ((std::vector<std::string>{report, report}), g_heard.All());
}

TEST_F(NemgrSmp, LostLinksGoThroughTheCallbacks) {
  StartProcess();
  ASSERT_TRUE(WaitPeerGot(1, kGne, 1)) << tolva_test::ReadFile(simLog);
  Answer a;
  ASSERT_TRUE(QxUntil(kNe, 0, &a)) << a.out << Logs();

  // The SMP link drops: every GNE goes through the disconnect callback (its
  // NEs forgotten), and once the link is dialled again through the connect
  // callback: added and connected again, its NEs served.
  EXPECT_NE(std::string::npos, Control(R"({"op": "drop"})").find("true"));
  for (uint32_t gne : {kGne, kGne2}) ASSERT_TRUE(WaitPeerGot(1, gne, 2)) << tolva_test::ReadFile(simLog);
  EXPECT_EQ(2u, PeerGot(5, kGne));
  const std::string logs = Logs();
  EXPECT_NE(std::string::npos, logs.find("SMP GNE 0x90001 disconnected")) << logs;
  EXPECT_NE(std::string::npos, logs.find("SMP GNE 0xa0001 disconnected"));
  EXPECT_EQ(2u, LinesWith(logs, {"SMP GNE 0x90001 connected: 3 Qx and 1 TL1 NEs registered behind it"}));
  EXPECT_TRUE(QxUntil(kNe, 0, &a)) << a.out;
  EXPECT_EQ(0, Tl1(kTl1Ne, "RTRV-EQPT").complete);
  // The lost link's disconnections are not told to the next link: they
  // would drop GNEs connected there.
  for (uint32_t gne : {kGne, kGne2}) EXPECT_EQ(0u, PeerGot(2, gne)) << gne << tolva_test::ReadFile(simLog);

  // GNE 9-1 falls silent behind the peer: the recycle test loses it, the
  // peer is asked to disconnect it and to connect it again; the other GNE
  // stays served. Once it speaks again its NEs are served.
  // A GNE is lost only once it was heard since it was registered: one
  // recycle test answered first.
  const std::vector<std::string> recycle = {"\"cmd\": 3,", "\"dst\": 589825,", "\"length\": 16,"};
  const size_t tests = LinesWith(tolva_test::ReadFile(simLog), recycle);
  ASSERT_TRUE(Eventually([&] { return LinesWith(tolva_test::ReadFile(simLog), recycle) > tests; }));
  std::this_thread::sleep_for(200ms);
  EXPECT_NE(std::string::npos, Control(R"({"op": "silence", "gne": "9-1", "on": true})").find("true"));
  ASSERT_TRUE(WaitPeerGot(2, kGne, 1)) << tolva_test::ReadFile(simLog) << Logs();
  ASSERT_TRUE(WaitPeerGot(1, kGne, 3)) << tolva_test::ReadFile(simLog);
  EXPECT_EQ(0u, PeerGot(2, kGne2)) << tolva_test::ReadFile(simLog) << Logs();
  EXPECT_EQ(0, Qx(kNe2, 0x6301).result);
  EXPECT_NE(std::string::npos, Control(R"({"op": "silence", "gne": "9-1", "on": false})").find("true"));
  EXPECT_TRUE(QxUntil(kNe, 0, &a)) << a.out << Logs();
}

}  // namespace
