/*
 * Runs the tolva-sim-cli program as a child process and reads back the files it leaves in the
 * peer's own directory. Start writes the script, launches the child and returns true once the
 * ready file exists and both ports accept connections. The readers open the transcript file afresh
 * on each call and filter it by its second word, so they see what the child has written up to that
 * moment.
 */
#include "CliSimPeer.h"

#include <chrono>
#include <sstream>
#include <thread>

namespace tolva_test {

std::string MakeSshHostKey(const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name;
  std::string out;
  if (RunToEnd({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", path}, {}, path + ".log", 30000, out) != 0)
    return "";
  return path;
}

CliSimPeer::CliSimPeer() = default;
CliSimPeer::~CliSimPeer() { Stop(); }

bool CliSimPeer::Start(const std::string& scriptJson, const std::string& hostKey, int telnetPort, int sshPort) {
  Stop();
  ++m_starts;
  m_hostKey = hostKey;
  // ssh-keygen asks before it overwrites a key file, so the start counter gives each start a new
  // name.
  if (m_hostKey.empty()) m_hostKey = MakeSshHostKey(m_dir.Path(), "host_key_" + std::to_string(m_starts));
  if (m_hostKey.empty()) return false;
  m_telnetPort = telnetPort ? telnetPort : FreePort();
  m_sshPort = sshPort ? sshPort : FreePort();
  const std::string script = m_dir.File("script.json"), ready = m_dir.File("ready");
  // A ready file from an earlier start would end the wait below before the new child is up.
  std::remove(ready.c_str());
  WriteFile(script, scriptJson);
  m_proc.reset(new ChildProcess());
  if (!m_proc->Start({BinaryPath("tolva-sim-cli"), "--script", script, "--telnet-port", std::to_string(m_telnetPort),
                      "--ssh-port", std::to_string(m_sshPort), "--host-key", m_hostKey, "--transcript",
                      m_dir.File("transcript"), "--ready", ready},
                     {}, m_dir.File("sim.log")))
    return false;
  // 500 polls of 10 ms give the child about five seconds.
  for (int i = 0; i < 500 && !FileExists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return FileExists(ready) && WaitForPort(m_telnetPort, 5000) && WaitForPort(m_sshPort, 5000);
}

void CliSimPeer::Stop() {
  if (m_proc) m_proc->Kill();
  m_proc.reset();
}

std::vector<std::string> CliSimPeer::Transcript() const {
  const std::string path = m_dir.File("transcript");
  return FileExists(path) ? SplitLines(ReadFile(path)) : std::vector<std::string>{};
}

std::vector<std::string> CliSimPeer::LinesOnceThere(const std::string& kind, size_t count, int waitMs) const {
  std::vector<std::string> lines;
  // The outcome of the wait is dropped: after a timeout the caller gets the lines found so far,
  // which may be fewer than `count`.
  WaitFor(
      [&] {
        lines = Lines(kind);
        return lines.size() >= count;
      },
      waitMs, 20);
  return lines;
}

std::vector<std::string> CliSimPeer::Lines(const std::string& kind) const {
  std::vector<std::string> out;
  for (const std::string& l : Transcript()) {
    std::istringstream in(l);
    std::string conn, k;
    in >> conn >> k;
    if (k != kind) continue;
    std::string rest;
    std::getline(in, rest);
    // getline keeps the blank after the kind, so "c1 recv show version" yields "show version".
    out.push_back(rest.empty() ? rest : rest.substr(1));
  }
  return out;
}

std::string CliSimPeer::Log() const {
  const std::string path = m_dir.File("sim.log");
  return FileExists(path) ? ReadFile(path) : "";
}

}  // namespace tolva_test
