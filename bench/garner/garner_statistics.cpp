// A port engine's statistics over one registered view of 100,000 rows (the
// administrator): StatisticData by port type (temporary table written, then
// grouped) and _StatisticPortData (grouped select of the view), next to the
// raw grouped select of the view through sqlite3 and libpq in the same run.
//
//   build/bench/garner_statistics                  SQLite only
//   TOLVA_TEST_PG_CONNINFO="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/garner_statistics
//
// Source rows counted per second are printed, with the engine / raw ratios.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "BenchSupport.h"
#include "GarnerBench.h"
#include "GarnerSql.h"
#include "InventoryEngines.h"
#include "StatisticCondition.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoHostLog.h"
#include "asninv_slidewindow.h"

namespace {

// Times the port engine's two ways of counting ports by iPortType against a plain grouped select,
// on SQLite and, when a server is configured, on PostgreSQL. Setup fills g_db, the benchmarks
// leave their rows per second in g_rates, and Summary divides engine rates by raw rates once they
// have all run. The label strings tie this together: Summary rebuilds them from operation and
// database, so a label changed in one place only loses its ratio line.
constexpr int kRowsPerView = 100000;
constexpr int kViews = 1;
std::map<std::string, double> g_rates;
tolva_bench::BenchDatabases g_db;

// The raw loops read the count from column 1. count(iPortType) passes over nulls, but the type
// expression yields none here, so the groups add up to the whole view.
const char* const kRawGroup = "select iPortType, count(iPortType) counter from view_bench_0 group by iPortType";

bool Setup() {
  // Port numbers run from 0 to 99 on each device, so iPortNo % 7 gives seven groups: 15 ports each
  // of types 0 and 1, and 14 each of types 2 to 6.
  return garner_bench::Setup(g_db, "bench_garner_stat", "bench_garner_stat_",
                             [](bool pg) { return garner_bench::ViewsSql(pg, kViews, kRowsPerView, "iPortNo % 7"); });
}

void Engine(benchmark::State& state, const std::string& conf, const char* label, bool portData) {
  garner_bench::WithEngine(state, conf, [&](VUDO_invda::CInventoryPortDBEngine& e) {
    asninv_slidewindow::AsnDmfCommonFilterConditionList none;
    VUDO_invda::CStatisticCondition cond(none, std::vector<std::string>{"iPortType"});
    const bool done = garner_bench::Timed(state, g_rates, label, [&](int64_t& rows) {
      // Starts from zero in each round, so the check below judges one round while rows keeps
      // growing over all of them.
      int64_t counted = 0;
      if (portData) {
        std::map<int32_t, int32_t> counts;
        if (e._StatisticPortData(7, counts, cond) != 0) {
          state.SkipWithError("_StatisticPortData failed");
          return false;
        }
        for (const auto& c : counts) counted += c.second;
      } else {
        dao::CExecResult r;
        if (e.StatisticData(7, cond, r) != 0) {
          state.SkipWithError("StatisticData failed");
          return false;
        }
        while (r.FetchNextRow()) counted += r.GetValue(1).AsInt64();
      }
      // Over 1,000 devices the groups must come to 2 * 15,000 + 5 * 14,000 = 100,000; any other
      // sum stops the benchmark before a rate is stored.
      if (counted != kRowsPerView) {
        state.SkipWithError("wrong count");
        return false;
      }
      rows += counted;
      return true;
    });
    // Runs after Timed has taken its end time, so the drop is not part of the rate.
    if (done) e.DropTempTable();
  });
}

void BM_StatisticDataSqlite(benchmark::State& state) { Engine(state, g_db.sqliteConf, "StatisticData sqlite", false); }
void BM_StatisticDataPostgres(benchmark::State& state) {
  Engine(state, g_db.pgConf, "StatisticData postgresql", false);
}
void BM_PortDataSqlite(benchmark::State& state) { Engine(state, g_db.sqliteConf, "_StatisticPortData sqlite", true); }
void BM_PortDataPostgres(benchmark::State& state) { Engine(state, g_db.pgConf, "_StatisticPortData postgresql", true); }

void BM_RawSqlite(benchmark::State& state) {
  garner_bench::WithSqlite(g_db, [&](sqlite3* db) {
    // Adds up the group counts, not the seven result rows, so a round is worth 100,000 rows here
    // as it is for the engine.
    garner_bench::Timed(state, g_rates, "raw sqlite", [&](int64_t& rows) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, kRawGroup, -1, &st, nullptr);
      while (sqlite3_step(st) == SQLITE_ROW) rows += sqlite3_column_int64(st, 1);
      sqlite3_finalize(st);
      return true;
    });
  });
}

void BM_RawPostgres(benchmark::State& state) {
  garner_bench::WithPostgres(state, g_db, [&](PGconn* c) {
    garner_bench::Timed(state, g_rates, "raw postgresql", [&](int64_t& rows) {
      PGresult* r = PQexec(c, kRawGroup);
      for (int i = 0; i < PQntuples(r); ++i) rows += std::atoll(PQgetvalue(r, i, 1));
      PQclear(r);
      return true;
    });
  });
}

BENCHMARK(BM_StatisticDataSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PortDataSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StatisticDataPostgres)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PortDataPostgres)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawPostgres)->Unit(benchmark::kMillisecond)->Iterations(3);

// The engine / raw ratios of the run.
void Summary() {
  for (const char* op : {"StatisticData", "_StatisticPortData"})
    for (const char* b : {"sqlite", "postgresql"}) {
      // Looked up with find because a skipped or filtered-out benchmark leaves no entry; its ratio
      // is then not printed.
      auto e = g_rates.find(std::string(op) + " " + b), r = g_rates.find(std::string("raw ") + b);
      if (e != g_rates.end() && r != g_rates.end())
        printf("%s %s: engine %.0f rows/s, raw %.0f rows/s, engine/raw %.2f\n", op, b, e->second, r->second,
               e->second / r->second);
    }
}

}  // namespace

int main(int argc, char** argv) { return garner_bench::Main(argc, argv, g_db, &Setup, &Summary); }
