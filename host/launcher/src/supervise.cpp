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
// for a minute); after 5 failures within 60 s it is given up. One given up
// because its web port was held (status 4) is started again once the port
// is free, looked at every 30 s. "StartAfter" names a file (what a process
// writes once it serves, such as the management centre's ready file): the
// process is first started once that file exists, or after 120 s without
// it, said so.
//
// Online and offline: each process is started with TOLVA_ONLINE_FD, on which
// tolva-launch reports the handle the process holds once it has registered
// on the transport (a fixed handle or one it chose) and serves (its web
// server holds its address, or its start is done). A report read after the
// process ended is dropped, and no process that ended is announced. The supervisor then
// announces it online with the event "App_Online_Broadcast", source class
// "<number>:<handle>:<AppName>-0-0" (the service monitor tells the other
// processes). An element with "LaunchHandle" is started with that handle (0:
// the process chooses one) and its "ProcessHandle" is the handle it holds
// now: the supervisor writes it into the file once the process is online and
// "0" once it has ended, and has the service monitor (the process numbered
// 3006 of the deployment) reload its files (PUT
// /rest/monitor/v1/deploy/pub-files with {"files": {}}) and waits, up to
// 10 s, until its services query shows the handle before it announces the
// process online. Its requests carry a service token naming the process it
// reports on, and go only to a monitor that is online (a reload owed
// meanwhile is sent once it is). These announcements run on a thread of their own, in order.
//
// Output: each process's standard output and error go to
// "<log dir>/<AppName>-<number>-<handle>.log", the supervisor's lines to
// standard error and "<log dir>/tolva-supervise.out"; a file past
// "supervise.outputMaxBytes" of the deployment file is rotated, keeping
// "supervise.outputFiles" older ones; so is each "*.out" and "*.jsonl" file
// at the top of the log folder (what a run starts beside the processes).
//
// The state table is rewritten every second to the state file (default
// $APP_ROOT/var/run/tolva-supervise.state); "status" prints it (HANDLE: the
// handle the process holds while online, else the one it is started with). SIGTERM or
// SIGINT sends SIGTERM to every process at once, in reverse start order
// (SIGKILL for what still runs 10 s after), and exits with status 0.

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <json/json.h>
#include <limits.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CHttpClient.h"
#include "EventBase.h"
#include "EventSupplier.h"
#include "NETPPubFiles.h"
#include "SysConfReader.h"
#include "ZetoServiceSeal.h"
#include "ZetoServing.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxFailures = 5;
constexpr int kFailureWindowSec = 60;
constexpr int kMaxBackoffSec = 30;
constexpr int kStopGraceSec = 10;

constexpr int kMonitorProcess = 3006;
constexpr int kViewWaitMs = 10000;
constexpr int kStartAfterSec = 120;

struct Proc {
  std::string app, bootLib, source;
  std::vector<std::string> args, modules;
  int number = 0, handle = 0;  // handle: the one it is started with (0: it chooses)
  int element = 0;             // its index in the file's "ProcessInfo"
  bool publishesHandle = false;  // "LaunchHandle" given: "ProcessHandle" is kept current
  bool restart = true;
  std::string startAfter;  // a file that must exist before the first start
  // Run state.
  pid_t pid = -1;
  std::string state = "waiting";  // waiting, running, backoff, stopped, given up, missing
  Clock::time_point started{}, nextStart{};
  time_t startedWall = 0;
  int restarts = 0;
  int backoff = 1;
  int lastStatus = -1;
  std::deque<Clock::time_point> failures;
  int waitedPort = 0;   // given up for want of this web port: started again once it is free
  // Its current run has not ended yet; its announcements look before they
  // tell anyone it is online.
  std::shared_ptr<std::atomic<bool>> live;
  int held = 0;         // the handle it holds on the transport; 0 while not online
  int reportFd = -1;    // read end of its TOLVA_ONLINE_FD pipe
  std::string pending;  // a report line not complete yet
  std::string logFile;  // its standard output and error
};

// Output files are kept below a size: past `g_outputMaxBytes` a file moves
// to "<file>.1" (".1" to ".2" and so on, the oldest of `g_outputFiles`
// deleted) and starts again empty.
long long g_outputMaxBytes = 10485760;
int g_outputFiles = 3;

