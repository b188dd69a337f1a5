#pragma once
// A private NATS server and service processes (tolva-launch with the test
// peer boot library) for the transport tests and the benchmark.

#include "TestSupport.h"
#include "ZetoServiceSeal.h"

#include <chrono>
#include <cstdio>
#include <csignal>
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

// Bytes of a message as server process (proc, handle) publishes them on
// `subject`: the message, then its seal. Empty when no seal can be made.
inline std::string Sealed(const std::string& message, const std::string& subject, uint16_t proc, uint16_t handle) {
  std::string out = message;
  out.resize(message.size() + ZETOsm::kMessageSealLen);
  if (ZETOsm::SealMessage(proc, handle, subject.c_str(), reinterpret_cast<const uint8_t*>(message.data()),
                          message.size(), reinterpret_cast<uint8_t*>(&out[message.size()])) != 0)
    return std::string();
  return out;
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
  // Start, saying on standard error when the server does not start.
  bool StartOrSay(const tolva_test::TempDir& dir) {
    if (Start(dir)) return true;
    std::fprintf(stderr, "cannot start nats-server\n");
    return false;
  }
};

struct Peer {
  tolva_test::ChildProcess proc;
  std::string ready, done, log;
  int handle = 0;

  // TOLVA_PEER_WRAP (words split at spaces, e.g. "valgrind --tool=callgrind")
  // runs the peer under that program.
  bool Start(const tolva_test::TempDir& dir, const Nats& nats, int number, const std::string& name) {
    ready = dir.File(name + ".ready");
    done = dir.File(name + ".done");
    log = dir.File(name + ".log");
    std::vector<std::string> env = {"APP_CONF_FILE=" + nats.confFile, "TESTPEER_PROC=" + std::to_string(number),
                                    "TESTPEER_READY=" + ready, "TESTPEER_DONE=" + done,
                                    "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()};
    std::vector<std::string> argv;
    const char* wrap = std::getenv("TOLVA_PEER_WRAP");
    if (wrap != nullptr) {
      std::string w(wrap);
      for (size_t at = 0; at < w.size();) {
        size_t end = w.find(' ', at);
        if (end == std::string::npos) end = w.size();
        if (end > at) argv.push_back(w.substr(at, end - at));
        at = end + 1;
      }
    }
    argv.push_back(tolva_test::BinaryPath("tolva-launch"));
    argv.insert(argv.end(), {"--name", name, "testpeer"});
    if (!proc.Start(argv, env, log)) return false;
    if (!WaitForFile(ready, wrap != nullptr ? 120000 : 10000)) return false;
    handle = std::atoi(tolva_test::ReadFile(ready).c_str());
    return handle > 0;
  }

  // Ends the peer as its launcher would be ended (SIGTERM), so that a
  // wrapping program writes its results; true when it ended within timeoutMs.
  bool Stop(int timeoutMs) {
    proc.Signal(SIGTERM);
    return proc.Wait(timeoutMs) >= 0;
  }
};

// Stops a suite's peers.
inline void StopPeers(Peer* (&peers)[2]) {
  for (auto*& p : peers) {
    delete p;
    p = nullptr;
  }
}

}  // namespace peer_harness
