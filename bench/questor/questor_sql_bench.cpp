// The query engine's SQL layer: statements parsed and composed per second
// (a 30-column select over a three-table join with WHERE and ORDER BY), and
// 100,000 rows through Plinth::ExcBulkInsert next to raw batched inserts
// through the driver (sqlite3, libpq), SQLite and PostgreSQL in one run.
//
//   build/bench/bench_questor_sql                  SQLite only
//   TOLVA_TEST_PG_CONNINFO="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/bench_questor_sql
//
// The raw inserts run in one transaction: SQLite one prepared statement
// stepped per row, PostgreSQL multi-row statements of 500 bound rows.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoHostLog.h"
#include "dbbulkoper.h"
#include "kld_uqsql.h"
#include "udao.h"

namespace {

// The parse and compose benchmarks work on one generated join that is never sent to a database.
// The bulk benchmarks insert the same generated columns through the engine and through each
// driver, recreating the table in a paused stretch before each insertion. Results are reported
// through tolva_bench::Rate under fixed names, which PrintSummary looks up again in
// tolva_bench::Rates(), so the names must agree.
constexpr int kRows = 100000;
// Must divide kRows exactly, because the batch loop has no shorter last batch: 100,000 / 500 gives
// 200 statements. Each row binds two parameters, so a statement carries 1,000, well under the
// 65,535 that PostgreSQL's protocol allows.
constexpr int kPgBatch = 500;

tolva_bench::BenchDatabases g_bench;

bool Setup() { return g_bench.Create("bench_questor_sql", "tolva_qsbench_", "BenchDB"); }

void Teardown() { g_bench.Drop(); }

// ---- parse and compose ----------------------------------------------------------------

std::string JoinStatement() {
  std::string sql = "SELECT ";
  // Columns rotate over the three tables and every fourth gets an alias, so i = 4 adds ", p.c4 AS
  // a4" and i = 5 adds ", l.c5".
  for (int i = 0; i < 30; ++i) {
    const char* t = i % 3 == 0 ? "n" : i % 3 == 1 ? "p" : "l";
    sql +=
        (i ? ", " : "") + std::string(t) + ".c" + std::to_string(i) + (i % 4 == 0 ? " AS a" + std::to_string(i) : "");
  }
  sql +=
      " FROM MCDB..tNE n INNER JOIN MCDB..tPort p ON p.NEID = n.NEID LEFT OUTER JOIN MCDB..tLink l"
      " ON l.SrcPortID = p.PortID WHERE n.NEType IN (1, 2, 3) AND p.Name LIKE 'GE%' AND l.State <> 0"
      " ORDER BY n.Name, p.PortID DESC";
  return sql;
}

void BM_ParseJoin30(benchmark::State& state) {
  const std::string sql = JoinStatement();
  tolva_bench::Rate rate("parse");
  for (auto _ : state) {
    // The constructor does the parsing. Reading the column count afterwards keeps the result in
    // use.
    Questor::CUQSelect s(sql);
    benchmark::DoNotOptimize(s.m_oColumns.m_vctColumns.size());
  }
  rate.Done(state, static_cast<int64_t>(state.iterations()));
}

void BM_ComposeJoin30(benchmark::State& state) {
  ZETOcommon::SysConfReader::Instance()->LoadFromFile(g_bench.sqliteConf);
  // Parsed once, before the loop, so that the rate covers AsString alone.
  const Questor::CUQSelect s(JoinStatement());
  tolva_bench::Rate rate("compose");
  for (auto _ : state) benchmark::DoNotOptimize(s.AsString().size());
  rate.Done(state, static_cast<int64_t>(state.iterations()));
}

void BM_ParseAndComposeJoin30(benchmark::State& state) {
  ZETOcommon::SysConfReader::Instance()->LoadFromFile(g_bench.sqliteConf);
  const std::string sql = JoinStatement();
  tolva_bench::Rate rate("parse+compose");
  for (auto _ : state) {
    // A new object per pass makes each iteration pay for both parsing and composing.
    Questor::CUQSelect s(sql);
    benchmark::DoNotOptimize(s.AsString().size());
  }
  rate.Done(state, static_cast<int64_t>(state.iterations()));
}

// ---- bulk insertion -------------------------------------------------------------------

struct Columns {
  // The two vectors run in parallel: row 42 is ids[42] = 42 and names[42] = "name-42".
  std::vector<int32_t> ids;
  std::vector<std::string> names;
  Columns() {
    for (int i = 0; i < kRows; ++i) {
      ids.push_back(i);
      names.push_back("name-" + std::to_string(i));
    }
  }
};
// Built on the first call and kept until the program ends. Callers fetch it before their loops,
// which keeps the generation out of the timing, and may hold pointers into it.
const Columns& Data() {
  static const Columns c;
  return c;
}

void Exec(const std::string& sql) {
  dao::CSqlSession s;
  dao::CExecResult r;
  s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
}

void BulkInsert(benchmark::State& state, const std::string& conf, const char* name) {
  if (conf.empty()) {
    state.SkipWithError("TOLVA_TEST_PG_CONNINFO is not set");
    return;
  }
  ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf);
  const Columns& d = Data();
  refl::CGnlClass rec;
  // The member names differ from the table's columns id and name, so the order of the AddMember
  // calls has to follow the create table statement below.
  rec.AddMember("col00", d.ids);
  rec.AddMember("col01", d.names);
  tolva_bench::Rate rate(name);
  for (auto _ : state) {
    // Recreating the table is not timed, and each insertion starts with an empty one.
    state.PauseTiming();
    Exec("drop table if exists BenchDB..tBulk");
    Exec("create table BenchDB..tBulk (id int, name varchar(64))");
    state.ResumeTiming();
    if (Plinth::ExcBulkInsert("BenchDB..tBulk", rec, kRows) != 0) {
      state.SkipWithError("ExcBulkInsert failed");
      return;
    }
  }
  // Counts rows, not insertions: 3 iterations give 300,000.
  rate.Done(state, static_cast<int64_t>(state.iterations()) * kRows);
}

