#pragma once
// The suite of tests in which this process runs the module's commands
// beside stand-in processes on a private NATS server (JetStream): a root of
// the suite's own (APP_ROOT), NE-manager stand-ins ("nemgrpeer", all with
// the script dir/script.json and the log dir/peers.log), the management
// centre stand-in with the device table naming the NEs' managers, the
// resource service stand-in when the suite needs it, this process
// registered with its task managers, and the fibre cache started afresh.

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Fiber_TypeMapping.h"
#include "LinkweavePeers.h"
#include "LinkweaveTestEnv.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TNFiberAdapter.h"
#include "TestSupport.h"
#include "ThisProcess.h"
#include "VirtualFiberConf.h"
#include "ZetoAppMgr.h"

namespace lwtest {

template <class Base = ::testing::TestWithParam<std::string>>
class StandInSuite : public Base {
 protected:
  // The suite's root and NATS server, with its deployment file s_conf.
  static void StartNats() {
    s_dir.reset(new tolva_test::TempDir());
    setenv("APP_ROOT", s_dir->Path().c_str(), 1);
    s_nats.reset(new tolva_test::NatsServer(s_dir->Path(), true));
    ASSERT_TRUE(s_nats->Start());
    s_conf = s_nats->WriteDeployFile();
  }
  // Starts an NE-manager stand-in per (name, process), in this order; their
  // handles are s_handles.
  static void StartNemgrPeers(std::initializer_list<std::pair<const char*, int>> peers) {
    for (const auto& [name, proc] : peers) {
      s_peers.emplace_back(new tolva_test::ChildProcess());
      s_handles.push_back(StartNemgrPeer(*s_peers.back(), *s_dir, s_conf, name, proc, s_dir->File("script.json"),
                                         s_dir->File("peers.log")));
      ASSERT_FALSE(s_handles.back().empty()) << name;
    }
  }
  // One device of the management centre's table: an NE (of type 21) and
  // the process and handle of its manager.
  struct Device {
    unsigned long ne;
    int proc;
    std::string handle;
  };
  // Starts the management centre stand-in with the devices.
  static void StartMc(const std::vector<Device>& devices) {
    std::string list;
    for (const Device& d : devices)
      list += std::string(list.empty() ? "" : ",") + R"({"devId": )" + std::to_string(d.ne) +
              R"(, "neType": 21, "managers": [{"procId": )" + std::to_string(d.proc) + R"(, "handle": )" + d.handle +
              "}]}";
    tolva_test::WriteFile(s_dir->File("tables.json"), R"({"devices": [)" + list + "]}");
    s_mc.reset(new tolva_test::ChildProcess());
    ASSERT_TRUE(StartSimMc(*s_mc, *s_dir, s_conf));
  }
  // Starts the resource service stand-in (tolva-sim-ir) with the network
  // (dir/network.json) on a free port, s_irPort.
  static void StartIr(const std::string& network) {
    tolva_test::WriteFile(s_dir->File("network.json"), network);
    s_irPort = tolva_test::FreePort();
    s_ir.reset(new tolva_test::ChildProcess());
    ASSERT_TRUE(s_ir->Start({tolva_test::BinaryPath("tolva-sim-ir"), "--port", std::to_string(s_irPort), "--network",
                             s_dir->File("network.json")}));
    ASSERT_TRUE(tolva_test::WaitForPort(s_irPort, 10000));
  }
  // Loads the deployment and registers this process as `self` with a task
  // manager per (id, threads).
  static void JoinAs(uint16_t self, std::initializer_list<std::pair<int, int>> taskMgrs) {
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(s_conf));
    ASSERT_TRUE(JoinAsProcess(self, taskMgrs));
  }
  // The shipped fibre configuration loaded and the fibre cache empty, new
  // fibres numbered from `firstId`.
  static void StartFibreCache(int firstId) {
    ASSERT_TRUE(InstallFibreConf());
    Fiber_TypeMapping::Instance()->Init();
    TNFiberAdapter::SetTopoStarted(true);  // as the module's Init does
    VirtualFiberConf::Instance();
    SDHDataManager::Instance()->LoadRecords({}, {});
    SDHDataManager::Instance()->FiberIdSequence().Set(firstId);
  }
  static void TearDownTestSuite() {
    StopAll({&s_mc});
    for (auto& p : s_peers) StopAll({&p});
    StopAll({&s_ir});
    s_peers.clear();
    s_handles.clear();
    ZetoAppMgr::Destroy();
    s_nats.reset();
    s_dir.reset();
  }

  static inline std::unique_ptr<tolva_test::TempDir> s_dir;
  static inline std::unique_ptr<tolva_test::NatsServer> s_nats;
  static inline std::string s_conf;
  static inline std::unique_ptr<tolva_test::ChildProcess> s_mc;
  static inline std::vector<std::unique_ptr<tolva_test::ChildProcess>> s_peers;
  static inline std::vector<std::string> s_handles;
  static inline std::unique_ptr<tolva_test::ChildProcess> s_ir;
  static inline int s_irPort = 0;
};

}  // namespace lwtest
