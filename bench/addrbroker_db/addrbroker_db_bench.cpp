// The used-address table of the IP allocation module through its database
// access, next to the raw drivers doing the same work in the same run:
//
//   store     100,000 used addresses through InsertIPInfo2DB (statements of
//             300 rows) against raw batched inserts of 300 rows
//   conflicts the conflict list (addresses held by two ports) over a table of
//             1,001,000 rows through GetConflictIPInfo against the same
//             SELECT run by the driver
//
//   build/bench/bench_addrbroker_db        SQLite; PostgreSQL too when
//   TOLVA_TEST_PG_CONNINFO="host=127.0.0.1 port=5432 user=postgres dbname=postgres"
//
// After the run the module / raw ratios are printed.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "CIpAllocDBAccessMgr.h"
#include "DaoSession.h"
#include "SysConfReader.h"
#include "ZetoHostLog.h"

namespace {

// At 300 rows a statement this makes 333 full batches and a last one of 100 rows.
constexpr int kStoreRows = 100000;
constexpr int kTableRows = 1000000;
// Each of these addresses is then held by two rows with different ports, and the conflict query
// returns both, so the expected list has 2,000 rows.
constexpr int kShared = 1000;  // addresses held by a second port
// With nine columns a full batch binds 2,700 parameters, well below the 65,535 that one PostgreSQL
// statement can take.
constexpr size_t kBatch = 300;

tolva_bench::BenchDatabases g_bench;

// Both %s take the same table name. A row is listed when another row has its ip but a different
// portfdn, with null counted as an empty name, so an address stored twice for the same port is no
// conflict. The raw readers fetch columns by position, 2 for ip and 4 for portfdn, so the order of
// the select list matters.
const char* kConflictSql =
    "select rangeID, linkID, ip, netmask, portfdn, neID, ipConf, usage, updatetime from %s a where exists (select 1 "
    "from %s b where a.ip=b.ip and coalesce(a.portfdn, '') != coalesce(b.portfdn, '') group by ip having count(ip) "
    ">= 1) order by ip";

bool Setup() { return g_bench.Create("bench_addrbroker", "tolva_bench_ab_", "MCDB"); }
void Teardown() { g_bench.Drop(); }

// Has to run before a case touches nw_usedIPInfo, also through a raw connection, because the
// module's own statement makes that table. It runs again for later cases on the same back end and
// so meets tables that already exist.
bool Use(benchmark::State& state, const std::string& conf) {
  if (!tolva_bench::LoadDeployment(state, conf)) return false;
  dao::CSqlSession s("MCDB");
  if (!s.ExecAnySql("CIpAllocDBAccessMgrDAO::CreateTables__ExecSql", dao::no_param).IsOK()) {
    state.SkipWithError("the tables cannot be made");
    return false;
  }
  return true;
}

void Exec(const std::string& sql) {
  dao::CSqlSession s("MCDB");
  dao::CExecResult r;
  s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
}

// Builds the same rows for the module and the raw store cases. One device has 100 ports: i = 250
// gives device 2, address 0x0A0000FA and the name "NE=2,S=1,PP=1|1|50|GE". No address or name
// occurs twice.
std::vector<CAllocIPInfo> Records() {
  std::vector<CAllocIPInfo> out(kStoreRows);
  for (int i = 0; i < kStoreRows; ++i) {
    CAllocIPInfo& r = out[static_cast<size_t>(i)];
    r.m_iRangeID = 1;
    r.m_dwIP = 0x0A000000u + static_cast<uint32_t>(i);
    r.m_dwNetmask = 0xFFFFFFFC;
    r.m_dwDevID = static_cast<uint32_t>(i / 100);
    r.m_strResFDN = "NE=" + std::to_string(i / 100) + ",S=1,PP=1|1|" + std::to_string(i % 100) + "|GE";
    r.m_iIPConf = 3;
    r.m_iUsage = 1;
    // A fixed time instead of the clock keeps the stored data equal from run to run.
    r.m_lUpdateTime = 1700000000;
  }
  return out;
}

// ---- through the module -----------------------------------------------------------

void Store(benchmark::State& state, const std::string& conf, const char* name) {
  if (!Use(state, conf)) return;
  const std::vector<CAllocIPInfo> recs = Records();
  tolva_bench::Rate rate(name);
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration has to start from an empty table, or the second would insert into one that
    // already holds 100,000 rows. The delete is kept out of the timing.
    Exec("delete from MCDB..nw_usedIPInfo");
    state.ResumeTiming();
    // The session and the access object are made inside the timed part, so their set-up counts as
    // part of the module's work.
    dao::CSqlSession s("MCDB");
    CIpAllocDBAccessMgr db(&s);
    if (db.InsertIPInfo2DB(recs) != 0) {
      state.SkipWithError("InsertIPInfo2DB failed");
      return;
    }
  }
  // Reports rows, not calls: two iterations count as 200,000. The error path above returns
  // earlier, so a failed case does not report here.
  rate.Done(state, static_cast<int64_t>(state.iterations()) * kStoreRows);
}

