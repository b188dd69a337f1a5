// The foreign-NE table's cycle per second: 10000 records inserted, then 5000
// ids selected and the same 5000 deleted through the id guards (an id table
// for lists of 100 or more), against the raw driver doing the same rows with
// one batched insert and bound-list statements.
//
//   build/bench/bench_outlander_table                   SQLite only
//   TOLVA_TEST_PG_CONNINFO="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/bench_outlander_table
//
// Items are rows inserted; after the run the module / raw ratios are printed.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ThirdNeDBAccess.h"
#include "ZetoHostLog.h"
#include "udao.h"

namespace {

constexpr int kRows = 10000;
constexpr int kPicked = 5000;

tolva_bench::BenchDatabases g_bench;

std::list<ThirdNeDevInfo> Records() {
  std::list<ThirdNeDevInfo> l;
  for (int i = 0; i < kRows; ++i) {
    ThirdNeDevInfo d;
    d.iDevID = i + 1;
    d.iDevType = 256;
    d.strDevIPAddress =
        "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
    d.strDevName = "ne-" + std::to_string(i + 1);
    l.push_back(d);
  }
  return l;
}
std::vector<int> Picked() {
  std::vector<int> ids;
  for (int i = 0; i < kPicked; ++i) ids.push_back(2 * i + 1);
  return ids;
}

bool Setup() { return g_bench.Create("bench_outlander", "tolva_olbench_", ""); }

void Teardown() { g_bench.Drop(); }

void Done(benchmark::State& state, const char* name, std::chrono::steady_clock::duration busy) {
  const double secs = std::chrono::duration<double>(busy).count();
  const int64_t items = static_cast<int64_t>(state.iterations()) * kRows;
  tolva_bench::Done(state, name, secs, items);
}

// ---- the module --------------------------------------------------------------------

void Module(benchmark::State& state, const std::string& conf, const char* name) {
  if (conf.empty()) {
    state.SkipWithError("TOLVA_TEST_PG_CONNINFO is not set");
    return;
  }
  if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0 || CThirdNeDBAccess::CreateTable() != 0) {
    state.SkipWithError("cannot prepare the table");
    return;
  }
  const std::list<ThirdNeDevInfo> rows = Records();
  const std::vector<int> picked = Picked();
  const std::list<int> pickedList(picked.begin(), picked.end());
  std::chrono::steady_clock::duration busy{};
  for (auto _ : state) {
    {
      dao::CSqlSession s("MCDB");
      dao::CExecResult r;
      s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_DELETE, "delete from MCDB..tbl_ThirdNeDev", dao::no_param, r);
    }
    auto start = std::chrono::steady_clock::now();
    std::list<ThirdNeDevInfo> got;
    if (CThirdNeDBAccess::InsertDevToDB(rows) != 0 || CThirdNeDBAccess::SelectNEInstFromDB(picked, got) != 0 ||
        got.size() != static_cast<size_t>(kPicked) || CThirdNeDBAccess::DeleteDevFromDB(pickedList) != 0) {
      state.SkipWithError("a table operation failed");
      return;
    }
    busy += std::chrono::steady_clock::now() - start;
  }
  Done(state, name, busy);
}

void BM_Module_Sqlite(benchmark::State& state) { Module(state, g_bench.sqliteConf, "module sqlite"); }
void BM_Module_Postgres(benchmark::State& state) { Module(state, g_bench.pgConf, "module postgresql"); }

// ---- raw sqlite3 -------------------------------------------------------------------

