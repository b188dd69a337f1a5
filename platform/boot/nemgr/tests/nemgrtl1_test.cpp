// The NE-manager process on the TL1 road: over a private NATS server a
// client process gives the NE-manager process TL1 commands for NEs behind
// the GNEs of the TL1 NE simulator; the process has opened its TL1 GNE
// connections from its table, registered the TL1 NEs behind them, sends each
// command as framed TL1 text and answers with what the NE said (log-in,
// multi-part answers, acknowledgements, refusals). Alarms the simulator
// pushes reach the subscribed client; a dropped GNE is dialled again and
// its NEs served again.
#include "NemgrTl1.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>
#include <thread>

#include "CAsnCmd.h"
#include "DbTestEnv.h"
#include "NeSim.h"
#include "NemgrAdmin.h"
#include "NemgrModule.h"
#include "NemgrProcessTest.h"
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

constexpr uint32_t kGne = 0x00090001, kNeA = 0x00090002, kNeB = 0x00090003, kGne2 = 0x000A0001, kNeC = 0x000A0002,
                   kQxNe = 0x00090005, kNeD = 0x00090006, kGne3 = 0x000B0001, kNeE = 0x000B0002;
// The TL1 commands of the NE-manager process and its reports.
constexpr unsigned long kCommandCmd = 4025120, kSubscribeCmd = 4025121, kReportCmd = 4025122;
constexpr uint16_t kClient = 9412;
constexpr uint8_t kClientTm = 7;
const char kPassword[] = "Pw-7d21aa";

nemgr_test::Reports g_heard;

std::string Join(const nemgr_tl1::AsnTl1TextList& list) {
  std::string out;
  for (const AsnOcts& s : list) out += (out.empty() ? "" : "|") + s.str();
  return out;
}
// The lines' texts, or their values by position name.
std::string Join(const nemgr_tl1::AsnTl1LineList& list, bool fields) {
  std::string out;
  for (const nemgr_tl1::AsnTl1Line& l : list)
    out += (out.empty() ? "" : "|") + (fields ? l.fields.str() : l.text.str());
  return out;
}

// What the client heard, with the task manager that heard it.
void OnReport(AsnType* req, AsnType*, ZetoGnlTask* task) {
  auto* r = static_cast<nemgr_tl1::AsnTl1Report*>(req);
  const int tm = task != nullptr ? task->GetTaskMgrID() : -1;
  g_heard.Add(std::to_string(tm) + ">" + std::to_string(r->neID.Value()) + ":" + r->tid.str() + ":" + r->key.str() +
              ":" + r->atag.str() + ":" + Join(r->lines, false) + ":" + Join(r->lines, true));
}
AsnType* MakeReport() { return new nemgr_tl1::AsnTl1Report(); }

bool WaitHeard(size_t n) { return g_heard.Wait(n); }
std::vector<std::string> Heard() { return g_heard.All(); }

struct Answer {
  long long rc = -1, result = -1, complete = -1, ack = -1;
  std::string lines, fields, errors;
};

class NemgrTl1 : public nemgr_test::ProcessTest {
 protected:
  NemgrTl1() : ProcessTest(kClient) {}
  void SetUp() override {
    g_heard.Clear();
    ASSERT_NO_FATAL_FAILURE(WriteDeploy());
    ASSERT_NO_FATAL_FAILURE(WriteFrameConf());

    ASSERT_NO_FATAL_FAILURE(StartSim("tolva-sim-ne-tl1", R"({"gnes": [
        {"id": "9-1", "address": "127.0.9.1", "port": 0,
         "nes": [{"tid": "NE-A", "user": "admin", "password": ")" +
                                                             std::string(kPassword) + R"("}, {"tid": "NE-B"}],
         "answers": {"RTRV-EQPT": {"lines": ["1-1:OK", "1-2:FAIL"], "parts": 2},
                     "ED-EQPT": {"ack": "IP"},
                     "OPR-LPBK": {"ack": "NA"},
                     "DLT-EQPT": {"code": "DENY"}}},
        {"id": "10-1", "address": "127.0.10.1", "port": 0, "nes": [{"tid": "NE-C"}]},
        {"id": "11-1", "address": "127.0.11.1", "port": 0, "nes": [{"tid": "NE-E"}]}]})"));

