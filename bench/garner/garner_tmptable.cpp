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
#include "GarnerSql.h"
#include "InventoryEngines.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoHostLog.h"

namespace {

constexpr int kRowsPerView = 100000;
constexpr int kViews = 3;
const char* const kFields =
    "iDevId,iDevType,iShelfNo,iSlotNo,iSubSlotNo,iPortNo,iPortType,strDevName,strPortName,iPortAdminStatus,"
    "strPortRate,strAlias,strMemo,strPortLevel,iPortDomainNo";
const char* const kCreate =
    "create table RawTmp (iDevId int NOT NULL,iDevType int NOT NULL,iShelfNo int NOT NULL,iSlotNo int NOT NULL,"
    "iSubSlotNo int NOT NULL,iPortNo int NOT NULL,iPortType int NULL,strDevName varchar(255) NOT NULL,"
    "strPortName varchar(255) NULL,iPortAdminStatus int NOT NULL,strPortRate varchar(255) NULL,strAlias varchar(255) "
    "NULL,strMemo varchar(255) NULL,strPortLevel varchar(128) NOT NULL,iPortDomainNo int NULL,strUserMarker "
    "varchar(255) NULL,viewUpdatable int NULL,iSupportQuery int NULL)";

std::map<std::string, double> g_rates;
tolva_bench::BenchDatabases g_db;

// The data: one source table, three views of a third of the devices each.
std::string SetupSql(bool pg) {
  std::string s = "create table tbl_BenchPort (iDevId int, iPortNo int);";
  if (pg)
    s += "insert into tbl_BenchPort select g / 100, g % 100 from generate_series(0, " +
         std::to_string(kRowsPerView * kViews - 1) + ") g;";
  else
    s += "with recursive n(g) as (select 0 union all select g + 1 from n where g < " +
         std::to_string(kRowsPerView * kViews - 1) + ") insert into tbl_BenchPort select g / 100, g % 100 from n;";
  s += "create table if not exists tbl_RegInventoryView (ResourceType int not null, NeMgrSvrProcType int not null, "
       "NeMgrSvrProcHandle int not null, DbName varchar(64) not null, ViewName varchar(128) not null, viewUpdatable "
       "int not null default 0, iSupportQuery int not null default 0, iSupportAliasSet int not null default 0);";
  for (int v = 0; v < kViews; ++v) {
    std::string name = "view_bench_" + std::to_string(v);
    s += "create view " + name +
         " as select iDevId, 1 as iDevType, 1 as iShelfNo, 1 as iSlotNo, 0 as iSubSlotNo, iPortNo, 1 as iPortType, "
         "'ne' as strDevName, 'port' as strPortName, 1 as iPortAdminStatus, '10G' as strPortRate, 'alias' as "
         "strAlias, 'memo' as strMemo, 'L1' as strPortLevel, 0 as iPortDomainNo from tbl_BenchPort where iDevId >= " +
         std::to_string(v * kRowsPerView / 100) + " and iDevId < " + std::to_string((v + 1) * kRowsPerView / 100) + ";";
    s += "insert into tbl_RegInventoryView values (7, 2010, 1, 'InventoryDB', '" + name + "', 1, 1, 0);";
  }
  return s;
}

std::string RawCopySql() {
  std::string s = "drop table if exists RawTmp;";
  s += kCreate;
  s += ";";
  for (int v = 0; v < kViews; ++v)
    s += std::string("insert into RawTmp select ") + kFields + " ,null,1,1 from view_bench_" + std::to_string(v) +
         " where 1=1;";
  return s;
}

bool Setup() {
  if (!g_db.CreateSqlite("bench_garner", "MCDB")) return false;
  if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(g_db.sqliteConf) != 0) return false;
  {
    dao::CSqlSession s("InventoryDB");  // makes the database file
    dao::CExecResult r;
    s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_ANY, "create table if not exists tbl_BenchProbe (x int)",
                           dao::no_param, r);
  }
  sqlite3* db = nullptr;
  if (sqlite3_open((g_db.dir + "/db/inventorydb.db").c_str(), &db) != SQLITE_OK) return false;
  char* err = nullptr;
  if (sqlite3_exec(db, SetupSql(false).c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    fprintf(stderr, "sqlite setup: %s\n", err);
    return false;
  }
  sqlite3_close(db);
  g_db.CreatePostgres("bench_garner_", "MCDB");
  if (!g_db.pgConf.empty()) {
    PGconn* d = PQconnectdb(g_db.PgBenchConnInfo().c_str());
    std::string setup = "create schema if not exists inventorydb; set search_path to inventorydb;" + SetupSql(true);
    PGresult* r = PQexec(d, setup.c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) fprintf(stderr, "pg setup: %s\n", PQerrorMessage(d));
    PQclear(r);
    PQfinish(d);
    if (!ok) return false;
  }
  return true;
}