// The conflict table, filled once per back end through the driver.
bool FillSqlite(benchmark::State& state);
bool FillPg(benchmark::State& state);

void Conflicts(benchmark::State& state, const std::string& conf, bool pg, const char* name) {
  if (!Use(state, conf)) return;
  // The fill happens before the timing loop, so its million inserts do not count.
  if (!(pg ? FillPg(state) : FillSqlite(state))) return;
  int64_t rows = 0;
  tolva_bench::Rate rate(name);
  for (auto _ : state) {
    dao::CSqlSession s("MCDB");
    CIpAllocDBAccessMgr db(&s);
    std::vector<CAllocIPInfo> out;
    if (db.GetConflictIPInfo(out) != 0) {
      state.SkipWithError("GetConflictIPInfo failed");
      return;
    }
    // The rate is based on the conflicting rows returned, not on the rows of the table searched.
    // The raw cases count the same way, which makes the two comparable.
    rows += static_cast<int64_t>(out.size());
  }
  rate.Done(state, rows);
}

// ---- raw sqlite3 ------------------------------------------------------------------

sqlite3* OpenSqlite(const std::string& file) {
  // The raw store case works in raw.db, apart from the module's mcdb.db. The raw conflict case
  // must open mcdb.db itself, since it reads the module's table.
  mkdir((g_bench.dir + "/db").c_str(), 0755);
  sqlite3* db = nullptr;
  sqlite3_open((g_bench.dir + "/db/" + file).c_str(), &db);
  sqlite3_busy_timeout(db, 30000);
  sqlite3_exec(db, "pragma journal_mode=wal; pragma synchronous=normal", nullptr, nullptr, nullptr);
  return db;
}

// The drop makes the script repeatable on an existing file. The columns are in the order in which
// the raw store binds its values, and the inserts name no columns, so both must change together.
const char* kCreateRaw =
    "drop table if exists used_raw; create table used_raw (rangeID int, linkID bigint, ip bigint, netmask bigint, "
    "portfdn varchar(1024), neID bigint, ipConf int, usage int, updatetime bigint)";

std::string Values(size_t rows) {
  // SQLite numbers plain question marks from 1, left to right, so column c of row i, with i from
  // 0, is parameter 9 * i + c. The number of rows must be at least 1, which the caller's loop
  // condition ensures.
  std::string sql = "insert into used_raw values ";
  for (size_t i = 0; i < rows; ++i) sql += i ? ",(?,?,?,?,?,?,?,?,?)" : "(?,?,?,?,?,?,?,?,?)";
  return sql;
}