void ShiftOldFiles(const std::string& file) {
  std::remove((file + "." + std::to_string(g_outputFiles)).c_str());
  for (int i = g_outputFiles - 1; i >= 1; --i)
    std::rename((file + "." + std::to_string(i)).c_str(), (file + "." + std::to_string(i + 1)).c_str());
}

void Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Copies `in` from `from` to `to` (-1: to its end as it grows meanwhile) to
// `out`; answers the offset reached, -1 with errno set on a failure.
off_t CopyRange(int in, off_t from, off_t to, int out) {
  char buf[65536];
  while (to < 0 || from < to) {
    const size_t want = to < 0 ? sizeof buf : static_cast<size_t>(std::min<off_t>(to - from, sizeof buf));
    const ssize_t n = pread(in, buf, want, from);
    if (n == 0) {
      if (to < 0) break;
      errno = EIO;  // shorter than it was a moment ago
      return -1;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        if (w == 0) errno = EIO;
        return -1;
      }
      done += w;
    }
    from += n;
  }
  return from;
}

// The offset just after the last line end of `fd` before `size`, 0 when none.
off_t AfterLastLineEnd(int fd, off_t size) {
  char buf[4096];
  for (off_t end = size; end > 0;) {
    const off_t start = std::max<off_t>(0, end - static_cast<off_t>(sizeof buf));
    const ssize_t n = pread(fd, buf, static_cast<size_t>(end - start), start);
    if (n != end - start) return 0;
    for (ssize_t k = n; k > 0; --k)
      if (buf[k - 1] == '\n') return start + k;
    end = start;
  }
  return 0;
}

