// 8 threads write the same lines through LogProcess to the process log file
// and through spdlog's asynchronous file logger. The time of an iteration
// runs until every line is in its file; "caller_lines/s" is what the logging
// threads see (the time until they have handed all their lines over).
#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "FileWriter.h"
#include "LogProcess.h"
#include "Logger.h"

namespace {

constexpr int kThreads = 8;
constexpr int kLinesPerThread = 50000;
std::string g_root;

using Clock = std::chrono::steady_clock;

void SetUpLogging() {
  char tmpl[] = "/tmp/bench-quillmark-XXXXXX";
  g_root = mkdtemp(tmpl);
  std::string conf = g_root + "/rtsp/DIVUdavu/zod/frame/conf";
  if (system(("mkdir -p '" + conf + "' '" + g_root + "/log'").c_str()) != 0) abort();
  FILE* f = fopen((conf + "/logconfig.cfg").c_str(), "w");
  // No rotation during the run; the writer gathers 64 KiB before it writes.
  fputs("MaxFileSize=4096\nLogBufferSize=64\nLogBufferWriteRate=1\n", f);
  fclose(f);
  setenv("APP_ROOT", g_root.c_str(), 1);
  setenv("_APP_LOG_DIR", (g_root + "/log").c_str(), 1);
  LogProcess::Init("bench", 1);
}

template <typename LogOne>
double RunThreads(LogOne logOne) {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kLinesPerThread; ++i) logOne(t, i);
    });
  }
  while (ready.load() < kThreads) std::this_thread::yield();
  auto start = Clock::now();
  go = true;
  for (auto& th : threads) th.join();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_Quillmark(benchmark::State& state) {
  double callerSeconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    callerSeconds += RunThreads([](int t, int i) {
      LogProcess::Info("bench line " + std::to_string(i) + " from thread " + std::to_string(t) + " with payload",
                       LocationInfo(__FILE__, __func__, __LINE__));
    });
    while (CBloodFactory::pendingCount() != 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    FileWriter::flushAll();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  const double lines = double(state.iterations()) * kThreads * kLinesPerThread;
  state.SetItemsProcessed(static_cast<int64_t>(lines));
  state.counters["caller_lines/s"] = lines / callerSeconds;
}

void BM_SpdlogAsync(benchmark::State& state) {
  double callerSeconds = 0;
  const std::string path = g_root + "/spdlog.log";
  for (auto _ : state) {
    auto start = Clock::now();
    auto pool = std::make_shared<spdlog::details::thread_pool>(static_cast<size_t>(state.range(0)), 1);
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true);
    auto logger = std::make_shared<spdlog::async_logger>("bench", sink, pool, spdlog::async_overflow_policy::block);
    logger->set_pattern("[%H:%M:%S.%e],%l,[T%t],%v [%s|%#]");
    callerSeconds += RunThreads(
        [&](int t, int i) { SPDLOG_LOGGER_INFO(logger, "bench line {} from thread {} with payload", i, t); });
    logger->flush();
    logger.reset();
    pool.reset();  // joins the worker after it has written everything queued
    sink->flush();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  const double lines = double(state.iterations()) * kThreads * kLinesPerThread;
  state.SetItemsProcessed(static_cast<int64_t>(lines));
  state.counters["caller_lines/s"] = lines / callerSeconds;
}

BENCHMARK(BM_Quillmark)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
// Queue sizes: spdlog's default (8192, producers block when it is full) and one
// that holds a whole iteration, as the logging library's queue does.
BENCHMARK(BM_SpdlogAsync)->Arg(8192)->Arg(524288)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  SetUpLogging();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  LogProcess::Destroy();
  if (system(("rm -rf '" + g_root + "'").c_str()) != 0) return 1;
  return 0;
}
