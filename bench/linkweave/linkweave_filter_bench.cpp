// The fibre id filter behind the fibre window's all-ids command:
// TNFiberDBAccess::GetAllFiberIDByCondition over a "tFiber" table of 1M
// fibres (LW_FILTER_FIBERS changes the count), per query, next to the raw
// driver (sqlite3 / libpq) running the equivalent SELECT of the same ids in
// the same order, in the same run. Two filters: all fibres of one type by
// build time (the link-style push reads these), and a name substring sorted
// by name. The raw side must find as many ids as the filter (checked).
//
//   build/bench/bench_linkweave_filter               SQLite only
//   TOLVA_TEST_PG_CONNINFO="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/bench_linkweave_filter
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "DaoSession.h"
#include "FiberDBAccess.h"
#include "FiberQueryCond.h"
#include "LinkweaveBench.h"
#include "SysConfReader.h"

namespace {

int Fibers() { return lwbench::EnvCount("LW_FILTER_FIBERS", 1000000); }

tolva_bench::BenchDatabases g_bench;

// One filter and the raw SELECT that answers the same ids (the table name
// is put in per back end).
struct Query {
  const char* name;
  FiberFilterCondition cond;
  std::string where;
  std::string order;
};

std::vector<Query> Queries() {
  std::vector<Query> q(2);
  q[0].name = "type";
  q[0].cond.m_iFiberType = 313;
  q[0].where = "cType = 313";
  q[0].order = "cBuildtime asc";
  q[1].name = "name";
  q[1].cond.m_strName = "fiber-12";
  q[1].cond.m_iOrderBy = 2;
  q[1].where = "upper(cName) like upper('%fiber-12%') escape '\\'";
  q[1].order = "upper(cName) asc";
  return q;
}

bool Fill(const std::string& conf) {
  if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0) return false;
  if (TNFiberDBAccess::EnsureTables() != 0) return false;
  lwbench::Empty("tFiber");
  // One fibre in ten is a microwave link (313); build times repeat so that
  // the sort has ties.
  const std::string sql =
      "insert into InventoryDB..tFiber (cID, cEmsFiberID, cANE, cAONE, cAShelf, cASlot, cASubSlot, cAPort, cACliName, "
      "cZNE, cZONE, cZShelf, cZSlot, cZSubSlot, cZPort, cZCliName, cLevel, cType, cName, cUniqueID, cBuildtime, "
      "cANEName, cZNEName, cAFDN, cZFDN) "
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
      std::to_string(Fibers()) +
      ") select i, i, 3145728 + i % 10000, 0, 1, i % 30, -1, i, 'port-' || i, 3145728 + (i + 1) % 10000, 0, 1, "
      "i % 30, -1, i, 'port-' || i, 5, case when i % 10 = 0 then 313 else 310 end, 'fiber-' || i, 'uid-' || i, "
      "1600000000 + (i * 37) % 500000, 'NE-' || (i % 10000), 'NE-' || ((i + 1) % 10000), 'NE=' || i, "
      "'NE=' || (i + 1) from n";
  dao::CSqlSession s("InventoryDB");
  dao::CExecResult r;
  return s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_ANY, sql, dao::no_param, r).IsOK();
}

bool Setup() { return lwbench::CreateFilled(g_bench, "lwfilter", Fill); }

size_t g_filterCount[2][2];  // [back end][query]

void Filter(benchmark::State& state, const std::string& conf, int backend, int query, const char* label) {
  if (conf.empty() || ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0) {
    state.SkipWithError("back end not configured (TOLVA_TEST_PG_CONNINFO)");
    return;
  }
  const Query q = Queries()[static_cast<size_t>(query)];
  double secs = 0;
  int64_t queries = 0;
  for (auto _ : state) {
    std::vector<int> ids;
    auto t0 = std::chrono::steady_clock::now();
    if (TNFiberDBAccess::GetAllFiberIDByCondition(ids, q.cond) != 0) {
      state.SkipWithError("GetAllFiberIDByCondition failed");
      break;
    }
    secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++queries;
    g_filterCount[backend][query] = ids.size();
    state.counters["ids"] = static_cast<double>(ids.size());
  }
  tolva_bench::Done(state, label, secs, queries);
}

void Check(benchmark::State& state, int backend, int query, size_t found) {
  const size_t want = g_filterCount[backend][query];
  if (want != 0 && want != found) {
    char buf[96];
    snprintf(buf, sizeof(buf), "raw select found %zu ids, the filter %zu", found, want);
    state.SkipWithError(buf);
  }
  state.counters["ids"] = static_cast<double>(found);
}