void BM_Store_Raw_Sqlite(benchmark::State& state) {
  sqlite3* db = OpenSqlite("raw.db");
  sqlite3_exec(db, kCreateRaw, nullptr, nullptr, nullptr);
  const std::vector<CAllocIPInfo> recs = Records();
  tolva_bench::Rate rate("store raw sqlite");
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3_exec(db, "delete from used_raw", nullptr, nullptr, nullptr);
    state.ResumeTiming();
    // No transaction is opened around the loop, so each batch commits on its own: 334 commits for
    // the 100,000 rows.
    for (size_t first = 0; first < recs.size(); first += kBatch) {
      const size_t n = std::min(kBatch, recs.size() - first);
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, Values(n).c_str(), -1, &st, nullptr);
      int k = 1;
      for (size_t i = first; i < first + n; ++i) {
        const CAllocIPInfo& r = recs[i];
        sqlite3_bind_int(st, k++, r.m_iRangeID);
        sqlite3_bind_int64(st, k++, r.m_dwLinkID);
        sqlite3_bind_int64(st, k++, r.m_dwIP);
        sqlite3_bind_int64(st, k++, r.m_dwNetmask);
        sqlite3_bind_text(st, k++, r.m_strResFDN.c_str(), -1, SQLITE_TRANSIENT);
        // The unsigned id is stored as a signed 32-bit value, so 0xFFFFFFFF would become -1. The
        // ids made here go up to 999 and are unchanged.
        sqlite3_bind_int64(st, k++, static_cast<int32_t>(r.m_dwDevID));
        sqlite3_bind_int(st, k++, r.m_iIPConf);
        sqlite3_bind_int(st, k++, r.m_iUsage);
        sqlite3_bind_int64(st, k++, r.m_lUpdateTime);
      }
      const bool ok = sqlite3_step(st) == SQLITE_DONE;
      sqlite3_finalize(st);
      if (!ok) {
        fprintf(stderr, "raw store: %s\n", sqlite3_errmsg(db));
        state.SkipWithError("raw store failed");
        sqlite3_close(db);
        return;
      }
    }
  }
  rate.Done(state, static_cast<int64_t>(state.iterations()) * kStoreRows);
  sqlite3_close(db);
}

// Empties the table first, so the module case and the raw case can both call it and find the same
// 1,001,000 rows.
bool FillSqlite(benchmark::State& state) {
  sqlite3* db = OpenSqlite("mcdb.db");
  // The delete commits by itself, and the inserts after begin then share one transaction until the
  // commit below.
  sqlite3_exec(db, "delete from nw_usedIPInfo; begin", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "insert into nw_usedIPInfo (rangeID, ip, netmask, portfdn, neID, ipConf, usage) "
                     "values (1, ?1, 0, ?2, ?3, 3, 1)",
                     -1, &st, nullptr);
  bool ok = true;
  // Once a step has failed, ok stays false and the short circuit skips the remaining steps. The
  // failure is reported once, after the connection has been closed.
  auto add = [&](int ip, const std::string& fdn, int ne) {
    sqlite3_bind_int64(st, 1, ip);
    sqlite3_bind_text(st, 2, fdn.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 3, ne);
    ok = ok && sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
  };
  // Row 12345 becomes address 12345 with "NE=123,PP=12345". FillPg forms the same names in SQL.
  for (int i = 0; i < kTableRows; ++i) add(i, "NE=" + std::to_string(i / 100) + ",PP=" + std::to_string(i), i / 100);
  // The factor 997 spreads the second holders over the table. The last one is 999 * 997 = 996,003,
  // still below 1,000,000, so each falls on an address that exists. NE 99999 is not used by the
  // rows above, whose ids end at 9999, so the names differ.
  for (int i = 0; i < kShared; ++i) add(i * 997, "NE=99999,PP=" + std::to_string(i), 99999);
  sqlite3_finalize(st);
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  if (!ok) state.SkipWithError("the conflict table cannot be filled");
  return ok;
}

