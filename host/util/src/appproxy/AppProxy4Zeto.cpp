#include "AppProxy4Zeto.h"

#include <atomic>
#include <string>

#include "AppProxyHost.h"
#include "ZetoHostLog.h"

namespace {

std::atomic<AppProxy4Zeto*> g_instance{nullptr};

// What the registered proxy takes, asked once when the lines are handed over.
std::atomic<bool> g_take[ZETO_HLOG_FATAL + 1];
std::atomic<bool> g_copy{false};
std::atomic<bool> g_started{false};
std::atomic<bool> g_hooked{false};

const char* LevelName(int level) {
  switch (level) {
    case ZETO_HLOG_TRACE:
      return "TRACE";
    case ZETO_HLOG_DEBUG:
      return "DEBUG";
    case ZETO_HLOG_INFO:
      return "INFO";
    case ZETO_HLOG_WARN:
      return "WARN";
    case ZETO_HLOG_ERROR:
      return "ERROR";
    default:
      return "FATAL";
  }
}

int LevelSlot(int level) {
  return level < ZETO_HLOG_TRACE ? ZETO_HLOG_TRACE : level > ZETO_HLOG_FATAL ? ZETO_HLOG_FATAL : level;
}

// The host log sink while the proxy takes the lines. A line written while the
// proxy writes one (its own log may write through the host log) goes to
// standard error, so the two never call each other round.
void ToProxy(int level, const char* component, const char* text) {
  thread_local bool inside = false;
  AppProxy4Zeto* proxy = g_instance.load();
  const int slot = LevelSlot(level);
  if (inside || proxy == nullptr || !g_take[slot].load()) {
    ZetoHostLogWriteStderr(level, component, text);
    return;
  }
  const std::string line = std::string(LevelName(slot)) + " " + (component != nullptr ? component : "host") + ": " +
                           (text != nullptr ? text : "");
  struct Inside {
    explicit Inside(bool& f) : flag(f) { flag = true; }
    ~Inside() { flag = false; }
    bool& flag;
  } guard(inside);
  switch (slot) {
    case ZETO_HLOG_TRACE:
      proxy->WriteDebug(line.c_str());
      break;
    case ZETO_HLOG_DEBUG:
      proxy->WriteLog(line.c_str());
      break;
    case ZETO_HLOG_INFO:
    case ZETO_HLOG_WARN:
      proxy->WriteText(line.c_str());
      break;
    default:
      proxy->WriteException(line.c_str());
      break;
  }
  if (g_copy.load()) ZetoHostLogWriteStderr(level, component, text);
}

void Unhook() {
  if (g_hooked.exchange(false)) ZetoHostLogSetSink(nullptr);
}

}  // namespace

AppProxy4Zeto::AppProxy4Zeto() { g_instance.store(this); }

AppProxy4Zeto::~AppProxy4Zeto() {
  AppProxy4Zeto* self = this;
  if (g_instance.compare_exchange_strong(self, nullptr)) Unhook();
}

AppProxy4Zeto* AppProxy4Zeto::Instance() { return g_instance.load(); }

namespace VUDO_util {
namespace appproxy {

bool StartHostLines() {
  AppProxy4Zeto* proxy = g_instance.load();
  if (proxy == nullptr) return false;
  if (g_started.exchange(true)) return true;
  proxy->OnUtilInit();
  const auto* ex = dynamic_cast<const AppProxy4ZetoEx*>(proxy);
  if (ex != nullptr && !ex->IsTakeHostLog()) return true;
  const bool all = ex == nullptr;
  g_take[ZETO_HLOG_TRACE] = all || ex->IsTakeTrace();
  g_take[ZETO_HLOG_DEBUG] = all || ex->IsTakeDebug();
  g_take[ZETO_HLOG_INFO] = all || ex->IsTakeInfo();
  g_take[ZETO_HLOG_WARN] = all || ex->IsTakeWarn();
  g_take[ZETO_HLOG_ERROR] = all || ex->IsTakeError();
  g_take[ZETO_HLOG_FATAL] = all || ex->IsTakeFatal();
  g_copy = !all && ex->IsCopyToStderr();
  g_hooked = true;
  ZetoHostLogSetSink(&ToProxy);
  ZetoHostLog(ZETO_HLOG_INFO, "util", "host lines go to the application proxy");
  return true;
}

void NotifyStartup() {
  AppProxy4Zeto* proxy = g_instance.load();
  if (proxy == nullptr) return;
  const auto* ex = dynamic_cast<const AppProxy4ZetoEx*>(proxy);
  if (ex == nullptr || ex->IsNotifyStartup()) proxy->OnStartupComplete();
}

void NotifyDebugLevel(const std::string& module, int level) {
  AppProxy4Zeto* proxy = g_instance.load();
  if (proxy == nullptr) return;
  const auto* ex = dynamic_cast<const AppProxy4ZetoEx*>(proxy);
  if (ex == nullptr || ex->IsNotifyDebugLevel()) proxy->OnDebugLevel(module.c_str(), level);
}

void EndHostLines() {
  if (AppProxy4Zeto* proxy = g_instance.load()) proxy->OnDebugLogFini();
  Unhook();
}

}  // namespace appproxy
}  // namespace VUDO_util
