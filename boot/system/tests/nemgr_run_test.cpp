// The NE side of scripts/run, on each back end: the NE-manager process 4025
// holds the sample NEs behind the simulated gateway NEs. A user made with
// tolva-token reads the login and synchronisation states of the NEs they
// manage, logs in to NEs and sends them commands over Qx and TL1 that the
// gateway NEs' simulators answer and log; the ONE shelves' NEs sit behind a
// Qx GNE of their own. With the Qx simulator stopped its NEs answer as down
// NEs do and their states stay as they were; the TL1 NEs are still served.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <string>
#include <vector>

#include "NeSim.h"
#include "SystemRun.h"

namespace {

using system_test::Contents;
using system_test::Has;
using system_test::WaitFor;

// ADM-Belmont behind the Qx GNE ADM-Arden, PTN-Linton behind PTN-Kelso,
// MW-Thorne behind the TL1 GNE MW-Selby.
const std::string kAdm = "3145730", kPtn = "3145986", kMw = "3146242";
// ONE-North-shelf2 behind the Qx GNE ONE-North-shelf1 (3146497, "48-769").
const std::string kOne = "3146498";

long long Number(const std::string& answer, const std::string& member) {
  std::smatch m;
  if (!std::regex_search(answer, m, std::regex("\"" + member + "\" : (-?[0-9]+)"))) return -1;
  return std::stoll(m[1]);
}

// The state record of one NE in a 4025106 answer, from its first member to
// the end of its item list ("" when it is not there).
std::string StateOf(const std::string& answer, const std::string& ne) {
  const size_t at = answer.find("\"neID\" : " + ne + ",");
  if (at == std::string::npos) return "";
  const size_t from = answer.rfind('{', at), items = answer.find("\"unSyncItems\"", at);
  if (from == std::string::npos || items == std::string::npos) return "";
  const size_t to = answer.find(']', items);
  return answer.substr(from, to == std::string::npos ? std::string::npos : to + 1 - from);
}

// Whether one line of the text holds every part.
bool LineWith(const std::string& text, const std::vector<std::string>& parts) {
  for (const std::string& line : tolva_test::SplitLines(text)) {
    bool all = true;
    for (const std::string& p : parts) all = all && Has(line, p);
    if (all) return true;
  }
  return false;
}

class NemgrRun : public system_test::RunTest {
 protected:
  std::string Qx(const std::string& token, const std::string& ne, int code, const std::string& params) {
    return Ask(token,
               {"4025", "4025110", "nemgr_qx::AsnQxCommandReq",
                R"({"neID": )" + ne + R"(, "code": )" + std::to_string(code) + R"(, "params": ")" + params + R"("})",
                "nemgr_qx::AsnQxCommandRsp"},
               40);
  }
  std::string Tl1(const std::string& token, const std::string& ne, const std::string& command, const std::string& aid) {
    return Ask(token,
               {"4025", "4025120", "nemgr_tl1::AsnTl1CommandReq",
                R"({"neID": )" + ne + R"(, "command": ")" + command + R"(", "aid": ")" + aid + R"(", "params": ""})",
                "nemgr_tl1::AsnTl1CommandRsp"},
               40);
  }
  std::string NemgrLog() const { return Contents(m_prefix + "/var/log/nemgrboot.out"); }
  std::string States(const std::string& token, const std::string& ids = "") {
    return Ask(token, {"4025", "4025106", "nemgr_admin::AsnNeStateReq", R"({"neIDList": [)" + ids + "]}",
                       "nemgr_admin::AsnNeStateRsp"});
  }
};

TEST_P(NemgrRun, SampleNesAnswerThroughTheSimulatedGatewayNes) {
  Start();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([&] { return Has(RunOutput(), "started NE-manager process 4025"); }, 60000)) << RunOutput();
  for (const char* row : {"tolva-sim-ne-qx", "tolva-sim-ne-tl1", "nemgrboot"})
    EXPECT_TRUE(Has(RunOutput(), row)) << row;
  EXPECT_FALSE(Has(RunOutput(), "tolva-sim-ne-smp")) << RunOutput();
  const int qxSim = StartedPid("qx gateway NEs");
  ASSERT_GT(qxSim, 0) << RunOutput();
  // The TL1 GNE's simulator is this run's own: a port already held would
  // leave the commands below to another run's.
  ASSERT_GT(StartedPid("tl1 gateway NEs"), 0) << RunOutput();
  // The Qx GNEs of the sample's SDH, PTN and ONE shelves' NEs took the NE
  // manager's NMID.
  const std::string simLog = m_prefix + "/var/log/tolva-sim-ne-qx.jsonl";
  for (const char* gne : {"\"gne\": \"48-1\"", "\"gne\": \"48-257\"", "\"gne\": \"48-769\""})
    EXPECT_TRUE(WaitFor(
        [&] {
          return LineWith(Contents(simLog), {"\"event\": \"nmid\"", gne});
        },
        60000))
        << gne << "\n"
        << Contents(simLog);

