#pragma once
// Stand-ins that tests of several modules start the same way (header only,
// over TestSupport.h): a loopback TCP peer, nginx with one server block,
// snmpd on a free UDP port, sshd with keys of the test's making, the test
// program started again as a server process of its own test, and users of
// an install with their token files.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace tolva_test {

// The NE management service an inventory process asks at start (process
// 178: the NE-manager stand-in, `tolva-launch --name nemgmt nemgrpeer`),
// started in `proc` with the install's environment `env` (plus its own
// settings: a script of boards in NEMGRPEER_SCRIPT when given); true once it
// serves, false when it could not start or ended before.
inline bool StartNeManagementStandIn(ChildProcess& proc, std::vector<std::string> env, const std::string& ready,
                                     const std::string& out) {
  env.push_back("NEMGRPEER_PROC=178");
  env.push_back("NEMGRPEER_READY=" + ready);
  env.push_back("TOLVA_MODULE_PATH=" + LibraryDir());
  if (!proc.Start({BinaryPath("tolva-launch"), "--name", "nemgmt", "nemgrpeer"}, env, out)) return false;
  return WaitFor([&] { return FileExists(ready) || !proc.Running(); }, 20000) && FileExists(ready);
}

// A socket listening on 127.0.0.1 at a port the system picks; the port in
// `port`.
inline int ListenLoopback(int backlog, uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  socklen_t len = sizeof(sa);
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  port = ntohs(sa.sin_port);
  listen(fd, backlog);
  return fd;
}