void BM_BulkInsert_Questor_Sqlite(benchmark::State& state) {
  BulkInsert(state, g_bench.sqliteConf, "bulk questor sqlite");
}
void BM_BulkInsert_Questor_Postgres(benchmark::State& state) {
  BulkInsert(state, g_bench.pgConf, "bulk questor postgresql");
}

void BM_BulkInsert_Raw_Sqlite(benchmark::State& state) {
  std::string dir = g_bench.dir + "/db";
  // This benchmark is registered before the engine's SQLite one, so the folder may not exist yet.
  // If it does, mkdir fails without effect.
  mkdir(dir.c_str(), 0755);
  sqlite3* db = nullptr;
  sqlite3_open((dir + "/raw.db").c_str(), &db);
  // In WAL mode with synchronous=normal, SQLite does not sync the log at each commit, which
  // affects how the raw figure compares.
  sqlite3_exec(db, "pragma journal_mode=wal; pragma synchronous=normal", nullptr, nullptr, nullptr);
  const Columns& d = Data();
  tolva_bench::Rate rate("bulk raw sqlite");
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3_exec(db, "drop table if exists tBulk; create table tBulk (id int, name varchar(64))", nullptr, nullptr,
                 nullptr);
    state.ResumeTiming();
    sqlite3_stmt* st = nullptr;
    // Prepared after the table has been recreated and finalized before the next drop. Preparing
    // and committing are both inside the timed stretch.
    sqlite3_prepare_v2(db, "insert into tBulk values (?1, ?2)", -1, &st, nullptr);
    // One transaction spans all rows. Without it SQLite would commit after each insert.
    sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
    for (int i = 0; i < kRows; ++i) {
      sqlite3_bind_int(st, 1, d.ids[static_cast<size_t>(i)]);
      const std::string& n = d.names[static_cast<size_t>(i)];
      // SQLITE_STATIC tells SQLite not to copy the text, so it must stay unchanged while bound.
      // The strings from Data() do.
      sqlite3_bind_text(st, 2, n.data(), static_cast<int>(n.size()), SQLITE_STATIC);
      if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
      // A stepped statement has to be reset before new values can be bound for the next row.
      sqlite3_reset(st);
    }
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_finalize(st);
  }
  rate.Done(state, static_cast<int64_t>(state.iterations()) * kRows);
  sqlite3_close(db);
}

