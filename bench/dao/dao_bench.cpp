// Inserts per second and selected rows per second through libudao, next to
// raw sqlite3 and raw libpq doing the same statements in the same run.
//
//   build/bench/bench_dao                  SQLite only
//   TOLVA_TEST_PG_CONNINFO="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/bench_dao
//
// Each insert batch is 1000 single-row inserts in one transaction, the
// parameters of each row passed as a map ("udao"), as a parameter set
// ("udao-set") or as a dao::CValueRow ("udao-row", the values held in place),
// each made anew per row; each select reads a 10000-row table (an int and a
// text column) to the end. Raw libpq runs its insert as a statement prepared
// once per connection.
// After the run the udao / raw ratios are printed.
//
// The BM_Paired_* cases run one raw pass and one udao pass per iteration, in
// turns (the one first swapped every iteration), each timed on its own: their
// counter ratio (raw time / udao time over all passes; 1 is parity, below 1
// udao is slower) compares the two under the same state of the machine, which
// separate cases on a busy host do not. raw_ms and udao_ms are the mean times
// of a pass (an insert batch of 1000 rows, or a whole select).
//
// Each batch and each select pass is a function of its own, so that an
// instruction count can be taken per row:
//   valgrind --tool=callgrind --toggle-collect='*Pass*' build/bench/bench_dao
//       --benchmark_filter=Insert_Udao_Sqlite --benchmark_min_time=0.05
// then the collected instructions divided by the rows of the passes (calls of
// the pass function, see callgrind_annotate --tree=caller, times 1000 for an
// insert batch and 10000 for a select).

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "BenchSupport.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoHostLog.h"
#include "udao.h"

namespace {

constexpr int kBatch = 1000;
constexpr int kSelectRows = 10000;

tolva_bench::BenchDatabases g_bench;

const char* kCatalogue = R"(<udao>
  <statement name="BenchDAO::Insert__ExecSql">insert into BenchDB..tBench (id, name) values ({id}, {name})</statement>
  <statement name="BenchDAO::SelectAll__ExecSql">select id, name from BenchDB..tBench</statement>
</udao>)";

bool Setup() {
  if (!g_bench.CreateSqlite("bench_dao", "BenchDB")) return false;
  std::string error;
  if (dao::LoadCatalogueText(kCatalogue, "bench", error) != 0) {
    fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  g_bench.CreatePostgres("tolva_bench_", "BenchDB");
  return true;
}

void Teardown() { g_bench.Drop(); }

// ---- libudao -------------------------------------------------------------------

bool UseConf(benchmark::State& state, const std::string& conf) { return tolva_bench::LoadDeployment(state, conf); }

void Exec(dao::CSqlSession& s, const std::string& sql) {
  dao::CExecResult r;
  s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
}

// The bench table of the loaded deployment file, made anew and empty.
void ResetUdaoTable() {
  dao::CSqlSession s;
  Exec(s, "drop table if exists BenchDB..tBench");
  Exec(s, "create table BenchDB..tBench (id int, name varchar(64))");
}

// Each row's parameters as a map of values, or as a parameter set (the form
// most callers build), both made anew per row; or ("udao-bound") as a map the
// caller made once and sets the two values of per row: the same work per row
// as the raw side's binding, so that the ratio is the layer's own cost.
struct MapRow {
  static std::map<std::string, dao::CDbValue> Make(int id) {
    return {{"id", dao::CDbValue::Int(id)}, {"name", dao::CDbValue::Text("name-" + std::to_string(id))}};
  }
};
struct SetRow {
  static dao::CParamSet Make(int id) {
    dao::CParamSet p;
    p.Set("id", dao::CParamValue(dao::CDbValue::Int(id)));
    p.Set("name", dao::CParamValue(dao::CDbValue::Text("name-" + std::to_string(id))));
    return p;
  }
};

// The values held in place, made anew per row: no heap block for the set.
struct ValueRow {
  static dao::CValueRow Make(int id) {
    dao::CValueRow row;
    row.Set("id", dao::CDbValue::Int(id)).Set("name", dao::CDbValue::Text("name-" + std::to_string(id)));
    return row;
  }
};

// One batch of kBatch rows in one transaction; the first failure, or OK.
struct BoundRow {
  static const std::map<std::string, dao::CDbValue>& Make(int id) {
    static std::map<std::string, dao::CDbValue> row{{"id", dao::CDbValue()}, {"name", dao::CDbValue()}};
    static dao::CDbValue& idValue = row["id"];
    static dao::CDbValue& nameValue = row["name"];
    idValue.SetInt(id);
    nameValue.SetText("name-" + std::to_string(id));
    return row;
  }
};

template <class Row>
__attribute__((noinline)) dao::CExecStatus UdaoInsertPass(int& id) {
  dao::CSqlSession s;
  s.BeginTransaction();
  for (int i = 0; i < kBatch; ++i, ++id) {
    dao::CExecStatus st = s.Insert("BenchDAO::Insert__ExecSql", Row::Make(id));
    if (!st.IsOK()) return st;
  }
  return s.Commit();
}

template <class Row>
void UdaoInsert(benchmark::State& state, const std::string& conf, const char* name) {
  if (!UseConf(state, conf)) return;
  ResetUdaoTable();
  int id = 0;
  tolva_bench::Rate rate(name);
  for (auto _ : state) {
    dao::CExecStatus st = UdaoInsertPass<Row>(id);
    if (!st.IsOK()) {
      state.SkipWithError(st.GetErrMsg().c_str());
      return;
    }
  }
  rate.Done(state, static_cast<int64_t>(state.iterations()) * kBatch);
}

void UdaoFill(const std::string& conf) {
  ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf);
  ResetUdaoTable();
  dao::CSqlSession s;
  std::vector<int> ids;
  std::vector<std::string> names;
  for (int i = 0; i < kSelectRows; ++i) {
    ids.push_back(i);
    names.push_back("name-" + std::to_string(i));
  }
  std::map<std::string, dao::CParamValue> p{{"id", dao::detail::ToParamValue(ids)},
                                            {"name", dao::detail::ToParamValue(names)}};
  s.Insert("BenchDAO::Insert__ExecSql", p);
}

