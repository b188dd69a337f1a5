// The access stack against independent servers: GNU inetutils telnetd
// (started per connection, as inetd would, with /bin/sh instead of a login)
// and OpenSSH's sshd with a key login, each giving a plain shell.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "CliSession.h"
#include "CliSimPeer.h"
#include "TestSupport.h"

// POSIX leaves the declaration of this variable to the program. It is handed to posix_spawn so
// that telnetd inherits the test's environment.
extern char** environ;

namespace {

// Accepts connections on a loopback port and hands each to a telnetd child.
class TelnetdPeer {
 public:
  // Listens before the thread starts, so a client may connect as soon as this returns true: the
  // kernel queues the connection until Loop accepts it. On failure no thread exists and the
  // destructor just closes the socket.
  bool Start() {
    m_port = tolva_test::FreePort();
    // Close-on-exec keeps the listening socket out of the telnetd children, which would otherwise
    // hold the port open.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(m_port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(m_fd, 8) != 0) return false;
    m_thread = std::thread([this] { Loop(); });
    return true;
  }
  // The order matters. Loop uses m_fd and m_children without a lock, so the thread is joined
  // before the socket is closed and the list is read. The children are then killed and waited for,
  // so none stays behind as a zombie.
  ~TelnetdPeer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
    for (pid_t p : m_children) {
      ::kill(p, SIGKILL);
      ::waitpid(p, nullptr, 0);
    }
  }
  int Port() const { return m_port; }

 private:
  void Loop() {
    while (!m_stop) {
      pollfd p{m_fd, POLLIN, 0};
      // The 100 ms limit lets the loop look at m_stop again when no client comes, so the join in
      // the destructor waits about that long at most for an idle loop.
      if (::poll(&p, 1, 100) != 1) continue;
      int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      posix_spawn_file_actions_t fa;
      posix_spawn_file_actions_init(&fa);
      // The connection becomes the child's standard input, output and error, which is how inetd
      // hands it over. dup2 clears close-on-exec on these copies, while c itself closes at exec.
      // The parent closes its own c below, so the client sees the end of the connection once the
      // child's side is gone.
      for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_adddup2(&fa, c, fd);
      const char* argv[] = {"/usr/sbin/telnetd", "-h", "-E", "/bin/sh", nullptr};
      pid_t pid = -1;
      // A pid is kept only when the spawn succeeded. A stored -1 would make the destructor's kill
      // signal every process the test may reach.
      if (posix_spawn(&pid, argv[0], &fa, nullptr, const_cast<char**>(argv), environ) == 0) m_children.push_back(pid);
      posix_spawn_file_actions_destroy(&fa);
      ::close(c);
    }
  }
  int m_port = 0, m_fd = -1;
  // Atomic because the destructor sets it while Loop reads it on the other thread.
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::vector<pid_t> m_children;
};

TEST(IndependentPeers, TelnetdShell) {
  if (::access("/usr/sbin/telnetd", X_OK) != 0) GTEST_SKIP() << "inetutils-telnetd is not installed";
  // Declared before the session, so the session is destroyed first and closes its connection while
  // telnetd is still there.
  TelnetdPeer telnetd;
  ASSERT_TRUE(telnetd.Start());
  CliSessionParam p;
  p.m_iPort = telnetd.Port();
  p.m_plugins = {"none-such"};  // no plug-in: the stack's own prompt rule
  p.m_iLoginTimeoutMs = 10000;
  ZetoCli::CliSession s(p);
  ASSERT_EQ(CLI_OK, s.Open());
  std::string out;
  // The terminal may echo the command back, but the echo reads "answer-$((6*7))". "answer-42"
  // appears only if the shell ran the line.
  ASSERT_EQ(CLI_OK, s.RunCommand("echo answer-$((6*7))", out));
  EXPECT_NE(std::string::npos, out.find("answer-42")) << out;
  ASSERT_EQ(CLI_OK, s.RunCommand("echo again", out));
  EXPECT_NE(std::string::npos, out.find("again")) << out;
}

