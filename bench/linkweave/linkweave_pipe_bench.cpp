// New fibre pipes, as a script import stores them: CreateBatchPipe (200 rows
// per statement) next to the same pipes inserted one by one with
// TNFiberPipeDBAccess::CreatePipe, in the same run; after the run the
// batch / single ratio is printed. LW_BENCH_PIPES sets the count (default
// 10000).
//
//   build/bench/bench_linkweave_pipe                 SQLite only
//   TOLVA_TEST_PG_CONNINFO="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/bench_linkweave_pipe
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>

#include "BenchSupport.h"
#include "DaoSession.h"
#include "FiberDBAccess.h"
#include "FiberPipe.h"
#include "SysConfReader.h"

namespace {

int Pipes() {
  const char* n = getenv("LW_BENCH_PIPES");
  return n != nullptr && atoi(n) > 0 ? atoi(n) : 10000;
}

tolva_bench::BenchDatabases g_bench;

std::vector<TEFiberPipe> MakePipes() {
  std::vector<TEFiberPipe> pipes;
  for (int i = 1; i <= Pipes(); ++i) {
    TEFiberPipe p;
    p.m_iPipeId = i;
    p.m_strName = "duct-" + std::to_string(i);
    p.m_strMemo = "memo";
    p.m_strBuildUser = "bench";
    p.m_iBuildTime = 1700000000 + i;
    p.m_strUniqueId = "2024-01-01 00:00:00 - " + std::to_string(i);
    pipes.push_back(p);
  }
  return pipes;
}

bool Ready(benchmark::State& state, const std::string& conf) {
  if (conf.empty() || ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0 ||
      TNFiberDBAccess::EnsureTables() != 0) {
    state.SkipWithError("back end not configured (TOLVA_TEST_PG_CONNINFO)");
    return false;
  }
  return true;
}

void Empty() {
  dao::CSqlSession s("InventoryDB");
  dao::CExecResult r;
  s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_ANY, "delete from InventoryDB..tFiberPipe", dao::no_param, r);
}

void Insert(benchmark::State& state, const std::string& conf, const char* name, bool batch) {
  if (!Ready(state, conf)) return;
  const std::vector<TEFiberPipe> pipes = MakePipes();
  int64_t rows = 0;
  double secs = 0;
  for (auto _ : state) {
    Empty();
    auto t0 = std::chrono::steady_clock::now();
    if (batch) {
      if (CreateBatchPipe(pipes) != 0) {
        state.SkipWithError("CreateBatchPipe failed");
        break;
      }
    } else {
      for (const TEFiberPipe& p : pipes) {
        if (TNFiberPipeDBAccess::CreatePipe(p) != 0) {
          state.SkipWithError("CreatePipe failed");
          break;
        }
      }
    }
    secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rows += static_cast<int64_t>(pipes.size());
  }
  tolva_bench::Done(state, name, secs, rows);
}

void BM_CreateBatchPipe_Sqlite(benchmark::State& s) { Insert(s, g_bench.sqliteConf, "batch sqlite", true); }
void BM_CreatePipe_Sqlite(benchmark::State& s) { Insert(s, g_bench.sqliteConf, "single sqlite", false); }
void BM_CreateBatchPipe_Postgres(benchmark::State& s) { Insert(s, g_bench.pgConf, "batch postgresql", true); }
void BM_CreatePipe_Postgres(benchmark::State& s) { Insert(s, g_bench.pgConf, "single postgresql", false); }

BENCHMARK(BM_CreateBatchPipe_Sqlite)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_CreatePipe_Sqlite)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_CreateBatchPipe_Postgres)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_CreatePipe_Postgres)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!g_bench.CreateSqlite("bench_lwpipe", "InventoryDB")) return 1;
  g_bench.CreatePostgres("tolva_lwpipe_", "InventoryDB");
  benchmark::RunSpecifiedBenchmarks();
  for (const char* kind : {"sqlite", "postgresql"}) {
    auto b = tolva_bench::Rates().find(std::string("batch ") + kind),
         o = tolva_bench::Rates().find(std::string("single ") + kind);
    if (b != tolva_bench::Rates().end() && o != tolva_bench::Rates().end())
      printf("%s: CreateBatchPipe %.0f rows/s, CreatePipe %.0f rows/s, batch/single %.2f\n", kind, b->second, o->second,
             b->second / o->second);
  }
  g_bench.Drop();
  benchmark::Shutdown();
  return 0;
}
