// What the port-engine benchmarks share: the data of their registered views
// in SQLite and PostgreSQL, the engine over a deploy file and the timed loop
// whose rows per second are kept for the engine / raw ratios.
#pragma once

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "BenchSupport.h"
#include "DaoSession.h"
#include "InventoryEngines.h"
#include "SysConfReader.h"
#include "ZetoHostLog.h"

namespace garner_bench {

// One source table of `views` * `rowsPerView` ports (100 a device) and
// `views` registered port views of a share of the devices each, whose
// iPortType is the expression `portType`.
inline std::string ViewsSql(bool pg, int views, int rowsPerView, const std::string& portType) {
  std::string s = "create table tbl_BenchPort (iDevId int, iPortNo int);";
  if (pg)
    s += "insert into tbl_BenchPort select g / 100, g % 100 from generate_series(0, " +
         std::to_string(rowsPerView * views - 1) + ") g;";
  else
    s += "with recursive n(g) as (select 0 union all select g + 1 from n where g < " +
         std::to_string(rowsPerView * views - 1) + ") insert into tbl_BenchPort select g / 100, g % 100 from n;";
  s += "create table if not exists tbl_RegInventoryView (ResourceType int not null, NeMgrSvrProcType int not null, "
       "NeMgrSvrProcHandle int not null, DbName varchar(64) not null, ViewName varchar(128) not null, viewUpdatable "
       "int not null default 0, iSupportQuery int not null default 0, iSupportAliasSet int not null default 0);";
  for (int v = 0; v < views; ++v) {
    std::string name = "view_bench_" + std::to_string(v);
    s += "create view " + name +
         " as select iDevId, 1 as iDevType, 1 as iShelfNo, 1 as iSlotNo, 0 as iSubSlotNo, iPortNo, " + portType +
         " as iPortType, "
         "'ne' as strDevName, 'port' as strPortName, 1 as iPortAdminStatus, '10G' as strPortRate, 'alias' as "
         "strAlias, 'memo' as strMemo, 'L1' as strPortLevel, 0 as iPortDomainNo from tbl_BenchPort where iDevId >= " +
         std::to_string(v * rowsPerView / 100) + " and iDevId < " + std::to_string((v + 1) * rowsPerView / 100) + ";";
    s += "insert into tbl_RegInventoryView values (7, 2010, 1, 'InventoryDB', '" + name + "', 1, 1, 0);";
  }
  return s;
}

// The scratch databases (`folder` and `pgPrefix` as BenchDatabases takes
// them, PostgreSQL when reachable) with the text of `sql(pg)` run in the
// inventory database; false when a set-up fails.
inline bool Setup(tolva_bench::BenchDatabases& db, const char* folder, const char* pgPrefix,
                  const std::function<std::string(bool)>& sql) {
  if (!db.CreateSqlite(folder, "MCDB")) return false;
  if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(db.sqliteConf) != 0) return false;
  {
    dao::CSqlSession s("InventoryDB");  // makes the database file
    dao::CExecResult r;
    s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_ANY, "create table if not exists tbl_BenchProbe (x int)",
                           dao::no_param, r);
  }
  sqlite3* file = nullptr;
  if (sqlite3_open((db.dir + "/db/inventorydb.db").c_str(), &file) != SQLITE_OK) return false;
  char* err = nullptr;
  if (sqlite3_exec(file, sql(false).c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    fprintf(stderr, "sqlite setup: %s\n", err);
    return false;
  }
  sqlite3_close(file);
  db.CreatePostgres(pgPrefix, "MCDB");
  if (!db.pgConf.empty()) {
    PGconn* d = PQconnectdb(db.PgBenchConnInfo().c_str());
    std::string setup = "create schema if not exists inventorydb; set search_path to inventorydb;" + sql(true);
    PGresult* r = PQexec(d, setup.c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) fprintf(stderr, "pg setup: %s\n", PQerrorMessage(d));
    PQclear(r);
    PQfinish(d);
    if (!ok) return false;
  }
  return true;
}

// Runs `round(rows)` once an iteration, counting rows, and keeps the rows per
// second under `label`: false when a round fails (it has said why).
inline bool Timed(benchmark::State& state, std::map<std::string, double>& rates, const std::string& label,
                  const std::function<bool(int64_t&)>& round) {
  int64_t rows = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (!round(rows)) return false;
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rates[label] = rows / secs;
  state.SetItemsProcessed(rows);
  return true;
}

// The bench's SQLite file, waited on when busy, for `use`.
inline void WithSqlite(const tolva_bench::BenchDatabases& db, const std::function<void(sqlite3*)>& use) {
  sqlite3* file = nullptr;
  sqlite3_open((db.dir + "/db/inventorydb.db").c_str(), &file);
  sqlite3_busy_timeout(file, 30000);
  use(file);
  sqlite3_close(file);
}

// A connection to the bench's PostgreSQL inventory schema for `use`; the
// benchmark is skipped without a server.
inline void WithPostgres(benchmark::State& state, const tolva_bench::BenchDatabases& db,
                         const std::function<void(PGconn*)>& use) {
  if (db.pgConf.empty()) {
    state.SkipWithError("no PostgreSQL (TOLVA_TEST_PG_CONNINFO)");
    return;
  }
  PGconn* c = PQconnectdb(db.PgBenchConnInfo().c_str());
  PQclear(PQexec(c, "set search_path to inventorydb"));
  use(c);
  PQfinish(c);
}

// The administrator's port engine over the deploy file `conf` for `use`; the
// benchmark is skipped when there is none.
inline void WithEngine(benchmark::State& state, const std::string& conf,
                       const std::function<void(VUDO_invda::CInventoryPortDBEngine&)>& use) {
  if (conf.empty()) {
    state.SkipWithError("no PostgreSQL (TOLVA_TEST_PG_CONNINFO)");
    return;
  }
  ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf);
  dao::CSqlSession session("InventoryDB");
  VUDO_invda::CInventoryPortDBEngine e(1, session, INV::SlideViewID(INV::ClientHandle(1, 0, 0), 1));
  use(e);
}

// The body of a main: only errors in the host log, the data set up ("setup
// failed" when it cannot be), the benchmarks run, then `summary` and the
// databases dropped.
inline int Main(int argc, char** argv, tolva_bench::BenchDatabases& db, bool (*setup)(), void (*summary)()) {
  ZetoHostLogSetLevel(ZETO_HLOG_ERROR);
  if (!setup()) {
    fprintf(stderr, "setup failed\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  summary();
  db.Drop();
  return 0;
}

}  // namespace garner_bench