// Times `select(ids)` once an iteration, then checks the ids of the last one
// against the filter's (back end, query) and reports the selects under
// `label`; a select that fails (it has said why) ends the loop.
void TimedSelects(benchmark::State& state, int backend, int query, const char* label,
                  const std::function<bool(std::vector<int>&)>& select) {
  double secs = 0;
  int64_t queries = 0;
  size_t found = 0;
  for (auto _ : state) {
    std::vector<int> ids;
    auto t0 = std::chrono::steady_clock::now();
    if (!select(ids)) break;
    secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++queries;
    found = ids.size();
  }
  Check(state, backend, query, found);
  tolva_bench::Done(state, label, secs, queries);
}

void RawSqlite(benchmark::State& state, int query, const char* label) {
  const Query q = Queries()[static_cast<size_t>(query)];
  sqlite3* db = nullptr;
  sqlite3_open_v2((g_bench.dir + "/db/inventorydb.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  const std::string sql = "select cID, 0 from tFiber where " + q.where + " order by " + q.order;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(db));
    sqlite3_close(db);
    return;
  }
  TimedSelects(state, 0, query, label, [&](std::vector<int>& ids) {
    while (sqlite3_step(st) == SQLITE_ROW) ids.push_back(sqlite3_column_int(st, 0));
    sqlite3_reset(st);
    return true;
  });
  sqlite3_finalize(st);
  sqlite3_close(db);
}

void RawPostgres(benchmark::State& state, int query, const char* label) {
  if (g_bench.pgConf.empty()) {
    state.SkipWithError("TOLVA_TEST_PG_CONNINFO is not set");
    return;
  }
  const Query q = Queries()[static_cast<size_t>(query)];
  PGconn* c = PQconnectdb(g_bench.PgBenchConnInfo().c_str());
  const std::string sql = "select cID, 0 from inventorydb.tFiber where " + q.where + " order by " + q.order;
  TimedSelects(state, 1, query, label, [&](std::vector<int>& ids) {
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      state.SkipWithError(PQresultErrorMessage(r));
      PQclear(r);
      return false;
    }
    const int n = PQntuples(r);
    ids.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) ids.push_back(atoi(PQgetvalue(r, i, 0)));
    PQclear(r);
    return true;
  });
  PQfinish(c);
}

void BM_Filter_Type_Sqlite(benchmark::State& s) { Filter(s, g_bench.sqliteConf, 0, 0, "filter type sqlite"); }
void BM_Raw_Type_Sqlite(benchmark::State& s) { RawSqlite(s, 0, "raw type sqlite"); }
void BM_Filter_Name_Sqlite(benchmark::State& s) { Filter(s, g_bench.sqliteConf, 0, 1, "filter name sqlite"); }
void BM_Raw_Name_Sqlite(benchmark::State& s) { RawSqlite(s, 1, "raw name sqlite"); }
void BM_Filter_Type_Postgres(benchmark::State& s) { Filter(s, g_bench.pgConf, 1, 0, "filter type postgresql"); }
void BM_Raw_Type_Postgres(benchmark::State& s) { RawPostgres(s, 0, "raw type postgresql"); }
void BM_Filter_Name_Postgres(benchmark::State& s) { Filter(s, g_bench.pgConf, 1, 1, "filter name postgresql"); }
void BM_Raw_Name_Postgres(benchmark::State& s) { RawPostgres(s, 1, "raw name postgresql"); }

BENCHMARK(BM_Filter_Type_Sqlite)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Raw_Type_Sqlite)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Filter_Name_Sqlite)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Raw_Name_Sqlite)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Filter_Type_Postgres)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Raw_Type_Postgres)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Filter_Name_Postgres)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Raw_Name_Postgres)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!Setup()) {
    g_bench.Drop();
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  for (const char* kind : {"sqlite", "postgresql"})
    for (const char* query : {"type", "name"}) {
      auto f = tolva_bench::Rates().find(std::string("filter ") + query + " " + kind),
           r = tolva_bench::Rates().find(std::string("raw ") + query + " " + kind);
      if (f != tolva_bench::Rates().end() && r != tolva_bench::Rates().end())
        printf("%s %s: filter %.1f ms/query, raw select %.1f ms/query, filter/raw time %.2f\n", kind, query,
               1000.0 / f->second, 1000.0 / r->second, r->second / f->second);
    }
  benchmark::Shutdown();
  g_bench.Drop();
  return 0;
}
