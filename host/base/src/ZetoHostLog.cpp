#include "ZetoHostLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <sys/time.h>
#include <unistd.h>

namespace {

int InitialLevel() {
  const char* env = std::getenv("TOLVA_HOST_LOG_LEVEL");
  if (env != nullptr) {
    int v = std::atoi(env);
    if (v >= ZETO_HLOG_TRACE && v <= ZETO_HLOG_FATAL + 1) return v;
  }
  return ZETO_HLOG_INFO;
}

std::atomic<int> g_level{InitialLevel()};
std::atomic<ZetoHostLogSink> g_sink{nullptr};
std::mutex g_writeMutex;

const char* LevelName(int level) {
  switch (level) {
    case ZETO_HLOG_TRACE: return "TRACE";
    case ZETO_HLOG_DEBUG: return "DEBUG";
    case ZETO_HLOG_INFO: return "INFO";
    case ZETO_HLOG_WARN: return "WARN";
    case ZETO_HLOG_ERROR: return "ERROR";
    default: return "FATAL";
  }
}

}  // namespace

void ZetoHostLogSetLevel(int level) { g_level.store(level); }
int ZetoHostLogGetLevel() { return g_level.load(); }
void ZetoHostLogSetSink(ZetoHostLogSink sink) { g_sink.store(sink); }

std::string ZetoHostLogStamp(long* millis) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm tmv;
  localtime_r(&tv.tv_sec, &tmv);
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &tmv);
  if (millis != nullptr) *millis = static_cast<long>(tv.tv_usec / 1000);
  return stamp;
}

void ZetoHostLog(int level, const char* component, const char* fmt, ...) {
  if (level < g_level.load()) return;
  char text[2048];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  if (n < 0) text[0] = '\0';
  if (component == nullptr) component = "host";

  if (ZetoHostLogSink sink = g_sink.load()) {
    sink(level, component, text);
    return;
  }
  long millis = 0;
  const std::string stamp = ZetoHostLogStamp(&millis);
  std::lock_guard<std::mutex> lock(g_writeMutex);
  std::fprintf(stderr, "%s.%03ld [%d] %-5s %s: %s\n", stamp.c_str(), millis, static_cast<int>(getpid()),
               LevelName(level), component, text);
}
