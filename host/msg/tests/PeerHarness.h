#pragma once
// A private NATS server and service processes (tolva-launch with the test
// peer boot library) for the transport tests and the benchmark.

#include "TestSupport.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace peer_harness {

inline bool WaitForFile(const std::string& path, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (tolva_test::FileExists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return tolva_test::FileExists(path);
}

struct Nats {
  std::unique_ptr<tolva_test::NatsServer> server;
  std::string url;
  std::string confFile;

  // Starts nats-server on a free loopback port and writes a deployment file
  // naming it. Empty url on failure.
  bool Start(const tolva_test::TempDir& dir) {
    server = std::make_unique<tolva_test::NatsServer>(dir.Path());
    if (!server->Start()) return false;
    url = server->Url();
    confFile = server->WriteDeployFile();
    return true;
  }
};

struct Peer {
  tolva_test::ChildProcess proc;
  std::string ready, done, log;
  int handle = 0;

  bool Start(const tolva_test::TempDir& dir, const Nats& nats, int number, const std::string& name) {
    ready = dir.File(name + ".ready");
    done = dir.File(name + ".done");
    log = dir.File(name + ".log");
    std::vector<std::string> env = {"APP_CONF_FILE=" + nats.confFile, "TESTPEER_PROC=" + std::to_string(number),
                                    "TESTPEER_READY=" + ready, "TESTPEER_DONE=" + done,
                                    "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()};
    if (!proc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", name, "testpeer"}, env, log)) return false;
    if (!WaitForFile(ready, 10000)) return false;
    handle = std::atoi(tolva_test::ReadFile(ready).c_str());
    return handle > 0;
  }
};

}  // namespace peer_harness
