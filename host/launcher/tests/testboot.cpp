// A boot library for launcher tests. Its behaviour is chosen by the
// environment: TESTBOOT_MODE=run (default) loops until StopService and returns
// 0; "fail" returns -1 at once; "exit7" ends the process with _exit(7).
// TESTBOOT_READY names a file written once Bootstrap runs, holding argv.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace {
std::mutex g_mutex;
std::condition_variable g_cv;
bool g_stop = false;
}  // namespace

extern "C" int Bootstrap(int argc, char** argv) {
  const char* mode = std::getenv("TESTBOOT_MODE");
  std::string m = mode != nullptr ? mode : "run";
  if (const char* ready = std::getenv("TESTBOOT_READY")) {
    std::string text;
    for (int i = 0; i < argc; ++i) text += std::string(argv[i]) + "\n";
    const char* pn = std::getenv("PROCESS_NAME");
    text += std::string("PROCESS_NAME=") + (pn != nullptr ? pn : "") + "\n";
    std::string tmp = std::string(ready) + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
      std::fputs(text.c_str(), f);
      std::fclose(f);
      std::rename(tmp.c_str(), ready);
    }
  }
  if (m == "fail") return -1;
  if (m == "exit7") _exit(7);
  // A worker thread, as a real service has: it must not take the signals.
  std::thread worker([] {
    std::unique_lock<std::mutex> lock(g_mutex);
    g_cv.wait(lock, [] { return g_stop; });
  });
  {
    std::unique_lock<std::mutex> lock(g_mutex);
    g_cv.wait(lock, [] { return g_stop; });
  }
  worker.join();
  return 0;
}

extern "C" int StopService() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_stop = true;
  }
  g_cv.notify_all();
  return 0;
}