  // An operator with the Qx command's right who manages the two NEs, and a
  // user who manages none.
  const std::string op = MakeUser("nemgrop", {{"grant", "nemgrop", "201", "332", "-1", "4025110"},
                                              {"grant", "nemgrop", "201", "332", "-1", "4025120"},
                                              {"add-device", "nemgrop", kAdm},
                                              {"add-device", "nemgrop", kPtn},
                                              {"add-device", "nemgrop", kMw},
                                              {"add-device", "nemgrop", kOne}});
  const std::string viewer = MakeUser("nemgrviewer", {});

  // The states of the operator's NEs: not logged in yet, so their
  // configuration is recorded as not synchronised (item 1, reason 1).
  std::string o = States(op);
  EXPECT_EQ(0, Number(o, "result")) << o;
  for (const std::string& ne : {kAdm, kPtn}) {
    const std::string s = StateOf(o, ne);
    EXPECT_TRUE(Has(s, "\"login\" : 0")) << ne << "\n" << o;
    EXPECT_TRUE(Has(s, "\"cfgItem\" : 1")) << ne << "\n" << o;
    EXPECT_TRUE(Has(s, "\"reason\" : 1")) << ne << "\n" << o;
  }
  EXPECT_EQ("", StateOf(o, "3145729")) << "an NE the operator does not manage\n" << o;
  o = States(viewer);
  EXPECT_EQ(0, Number(o, "result")) << o;
  EXPECT_FALSE(Has(o, "\"neID\"")) << o;
  // The synchronisation-state query itself is the server processes' own: a
  // user gets the empty list.
  o = Ask(op, {"4025", "11537870", "qnesyncstate::QAsnGetNESyncStateReq", R"({"neIDList": [)" + kAdm + "]}",
               "qnesyncstate::QAsnGetNESyncStateRsp"});
  EXPECT_TRUE(Has(o, "\"unSyncNEList\" : []")) << o;

  // Commands to an NE: refused to the user without the right and to an NE
  // not logged in; a login, then a command, each answered by the NE behind
  // the simulated GNE.
  o = Qx(viewer, kAdm, 0x6301, "7071");
  EXPECT_EQ(0x45400003, Number(o, "result")) << o;
  o = Qx(op, kAdm, 0x6301, "7071");
  EXPECT_EQ(0x9106, Number(o, "result")) << o;
  o = Qx(op, kAdm, 0x6101, "61646d696e3a");
  EXPECT_EQ(0, Number(o, "result")) << o;
  EXPECT_EQ(0, Number(o, "neResult")) << o;
  o = Qx(op, kAdm, 0x6301, "7071");
  EXPECT_EQ(0, Number(o, "result")) << o;
  EXPECT_TRUE(WaitFor(
      [&] {
        return LineWith(Contents(simLog),
                        {"\"code\": 25345", "\"event\": \"command\"", "\"ne\": " + kAdm, "\"params\": \"7071\""});
      },
      10000))
      << Contents(simLog);
  // Logged in: its configuration is no longer out of synchronisation.
  o = States(op, kAdm);
  EXPECT_TRUE(Has(StateOf(o, kAdm), "\"login\" : 1")) << o;
  EXPECT_FALSE(Has(StateOf(o, kAdm), "\"cfgItem\"")) << o;
  // The same over TL1, to a microwave NE behind the TL1 GNE.
  o = Tl1(op, kMw, "ACT-USER", "admin");
  EXPECT_EQ(0, Number(o, "result")) << o;
  EXPECT_EQ(0, Number(o, "complete")) << o;
  o = Tl1(op, kMw, "RTRV-EQPT", "ALL");
  EXPECT_EQ(0, Number(o, "result")) << o;
  EXPECT_EQ(0, Number(o, "complete")) << o;
  const std::string tl1Log = m_prefix + "/var/log/tolva-sim-ne-tl1.jsonl";
  EXPECT_TRUE(WaitFor(
      [&] {
        return LineWith(Contents(tl1Log), {"\"key\": \"RTRV-EQPT\"", "\"tid\": \"MW-Thorne\""});
      },
      10000))
      << Contents(tl1Log);
  o = Tl1(viewer, kMw, "RTRV-EQPT", "ALL");
  EXPECT_EQ(0x45400003, Number(o, "result")) << o;

