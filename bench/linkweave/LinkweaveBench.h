#pragma once
// Shared parts of the fibre module's benches: counts from the environment,
// a back end made ready for the fibre tables, and the timing of a store
// done all at once next to the same rows stored one by one.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "BenchSupport.h"
#include "DaoSession.h"
#include "FiberDBAccess.h"
#include "SysConfReader.h"

namespace lwbench {

// The positive number in the environment variable, else `fallback`.
inline int EnvCount(const char* name, int fallback) {
  const char* n = getenv(name);
  return n != nullptr && atoi(n) > 0 ? atoi(n) : fallback;
}

// Loads the back end's deployment and makes the fibre tables; false (the
// benchmark skipped) when the back end is not configured.
inline bool Ready(benchmark::State& state, const std::string& conf) {
  if (conf.empty() || ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0 ||
      TNFiberDBAccess::EnsureTables() != 0) {
    state.SkipWithError("back end not configured (TOLVA_TEST_PG_CONNINFO)");
    return false;
  }
  return true;
}

// Deletes every row of the table (of InventoryDB).
inline void Empty(const std::string& table) {
  dao::CSqlSession s("InventoryDB");
  dao::CExecResult r;
  s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_ANY, "delete from InventoryDB.." + table, dao::no_param, r);
}

// The bench databases (named after `tag`), each filled by `fill` with its
// deployment file; a PostgreSQL database that cannot be filled is left out.
inline bool CreateFilled(tolva_bench::BenchDatabases& bench, const std::string& tag,
                         const std::function<bool(const std::string&)>& fill) {
  if (!bench.CreateSqlite("bench_" + tag, "InventoryDB")) return false;
  if (!fill(bench.sqliteConf)) {
    fprintf(stderr, "cannot fill the SQLite table\n");
    return false;
  }
  bench.CreatePostgres("tolva_" + tag + "_", "InventoryDB");
  if (!bench.pgConf.empty() && !fill(bench.pgConf)) {
    fprintf(stderr, "cannot fill the PostgreSQL table\n");
    bench.pgConf.clear();
  }
  return true;
}

// Each iteration empties the table and times `store` of `rows` rows, which
// answers what failed (nullptr when it stored them all); the rate is kept
// under `name`.
inline void TimeStores(benchmark::State& state, const char* name, const std::string& table, size_t rows,
                       const std::function<const char*()>& store) {
  int64_t stored = 0;
  double secs = 0;
  for (auto _ : state) {
    Empty(table);
    auto t0 = std::chrono::steady_clock::now();
    if (const char* failed = store()) {
      state.SkipWithError(failed);
      break;
    }
    secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    stored += static_cast<int64_t>(rows);
  }
  tolva_bench::Done(state, name, secs, stored);
}

// Runs the registered benchmarks on an SQLite database and, when configured,
// a PostgreSQL one (named after `tag`), then prints per back end the rates
// kept as "batch <kind>" and "single <kind>" with their ratio.
inline int RunBatchAgainstSingle(int argc, char** argv, const std::string& tag, const char* batchWhat,
                                 const char* singleWhat, tolva_bench::BenchDatabases& bench) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!bench.CreateSqlite("bench_" + tag, "InventoryDB")) return 1;
  bench.CreatePostgres("tolva_" + tag + "_", "InventoryDB");
  benchmark::RunSpecifiedBenchmarks();
  for (const char* kind : {"sqlite", "postgresql"}) {
    auto b = tolva_bench::Rates().find(std::string("batch ") + kind),
         o = tolva_bench::Rates().find(std::string("single ") + kind);
    if (b != tolva_bench::Rates().end() && o != tolva_bench::Rates().end())
      printf("%s: %s %.0f rows/s, %s %.0f rows/s, batch/single %.2f\n", kind, batchWhat, b->second, singleWhat,
             o->second, b->second / o->second);
  }
  bench.Drop();
  benchmark::Shutdown();
  return 0;
}

}  // namespace lwbench
