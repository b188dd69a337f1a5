// New fibre pipes, as a script import stores them: CreateBatchPipe (200 rows
// per statement) next to the same pipes inserted one by one with
// TNFiberPipeDBAccess::CreatePipe, in the same run; after the run the
// batch / single ratio is printed. LW_BENCH_PIPES sets the count (default
// 10000).
//
//   build/bench/bench_linkweave_pipe                 SQLite only
//   TOLVA_TEST_PG_CONNINFO="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/bench_linkweave_pipe
#include <benchmark/benchmark.h>

#include <list>
#include <string>

#include "FiberPipe.h"
#include "LinkweaveBench.h"

namespace {

int Pipes() { return lwbench::EnvCount("LW_BENCH_PIPES", 10000); }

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

void Insert(benchmark::State& state, const std::string& conf, const char* name, bool batch) {
  if (!lwbench::Ready(state, conf)) return;
  const std::vector<TEFiberPipe> pipes = MakePipes();
  lwbench::TimeStores(state, name, "tFiberPipe", pipes.size(), [&]() -> const char* {
    if (batch) return CreateBatchPipe(pipes) != 0 ? "CreateBatchPipe failed" : nullptr;
    for (const TEFiberPipe& p : pipes)
      if (TNFiberPipeDBAccess::CreatePipe(p) != 0) return "CreatePipe failed";
    return nullptr;
  });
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
  return lwbench::RunBatchAgainstSingle(argc, argv, "lwpipe", "CreateBatchPipe", "CreatePipe", g_bench);
}
