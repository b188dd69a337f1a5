#pragma once
// Test helpers shared by every suite.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tolva_test {

// A fresh folder under $TMPDIR, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// A TCP port on 127.0.0.1 that nothing listens on right now.
int FreePort();
// Waits until something accepts connections on 127.0.0.1:port.
bool WaitForPort(int port, int timeoutMs);

// A child process started from an argument vector (no shell). Killed with
// SIGKILL on destruction unless it already ended.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (looked up on PATH). Output goes to logFile when given.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
             const std::string& logFile = "");
  // Before Start, for servers that fork helpers of their own (nginx's
  // workers, snmpd's scripts): the child leads a process group of its own,
  // Kill ends the whole group, and a keeper process ends it too when this
  // process ends in any way (a crash, abort or SIGKILL included), so that no
  // server of a test outlives the test.
  void EndWithThisProcess() { m_ownGroup = true; }
  pid_t Pid() const { return m_pid; }
  bool Running();
  void Signal(int sig);
  // Sends SIGSTOP and waits until every thread of the process has stopped
  // (kill() only queues the stop: threads already running may still read and
  // answer messages for a moment). False when it did not stop within timeoutMs
  // or ended meanwhile.
  bool Stop(int timeoutMs = 5000);
  // Waits for the end; returns the exit status (128 + signal when killed), or
  // -1 when it did not end within timeoutMs.
  int Wait(int timeoutMs);
  void Kill();

 private:
  void ReleaseKeeper();
  pid_t m_pid = -1;
  int m_status = -1;
  bool m_ownGroup = false;
  pid_t m_group = -1;   // the child's process group while it may have members
  pid_t m_keeper = -1;  // the keeper process of that group
  int m_keeperFd = -1;  // this process's end of the keeper's pipe
};

// The processes of the process group that still run (zombies not counted),
// -1 when /proc cannot be read.
int LiveProcessesOfGroup(pid_t group);

// How the owner of a test server ends in RunServerOwner.
enum class OwnerEnd { kDestroyed, kExitWithoutDestructors, kSigkill };
struct OwnerRun {
  pid_t group = -1;     // the server's process group (its leader's pid); -1: it did not start
  int liveAtStart = 0;  // its live processes while the owner ran
  bool ended = false;   // whether none was left within 5 s of the owner's end
};
// Forks an owner process that runs `start`: it starts a server, sets
// `destroy` to what ends it as its fixture's destructor would, and answers
// the pid of the server's group leader (0 when it did not start). The owner
// is then ended as `how` says; whether the server's group went with it is
// answered.
OwnerRun RunServerOwner(OwnerEnd how, const std::function<pid_t(std::function<void()>& destroy)>& start);

// Runs a program to its end with its output in logFile: the exit status (-1
// when it did not start or end within timeoutMs) and, in `output`, what it
// wrote.
int RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
             const std::string& logFile, int timeoutMs, std::string& output);

// The key file of the install this test program is, in a folder that lives
// as long as the process: made on first call and named in this process's
// TOLVA_KEY_FILE, which every process and tool it starts inherits, so that
// service and user tokens made by any of them verify in the others.
const std::string& InstallKeyFile();

// A private nats-server on a free loopback port. With JetStream its store
// lives under the work folder and survives Kill/Start, which reuse the port.
class NatsServer {
 public:
  explicit NatsServer(const std::string& workDir, bool jetStream = false);
  // The largest message the server takes (nats-server's max_payload, e.g.
  // "8MB"); empty keeps the server's own (1 MB). Call before Start.
  void SetMaxPayload(const std::string& size) { m_maxPayload = size; }
  ~NatsServer();
  NatsServer(const NatsServer&) = delete;
  NatsServer& operator=(const NatsServer&) = delete;
  // Starts the server and waits until it accepts connections.
  bool Start();
  void Kill();
  int Port() const { return m_port; }
  std::string Url() const;
  // Writes a deployment file naming this server (workDir/deploy.json) and
  // returns its path.
  std::string WriteDeployFile() const;

 private:
  std::string m_dir;
  bool m_jetStream;
  std::string m_maxPayload;
  int m_port;
  std::unique_ptr<ChildProcess> m_proc;
};

// The key=value pairs of a libpq connection string.
std::map<std::string, std::string> ParseConnInfo(const std::string& conninfo);
// Bytes as lower-case hexadecimal text, two digits a byte.
std::string Hex(const std::string& bytes);
// A text cut at newlines (a last line without newline counts).
std::vector<std::string> SplitLines(const std::string& text);

// Path of a program: TOLVA_BINARY_DIR/bin/<name>.
std::string BinaryPath(const std::string& name);
// TOLVA_BINARY_DIR/lib.
std::string LibraryDir();
// TOLVA_SOURCE_DIR.
std::string SourceDir();
// Copies files of the source tree's package/ folder (paths relative to it)
// to the same places under an install root, as the installation puts them;
// false when one cannot be read or written.
bool InstallPackageFiles(const std::string& root, const std::vector<std::string>& files);

// The NATS server and PostgreSQL cluster that scripts/test started, or empty.
std::string NatsUrl();
std::string PostgresConnInfo();

}  // namespace tolva_test
