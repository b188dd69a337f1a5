#include "TestSupport.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "NatsCluster.h"
#include "ThreadCpuTime.h"
#include "ZetoInstallTls.h"
#include "ZetoKeyStore.h"
#include "ZetoNatsCredentials.h"

extern char** environ;

namespace tolva_test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tolva-test-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_path = buf.data();
}

static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

TempDir::~TempDir() { nftw(m_path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << content;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string FileText(const std::string& path) { return FileExists(path) ? ReadFile(path) : std::string(); }

bool WaitFor(const std::function<bool()>& pred, int timeoutMs, int stepMs) {
  for (int waited = 0; waited < timeoutMs; waited += stepMs) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
  }
  return pred();
}

namespace {
double ThreadCpuMs(pthread_t thread) {
  clockid_t id;
  timespec ts{};
  if (pthread_getcpuclockid(thread, &id) != 0 || clock_gettime(id, &ts) != 0) return -1;
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
}  // namespace

double ThreadCpuMsOver(pthread_t thread, int intervalMs) {
  const double before = ThreadCpuMs(thread);
  std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(intervalMs));
  const double after = ThreadCpuMs(thread);
  return before < 0 || after < 0 ? -1 : after - before;
}

std::vector<std::vector<std::string>> UserTokenSteps(const std::string& name,
                                                     const std::vector<std::vector<std::string>>& rights,
                                                     const std::vector<std::string>& nes) {
  std::vector<std::vector<std::string>> steps = {{"add-user", name}};
  for (const auto& r : rights) {
    std::vector<std::string> g = {"grant", name};
    g.insert(g.end(), r.begin(), r.end());
    steps.push_back(g);
  }
  for (const auto& ne : nes) steps.push_back({"add-device", name, ne});
  steps.push_back({"issue", name, "--ip", "127.0.0.1"});
  return steps;
}

std::vector<std::string> TokenCommand(const std::string& keyFile, const std::string& conf,
                                      const std::vector<std::string>& args) {
  std::vector<std::string> argv = {BinaryPath("tolva-token"), "--key-file", keyFile, "--conf", conf};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

void CaughtLines::Add(const std::string& line) {
  std::lock_guard<std::mutex> l(m_lock);
  m_lines.push_back(line);
}

std::vector<std::string> CaughtLines::All() const {
  std::lock_guard<std::mutex> l(m_lock);
  return m_lines;
}

std::vector<std::string> CaughtLines::With(const std::string& text) const {
  std::lock_guard<std::mutex> l(m_lock);
  std::vector<std::string> out;
  for (const std::string& line : m_lines)
    if (line.find(text) != std::string::npos) out.push_back(line);
  return out;
}

void CaughtLines::Clear() {
  std::lock_guard<std::mutex> l(m_lock);
  m_lines.clear();
}

SvcBootProcess::~SvcBootProcess() {
  child.Signal(SIGTERM);
  if (child.Wait(10000) < 0) child.Kill();
}

bool SvcBootProcess::Start(int proc, const TempDir& dir, const std::string& tag, const std::vector<std::string>& env,
                           int waitMs) {
  const std::string ready = dir.File(tag + ".ready");
  log = dir.File(tag + ".log");
  std::vector<std::string> all, names;
  std::vector<std::string> given = env;
  for (const std::string& e :
       {"SVCBOOT_PROC=" + std::to_string(proc), "SVCBOOT_READY=" + ready, "TOLVA_MODULE_PATH=" + LibraryDir()})
    given.push_back(e);
  for (const std::string& e : given) {
    const std::string name = e.substr(0, e.find('=') + 1);
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    names.push_back(name);
    all.push_back(e);
  }
  if (!child.Start({BinaryPath("tolva-launch"), "--name", "svc" + std::to_string(proc), "svctestboot"}, all, log))
    return false;
  for (int waited = 0; waited < waitMs && !FileExists(ready); waited += 25) {
    if (!child.Running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (!FileExists(ready)) return false;
  handle = std::atoi(ReadFile(ready).c_str());
  return true;
}

namespace {

// The ports the kernel hands out for outgoing connections.
std::pair<int, int> EphemeralPorts() {
  int lo = 32768, hi = 60999;
  std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
  in >> lo >> hi;
  return {lo, hi};
}

// Where each port a test was given is claimed (a locked file per port).
const std::string kPortClaims = "/tmp/tolva-test-ports";
// The ports this process claimed, and the lock over them.
std::mutex g_portsLock;
std::set<int> g_portsGiven;
// Those of them claimed as fixed ports (ClaimPort).
std::set<int> g_portsFixed;

// The port's claim file, open (made with its folder when missing), or -1.
int OpenPortClaim(int port) {
  // Shared by every user's tests: open to all, as /tmp is (the mode is set
  // apart from the umask; another user's folder is left as it is).
  if (::mkdir(kPortClaims.c_str(), 01777) == 0) ::chmod(kPortClaims.c_str(), 01777);
  return ::open((kPortClaims + "/" + std::to_string(port)).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
}

}  // namespace

bool ClaimPort(int port, int timeoutMs) {
  std::lock_guard<std::mutex> hold(g_portsLock);
  // Claimed already as a fixed port: this process holds it. Given by
  // FreePort for another use: not claimed twice.
  if (g_portsFixed.count(port) != 0) return true;
  if (g_portsGiven.count(port) != 0) return false;
  const int claim = OpenPortClaim(port);
  if (claim < 0) return false;
  // Held by a test running beside this one until it ends: wait for it.
  const bool taken =
      WaitFor([&] { return ::flock(claim, LOCK_EX | LOCK_NB) == 0; }, timeoutMs, 100);
  if (!taken) {
    ::close(claim);
    return false;
  }
  g_portsGiven.insert(port);  // the claim stays open until the process ends
  g_portsFixed.insert(port);
  return true;
}

int FreePort() {
  // Outside the ephemeral range: a port picked there could be taken by any
  // outgoing connection before the server it is meant for binds it. Each
  // port given is claimed for the life of this process by a lock on a file
  // of its own, so tests running side by side are never given the same one.
  std::lock_guard<std::mutex> hold(g_portsLock);
  std::set<int>& given = g_portsGiven;
  const auto [lo, hi] = EphemeralPorts();
  const int first = lo > 12000 ? 10000 : hi + 1;
  const int last = lo > 12000 ? lo - 1 : 65535;
  if (first > last) throw std::runtime_error("no port range outside the ephemeral ports");
  const int span = last - first + 1;
  std::random_device seed;
  const int start = static_cast<int>(seed() % static_cast<unsigned>(span));
  for (int i = 0; i < span; ++i) {
    const int port = first + (start + i) % span;
    if (given.count(port) != 0) continue;
    const int claim = OpenPortClaim(port);
    if (claim < 0) continue;
    if (::flock(claim, LOCK_EX | LOCK_NB) != 0) {
      ::close(claim);
      continue;
    }
    // Free on every address, over TCP and UDP: stand-ins listen on other
    // loopback addresses too (gateway NEs, SNMP agents), where a server of
    // another run may hold the port.
    bool free = true;
    for (const int kind : {SOCK_STREAM, SOCK_DGRAM}) {
      const int fd = ::socket(AF_INET, kind | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_ANY);
      addr.sin_port = htons(static_cast<uint16_t>(port));
      free = free && fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
      if (fd >= 0) ::close(fd);
    }
    if (!free) {
      ::close(claim);
      continue;
    }
    given.insert(port);  // the claim stays open until the process ends
    return port;
  }
  throw std::runtime_error("no free port");
}

bool WaitForPort(int port, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    // With no listener, a connect to a loopback port of the ephemeral range
    // can meet itself (simultaneous open on the same local port): not a server.
    bool self = false;
    if (r == 0) {
      sockaddr_in local{};
      socklen_t len = sizeof(local);
      self = ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 && local.sin_port == addr.sin_port;
    }
    ::close(fd);
    if (r == 0 && !self) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

ChildProcess::~ChildProcess() {
  Kill();
  ReleaseKeeper();
}

namespace {

// The fields of /proc/<pid>/stat after the command name: state, parent,
// process group, session. Only system calls, so that a forked child of this
// threaded process may use it. False when the process is gone.
bool ReadStat(const char* pid, char& state, long& pgrp, long& session) {
  char path[64] = "/proc/";
  size_t at = 6;
  for (const char* c = pid; *c != '\0' && at < sizeof path - 6; ++c) path[at++] = *c;
  const char tail[] = "/stat";
  for (const char* c = tail; *c != '\0'; ++c) path[at++] = *c;
  path[at] = '\0';
  const int fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_CLOEXEC));
  if (fd < 0) return false;
  char buf[512];
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return false;
  buf[n] = '\0';
  const char* p = nullptr;
  for (const char* c = buf; *c != '\0'; ++c)
    if (*c == ')') p = c;  // the name may hold ')': its last one ends it
  if (p == nullptr) return false;
  ++p;
  while (*p == ' ') ++p;
  state = *p++;
  long field[3] = {0, 0, 0};  // parent, group, session
  for (long& v : field) {
    while (*p == ' ') ++p;
    bool minus = *p == '-';
    if (minus) ++p;
    if (*p < '0' || *p > '9') return false;
    for (; *p >= '0' && *p <= '9'; ++p) v = v * 10 + (*p - '0');
    if (minus) v = -v;
  }
  pgrp = field[1];
  session = field[2];
  return true;
}

// Calls `each(pid, state)` for every process of process group `id` or of
// session `id` (a session leader's pid is both). Only system calls (see
// ReadStat); false when /proc cannot be read.
template <typename Each>
bool ForEachOfSession(pid_t id, Each&& each) {
  const int dir = static_cast<int>(syscall(SYS_openat, AT_FDCWD, "/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir < 0) return false;
  alignas(8) char buf[8192];
  for (;;) {
    const long n = syscall(SYS_getdents64, dir, buf, sizeof buf);
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      // struct linux_dirent64: d_ino (8), d_off (8), d_reclen (2), d_type (1), d_name
      unsigned short reclen = 0;
      std::memcpy(&reclen, buf + off + 16, sizeof reclen);
      const char* name = buf + off + 19;
      off += reclen;
      if (name[0] < '1' || name[0] > '9') continue;
      char state = 0;
      long pgrp = 0, session = 0;
      if (!ReadStat(name, state, pgrp, session) || (pgrp != id && session != id)) continue;
      long pid = 0;
      for (const char* c = name; *c >= '0' && *c <= '9'; ++c) pid = pid * 10 + (*c - '0');
      each(static_cast<pid_t>(pid), state);
    }
  }
  close(dir);
  return true;
}

// SIGKILL to the process group `id` and to every process of session `id`:
// the helpers a server put in groups of their own (a supervisor does) go
// too. Repeated while one still runs (one may have forked meanwhile, or not
// be gone yet), every 10 ms for at most 2 s. Only system calls (see ReadStat).
void KillSession(pid_t id) {
  for (int round = 0; round < 200; ++round) {
    ::kill(-id, SIGKILL);
    bool left = false;
    ForEachOfSession(id, [&](pid_t pid, char state) {
      if (state == 'Z' || pid == id) return;  // the leader's pid is the id: it goes with the group
      ::kill(pid, SIGKILL);
      left = true;
    });
    if (!left) return;
    const struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

// A process that ends the session `group` (its groups) once this process has gone:
// it waits on a pipe whose only writer is this process (the end is closed on
// exec, and the keeper closes every other descriptor), so the pipe's end of
// data comes when this process ends, however it ends. A byte on the pipe
// instead lets it go without killing. Signals meant for the test's terminal
// group do not end it before its work. -1 when it could not be started.
pid_t StartKeeper(pid_t group, int& writeFd) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const long maxFd = sysconf(_SC_OPEN_MAX);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    // Only calls that are safe after fork in a threaded process.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2}) sigaction(sig, &ignore, nullptr);
    dup2(fds[0], 0);
    bool closed = false;
#ifdef SYS_close_range
    closed = syscall(SYS_close_range, 1u, ~0u, 0u) == 0;
#endif
    for (long fd = 1; !closed && fd < (maxFd > 0 && maxFd < 65536 ? maxFd : 65536); ++fd) close(static_cast<int>(fd));
    char c = 0;
    ssize_t n;
    do n = read(0, &c, 1);
    while (n < 0 && errno == EINTR);
    if (n <= 0) KillSession(group);
    _exit(0);
  }
  close(fds[0]);
  writeFd = fds[1];
  return pid;
}

}  // namespace

void ChildProcess::ReleaseKeeper() {
  if (m_keeperFd >= 0) {
    const char c = 'q';
    (void)!::write(m_keeperFd, &c, 1);
    ::close(m_keeperFd);
    m_keeperFd = -1;
  }
  if (m_keeper > 0) {
    while (::waitpid(m_keeper, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_keeper = -1;
  }
  m_group = -1;
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                         const std::string& logFile) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envStore;
  for (char** e = environ; *e != nullptr; ++e) envStore.emplace_back(*e);
  // A child is of this process's install unless the caller names its key
  // file: service and user tokens made on either side verify on the other.
  // (The key file this process set for itself; its TOLVA_KEY_FILE, when it
  // has one, children inherit anyway.)
  std::vector<std::string> extra = extraEnv;
  const std::string key = ZetoKeyStore::Instance().ExplicitPath();
  const bool namesKey = std::any_of(extra.begin(), extra.end(),
                                    [](const std::string& e) { return e.compare(0, 15, "TOLVA_KEY_FILE=") == 0; });
  if (!namesKey && !key.empty()) extra.insert(extra.begin(), "TOLVA_KEY_FILE=" + key);
  for (const auto& e : extra) {
    std::string key = e.substr(0, e.find('='));
    for (auto it = envStore.begin(); it != envStore.end();) {
      if (it->compare(0, key.size() + 1, key + "=") == 0)
        it = envStore.erase(it);
      else
        ++it;
    }
    envStore.push_back(e);
  }
  std::vector<char*> env;
  for (auto& e : envStore) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!logFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A session of its own: its process group, and any group a descendant
  // makes (a supervisor does), are found again by the session's id.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  // A child left from an earlier start of this object goes first.
  Kill();
  int r = posix_spawnp(&m_pid, args[0], &actions, &attr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (r != 0) {
    m_pid = -1;
    return false;
  }
  m_status = -1;
  m_group = m_pid;
  m_keeper = StartKeeper(m_group, m_keeperFd);
  if (m_keeper < 0) {
    // Without a keeper the session could outlive this process.
    Kill();
    return false;
  }
  return true;
}

bool ChildProcess::Running() {
  if (m_pid <= 0) return false;
  // A group leader that ended is only looked at (WNOWAIT), and reaped by
  // Kill: while it is a zombie its pid, the group's id, cannot go to another
  // process, so the group signal of Kill reaches this group's helpers and
  // nobody else.
  siginfo_t info{};
  const int flags = WEXITED | WNOHANG | (m_group > 0 ? WNOWAIT : 0);
  if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, flags) != 0 || info.si_pid != m_pid) return true;
  m_status = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
  if (m_group <= 0) m_pid = -1;
  return false;
}

void ChildProcess::Signal(int sig) {
  if (m_pid > 0) ::kill(m_pid, sig);
}

bool ChildProcess::Stop(int timeoutMs) {
  if (!Running() || ::kill(m_pid, SIGSTOP) != 0) return false;
  // The kernel reports the stop to the parent once the last thread has
  // taken part in it. An end is only looked at (reaped as Running reaps).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WSTOPPED | WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    if (info.si_pid == m_pid) {
      if (info.si_code == CLD_STOPPED) {
        // Taken, so that a later look finds the end rather than this stop.
        ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WSTOPPED | WNOHANG);
        return true;
      }
      Running();
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

int LiveProcessesOfGroup(pid_t group) {
  int n = 0;
  if (!ForEachOfSession(group, [&](pid_t, char state) { n += state != 'Z' ? 1 : 0; })) return -1;
  return n;
}

OwnerRun RunServerOwner(OwnerEnd how, const std::function<pid_t(std::function<void()>& destroy)>& start) {
  OwnerRun run;
  int go[2], started[2];
  if (pipe(go) != 0) return run;
  if (pipe(started) != 0) {
    close(go[0]);
    close(go[1]);
    return run;
  }
  const pid_t owner = fork();
  if (owner < 0) return run;
  if (owner == 0) {
    close(go[1]);
    close(started[0]);
    std::function<void()> destroy;
    const pid_t group = start(destroy);
    (void)!write(started[1], &group, sizeof group);
    char c = 0;
    if (group > 0 && read(go[0], &c, 1) == 1 && c == 'd' && destroy) destroy();
    _exit(0);
  }
  close(go[0]);
  close(started[1]);
  pid_t group = 0;
  const bool told = read(started[0], &group, sizeof group) == static_cast<ssize_t>(sizeof group);
  close(started[0]);
  if (told && group > 0) {
    run.group = group;
    run.liveAtStart = LiveProcessesOfGroup(group);
  }
  if (how == OwnerEnd::kSigkill) {
    kill(owner, SIGKILL);
  } else {
    const char c = how == OwnerEnd::kDestroyed ? 'd' : 'x';
    (void)!write(go[1], &c, 1);
  }
  close(go[1]);
  int status = 0;
  while (waitpid(owner, &status, 0) < 0 && errno == EINTR) {
  }
  if (run.group > 0) {
    for (int i = 0; i < 500 && !run.ended; ++i) {
      run.ended = LiveProcessesOfGroup(run.group) == 0;
      if (!run.ended) usleep(10000);
    }
  }
  return run;
}

int RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const std::string& logFile,
             int timeoutMs, std::string& output) {
  ChildProcess p;
  output.clear();
  if (!p.Start(argv, extraEnv, logFile)) return -1;
  const int status = p.Wait(timeoutMs);
  if (FileExists(logFile)) output = ReadFile(logFile);
  return status;
}

int ChildProcess::Wait(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Running()) {
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return m_status;
}

void ChildProcess::Kill() {
  if (m_pid > 0 && Running()) {
    if (m_group > 0) KillSession(m_group);
    ::kill(m_pid, SIGKILL);
    Wait(5000);
  }
  if (m_group > 0) {
    // Helpers of a group leader that ended by itself (workers of a killed
    // nginx master) go as well, while the unreaped leader still holds the
    // group's id; then the leader is reaped.
    if (m_pid > 0 && !Running()) {
      KillSession(m_group);
      int st = 0;
      while (::waitpid(m_pid, &st, 0) < 0 && errno == EINTR) {
      }
      m_pid = -1;
    }
  }
  ReleaseKeeper();
}

NatsServer::NatsServer(const std::string& workDir, bool jetStream)
    : m_dir(workDir), m_jetStream(jetStream), m_port(FreePort()) {}

NatsServer::~NatsServer() { Kill(); }

std::string NatsAuthConf(const std::string& dir) {
  const char* id = std::getenv("TOLVA_NATS_IDENTITY");
  const char* clientId = std::getenv("TOLVA_NATS_CLIENT_IDENTITY");
  if (id != nullptr && clientId != nullptr && FileExists(id) && FileExists(clientId)) {
    const std::string p(id);
    const size_t slash = p.rfind('/');
    const std::string conf =
        (slash == std::string::npos ? std::string(".") : p.substr(0, slash)) + "/" + ZETOsm::kNatsAuthConfFile;
    if (FileExists(conf)) return conf;
  }
  const std::string own = dir + "/natsid";
  bool made = false;
  if (ZETOsm::MakeNatsIdentities(own, false, made) != 0) return std::string();
  ::setenv("TOLVA_NATS_IDENTITY", (own + "/" + ZETOsm::kNatsServerIdentityFile).c_str(), 1);
  ::setenv("TOLVA_NATS_CLIENT_IDENTITY", (own + "/" + ZETOsm::kNatsClientIdentityFile).c_str(), 1);
  return own + "/" + ZETOsm::kNatsAuthConfFile;
}

std::string NatsTlsConf(const std::string& dir) {
  // The server certificate beside the authority the test processes check
  // against (scripts/test's), else a new authority and certificate under
  // `dir`, which this process and its children then check against.
  std::string root;
  if (const char* ca = std::getenv("TOLVA_NATS_CA"); ca != nullptr && *ca != '\0') {
    const std::string p(ca);
    const size_t slash = p.rfind('/');
    const size_t up = slash == std::string::npos || slash == 0 ? std::string::npos : p.rfind('/', slash - 1);
    if (up != std::string::npos) root = p.substr(0, up + 1);
  }
  if (root.empty() || !FileExists(root + "server/nats.crt") || !FileExists(root + "server/nats.key")) {
    root = dir + "/natsssl/";
    std::vector<std::string> made;
    std::string error;
    if (ZETOsm::MakeInstallTls(root, {"nats"}, {"127.0.0.1", "::1", "localhost"}, made, error, false) != 0) {
      std::fprintf(stderr, "no NATS server certificate in %s: %s\n", root.c_str(), error.c_str());
      return std::string();
    }
    ::setenv("TOLVA_NATS_CA", (root + "ca/ca.crt").c_str(), 1);
  }
  return "tls {\n  cert_file: \"" + root + "server/nats.crt\"\n  key_file: \"" + root +
         "server/nats.key\"\n  verify: false\n}\n";
}

const std::string& InstallKeyFile() {
  static TempDir dir;
  static const std::string path = [] {
    const std::string p = dir.File("keys/tolva.key");
    ::setenv("TOLVA_KEY_FILE", p.c_str(), 1);
    return p;
  }();
  return path;
}

bool NatsServer::Start() {
  m_proc = std::make_unique<ChildProcess>();
  std::vector<std::string> argv{"nats-server", "-a", "127.0.0.1", "-p", std::to_string(m_port)};
  if (m_jetStream) {
    argv.push_back("-js");
    argv.push_back("-sd");
    argv.push_back(m_dir + "/nats-store");
  }
  // A test process that joins the transport signs what it sends under an
  // install key: one of its own unless it named one (children inherit it).
  if (std::getenv("TOLVA_KEY_FILE") == nullptr && std::getenv("APP_ROOT") == nullptr &&
      ZetoKeyStore::Instance().ExplicitPath().empty())
    InstallKeyFile();
  // With authorisation, as installed: a connection without an identity is
  // refused.
  const std::string auth = NatsAuthConf(m_dir);
  const std::string tls = NatsTlsConf(m_dir);
  if (auth.empty() || tls.empty()) return false;
  // (Copied in: nats-server resolves an include relative to its own file.)
  std::string text = tls + ReadFile(auth);
  if (!m_maxPayload.empty()) text += "max_payload: " + m_maxPayload + "\n";
  const std::string conf = m_dir + "/nats.conf";
  WriteFile(conf, text);
  argv.push_back("-c");
  argv.push_back(conf);
  if (!m_proc->Start(argv, {}, m_dir + "/nats.log")) return false;
  if (WaitForPort(m_port, 20000)) return true;
  std::fprintf(stderr, "nats-server did not start; its log:\n%s\n", ReadFile(m_dir + "/nats.log").c_str());
  return false;
}

void NatsServer::Kill() {
  if (m_proc) m_proc->Kill();
}

std::string NatsServer::Url() const { return "tls://127.0.0.1:" + std::to_string(m_port); }

std::string NatsServer::WriteDeployFile() const {
  std::string path = m_dir + "/deploy.json";
  WriteFile(path, "{ \"nats\": { \"url\": \"" + Url() + "\" } }\n");
  return path;
}

std::map<std::string, std::string> ParseConnInfo(const std::string& conninfo) {
  std::map<std::string, std::string> out;
  std::istringstream in(conninfo);
  std::string kv;
  while (in >> kv) {
    size_t eq = kv.find('=');
    if (eq != std::string::npos) out[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  return out;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string h;
  for (unsigned char c : bytes) {
    h += digits[c >> 4];
    h += digits[c & 15];
  }
  return h;
}

std::string ReadLogFolder(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".log") == 0) names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::string all;
  for (const auto& n : names) all += ReadFile(dir + "/" + n);
  return all;
}

std::string ReadLogTree(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path().string());
  std::sort(files.begin(), files.end());
  std::string all;
  for (const auto& f : files) all += FileText(f);
  return all;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// ctest names the trees; a test or benchmark run by hand falls back on the
// trees it was built from.
static std::string Env(const char* name, const char* builtWith = "") {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : builtWith;
}

std::string BinaryPath(const std::string& name) {
  return Env("TOLVA_BINARY_DIR", TOLVA_BUILT_BINARY_DIR) + "/bin/" + name;
}
std::string LibraryDir() { return Env("TOLVA_BINARY_DIR", TOLVA_BUILT_BINARY_DIR) + "/lib"; }
std::string SourceDir() { return Env("TOLVA_SOURCE_DIR", TOLVA_BUILT_SOURCE_DIR); }
bool InstallPackageTree(const std::string& root, const std::vector<std::string>& dirs) {
  const std::string src = SourceDir();
  if (src.empty() || root.empty()) return false;
  const std::string base = root.back() == '/' ? root : root + "/";
  // The folders the installation makes beside the package's files: the
  // databases, the logs (without them a process writes no log at all) and
  // the run files.
  std::string cmd = "mkdir -p '" + base + "var/db' '" + base + "var/log' '" + base + "var/run'";
  for (const std::string& d : dirs) cmd += " '" + d + "'";
  cmd += " && cp -r '" + src + "/package/.' '" + base + "'";
  return std::system(cmd.c_str()) == 0;
}

bool InstallPackageFiles(const std::string& root, const std::vector<std::string>& files) {
  for (const std::string& rel : files) {
    const std::filesystem::path to = std::filesystem::path(root) / rel;
    std::error_code ec;
    std::filesystem::create_directories(to.parent_path(), ec);
    if (ec) return false;
    std::filesystem::copy_file(SourceDir() + "/package/" + rel, to, std::filesystem::copy_options::overwrite_existing,
                               ec);
    if (ec) return false;
  }
  return true;
}

std::string NatsUrl() { return Env("TOLVA_TEST_NATS_URL"); }
std::string PostgresConnInfo() { return Env("TOLVA_TEST_PG_CONNINFO"); }

}  // namespace tolva_test
