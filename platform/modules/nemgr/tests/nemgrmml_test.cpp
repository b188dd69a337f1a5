// The NE-manager module's NE MML part, loaded in this process: over an SMP
// connection to the SMP peer simulator, every MML NE of the table has one
// MML object, added and deleted NEs gain and lose theirs, a command text is
// answered by the NE's MML frame, the NE's echo request is answered with
// the words swapped, and NMID answers 0, 3 and 9 (routed on the low 24 bits
// of the sender) clear the wait, ask for the NMID again, or are refused.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "DbTestEnv.h"
#include "ModuleMgr.h"
#include "NeSim.h"
#include "NemgrMmlRoad.h"
#include "NemgrModule.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoConnector.h"
#include "lyrexadapter_module.h"
#include "nemmladapter.h"
#include "tesmpcontrolprotocol.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kMml = 0x00090002, kMml2 = 0x00090003, kMml3 = 0x00090006, kQx = 0x00090004;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

template <class F>
bool WaitFor(F f, int ms = 10000) {
  for (int i = 0; i < ms / 10; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return f();
}

// A Qx packet from an NE in hex: head (to 0, from `src`, type) and data.
std::string QxHex(uint32_t src, uint16_t type, const std::string& data) {
  char head[40];
  std::snprintf(head, sizeof head, "00000000%08x%04x%04x00000000", src, type, static_cast<unsigned>(data.size() / 2));
  return head + data;
}

class NemgrMml : public ::testing::Test {
 protected:
  void SetUp() override {
    deploy = dir.File("deploy.json");
    ASSERT_EQ("", tolva_test::WriteDbDeployFile(deploy, "sqlite", dir.Path() + "/db", ""));
    std::ofstream(dir.File("scenario.json")) << R"({"gnes": {"9-1": 1}})";
    simLog = dir.File("sim.jsonl");
    const std::string ready = dir.File("sim.ready");
    ASSERT_TRUE(sim.Start({"python3", tolva_test::BinaryPath("tolva-sim-ne-smp"), "--scenario",
                           dir.File("scenario.json"), "--ready", ready, "--log", simLog},
                          {}, dir.File("sim.out")));
    ASSERT_TRUE(WaitFor([&] { return tolva_test::FileExists(ready); }));
    simReady = tolva_test::ReadFile(ready);

    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
    ASSERT_EQ(0, nemgr::Load());
    for (uint32_t id : {kMml, kMml2, kQx}) {
      NemgrNe ne;
      ne.neId = id;
      ne.tid = "NE-" + std::to_string(id);
      ne.logicId = 100 + (id & 0xFF);
      ne.protocolType = id == kQx ? 3 : 5;
      ne.gneId = 0x00090001;
      ASSERT_EQ(0, nemgr::AddNe(ne));
    }
    // The SMP process's connection to its SMP peer.
    LyrexAdapter::g_bEnableSMP = true;
    ASSERT_EQ(0, ZetoConnectorMgr::Instance()->Open(0, 0xFFFFFFFF, "127.0.0.1",
                                                    uint16_t(tolva_test::JsonNumber(simReady, "smp")), 11, 0, &smp));
    ASSERT_TRUE(WaitFor([] { return TESMPControlProtocolAdapter::SmpHandle() >= 0; }));
    module = ModuleMgr::Instance()->FindModule("nemgr");
    ASSERT_NE(nullptr, module);
  }
  void TearDown() override {
    if (module != nullptr) module->Fini();
    ZetoConnectorMgr::Destroy();
    LyrexAdapter::ResetSettings();
    sim.Kill();
  }
  std::string Control(const std::string& line) {
    return tolva_test::ControlLine(tolva_test::JsonNumber(simReady, "control"), line);
  }
  std::string Nmid(uint32_t src, const char* code) {
    return Control(R"({"op": "ne-data", "protocol": 5, "hex": ")" + QxHex(src, 103, code) + "\"}");
  }

  tolva_test::TempDir dir;
  tolva_test::ChildProcess sim;
  std::string deploy, simLog, simReady;
  TESMPConnectionHandler smp;
  ModuleObject* module = nullptr;
};

