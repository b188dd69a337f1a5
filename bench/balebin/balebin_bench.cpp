// One archive cycle of a log directory (BALEBIN_BENCH_FILES files of 100 KiB,
// default 10 000, ten to an archive) through the zip file manager, against
// the same tar and gzip commands run directly on the same files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BalebinProc.h"
#include "BalebinZip.h"

namespace {

int FileCount() {
  const char* v = std::getenv("BALEBIN_BENCH_FILES");
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : 10000;
}

std::string Dir() {
  static std::string d = [] {
    char tmpl[] = "/tmp/balebin-bench.XXXXXX";
    const char* made = mkdtemp(tmpl);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return d;
}

std::vector<std::string> Names() {
  std::vector<std::string> out;
  for (int i = 0; i < FileCount(); ++i) {
    char n[64];
    std::snprintf(n, sizeof n, "app_%06d.log", i);
    out.push_back(n);
  }
  return out;
}

void MakeFiles(const std::vector<std::string>& names) {
  balebin::RunAndWait({"/bin/sh", "-c", "rm -rf '" + Dir() + "' && mkdir -p '" + Dir() + "'"}, "");
  std::string block;
  for (int i = 0; block.size() < 100 * 1024; ++i)
    block += "2024-03-07 09:05:00 INFO worker " + std::to_string(i) + " done\n";
  block.resize(100 * 1024);
  for (const std::string& n : names) std::ofstream(Dir() + "/" + n) << block;
}

void BM_ArchiveCycle(benchmark::State& state) {
  setenv("APP_ROOT", "/tmp/", 0);
  TEZipFileMgr::Instance()->Init();
  const std::vector<std::string> names = Names();
  for (auto _ : state) {
    state.PauseTiming();
    MakeFiles(names);
    state.ResumeTiming();
    ZipFileDesc rule;
    rule.path = Dir();
    rule.pathSign = 1;
    rule.maxFileNum = 200000;
    rule.minFreeDisk = 0;
    TEZipFileMgr::Instance()->ZipOneTypeFile(rule, true, true);
  }
  state.counters["files"] = static_cast<double>(names.size());
}

void BM_TarGzipDirect(benchmark::State& state) {
  const std::vector<std::string> names = Names();
  for (auto _ : state) {
    state.PauseTiming();
    MakeFiles(names);
    state.ResumeTiming();
    // The same batches: the last name stays out, full batches of ten.
    for (size_t b = 0; b + 10 <= names.size() - 1; b += 10) {
      const std::string tar = names[b].substr(0, names[b].rfind('.')) + ".tar";
      std::vector<std::string> argv = {"tar", "-cvf", tar};
      argv.insert(argv.end(), names.begin() + static_cast<long>(b), names.begin() + static_cast<long>(b) + 10);
      balebin::RunAndWait(argv, Dir());
      balebin::RunAndWait({"gzip", "-f", "-q", "-N", tar}, Dir());
    }
  }
  state.counters["files"] = static_cast<double>(names.size());
}

// Removes the bench directory when the run ends.
struct Cleanup {
  ~Cleanup() { balebin::RunAndWait({"rm", "-rf", Dir()}, ""); }
} g_cleanup;

BENCHMARK(BM_ArchiveCycle)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TarGzipDirect)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