TEST(IndependentPeers, SshdKeyLoginAndHostKeyCheck) {
  tolva_test::TempDir dir;
  const std::string hostKey = tolva_test::MakeSshHostKey(dir.Path(), "host_key");
  const std::string otherKey = tolva_test::MakeSshHostKey(dir.Path(), "other_key");
  const std::string clientKey = tolva_test::MakeSshHostKey(dir.Path(), "client_key");
  ASSERT_FALSE(clientKey.empty());
  // Only the client key is listed here, which is what makes the login with otherKey fail further
  // down.
  tolva_test::WriteFile(dir.File("authorized_keys"), tolva_test::ReadFile(clientKey + ".pub"));
  ::mkdir("/run/sshd", 0755);  // the privilege separation folder sshd insists on
  const int port = tolva_test::FreePort();
  // Both runs use the same port and file, so the second sshd has the same known-hosts name and
  // differs only in its key. sshd reads the file at start, so this must be called before each
  // Start. StrictModes is off because sshd would otherwise check the owner and mode of the folders
  // above authorized_keys.
  auto config = [&](const std::string& key) {
    tolva_test::WriteFile(dir.File("sshd_config"),
                          "Port " + std::to_string(port) + "\nListenAddress 127.0.0.1\nHostKey " + key + "\nPidFile " +
                              dir.File("sshd.pid") + "\nAuthorizedKeysFile " + dir.File("authorized_keys") +
                              "\nStrictModes no\nUsePAM no\nPasswordAuthentication no\nPubkeyAuthentication yes\n"
                              "PermitRootLogin yes\nLogLevel ERROR\n");
  };
  config(hostKey);
  auto sshd = std::make_unique<tolva_test::ChildProcess>();
  // -D keeps sshd in the foreground, so the child process is the server itself and the later
  // SIGTERM reaches it. -e sends its messages to standard error.
  ASSERT_TRUE(sshd->Start({"/usr/sbin/sshd", "-D", "-e", "-f", dir.File("sshd_config")}, {}, dir.File("sshd.log")));
  ASSERT_TRUE(tolva_test::WaitForPort(port, 10000)) << tolva_test::ReadFile(dir.File("sshd.log"));

  CliSessionParam p;
  p.m_protocol = CliProtocol::Ssh;
  p.m_iPort = port;
  p.m_strUser = "root";
  // An sshd that does not run as root can log in only the user it runs as, so the current user
  // takes the place of root when it is known.
  if (const char* u = std::getenv("USER")) p.m_strUser = u;
  p.m_strPrivateKeyFile = clientKey;
  // The file does not exist yet. The first Open meets an unknown key and, with no policy set,
  // saves it.
  p.m_strKnownHostsFile = dir.File("known_hosts");
  p.m_plugins = {"none-such"};
  {
    ZetoCli::CliSession s(p);
    ASSERT_EQ(CLI_OK, s.Open()) << tolva_test::ReadFile(dir.File("sshd.log"));
    std::string out;
    ASSERT_EQ(CLI_OK, s.RunCommand("echo answer-$((6*7))", out)) << out;
    EXPECT_NE(std::string::npos, out.find("answer-42")) << out;
    ASSERT_EQ(CLI_OK, s.RunCommand("echo again", out)) << out;
    EXPECT_NE(std::string::npos, out.find("again")) << out;
  }
  // ssh-keygen, reading the store, finds the key sshd offered.
  std::string found;
  ASSERT_EQ(
      0, tolva_test::RunToEnd({"ssh-keygen", "-F", "[127.0.0.1]:" + std::to_string(port), "-f", p.m_strKnownHostsFile},
                              {}, dir.File("kg.log"), 30000, found));
  std::istringstream pub(tolva_test::ReadFile(hostKey + ".pub"));
  std::string type, b64;
  pub >> type >> b64;
  EXPECT_NE(std::string::npos, found.find(b64));

  // sshd back with another host key: refused before any login.
  sshd->Signal(SIGTERM);
  // The old sshd has to be gone before the next one can bind the same port.
  sshd->Wait(5000);
  config(otherKey);
  sshd = std::make_unique<tolva_test::ChildProcess>();
  ASSERT_TRUE(sshd->Start({"/usr/sbin/sshd", "-D", "-e", "-f", dir.File("sshd_config")}, {}, dir.File("sshd2.log")));
  ASSERT_TRUE(tolva_test::WaitForPort(port, 10000));
  // The store still holds the first key under this host and port, so the new key counts as
  // changed.
  ZetoCli::CliSession changed(p);
  EXPECT_EQ(CLI_ERR_HOSTKEY, changed.Open());
  // A key sshd does not know: the login is refused.
  p.m_strPrivateKeyFile = otherKey;
  // Gets past the host key check, which would otherwise end Open with CLI_ERR_HOSTKEY before the
  // login is tried.
  p.m_strHostKeyPolicy = "accept-all";
  ZetoCli::CliSession wrongKey(p);
  EXPECT_EQ(CLI_ERR_AUTH, wrongKey.Open());
  p.m_strPrivateKeyFile = dir.File("missing");
  ZetoCli::CliSession noKey(p);
  // A key file that cannot be read is a parameter error, kept apart from a login the server
  // refused.
  EXPECT_EQ(CLI_ERR_PARAM, noKey.Open());
  sshd->Signal(SIGTERM);
  sshd->Wait(5000);
}

