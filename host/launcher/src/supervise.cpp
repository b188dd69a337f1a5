// tolva-supervise: starts the deployment's processes, watches them and
// restarts those that die.
//
//   tolva-supervise [run] [--state FILE] [--log-dir DIR]
//   tolva-supervise status [--state FILE]
//
// The processes come from the deployment's "app_info.json" files (below
// FILE_PUB_ROOT/WardtowerService when FILE_PUB_ROOT is set, else the host's
// publication list), in path order. Each element of "ProcessInfo" with a
// "BootLib" is one process, started as
//     tolva-launch --name <AppName> <BootLib> <Args...>
// with PROCESS_NAME set to the application name and TOLVA_PROC_HANDLE to its
// "ProcessHandle" (when not 0). "Restart"
// false leaves a process down once it ended. "Modules" lists the module
// names the process loads from the module path (the install's lib folder and
// TOLVA_MODULE_PATH): a process that ends while its boot library or one of
// those modules is missing there is reported and not started again (it
// cannot come up until the installation is mended). A process that ends is started
// again after a back-off of 1 s, doubling up to 30 s (back to 1 s once it ran
// for a minute); after 5 failures within 60 s it is given up. Once a process
// with a fixed handle holds its handle on the transport, the event
// "App_Online_Broadcast" is published with the source class
// "<number>:<handle>:<AppName>-0-0".
//
// The state table is rewritten every second to the state file (default
// $APP_ROOT/var/run/tolva-supervise.state); "status" prints it. SIGTERM or
// SIGINT sends SIGTERM to every process at once, in reverse start order
// (SIGKILL for what still runs 10 s after), and exits with status 0.

#include <dirent.h>
#include <fcntl.h>
#include <json/json.h>
#include <limits.h>
#include <nats/nats.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "EventBase.h"
#include "EventSupplier.h"
#include "NETPPubFiles.h"
#include "SysConfReader.h"
#include "ZetoNatsIdentity.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxFailures = 5;
constexpr int kFailureWindowSec = 60;
constexpr int kMaxBackoffSec = 30;
constexpr int kStopGraceSec = 10;

struct Proc {
  std::string app, bootLib, source;
  std::vector<std::string> args, modules;
  int number = 0, handle = 0;
  bool restart = true;
  // Run state.
  pid_t pid = -1;
  std::string state = "waiting";  // waiting, running, backoff, stopped, given up, missing
  Clock::time_point started{}, nextStart{};
  time_t startedWall = 0;
  int restarts = 0;
  int backoff = 1;
  int lastStatus = -1;
  std::deque<Clock::time_point> failures;
  bool announced = false;
  Clock::time_point nextProbe{};
};

void Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* fmt, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  std::fprintf(stderr, "tolva-supervise: %s\n", buf);
  std::fflush(stderr);
}