// A process's output file past its size: its lines move to "<file>.1" and
// the file starts again while the process writes on (with O_APPEND, at the
// file's end). Where the file system can take whole blocks out of the start
// of a file (FALLOC_FL_COLLAPSE_RANGE: ext4, XFS), the complete lines are
// copied and the blocks holding them taken out, so that nothing written
// meanwhile is lost; what of them is left before the next line (less than a
// block) is overwritten with spaces, one blank line at the start of the
// file. Elsewhere the file is emptied at once after the copy has caught up
// with its end (a line written between those two steps is lost). Returns
// false with errno set when the copy could not be made (the file is then
// left as it is).
bool RotateInPlace(const std::string& file) {
  const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return false;
  }
  ShiftOldFiles(file);
  const std::string first = file + ".1";
  int out = open(first.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const off_t block = st.st_blksize > 0 ? static_cast<off_t>(st.st_blksize) : 4096;
  const off_t lines = AfterLastLineEnd(fd, st.st_size);
  // Whole blocks strictly before the end of the complete lines.
  const off_t blocks = lines > 0 ? ((lines - 1) / block) * block : 0;
  bool ok = out >= 0;
  bool collapsed = false;
  if (ok && blocks > 0) {
    ok = CopyRange(fd, 0, lines, out) == lines;
    if (close(out) != 0) ok = false;
    out = -1;
    collapsed = ok && fallocate(fd, FALLOC_FL_COLLAPSE_RANGE, 0, blocks) == 0;
    if (collapsed && lines - blocks > 1) {
      const std::string spaces(static_cast<size_t>(lines - blocks - 1), ' ');
      if (pwrite(fd, spaces.data(), spaces.size(), 0) != static_cast<ssize_t>(spaces.size()))
        Log("cannot blank the start of the output file %s: %s", file.c_str(), strerror(errno));
    }
    if (ok && !collapsed) {
      out = open(first.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      ok = out >= 0;
    }
  }
  if (ok && !collapsed) {
    ok = CopyRange(fd, blocks > 0 ? lines : 0, -1, out) >= 0 && ftruncate(fd, 0) == 0;
    if (close(out) != 0) ok = false;
    out = -1;
  }
  const int saved = errno;
  if (out >= 0) close(out);
  close(fd);
  if (!ok && !collapsed) std::remove(first.c_str());
  if (!ok) errno = saved;
  return ok;
}

// The supervisor's own lines: standard error, and its output file in the log
// folder (kept below the size as the processes' files are).
std::string g_ownFile;
FILE* g_own = nullptr;
std::mutex g_ownMutex;

void OpenOwnFile(const std::string& file) {
  g_ownFile = file;
  g_own = std::fopen(file.c_str(), "ae");
  if (g_own == nullptr)
    std::fprintf(stderr, "tolva-supervise: cannot open %s: %s\n", file.c_str(), strerror(errno));
}

void Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* fmt, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  std::fprintf(stderr, "tolva-supervise: %s\n", buf);
  std::fflush(stderr);
  std::lock_guard<std::mutex> lock(g_ownMutex);
  if (g_own == nullptr) return;
  char stamp[32];
  const time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  std::fprintf(g_own, "%s tolva-supervise: %s\n", stamp, buf);
  std::fflush(g_own);
  if (std::ftell(g_own) > g_outputMaxBytes) {
    std::fclose(g_own);
    ShiftOldFiles(g_ownFile);
    std::rename(g_ownFile.c_str(), (g_ownFile + ".1").c_str());
    g_own = std::fopen(g_ownFile.c_str(), "ae");
  }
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
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
      const Json::Value& e = list[i];
      if (!e.isObject() || !e["BootLib"].isString() || e["BootLib"].asString().empty()) continue;
      Proc p;
      p.app = app;
      p.source = path;
      p.element = static_cast<int>(i);
      p.bootLib = e["BootLib"].asString();
      p.number = std::atoi(Text(e, "ProcessID").c_str());
      p.publishesHandle = e.isMember("LaunchHandle");
      p.handle = std::atoi(Text(e, p.publishesHandle ? "LaunchHandle" : "ProcessHandle").c_str());
      if (e.isMember("Restart") && e["Restart"].isBool()) p.restart = e["Restart"].asBool();
      p.startAfter = Text(e, "StartAfter");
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

// Writes `handle` as "ProcessHandle" of element `element` of an
// application file: the whole file made anew beside it, then renamed into
// place (the service monitor never reads half a file). The temporary name
// holds no "app_info.json", so no reader takes it for an application file.
bool WriteHeldHandle(const std::string& path, int element, int handle) {
  Json::Value root;
  {
    std::ifstream in(path);
    Json::CharReaderBuilder b;
    std::string errs;
    if (!in || !Json::parseFromStream(b, in, &root, &errs) || !root.isObject() || !root["ProcessInfo"].isArray() ||
        root["ProcessInfo"].size() <= static_cast<Json::ArrayIndex>(element)) {
      Log("%s cannot be read again: handle %d not written", path.c_str(), handle);
      return false;
    }
  }
  Json::Value& e = root["ProcessInfo"][static_cast<Json::ArrayIndex>(element)];
  if (e["ProcessHandle"].isString() && e["ProcessHandle"].asString() == std::to_string(handle)) return true;
  e["ProcessHandle"] = std::to_string(handle);
  const std::string tmp = path.substr(0, path.rfind('/') + 1) + ".supervise-handle.tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    Json::StreamWriterBuilder w;
    w["indentation"] = "  ";
    out << Json::writeString(w, root) << "\n";
    if (!out) {
      Log("cannot write %s: handle %d not written", tmp.c_str(), handle);
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    Log("cannot replace %s: %s", path.c_str(), strerror(errno));
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

// Announces processes online and offline, in the order they changed, on a
// thread of its own: the file writes and the service monitor's requests
// never hold up the supervision loop.
class Announcer {
 public:
  struct Change {
    std::string app, source;
    int number = 0, element = 0, handle = 0;  // handle 0: offline
    bool publishesHandle = false;
    std::shared_ptr<const std::atomic<bool>> live;  // the run it reports on has not ended
  };

  Announcer() : m_thread([this] { Loop(); }) {}
  ~Announcer() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_cv.notify_all();
    m_thread.join();
  }

  void Push(Change c) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_queue.push_back(std::move(c));
    }
    m_cv.notify_all();
  }

 private:
  void Loop() {
    for (;;) {
      Change c;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) return;  // stopping with nothing left
        c = std::move(m_queue.front());
        m_queue.pop_front();
      }
      Announce(c);
    }
  }

  // True while the run of the process `c` reports on has not ended.
  static bool Live(const Change& c) { return c.live != nullptr && c.live->load(); }

  // An online change whose process has ended is not announced (one line).
  static bool StillLive(const Change& c) {
    if (Live(c)) return true;
    Log("%s (process %d/%d) ended before it was announced online", c.app.c_str(), c.number, c.handle);
    return false;
  }

  // The service monitor is online: it told its handle and has not ended
  // since. Nothing is sent to its web port otherwise.
  bool MonitorOnline() const { return m_monitorHandle != 0 && m_monitorLive != nullptr && m_monitorLive->load(); }

  void Announce(const Change& c) {
    const bool online = c.handle != 0;
    if (online && !StillLive(c)) return;
    if (c.number == kMonitorProcess) {
      m_monitorApp = c.app;
      m_monitorHandle = c.handle;
      m_monitorLive = c.live;
    }
    const bool written = c.publishesHandle && WriteHeldHandle(c.source, c.element, c.handle);
    if (written) m_reloadWaiting = true;
    if (m_reloadWaiting && MonitorOnline()) {
      // The service monitor reads its files again (a reload that waited for
      // it to be online included); before an online announcement of a handle
      // written, until its view shows it.
      const int wait = online && written ? kViewWaitMs : 0;
      if (!RefreshMonitor(c, wait) && wait != 0 && Live(c))
        Log("the service monitor does not show %s (process %d) with handle %d yet", c.app.c_str(), c.number, c.handle);
    }
    if (!online) {
      Log("%s (process %d) is offline", c.app.c_str(), c.number);
      return;
    }
    if (!StillLive(c)) return;
    ZETOem::EventBase e;
    e.setEventType("App_Online_Broadcast");
    e.setSourceClass(std::to_string(c.number) + ":" + std::to_string(c.handle) + ":" + c.app + "-0-0");
    const int rc = ZETOem::PushEvent(e);
    Log("%s (process %d/%d) is online; App_Online_Broadcast %s", c.app.c_str(), c.number, c.handle,
        rc == 0 ? "published" : ("not published: " + std::to_string(rc)).c_str());
  }

  // One request to the service monitor's web server, signed by the
  // supervisor as its report on process `c`: the HTTP status, 0 when no
  // answer.
  int MonitorRequest(const Change& c, HTTPOPERATIONTYPE verb, const std::string& path, const std::string& body,
                     std::string& answer) {
    if (!MonitorOnline()) return 0;
    ZETOcommon::SysConfReader* conf = ZETOcommon::SysConfReader::Instance();
    const int port = conf->getWebPort(m_monitorApp);
    if (port <= 0 || port > 65535) return 0;
    std::string host = conf->getWebBindAddress();
    if (host.empty() || host == "0.0.0.0") host = "127.0.0.1";
    if (host == "::") host = "::1";
    auto tls = [&](const char* member) {
      std::string v = conf->getText("processes/" + m_monitorApp + "/web/tls/" + member);
      return v.empty() ? conf->getText(std::string("web/tls/") + member) : v;
    };
    const char* method = verb == HTTP_OPERATION_GET ? "GET" : verb == HTTP_OPERATION_PUT ? "PUT" : "POST";
    const std::string signature =
        ZETOsm::SignRequest(method, path, body, ZETOsm::RequestHeaders(), static_cast<uint16_t>(c.number),
                            static_cast<uint16_t>(c.handle), true);
    if (signature.empty()) return 0;
    CHttpClient client;
    client.setDomain(host);
    client.setPort(port);
    if (!tls("certificate").empty() || !tls("privateKey").empty()) {
      client.setSSLSupport();
      client.setScheme("https");
    }
    client.setConnectTimeout(2);
    client.setRequestTimeout(5);
    CHttpRequest req;
    req.setVerb(verb);
    req.setUrlPath(path);
    req.setContentType("application/json");
    req.addRequestHeadEntry("x-service-token", signature);
    req.setContent(body);
    CHttpResponse rsp;
    const int rc = client.synSendRequest(req, rsp, true);
    if (!HttpResultIsSuccess(rc)) return 0;
    answer = rsp.getResponseBody();
    return rc;
  }

  // The handle the service monitor's services query gives element
  // `c.element` of the application; -1 when it gives none.
  int ShownHandle(const Change& c) {
    Json::Value q;
    q["appName"] = c.app;
    std::string answer;
    if (MonitorRequest(c, HTTP_OPERATION_GET, "/rest/monitor/v1/services", Json::writeString(Json::StreamWriterBuilder(), q),
                       answer) != 200)
      return -1;
    Json::Value root;
    Json::CharReaderBuilder b;
    std::string errs;
    std::istringstream in(answer);
    if (!Json::parseFromStream(b, in, &root, &errs) || !root.isObject() || !root["ProcessInfo"].isArray() ||
        root["ProcessInfo"].size() <= static_cast<Json::ArrayIndex>(c.element))
      return -1;
    return std::atoi(Text(root["ProcessInfo"][static_cast<Json::ArrayIndex>(c.element)], "ProcessHandle").c_str());
  }

  // Has the service monitor reload its files, again each second, until its
  // view shows the change or `waitMs` ran out (0: one reload, unchecked).
  // The wait ends early when the monitor or the process `c` reports on has
  // ended.
  bool RefreshMonitor(const Change& c, int waitMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
      if (!MonitorOnline() || (waitMs != 0 && !Live(c))) return false;
      std::string ignored;
      const int status = MonitorRequest(c, HTTP_OPERATION_PUT, "/rest/monitor/v1/deploy/pub-files", R"({"files": {}})",
                                        ignored);
      if (status == 200) m_reloadWaiting = false;
      if (waitMs == 0) return status == 200;
      for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (status == 200 && ShownHandle(c) == c.handle) return true;
        if (Clock::now() >= end) return false;
      }
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<Change> m_queue;
  bool m_stop = false;
  // The service monitor as the changes told it (used on the thread only).
  std::string m_monitorApp;
  int m_monitorHandle = 0;
  std::shared_ptr<const std::atomic<bool>> m_monitorLive;
  bool m_reloadWaiting = false;  // a handle written that the monitor has not reloaded yet
  std::thread m_thread;
};

