// New fibre rows: TNFiberDBAccess::CreateBatchFiber (300 rows per statement)
// next to the same fibres inserted one by one with TNFiberDBAccess::CreateFiber,
// in the same run; after the run the batch / single ratio is printed.
// LW_BATCH_FIBERS sets the count (default 30000).
//
//   build/bench/bench_linkweave_batch                 SQLite only
//   TOLVA_TEST_PG_CONNINFO="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/bench_linkweave_batch
#include <benchmark/benchmark.h>

#include <list>
#include <string>

#include "LinkweaveBench.h"

namespace {

using ns_utilmib::TELinkweave;

// Read again at each test of the loop in MakeFibers, so the variable must stay unchanged while the
// fibres are being built.
int Fibers() { return lwbench::EnvCount("LW_BATCH_FIBERS", 30000); }

// Filled in by RunBatchAgainstSingle before the benchmarks run. Without a PostgreSQL setting
// pgConf stays empty, and lwbench::Ready then skips the two PostgreSQL measures.
tolva_bench::BenchDatabases g_bench;

std::list<TELinkweave> MakeFibers() {
  std::list<TELinkweave> fibers;
  for (int i = 1; i <= Fibers(); ++i) {
    TELinkweave f;
    f.m_iFiberID = i;
    f.m_strName = "fiber-" + std::to_string(i);
    f.m_strUniqueID = "uid-" + std::to_string(i);
    // The port number i keeps the ports distinct, while NE and slot repeat. For i = 999 the source
    // is NE 0x300000 + 999 and the sink wraps round to 0x300000 + 0, both in slot 9.
    f.SetSrcPort(ns_utilmib::TNCPPortIndex(0, 0x300000 + i % 1000, -1, i % 30, -1, i));
    f.SetSnkPort(ns_utilmib::TNCPPortIndex(0, 0x300000 + (i + 1) % 1000, -1, i % 30, -1, i));
    f.m_strSrcNeName = "NE-A";
    f.m_strSnkNeName = "NE-Z";
    fibers.push_back(f);
  }
  return fibers;
}

// `name` must be "batch " or "single " followed by the back end's kind, because
// RunBatchAgainstSingle looks the rates up under exactly those keys.
void Insert(benchmark::State& state, const std::string& conf, const char* name, bool batch) {
  if (!lwbench::Ready(state, conf)) return;
  // Built before the timed part, so making the strings does not count towards the rate.
  const std::list<TELinkweave> fibers = MakeFibers();
  // The same ids can be stored again in a later run because TimeStores empties tFiber before it
  // calls this.
  lwbench::TimeStores(state, name, "tFiber", fibers.size(), [&]() -> const char* {
    if (batch) return TNFiberDBAccess::CreateBatchFiber(fibers) != 0 ? "CreateBatchFiber failed" : nullptr;
    for (const TELinkweave& f : fibers)
      if (TNFiberDBAccess::CreateFiber(f) != 0) return "CreateFiber failed";
    return nullptr;
  });
}

void BM_CreateBatchFiber_Sqlite(benchmark::State& s) { Insert(s, g_bench.sqliteConf, "batch sqlite", true); }
void BM_CreateFiber_Sqlite(benchmark::State& s) { Insert(s, g_bench.sqliteConf, "single sqlite", false); }
void BM_CreateBatchFiber_Postgres(benchmark::State& s) { Insert(s, g_bench.pgConf, "batch postgresql", true); }
void BM_CreateFiber_Postgres(benchmark::State& s) { Insert(s, g_bench.pgConf, "single postgresql", false); }

// One iteration already stores the whole list, so the count is fixed at 1. Real time is used
// because waiting for the database costs this thread no CPU time.
BENCHMARK(BM_CreateBatchFiber_Sqlite)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_CreateFiber_Sqlite)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_CreateBatchFiber_Postgres)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_CreateFiber_Postgres)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return lwbench::RunBatchAgainstSingle(argc, argv, "lwbatch", "CreateBatchFiber", "CreateFiber", g_bench);
}