std::string ExeDir() {
  char buf[PATH_MAX] = {0};
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

std::string AppRoot() {
  const char* r = std::getenv("APP_ROOT");
  if (r != nullptr && *r != '\0') return r;
  return ExeDir() + "/..";
}

std::string DefaultStateFile() {
  if (const char* s = std::getenv("TOLVA_SUPERVISE_STATE")) return s;
  return AppRoot() + "/var/run/tolva-supervise.state";
}

void WalkAppFiles(const std::string& dir, std::map<std::string, std::string>& files, int depth) {
  if (depth > 32) return;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string full = dir + "/" + name;
    struct stat st;
    if (stat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      WalkAppFiles(full, files, depth + 1);
    else if (full.find("app_info.json") != std::string::npos)
      files.emplace(full, "");
  }
  closedir(d);
}

std::string Text(const Json::Value& v, const char* member) {
  if (!v.isObject() || !v.isMember(member)) return "";
  const Json::Value& m = v[member];
  return m.isString() || m.isNumeric() ? m.asString() : "";
}

// The processes to supervise, in file path order; the first file of an
// application name wins, as in the service monitor.
std::vector<Proc> ReadDeployment() {
  std::map<std::string, std::string> files;
  const char* pub = std::getenv("FILE_PUB_ROOT");
  if (pub != nullptr)
    WalkAppFiles(std::string(pub) + "/WardtowerService", files, 0);
  else
    NETP::getFullPubFileList(files);
  std::vector<Proc> out;
  std::map<std::string, bool> seen;
  for (const auto& [path, unused] : files) {
    (void)unused;
    std::ifstream in(path);
    Json::Value root;
    Json::CharReaderBuilder b;
    std::string errs;
    if (!in || !Json::parseFromStream(b, in, &root, &errs) || !root.isObject()) {
      Log("%s is not a JSON object; skipped", path.c_str());
      continue;
    }
    std::string app = Text(root, "AppName");
    if (app.empty() || seen[app]) continue;
    seen[app] = true;
    const Json::Value& list = root["ProcessInfo"];
    if (!list.isArray()) continue;
    for (const auto& e : list) {
      if (!e.isObject() || !e["BootLib"].isString() || e["BootLib"].asString().empty()) continue;
      Proc p;
      p.app = app;
      p.source = path;
      p.bootLib = e["BootLib"].asString();
      p.number = std::atoi(Text(e, "ProcessID").c_str());
      p.handle = std::atoi(Text(e, "ProcessHandle").c_str());
      if (e.isMember("Restart") && e["Restart"].isBool()) p.restart = e["Restart"].asBool();
      if (e["Args"].isArray())
        for (const auto& a : e["Args"])
          if (a.isString()) p.args.push_back(a.asString());
      if (e["Modules"].isArray())
        for (const auto& m : e["Modules"])
          if (m.isString() && !m.asString().empty()) p.modules.push_back(m.asString());
      out.push_back(p);
    }
  }
  return out;
}

bool MakeDirs(const std::string& path) {
  std::string cur;
  for (size_t i = 0; i <= path.size(); ++i) {
    if ((i == path.size() || path[i] == '/') && !cur.empty()) mkdir(cur.c_str(), 0755);
    if (i < path.size()) cur += path[i];
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class Supervisor {
 public:
  Supervisor(std::vector<Proc> procs, std::string stateFile, std::string logDir)
      : m_procs(std::move(procs)), m_stateFile(std::move(stateFile)), m_logDir(std::move(logDir)) {}

  int Run(const sigset_t& stopSignals) {
    m_launch = ExeDir() + "/tolva-launch";
    MakeDirs(m_logDir);
    MakeDirs(m_stateFile.substr(0, m_stateFile.rfind('/')));
    Log("supervising %zu processes (logs in %s)", m_procs.size(), m_logDir.c_str());
    for (auto& p : m_procs) Start(p);
    Clock::time_point nextState{};
    for (;;) {
      timespec ts{0, 100 * 1000 * 1000};
      int sig = sigtimedwait(&stopSignals, nullptr, &ts);
      if (sig > 0) {
        Log("%s received: stopping every process", strsignal(sig));
        StopAll();
        WriteState();
        CloseNats();
        return 0;
      }
      Reap();
      auto now = Clock::now();
      for (auto& p : m_procs) {
        if (p.state == "backoff" && now >= p.nextStart) Start(p);
        if (p.state == "running" && !p.announced) Probe(p, now);
      }
      if (now >= nextState || m_dirty) {
        m_dirty = false;
        WriteState();
        nextState = now + std::chrono::seconds(1);
      }
    }
  }

 private:
  void Start(Proc& p) {
    std::string logFile =
        m_logDir + "/" + p.app + "-" + std::to_string(p.number) + "-" + std::to_string(p.handle) + ".log";
    std::vector<std::string> argv{m_launch, "--name", p.app, p.bootLib};
    argv.insert(argv.end(), p.args.begin(), p.args.end());
    pid_t pid = fork();
    if (pid < 0) {
      Log("cannot start %s: %s", p.app.c_str(), strerror(errno));
      Failed(p, -1);
      return;
    }
    if (pid == 0) {
      setpgid(0, 0);  // stop signals of a terminal reach the supervisor only
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      int fd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
      }
      setenv("PROCESS_NAME", p.app.c_str(), 1);  // the service's own name, not the supervisor's
      if (p.handle > 0)
        setenv("TOLVA_PROC_HANDLE", std::to_string(p.handle).c_str(), 1);
      else
        unsetenv("TOLVA_PROC_HANDLE");
      std::vector<char*> cargv;
      for (auto& a : argv) cargv.push_back(&a[0]);
      cargv.push_back(nullptr);
      execv(cargv[0], cargv.data());
      std::fprintf(stderr, "tolva-supervise: cannot run %s: %s\n", cargv[0], strerror(errno));
      _exit(127);
    }
    m_dirty = true;
    p.pid = pid;
    p.state = "running";
    p.started = Clock::now();
    p.startedWall = time(nullptr);
    p.announced = false;
    p.nextProbe = p.started;
    m_order.push_back(&p);
    Log("started %s (process %d/%d) as pid %d: %s %s", p.app.c_str(), p.number, p.handle, static_cast<int>(pid),
        p.bootLib.c_str(), logFile.c_str());
  }

  void Failed(Proc& p, int status) {
    m_dirty = true;
    auto now = Clock::now();
    p.lastStatus = status;
    p.pid = -1;
    if (now - p.started >= std::chrono::seconds(kFailureWindowSec)) p.backoff = 1;  // it had run well
    p.failures.push_back(now);
    while (!p.failures.empty() && now - p.failures.front() > std::chrono::seconds(kFailureWindowSec))
      p.failures.pop_front();
    const std::string missing = MissingModule(p);
    if (!missing.empty()) {
      p.state = "missing";
      Log("%s (process %d/%d) ended with status %d and %s is not in the module path (%s); not restarted", p.app.c_str(),
          p.number, p.handle, status, missing.c_str(), ModuleDirsText().c_str());
      return;
    }
    if (!p.restart) {
      p.state = "stopped";
      Log("%s (process %d/%d) ended with status %d; not restarted", p.app.c_str(), p.number, p.handle, status);
      return;
    }
    if (static_cast<int>(p.failures.size()) >= kMaxFailures) {
      p.state = "given up";
      Log("giving up on %s (process %d/%d): %d failures within %d s, last status %d", p.app.c_str(), p.number, p.handle,
          kMaxFailures, kFailureWindowSec, status);
      return;
    }
    p.state = "backoff";
    p.nextStart = now + std::chrono::seconds(p.backoff);
    Log("%s (process %d/%d) ended with status %d; restart in %d s", p.app.c_str(), p.number, p.handle, status,
        p.backoff);
    p.backoff = std::min(p.backoff * 2, kMaxBackoffSec);
    ++p.restarts;
  }

  // The folders modules are loaded from, as the launcher and the module
  // manager search them.
  static std::vector<std::string> ModuleDirs() {
    std::vector<std::string> dirs{ExeDir() + "/../lib"};
    if (const char* env = std::getenv("TOLVA_MODULE_PATH")) {
      std::stringstream list(env);
      for (std::string d; std::getline(list, d, ':');)
        if (!d.empty()) dirs.push_back(d);
    }
    return dirs;
  }

  static std::string ModuleDirsText() {
    std::string text;
    for (const auto& d : ModuleDirs()) text += (text.empty() ? "" : ":") + d;
    return text;
  }

  // The file name of the boot library or of the first listed module that no
  // folder of the module path holds; empty when all are there.
  static std::string MissingModule(const Proc& p) {
    struct stat st;
    if (p.bootLib.find('/') != std::string::npos && stat(p.bootLib.c_str(), &st) != 0) return p.bootLib;
    std::vector<std::string> files;
    if (p.bootLib.find('/') == std::string::npos)
      files.push_back(p.bootLib.compare(0, 3, "lib") == 0 && p.bootLib.find(".so") != std::string::npos
                          ? p.bootLib
                          : "lib" + p.bootLib + ".so");
    for (const auto& m : p.modules) files.push_back("lib" + m + ".so");
    const std::vector<std::string> dirs = ModuleDirs();
    for (const auto& f : files) {
      bool found = false;
      for (size_t i = 0; !found && i < dirs.size(); ++i) found = stat((dirs[i] + "/" + f).c_str(), &st) == 0;
      if (!found) return f;
    }
    return "";
  }

  Proc* ByPid(pid_t pid) {
    for (auto& p : m_procs)
      if (p.pid == pid) return &p;
    return nullptr;
  }

  static int StatusOf(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

  void Reap() {
    for (;;) {
      int raw = 0;
      pid_t pid = waitpid(-1, &raw, WNOHANG);
      if (pid <= 0) return;
      if (Proc* p = ByPid(pid)) Failed(*p, StatusOf(raw));
    }
  }

  bool EnsureNats() {
    if (m_nc != nullptr) return true;
    auto now = Clock::now();
    if (now < m_nextConnect) return false;
    m_nextConnect = now + std::chrono::seconds(2);
    std::string url = ZETOcommon::SysConfReader::Instance()->getNatsUrl();
    natsOptions* opts = nullptr;
    natsStatus s = natsOptions_Create(&opts);
    if (s == NATS_OK && ZetoNatsApplyIdentity(opts, ZetoNatsRole::Server) != 0) s = NATS_NOT_PERMITTED;
    if (s == NATS_OK) s = natsOptions_SetURL(opts, url.c_str());
    if (s == NATS_OK) s = natsOptions_SetTimeout(opts, 1000);
    if (s == NATS_OK) s = natsConnection_Connect(&m_nc, opts);
    natsOptions_Destroy(opts);
    if (s != NATS_OK) {
      Log("cannot reach the transport at %s: %s", url.c_str(), natsStatus_GetText(s));
      m_nc = nullptr;
      return false;
    }
    return true;
  }

  void CloseNats() {
    if (m_nc != nullptr) {
      natsConnection_Close(m_nc);
      natsConnection_Destroy(m_nc);
      m_nc = nullptr;
    }
  }

  // Whether the process holds its handle on the transport; once it does, the
  // host announces the application online.
  void Probe(Proc& p, Clock::time_point now) {
    if (now < p.nextProbe) return;
    p.nextProbe = now + std::chrono::milliseconds(250);
    if (p.handle <= 0 || p.number <= 0) {
      p.announced = true;
      Log("%s (process %d) has no fixed handle: not announced online", p.app.c_str(), p.number);
      return;
    }
    if (!EnsureNats()) return;
    std::string subject = "tolva.h." + std::to_string(p.number) + "." + std::to_string(p.handle);
    natsMsg* reply = nullptr;
    natsStatus s = natsConnection_RequestString(&reply, m_nc, subject.c_str(), "probe", 200);
    if (reply != nullptr) natsMsg_Destroy(reply);
    if (s != NATS_OK) return;
    p.announced = true;
    ZETOem::EventBase e;
    e.setEventType("App_Online_Broadcast");
    e.setSourceClass(std::to_string(p.number) + ":" + std::to_string(p.handle) + ":" + p.app + "-0-0");
    int rc = ZETOem::PushEvent(e);
    Log("%s (process %d/%d) is online; App_Online_Broadcast %s", p.app.c_str(), p.number, p.handle,
        rc == 0 ? "published" : ("not published: " + std::to_string(rc)).c_str());
  }

  // SIGTERM to every running process, in reverse start order, without
  // waiting between them (each ends on its own within seconds; a stop one by
  // one would add those seconds up); SIGKILL for what still runs 10 s after.
  void StopAll() {
    const auto deadline = Clock::now() + std::chrono::seconds(kStopGraceSec);
    std::vector<Proc*> stopping;
    for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) {
      Proc& p = **it;
      if (p.pid <= 0 || std::find(stopping.begin(), stopping.end(), &p) != stopping.end()) continue;
      kill(p.pid, SIGTERM);
      stopping.push_back(&p);
    }
    while (Clock::now() < deadline) {
      bool running = false;
      for (Proc* p : stopping) {
        if (p->pid <= 0) continue;
        int raw = 0;
        if (waitpid(p->pid, &raw, WNOHANG) == p->pid) {
          Log("%s (pid %d) stopped with status %d", p->app.c_str(), static_cast<int>(p->pid), StatusOf(raw));
          p->lastStatus = StatusOf(raw);
          p->pid = -1;
        } else {
          running = true;
        }
      }
      if (!running) break;
      usleep(20000);
    }
    for (auto& p : m_procs) {
      if (p.pid <= 0) {
        if (p.state == "running" || p.state == "backoff") p.state = "stopped";
        continue;
      }
      Log("%s (pid %d) still runs after %d s: killed", p.app.c_str(), static_cast<int>(p.pid), kStopGraceSec);
      kill(p.pid, SIGKILL);
      int raw = 0;
      waitpid(p.pid, &raw, 0);
      p.lastStatus = StatusOf(raw);
      p.pid = -1;
      p.state = "stopped";
    }
  }

  static void ProcFacts(pid_t pid, long& rssKb, double& cpuSec) {
    rssKb = 0;
    cpuSec = 0;
    std::ifstream st("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(st)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close != std::string::npos) {
      std::istringstream in(text.substr(close + 2));
      std::vector<std::string> f;
      std::string w;
      while (in >> w) f.push_back(w);
      // Fields after the name start at field 3 (state); utime is 14, stime 15.
      if (f.size() > 12) cpuSec = (std::atof(f[11].c_str()) + std::atof(f[12].c_str())) / sysconf(_SC_CLK_TCK);
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.compare(0, 6, "VmRSS:") == 0) rssKb = std::atol(line.c_str() + 6);
  }

  void WriteState() {
    std::ostringstream os;
    os << "supervisor " << getpid() << "\n";
    char head[200];
    std::snprintf(head, sizeof(head), "%-20s %6s %6s %8s %-9s %-19s %8s %9s %8s %s\n", "APP", "NUMBER", "HANDLE", "PID",
                  "STATE", "STARTED", "RESTARTS", "RSS_KB", "CPU_S", "LAST_EXIT");
    os << head;
    for (const auto& p : m_procs) {
      long rss = 0;
      double cpu = 0;
      if (p.pid > 0) ProcFacts(p.pid, rss, cpu);
      char started[32] = "-";
      if (p.startedWall != 0) {
        struct tm tmv;
        localtime_r(&p.startedWall, &tmv);
        std::strftime(started, sizeof(started), "%Y-%m-%dT%H:%M:%S", &tmv);
      }
      char row[400];
      std::snprintf(row, sizeof(row), "%-20s %6d %6d %8d %-9s %-19s %8d %9ld %8.2f %d\n", p.app.c_str(), p.number,
                    p.handle, static_cast<int>(p.pid), p.state.c_str(), started, p.restarts, rss, cpu, p.lastStatus);
      os << row;
    }
    std::string tmp = m_stateFile + ".tmp";
    std::ofstream out(tmp, std::ios::trunc);
    out << os.str();
    out.close();
    std::rename(tmp.c_str(), m_stateFile.c_str());
  }

  std::vector<Proc> m_procs;
  std::vector<Proc*> m_order;  // start order, restarts included (reverse = stop order)
  std::string m_stateFile, m_logDir, m_launch;
  natsConnection* m_nc = nullptr;
  Clock::time_point m_nextConnect{};
  bool m_dirty = false;  // the state file is behind
};

int Status(const std::string& stateFile) {
  std::ifstream in(stateFile);
  if (!in) {
    std::fprintf(stderr, "tolva-supervise: no state file %s (is the supervisor running?)\n", stateFile.c_str());
    return 1;
  }
  std::string first;
  std::getline(in, first);
  int pid = 0;
  if (std::sscanf(first.c_str(), "supervisor %d", &pid) != 1 || pid <= 0 || kill(pid, 0) != 0) {
    std::fprintf(stderr, "tolva-supervise: the supervisor of %s is not running; last state:\n", stateFile.c_str());
    std::cout << in.rdbuf();
    return 1;
  }
  std::printf("tolva-supervise running as pid %d\n", pid);
  std::fflush(stdout);
  std::cout << in.rdbuf();
  return 0;
}

void Usage() {
  std::fprintf(stderr,
               "usage: tolva-supervise [run] [--state FILE] [--log-dir DIR]\n"
               "       tolva-supervise status [--state FILE]\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = "run", stateFile = DefaultStateFile();
  const char* logEnv = std::getenv("_APP_LOG_DIR");
  std::string logDir = logEnv != nullptr ? logEnv : AppRoot() + "/var/log";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "run" || a == "status") {
      command = a;
    } else if (a == "--state" && i + 1 < argc) {
      stateFile = argv[++i];
    } else if (a == "--log-dir" && i + 1 < argc) {
      logDir = argv[++i];
    } else {
      Usage();
      return 2;
    }
  }
  if (command == "status") return Status(stateFile);

  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::vector<Proc> procs = ReadDeployment();
  if (procs.empty()) Log("no process to supervise in the deployment's app_info.json files");
  Supervisor s(std::move(procs), stateFile, logDir);
  return s.Run(stop);
}
