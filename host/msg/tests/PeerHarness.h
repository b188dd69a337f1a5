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
  tolva_test::ChildProcess server;
  std::string url;
  std::string confFile;

  // Starts nats-server on a free loopback port and writes a deployment file
  // naming it. Empty url on failure.
  bool Start(const tolva_test::TempDir& dir) {
    int port = tolva_test::FreePort();
    if (!server.Start({"nats-server", "-a", "127.0.0.1", "-p", std::to_string(port)}, {}, dir.File("nats.log")))
      return false;
    if (!tolva_test::WaitForPort(port, 10000)) return false;
    url = "nats://127.0.0.1:" + std::to_string(port);
    confFile = dir.File("deploy.json");
    tolva_test::WriteFile(confFile, "{ \"nats\": { \"url\": \"" + url + "\" } }\n");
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
