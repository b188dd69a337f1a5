// Shared set-up of the benchmarks under bench/: a scratch folder with SQLite
// and PostgreSQL deploy files, the rates printed after a run, and the
// "--backend=" runs of the benchmarks that measure one back end per process.
#pragma once

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tolva_bench {

// Points TOLVA_BINARY_DIR at the build tree this program runs from (the
// parent of its folder) unless it is set, so that a benchmark finds the
// launcher and the libraries when run from the build folder as it is.
void UseBuildTree();

// Loads the deployment file `conf` for this run; skips the benchmark when
// there is none (no PostgreSQL server) or it cannot be loaded.
bool LoadDeployment(benchmark::State& state, const std::string& conf);

// Items per second of the last run of each named measure.
std::map<std::string, double>& Rates();

// Records items / secs under name (when both are positive) and reports the items.
void Done(benchmark::State& state, const std::string& name, double secs, int64_t items);

// Wall time from construction to Done().
struct Rate {
  explicit Rate(const char* name) : m_name(name), m_start(std::chrono::steady_clock::now()) {}
  void Done(benchmark::State& state, int64_t items);
  std::string m_name;
  std::chrono::steady_clock::time_point m_start;
};

// Two roads measured in turns under the same state of the machine: each
// iteration runs one pass of the baseline and one of ours, the one first
// swapped every iteration, each timed on its own. Counters: "ratio", the
// baseline's time / ours over all passes (1 is parity, below 1 ours is the
// slower), and the mean time of a pass of each under the names given, in
// microseconds divided by `perUnit` (1000 for milliseconds). Separate cases
// on a busy host meet different states of it; these do not. One untimed pass
// of each comes first (statements prepared, connections warm). baseline and
// ours return an empty text, or what failed.
template <class Baseline, class Ours>
void RunPaired(benchmark::State& state, Baseline baseline, Ours ours, const char* baselineName, const char* oursName,
               double perUnit) {
  using Clock = std::chrono::steady_clock;
  std::string error = baseline();
  if (error.empty()) error = ours();
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  double baseUs = 0, oursUs = 0;
  bool oursFirst = false;
  for (auto _ : state) {
    oursFirst = !oursFirst;
    for (int leg = 0; leg < 2 && error.empty(); ++leg) {
      const bool isOurs = (leg == 0) == oursFirst;
      const auto t0 = Clock::now();
      error = isOurs ? ours() : baseline();
      const auto t1 = Clock::now();
      (isOurs ? oursUs : baseUs) += std::chrono::duration<double, std::micro>(t1 - t0).count();
    }
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  const double n = static_cast<double>(state.iterations());
  if (n == 0 || oursUs <= 0) return;
  state.counters["ratio"] = baseUs / oursUs;
  state.counters[baselineName] = baseUs / n / perUnit;
  state.counters[oursName] = oursUs / n / perUnit;
}

void WriteFile(const std::string& path, const std::string& text);
void PgExec(PGconn* c, const std::string& sql);

// A scratch folder under $TMPDIR with "sqlite.json" (data in "<dir>/db") and,
// when TOLVA_TEST_PG_CONNINFO reaches a server, a fresh database and "pg.json".
// defaultDatabase empty: the deploy files name none.
struct BenchDatabases {
  std::string dir, sqliteConf, pgConf, pgConnInfo, pgDatabase;

  // folder: the name of the scratch folder ("bench_x" makes "bench_x.XXXXXX").
  bool CreateSqlite(const std::string& folder, const std::string& defaultDatabase);
  // pgPrefix: the database is "<pgPrefix><pid>". Without a server pgConf stays empty.
  void CreatePostgres(const std::string& pgPrefix, const std::string& defaultDatabase);
  bool Create(const std::string& folder, const std::string& pgPrefix, const std::string& defaultDatabase) {
    if (!CreateSqlite(folder, defaultDatabase)) return false;
    CreatePostgres(pgPrefix, defaultDatabase);
    return true;
  }
  // The connection string of the bench database.
  std::string PgBenchConnInfo() const;
  // A connection to the bench database with notices at warning and above;
  // nullptr (and the benchmark skipped) without a server or a connection.
  PGconn* OpenPg(benchmark::State& state) const;
  // Drops the database and removes the folder.
  void Drop();

 private:
  bool m_pgCreated = false;
};

// Console output, and at the end (PrintRatios), per thread count and
// baseline, the mean items per second of `ours` and of the baseline and the
// min/median/max of their ratio over the repetitions, each repetition of
// ours paired with the same repetition of the baseline. Names are the
// benchmarks' function names ("BM_x"). Several measures of ours (one per back
// end, say) each with their baselines: one (ours, baselines) pair each.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  typedef std::vector<std::pair<std::string, std::vector<std::string>>> Pairs;
  RatioReporter(std::string ours, std::vector<std::string> baselines)
      : m_pairs{{std::move(ours), std::move(baselines)}} {}
  explicit RatioReporter(Pairs pairs) : m_pairs(std::move(pairs)) {}
  void ReportRuns(const std::vector<Run>& runs) override;
  void PrintRatios() const;

 private:
  Pairs m_pairs;
  // Threads -> benchmark -> repetition -> items per second.
  std::map<int, std::map<std::string, std::map<int64_t, double>>> m_rates;
};

// The median of the values (0 for none).
double Median(std::vector<double> values);

// Prints "<what>: <ours name> at min / median / max x the <base name> (of the
// runs paired by their order), and the ratio of the medians", for rates of
// the same runs in the same order (interleaved repetitions).
void PrintPairedRatios(const std::string& what, const std::string& oursName, const std::vector<double>& ours,
                       const std::string& baseName, const std::vector<double>& base);

// The body of a main: benchmark flags, setup (1 when it fails), the run, the
// summary, then the clean-up.
int RunBenchmarks(int argc, char** argv, bool (*setup)(), void (*summary)(), void (*teardown)());

// Takes "--backend=NAME" out of argv (argc shrinks); empty when not given.
std::string TakeBackend(int& argc, char** argv);
// Runs this program once per back end ("--backend=sqlite", then
// "--backend=postgresql") in a child process; 0 when every child exited 0.
int RunEachBackend(int argc, char** argv);

}  // namespace tolva_bench
