#pragma once
// The suite of tests in which this process stands in for the NE managers:
// a private NATS server, the management centre stand-in ("simmc") whose
// device table names this process as the manager of the suite's NEs, and
// task manager 8 of this process serving the NE managers' commands the suite
// registers; the CP-ONE query's position and answer.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LinkweavePeers.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ThisProcess.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"
#include "qcommon.h"
#include "qsdhone.h"

namespace lwtest {

// The position a CP-ONE query (FIBER_CMD_GET_CP_ONE) asks for:
// "<NE>:<shelf, - for none>:<slot>".
inline std::string CpOneAsked(const qcommon::QAsnCPIndex& i) {
  return std::to_string(i.neID.Value()) + ":" +
         (i.shelfID.get() ? std::to_string(i.shelfID.get()->Value()) : std::string("-")) + ":" +
         std::to_string(i.slotID.Value());
}

// Answers the position of a CP-ONE query: it belongs to ONE `one`.
inline void AnswerCpOne(qsdhone::QAsnGetCPONEInfoRsp& rsp, const qcommon::QAsnCPIndex& i, long one) {
  qcommon::QAsnCPIndex* c = rsp.cpOneInfoList.Append();
  c->oneID = one;
  c->neID = i.neID.Value();
  c->slotID = i.slotID.Value();
}

template <class Base = ::testing::Test>
class NeManagerSuite : public Base {
 protected:
  // Starts the NATS server and the management centre (with no devices yet)
  // and registers this process as `self` with task manager 8.
  static void StartSuite(uint16_t self) {
    s_nats.reset(new tolva_test::NatsServer(s_dir.Path()));
    ASSERT_TRUE(s_nats->Start());
    const std::string conf = s_nats->WriteDeployFile();
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
    tolva_test::WriteFile(s_dir.File("tables.json"), R"({"devices": []})");
    s_mc.reset(new tolva_test::ChildProcess());
    ASSERT_TRUE(lwtest::StartSimMc(*s_mc, s_dir, conf, 10000)) << tolva_test::ReadFile(s_dir.File("mc.out"));
    ASSERT_TRUE(JoinAsProcess(self));
  }
  // The device table of the management centre: the NEs (of type 21), each
  // managed by this process as process `proc`.
  static void ManageNes(uint16_t proc, const std::vector<uint64_t>& nes) {
    const std::string me = ThisManager(proc);
    std::string devices;
    for (uint64_t ne : nes)
      devices += std::string(devices.empty() ? "" : ",") + R"({"devId": )" + std::to_string(ne) +
                 R"(, "neType": 21, "managers": [)" + me + "]}";
    tolva_test::WriteFile(s_dir.File("tables.json"), R"({"devices": [)" + devices + "]}");
  }
  static void TearDownTestSuite() {
    StopAll({&s_mc});
    ZetoAppMgr::Destroy();
    s_nats.reset();
  }

  static inline tolva_test::TempDir s_dir;
  static inline std::unique_ptr<tolva_test::NatsServer> s_nats;
  static inline std::unique_ptr<tolva_test::ChildProcess> s_mc;
};

}  // namespace lwtest
