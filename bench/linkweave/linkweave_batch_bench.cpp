// New fibre rows: TNFiberDBAccess::CreateBatchFiber (300 rows per statement)
// next to the same fibres inserted one by one with TNFiberDBAccess::CreateFiber,
// in the same run; after the run the batch / single ratio is printed.
// LW_BATCH_FIBERS sets the count (default 30000).
//
//   build/bench/bench_linkweave_batch                 SQLite only
//   TOLVA_TEST_PG_CONNINFO="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/bench_linkweave_batch
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>

#include "BenchSupport.h"
#include "DaoSession.h"
#include "FiberDBAccess.h"
#include "SysConfReader.h"

namespace {

using ns_utilmib::TELinkweave;

int Fibers() {
  const char* n = getenv("LW_BATCH_FIBERS");
  return n != nullptr && atoi(n) > 0 ? atoi(n) : 30000;
}

tolva_bench::BenchDatabases g_bench;

std::list<TELinkweave> MakeFibers() {
  std::list<TELinkweave> fibers;
  for (int i = 1; i <= Fibers(); ++i) {
    TELinkweave f;
    f.m_iFiberID = i;
    f.m_strName = "fiber-" + std::to_string(i);
    f.m_strUniqueID = "uid-" + std::to_string(i);
    f.SetSrcPort(ns_utilmib::TNCPPortIndex(0, 0x300000 + i % 1000, -1, i % 30, -1, i));
    f.SetSnkPort(ns_utilmib::TNCPPortIndex(0, 0x300000 + (i + 1) % 1000, -1, i % 30, -1, i));
    f.m_strSrcNeName = "NE-A";
    f.m_strSnkNeName = "NE-Z";
    fibers.push_back(f);
  }
  return fibers;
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
  s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_ANY, "delete from InventoryDB..tFiber", dao::no_param, r);
}

void Insert(benchmark::State& state, const std::string& conf, const char* name, bool batch) {
  if (!Ready(state, conf)) return;
  const std::list<TELinkweave> fibers = MakeFibers();
  int64_t rows = 0;
  double secs = 0;
  for (auto _ : state) {
    Empty();
    auto t0 = std::chrono::steady_clock::now();
    if (batch) {
      if (TNFiberDBAccess::CreateBatchFiber(fibers) != 0) {
        state.SkipWithError("CreateBatchFiber failed");
        break;
      }
    } else {
      for (const TELinkweave& f : fibers) {
        if (TNFiberDBAccess::CreateFiber(f) != 0) {
          state.SkipWithError("CreateFiber failed");
          break;
        }
      }
    }
    secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rows += static_cast<int64_t>(fibers.size());
  }
  tolva_bench::Done(state, name, secs, rows);
}

void BM_CreateBatchFiber_Sqlite(benchmark::State& s) { Insert(s, g_bench.sqliteConf, "batch sqlite", true); }
void BM_CreateFiber_Sqlite(benchmark::State& s) { Insert(s, g_bench.sqliteConf, "single sqlite", false); }
void BM_CreateBatchFiber_Postgres(benchmark::State& s) { Insert(s, g_bench.pgConf, "batch postgresql", true); }
void BM_CreateFiber_Postgres(benchmark::State& s) { Insert(s, g_bench.pgConf, "single postgresql", false); }

BENCHMARK(BM_CreateBatchFiber_Sqlite)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_CreateFiber_Sqlite)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_CreateBatchFiber_Postgres)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_CreateFiber_Postgres)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!g_bench.CreateSqlite("bench_lwbatch", "InventoryDB")) return 1;
  g_bench.CreatePostgres("tolva_lwbatch_", "InventoryDB");
  benchmark::RunSpecifiedBenchmarks();
  for (const char* kind : {"sqlite", "postgresql"}) {
    auto b = tolva_bench::Rates().find(std::string("batch ") + kind),
         o = tolva_bench::Rates().find(std::string("single ") + kind);
    if (b != tolva_bench::Rates().end() && o != tolva_bench::Rates().end())
      printf("%s: CreateBatchFiber %.0f rows/s, CreateFiber %.0f rows/s, batch/single %.2f\n", kind, b->second,
             o->second, b->second / o->second);
  }
  g_bench.Drop();
  benchmark::Shutdown();
  return 0;
}