void BM_Conflicts_Raw_Sqlite(benchmark::State& state) {
  // The order matters: Use makes the table that FillSqlite then writes to.
  if (!Use(state, g_bench.sqliteConf) || !FillSqlite(state)) return;
  sqlite3* db = OpenSqlite("mcdb.db");
  char sql[1024];
  // The statement serves as the format string, so any other percent sign in it would have to be
  // doubled.
  snprintf(sql, sizeof(sql), kConflictSql, "nw_usedIPInfo", "nw_usedIPInfo");
  int64_t rows = 0;
  tolva_bench::Rate rate("conflicts raw sqlite");
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      // Fetches the address and the port name of each row and keeps the compiler from dropping the
      // reads, so the driver has to deliver the data and not just step over it.
      benchmark::DoNotOptimize(sqlite3_column_int64(st, 2));
      benchmark::DoNotOptimize(sqlite3_column_text(st, 4));
      ++rows;
    }
    sqlite3_finalize(st);
  }
  rate.Done(state, rows);
  sqlite3_close(db);
}

// ---- raw libpq ------------------------------------------------------------------------

void BM_Store_Raw_Postgres(benchmark::State& state) {
  PGconn* c = g_bench.OpenPg(state);
  if (c == nullptr) return;
  tolva_bench::PgExec(c, "drop table if exists public.used_raw");
  tolva_bench::PgExec(c,
                      "create table public.used_raw (rangeID int, linkID bigint, ip bigint, netmask bigint, "
                      "portfdn varchar(1024), neID bigint, ipConf int, usage int, updatetime bigint)");
  const std::vector<CAllocIPInfo> recs = Records();
  tolva_bench::Rate rate("store raw postgresql");
  for (auto _ : state) {
    state.PauseTiming();
    tolva_bench::PgExec(c, "delete from public.used_raw");
    state.ResumeTiming();
    for (size_t first = 0; first < recs.size(); first += kBatch) {
      const size_t n = std::min(kBatch, recs.size() - first);
      // The statement and its values are built inside the timed part, as the batched insert needs
      // its text and parameters anew for each batch.
      std::string sql = "insert into public.used_raw values ";
      std::vector<std::string> vals;
      vals.reserve(n * 9);
      for (size_t i = first; i < first + n; ++i) {
        const CAllocIPInfo& r = recs[i];
        // The number of values so far gives the next parameter number: the first row uses $1 to
        // $9, and for the second b is 9, so it uses $10 to $18.
        const size_t b = vals.size();
        sql += (i > first ? "," : "") + std::string("($") + std::to_string(b + 1);
        for (int k = 2; k <= 9; ++k) sql += ",$" + std::to_string(b + static_cast<size_t>(k));
        sql += ")";
        for (const std::string& v :
             {std::to_string(r.m_iRangeID), std::to_string(r.m_dwLinkID), std::to_string(r.m_dwIP),
              std::to_string(r.m_dwNetmask), r.m_strResFDN, std::to_string(static_cast<int32_t>(r.m_dwDevID)),
              std::to_string(r.m_iIPConf), std::to_string(r.m_iUsage), std::to_string(r.m_lUpdateTime)})
          vals.push_back(v);
      }
      // The pointers are collected after vals is complete. Taken earlier, they could dangle if the
      // vector grew and moved its strings.
      std::vector<const char*> p;
      for (const std::string& v : vals) p.push_back(v.c_str());
      // Without given types the server derives them from the target columns, so numbers can be
      // sent as text. Null lengths are allowed because the parameters are in text format.
      PGresult* res = PQexecParams(c, sql.c_str(), static_cast<int>(p.size()), nullptr, p.data(), nullptr, nullptr, 0);
      // The status has to be read before PQclear frees the result. The error message comes from
      // the connection and stays readable afterwards.
      const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
      PQclear(res);
      if (!ok) {
        fprintf(stderr, "raw store: %s\n", PQerrorMessage(c));
        state.SkipWithError("raw store failed");
        PQfinish(c);
        return;
      }
    }
  }
  rate.Done(state, static_cast<int64_t>(state.iterations()) * kStoreRows);
  PQfinish(c);
}