  // The ONE shelf's NE behind its own Qx GNE: the inventory's board query
  // of the ONE's first shelf (4025 owns it) was answered from the boards
  // that NE keeps; a login and a command answered by the NE.
  EXPECT_TRUE(WaitFor(
      [&] {
        return LineWith(Contents(simLog), {"\"event\": \"ne-state\"", "\"ne\": 3146497,", "\"op\": \"boards\""});
      },
      60000))
      << Contents(simLog);
  o = Qx(op, kOne, 0x6301, "7071");
  EXPECT_EQ(0x9106, Number(o, "result")) << o;
  o = Qx(op, kOne, 0x6101, "61646d696e3a");
  EXPECT_EQ(0, Number(o, "result")) << o;
  o = Qx(op, kOne, 0x6301, "7071");
  EXPECT_EQ(0, Number(o, "result")) << o;
  EXPECT_EQ(0, Number(o, "neResult")) << o;
  EXPECT_TRUE(WaitFor(
      [&] {
        return LineWith(Contents(simLog),
                        {"\"code\": 25345", "\"event\": \"command\"", "\"ne\": " + kOne, "\"params\": \"7071\""});
      },
      10000))
      << Contents(simLog);
  o = Qx(viewer, kOne, 0x6301, "7071");
  EXPECT_EQ(0x45400003, Number(o, "result")) << o;

  // The NE-manager process ran clean so far, its login parameters
  // unlogged.
  for (const std::string& line : tolva_test::SplitLines(NemgrLog())) {
    EXPECT_FALSE(Has(line, " ERROR ")) << line;
    EXPECT_FALSE(Has(line, "61646d696e3a")) << line;
  }

  // The Qx simulator stopped: the NEs behind its GNEs answer as down NEs do
  // (no connection to their GNE), and nothing of theirs changes.
  ASSERT_EQ(0, kill(qxSim, SIGKILL));
  ASSERT_TRUE(WaitFor([&] { return Has(NemgrLog(), "lost: its NEs wait"); }, 30000)) << NemgrLog();
  const size_t commands = tolva_test::SplitLines(Contents(simLog)).size();
  o = Qx(op, kAdm, 0x6301, "7071");
  EXPECT_EQ(0x10000010, Number(o, "result")) << o;
  o = Qx(op, kPtn, 0x6101, "61646d696e3a");
  EXPECT_EQ(0x10000010, Number(o, "result")) << o;
  EXPECT_EQ(commands, tolva_test::SplitLines(Contents(simLog)).size()) << Contents(simLog);
  // The TL1 NEs are still served.
  o = Tl1(op, kMw, "RTRV-EQPT", "ALL");
  EXPECT_EQ(0, Number(o, "result")) << o;
  o = States(op);
  EXPECT_TRUE(Has(StateOf(o, kAdm), "\"login\" : 1")) << o;
  EXPECT_TRUE(Has(StateOf(o, kOne), "\"login\" : 1")) << o;
  EXPECT_TRUE(Has(StateOf(o, kPtn), "\"login\" : 0")) << o;
  EXPECT_TRUE(Has(StateOf(o, kPtn), "\"cfgItem\" : 1")) << o;
}

INSTANTIATE_TEST_SUITE_P(Backends, NemgrRun, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