void BM_BulkInsert_Raw_Postgres(benchmark::State& state) {
  PGconn* c = g_bench.OpenPg(state);
  if (c == nullptr) return;
  std::string sql = "insert into public.tbulk_raw values ";
  // Numbers the placeholders in pairs, from ($1, $2) for the first row to ($999, $1000) for the
  // last.
  for (int i = 0; i < kPgBatch; ++i)
    sql += (i ? ", ($" : "($") + std::to_string(2 * i + 1) + ", $" + std::to_string(2 * i + 2) + ")";
  const Columns& d = Data();
  // The parameters are sent as text, so the ids are converted once before the loop. This vector
  // must outlive the loop, as vals only holds pointers into it.
  std::vector<std::string> ids;
  for (int i = 0; i < kRows; ++i) ids.push_back(std::to_string(d.ids[static_cast<size_t>(i)]));
  tolva_bench::Rate rate("bulk raw postgresql");
  for (auto _ : state) {
    state.PauseTiming();
    tolva_bench::PgExec(c, "drop table if exists public.tbulk_raw");
    tolva_bench::PgExec(c, "create table public.tbulk_raw (id int, name varchar(64))");
    state.ResumeTiming();
    tolva_bench::PgExec(c, "begin");
    std::vector<const char*> vals(2 * kPgBatch);
    for (int base = 0; base < kRows; base += kPgBatch) {
      for (int i = 0; i < kPgBatch; ++i) {
        // Row base + i fills slots 2i and 2i + 1, in the order of the placeholders. The array is
        // reused for the next batch.
        vals[static_cast<size_t>(2 * i)] = ids[static_cast<size_t>(base + i)].c_str();
        vals[static_cast<size_t>(2 * i + 1)] = d.names[static_cast<size_t>(base + i)].c_str();
      }
      // With no types given, the server infers them from the target columns. Lengths and formats
      // may be null because all values are null-terminated text.
      PGresult* r = PQexecParams(c, sql.c_str(), 2 * kPgBatch, nullptr, vals.data(), nullptr, nullptr, 0);
      if (PQresultStatus(r) != PGRES_COMMAND_OK) state.SkipWithError(PQerrorMessage(c));
      PQclear(r);
    }
    tolva_bench::PgExec(c, "commit");
  }
  rate.Done(state, static_cast<int64_t>(state.iterations()) * kRows);
  PQfinish(c);
}

// The statement benchmarks leave the iteration count to the library, while the bulk ones are fixed
// at 3 because each pass writes 100,000 rows.
BENCHMARK(BM_ParseJoin30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComposeJoin30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseAndComposeJoin30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulkInsert_Raw_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BulkInsert_Questor_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BulkInsert_Raw_Postgres)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BulkInsert_Questor_Postgres)->Unit(benchmark::kMillisecond)->Iterations(3);

void PrintSummary() {
  printf("\nstatements per second (30 columns, three tables, WHERE, ORDER BY):\n");
  for (const char* what : {"parse", "compose", "parse+compose"})
    if (tolva_bench::Rates().count(what)) printf("  %-14s %12.0f/s\n", what, tolva_bench::Rates()[what]);
  printf("\nrows per second, %d rows per insertion, ExcBulkInsert / raw driver:\n", kRows);
  for (const char* server : {"sqlite", "postgresql"}) {
    std::string q = std::string("bulk questor ") + server, r = std::string("bulk raw ") + server;
    // A server is printed only if both of its runs left a rate. These are rates, so a ratio above
    // 1 means ExcBulkInsert was faster than the raw driver.
    if (tolva_bench::Rates().count(q) == 0 || tolva_bench::Rates().count(r) == 0) continue;
    printf("  %-10s ExcBulkInsert %12.0f/s  raw %12.0f/s  ratio %.2f\n", server, tolva_bench::Rates()[q],
           tolva_bench::Rates()[r], tolva_bench::Rates()[q] / tolva_bench::Rates()[r]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Set before the runner starts, so the level already applies when the databases are created.
  ZetoHostLogSetLevel(ZETO_HLOG_ERROR);
  return tolva_bench::RunBenchmarks(argc, argv, Setup, PrintSummary, Teardown);
}
