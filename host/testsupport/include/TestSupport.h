#pragma once
// Test helpers shared by every suite.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
// The file's text, or "" when there is no such file.
std::string FileText(const std::string& path);
// Polls `pred` every stepMs until it holds or timeoutMs have passed; its
// last answer.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs, int stepMs = 100);

// A TCP port on 127.0.0.1 that nothing listens on right now, claimed for
// the life of this process: no other test is given it.
int FreePort();
// Claims a fixed port (a shipped default) for the life of this process, so
// that no test running beside it is given it by FreePort; waits at most
// timeoutMs for a test that was given it to end. True when this process
// holds it (claimed before too); false when it could not, or FreePort gave
// it to this process for another use.
bool ClaimPort(int port, int timeoutMs);
// Waits until something accepts connections on 127.0.0.1:port.
bool WaitForPort(int port, int timeoutMs);

// A child process started from an argument vector (no shell), so that
// nothing a test started outlives the test: the child leads a session of its
// own (and so a process group), Kill ends every process of the session (those
// a descendant put in groups of their own as well: nginx's workers, a
// supervisor's processes), and a keeper process ends them too when this
// process ends in any way (a failure, an exception, exit without destructors,
// SIGTERM or SIGKILL from ctest's time-out included). Killed with SIGKILL on
// destruction unless it already ended. A leader that ended stays unreaped
// (Pid() keeps its pid) until Kill or destruction: its pid is the session's
// id, which no other process can take meanwhile.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (looked up on PATH). Output goes to logFile when given.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
             const std::string& logFile = "");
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
  pid_t m_group = -1;   // the child's process group while it may have members
  pid_t m_keeper = -1;  // the keeper process of that group
  int m_keeperFd = -1;  // this process's end of the keeper's pipe
};

// The processes of the process group, or of the session, of that id that
// still run (zombies not counted), -1 when /proc cannot be read.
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
int RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const std::string& logFile,
             int timeoutMs, std::string& output);

// Lines a suite catches (from a log sink or observer of the code under
// test), safe for the threads that write them.
class CaughtLines {
 public:
  void Add(const std::string& line);
  std::vector<std::string> All() const;
  // The lines that hold `text`.
  std::vector<std::string> With(const std::string& text) const;
  bool Has(const std::string& text) const { return !With(text).empty(); }
  void Clear();

 private:
  mutable std::mutex m_lock;
  std::vector<std::string> m_lines;
};

// A service process of the test boot library (svctestboot) started with
// tolva-launch as "svc<proc>", with its log in <dir>/<tag>.log. SVCBOOT_PROC,
// SVCBOOT_READY (<dir>/<tag>.ready) and TOLVA_MODULE_PATH (the built
// libraries) are set here unless `env` names them; `env` gives the rest
// (APP_CONF_FILE, SVCBOOT_MODULES, SVCBOOT_TMS, ...), the first entry of a
// name counting. Start waits up to waitMs for the ready file, which holds the
// process's handle: false when it does not come or the process ends first.
// The process gets SIGTERM on destruction (SIGKILL after 10 s).
class SvcBootProcess {
 public:
  SvcBootProcess() = default;
  ~SvcBootProcess();
  SvcBootProcess(const SvcBootProcess&) = delete;
  SvcBootProcess& operator=(const SvcBootProcess&) = delete;
  bool Start(int proc, const TempDir& dir, const std::string& tag, const std::vector<std::string>& env,
             int waitMs = 15000);

  ChildProcess child;
  std::string log;
  int handle = 0;
};

// The key file of the install this test program is, in a folder that lives
// as long as the process: made on first call and named in this process's
// TOLVA_KEY_FILE, which every process and tool it starts inherits, so that
// service and user tokens made by any of them verify in the others.
const std::string& InstallKeyFile();

// The tolva-token steps (each its arguments after the key file and the
// deployment file) that make user `name` of an install: add-user, a grant
// for each right (OTID OSTID OID CMD, -1 for any), add-device for each NE,
// and the token's issue for 127.0.0.1, which prints it on its first line.
std::vector<std::vector<std::string>> UserTokenSteps(const std::string& name,
                                                     const std::vector<std::vector<std::string>>& rights,
                                                     const std::vector<std::string>& nes);
// tolva-token with the install's key file and deployment file, then `args`.
std::vector<std::string> TokenCommand(const std::string& keyFile, const std::string& conf,
                                      const std::vector<std::string>& args);

// A private nats-server on a free loopback port, over TLS only (NatsTlsConf)
// and with authorisation (NatsAuthConf). With JetStream its store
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
// The texts of the files of a folder whose names end in ".log", joined in
// name order (a log and its later parts); empty when there is none.
std::string ReadLogFolder(const std::string& dir);
// The texts of every file under a folder and its subfolders, joined in path
// order; empty when there is none.
std::string ReadLogTree(const std::string& dir);

// Path of a program: TOLVA_BINARY_DIR/bin/<name>.
std::string BinaryPath(const std::string& name);
// TOLVA_BINARY_DIR/lib.
std::string LibraryDir();
// TOLVA_SOURCE_DIR.
std::string SourceDir();
// The source tree's package/ folder copied (cp -r) to an install root, made
// with the var/db, var/log and var/run folders the installation makes and
// the folders `dirs`; false when a step failed.
bool InstallPackageTree(const std::string& root, const std::vector<std::string>& dirs = {});
// Copies files of the source tree's package/ folder (paths relative to it)
// to the same places under an install root, as the installation puts them;
// false when one cannot be read or written.
bool InstallPackageFiles(const std::string& root, const std::vector<std::string>& files);

// The NATS server and PostgreSQL cluster that scripts/test started, or empty.
std::string NatsUrl();
std::string PostgresConnInfo();

}  // namespace tolva_test
