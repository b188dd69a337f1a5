// Operation-log records per second written by 8 threads at once, each ending
// write batches of 30 system-log records (one batch per iteration), on SQLite
// and, when TOLVA_TEST_PG_CONNINFO reaches a server, on PostgreSQL:
//   "batches": ZETOaudit::CWriteBatch, whose batches ending together share a
//              unit of the store (group commit, one list-bound insert);
//   "store":   the reference, each thread's 30 records handed to the store's
//              WriteSysLogs on their own (one transaction each).
//
//   build/bench/bench_zetosec_audit
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "SysConfReader.h"
#include "ZETOSysLog.h"
#include "ZETOaudit.h"
#include "ZetoSecStore.h"

namespace {

constexpr int kRecords = 30;

tolva_bench::BenchDatabases g_db;
std::unique_ptr<ZetoSecStore> g_store;

// The store of the back end's deploy file, made the process's.
bool UseBackend(benchmark::State& state, const std::string& conf) {
  if (state.thread_index() != 0) return true;
  if (conf.empty()) {
    state.SkipWithError("back end not configured (TOLVA_TEST_PG_CONNINFO)");
    return false;
  }
  ZetoSetSecStore(nullptr);
  g_store.reset();
  if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0) {
    state.SkipWithError("deploy file unreadable");
    return false;
  }
  g_store = ZetoOpenMcdbSecStore();
  ZetoSetSecStore(g_store.get());
  return true;
}

std::vector<ZetoSysLogRecord> Records(int thread) {
  std::vector<ZetoSysLogRecord> recs(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    recs[i].logLevel = 3;
    recs[i].objTypeName = "Fiber";
    recs[i].cmdName = "Create link";
    recs[i].description = "Fiber: t" + std::to_string(thread) + "-" + std::to_string(i) +
                          ", Source[NE-1-1-SL64-" + std::to_string(i) + "], Sink[NE-2-1-SL64-" +
                          std::to_string(i) + "]";
    recs[i].operateTime = 1700000000 + i;
  }
  return recs;
}

void Run(benchmark::State& state, const std::string& conf, bool batches) {
  if (!UseBackend(state, conf)) return;
  const std::vector<ZetoSysLogRecord> recs = Records(state.thread_index());
  std::vector<std::wstring> texts;
  for (const ZetoSysLogRecord& r : recs) texts.push_back(std::wstring(r.description.begin(), r.description.end()));
  for (auto _ : state) {
    if (batches) {
      ZETOaudit::CWriteBatch batch;
      for (int i = 0; i < kRecords; ++i)
        ZETOcommon::ZETO_LOG_EX(3, L"Fiber", "Create link", 0, texts[static_cast<size_t>(i)], 1700000000 + i);
      benchmark::DoNotOptimize(batch.Flush());
    } else {
      benchmark::DoNotOptimize(ZetoGetSecStore().WriteSysLogs(recs));
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Batches_SQLite(benchmark::State& s) { Run(s, g_db.sqliteConf, true); }
void BM_Store_SQLite(benchmark::State& s) { Run(s, g_db.sqliteConf, false); }
void BM_Batches_PostgreSQL(benchmark::State& s) { Run(s, g_db.pgConf, true); }
void BM_Store_PostgreSQL(benchmark::State& s) { Run(s, g_db.pgConf, false); }

bool Setup() { return g_db.Create("bench_zetosec_audit", "zsaudit", "MCDB"); }
void Teardown() {
  ZetoSetSecStore(nullptr);
  g_store.reset();
  g_db.Drop();
}

}  // namespace

BENCHMARK(BM_Batches_SQLite)->Threads(8)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Store_SQLite)->Threads(8)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Batches_PostgreSQL)->Threads(8)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Store_PostgreSQL)->Threads(8)->UseRealTime()->MinTime(1.0);

int main(int argc, char** argv) { return tolva_bench::RunBenchmarks(argc, argv, Setup, [] {}, Teardown); }