// One select read to the end: rows and sum grow by what it read.
__attribute__((noinline)) dao::CExecStatus UdaoSelectPass(int64_t& rows, int64_t& sum) {
  dao::CSqlSession s;
  dao::CCursorTable c;
  dao::CExecStatus st = s.Select("BenchDAO::SelectAll__ExecSql", dao::no_param, c);
  if (!st.IsOK()) return st;
  while (c.FetchNextRow()) {
    int id;
    std::string n;
    c >> id >> n;
    sum += id + static_cast<int64_t>(n.size());
    ++rows;
  }
  return st;
}

void UdaoSelect(benchmark::State& state, const std::string& conf, const char* name) {
  if (!UseConf(state, conf)) return;
  UdaoFill(conf);
  int64_t rows = 0, sum = 0;
  tolva_bench::Rate rate(name);
  for (auto _ : state) {
    dao::CExecStatus st = UdaoSelectPass(rows, sum);
    if (!st.IsOK()) {
      state.SkipWithError(st.GetErrMsg().c_str());
      return;
    }
  }
  benchmark::DoNotOptimize(sum);
  rate.Done(state, rows);
}

void BM_Insert_Udao_Sqlite(benchmark::State& state) {
  UdaoInsert<MapRow>(state, g_bench.sqliteConf, "insert udao sqlite");
}
void BM_Insert_UdaoSet_Sqlite(benchmark::State& state) {
  UdaoInsert<SetRow>(state, g_bench.sqliteConf, "insert udao-set sqlite");
}
void BM_Insert_UdaoRow_Sqlite(benchmark::State& state) {
  UdaoInsert<ValueRow>(state, g_bench.sqliteConf, "insert udao-row sqlite");
}
void BM_Insert_UdaoBound_Sqlite(benchmark::State& state) {
  UdaoInsert<BoundRow>(state, g_bench.sqliteConf, "insert udao-bound sqlite");
}
void BM_Select_Udao_Sqlite(benchmark::State& state) { UdaoSelect(state, g_bench.sqliteConf, "select udao sqlite"); }
void BM_Insert_Udao_Postgres(benchmark::State& state) {
  UdaoInsert<MapRow>(state, g_bench.pgConf, "insert udao postgresql");
}
void BM_Insert_UdaoSet_Postgres(benchmark::State& state) {
  UdaoInsert<SetRow>(state, g_bench.pgConf, "insert udao-set postgresql");
}
void BM_Insert_UdaoRow_Postgres(benchmark::State& state) {
  UdaoInsert<ValueRow>(state, g_bench.pgConf, "insert udao-row postgresql");
}
void BM_Insert_UdaoBound_Postgres(benchmark::State& state) {
  UdaoInsert<BoundRow>(state, g_bench.pgConf, "insert udao-bound postgresql");
}
void BM_Select_Udao_Postgres(benchmark::State& state) { UdaoSelect(state, g_bench.pgConf, "select udao postgresql"); }

