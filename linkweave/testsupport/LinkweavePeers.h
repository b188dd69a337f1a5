#pragma once
// The stand-in processes of the module's tests: waiting for a condition
// while they work, and stopping them at the end of a suite.

#include <chrono>
#include <csignal>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace lwtest {

// Polls `done` every 10 ms for up to `ms`; its last answer.
inline bool WaitFor(const std::function<bool()>& done, int ms) {
  for (int i = 0; i < ms / 10 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// The text of a file; empty when there is none (yet).
inline std::string Contents(const std::string& file) {
  return tolva_test::FileExists(file) ? tolva_test::ReadFile(file) : std::string();
}

// Bytes from their hexadecimal text (two digits a byte).
inline std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Starts the management centre stand-in ("simmc") on the deployment `conf`
// with the device table dir/tables.json, and waits up to waitMs for its
// ready file; false when it did not start or is not ready (its output is in
// dir/mc.out).
inline bool StartSimMc(tolva_test::ChildProcess& mc, const tolva_test::TempDir& dir, const std::string& conf,
                       int waitMs = 20000) {
  if (!mc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "simmc"},
                {"APP_CONF_FILE=" + conf, "SIMMC_TABLES=" + dir.File("tables.json"),
                 "SIMMC_READY=" + dir.File("mc.ready"), "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                dir.File("mc.out")))
    return false;
  return WaitFor([&] { return tolva_test::FileExists(dir.File("mc.ready")); }, waitMs);
}

// Starts the NE-manager stand-in ("nemgrpeer") named `name` as process
// `proc` with its script file (and its log file when one is given) and waits
// up to 20 s for it; its handle, "" when it did not start (its output is in
// dir/<name>.out).
inline std::string StartNemgrPeer(tolva_test::ChildProcess& p, const tolva_test::TempDir& dir, const std::string& conf,
                                  const std::string& name, int proc, const std::string& script,
                                  const std::string& log = "") {
  const std::string ready = dir.File(name + ".ready");
  std::vector<std::string> env{
      "APP_CONF_FILE=" + conf,      "APP_ROOT=" + dir.Path(),   "NEMGRPEER_PROC=" + std::to_string(proc),
      "NEMGRPEER_SCRIPT=" + script, "NEMGRPEER_READY=" + ready, "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()};
  if (!log.empty()) env.push_back("NEMGRPEER_LOG=" + log);
  if (!p.Start({tolva_test::BinaryPath("tolva-launch"), "--name", name, "nemgrpeer"}, env, dir.File(name + ".out")) ||
      !WaitFor([&] { return tolva_test::FileExists(ready); }, 20000))
    return std::string();
  const std::string handle = tolva_test::ReadFile(ready);
  return handle.substr(0, handle.find('\n'));
}

// Starts the fibre client stand-in ("fiberclientpeer") as a client process
// of type `proc`, logging each command it receives with its body to
// dir/client.log, and waits up to 20 s for it (its output is in
// dir/client.out).
inline bool StartClientPeer(tolva_test::ChildProcess& p, const tolva_test::TempDir& dir, const std::string& conf,
                            int proc) {
  const std::string ready = dir.File("client.ready");
  return p.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "fiberclientpeer", "fiberclientpeer"},
                 {"APP_CONF_FILE=" + conf, "APP_ROOT=" + dir.Path(), "FIBERCLIENTPEER_PROC=" + std::to_string(proc),
                  "FIBERCLIENTPEER_LOG=" + dir.File("client.log"), "FIBERCLIENTPEER_READY=" + ready},
                 dir.File("client.out")) &&
         WaitFor([&] { return tolva_test::FileExists(ready); }, 20000);
}

// The bodies of a command the client stand-in of dir has received so far.
inline std::vector<std::string> ClientPeerReceived(const tolva_test::TempDir& dir, unsigned long code) {
  std::vector<std::string> out;
  for (const std::string& line : tolva_test::SplitLines(Contents(dir.File("client.log")))) {
    const size_t sp = line.find(' ');
    if (sp != std::string::npos && line.substr(0, sp) == std::to_string(code))
      out.push_back(Unhex(line.substr(sp + 1)));
  }
  return out;
}

// Ends each started process (SIGTERM, up to 10 s) and lets it go.
inline void StopAll(std::initializer_list<std::unique_ptr<tolva_test::ChildProcess>*> processes) {
  for (auto* p : processes)
    if (*p) {
      (*p)->Signal(SIGTERM);
      (*p)->Wait(10000);
      p->reset();
    }
}

}  // namespace lwtest
