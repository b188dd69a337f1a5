#pragma once
// The suite of tests in which this process stands in for the NE managers:
// a private NATS server, the management centre stand-in ("simmc") whose
// device table names this process as the manager of the suite's NEs, and
// task manager 8 of this process serving the NE managers' commands the suite
// registers.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LinkweavePeers.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"

namespace lwtest {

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
    ASSERT_TRUE(InitProcessEnv(self, nullptr, false, 0, nullptr, true));
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 8, 2);
    ASSERT_NE(0, mgr->InitEnv());
    app->TMInsertTaskMgr(mgr, false);
  }
  // The device table of the management centre: the NEs (of type 21), each
  // managed by this process as process `proc`.
  static void ManageNes(uint16_t proc, const std::vector<uint64_t>& nes) {
    const std::string me =
        R"({"procId": )" + std::to_string(proc) + R"(, "handle": )" + std::to_string(ZetoGetProcHandle()) + "}";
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