// ---- raw sqlite3 -------------------------------------------------------------------

// The raw connection is set up like libudao's own (one connection per thread,
// so no mutex of SQLite's; no memory count, see main), so that the two sides
// differ only by the layer. Its file lies outside libudao's data folder:
// libudao attaches every database file it finds there, and would then lock
// this one too in each of its transactions.
sqlite3* RawSqliteOpen() {
  sqlite3* db = nullptr;
  std::string dir = g_bench.dir + "/raw";
  mkdir(dir.c_str(), 0755);
  sqlite3_open_v2((dir + "/raw.db").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                  nullptr);
  sqlite3_busy_timeout(db, 30000);
  sqlite3_exec(db, "pragma journal_mode=wal; pragma synchronous=normal", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "drop table if exists tBench; create table tBench (id int, name varchar(64))", nullptr, nullptr,
               nullptr);
  return db;
}

// One batch of kBatch rows in one transaction; false when a row failed.
__attribute__((noinline)) bool RawSqliteInsertPass(sqlite3* db, sqlite3_stmt* st, int& id) {
  bool ok = true;
  sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
  for (int i = 0; i < kBatch; ++i, ++id) {
    std::string name = "name-" + std::to_string(id);
    sqlite3_bind_int64(st, 1, id);
    sqlite3_bind_text(st, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) ok = false;
    sqlite3_reset(st);
  }
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  return ok;
}

void BM_Insert_Raw_Sqlite(benchmark::State& state) {
  sqlite3* db = RawSqliteOpen();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "insert into tBench (id, name) values (?1, ?2)", -1, &st, nullptr);
  int id = 0;
  tolva_bench::Rate rate("insert raw sqlite");
  for (auto _ : state) {
    if (!RawSqliteInsertPass(db, st, id)) state.SkipWithError(sqlite3_errmsg(db));
  }
  rate.Done(state, static_cast<int64_t>(state.iterations()) * kBatch);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

__attribute__((noinline)) void RawSqliteSelectPass(sqlite3_stmt* st, int64_t& rows, int64_t& sum) {
  while (sqlite3_step(st) == SQLITE_ROW) {
    int id = sqlite3_column_int(st, 0);
    std::string n(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), sqlite3_column_bytes(st, 1));
    sum += id + static_cast<int64_t>(n.size());
    ++rows;
  }
  sqlite3_reset(st);
}

