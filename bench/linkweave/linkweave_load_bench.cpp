// The fibre cache load: SDHDataManager::LoadALLFibers of a "tFiber" table of
// 1M fibres (LW_LOAD_FIBERS changes the count), next to the raw driver
// (sqlite3 / libpq) reading the same 53 columns of the same rows, in the same
// run, three ways:
// - as the load reads (BM_RawRecords_*, the fair baseline): one connection
//   (SQLite opened SQLITE_OPEN_NOMUTEX, PostgreSQL in single-row mode), one
//   select, every row decoded into a fibre record of its own as it comes;
// - one connection, one select, cells into strings and numbers only, SQLite
//   without NOMUTEX, PostgreSQL's whole result at once (BM_RawSelect_*);
// - the id span cut into up to 4 ranges, each on its own connection and
//   thread, as an earlier form of the load read (BM_RawParallel_*).
// The process logs as an installed one does (the package's log settings, its
// log folder, the log started before the work): a build folder has no log
// settings, and without them every debug line of the load would be written.
// After the run the load's rate is printed against each baseline: the mean
// rates and the min/median/max of load/baseline over the repetitions, each
// repetition of the load paired with the same repetition of the baseline.
// Each load also reports the process's resident memory with the cache loaded
// (rss_MiB) and the heap the cache holds per fibre (bytes_per_fibre: heap in
// use with the cache loaded less before it was made).
//
//   build/bench/bench_linkweave_load --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
//   export TOLVA_TEST_PG_CONNINFO="host=127.0.0.1 port=5432 user=postgres dbname=postgres"
//   build/bench/bench_linkweave_load --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "DaoSession.h"
#include "FiberDBAccess.h"
#include "FibreRows.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "VUDODebugLog.h"

namespace {

int Fibers() {
  const char* n = getenv("LW_LOAD_FIBERS");
  return n != nullptr && atoi(n) > 0 ? atoi(n) : 1000000;
}

tolva_bench::BenchDatabases g_bench;

// Heap bytes in use (every arena and mapped block).
double HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

// Resident bytes of the process.
double ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  fclose(f);
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

bool Fill(const std::string& conf) {
  if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0) return false;
  if (TNFiberDBAccess::EnsureTables() != 0) return false;
  dao::CSqlSession s("InventoryDB");
  dao::CExecResult r;
  s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_ANY, "delete from InventoryDB..tFiber", dao::no_param, r);
  // NE ids from 0x300000 on: names come from the rows, not from the REST agent.
  const std::string sql =
      "insert into InventoryDB..tFiber (cID, cEmsFiberID, cANE, cAONE, cAShelf, cASlot, cASubSlot, cAPort, cACliName, "
      "cZNE, cZONE, cZShelf, cZSlot, cZSubSlot, cZPort, cZCliName, cLevel, cType, cName, cUniqueID, cANEName, "
      "cZNEName, cAPortName, cZPortName, cAFDN, cZFDN) "
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
      std::to_string(Fibers()) +
      ") select i, i, 3145728 + i % 10000, 0, 1, i % 30, -1, i, 'port-' || i, 3145728 + (i + 1) % 10000, 0, 1, "
      "i % 30, -1, i, 'port-' || i, 5, 310, 'fiber-' || i, 'uid-' || i, 'NE-' || (i % 10000), "
      "'NE-' || ((i + 1) % 10000), 'P' || i, 'P' || i, 'NE=' || i, 'NE=' || (i + 1) from n";
  return s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_ANY, sql, dao::no_param, r).IsOK();
}

bool Setup() {
  if (!g_bench.CreateSqlite("bench_lwload", "InventoryDB")) return false;
  if (!Fill(g_bench.sqliteConf)) {
    fprintf(stderr, "cannot fill the SQLite table\n");
    return false;
  }
  g_bench.CreatePostgres("tolva_lwload_", "InventoryDB");
  if (!g_bench.pgConf.empty() && !Fill(g_bench.pgConf)) {
    fprintf(stderr, "cannot fill the PostgreSQL table\n");
    g_bench.pgConf.clear();
  }
  return true;
}

