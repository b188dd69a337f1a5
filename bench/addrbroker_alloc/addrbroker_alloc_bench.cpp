// The local allocator of the IP allocation module in a /8 range that holds
// 1,000,000 used addresses, dense from the range start, with the cursor
// reset to the start before every allocation: the next free LSR ID
// (AllocLSRID) and the next free /30 block (AllocLinkIP), against a
// hand-written indexed gap query finding the same address plus the same
// insert, run by the driver, in the same run.
//
//   build/bench/bench_addrbroker_alloc     SQLite; PostgreSQL too when
//   TOLVA_TEST_PG_CONNINFO="host=127.0.0.1 port=5432 user=postgres dbname=postgres"
//
// After the run the module / raw ratios (time per allocation) are printed.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "CEmfCommDBEngine.h"
#include "CIpPoolMgr.h"
#include "DaoSession.h"
#include "IpAllocRecords.h"
#include "SysConfReader.h"
#include "ZetoHostLog.h"

namespace {

// Prepare marks offsets 0 to 999,999 as used, so the first free address is kStart + 1,000,000 =
// 0x0A0F4240, that is 10.15.66.64. The number is a multiple of 4, so a /30 block starts exactly
// there and no half-used block lies before it. Changing it to another remainder would break the
// expected results of the link cases.
constexpr int64_t kUsed = 1000000;
constexpr int64_t kStart = 0x0A000000;  // 10.0.0.0
constexpr int64_t kEnd = 0x0AFFFFFF;
// Both ranges span the same addresses and are told apart by rangeID alone, so each gets its own
// million used rows. The SQL in ResetCursors, LsrGap, LinkGap and UsedRows spells these ids as
// literal 1 and 2 and must change with them.
constexpr int kLsrRange = 1, kLinkRange = 2;

tolva_bench::BenchDatabases g_bench;

bool Setup() { return g_bench.Create("bench_addrbroker_alloc", "tolva_bench_aba_", "MCDB"); }
void Teardown() { g_bench.Drop(); }

// Tables are written as MCDB..table here because the text goes through the dao session. The raw
// PostgreSQL code writes mcdb.table and the raw SQLite connection the bare table name.
void Exec(const std::string& sql) {
  dao::CSqlSession s("MCDB");
  dao::CExecResult r;
  s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
}

sqlite3* OpenSqlite() {
  // sqlite3_open creates a missing file but not a missing directory. An already existing directory
  // makes mkdir fail harmlessly, so its result is not looked at.
  mkdir((g_bench.dir + "/db").c_str(), 0755);
  sqlite3* db = nullptr;
  sqlite3_open((g_bench.dir + "/db/mcdb.db").c_str(), &db);
  // The dao sessions work on the same database file. With the timeout, a statement that meets
  // their lock waits up to 30 seconds instead of failing at once with SQLITE_BUSY.
  sqlite3_busy_timeout(db, 30000);
  // The WAL mode is kept in the database file, but synchronous belongs to the connection and has
  // to be set again after each open.
  sqlite3_exec(db, "pragma journal_mode=wal; pragma synchronous=normal", nullptr, nullptr, nullptr);
  return db;
}

// The tables with both ranges and their used addresses, once per back end.
void PutRootNE(uint32_t ne);

// The deployment is loaded on every call, even when the tables are already filled, since the cases
// switch between the two back ends. The slow fill happens once for each of them. On false the
// caller must return without entering its timing loop.
bool Prepare(benchmark::State& state, bool pg) {
  const std::string& conf = pg ? g_bench.pgConf : g_bench.sqliteConf;
  if (!tolva_bench::LoadDeployment(state, conf)) return false;
  // Indexed by pg, 0 for SQLite and 1 for PostgreSQL. An entry is set at the very end, so after a
  // failed attempt the next case starts the fill again.
  static bool filled[2] = {false, false};
  if (filled[pg]) return true;
  dao::CSqlSession s("MCDB");
  if (!s.ExecAnySql("CIpAllocDBAccessMgrDAO::CreateTables__ExecSql", dao::no_param).IsOK()) {
    state.SkipWithError("the tables cannot be made");
    return false;
  }
  // The NEs allocated for are in the root subnet of the topology.
  if (CEmfCommDBEngine::Instance(CEmfCommDBEngine::GetModuleName())->CreateTables() != 0) {
    state.SkipWithError("the topology tables cannot be made");
    return false;
  }
  Exec("delete from MCDB..tbl_TopoNode");
  // NE 1 and NE 2 are the two ends of the link that ModuleLink asks for. ModuleLsr puts its own
  // nodes, one a round.
  PutRootNE(1);
  PutRootNE(2);
  // Emptying the three tables first lets a fill that stopped half way be repeated without doubled
  // rows.
  Exec("delete from MCDB..nw_IPRangeInfo");
  Exec("delete from MCDB..nw_usedIPInfo");
  Exec("delete from MCDB..nw_MaxAllocIP");
  if (pg) {
    PGconn* c = g_bench.OpenPg(state);
    if (c == nullptr) return false;
    tolva_bench::PgExec(
        c,
        "insert into mcdb.nw_iprangeinfo (rangeid, iprangename, startip, endip, isautoalloc, strsubnet) "
        "values (1, 'lsr', " +
            std::to_string(kStart) + ", " + std::to_string(kEnd) + ", 2, 'S102;'), (2, 'link', " +
            std::to_string(kStart) + ", " + std::to_string(kEnd) + ", 1, 'S102;')");
    // The server makes the rows itself. generate_series includes both bounds, so 0 to kUsed - 1
    // gives exactly 1,000,000 addresses per range. The portfdn 'fill' is the mark by which
    // DropAllocated spares them.
    for (int r : {kLsrRange, kLinkRange})
      tolva_bench::PgExec(c, "insert into mcdb.nw_usedipinfo (rangeID, ip, portfdn, neID, ipConf, usage) select " +
                                 std::to_string(r) + ", " + std::to_string(kStart) + " + g, 'fill', -1, 2, " +
                                 std::to_string(r == kLsrRange ? 2 : 1) + " from generate_series(0, " +
                                 std::to_string(kUsed - 1) + ") g");
    // Fresh statistics let the planner judge the gap query by the real table size, rather than by
    // what it knew before the bulk insert.
    tolva_bench::PgExec(c, "analyze mcdb.nw_usedipinfo");
    PQfinish(c);
  } else {
    sqlite3* db = OpenSqlite();
    const std::string ranges =
        "insert into nw_IPRangeInfo (rangeID, ipRangeName, startIP, endIP, IsAutoAlloc, strSubNet) values "
        "(1, 'lsr', " +
        std::to_string(kStart) + ", " + std::to_string(kEnd) + ", 2, 'S102;'), (2, 'link', " + std::to_string(kStart) +
        ", " + std::to_string(kEnd) + ", 1, 'S102;')";
    sqlite3_exec(db, ranges.c_str(), nullptr, nullptr, nullptr);
    // One transaction holds all 2,000,000 inserts. Without it each step would commit on its own
    // and the fill would take far longer.
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        db, "insert into nw_usedIPInfo (rangeID, ip, portfdn, neID, ipConf, usage) values (?1, ?2, 'fill', -1, 2, ?3)",
        -1, &st, nullptr);
    for (int r : {kLsrRange, kLinkRange})
      for (int64_t i = 0; i < kUsed; ++i) {
        sqlite3_bind_int(st, 1, r);
        sqlite3_bind_int64(st, 2, kStart + i);
        sqlite3_bind_int(st, 3, r == kLsrRange ? 2 : 1);
        sqlite3_step(st);
        // A statement that has been stepped must be reset before it can be bound again. The
        // bindings survive the reset, but the three of them are replaced in the next turn anyway.
        sqlite3_reset(st);
      }
    // The statement has to go before sqlite3_close, which refuses to close a connection that still
    // has prepared statements.
    sqlite3_finalize(st);
    sqlite3_exec(db, "commit; analyze", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  filled[pg] = true;
  return true;
}

// The FDN has the form "NE=5000001", and ModuleLsr builds the same text for its request, so the
// two must be kept alike.
void PutRootNE(uint32_t ne) {
  NodeStruct n;
  n.strParentSubmapID = COMMDB_ROOT_SUBMAP;
  n.uiDevID = ne;
  n.strFDN = "NE=" + std::to_string(ne);
  n.mapProperty["Origin"] = "1";
  CEmfCommDBEngine::Instance(CEmfCommDBEngine::GetModuleName())->PutNode(n);
}

// Delete and insert leave exactly one cursor row per range, whatever the last allocation wrote.
// The value 1 lies far below kStart, so the cursor gives no hint of where the used run ends, and
// finding that end is the work being timed.
void ResetCursors() {
  Exec("delete from MCDB..nw_MaxAllocIP");
  Exec("insert into MCDB..nw_MaxAllocIP (rangeID, maxAllocIP) values (1, 1)");
  Exec("insert into MCDB..nw_MaxAllocIP (rangeID, maxAllocIP) values (2, 1)");
}

// Removes what the last round stored: the raw cases write 'raw' as portfdn and the module cases
// ask with port or NE names. If these rows stayed, the next round would find kStart + kUsed taken
// and fail its check.
void DropAllocated() { Exec("delete from MCDB..nw_usedIPInfo where portfdn <> 'fill'"); }

// Runs `round` once an iteration after the untimed `prepare` and reports the
// iterations over the seconds of the rounds under `name`; a round that fails
// (it has said why) ends the run without a report.
void TimedRounds(benchmark::State& state, const char* name, const std::function<void()>& prepare,
                 const std::function<bool()>& round) {
  double spent = 0;  // seconds of the timed parts
  for (auto _ : state) {
    // Pausing keeps the preparation out of the library's own figures, while the separate steady
    // clock below gives the seconds for the reported rate.
    state.PauseTiming();
    prepare();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    if (!round()) return;
    spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  // A round makes one allocation, so the iteration count is the number of allocations. A failed
  // round returns before this point and leaves no rate under the name.
  tolva_bench::Done(state, name, spent, static_cast<int64_t>(state.iterations()));
}

// ---- through the module --------------------------------------------------------

void ModuleLsr(benchmark::State& state, bool pg, const char* name) {
  if (!Prepare(state, pg)) return;
  // Both lambdas capture this by reference: the preparation raises it and the round reads it. The
  // first round thus asks for NE 5000001, and no two rounds of a run ask for the same NE.
  uint32_t ne = 5000000;
  TimedRounds(
      state, name,
      [&] {
        ResetCursors();
        DropAllocated();
        PutRootNE(++ne);
      },
      [&] {
        std::vector<CPortIPInfo> req(1);
        req[0].m_dwNeID = ne;
        req[0].m_strFDN = "NE=" + std::to_string(ne);
        // The call has one result for the whole list and one error code per request, and both must
        // be 0. The address is compared too, so that a quick but different answer is not timed as
        // a success.
        if (CIpPoolMgr::Instance()->AllocLSRID(req) != 0 || req[0].m_iAllocErrCode != 0 ||
            req[0].m_dwIP != static_cast<uint32_t>(kStart + kUsed)) {
          state.SkipWithError("AllocLSRID did not give the first free address");
          return false;
        }
        return true;
      });
}

void ModuleLink(benchmark::State& state, bool pg, const char* name) {
  if (!Prepare(state, pg)) return;
  TimedRounds(
      state, name,
      [] {
        ResetCursors();
        DropAllocated();
      },
      [&] {
        std::vector<CLinkAllocIPInfo> pairs(1);
        pairs[0].m_oSrcPort.m_strFDN = "NE=1,PP=1";
        pairs[0].m_oSrcPort.m_dwNeID = 1;
        pairs[0].m_oDstPort.m_strFDN = "NE=2,PP=1";
        pairs[0].m_oDstPort.m_dwNeID = 2;
        // The source port is expected to get the first host address of the block. The block starts
        // at offset 1,000,000 with its network address, so the host is at 1,000,001, which is
        // 10.15.66.65.
        if (CIpPoolMgr::Instance()->AllocLinkIP(pairs) != 0 || pairs[0].m_oSrcPort.m_iAllocErrCode != 0 ||
            pairs[0].m_oSrcPort.m_dwIP != static_cast<uint32_t>(kStart + kUsed + 1)) {
          state.SkipWithError("AllocLinkIP did not give the first free block");
          return false;
        }
        return true;
      });
}

// ---- raw drivers -----------------------------------------------------------------

// The end of the used run from a position, then the address after it.
std::string LsrGap(const std::string& t) {
  // Picks the lowest used address whose successor is not used: here offset 999,999, giving
  // 1,000,000 after the + 1. It relies on kStart itself being used, as Prepare sees to, because a
  // gap before the first used row is not found.
  return "select min(u.ip) + 1 from " + t + " u where u.rangeID = 1 and u.ip >= " + std::to_string(kStart) +
         " and not exists (select 1 from " + t + " v where v.rangeID = 1 and v.ip = u.ip + 1)";
}
// Looks at whole /30 blocks through their host addresses, remainders 1 and 2. A used host
// qualifies when both hosts of the next block, at block start + 5 and + 6, are unused. Here the
// lowest such offset is 999,997: integer division gives 249,999, plus 1 is 250,000, times 4 plus 1
// is 1,000,001.
std::string LinkGap(const std::string& t) {
  return "select (min(u.ip) / 4 + 1) * 4 + 1 from " + t +
         " u where u.rangeID = 2 and u.ip >= " + std::to_string(kStart) +
         " and (u.ip % 4 = 1 or u.ip % 4 = 2) and not exists (select 1 from " + t +
         " v where v.rangeID = 2 and v.ip >= u.ip - u.ip % 4 + 5 and v.ip <= u.ip - u.ip % 4 + 6)";
}

// The rows of one allocation: the address (and the next for a link).
std::string UsedRows(bool link, int64_t ip) {
  // The callers' text already ends in "values (", so the first row comes without its opening
  // bracket. For a link at ip 5 the result is "2, 5, 'raw', 1, 2, 1), (2, 6, 'raw', 2, 2, 1)".
  return std::string(link ? "2, " : "1, ") + std::to_string(ip) + ", 'raw', 1, 2, 1)" +
         (link ? ", (2, " + std::to_string(ip + 1) + ", 'raw', 2, 2, 1)" : std::string());
}

// Whether the gap query found the address the module gives; said when not.
bool FoundFirstFree(benchmark::State& state, bool link, int64_t ip) {
  if (ip == kStart + kUsed + (link ? 1 : 0)) return true;
  state.SkipWithError("the gap query found another address");
  return false;
}

void RawSqlite(benchmark::State& state, bool link, const char* name) {
  if (!Prepare(state, false)) return;
  sqlite3* db = OpenSqlite();
  const std::string gap = link ? LinkGap("nw_usedIPInfo") : LsrGap("nw_usedIPInfo");
  TimedRounds(state, name, DropAllocated, [&] {
    // Takes the write lock before the query, so no other writer can use the found address before
    // the insert. A plain begin would have to turn a read lock into a write lock half way, which
    // can fail.
    sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, gap.c_str(), -1, &st, nullptr);
    int64_t ip = 0;
    // If no row qualifies, min gives a single null row, which reads as 0. FoundFirstFree then
    // rejects it.
    if (sqlite3_step(st) == SQLITE_ROW) ip = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    const std::string ins =
        "insert into nw_usedIPInfo (rangeID, ip, portfdn, neID, ipConf, usage) values (" + UsedRows(link, ip);
    sqlite3_exec(db, ins.c_str(), nullptr, nullptr, nullptr);
    // The next DropAllocated deletes through another connection, so the write lock has to be
    // released by the end of the round.
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    return FoundFirstFree(state, link, ip);
  });
  sqlite3_close(db);
}

void RawPg(benchmark::State& state, bool link, const char* name) {
  if (!Prepare(state, true)) return;
  PGconn* c = g_bench.OpenPg(state);
  if (c == nullptr) return;
  const std::string gap = link ? LinkGap("mcdb.nw_usedipinfo") : LsrGap("mcdb.nw_usedipinfo");
  TimedRounds(state, name, DropAllocated, [&] {
    tolva_bench::PgExec(c, "begin");
    PGresult* r = PQexec(c, gap.c_str());
    // An aggregate without group by returns one row even when nothing matches; its null reads as
    // an empty string and becomes 0. The value is converted before PQclear because the text
    // belongs to the result.
    const int64_t ip = PQntuples(r) == 1 ? std::atoll(PQgetvalue(r, 0, 0)) : 0;
    PQclear(r);
    tolva_bench::PgExec(
        c, "insert into mcdb.nw_usedipinfo (rangeID, ip, portfdn, neID, ipConf, usage) values (" + UsedRows(link, ip));
    tolva_bench::PgExec(c, "commit");
    return FoundFirstFree(state, link, ip);
  });
  PQfinish(c);
}

// The names have the form what, then raw or module, then server. PrintRatios puts the same strings
// together to find the rates, so a changed name drops its pair from the table.
void BM_Lsr_Raw_Sqlite(benchmark::State& s) { RawSqlite(s, false, "lsr raw sqlite"); }
void BM_Lsr_Module_Sqlite(benchmark::State& s) { ModuleLsr(s, false, "lsr module sqlite"); }
void BM_Link_Raw_Sqlite(benchmark::State& s) { RawSqlite(s, true, "link raw sqlite"); }
void BM_Link_Module_Sqlite(benchmark::State& s) { ModuleLink(s, false, "link module sqlite"); }
void BM_Lsr_Raw_Postgres(benchmark::State& s) { RawPg(s, false, "lsr raw postgresql"); }
void BM_Lsr_Module_Postgres(benchmark::State& s) { ModuleLsr(s, true, "lsr module postgresql"); }
void BM_Link_Raw_Postgres(benchmark::State& s) { RawPg(s, true, "link raw postgresql"); }
void BM_Link_Module_Postgres(benchmark::State& s) { ModuleLink(s, true, "link module postgresql"); }

BENCHMARK(BM_Lsr_Raw_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Lsr_Module_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Link_Raw_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Link_Module_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Lsr_Raw_Postgres)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Lsr_Module_Postgres)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Link_Raw_Postgres)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Link_Module_Postgres)->Unit(benchmark::kMillisecond)->Iterations(5);

void PrintRatios() {
  printf("\nmodule / raw (allocations per second):\n");
  for (const char* what : {"lsr", "link"}) {
    for (const char* server : {"sqlite", "postgresql"}) {
      const std::string m = std::string(what) + " module " + server, r = std::string(what) + " raw " + server;
      // Looking with count first matters, since operator[] would add an empty entry for a case
      // that has no rate, such as one that was skipped.
      if (tolva_bench::Rates().count(m) == 0 || tolva_bench::Rates().count(r) == 0) continue;
      // Rates are the inverse of times, so module rate / raw rate equals raw time / module time.
      // With 50/s against 100/s it prints 0.50: the module takes twice as long.
      printf("  %-5s %-10s module %10.1f/s  raw %10.1f/s  raw time / module time %.2f\n", what, server,
             tolva_bench::Rates()[m], tolva_bench::Rates()[r], tolva_bench::Rates()[m] / tolva_bench::Rates()[r]);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  ZetoHostLogSetLevel(ZETO_HLOG_ERROR);
  return tolva_bench::RunBenchmarks(argc, argv, Setup, PrintRatios, Teardown);
}
