// A process that logs and ends in the way its first argument names; the
// child-process tests look at what it leaves behind.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Appender.h"
#include "LogFileUtils.h"
#include "LogGlobal.h"
#include "LogProcess.h"
#include "Logger.h"
#include "Stdout.h"
#include "ZetoProcess.h"
#include "ZetoProcessLog.h"

namespace {
// Logs runs of n lines until some are still waiting for the writer when a
// run ends (the writer may keep up with a run);
// prints how many were logged and how many were waiting.
void LogLines(int n) {
  int logged = 0;
  size_t pending = 0;
  for (int run = 0; run < 100 && pending == 0; ++run) {
    for (int i = 0; i < n; ++i, ++logged)
      LogProcess::Info("queued " + std::to_string(logged), LocationInfo::getLocationUnavailable());
    pending = CBloodFactory::pendingCount();
  }
  fprintf(stderr, "logged=%d pending=%zu\n", logged, pending);
}

// A slow writer: each line takes a millisecond, so that the log worker is
// still writing when the process ends; counts the lines it was given.
class SlowAppender : public AppenderSkeleton {
 public:
  ~SlowAppender() override { fprintf(stderr, "written=%d\n", m_count); }
  bool requiresLayout() override { return false; }
  void close() override {}
  void append(const LogEvent*) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard<std::mutex> l(m_mutex);
    ++m_count;
    m_cond.notify_all();
  }
  // Waits (at most 30 s) until the worker has written a first line.
  bool WaitFirst() {
    std::unique_lock<std::mutex> l(m_mutex);
    return m_cond.wait_for(l, std::chrono::seconds(30), [this] { return m_count > 0; });
  }
  int Count() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_count;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  int m_count = 0;
};
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  const int n = argc > 2 ? atoi(argv[2]) : 0;
  if (mode == "lazy") {
    // Never named and never registered: the first 10000 lines wait, the
    // 10001st starts logging with handle 0.
    for (int i = 0; i < n; ++i) {
      LogProcess::Info("lazy " + std::to_string(i), LocationInfo::getLocationUnavailable());
      if (i == 9999) fprintf(stderr, "initialised after 10000: %d\n", IsLogInitialised() ? 1 : 0);
    }
    fprintf(stderr, "initialised at the end: %d\n", IsLogInitialised() ? 1 : 0);
    return 0;
  }
  if (mode == "registered") {
    ZetoSetProcIdentity(42, 7, 0);
    LogProcess::Info("first line", LocationInfo::getLocationUnavailable());
    return 0;
  }
  LogProcess::Init("quillmark_child", 3);
  if (mode == "exit") {
    LogLines(n);
    return 0;  // the exit handler writes the queue out
  }
  if (mode == "quick") {
    // Ends right after it starts, without exit handlers or static
    // destructors, as the service processes and tools do.
    for (int i = 0; i < n; ++i)
      LogProcess::Info("started " + std::to_string(i), LocationInfo::getLocationUnavailable());
    ZetoProcessLogExit(0);
  }
  if (mode == "destroy") {
    LogLines(n);
    ZetoSetExitFlag();
    LogProcess::Destroy();
    LogProcess::Info("after destroy", LocationInfo::getLocationUnavailable());
    return 0;
  }
  if (mode == "shutdown") {
    // A logger destroyed at the end while the worker is writing its lines.
    auto* logger = new Logger("ending", 0);
    auto* slow = new SlowAppender;
    logger->addAppender(slow);
    for (int i = 0; i < n; ++i) logger->Error("ending " + std::to_string(i));
    if (!slow->WaitFirst()) return 3;
    ZetoSetExitFlag();
    const int before = slow->Count();
    delete logger;
    fprintf(stderr, "destroyed: written before %d of %d\n", before, n);
    return 0;
  }
  if (mode == "stdout") {
    printf("hello stdout\n");
    fflush(stdout);
    std::string chunk(1024 * 1024, 'o');
    for (int i = 0; i < 11; ++i) fwrite(chunk.data(), 1, chunk.size(), stdout);
    fflush(stdout);
    if (CStdout* out = LogProcess::getStdout()) out->reopen();
    printf("after switch\n");
    fflush(stdout);
    return 0;
  }
  if (mode == "startup") {
    // Wait (bounded) until the start-up compression has handled the old files.
    for (int i = 0; i < 400; ++i) {
      std::vector<std::string> files;
      GetAllFiles(LogGlobal::getInstance()->getDevLogRootPath(), FilterAny, files, true);
      bool pending = false;
      for (const auto& f : files)
        if (f.find("backup_") != std::string::npos && f.size() > 4 && f.compare(f.size() - 4, 4, ".log") == 0)
          pending = true;
      if (!pending) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    LogProcess::Info("started", LocationInfo::getLocationUnavailable());
    LogProcess::Destroy();
    return 0;
  }
  return 2;
}