void Teardown() { g_bench.Drop(); }

void Load(benchmark::State& state, const std::string& conf, const char* name) {
  if (conf.empty() || ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0) {
    state.SkipWithError("back end not configured (TOLVA_TEST_PG_CONNINFO)");
    return;
  }
  int64_t rows = 0;
  double secs = 0;
  const double heapBefore = HeapInUse();
  // Freed after the timed loop: releasing the records is not the load.
  std::unique_ptr<SDHDataManager> cache(new SDHDataManager());
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (cache->LoadALLFibers() != 0) {
      state.SkipWithError("LoadALLFibers failed");
      break;
    }
    secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rows += static_cast<int64_t>(cache->GetFiberCount());
  }
  if (cache->GetFiberCount() > 0) {
    state.counters["rss_MiB"] = ResidentBytes() / 1048576.0;
    state.counters["bytes_per_fibre"] = (HeapInUse() - heapBefore) / static_cast<double>(cache->GetFiberCount());
  }
  tolva_bench::Done(state, name, secs, rows);
}

void BM_LoadALLFibers_Sqlite(benchmark::State& state) { Load(state, g_bench.sqliteConf, "load sqlite"); }
void BM_LoadALLFibers_Postgres(benchmark::State& state) { Load(state, g_bench.pgConf, "load postgresql"); }

