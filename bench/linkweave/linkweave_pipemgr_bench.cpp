// The pipe manager's changes and reads from several threads at once: each
// thread adds a fibre to a pipe of its own (TEFiberPipeMgr::AddFiber2Pipe),
// reads that pipe (GetPipeAndFiber) and takes the fibre out again
// (RemoveFiberFromPipe). The figure is whole rounds per second over all
// threads, per back end; whether threads overlap or wait for each other is
// the manager's locking.
//
//   build/bench/bench_linkweave_pipemgr              SQLite only
//   TOLVA_TEST_PG_CONNINFO="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/bench_linkweave_pipemgr
#include <benchmark/benchmark.h>

#include <list>
#include <string>
#include <vector>

#include "FiberPipe.h"
#include "LinkweaveBench.h"

namespace {

tolva_bench::BenchDatabases g_bench;
constexpr int kPipes = 16;

void Prepare(const std::string& conf, benchmark::State& state) {
  if (!lwbench::Ready(state, conf)) return;
  lwbench::Empty("tFiberPipeRel");
  lwbench::Empty("tFiberPipe");
  for (int i = 1; i <= kPipes; ++i) {
    TEFiberPipe p;
    p.m_iPipeId = i;
    p.m_strName = "duct-" + std::to_string(i);
    p.m_strUniqueId = "bench - " + std::to_string(i);
    if (TNFiberPipeDBAccess::CreatePipe(p) != 0) {
      state.SkipWithError("CreatePipe failed");
      return;
    }
  }
}

void Rounds(benchmark::State& state, const std::string& conf) {
  if (state.thread_index() == 0) Prepare(conf, state);
  TEFiberPipeMgr* mgr = TEFiberPipeMgr::Instance();
  const int pipe = 1 + state.thread_index() % kPipes;
  const int fibre = 1000 + state.thread_index();
  for (auto _ : state) {
    std::vector<TEFiberPipe> pipes;
    std::vector<ns_utilmib::TELinkweave> fibres;
    if (mgr->AddFiber2Pipe({pipe}, {fibre}) != 0 || mgr->GetPipeAndFiber(pipe, pipes, fibres, true) != 0 ||
        mgr->RemoveFiberFromPipe(pipe, {fibre}) != 0) {
      state.SkipWithError("a pipe change failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PipeRounds_Sqlite(benchmark::State& s) { Rounds(s, g_bench.sqliteConf); }
void BM_PipeRounds_Postgres(benchmark::State& s) { Rounds(s, g_bench.pgConf); }

BENCHMARK(BM_PipeRounds_Sqlite)->ThreadRange(1, 8)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipeRounds_Postgres)->ThreadRange(1, 8)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!g_bench.CreateSqlite("bench_lwpipemgr", "InventoryDB")) return 1;
  g_bench.CreatePostgres("tolva_lwpipemgr_", "InventoryDB");
  benchmark::RunSpecifiedBenchmarks();
  g_bench.Drop();
  benchmark::Shutdown();
  return 0;
}