class Supervisor {
 public:
  Supervisor(std::vector<Proc> procs, std::string stateFile, std::string logDir)
      : m_procs(std::move(procs)), m_stateFile(std::move(stateFile)), m_logDir(std::move(logDir)) {}

  int Run(const sigset_t& stopSignals) {
    m_launch = ExeDir() + "/tolva-launch";
    MakeDirs(m_logDir);
    MakeDirs(m_stateFile.substr(0, m_stateFile.rfind('/')));
    Log("supervising %zu processes (logs in %s)", m_procs.size(), m_logDir.c_str());
    // A handle left in a file by an earlier run is nobody's now.
    for (auto& p : m_procs)
      if (p.publishesHandle) WriteHeldHandle(p.source, p.element, 0);
    const auto begun = Clock::now();
    for (auto& p : m_procs)
      if (p.startAfter.empty()) Start(p);
    Clock::time_point nextState{};
    for (;;) {
      timespec ts{0, 100 * 1000 * 1000};
      int sig = sigtimedwait(&stopSignals, nullptr, &ts);
      if (sig > 0) {
        Log("%s received: stopping every process", strsignal(sig));
        StopAll();
        WriteState();
        return 0;
      }
      for (auto& p : m_procs) ReadReports(p);
      Reap();
      auto now = Clock::now();
      for (auto& p : m_procs) {
        if (p.state == "backoff" && now >= p.nextStart) Start(p);
        if (p.state == "given up" && p.waitedPort != 0 && now >= p.nextStart) StartOncePortFree(p, now);
        if (p.state == "waiting" && !p.startAfter.empty()) StartWhenDue(p, now - begun);
      }
      if (now >= nextState || m_dirty) {
        if (now >= nextState) KeepOutputFilesSmall();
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
    int report[2] = {-1, -1};
    if (pipe2(report, O_CLOEXEC) != 0) {
      Log("cannot make the online report pipe of %s: %s", p.app.c_str(), strerror(errno));
      report[0] = report[1] = -1;
    }
    pid_t pid = fork();
    if (pid < 0) {
      Log("cannot start %s: %s", p.app.c_str(), strerror(errno));
      if (report[0] >= 0) close(report[0]);
      if (report[1] >= 0) close(report[1]);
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
      if (report[1] >= 0 && fcntl(report[1], F_SETFD, 0) == 0)
        setenv("TOLVA_ONLINE_FD", std::to_string(report[1]).c_str(), 1);
      else
        unsetenv("TOLVA_ONLINE_FD");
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
    p.logFile = logFile;
    if (report[1] >= 0) close(report[1]);
    if (report[0] >= 0) fcntl(report[0], F_SETFL, O_NONBLOCK);
    p.reportFd = report[0];
    p.pending.clear();
    p.live = std::make_shared<std::atomic<bool>>(true);
    p.pid = pid;
    p.state = "running";
    p.started = Clock::now();
    p.startedWall = time(nullptr);
    m_order.push_back(&p);
    Log("started %s (process %d/%d) as pid %d: %s %s", p.app.c_str(), p.number, p.handle, static_cast<int>(pid),
        p.bootLib.c_str(), logFile.c_str());
  }

  // A process waiting for its "StartAfter" file: started once it exists, or
  // once the wait has run out.
  void StartWhenDue(Proc& p, Clock::duration waited) {
    struct stat st;
    if (stat(p.startAfter.c_str(), &st) == 0) {
      Start(p);
    } else if (waited >= std::chrono::seconds(kStartAfterSec)) {
      Log("%s (process %d): %s is not there after %d s; started all the same", p.app.c_str(), p.number,
          p.startAfter.c_str(), kStartAfterSec);
      Start(p);
    }
  }

  // Every output file past its size is rotated: the processes' files and the
  // "*.out" and "*.jsonl" files at the top of the log folder (the output of
  // what the run starts beside the supervised processes, appended to).
  void KeepOutputFilesSmall() {
    std::vector<std::string> files;
    for (auto& p : m_procs)
      if (!p.logFile.empty()) files.push_back(p.logFile);
    if (DIR* d = opendir(m_logDir.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        auto endsWith = [&](const char* tail) {
          const size_t n = std::strlen(tail);
          return name.size() > n && name.compare(name.size() - n, n, tail) == 0;
        };
        if ((endsWith(".out") && name != "tolva-supervise.out") || endsWith(".jsonl"))
          files.push_back(m_logDir + "/" + name);
      }
      closedir(d);
    }
    for (const std::string& f : files) {
      struct stat st;
      if (lstat(f.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= g_outputMaxBytes) continue;
      if (RotateInPlace(f)) {
        m_rotateFailed.erase(f);
      } else if (m_rotateFailed.insert(f).second) {
        Log("cannot rotate the output file %s: %s", f.c_str(), strerror(errno));
      }
    }
  }

  // Takes what the process reported on its pipe: "online <number> <handle>"
  // lines; closes the pipe at its end.
  void ReadReports(Proc& p) {
    if (p.reportFd < 0) return;
    char buf[256];
    for (;;) {
      const ssize_t n = read(p.reportFd, buf, sizeof buf);
      if (n > 0) {
        p.pending.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) {
        close(p.reportFd);
        p.reportFd = -1;
      }
      break;
    }
    for (size_t eol; (eol = p.pending.find('\n')) != std::string::npos;) {
      const std::string line = p.pending.substr(0, eol);
      p.pending.erase(0, eol + 1);
      int number = 0, handle = 0;
      if (std::sscanf(line.c_str(), "online %d %d", &number, &handle) != 2 || handle <= 0 || handle > 0xFFFF) {
        Log("%s (process %d) reported \"%s\": not understood", p.app.c_str(), p.number, line.c_str());
        continue;
      }
      if (number != p.number)
        Log("%s registered as process %d, not %d as its file says", p.app.c_str(), number, p.number);
      if (handle == p.held) continue;
      if (p.live == nullptr || !p.live->load() || HasEnded(p)) {
        // Read after the process ended: it is online no more.
        Log("%s (process %d) claimed handle %d after it ended: dropped", p.app.c_str(), p.number, handle);
        continue;
      }
      p.held = handle;
      m_dirty = true;
      m_announcer.Push({p.app, p.source, p.number, p.element, handle, p.publishesHandle, p.live});
    }
    if (p.pending.size() > 4096) p.pending.clear();
  }

  // True when the process has ended and is not reaped yet (it stays so).
  static bool HasEnded(const Proc& p) {
    siginfo_t info{};
    return p.pid > 0 && waitid(P_PID, static_cast<id_t>(p.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == p.pid;
  }

  // The process has ended: its pipe read to the end (a claim found there
  // dropped), offline if it was online.
  void Ended(Proc& p) {
    if (p.live != nullptr) p.live->store(false);
    ReadReports(p);
    if (p.reportFd >= 0) {
      close(p.reportFd);
      p.reportFd = -1;
    }
    if (p.held != 0) {
      p.held = 0;
      m_announcer.Push({p.app, p.source, p.number, p.element, 0, p.publishesHandle, p.live});
    }
  }

  void Failed(Proc& p, int status) {
    m_dirty = true;
    auto now = Clock::now();
    Ended(p);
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
      // Its web port held by another program: it is started again once the
      // port is free, looked at the pace of its longest back-off.
      p.waitedPort = status == kZetoListenFailedStatus ? WebPort(p) : 0;
      if (p.waitedPort != 0) {
        p.nextStart = now + std::chrono::seconds(kMaxBackoffSec);
        Log("%s (process %d/%d) is started again once its port %d is free (looked at every %d s)", p.app.c_str(),
            p.number, p.handle, p.waitedPort, kMaxBackoffSec);
      }
      return;
    }
    p.state = "backoff";
    p.nextStart = now + std::chrono::seconds(p.backoff);
    Log("%s (process %d/%d) ended with status %d; restart in %d s", p.app.c_str(), p.number, p.handle, status,
        p.backoff);
    p.backoff = std::min(p.backoff * 2, kMaxBackoffSec);
    ++p.restarts;
  }

  // The web port of the process in the deployment file (0: none).
  static int WebPort(const Proc& p) {
    const int port = ZETOcommon::SysConfReader::Instance()->getWebPort(p.app);
    return port > 0 && port <= 65535 ? port : 0;
  }

  // True when a socket can be bound to `port` on the web servers' address
  // (as a web server binds it): no other program holds it.
  static bool PortFree(int port) {
    std::string host = ZETOcommon::SysConfReader::Instance()->getWebBindAddress();
    sockaddr_storage where{};
    socklen_t len = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&where);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&where);
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
      v4->sin_family = AF_INET;
      v4->sin_port = htons(static_cast<uint16_t>(port));
      len = sizeof *v4;
    } else if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
      v6->sin6_family = AF_INET6;
      v6->sin6_port = htons(static_cast<uint16_t>(port));
      len = sizeof *v6;
    } else {
      return true;  // not an address: the process reports that itself
    }
    const int fd = socket(where.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    const int on = 1;
    const bool bound = setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                       bind(fd, reinterpret_cast<sockaddr*>(&where), len) == 0;
    close(fd);
    return bound;
  }

  // A process given up for its held web port: started again (its failures
  // forgotten) when the port is free, else looked at again later.
  void StartOncePortFree(Proc& p, Clock::time_point now) {
    if (!PortFree(p.waitedPort)) {
      p.nextStart = now + std::chrono::seconds(kMaxBackoffSec);
      return;
    }
    Log("%s (process %d/%d): port %d is free again; starting it", p.app.c_str(), p.number, p.handle, p.waitedPort);
    p.waitedPort = 0;
    p.failures.clear();
    p.backoff = 1;
    ++p.restarts;
    Start(p);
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
          Ended(*p);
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
      Ended(p);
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
                    p.held != 0 ? p.held : p.handle, static_cast<int>(p.pid), p.state.c_str(), started, p.restarts, rss,
                    cpu, p.lastStatus);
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
  bool m_dirty = false;  // the state file is behind
  std::set<std::string> m_rotateFailed;  // output files whose rotation failed (reported once)
  Announcer m_announcer;  // last: its thread ends (the changes told) before the rest goes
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

// "supervise.outputMaxBytes" (at least 65536) and "supervise.outputFiles"
// (1 to 100) of the deployment file.
void ReadOutputLimits() {
  ZETOcommon::SysConfReader* conf = ZETOcommon::SysConfReader::Instance();
  Json::Value v;
  if (conf->getValue("supervise/outputMaxBytes", v)) {
    if (v.isIntegral() && v.asLargestInt() >= 65536)
      g_outputMaxBytes = v.asLargestInt();
    else
      Log("supervise.outputMaxBytes must be a number of at least 65536; using %lld", g_outputMaxBytes);
  }
  if (conf->getValue("supervise/outputFiles", v)) {
    if (v.isIntegral() && v.asLargestInt() >= 1 && v.asLargestInt() <= 100)
      g_outputFiles = static_cast<int>(v.asLargestInt());
    else
      Log("supervise.outputFiles must be a number from 1 to 100; using %d", g_outputFiles);
  }
}

void Usage() {
  std::fprintf(stderr,
               "usage: tolva-supervise [run] [--state FILE] [--log-dir DIR]\n"
               "       tolva-supervise status [--state FILE]\n");
}

}  // namespace

int main(int argc, char** argv) {
  // What it and its processes write (state, logs, databases) is its user's alone.
  ::umask(077);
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

  ReadOutputLimits();
  MakeDirs(logDir);
  OpenOwnFile(logDir + "/tolva-supervise.out");
  std::vector<Proc> procs = ReadDeployment();
  if (procs.empty()) Log("no process to supervise in the deployment's app_info.json files");
  Supervisor s(std::move(procs), stateFile, logDir);
  return s.Run(stop);
}
