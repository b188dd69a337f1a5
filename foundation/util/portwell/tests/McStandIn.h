#pragma once
// Starts the management-centre stand-in (tolva-launch with libmcstandin) on a
// private NATS server, and registers this test process on the same server.
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "PeerHarness.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"

namespace mcstandin {

struct Harness {
  tolva_test::TempDir dir;
  peer_harness::Nats nats;
  tolva_test::ChildProcess proc;
  std::string log, ready, keyFile, procLog;

  // `env`: extra MCSTANDIN_* settings. `selfNumber`: this process's number.
  bool Start(uint16_t selfNumber, const std::vector<std::string>& env) {
    if (!nats.Start(dir)) return false;
    if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(nats.confFile) != 0) return false;
    log = dir.File("mc.requests");
    ready = dir.File("mc.ready");
    procLog = dir.File("mc.log");
    std::vector<std::string> all = {"APP_CONF_FILE=" + nats.confFile, "MCSTANDIN_READY=" + ready,
                                    "MCSTANDIN_LOG=" + log, "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()};
    if (!keyFile.empty()) all.push_back("TOLVA_KEY_FILE=" + keyFile);
    all.insert(all.end(), env.begin(), env.end());
    if (!proc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mcstandin", "mcstandin"}, all, procLog)) {
      return false;
    }
    if (!peer_harness::WaitForFile(ready, 15000)) return false;
    return InitProcessEnv(selfNumber, nullptr, false, 0, nullptr, true);
  }
  // The requests the stand-in received, one line each.
  std::vector<std::string> Requests() {
    return tolva_test::FileExists(log) ? tolva_test::SplitLines(tolva_test::ReadFile(log)) : std::vector<std::string>();
  }
};

}  // namespace mcstandin
