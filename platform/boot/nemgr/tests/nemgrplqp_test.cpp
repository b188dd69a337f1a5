// The NE-manager process's PLQP message adapter: over a private NATS server
// a client gives the process PLQP commands for NEs of major version 6
// behind a GNE of the Qx NE simulator; each goes out as one Qx packet
// ("@SBS" head and data) and the NE's answer, paired by the serial in the
// head, comes back as the command's answer. An NE not logged in refuses a
// command unless it is sent as a log-in on the GNE's connection. The NE MML
// command's checks over NATS in a process without SMP connection.
#include "NemgrPlqp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "CAsnCmd.h"
#include "DbTestEnv.h"
#include "NeSim.h"
#include "NemgrMml.h"
#include "NemgrModule.h"
#include "NemgrProcessTest.h"
#include "NemgrTestSupport.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kGne = 0x00090001, kNe = 0x00090002, kNotLoggedIn = 0x00090003, kQx5Ne = 0x00090004,
                   kMmlNe = 0x00090005;
constexpr unsigned long kPlqpCmd = 4025113;
constexpr uint16_t kClient = 9413;

using nemgr_test::Count;

struct Answer {
  long long rc = -1, result = -1, code = -1, neResult = -1;
  std::string data;
};

class NemgrPlqp : public nemgr_test::ProcessTest {
 protected:
  NemgrPlqp() : ProcessTest(kClient) {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WriteDeploy());
    ASSERT_NO_FATAL_FAILURE(WriteFrameConf());
    std::ofstream(dir.Path() + "/etc/conf/ems.cfg") << "nQxDataCompressLimitLen = 0\n";

    ASSERT_NO_FATAL_FAILURE(StartSim(
        "tolva-sim-ne-qx",
        R"({"gnes": [{"id": "9-1", "address": "127.0.9.1", "port": 0, "nmid": "accept", "nes": ["9-2", "9-3", "9-4"],
                         "plqp": {"0x0101": {"result": 0, "data": "6f6b"},
                                  "0x0102": {"result": 7, "data": ""},
                                  "0x0104": {"from": "9-3"}}}]})"));

    ASSERT_NO_FATAL_FAILURE(OpenTables());
    ASSERT_EQ(0, nemgr::AddGne(GneRow(kGne, "127.0.9.1", tolva_test::JsonNumber(simReady, "9-1"), 1)));
    for (uint32_t id : {kGne, kNe, kNotLoggedIn, kQx5Ne, kMmlNe}) {
      NemgrNe ne;
      ne.neId = id;
      ne.tid = "NE-" + std::to_string(id);
      ne.logicId = 100 + (id & 0xFF);
      ne.devType = 61;
      ne.protocolType = id == kMmlNe ? 5 : 3;
      // PLQP NEs are those of major version 6.
      ne.version = id == kQx5Ne || id == kGne ? 0x05240000 : 0x06010000;
      ne.gneId = kGne;
      ne.login = id != kNotLoggedIn;
      ASSERT_EQ(0, nemgr::AddNe(ne));
    }
  }
  // The process, and this process on the transport.
  void Start() {
    ASSERT_NO_FATAL_FAILURE(StartProcess());
    JoinTransport();
  }

  Answer Command(uint32_t ne, int code, const std::string& data, int login = 0) {
    nemgr_plqp::AsnPlqpCommandReq req;
    req.neID = static_cast<long long>(ne);
    req.code = code;
    req.data = data;
    req.login = login;
    nemgr_plqp::AsnPlqpCommandRsp rsp;
    Answer a;
    a.rc = CAsnPhyCmd::Exec(kPlqpCmd, req, rsp, CProcID(4025, 0), 40, 1, 0);
    if (a.rc != 0) return a;
    a.result = rsp.result.Value();
    a.code = rsp.code.Value();
    a.neResult = rsp.neResult.Value();
    a.data = rsp.data.str();
    return a;
  }
};

