#include "ZetoProcess.h"
#include "ZetoServing.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {
std::atomic<uint32_t> g_procId{0};
std::atomic<uint16_t> g_handle{0};
std::atomic<uint16_t> g_deskId{0};
std::atomic<bool> g_exit{false};
std::mutex g_exitMutex;
std::condition_variable g_exitCv;
std::atomic<ZetoListenFailedFn> g_listenFailed{nullptr};
std::atomic<bool> g_serving{false};
}  // namespace

void ZetoSetListenFailedHandler(ZetoListenFailedFn fn) { g_listenFailed.store(fn); }

void ZetoListenFailed(const char* what) {
  if (ZetoListenFailedFn fn = g_listenFailed.load()) fn(what != nullptr ? what : "");
}

void ZetoSetServing() { g_serving.store(true); }
bool ZetoIsServing() { return g_serving.load(); }

uint32_t ZetoGetProcId() { return g_procId.load(); }
uint16_t ZetoGetProcHandle() { return g_handle.load(); }
uint16_t ZetoGetDeskId() { return g_deskId.load(); }

void ZetoSetProcIdentity(uint32_t procId, uint16_t handle, uint16_t deskId) {
  g_procId.store(procId);
  g_handle.store(handle);
  g_deskId.store(deskId);
}

void ZetoSetExitFlag() {
  {
    std::lock_guard<std::mutex> lock(g_exitMutex);
    g_exit.store(true);
  }
  g_exitCv.notify_all();
}

bool ZetoIsExit() { return g_exit.load(); }

bool ZetoWaitExitFlag(int timeoutMs) {
  std::unique_lock<std::mutex> lock(g_exitMutex);
  if (timeoutMs < 0) {
    g_exitCv.wait(lock, [] { return g_exit.load(); });
  } else {
    g_exitCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_exit.load(); });
  }
  return g_exit.load();
}

void ZetoResetExitFlag() {
  std::lock_guard<std::mutex> lock(g_exitMutex);
  g_exit.store(false);
}

std::string ZetoExeDir() {
  char buf[PATH_MAX] = {0};
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return "";
  const std::string path(buf, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string ZetoSslRoot() {
  std::string root;
  if (const char* s = getenv("SSL_ROOT"); s != nullptr && *s != '\0') {
    root = s;
  } else if (const char* a = getenv("APP_ROOT"); a != nullptr && *a != '\0') {
    root = a;
    if (root.back() != '/') root += '/';
    root += "etc/ssl";
  }
  if (!root.empty() && root.back() != '/') root += '/';
  return root;
}

std::string ZetoInstallTrustFile() {
  const std::string root = ZetoSslRoot();
  return root.empty() ? std::string() : root + "internal/trust.cer";
}

bool ZetoDefaultAppRootFromExe() {
  if (const char* r = getenv("APP_ROOT"); r != nullptr && *r != '\0') return true;
  const std::string dir = ZetoExeDir();
  if (dir.empty()) return false;
  char real[PATH_MAX];
  if (realpath((dir + "/..").c_str(), real) == nullptr) return false;
  const std::string root = std::string(real) + "/";
  // Only an install has its deployment file there (a build tree has none).
  if (access((root + "etc/conf/tolva-deploy.json").c_str(), R_OK) != 0) return false;
  return setenv("APP_ROOT", root.c_str(), 0) == 0;
}
