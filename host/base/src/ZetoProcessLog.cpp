#include "ZetoProcessLog.h"

#include <atomic>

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