void Engine(benchmark::State& state, const std::string& conf, const char* label) {
  if (conf.empty()) {
    state.SkipWithError("no PostgreSQL (TOLVA_TEST_PG_CONNINFO)");
    return;
  }
  ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf);
  dao::CSqlSession session("InventoryDB");
  VUDO_invda::CInventoryPortDBEngine e(1, session, INV::SlideViewID(INV::ClientHandle(1, 0, 0), 1));
  int64_t rows = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (e.WriteTempTable(VUDO_invda::CQueryCondition(), {}, {}, 1) != 0) {
      state.SkipWithError("WriteTempTable failed");
      return;
    }
    dao::CExecResult r;
    if (e.GetData(r, VUDO_invda::CQueryCondition()) != 0) {
      state.SkipWithError("GetData failed");
      return;
    }
    while (r.FetchNextRow()) ++rows;
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  g_rates[label] = rows / secs;
  state.SetItemsProcessed(rows);
  e.DropTempTable();
}

void BM_EngineSqlite(benchmark::State& state) { Engine(state, g_db.sqliteConf, "engine sqlite"); }
void BM_EnginePostgres(benchmark::State& state) { Engine(state, g_db.pgConf, "engine postgresql"); }

void BM_RawSqlite(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open((g_db.dir + "/db/inventorydb.db").c_str(), &db);
  sqlite3_busy_timeout(db, 30000);
  int64_t rows = 0;
  auto start = std::chrono::steady_clock::now();
  std::string copy = RawCopySql();
  std::string select = std::string("select ") + kFields + ",strUserMarker from RawTmp";
  for (auto _ : state) {
    char* err = nullptr;
    if (sqlite3_exec(db, copy.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      state.SkipWithError(err);
      return;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, select.c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < 16; ++c) benchmark::DoNotOptimize(sqlite3_column_text(st, c));
      ++rows;
    }
    sqlite3_finalize(st);
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  g_rates["raw sqlite"] = rows / secs;
  state.SetItemsProcessed(rows);
  sqlite3_close(db);
}

void BM_RawPostgres(benchmark::State& state) {
  if (g_db.pgConf.empty()) {
    state.SkipWithError("no PostgreSQL (TOLVA_TEST_PG_CONNINFO)");
    return;
  }
  PGconn* c = PQconnectdb(g_db.PgBenchConnInfo().c_str());
  PQclear(PQexec(c, "set search_path to inventorydb"));
  int64_t rows = 0;
  auto start = std::chrono::steady_clock::now();
  std::string copy = RawCopySql();
  std::string select = std::string("select ") + kFields + ",strUserMarker from RawTmp";
  for (auto _ : state) {
    PGresult* r = PQexec(c, copy.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
      state.SkipWithError(PQerrorMessage(c));
      PQclear(r);
      return;
    }
    PQclear(r);
    r = PQexec(c, select.c_str());
    int n = PQntuples(r);
    for (int i = 0; i < n; ++i)
      for (int col = 0; col < 16; ++col) benchmark::DoNotOptimize(PQgetvalue(r, i, col));
    rows += n;
    PQclear(r);
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  g_rates["raw postgresql"] = rows / secs;
  state.SetItemsProcessed(rows);
  PQfinish(c);
}

BENCHMARK(BM_EngineSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EnginePostgres)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawPostgres)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  ZetoHostLogSetLevel(ZETO_HLOG_ERROR);
  if (!Setup()) {
    fprintf(stderr, "setup failed\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const char* b : {"sqlite", "postgresql"}) {
    auto e = g_rates.find(std::string("engine ") + b), r = g_rates.find(std::string("raw ") + b);
    if (e != g_rates.end() && r != g_rates.end())
      printf("%s: engine %.0f rows/s, raw %.0f rows/s, engine/raw %.2f\n", b, e->second, r->second,
             e->second / r->second);
  }
  g_db.Drop();
  return 0;
}
