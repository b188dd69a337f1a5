#include "ZetoHostLog.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>

#include "ZetoUrlForLog.h"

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

std::mutex g_writeMutex;

// Lines standard error did not take (a full disk, a pipe nobody reads), under
// g_writeMutex: counted, and said by the next line that goes out.
unsigned long long g_dropped = 0;
int g_dropErrno = 0;
std::string g_dropSince;

// How long a line waits for room in a pipe or socket nobody reads; once
// lines are being dropped, none waits until one goes out again.
constexpr int kRoomWaitMs = 200;

// One line onto standard error in one write, so that lines of processes
// sharing the file stay whole. A pipe or socket is written only once poll
// says it has room (a line is shorter than PIPE_BUF, so the write then goes
// at once); false, with errno, when the line was not written whole.
bool WriteLine(const char* data, size_t n, bool mayWait) {
  struct stat st;
  if (fstat(STDERR_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    pollfd p{STDERR_FILENO, POLLOUT, 0};
    int r;
    do {
      r = poll(&p, 1, mayWait ? kRoomWaitMs : 0);
    } while (r < 0 && errno == EINTR);
    if (r <= 0 || (p.revents & POLLOUT) == 0) {
      if (r == 0) errno = EAGAIN;
      if (r > 0) errno = EPIPE;
      return false;
    }
  }
  size_t done = 0;
  while (done < n) {
    const ssize_t w = write(STDERR_FILENO, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  return true;
}

// A line as written: stamp, process, level, component, text.
std::string FormatLine(const std::string& stamp, long millis, int level, const char* component, const char* text) {
  char head[96];
  std::snprintf(head, sizeof(head), "%s.%03ld [%d] %-5s ", stamp.c_str(), millis, static_cast<int>(getpid()),
                LevelName(level));
  std::string line(head);
  line.append(component).append(": ").append(text).push_back('\n');
  return line;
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

std::string ZetoHostLogDroppedText(unsigned long long count, const std::string& since, int err) {
  return std::to_string(count) + " log lines dropped since " + since + " (" +
         std::generic_category().message(err) + ")";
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
  // No line shows the password of a URL it names.
  std::string masked;
  const char* shown = text;
  if (std::strstr(text, "://") != nullptr) {
    masked = text;
    if (ZetoMaskUrlsInText(masked)) shown = masked.c_str();
  }

  if (ZetoHostLogSink sink = g_sink.load()) {
    sink(level, component, shown);
    return;
  }
  ZetoHostLogWriteStderr(level, component, shown);
}

void ZetoHostLogWriteStderr(int level, const char* component, const char* text) {
  if (component == nullptr) component = "host";
  if (text == nullptr) text = "";
  long millis = 0;
  const std::string stamp = ZetoHostLogStamp(&millis);
  const std::string line = FormatLine(stamp, millis, level, component, text);
  std::lock_guard<std::mutex> lock(g_writeMutex);
  if (g_dropped > 0) {
    const std::string what = ZetoHostLogDroppedText(g_dropped, g_dropSince, g_dropErrno);
    const std::string report = FormatLine(stamp, millis, ZETO_HLOG_WARN, "host", what.c_str());
    if (WriteLine(report.data(), report.size(), false)) g_dropped = 0;
  }
  if (g_dropped == 0 && WriteLine(line.data(), line.size(), true)) return;
  if (g_dropped++ == 0) {
    g_dropErrno = errno;
    g_dropSince = stamp;
  }
}