bool FillPg(benchmark::State& state) {
  PGconn* c = g_bench.OpenPg(state);
  if (c == nullptr) return false;
  tolva_bench::PgExec(c, "delete from mcdb.nw_usedipinfo");
  tolva_bench::PgExec(c,
                      "insert into mcdb.nw_usedipinfo (rangeID, ip, netmask, portfdn, neID, ipConf, usage) "
                      "select 1, g, 0, 'NE=' || (g / 100) || ',PP=' || g, g / 100, 3, 1 from generate_series(0, " +
                          std::to_string(kTableRows - 1) + ") g");
  // Adds the second holders at the same addresses as FillSqlite, multiples of 997 up to 996,003.
  tolva_bench::PgExec(c,
                      "insert into mcdb.nw_usedipinfo (rangeID, ip, netmask, portfdn, neID, ipConf, usage) "
                      "select 1, g * 997, 0, 'NE=99999,PP=' || g, 99999, 3, 1 from generate_series(0, " +
                          std::to_string(kShared - 1) + ") g");
  tolva_bench::PgExec(c, "analyze mcdb.nw_usedipinfo");
  PQfinish(c);
  return true;
}

void BM_Conflicts_Raw_Postgres(benchmark::State& state) {
  if (!Use(state, g_bench.pgConf) || !FillPg(state)) return;
  PGconn* c = g_bench.OpenPg(state);
  if (c == nullptr) return;
  char sql[1024];
  snprintf(sql, sizeof(sql), kConflictSql, "mcdb.nw_usedipinfo", "mcdb.nw_usedipinfo");
  int64_t rows = 0;
  tolva_bench::Rate rate("conflicts raw postgresql");
  for (auto _ : state) {
    PGresult* r = PQexecParams(c, sql, 0, nullptr, nullptr, nullptr, nullptr, 0);
    const int n = PQntuples(r);
    // libpq already holds the whole result in memory, so PQgetvalue just returns a pointer into
    // it. The transfer itself was paid for in PQexecParams.
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(PQgetvalue(r, i, 4));
    rows += n;
    PQclear(r);
  }
  rate.Done(state, rows);
  PQfinish(c);
}

void BM_Store_Module_Sqlite(benchmark::State& s) { Store(s, g_bench.sqliteConf, "store module sqlite"); }
void BM_Store_Module_Postgres(benchmark::State& s) { Store(s, g_bench.pgConf, "store module postgresql"); }
void BM_Conflicts_Module_Sqlite(benchmark::State& s) {
  Conflicts(s, g_bench.sqliteConf, false, "conflicts module sqlite");
}
void BM_Conflicts_Module_Postgres(benchmark::State& s) {
  Conflicts(s, g_bench.pgConf, true, "conflicts module postgresql");
}

// The iteration count is fixed, so the library does not repeat these long cases until it has
// enough time measured.
BENCHMARK(BM_Store_Raw_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Store_Module_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Conflicts_Raw_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Conflicts_Module_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Store_Raw_Postgres)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Store_Module_Postgres)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Conflicts_Raw_Postgres)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Conflicts_Module_Postgres)->Unit(benchmark::kMillisecond)->Iterations(3);

void PrintRatios() {
  printf("\nmodule / raw (items per second):\n");
  for (const char* what : {"store", "conflicts"}) {
    for (const char* server : {"sqlite", "postgresql"}) {
      const std::string m = std::string(what) + " module " + server, r = std::string(what) + " raw " + server;
      if (tolva_bench::Rates().count(m) == 0 || tolva_bench::Rates().count(r) == 0) continue;
      // Above 1 the module handles more items per second than the driver; 0.50 means half as many.
      printf("  %-9s %-10s module %12.0f/s  raw %12.0f/s  ratio %.2f\n", what, server, tolva_bench::Rates()[m],
             tolva_bench::Rates()[r], tolva_bench::Rates()[m] / tolva_bench::Rates()[r]);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  ZetoHostLogSetLevel(ZETO_HLOG_ERROR);
  return tolva_bench::RunBenchmarks(argc, argv, Setup, PrintRatios, Teardown);
}
