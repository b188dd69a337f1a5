/*
 * Provides a lazily created singleton that formats trace text, forwards it to the host log and
 * sets that log's level from configuration. Once Destroy has run, Instance returns null, so
 * callers must check it.
 */
#include "TraceClient.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "SysConfReader.h"
#include "ZetoHostLog.h"

namespace ZETOcommon {

namespace {
std::atomic<TraceClient*> g_instance{nullptr};
std::atomic<bool> g_destroyed{false};
}  // namespace

TraceClient* TraceClient::Instance() {
  if (g_destroyed.load()) return nullptr;
  TraceClient* c = g_instance.load();
  if (c != nullptr) return c;
  auto* made = new TraceClient();
  // Two threads may both build an object. The loser deletes its own and returns the winner's,
  // which the failed exchange has loaded into c.
  if (!g_instance.compare_exchange_strong(c, made)) {
    delete made;
    return c;
  }
  return made;
}

void TraceClient::Destroy() {
  g_destroyed.store(true);
  delete g_instance.exchange(nullptr);
}

int TraceClient::initMonitor() {
  const std::string text = SysConfReader::Instance()->getText("log.hostLevel");
  // An absent setting is not an error; the current level stays.
  if (text.empty()) return 0;
  char* end = nullptr;
  long level = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || level < ZETO_HLOG_TRACE || level > ZETO_HLOG_FATAL) {
    ZetoHostLog(ZETO_HLOG_WARN, "trace", "log.hostLevel \"%s\" is not a level 1..6; kept %d", text.c_str(),
                ZetoHostLogGetLevel());
    return -1;
  }
  ZetoHostLogSetLevel(static_cast<int>(level));
  return 0;
}

bool TraceClient::checkValid(int level, int /*module*/) const { return level >= ZetoHostLogGetLevel(); }

void TraceClient::setBody(const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // vsnprintf returns the length it wanted to write, so longer text is capped at 4095 bytes; a
  // negative result gives an empty body.
  m_body.assign(buf, n < 0 ? 0 : (static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1));
}

void TraceClient::trace(int level, int module, const std::string& body) const {
  std::string component = "trace" + std::to_string(module);
  // Passing the body as an argument keeps its percent signs from being read as format directives.
  ZetoHostLog(level, component.c_str(), "%s", body.c_str());
}

}  // namespace ZETOcommon
