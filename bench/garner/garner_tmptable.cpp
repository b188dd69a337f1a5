// A port engine's WriteTempTable + GetData over three registered views of
// 100,000 rows each (the administrator, no filter, no record limit), next to
// the same three insert-selects and the select of the table run raw through
// sqlite3 and libpq in the same run.
//
//   build/bench/garner_tmptable                  SQLite only
//   TOLVA_TEST_PG_CONNINFO="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/garner_tmptable
//
// Rows per second (rows copied and read back) are printed, with the
// engine / raw ratios at the end.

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
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoHostLog.h"

namespace {

// Times copying three views of 100,000 rows into one table and reading the table back, through the
// port engine and through hand-written SQL over the same data. Each benchmark stores its rate in
// g_rates under "engine" or "raw" plus the database name, and Summary pairs those keys after the
// run. A copied and read-back row counts once, so a full round is worth 300,000 rows.
constexpr int kRowsPerView = 100000;
constexpr int kViews = 3;
// These fifteen names stand in the same order as the first fifteen columns of RawTmp. The insert
// names no target columns and matches by position, so both lists must change together.
const char* const kFields =
    "iDevId,iDevType,iShelfNo,iSlotNo,iSubSlotNo,iPortNo,iPortType,strDevName,strPortName,iPortAdminStatus,"
    "strPortRate,strAlias,strMemo,strPortLevel,iPortDomainNo";
// Eighteen columns: the fifteen of kFields, then strUserMarker, viewUpdatable and iSupportQuery,
// which the copy fills with null, 1 and 1.
const char* const kCreate =
    "create table RawTmp (iDevId int NOT NULL,iDevType int NOT NULL,iShelfNo int NOT NULL,iSlotNo int NOT NULL,"
    "iSubSlotNo int NOT NULL,iPortNo int NOT NULL,iPortType int NULL,strDevName varchar(255) NOT NULL,"
    "strPortName varchar(255) NULL,iPortAdminStatus int NOT NULL,strPortRate varchar(255) NULL,strAlias varchar(255) "
    "NULL,strMemo varchar(255) NULL,strPortLevel varchar(128) NOT NULL,iPortDomainNo int NULL,strUserMarker "
    "varchar(255) NULL,viewUpdatable int NULL,iSupportQuery int NULL)";

std::map<std::string, double> g_rates;
tolva_bench::BenchDatabases g_db;

std::string RawCopySql() {
  // Dropping first lets the same text run in every iteration; without it the second create table
  // would fail because RawTmp still exists.
  std::string s = "drop table if exists RawTmp;";
  s += kCreate;
  s += ";";
  for (int v = 0; v < kViews; ++v)
    s += std::string("insert into RawTmp select ") + kFields + " ,null,1,1 from view_bench_" + std::to_string(v) +
         " where 1=1;";
  return s;
}

bool Setup() {
  // The port type is the constant 1 here, since nothing in this benchmark groups by it.
  return garner_bench::Setup(g_db, "bench_garner", "bench_garner_",
                             [](bool pg) { return garner_bench::ViewsSql(pg, kViews, kRowsPerView, "1"); });
}

void Engine(benchmark::State& state, const std::string& conf, const char* label) {
  garner_bench::WithEngine(state, conf, [&](VUDO_invda::CInventoryPortDBEngine& e) {
    const bool done = garner_bench::Timed(state, g_rates, label, [&](int64_t& rows) {
      // The write is repeated in every round, so the rate covers both the copy and the read that
      // follows it.
      if (e.WriteTempTable(VUDO_invda::CQueryCondition(), {}, {}, 1) != 0) {
        state.SkipWithError("WriteTempTable failed");
        return false;
      }
      dao::CExecResult r;
      if (e.GetData(r, VUDO_invda::CQueryCondition()) != 0) {
        state.SkipWithError("GetData failed");
        return false;
      }
      while (r.FetchNextRow()) ++rows;
      return true;
    });
    // The drop comes after the timed loop has ended and so does not lower the rate.
    if (done) e.DropTempTable();
  });
}

void BM_EngineSqlite(benchmark::State& state) { Engine(state, g_db.sqliteConf, "engine sqlite"); }
void BM_EnginePostgres(benchmark::State& state) { Engine(state, g_db.pgConf, "engine postgresql"); }

void BM_RawSqlite(benchmark::State& state) {
  const std::string copy = RawCopySql();
  // Sixteen columns are selected, the fifteen of kFields and strUserMarker; the column loops below
  // use that number as their bound.
  const std::string select = std::string("select ") + kFields + ",strUserMarker from RawTmp";
  garner_bench::WithSqlite(g_db, [&](sqlite3* db) {
    garner_bench::Timed(state, g_rates, "raw sqlite", [&](int64_t& rows) {
      char* err = nullptr;
      if (sqlite3_exec(db, copy.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        state.SkipWithError(err);
        return false;
      }
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, select.c_str(), -1, &st, nullptr);
      while (sqlite3_step(st) == SQLITE_ROW) {
        // Fetching every column as text makes SQLite convert the integers too, which brings the
        // work closer to libpq, whose results arrive as text.
        for (int c = 0; c < 16; ++c) benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        ++rows;
      }
      sqlite3_finalize(st);
      return true;
    });
  });
}

void BM_RawPostgres(benchmark::State& state) {
  const std::string copy = RawCopySql();
  const std::string select = std::string("select ") + kFields + ",strUserMarker from RawTmp";
  garner_bench::WithPostgres(state, g_db, [&](PGconn* c) {
    garner_bench::Timed(state, g_rates, "raw postgresql", [&](int64_t& rows) {
      // PQexec sends all the statements at once and returns the result of the last one, or the
      // error that stopped the run. Sent this way they form one transaction, while SQLite commits
      // each statement by itself.
      PGresult* r = PQexec(c, copy.c_str());
      if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        state.SkipWithError(PQerrorMessage(c));
        PQclear(r);
        return false;
      }
      PQclear(r);
      // PQexec holds the complete result in client memory before returning, unlike the SQLite
      // loop, which steps row by row.
      r = PQexec(c, select.c_str());
      int n = PQntuples(r);
      for (int i = 0; i < n; ++i)
        for (int col = 0; col < 16; ++col) benchmark::DoNotOptimize(PQgetvalue(r, i, col));
      rows += n;
      PQclear(r);
      return true;
    });
  });
}

// The iteration count is fixed at three, so a complete run handles 900,000 rows whatever the speed
// of the machine.
BENCHMARK(BM_EngineSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EnginePostgres)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawPostgres)->Unit(benchmark::kMillisecond)->Iterations(3);

// The engine / raw ratios of the run.
void Summary() {
  for (const char* b : {"sqlite", "postgresql"}) {
    auto e = g_rates.find(std::string("engine ") + b), r = g_rates.find(std::string("raw ") + b);
    // A line needs both rates, so a database whose benchmarks were skipped is left out. A ratio of
    // 0.50 means the engine handled half as many rows per second as the raw SQL.
    if (e != g_rates.end() && r != g_rates.end())
      printf("%s: engine %.0f rows/s, raw %.0f rows/s, engine/raw %.2f\n", b, e->second, r->second,
             e->second / r->second);
  }
}

}  // namespace

int main(int argc, char** argv) { return garner_bench::Main(argc, argv, g_db, &Setup, &Summary); }
