#pragma once
// The fixture of a transport suite against two service processes: a private
// NATS server, this test process on the transport as a service process with
// a task manager of its own (two workers), and two peers of one process
// number. `Suite` is the test's fixture class (each has its own server and
// peers).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "PeerHarness.h"
#include "SysConfReader.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"

namespace peer_harness {

template <class Suite>
class PeerSuite : public ::testing::Test {
 protected:
  // For the suite's SetUpTestSuite: this process as `self` with task
  // manager `tm`, peers `peerNumber` named <peerName>0 and <peerName>1.
  static void StartSuite(uint16_t self, uint8_t tm, int peerNumber, const std::string& peerName) {
    dir = new tolva_test::TempDir();
    nats = new Nats();
    ASSERT_TRUE(nats->Start(*dir));
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(nats->confFile));
    ASSERT_TRUE(InitProcessEnv(self, nullptr, false, 0, nullptr, true));
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    app->TMInsertTaskMgr(new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), tm, 2), false);
    for (int i = 0; i < 2; ++i) {
      peers[i] = new Peer();
      ASSERT_TRUE(peers[i]->Start(*dir, *nats, peerNumber, peerName + std::to_string(i)))
          << tolva_test::ReadFile(peers[i]->log);
    }
  }
  static void TearDownTestSuite() {
    StopPeers(peers);
    ZetoAppMgr::Destroy();
    delete nats;
    nats = nullptr;
    delete dir;
    dir = nullptr;
  }
  static inline tolva_test::TempDir* dir = nullptr;
  static inline Nats* nats = nullptr;
  static inline Peer* peers[2] = {nullptr, nullptr};
};

}  // namespace peer_harness