// sshd offering keyboard-interactive only: the stack logs in that way. Without
// PAM sshd has no device to ask with, so it refuses; the exchange itself is
// tested against tolva-sim-cli (dialogue_test.cpp).
TEST(IndependentPeers, SshdKeyboardInteractiveOnly) {
  tolva_test::TempDir dir;
  const std::string hostKey = tolva_test::MakeSshHostKey(dir.Path(), "host_key");
  ASSERT_FALSE(hostKey.empty());
  ::mkdir("/run/sshd", 0755);
  const int port = tolva_test::FreePort();
  // With PAM, password and public key off, keyboard-interactive is the method left to try.
  // LogLevel DEBUG is needed because sshd writes the "method" lines checked below at that level.
  tolva_test::WriteFile(dir.File("sshd_config"),
                        "Port " + std::to_string(port) + "\nListenAddress 127.0.0.1\nHostKey " + hostKey +
                            "\nPidFile " + dir.File("sshd.pid") +
                            "\nUsePAM no\nPasswordAuthentication no\nPubkeyAuthentication no\n"
                            "KbdInteractiveAuthentication yes\nPermitRootLogin yes\nLogLevel DEBUG\n");
  tolva_test::ChildProcess sshd;
  ASSERT_TRUE(sshd.Start({"/usr/sbin/sshd", "-D", "-e", "-f", dir.File("sshd_config")}, {}, dir.File("sshd.log")));
  ASSERT_TRUE(tolva_test::WaitForPort(port, 10000)) << tolva_test::ReadFile(dir.File("sshd.log"));
  CliSessionParam p;
  p.m_protocol = CliProtocol::Ssh;
  p.m_iPort = port;
  p.m_strUser = "root";
  p.m_strPassword = "kbd-pw-31";
  p.m_strKnownHostsFile = dir.File("known_hosts");
  p.m_plugins = {"none-such"};
  ZetoCli::CliSession s(p);
  EXPECT_EQ(CLI_ERR_AUTH, s.Open());
  sshd.Signal(SIGTERM);
  sshd.Wait(5000);
  // Read after sshd has been told to stop and waited for, so that the log covers the whole
  // exchange.
  const std::string log = tolva_test::ReadFile(dir.File("sshd.log"));
  EXPECT_NE(std::string::npos, log.find("method keyboard-interactive")) << log;
  EXPECT_EQ(std::string::npos, log.find("method password")) << "no password offered where none is asked";
}

}  // namespace