TEST_F(NemgrPlqp, CommandsAnsweredByTheirNe) {
  Start();
  // Once the GNE is connected and its NMID applied the NE answers.
  Answer a;
  for (int i = 0; i < 200; ++i) {
    a = Command(kNe, 0x0101, "0a0b");
    if (a.result == 0) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(0, a.result) << tolva_test::ReadFile(procOut);
  EXPECT_EQ(0x0101, a.code);
  EXPECT_EQ(0, a.neResult);
  EXPECT_EQ("6f6b", a.data);
  EXPECT_NE(std::string::npos, tolva_test::ReadFile(simLog).find("\"code\": 257, \"data\": \"0a0b\""));

  const std::string tooLong(2 * 871, 'a');
  struct Case {
    uint32_t ne;
    int code;
    const char* data;
    int login;
    long long result, neResult;
    const char* answer;
  } cases[] = {
      // The NE's result word; an unknown code gets its data back.
      {kNe, 0x0102, "0a0b", 0, 0, 7, ""},
      {kNe, 0x0150, "a1a2a3", 0, 0, 0, "a1a2a3"},
      // Not logged in: refused before sending, unless sent as a log-in.
      {kNotLoggedIn, 0x0101, "", 0, 37126, 0, ""},
      {kNotLoggedIn, 0x0101, "", 1, 0, 0, "6f6b"},
      // Not a PLQP NE: no adapter for it.
      {kQx5Ne, 0x0101, "", 0, 0x41018006, 0, ""},
      // Refused before anything is sent.
      {0x00090009, 0x0101, "", 0, nemgr::ERR_NO_SUCH_NE, 0, ""},
      {kNe, 0x0101, "abc", 0, nemgr::ERR_BAD_REQUEST, 0, ""},
      {kNe, 0x10000, "", 0, nemgr::ERR_BAD_REQUEST, 0, ""},
      {kNe, 0x0101, "", 2, nemgr::ERR_BAD_REQUEST, 0, ""},
      {kNe, 0x0101, tooLong.c_str(), 0, nemgr::ERR_BAD_REQUEST, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ne) + "/" + std::to_string(c.code) + "/" + std::to_string(c.login));
    const size_t before = Count(tolva_test::ReadFile(simLog), "\"event\": \"plqp\"");
    a = Command(c.ne, c.code, c.data, c.login);
    EXPECT_EQ(0, a.rc);
    EXPECT_EQ(c.result, a.result);
    EXPECT_EQ(c.neResult, a.neResult);
    EXPECT_EQ(c.answer, a.data);
    if (c.result != 0) {
      EXPECT_EQ(before, Count(tolva_test::ReadFile(simLog), "\"event\": \"plqp\""));
    }
  }

  // An answer in the name of another NE is not taken: the command times out.
  a = Command(kNe, 0x0104, "");
  EXPECT_EQ(0x10000012, a.result);
  // The NE is served on.
  a = Command(kNe, 0x0101, "");
  EXPECT_EQ(0, a.result) << "command return code " << a.rc << "\n" << tolva_test::ReadFile(procOut);
}

// The NE MML command: refused before sending (no MML NE, a text that would
// not stay one command), and without SMP connection not sent.
TEST_F(NemgrPlqp, MmlCommandChecks) {
  Start();
  struct Case {
    uint32_t ne;
    std::string text;
    long long result;
  } cases[] = {
      {kMmlNe, "LST-NE:;", 0x10000010},
      {kNe, "LST-NE:;", nemgr::ERR_NO_SUCH_NE},
      {kMmlNe, "", nemgr::ERR_BAD_REQUEST},
      {kMmlNe, "LST-NE:;\r\nRMV-NE:;", nemgr::ERR_BAD_REQUEST},
      {kMmlNe, std::string(4097, 'A'), nemgr::ERR_BAD_REQUEST},
  };
  for (const Case& c : cases) {
    nemgr_mml::AsnMmlCommandReq req;
    req.neID = static_cast<long long>(c.ne);
    req.text = c.text;
    nemgr_mml::AsnMmlCommandRsp rsp;
    ASSERT_EQ(0, CAsnPhyCmd::Exec(4025114, req, rsp, CProcID(4025, 0), 40, 1, 0));
    EXPECT_EQ(c.result, rsp.result.Value()) << c.ne << " " << c.text.size();
    EXPECT_EQ("", rsp.text.str());
  }
}

}  // namespace