// A TCP peer on a loopback port taking one connection at a time: Accept
// waits up to 5 s for the next one (closing the one before), and reads on
// it wait up to 5 s for bytes.
class LoopbackPeer {
 public:
  LoopbackPeer() { m_listen = ListenLoopback(4, m_port); }
  ~LoopbackPeer() {
    Hangup();
    close(m_listen);
  }
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;
  uint16_t Port() const { return m_port; }
  bool Accept() {
    Hangup();
    timeval tv{5, 0};
    setsockopt(m_listen, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    m_conn = accept(m_listen, nullptr, nullptr);
    if (m_conn >= 0) setsockopt(m_conn, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    return m_conn >= 0;
  }
  // Whether all of `bytes` went out.
  bool Send(const std::string& bytes) {
    return send(m_conn, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // `n` bytes, or fewer when the connection ends or stays silent.
  std::string Read(size_t n) {
    std::string out(n, '\0');
    size_t got = 0;
    while (got < n) {
      const ssize_t r = recv(m_conn, &out[got], n - got, 0);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
  }
  // True when the connection was closed from the other side.
  bool SeesClose() {
    char c;
    return recv(m_conn, &c, 1, 0) == 0;
  }
  void Hangup() {
    if (m_conn >= 0) close(m_conn);
    m_conn = -1;
  }
  int Connection() const { return m_conn; }

 private:
  int m_listen = -1, m_conn = -1;
  uint16_t m_port = 0;
};

// nginx in the foreground with its files under `dir` (logs in dir/logs,
// its temporary files beside them), serving one server block: the lines
// `server` gives, its listen line on `port` among them. Start is true once
// the port takes connections. Ended with SIGQUIT (SIGKILL after 5 s) with
// the object.
class NginxServer {
 public:
  bool Start(const std::string& dir, int port, const std::string& server) {
    std::error_code ec;
    std::filesystem::create_directories(dir + "/logs", ec);
    const std::string conf = std::string(geteuid() == 0 ? "user root;\n" : "") + "worker_processes 1;\nerror_log " +
                             dir + "/logs/error.log;\npid " + dir +
                             "/nginx.pid;\nevents { worker_connections 64; }\nhttp {\n  access_log " + dir +
                             "/logs/access.log;\n  client_body_temp_path " + dir + "/body;\n  proxy_temp_path " + dir +
                             "/proxy;\n  fastcgi_temp_path " + dir + "/fastcgi;\n  uwsgi_temp_path " + dir +
                             "/uwsgi;\n  scgi_temp_path " + dir + "/scgi;\n  server {\n" + server + "  }\n}\n";
    WriteFile(dir + "/nginx.conf", conf);
    if (!m_proc.Start({"nginx", "-p", dir, "-e", dir + "/logs/error.log", "-c", dir + "/nginx.conf", "-g", "daemon off;"},
                      {}, dir + "/logs/stdout.log"))
      return false;
    return WaitForPort(port, 10000);
  }
  ~NginxServer() {
    m_proc.Signal(SIGQUIT);
    if (m_proc.Wait(5000) < 0) m_proc.Kill();
  }

 private:
  ChildProcess m_proc;
};

// Debian's snmpd in the foreground on a free loopback UDP port, its files in
// a folder of its own (its state in dir/persist, its log in dir/snmpd.log).
// Start tries a few ports (another process may take the UDP port first):
// each time `conf` gives the configuration for `port`, and `serves` is
// asked every 100 ms (10 s at the most) whether snmpd answers yet.
struct SnmpdAgent {
  TempDir dir;
  ChildProcess proc;
  int port = 0;

  bool Start(const std::function<std::string()>& conf, const std::function<bool()>& serves) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      port = FreePort();
      mkdir(dir.File("persist").c_str(), 0700);
      WriteFile(dir.File("snmpd.conf"), conf());
      if (proc.Start({"/usr/sbin/snmpd", "-f", "-C", "-c", dir.File("snmpd.conf"), "-Lf", dir.File("snmpd.log"), "-I",
                      "-smux,mteTrigger,mteTriggerConf", "udp:127.0.0.1:" + std::to_string(port)},
                     {"SNMP_PERSISTENT_DIR=" + dir.File("persist"), "MIBS=", "MIBDIRS=/nonexistent"},
                     dir.File("snmpd.out"))) {
        for (int i = 0; i < 100 && proc.Running(); ++i) {
          if (serves()) return true;
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      }
      proc.Kill();
    }
    return false;
  }
};

// An ed25519 key pair made with ssh-keygen at `path` (the public key at
// path.pub), protected by `passphrase` ("" for none).
inline bool MakeSshKey(const std::string& path, const std::string& passphrase = "") {
  std::string out;
  return RunToEnd({"ssh-keygen", "-q", "-t", "ed25519", "-N", passphrase, "-f", path}, {}, "/dev/null", 30000, out) ==
         0;
}

// OpenSSH's sshd in the foreground on 127.0.0.1:`port`, its files in `dir`:
// the host key dir/host_key, the keys of dir/authorized_keys, key and
// password logins (root's too), then the lines `extraConfig`; its log in
// dir/sshd.log. True once it listens.
inline bool StartSshd(ChildProcess& proc, const std::string& dir, int port, const std::string& extraConfig) {
  ::mkdir("/run/sshd", 0755);
  WriteFile(dir + "/sshd_config", "Port " + std::to_string(port) + "\nListenAddress 127.0.0.1\nHostKey " + dir +
                                      "/host_key\nPidFile " + dir + "/sshd.pid\nAuthorizedKeysFile " + dir +
                                      "/authorized_keys\nStrictModes no\nUsePAM no\n"
                                      "PasswordAuthentication yes\nPubkeyAuthentication yes\n"
                                      "PermitRootLogin yes\nLogLevel ERROR\n" +
                                      extraConfig);
  return proc.Start({"/usr/sbin/sshd", "-D", "-e", "-f", dir + "/sshd_config"}, {}, dir + "/sshd.log") &&
         WaitForPort(port, 10000);
}

// The name of the user this process runs as ("root" where it has none).
inline std::string UserName() {
  struct passwd* pw = getpwuid(getuid());
  return pw != nullptr ? pw->pw_name : "root";
}

// This test program started again with `env` added, which its main takes
// as the word to serve (ServeUntilKilled); Start is true once the ready
// file names the server's process handle (10 s at the most).
struct SelfServer {
  ChildProcess proc;
  int handle = 0;
  std::string log;

  bool Start(const std::vector<std::string>& env, const std::string& readyFile, const std::string& logFile) {
    log = logFile;
    char self[4096] = {0};
    if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) return false;
    if (!proc.Start({self}, env, log)) return false;
    for (int i = 0; i < 400 && !FileExists(readyFile); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (!FileExists(readyFile)) return false;
    handle = std::atoi(ReadFile(readyFile).c_str());
    return handle > 0;
  }
};

// The serving side of a SelfServer, once it serves: names its process
// handle in the ready file (written aside and renamed, never seen in part)
// and serves until it is killed.
[[noreturn]] inline void ServeUntilKilled(const std::string& readyFile, int handle) {
  WriteFile(readyFile + ".tmp", std::to_string(handle) + "\n");
  std::rename((readyFile + ".tmp").c_str(), readyFile.c_str());
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// User `name` of an install made with the steps of UserTokenSteps, each run
// by `token` (tolva-token of the install with those arguments: its status,
// its output in the second argument); the user's token written to `file`.
// False when a step failed (its output in `why`).
inline bool MakeUserTokenFile(const std::function<int(const std::vector<std::string>&, std::string&)>& token,
                              const std::string& file, const std::string& name,
                              const std::vector<std::vector<std::string>>& rights, const std::vector<std::string>& nes,
                              std::string& why) {
  for (const auto& step : UserTokenSteps(name, rights, nes))
    if (token(step, why) != 0) return false;
  WriteFile(file, why.substr(0, why.find('\n')));
  return true;
}

// tolva-call with a user's token file, then `args`.
inline std::vector<std::string> TokenFileCall(const std::string& tokenFile, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {BinaryPath("tolva-call"), "--token-file", tokenFile};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace tolva_test