void BM_RawSelect_Sqlite(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2((g_bench.dir + "/db/inventorydb.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db,
                         (std::string("select ") + tolva_bench::kFibreColumns + " from tFiber order by cID").c_str(),
                         -1, &st, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(db));
    sqlite3_close(db);
    return;
  }
  int64_t rows = 0, sum = 0;
  double secs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    while (sqlite3_step(st) == SQLITE_ROW) {
      sum += tolva_bench::ReadFibreRow(st);
      ++rows;
    }
    sqlite3_reset(st);
    secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  benchmark::DoNotOptimize(sum);
  tolva_bench::Done(state, "raw sqlite", secs, rows);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

void BM_RawSelect_Postgres(benchmark::State& state) {
  if (g_bench.pgConf.empty()) {
    state.SkipWithError("TOLVA_TEST_PG_CONNINFO is not set");
    return;
  }
  const std::string ci = g_bench.PgBenchConnInfo();
  PGconn* c = PQconnectdb(ci.c_str());
  int64_t rows = 0, sum = 0;
  double secs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    PGresult* r = PQexec(
        c, (std::string("select ") + tolva_bench::kFibreColumns + " from inventorydb.tFiber order by cID").c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      state.SkipWithError(PQresultErrorMessage(r));
      PQclear(r);
      break;
    }
    const int n = PQntuples(r);
    for (int i = 0; i < n; ++i) {
      sum += tolva_bench::ReadFibreRow(r, i);
      ++rows;
    }
    PQclear(r);
    secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  benchmark::DoNotOptimize(sum);
  tolva_bench::Done(state, "raw postgresql", secs, rows);
  PQfinish(c);
}

// The rows into records on one connection, as the load reads them, by
// read(records, error); the records are freed after the timed loop, as the
// load's are.
template <typename Read>
void TimeRecords(benchmark::State& state, const char* name, Read read) {
  tolva_bench::FibreRecords records;
  int64_t rows = 0;
  double secs = 0;
  for (auto _ : state) {
    records.Clear();
    std::string error;
    const auto t0 = std::chrono::steady_clock::now();
    rows += read(records, error);
    secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  tolva_bench::Done(state, name, secs, rows);
}

void BM_RawRecords_Sqlite(benchmark::State& state) {
  const std::string file = g_bench.dir + "/db/inventorydb.db";
  TimeRecords(state, "raw records sqlite", [&](tolva_bench::FibreRecords& records, std::string& error) {
    return tolva_bench::ReadFibreRecords(file, "tFiber", records, error);
  });
}

void BM_RawRecords_Postgres(benchmark::State& state) {
  if (g_bench.pgConf.empty()) {
    state.SkipWithError("TOLVA_TEST_PG_CONNINFO is not set");
    return;
  }
  PGconn* c = PQconnectdb(g_bench.PgBenchConnInfo().c_str());
  TimeRecords(state, "raw records postgresql", [&](tolva_bench::FibreRecords& records, std::string& error) {
    return tolva_bench::ReadFibreRecords(c, "inventorydb.tFiber", records, error);
  });
  PQfinish(c);
}

// Each timed iteration is one read(secs) of every range side by side,
// reported under `name`.
template <typename Read>
void TimeSideBySide(benchmark::State& state, size_t parts, const char* name, Read read) {
  int64_t rows = 0;
  double secs = 0;
  for (auto _ : state) {
    double s = 0;
    rows += read(s);
    secs += s;
  }
  state.counters["ranges"] = static_cast<double>(parts);
  tolva_bench::Done(state, name, secs, rows);
}

void BM_RawParallel_Sqlite(benchmark::State& state) {
  const std::string file = g_bench.dir + "/db/inventorydb.db";
  int64_t lo = 0, hi = -1;
  std::string error;  // without a span the whole table is one range
  tolva_bench::FibreIdSpan(file, "tFiber", lo, hi, error);
  const std::vector<std::string> ranges = tolva_bench::FibreIdRanges(lo, hi);
  TimeSideBySide(state, ranges.size(), "parallel raw sqlite",
                 [&](double& s) { return tolva_bench::ReadSideBySide(file, "tFiber", ranges, s); });
}

void BM_RawParallel_Postgres(benchmark::State& state) {
  if (g_bench.pgConf.empty()) {
    state.SkipWithError("TOLVA_TEST_PG_CONNINFO is not set");
    return;
  }
  const std::string ci = g_bench.PgBenchConnInfo();
  int64_t lo = 0, hi = -1;
  std::string error;  // without a span the whole table is one range
  PGconn* c = PQconnectdb(ci.c_str());
  tolva_bench::FibreIdSpan(c, "inventorydb.tFiber", lo, hi, error);
  PQfinish(c);
  const std::vector<std::string> ranges = tolva_bench::FibreIdRanges(lo, hi);
  std::vector<PGconn*> conns;
  for (size_t p = 0; p < ranges.size(); ++p) conns.push_back(PQconnectdb(ci.c_str()));
  TimeSideBySide(state, ranges.size(), "parallel raw postgresql",
                 [&](double& s) { return tolva_bench::ReadSideBySide(conns, "inventorydb.tFiber", ranges, s); });
  for (PGconn* c : conns) PQfinish(c);
}

BENCHMARK(BM_LoadALLFibers_Sqlite)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_RawRecords_Sqlite)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_RawSelect_Sqlite)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_LoadALLFibers_Postgres)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_RawRecords_Postgres)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_RawSelect_Postgres)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_RawParallel_Sqlite)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_RawParallel_Postgres)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Before the first log line: the log settings are read once.
  tolva_test::TempDir install;
  if (!tolva_test::InstallPackageTree(install.Path() + "/inst/")) {
    fprintf(stderr, "cannot make the installation\n");
    return 1;
  }
  setenv("APP_ROOT", (install.Path() + "/inst/").c_str(), 1);
  setenv("_APP_LOG_DIR", (install.Path() + "/inst/var/log").c_str(), 1);
  VUDO_util::InitDebugLog("bench_linkweave_load", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!Setup()) {
    Teardown();
    return 1;
  }
  tolva_bench::RatioReporter reporter(
      {{"BM_LoadALLFibers_Sqlite", {"BM_RawRecords_Sqlite", "BM_RawSelect_Sqlite", "BM_RawParallel_Sqlite"}},
       {"BM_LoadALLFibers_Postgres", {"BM_RawRecords_Postgres", "BM_RawSelect_Postgres", "BM_RawParallel_Postgres"}}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  Teardown();
  return 0;
}
