#pragma once
// Starts tolva-sim-cli for a test or benchmark and reads its transcript.

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace tolva_test {

// An ed25519 host key made by ssh-keygen under `dir` (file `name` and
// `name`.pub); returns the private key's path, empty on failure.
std::string MakeSshHostKey(const std::string& dir, const std::string& name);

class CliSimPeer {
 public:
  CliSimPeer();
  ~CliSimPeer();
  // Starts the sim with the script (JSON text) on free telnet and SSH ports.
  // The SSH side uses `hostKey` (made once per peer when empty). Ports given
  // non-zero are reused (a restart with another key on the same port).
  bool Start(const std::string& scriptJson, const std::string& hostKey = "", int telnetPort = 0, int sshPort = 0);
  void Stop();
  int TelnetPort() const { return m_telnetPort; }
  int SshPort() const { return m_sshPort; }
  const std::string& HostKey() const { return m_hostKey; }
  // Transcript lines "<connection> <kind> <text>"; kinds: open, recv (a login
  // answer), mismatch, cmd, auth, auth-refused, exec, close, telnet-option,
  // key (a pager key), kbdint-round, kbdint-answers.
  std::vector<std::string> Transcript() const;
  // The texts of the lines of one kind, in order.
  std::vector<std::string> Lines(const std::string& kind) const;
  // The same once at least `count` lines of the kind are there, or after
  // `waitMs` with what there is: the sim may still be reading what a client
  // sent after a command it took as complete.
  std::vector<std::string> LinesOnceThere(const std::string& kind, size_t count, int waitMs = 5000) const;
  std::string Log() const;
  const TempDir& Dir() const { return m_dir; }

 private:
  TempDir m_dir;
  std::unique_ptr<ChildProcess> m_proc;
  int m_telnetPort = 0, m_sshPort = 0;
  std::string m_hostKey;
  int m_starts = 0;
};

}  // namespace tolva_test
