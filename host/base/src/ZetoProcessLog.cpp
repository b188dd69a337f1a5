#include "ZetoProcessLog.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "ZetoHostLog.h"

namespace {

std::atomic<const ZetoProcessLogHooks*> g_hooks{nullptr};

int HostLevel(int level) {
  switch (level) {
    case ZETO_PLOG_ERROR: return ZETO_HLOG_ERROR;
    case ZETO_PLOG_WARN: return ZETO_HLOG_WARN;
    case ZETO_PLOG_INFO: return ZETO_HLOG_INFO;
    default: return ZETO_HLOG_DEBUG;
  }
}

}  // namespace

void ZetoProcessLogInstall(const ZetoProcessLogHooks* hooks) { g_hooks.store(hooks); }

void ZetoProcessLogWrite(int level, const std::string& text, const char* file, const char* function, int line) {
  if (const ZetoProcessLogHooks* hooks = g_hooks.load()) {
    hooks->write(level, text, file, function, line);
    return;
  }
  ZetoHostLog(HostLevel(level), function != nullptr ? function : file, "%s", text.c_str());
}

bool ZetoProcessLogEnabled(int level) {
  if (const ZetoProcessLogHooks* hooks = g_hooks.load()) return hooks->enabled(level);
  return HostLevel(level) >= ZetoHostLogGetLevel();
}

void ZetoProcessLogStart(const char* name, int handle) {
  if (const ZetoProcessLogHooks* hooks = g_hooks.load()) hooks->start(name, handle);
}

void ZetoProcessLogEnd() {
  if (const ZetoProcessLogHooks* hooks = g_hooks.load()) hooks->end();
}

void ZetoProcessLogExit(int status) {
  struct Ended {
    std::mutex mutex;
    std::condition_variable cond;
    bool done = false;
  };
  auto ended = std::make_shared<Ended>();
  try {
    // On a thread of its own, so that a log that never finishes cannot keep
    // the process from ending.
    std::thread([ended] {
      ZetoProcessLogEnd();
      {
        std::lock_guard<std::mutex> l(ended->mutex);
        ended->done = true;
      }
      ended->cond.notify_all();
    }).detach();
    std::unique_lock<std::mutex> l(ended->mutex);
    ended->cond.wait_for(l, std::chrono::seconds(5), [&] { return ended->done; });
  } catch (const std::system_error&) {
    ZetoProcessLogEnd();
  }
  std::fflush(nullptr);
  _exit(status);
}
