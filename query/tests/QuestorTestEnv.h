#pragma once
// Helpers of the engine's tests: a tap on the frame's trace lines, and this
// process on a private NATS server with the management-centre stand-in.
#include <cstdint>
#include <memory>
#include <string>

#include "PlinthLogTap.h"
#include "TestSupport.h"

class ZetoTaskMgr;

namespace qtest {

// Collects the trace lines (without the "[Duruz]" prefix) while it lives.
using TraceTap = plinth_test::TraceTap;

// A private NATS server, this process on it and the management-centre
// stand-in (simmc, on tables that route nothing), for a test environment's
// SetUp and TearDown. A step that fails is a fatal failure.
class CentreStandIn {
 public:
  // The server, its deployment file loaded, and this process registered as
  // proc (handle `handle`) with `keep` (not yet set up) as a task manager.
  void Join(uint16_t proc, uint16_t handle, ZetoTaskMgr* keep);
  // Starts simmc and waits until it is ready.
  void StartCentre();
  // Ends simmc, this process's registration and the server.
  void Stop();

  tolva_test::TempDir& Dir() { return *m_dir; }
  tolva_test::NatsServer& Nats() { return *m_nats; }

 private:
  std::unique_ptr<tolva_test::TempDir> m_dir;
  std::unique_ptr<tolva_test::NatsServer> m_nats;
  std::unique_ptr<tolva_test::ChildProcess> m_mc;
  std::string m_deploy;
};

}  // namespace qtest