    // The process's tables: two TL1 GNEs, their NEs, and a Qx NE.
    std::ofstream(dir.Path() + "/etc/conf/ems.cfg") << "nQxDataCompressLimitLen = 8\n" << emsExtra;
    ASSERT_NO_FATAL_FAILURE(OpenTables());
    for (const auto& g : {std::make_pair(kGne, std::string("9-1")), std::make_pair(kGne2, std::string("10-1"))}) {
      ASSERT_EQ(0, nemgr::AddGne(GneRow(g.first, g.first == kGne ? "127.0.9.1" : "127.0.10.1",
                                        tolva_test::JsonNumber(simReady, g.second), 10)));
    }
    // NE-E's GNE is not in the table yet.
    const std::pair<uint32_t, const char*> nes[] = {
        {kNeA, "NE-A"}, {kNeB, "NE-B"}, {kNeC, "NE-C"}, {kQxNe, "NE-Q"}, {kNeE, "NE-E"}};
    for (const auto& e : nes) {
      NemgrNe ne;
      ne.neId = e.first;
      ne.tid = e.second;
      ne.logicId = 100 + (e.first & 0xFF);
      ne.devType = 61;
      ne.protocolType = e.first == kQxNe ? 3 : 10;
      ne.version = 0x05000000;
      ne.gneId = e.first >> 16 == 9 ? kGne : e.first >> 16 == 10 ? kGne2 : kGne3;
      ASSERT_EQ(0, nemgr::AddNe(ne));
    }
  }
  // This test process as a client of the NE manager, hearing reports on
  // task manager kClientTm.
  void StartClient() { HearReports(kClientTm, kReportCmd, &MakeReport, &OnReport); }

  int Stat(const std::string& name) {
    const std::string s = Control(R"({"op": "stats"})");
    const size_t at = s.find("\"" + name + "\": ");
    return at == std::string::npos ? 0 : std::atoi(s.c_str() + at + name.size() + 4);
  }

  Answer Command(uint32_t ne, const std::string& command, const std::string& aid = "", const std::string& params = "") {
    nemgr_tl1::AsnTl1CommandReq req;
    req.neID = static_cast<long long>(ne);
    req.command = command;
    req.aid = aid;
    req.params = params;
    nemgr_tl1::AsnTl1CommandRsp rsp;
    Answer a;
    a.rc = CAsnPhyCmd::Exec(kCommandCmd, req, rsp, CProcID(4025, 0), 40, 1, 0);
    if (a.rc != 0) return a;
    a.result = rsp.result.Value();
    a.complete = rsp.complete.Value();
    a.ack = rsp.ack.Value();
    a.lines = Join(rsp.lines, false);
    a.fields = Join(rsp.lines, true);
    a.errors = Join(rsp.errors);
    return a;
  }
  long long Subscribe(const std::vector<std::string>& keys, int tm = kClientTm) {
    nemgr_tl1::AsnTl1SubscribeReq req;
    for (const std::string& k : keys) *req.keys.Append() = k;
    req.taskMgr = tm;
    nemgr_tl1::AsnTl1Result rsp;
    const int rc = CAsnPhyCmd::Exec(kSubscribeCmd, req, rsp, CProcID(4025, 0), 30, 1, 0);
    return rc != 0 ? -1 : rsp.result.Value();
  }
  // Logs in to NE-A once its GNE is connected and the NE registered.
  bool Login() {
    for (int i = 0; i < 200; ++i) {
      const Answer a = Command(kNeA, "ACT-USER", "admin", kPassword);
      if (a.result == 0 && a.complete == 0) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // The NE and GNE tables' commands, as a server of the installation sends them.
  long long AddNe(uint32_t ne, const std::string& tid, uint32_t gne) {
    nemgr_admin::AsnAddNeReq req;
    req.neID = static_cast<long long>(ne);
    req.tid = tid;
    req.devType = 61;
    req.logicID = static_cast<long long>(100 + (ne & 0xFF));
    req.protocolType = 10;
    req.gneID = static_cast<long long>(gne);
    return Admin(nemgr::CMD_ADD_NE, req);
  }
  long long DeleteNe(uint32_t ne) {
    nemgr_admin::AsnDeleteNeReq req;
    req.neID = static_cast<long long>(ne);
    return Admin(nemgr::CMD_DELETE_NE, req);
  }
  long long AddGne(uint32_t gne, const std::string& address, int port) {
    nemgr_admin::AsnAddGneReq req;
    req.groupID = 0;
    req.gneID = static_cast<long long>(gne);
    req.address = address;
    req.port = port;
    req.commuProtType = 10;
    return Admin(nemgr::CMD_ADD_GNE, req);
  }
  long long DeleteGne(uint32_t gne) {
    nemgr_admin::AsnDeleteGneReq req;
    req.groupID = 0;
    req.gneID = static_cast<long long>(gne);
    return Admin(nemgr::CMD_DELETE_GNE, req);
  }
  long long Admin(unsigned long code, AsnType& req) {
    nemgr_admin::AsnNemgrResult rsp;
    const int rc = CAsnPhyCmd::Exec(code, req, rsp, CProcID(4025, 0), 30, 1, 0);
    return rc != 0 ? -1 : rsp.result.Value();
  }
  // The first answer of `ne` to RTRV-EQPT that `done` accepts, within 20 s.
  template <class Done>
  Answer Until(uint32_t ne, Done done) {
    Answer a;
    for (int i = 0; i < 200; ++i) {
      a = Command(ne, "RTRV-EQPT");
      if (done(a)) break;
      std::this_thread::sleep_for(100ms);
    }
    return a;
  }

  std::string emsExtra;
};

TEST_F(NemgrTl1, CommandsAlarmsAndAReconnect) {
  StartProcess();
  StartClient();
  ASSERT_TRUE(Login()) << tolva_test::ReadFile(procOut);

  struct Case {
    uint32_t ne;
    const char* command;
    long long complete, ack;
    const char* lines;
    const char* fields;
  } cases[] = {
      // Two frames (">" then ";") merged; the values by position name.
      {kNeA, "RTRV-EQPT", 0, 5, "1-1:OK|1-2:FAIL|1-1:OK|1-2:FAIL",
       "AID=1-1,STATE=OK|AID=1-2,STATE=FAIL|AID=1-1,STATE=OK|AID=1-2,STATE=FAIL"},
      // "IP" keeps the command waiting for its answer; "NA" completes it.
      {kNeA, "ED-EQPT", 0, 0, nullptr, ""},
      {kNeA, "OPR-LPBK", 6, 2, nullptr, ""},
      {kNeA, "DLT-EQPT", 1, 5, nullptr, ""},
      // Through the other GNE, whose NEs answer without lines.
      {kNeC, "RTRV-EQPT", 0, 5, "", ""},
  };
  for (const Case& c : cases) {
    const Answer a = Command(c.ne, c.command, "1-1");
    SCOPED_TRACE(std::string(c.command) + " to " + std::to_string(c.ne));
    EXPECT_EQ(0, a.rc);
    EXPECT_EQ(0, a.result);
    EXPECT_EQ(c.complete, a.complete);
    EXPECT_EQ(c.ack, a.ack);
    if (c.lines != nullptr) {
      EXPECT_EQ(c.lines, a.lines);
    }
    EXPECT_EQ(c.fields, a.fields);
  }
  // A wrong password is the NE's refusal.
  EXPECT_EQ(1, Command(kNeA, "ACT-USER", "admin", "nope").complete);

  // Refused before anything is sent: no TL1 NE here, a command, AID or
  // parameters that would leave their command.
  const int sent = Stat("commands");
  EXPECT_EQ(nemgr::ERR_NO_SUCH_NE, Command(0x00090009, "RTRV-EQPT").result);
  EXPECT_EQ(nemgr::ERR_NO_SUCH_NE, Command(kQxNe, "RTRV-EQPT").result);
  EXPECT_EQ(nemgr::ERR_BAD_REQUEST, Command(kNeA, "RTRV-EQPT;DLT-EQPT").result);
  EXPECT_EQ(nemgr::ERR_BAD_REQUEST, Command(kNeA, "").result);
  EXPECT_EQ(nemgr::ERR_BAD_REQUEST, Command(kNeA, "RTRV-EQPT", "1-1;").result);
  EXPECT_EQ(nemgr::ERR_BAD_REQUEST, Command(kNeA, "RTRV-EQPT", "", "X=1\r\n;DLT-EQPT:NE-A::1;").result);
  EXPECT_EQ(sent, Stat("commands"));

  // Alarms reach the subscribed client, by key and ATAG, with their values
  // by position name; two-part alarms joined.
  EXPECT_EQ(0, Subscribe({"REPT_ALM"}));
  EXPECT_NE(
      std::string::npos,
      Control(R"({"op": "report", "gne": "9-1", "tid": "NE-A", "count": 2, "parts": 2, "atag": 20})").find("true"));
  ASSERT_TRUE(WaitHeard(2));
  std::vector<std::string> heard = Heard();
  std::sort(heard.begin(), heard.end());
  const std::string a = std::to_string(kNeA), c = std::to_string(kNeC);
  EXPECT_EQ(std::vector<std::string>({"7>" + a +
                                          ":NE-A:REPT_ALM_EQPT:20:1-1-20:CR,LOS,p0|1-1-20:CR,LOS,p1:"
                                          "AID=1-1-20,NTFCNCDE=CR|AID=1-1-20,NTFCNCDE=CR",
                                      "7>" + a +
                                          ":NE-A:REPT_ALM_EQPT:21:1-1-21:CR,LOS,p0|1-1-21:CR,LOS,p1:"
                                          "AID=1-1-21,NTFCNCDE=CR|AID=1-1-21,NTFCNCDE=CR"}),
            heard);
  // Under a subscription to another key the next alarm is not heard (the
  // command's answer behind it on the same connection comes after it); under
  // one to the longer key the alarm through the other GNE is.
  EXPECT_EQ(0, Subscribe({"REPT_PM"}));
  Control(R"({"op": "report", "gne": "9-1", "tid": "NE-A", "count": 1, "atag": 30})");
  EXPECT_EQ(0, Command(kNeA, "RTRV-EQPT").complete);
  EXPECT_EQ(0, Subscribe({"REPT_ALM_EQPT"}));
  Control(R"({"op": "report", "gne": "10-1", "tid": "NE-C", "count": 1, "atag": 40})");
  ASSERT_TRUE(WaitHeard(3));
  std::this_thread::sleep_for(200ms);
  heard = Heard();
  ASSERT_EQ(3u, heard.size()) << ::testing::PrintToString(heard);
  EXPECT_EQ("7>" + c + ":NE-C:REPT_ALM_EQPT:40:1-1-40:CR,LOS,p0:AID=1-1-40,NTFCNCDE=CR", heard[2]);

  // The GNE drops: the process dials it again, registers its NEs again and
  // they are served after a new log-in.
  EXPECT_NE(std::string::npos, Control(R"({"op": "drop", "gne": "9-1"})").find("true"));
  ASSERT_TRUE(Login()) << tolva_test::ReadFile(procOut);
  const Answer again = Command(kNeA, "RTRV-EQPT");
  EXPECT_EQ(0, again.result);
  EXPECT_EQ(0, again.complete);

  // The password reached the NE but no log line of the process.
  proc.Signal(SIGTERM);
  EXPECT_EQ(0, proc.Wait(20000)) << tolva_test::ReadFile(procOut);
  std::string logs = tolva_test::ReadFile(procOut);
  ReadAll(dir.Path() + "/log", logs);
  EXPECT_EQ(std::string::npos, logs.find(kPassword));
  EXPECT_NE(std::string::npos, logs.find("TL1 command ACT-USER to NE")) << logs.substr(0, 4000);
  EXPECT_EQ(std::string::npos, tolva_test::ReadFile(simLog).find(kPassword));
}

// The TL1 road follows the tables while the process runs: an added TL1 NE
// is served at once through its connected GNE, a deleted one leaves the
// adapter (added again behind another GNE it is sent there), an added TL1
// GNE is connected and its NEs served, a deleted one closed.
TEST_F(NemgrTl1, TheRoadFollowsTheTables) {
  StartProcess();
  StartClient();
  // NE-B needs no log-in: once it answers, GNE 9-1 is connected.
  ASSERT_EQ(0, Until(kNeB, [](const Answer& a) { return a.result == 0; }).complete) << tolva_test::ReadFile(procOut);

  EXPECT_EQ(nemgr::ERR_NO_SUCH_NE, Command(kNeD, "RTRV-EQPT").result);
  ASSERT_EQ(0, AddNe(kNeD, "NE-D", kGne));
  // Registered at the addition: the first command goes out and 9-1 (which
  // does not know NE-D) refuses it by name.
  Answer a = Command(kNeD, "RTRV-EQPT");
  EXPECT_EQ(0, a.result);
  EXPECT_EQ(1, a.complete);
  EXPECT_EQ("IITA", a.errors);

  // Deleted, then added behind 10-1: the adapter sends to 10-1 now (which
  // does not know it either, but counts the command).
  ASSERT_EQ(0, DeleteNe(kNeD));
  EXPECT_EQ(nemgr::ERR_NO_SUCH_NE, Command(kNeD, "RTRV-EQPT").result);
  ASSERT_EQ(0, AddNe(kNeD, "NE-D", kGne2));
  std::string simLogBefore = tolva_test::ReadFile(simLog);
  a = Command(kNeD, "RTRV-EQPT");
  EXPECT_EQ(0, a.result);
  EXPECT_EQ(1, a.complete);
  const std::string sent = tolva_test::ReadFile(simLog).substr(simLogBefore.size());
  EXPECT_NE(std::string::npos, sent.find("\"gne\": \"10-1\"")) << sent;
  EXPECT_EQ(std::string::npos, sent.find("\"gne\": \"9-1\"")) << sent;

  // NE-E's GNE is not in the table: no connection to send on.
  EXPECT_EQ(0x10000010, Command(kNeE, "RTRV-EQPT").result);
  EXPECT_EQ(nemgr::ERR_BAD_REQUEST, AddGne(kGne3, "127.0.11.1", 0));
  ASSERT_EQ(0, AddGne(kGne3, "127.0.11.1", tolva_test::JsonNumber(simReady, "11-1")));
  a = Until(kNeE, [](const Answer& x) { return x.result == 0; });
  EXPECT_EQ(0, a.result) << tolva_test::ReadFile(procOut);
  EXPECT_EQ(0, a.complete);
  ASSERT_EQ(0, DeleteGne(kGne3));
  EXPECT_EQ(nemgr::ERR_NO_SUCH_GNE, DeleteGne(kGne3));
  EXPECT_EQ(0x10000010, Command(kNeE, "RTRV-EQPT").result);
  // Closed, not dialled again.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(0x10000010, Command(kNeE, "RTRV-EQPT").result);
  // The other GNEs serve on.
  EXPECT_EQ(0, Command(kNeC, "RTRV-EQPT").complete);
}

// With MsgHandleMode 0 (answers handed over with the map lock released)
// the process serves the same: log-in, a two-part answer, an alarm.
class NemgrTl1ThreadInfoMode : public NemgrTl1 {
 protected:
  NemgrTl1ThreadInfoMode() { emsExtra = "MsgHandleMode = 0\n"; }
};

TEST_F(NemgrTl1ThreadInfoMode, CommandsAndAlarms) {
  StartProcess();
  StartClient();
  ASSERT_TRUE(Login()) << tolva_test::ReadFile(procOut);
  const Answer a = Command(kNeA, "RTRV-EQPT", "1-1");
  EXPECT_EQ(0, a.result);
  EXPECT_EQ(0, a.complete);
  EXPECT_EQ("1-1:OK|1-2:FAIL|1-1:OK|1-2:FAIL", a.lines);
  EXPECT_EQ(0, Subscribe({"REPT_ALM"}));
  Control(R"({"op": "report", "gne": "10-1", "tid": "NE-C", "count": 1, "atag": 40})");
  ASSERT_TRUE(WaitHeard(1));
  EXPECT_EQ("7>" + std::to_string(kNeC) + ":NE-C:REPT_ALM_EQPT:40:1-1-40:CR,LOS,p0:AID=1-1-40,NTFCNCDE=CR", Heard()[0]);
  // The log worker writes about once a second.
  std::string logs;
  EXPECT_TRUE(tolva_test::WaitFor(
      [&] {
        logs = tolva_test::ReadFile(procOut);
        ReadAll(dir.Path() + "/log", logs);
        return logs.find("g_nMsgHandleMode=0") != std::string::npos;
      },
      10000))
      << logs.substr(0, 2000);
}

}  // namespace
