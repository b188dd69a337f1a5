// tolva-launch: turns this process into a named service process by loading
// its boot library and calling the library's Bootstrap. SIGTERM and SIGINT
// become a call of the library's StopService; a second signal ends the
// process at once.
//
//   tolva-launch [--name NAME] BOOTLIB [ARGS...]
//
// BOOTLIB is a boot library name ("stockhost" loads libstockhost.so from the
// install's lib folder or TOLVA_MODULE_PATH) or a path to a library.
//
// TOLVA_ONLINE_FD names a descriptor (a pipe from the host supervisor) on
// which the launcher writes "online <process> <handle>\n" each time the
// process holds a handle on the message transport while it serves (its web
// server holds its address; without a web server, its start-up is done), so
// that the supervisor learns the handle the process holds (also one it chose
// itself). A process that cannot hold its web port ends before it writes.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ZetoDbPasswords.h"
#include "ZetoProcess.h"
#include "ZetoProcessLog.h"
#include "ZetoServing.h"
#include "ZetoTransport.h"

namespace {

using BootstrapFn = int (*)(int, char**);
using StopServiceFn = int (*)();

StopServiceFn g_stop = nullptr;
std::atomic<int> g_signals{0};

void Usage() {
  std::fprintf(stderr, "usage: tolva-launch [--name NAME] BOOTLIB [ARGS...]\n");
}

bool Exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

std::string ResolveBootLib(const std::string& arg) {
  if (arg.find('/') != std::string::npos) return arg;
  std::string file = arg.compare(0, 3, "lib") == 0 && arg.size() > 3 && arg.find(".so") != std::string::npos
                         ? arg
                         : "lib" + arg + ".so";
  std::vector<std::string> dirs;
  std::string exe = ZetoExeDir();
  if (!exe.empty()) dirs.push_back(exe + "/../lib");
  if (const char* env = std::getenv("TOLVA_MODULE_PATH")) {
    std::string list = env;
    size_t start = 0;
    for (;;) {
      size_t colon = list.find(':', start);
      std::string d = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      if (!d.empty()) dirs.push_back(d);
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  for (const auto& d : dirs)
    if (Exists(d + "/" + file)) return d + "/" + file;
  return "";
}

// Waits for SIGTERM/SIGINT on a thread of its own (the signals are blocked in
// every other thread), so that StopService runs in a normal thread context.
void SignalThread(sigset_t set) {
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    int n = ++g_signals;
    if (n == 1) {
      std::fprintf(stderr, "tolva-launch: %s received, stopping the service\n", strsignal(sig));
      if (g_stop != nullptr) g_stop();
    } else {
      std::fprintf(stderr, "tolva-launch: %s received again, exiting now\n", strsignal(sig));
      ZetoProcessLogExit(128 + sig);
    }
  }
}

// Reports on `fd` every registration of this process on the transport
// (number and handle) from the moment it serves, until the reader is gone.
void ReportOnline(int fd) {
  uint16_t reported = 0;
  for (;;) {
    ZetoTransport* t = ZetoTransport::Instance();
    const uint16_t handle = t->IsOpen() && ZetoIsServing() ? t->Handle() : 0;
    if (handle != reported) {
      reported = handle;
      if (handle != 0) {
        const std::string line = "online " + std::to_string(t->ProcId()) + " " + std::to_string(handle) + "\n";
        if (write(fd, line.data(), line.size()) < 0 && errno != EINTR) {
          close(fd);
          return;
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// The descriptor TOLVA_ONLINE_FD names, kept from the processes this one
// starts; -1 when none is named.
int OnlineFd() {
  const char* env = std::getenv("TOLVA_ONLINE_FD");
  if (env == nullptr || *env == '\0') return -1;
  char* end = nullptr;
  const long fd = std::strtol(env, &end, 10);
  unsetenv("TOLVA_ONLINE_FD");
  if (*end != '\0' || fd < 3 || fd > 1 << 20 || fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC) != 0) return -1;
  return static_cast<int>(fd);
}

// A socket the service is to serve on cannot be opened: the process ends
// rather than run without it.
void OnListenFailed(const char* what) {
  std::fprintf(stderr, "tolva-launch: %s; the process does not run without it, exiting with status %d\n", what,
               kZetoListenFailedStatus);
  std::fflush(nullptr);
  ZetoProcessLogExit(kZetoListenFailedStatus);
}

}  // namespace

int main(int argc, char** argv) {
  // What the process writes (databases, logs, run files) is its user's alone.
  ::umask(077);
  std::string name;
  int i = 1;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc) {
      name = argv[++i];
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      Usage();
      return 0;
    } else {
      break;
    }
  }
  if (i >= argc) {
    Usage();
    return 2;
  }
  std::string bootArg = argv[i];
  std::string path = ResolveBootLib(bootArg);
  if (path.empty()) {
    std::fprintf(stderr, "tolva-launch: boot library %s not found (install lib folder, TOLVA_MODULE_PATH)\n",
                 bootArg.c_str());
    return 2;
  }
  if (name.empty()) {
    name = bootArg.substr(bootArg.rfind('/') == std::string::npos ? 0 : bootArg.rfind('/') + 1);
    if (name.compare(0, 3, "lib") == 0) name = name.substr(3);
    size_t dot = name.find(".so");
    if (dot != std::string::npos) name = name.substr(0, dot);
  }
  setenv("PROCESS_NAME", name.c_str(), 0);
  if (std::getenv("APP_ROOT") == nullptr) {
    std::string exe = ZetoExeDir();
    if (!exe.empty()) {
      char real[PATH_MAX];
      if (realpath((exe + "/..").c_str(), real) != nullptr) setenv("APP_ROOT", (std::string(real) + "/").c_str(), 0);
    }
  }

  // A database password the install key does not decipher (one written in
  // the clear) is refused here, before the process opens anything.
  if (std::string why; !ZETOsm::CheckDbPasswords(why)) {
    std::fprintf(stderr, "tolva-launch: %s\n", why.c_str());
    return 2;
  }

  // Block the stop signals before any thread exists, so that threads made by
  // the boot library inherit the mask and only the signal thread takes them.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);

  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (handle == nullptr) {
    const char* err = dlerror();
    std::fprintf(stderr, "tolva-launch: cannot load %s: %s\n", path.c_str(), err != nullptr ? err : "unknown error");
    return 2;
  }
  auto boot = reinterpret_cast<BootstrapFn>(dlsym(handle, "Bootstrap"));
  g_stop = reinterpret_cast<StopServiceFn>(dlsym(handle, "StopService"));
  if (boot == nullptr) {
    std::fprintf(stderr, "tolva-launch: %s exports no Bootstrap\n", path.c_str());
    return 2;
  }
  if (g_stop == nullptr) std::fprintf(stderr, "tolva-launch: %s exports no StopService; signals end the process\n",
                                      path.c_str());

  ZetoSetListenFailedHandler(&OnListenFailed);
  std::thread(SignalThread, set).detach();
  if (const int fd = OnlineFd(); fd >= 0) std::thread(ReportOnline, fd).detach();
  if (g_stop == nullptr) {
    // Without StopService the first signal ends the process.
    g_signals = 1;
  }

  std::vector<std::string> store;
  store.push_back(name);
  for (int k = i + 1; k < argc; ++k) store.emplace_back(argv[k]);
  std::vector<char*> bootArgv;
  for (auto& s : store) bootArgv.push_back(&s[0]);
  bootArgv.push_back(nullptr);

  std::fprintf(stderr, "tolva-launch: starting %s from %s\n", name.c_str(), path.c_str());
  int r = boot(static_cast<int>(store.size()), bootArgv.data());
  int status = r & 0xff;
  std::fprintf(stderr, "tolva-launch: Bootstrap of %s returned %d; exiting with status %d\n", name.c_str(), r, status);
  std::fflush(stderr);
  ZetoProcessLogExit(status);  // module threads may still run: leave without static destructors
}