// The raw table filled like UdaoFill's.
void RawSqliteFill(sqlite3* db) {
  sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "insert into tBench (id, name) values (?1, ?2)", -1, &ins, nullptr);
  for (int i = 0; i < kSelectRows; ++i) {
    std::string name = "name-" + std::to_string(i);
    sqlite3_bind_int64(ins, 1, i);
    sqlite3_bind_text(ins, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
}

void BM_Select_Raw_Sqlite(benchmark::State& state) {
  sqlite3* db = RawSqliteOpen();
  RawSqliteFill(db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "select id, name from tBench", -1, &st, nullptr);
  int64_t rows = 0, sum = 0;
  tolva_bench::Rate rate("select raw sqlite");
  for (auto _ : state) RawSqliteSelectPass(st, rows, sum);
  benchmark::DoNotOptimize(sum);
  rate.Done(state, rows);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// ---- raw libpq --------------------------------------------------------------------------

PGconn* RawPgOpen(benchmark::State& state) {
  PGconn* c = g_bench.OpenPg(state);
  if (c == nullptr) return nullptr;
  tolva_bench::PgExec(c, "drop table if exists public.tbench_raw");
  tolva_bench::PgExec(c, "create table public.tbench_raw (id int, name varchar(64))");
  // The raw side prepares its insert once, as the layer keeps a statement it
  // runs again prepared.
  const unsigned types[] = {20, 0};
  PGresult* r = PQprepare(c, "tbench_ins", "insert into public.tbench_raw (id, name) values ($1, $2)", 2, types);
  if (PQresultStatus(r) != PGRES_COMMAND_OK) state.SkipWithError(PQresultErrorMessage(r));
  PQclear(r);
  return c;
}

bool PgInsert(PGconn* c, int id) {
  std::string ids = std::to_string(id), name = "name-" + ids;
  const char* vals[] = {ids.c_str(), name.c_str()};
  PGresult* r = PQexecPrepared(c, "tbench_ins", 2, vals, nullptr, nullptr, 0);
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  return ok;
}

__attribute__((noinline)) bool RawPgInsertPass(PGconn* c, int& id) {
  bool ok = true;
  tolva_bench::PgExec(c, "begin");
  for (int i = 0; i < kBatch; ++i, ++id) ok = PgInsert(c, id) && ok;
  tolva_bench::PgExec(c, "commit");
  return ok;
}

void BM_Insert_Raw_Postgres(benchmark::State& state) {
  PGconn* c = RawPgOpen(state);
  if (c == nullptr) return;
  int id = 0;
  tolva_bench::Rate rate("insert raw postgresql");
  for (auto _ : state) {
    if (!RawPgInsertPass(c, id)) state.SkipWithError(PQerrorMessage(c));
  }
  rate.Done(state, static_cast<int64_t>(state.iterations()) * kBatch);
  PQfinish(c);
}

__attribute__((noinline)) void RawPgSelectPass(PGconn* c, int64_t& rows, int64_t& sum) {
  PGresult* r = PQexecParams(c, "select id, name from public.tbench_raw", 0, nullptr, nullptr, nullptr, nullptr, 0);
  int n = PQntuples(r);
  for (int i = 0; i < n; ++i) {
    int id = atoi(PQgetvalue(r, i, 0));
    std::string name(PQgetvalue(r, i, 1), PQgetlength(r, i, 1));
    sum += id + static_cast<int64_t>(name.size());
    ++rows;
  }
  PQclear(r);
}

void RawPgFill(PGconn* c) {
  tolva_bench::PgExec(c, "insert into public.tbench_raw select g, 'name-' || g from generate_series(0, " +
                             std::to_string(kSelectRows - 1) + ") g");
}

void BM_Select_Raw_Postgres(benchmark::State& state) {
  PGconn* c = RawPgOpen(state);
  if (c == nullptr) return;
  RawPgFill(c);
  int64_t rows = 0, sum = 0;
  tolva_bench::Rate rate("select raw postgresql");
  for (auto _ : state) RawPgSelectPass(c, rows, sum);
  benchmark::DoNotOptimize(sum);
  rate.Done(state, rows);
  PQfinish(c);
}

// ---- paired: raw and udao in one iteration ----------------------------------------------

// One raw pass and one udao pass per iteration (tolva_bench::RunPaired);
// raw_ms and udao_ms: the mean time of a pass.
template <class Raw, class Ours>
void RunPaired(benchmark::State& state, Raw raw, Ours ours) {
  tolva_bench::RunPaired(state, raw, ours, "raw_ms", "udao_ms", 1000);
}

std::string StatusText(const dao::CExecStatus& st) { return st.IsOK() ? std::string() : st.GetErrMsg(); }

// Paired selects: rawPass(rows, sum) reads the raw table to the end; both
// sides must have read as many rows.
template <class RawPass>
void RunPairedSelect(benchmark::State& state, RawPass rawPass) {
  int64_t rawRows = 0, rawSum = 0, oursRows = 0, oursSum = 0;
  RunPaired(
      state,
      [&] {
        rawPass(rawRows, rawSum);
        return std::string();
      },
      [&] { return StatusText(UdaoSelectPass(oursRows, oursSum)); });
  benchmark::DoNotOptimize(rawSum + oursSum);
  if (rawRows != oursRows) state.SkipWithError("the two sides read different row counts");
}

template <class Row>
void PairedInsertSqlite(benchmark::State& state) {
  if (!UseConf(state, g_bench.sqliteConf)) return;
  ResetUdaoTable();
  sqlite3* db = RawSqliteOpen();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "insert into tBench (id, name) values (?1, ?2)", -1, &st, nullptr);
  int rawId = 0, oursId = 0;
  RunPaired(
      state, [&] { return RawSqliteInsertPass(db, st, rawId) ? std::string() : std::string(sqlite3_errmsg(db)); },
      [&] { return StatusText(UdaoInsertPass<Row>(oursId)); });
  sqlite3_finalize(st);
  sqlite3_close(db);
}

void BM_Paired_Insert_Udao_Sqlite(benchmark::State& state) { PairedInsertSqlite<MapRow>(state); }
void BM_Paired_Insert_UdaoSet_Sqlite(benchmark::State& state) { PairedInsertSqlite<SetRow>(state); }
void BM_Paired_Insert_UdaoRow_Sqlite(benchmark::State& state) { PairedInsertSqlite<ValueRow>(state); }
void BM_Paired_Insert_UdaoBound_Sqlite(benchmark::State& state) { PairedInsertSqlite<BoundRow>(state); }

void BM_Paired_Select_Sqlite(benchmark::State& state) {
  if (!UseConf(state, g_bench.sqliteConf)) return;
  UdaoFill(g_bench.sqliteConf);
  sqlite3* db = RawSqliteOpen();
  RawSqliteFill(db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "select id, name from tBench", -1, &st, nullptr);
  RunPairedSelect(state, [&](int64_t& rows, int64_t& sum) { RawSqliteSelectPass(st, rows, sum); });
  sqlite3_finalize(st);
  sqlite3_close(db);
}

void BM_Paired_Insert_Udao_Postgres(benchmark::State& state) {
  if (!UseConf(state, g_bench.pgConf)) return;
  ResetUdaoTable();
  PGconn* c = RawPgOpen(state);
  if (c == nullptr) return;
  int rawId = 0, oursId = 0;
  RunPaired(
      state, [&] { return RawPgInsertPass(c, rawId) ? std::string() : std::string(PQerrorMessage(c)); },
      [&] { return StatusText(UdaoInsertPass<MapRow>(oursId)); });
  PQfinish(c);
}

void BM_Paired_Select_Postgres(benchmark::State& state) {
  if (!UseConf(state, g_bench.pgConf)) return;
  UdaoFill(g_bench.pgConf);
  PGconn* c = RawPgOpen(state);
  if (c == nullptr) return;
  RawPgFill(c);
  RunPairedSelect(state, [&](int64_t& rows, int64_t& sum) { RawPgSelectPass(c, rows, sum); });
  PQfinish(c);
}

BENCHMARK(BM_Insert_Raw_Sqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Insert_Udao_Sqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Insert_UdaoSet_Sqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Insert_UdaoRow_Sqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Insert_UdaoBound_Sqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Select_Raw_Sqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Select_Udao_Sqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Insert_Raw_Postgres)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Insert_Udao_Postgres)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Insert_UdaoSet_Postgres)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Insert_UdaoRow_Postgres)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Insert_UdaoBound_Postgres)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Select_Raw_Postgres)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Select_Udao_Postgres)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Paired_Insert_Udao_Sqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Paired_Insert_UdaoSet_Sqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Paired_Insert_UdaoRow_Sqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Paired_Insert_UdaoBound_Sqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Paired_Select_Sqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Paired_Insert_Udao_Postgres)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Paired_Select_Postgres)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void PrintRatios() {
  printf("\nudao / raw (items per second):\n");
  for (const char* what : {"insert", "select"}) {
    for (const char* server : {"sqlite", "postgresql"}) {
      for (const char* form : {"udao", "udao-set", "udao-row", "udao-bound"}) {
        std::string u = std::string(what) + " " + form + " " + server, r = std::string(what) + " raw " + server;
        if (tolva_bench::Rates().count(u) == 0 || tolva_bench::Rates().count(r) == 0) continue;
        printf("  %-6s %-10s %-8s %12.0f/s  raw %12.0f/s  ratio %.2f\n", what, server, form, tolva_bench::Rates()[u],
               tolva_bench::Rates()[r], tolva_bench::Rates()[u] / tolva_bench::Rates()[r]);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  ZetoHostLogSetLevel(ZETO_HLOG_ERROR);
  // libudao turns SQLite's memory count off when it opens the first
  // connection of a process, unless SQLite already started: whichever side
  // ran first would otherwise decide it for both.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  return tolva_bench::RunBenchmarks(argc, argv, Setup, PrintRatios, Teardown);
}