TEST_F(NemgrMml, OneMmlObjectPerMmlNe) {
  TENeMmlProtocolAdapter* adapter = TENeMmlProtocolAdapter::Instance();
  const size_t before = adapter->DownInfoCount();
  ASSERT_EQ(0, module->Init());
  EXPECT_TRUE(nemgr_mml::HasMmlObject(kMml));
  EXPECT_TRUE(nemgr_mml::HasMmlObject(kMml2));
  EXPECT_FALSE(nemgr_mml::HasMmlObject(kQx));
  EXPECT_EQ(before + 2, adapter->DownInfoCount());

  // A command answered by the NE's MML frame; its echo request that follows
  // is answered to the NE (words 0 and 4 swapped: to the NE, from 0).
  std::string answer;
  EXPECT_EQ(0, nemgr_mml::Command(kMml, "LST-NE:;", 10, answer));
  EXPECT_EQ("ACK:LST-NE:;", answer);
  EXPECT_TRUE(WaitFor([&] {
    return tolva_test::ReadFile(simLog).find("\"dst\": " + std::to_string(kMml) +
                                             ", \"event\": \"mml\", \"src\": 0, "
                                             "\"type\": 1") != std::string::npos;
  })) << tolva_test::ReadFile(simLog);
  // No MML NE here.
  EXPECT_EQ(nemgr::ERR_NO_SUCH_NE, nemgr_mml::Command(kQx, "LST-NE:;", 10, answer));
  EXPECT_EQ(nemgr::ERR_NO_SUCH_NE, nemgr_mml::Command(0x00090009, "LST-NE:;", 10, answer));

  // NMID answers: 0 (from the NE's id with other bits above bit 23) ends the
  // wait; 3 asks for the NMID again (packet type 101 to the NE); 9 is
  // refused and asks nothing.
  EXPECT_TRUE(nemgr_mml::NmidPending(kMml));
  Nmid(0x7F000000 | kMml, "00000000");
  EXPECT_TRUE(WaitFor([] { return !nemgr_mml::NmidPending(kMml); }));
  const std::string asked = "\"dst\": " + std::to_string(kMml2) + ", \"event\": \"mml\", \"src\": 0, \"type\": 101";
  Nmid(kMml2, "00000003");
  EXPECT_TRUE(WaitFor([&] { return Count(tolva_test::ReadFile(simLog), asked) == 1; }));
  Nmid(kMml2, "00000009");
  // Handled before the answer of a command sent after it.
  EXPECT_EQ(0, nemgr_mml::Command(kMml2, "LST-NE:;", 10, answer));
  EXPECT_EQ(1u, Count(tolva_test::ReadFile(simLog), asked));
  EXPECT_TRUE(nemgr_mml::NmidPending(kMml2));

  // The table followed: a deleted MML NE loses its object, an added one
  // gets one.
  ASSERT_EQ(0, nemgr::DeleteNe(kMml2));
  EXPECT_FALSE(nemgr_mml::HasMmlObject(kMml2));
  EXPECT_EQ(before + 1, adapter->DownInfoCount());
  EXPECT_EQ(nemgr::ERR_NO_SUCH_NE, nemgr_mml::Command(kMml2, "LST-NE:;", 10, answer));
  NemgrNe ne;
  ne.neId = kMml3;
  ne.tid = "NE-M3";
  ne.protocolType = 5;
  ASSERT_EQ(0, nemgr::AddNe(ne));
  EXPECT_TRUE(nemgr_mml::HasMmlObject(kMml3));
  EXPECT_EQ(before + 2, adapter->DownInfoCount());
  EXPECT_EQ(0, nemgr_mml::Command(kMml3, "DSP-BRD:;", 10, answer));
  EXPECT_EQ("ACK:DSP-BRD:;", answer);

  // Without the SMP connection nothing is sent.
  ZetoConnectorMgr::Instance()->Close(0, 0xFFFFFFFF);
  EXPECT_EQ(0x10000010, nemgr_mml::Command(kMml, "LST-NE:;", 10, answer));

  // Stopped: every object goes.
  module->Fini();
  module = nullptr;
  EXPECT_EQ(before, adapter->DownInfoCount());
  EXPECT_FALSE(nemgr_mml::HasMmlObject(kMml));
}

}  // namespace