void BM_Raw_Sqlite(benchmark::State& state) {
  sqlite3* db = nullptr;
  mkdir((g_bench.dir + "/raw").c_str(), 0755);
  sqlite3_open((g_bench.dir + "/raw/raw.db").c_str(), &db);
  sqlite3_exec(db, "pragma journal_mode=wal; pragma synchronous=normal", nullptr, nullptr, nullptr);
  sqlite3_exec(db,
               "create table if not exists t (DevID int not null primary key, DevType int not null, "
               "DevIPAddress varchar(64) not null, DevName varchar(256) not null)",
               nullptr, nullptr, nullptr);
  const std::list<ThirdNeDevInfo> rows = Records();
  const std::vector<int> picked = Picked();
  std::string in = "(";
  for (int i = 0; i < kPicked; ++i) in += i ? ",?" : "?";
  in += ")";
  sqlite3_stmt *ins = nullptr, *sel = nullptr, *del = nullptr;
  sqlite3_prepare_v2(db, "insert into t values (?1, ?2, ?3, ?4)", -1, &ins, nullptr);
  sqlite3_prepare_v2(db, ("select DevID, DevType, DevIPAddress, DevName from t where DevID in " + in).c_str(), -1, &sel,
                     nullptr);
  sqlite3_prepare_v2(db, ("delete from t where DevID in " + in).c_str(), -1, &del, nullptr);
  if (ins == nullptr || sel == nullptr || del == nullptr) {
    state.SkipWithError(sqlite3_errmsg(db));
    sqlite3_close(db);
    return;
  }
  std::chrono::steady_clock::duration busy{};
  for (auto _ : state) {
    sqlite3_exec(db, "delete from t", nullptr, nullptr, nullptr);
    auto start = std::chrono::steady_clock::now();
    sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
    for (const ThirdNeDevInfo& d : rows) {
      sqlite3_bind_int(ins, 1, d.iDevID);
      sqlite3_bind_int(ins, 2, d.iDevType);
      sqlite3_bind_text(ins, 3, d.strDevIPAddress.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 4, d.strDevName.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    for (int i = 0; i < kPicked; ++i) sqlite3_bind_int(sel, i + 1, picked[i]);
    int n = 0;
    while (sqlite3_step(sel) == SQLITE_ROW) {
      ThirdNeDevInfo d;
      d.iDevID = sqlite3_column_int(sel, 0);
      d.strDevIPAddress = reinterpret_cast<const char*>(sqlite3_column_text(sel, 2));
      ++n;
    }
    sqlite3_reset(sel);
    for (int i = 0; i < kPicked; ++i) sqlite3_bind_int(del, i + 1, picked[i]);
    sqlite3_step(del);
    sqlite3_reset(del);
    busy += std::chrono::steady_clock::now() - start;
    if (n != kPicked) {
      state.SkipWithError("raw select found other rows");
      break;
    }
  }
  Done(state, "raw sqlite", busy);
  sqlite3_finalize(ins);
  sqlite3_finalize(sel);
  sqlite3_finalize(del);
  sqlite3_close(db);
}

// ---- raw libpq ---------------------------------------------------------------------

std::string PgArray(const std::vector<std::string>& items) {
  std::string a = "{";
  for (size_t i = 0; i < items.size(); ++i) a += (i ? ",\"" : "\"") + items[i] + "\"";
  return a + "}";
}

void BM_Raw_Postgres(benchmark::State& state) {
  PGconn* c = g_bench.OpenPg(state);
  if (c == nullptr) return;
  tolva_bench::PgExec(c,
                      "create table if not exists public.t_raw (DevID int not null primary key, DevType int not null, "
                      "DevIPAddress varchar(64) not null, DevName varchar(256) not null)");
  std::vector<std::string> ids, types, ips, names, picked;
  for (const ThirdNeDevInfo& d : Records()) {
    ids.push_back(std::to_string(d.iDevID));
    types.push_back(std::to_string(d.iDevType));
    ips.push_back(d.strDevIPAddress);
    names.push_back(d.strDevName);
  }
  for (int id : Picked()) picked.push_back(std::to_string(id));
  const std::string aIds = PgArray(ids), aTypes = PgArray(types), aIps = PgArray(ips), aNames = PgArray(names),
                    aPicked = PgArray(picked);
  std::chrono::steady_clock::duration busy{};
  for (auto _ : state) {
    tolva_bench::PgExec(c, "delete from public.t_raw");
    auto start = std::chrono::steady_clock::now();
    const char* insVals[] = {aIds.c_str(), aTypes.c_str(), aIps.c_str(), aNames.c_str()};
    PGresult* r = PQexecParams(c,
                               "insert into public.t_raw select * from unnest($1::int[], $2::int[], $3::text[], "
                               "$4::text[])",
                               4, nullptr, insVals, nullptr, nullptr, 0);
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    const char* pickVals[] = {aPicked.c_str()};
    r = PQexecParams(c, "select DevID, DevType, DevIPAddress, DevName from public.t_raw where DevID = any($1::int[])",
                     1, nullptr, pickVals, nullptr, nullptr, 0);
    ok = ok && PQntuples(r) == kPicked;
    for (int i = 0; i < PQntuples(r); ++i) {
      ThirdNeDevInfo d;
      d.iDevID = atoi(PQgetvalue(r, i, 0));
      d.strDevIPAddress = PQgetvalue(r, i, 2);
    }
    PQclear(r);
    r = PQexecParams(c, "delete from public.t_raw where DevID = any($1::int[])", 1, nullptr, pickVals, nullptr, nullptr,
                     0);
    ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    busy += std::chrono::steady_clock::now() - start;
    if (!ok) {
      state.SkipWithError(PQerrorMessage(c));
      break;
    }
  }
  Done(state, "raw postgresql", busy);
  PQfinish(c);
}

BENCHMARK(BM_Raw_Sqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Module_Sqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Raw_Postgres)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Module_Postgres)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void PrintRatios() {
  printf("\nmodule / raw (rows inserted per second, each with 5000 selected and deleted):\n");
  for (const char* server : {"sqlite", "postgresql"}) {
    std::string m = std::string("module ") + server, r = std::string("raw ") + server;
    if (tolva_bench::Rates().count(m) == 0 || tolva_bench::Rates().count(r) == 0) continue;
    printf("  %-10s module %10.0f/s  raw %10.0f/s  ratio %.2f\n", server, tolva_bench::Rates()[m],
           tolva_bench::Rates()[r], tolva_bench::Rates()[m] / tolva_bench::Rates()[r]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ZetoHostLogSetLevel(ZETO_HLOG_ERROR);
  return tolva_bench::RunBenchmarks(argc, argv, Setup, PrintRatios, Teardown);
}
