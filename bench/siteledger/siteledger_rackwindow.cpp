// The rack window over 100,000 racks: the first page (the index of every rack
// built, the window table made and the page read) and later pages of an open
// window, through command 0xb0013f to an inventory process over the
// transport, next to the raw index select and page statements through sqlite3
// and libpq in the same run.
//
//   build/bench/siteledger_rackwindow            SQLite only
//   TOLVA_TEST_PG_CONNINFO="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/siteledger_rackwindow
//
// Queries per second are printed, with the transport / raw ratios at the end.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "ModuleMgr.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoHostLog.h"
#include "asninv_slidewindow.h"
#include "udao.h"

namespace {

constexpr int kRacks = 100000;
constexpr int kPage = 100;

const char* const kRackJoin =
    "select t5.strSiteName as strSiteNm, t1.iRackId, t1.strRackName, strType, iHeight, iWidth, iDepth, "
    "strPowerType, iVoltage, iAccumulatorCount, iInnerAccumulator, iInnerPower, iInnerMDF, iInnerTransport, "
    "iShelfNumber, strParentSubMap, strMemo, strUserMarker from tbl_inventory_rack t1 left outer join "
    "tbl_relation_siterack t5 on t5.iRackId = t1.iRackId and t5.iResType = 1 left outer join "
    "tbl_inventory_rackUserMarker t2 on t1.iRackId = t2.iRackId and t2.iUserId = 1";

std::string IndexSql() {
  return std::string("select iRackId, strRackName from (") + kRackJoin + ") t3 where 1=1 order by iRackId";
}
std::string PageSql() {
  return std::string("select t3.* from (") + kRackJoin +
         ") t3, tbl_bench_page t4 where t3.iRackId = t4.iRackId order by t4.iRowNum";
}

struct Backend {
  std::string name, deploy, sqliteFile, pgConnInfo, skip;
  tolva_test::ChildProcess child;
  int handle = 0;
  bool running = false;
};

std::unique_ptr<tolva_test::TempDir> g_dir;
std::unique_ptr<tolva_test::NatsServer> g_nats;
std::map<std::string, std::unique_ptr<Backend>> g_backends;
std::map<std::string, double> g_rates;
bool g_envUp = false;

void Stop(Backend& b) {
  if (!b.running) return;
  b.child.Signal(SIGTERM);
  if (b.child.Wait(10000) < 0) b.child.Kill();
  b.running = false;
}

bool Exec(const std::string& sql) {
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st = s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
  if (!st.IsOK()) fprintf(stderr, "%s: %s\n", sql.c_str(), st.GetErrMsg().c_str());
  return st.IsOK();
}

// The racks, the tables and an inventory process on the backend's database.
bool Prepare(Backend& b) {
  if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(b.deploy) != 0) return false;
  if (ModuleMgr::Instance()->LoadModuleByName("siteledger", 0) == nullptr) return false;
  for (const char* t : {"drop view if exists view_phyRelation", "drop table if exists tbl_inventory_rack",
                        "drop table if exists tbl_inventory_rackUserMarker",
                        "drop table if exists tbl_relation_siterack", "drop table if exists tbl_bench_page"})
    if (!Exec(t)) return false;
  {
    dao::CSqlSession s;
    if (!s.ExecAnySql("SiteledgerTablesDAO::Create__ExecSql", dao::no_param).IsOK()) return false;
  }
  const std::string n = std::to_string(kRacks);
  const std::string fill =
      b.name == "postgresql"
          ? "insert into tbl_inventory_rack (iRackId, strRackName, strType, iHeight) select g, 'rack-' || g, 'T', g % "
            "300 "
            "from generate_series(1, " +
                n + ") g"
          : "with recursive n(g) as (select 1 union all select g + 1 from n where g < " + n +
                ") insert into tbl_inventory_rack (iRackId, strRackName, strType, iHeight) select g, 'rack-' || g, "
                "'T', g % 300 from n";
  if (!Exec(fill)) return false;
  if (!Exec("create table tbl_bench_page (iRackId int, strRackName varchar(128), iRowNum int)")) return false;
  return true;
}

bool Start(Backend& b) {
  if (b.running) return true;
  for (auto& kv : g_backends) Stop(*kv.second);  // one inventory process at a time
  const std::string ready = g_dir->File(b.name + ".ready");
  std::remove(ready.c_str());
  if (!b.child.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "svc3023", "svctestboot"},
                     {"APP_CONF_FILE=" + b.deploy, "APP_ROOT=" + g_dir->Path(), "SVCBOOT_PROC=3023",
                      "SVCBOOT_MODULES=invcore,siteledger", "SVCBOOT_TMS=1:2,243:1", "SVCBOOT_READY=" + ready,
                      "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                     g_dir->File(b.name + ".log")))
    return false;
  for (int i = 0; i < 800 && !tolva_test::FileExists(ready); ++i) {
    if (!b.child.Running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (!tolva_test::FileExists(ready)) return false;
  b.handle = std::atoi(tolva_test::ReadFile(ready).c_str());
  b.running = true;
  return true;
}

bool EnvUp() {
  if (g_envUp) return true;
  ZetoHostLogSetLevel(ZETO_HLOG_WARN);
  g_dir = std::make_unique<tolva_test::TempDir>();
  g_nats = std::make_unique<tolva_test::NatsServer>(g_dir->Path());
  if (!g_nats->Start()) return false;
  for (const char* name : {"sqlite", "postgresql"}) {
    auto b = std::make_unique<Backend>();
    b->name = name;
    b->deploy = g_dir->File(std::string(name) + ".json");
    b->skip = tolva_test::WriteDbDeployFile(b->deploy, name, g_dir->Path() + "/db-" + name,
                                            "\"nats\": { \"url\": \"" + g_nats->Url() + "\" }");
    if (b->skip.empty()) {
      b->sqliteFile = g_dir->Path() + "/db-" + name + "/tolva.db";
      if (b->name == "postgresql") b->pgConnInfo = tolva_test::DbBackend::Get("postgresql", "tolva").ConnInfo();
      if (!Prepare(*b)) b->skip = "setting up the racks failed";
    }
    g_backends[name] = std::move(b);
  }
  if (!InitProcessEnv(3312, nullptr, false, 0, nullptr, true)) return false;
  g_envUp = true;
  return true;
}

bool Query(Backend& b, bool init, int start, long long& rows) {
  asninv_slidewindow::AsnDmfSlideTableQueryReq q;
  q.iSessionID = 1;
  q.iWindowPhysicalID = 1;
  q.pQueryCommon->bInit = init;
  q.pQueryCommon->iStartRow = start;
  q.pQueryCommon->iBufferSize = kPage;
  std::string enc;
  if (!AsnEncode(q, enc)) return false;
  CmdMSG* m = ZetoMakeCmdMsg(enc.data(), enc.size());
  m->m_ulCmdCode = 11534655;
  m->m_usDstProcId = 3023;
  m->m_usDstHandle = static_cast<uint16_t>(b.handle);
  m->m_ucDstTmId = 1;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  CmdMSG* answer = nullptr;
  if (!ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, 120) || answer == nullptr) return false;
  asninv_slidewindow::AsnDmfSlideTableQueryResp r;
  bool ok = AsnDecode(r, reinterpret_cast<const char*>(answer->Body()), static_cast<long>(answer->BodyLen())) != 0 &&
            r.pResult->iResult.Value() == 0;
  delete answer;
  rows += static_cast<long long>(r.pResultSet->lstRowObjectList.Count());
  return ok && r.pResultSet->lstRowObjectList.Count() == kPage;
}

void Report(benchmark::State& state, const std::string& key, std::chrono::steady_clock::time_point start) {
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double qps = secs > 0 ? static_cast<double>(state.iterations()) / secs : 0;
  state.counters["queries/s"] = qps;
  g_rates[key] = qps;
}

void Transport(benchmark::State& state, const char* backend, bool first) {
  if (!EnvUp()) return state.SkipWithError("environment not up");
  Backend& b = *g_backends[backend];
  if (!b.skip.empty()) return state.SkipWithError(b.skip.c_str());
  if (!Start(b)) return state.SkipWithError("inventory process did not start");
  long long rows = 0;
  if (!first && !Query(b, true, 1, rows)) return state.SkipWithError("first page failed");
  int page = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const int at = first ? 1 : 1 + (++page % (kRacks / kPage - 1)) * kPage;
    if (!Query(b, first, at, rows)) return state.SkipWithError("query failed");
  }
  Report(state, std::string(backend) + (first ? " first" : " later") + " transport", start);
}

// The raw statements of one query: the index (first page only), then the
// page table emptied and filled and the page select.
void RawSqlite(benchmark::State& state, bool first) {
  if (!EnvUp()) return state.SkipWithError("environment not up");
  Backend& b = *g_backends["sqlite"];
  if (!b.skip.empty()) return state.SkipWithError(b.skip.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open(b.sqliteFile.c_str(), &db) != SQLITE_OK) return state.SkipWithError("sqlite3_open failed");
  sqlite3_busy_timeout(db, 30000);
  sqlite3_stmt *index = nullptr, *page = nullptr, *ins = nullptr;
  sqlite3_prepare_v2(db, IndexSql().c_str(), -1, &index, nullptr);
  sqlite3_prepare_v2(db, PageSql().c_str(), -1, &page, nullptr);
  sqlite3_prepare_v2(db, "insert into tbl_bench_page values (?, ?, ?)", -1, &ins, nullptr);
  std::vector<std::pair<int, std::string>> keys;
  int n = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (first || keys.empty()) {
      keys.clear();
      sqlite3_reset(index);
      while (sqlite3_step(index) == SQLITE_ROW)
        keys.emplace_back(sqlite3_column_int(index, 0), reinterpret_cast<const char*>(sqlite3_column_text(index, 1)));
    }
    const size_t at = first ? 0 : static_cast<size_t>((++n % (kRacks / kPage - 1)) * kPage);
    sqlite3_exec(db, "begin; delete from tbl_bench_page", nullptr, nullptr, nullptr);
    for (size_t i = at; i < at + kPage && i < keys.size(); ++i) {
      sqlite3_reset(ins);
      sqlite3_bind_int(ins, 1, keys[i].first);
      sqlite3_bind_text(ins, 2, keys[i].second.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(ins, 3, static_cast<int>(i + 1));
      sqlite3_step(ins);
    }
    sqlite3_reset(page);
    int rows = 0;
    while (sqlite3_step(page) == SQLITE_ROW) ++rows;
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    if (rows != kPage) return state.SkipWithError("raw page incomplete");
  }
  sqlite3_finalize(index);
  sqlite3_finalize(page);
  sqlite3_finalize(ins);
  sqlite3_close(db);
  Report(state, std::string("sqlite") + (first ? " first" : " later") + " raw", start);
}

void RawPg(benchmark::State& state, bool first) {
  if (!EnvUp()) return state.SkipWithError("environment not up");
  Backend& b = *g_backends["postgresql"];
  if (!b.skip.empty()) return state.SkipWithError(b.skip.c_str());
  PGconn* c = PQconnectdb(b.pgConnInfo.c_str());
  if (PQstatus(c) != CONNECTION_OK) return state.SkipWithError("PQconnectdb failed");
  PQclear(PQexec(c, "set search_path to tolva"));
  std::vector<std::pair<std::string, std::string>> keys;
  int n = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (first || keys.empty()) {
      keys.clear();
      PGresult* r = PQexec(c, IndexSql().c_str());
      for (int i = 0; i < PQntuples(r); ++i) keys.emplace_back(PQgetvalue(r, i, 0), PQgetvalue(r, i, 1));
      PQclear(r);
    }
    const size_t at = first ? 0 : static_cast<size_t>((++n % (kRacks / kPage - 1)) * kPage);
    PQclear(PQexec(c, "begin; delete from tbl_bench_page"));
    for (size_t i = at; i < at + kPage && i < keys.size(); ++i) {
      const std::string row = std::to_string(i + 1);
      const char* v[3] = {keys[i].first.c_str(), keys[i].second.c_str(), row.c_str()};
      PQclear(PQexecParams(c, "insert into tbl_bench_page values ($1::int, $2, $3::int)", 3, nullptr, v, nullptr,
                           nullptr, 0));
    }
    PGresult* r = PQexec(c, PageSql().c_str());
    const int rows = PQntuples(r);
    PQclear(r);
    PQclear(PQexec(c, "commit"));
    if (rows != kPage) return state.SkipWithError("raw page incomplete");
  }
  PQfinish(c);
  Report(state, std::string("postgresql") + (first ? " first" : " later") + " raw", start);
}

BENCHMARK_CAPTURE(RawSqlite, first_page, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK_CAPTURE(Transport, sqlite_first_page, "sqlite", true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(RawSqlite, later_pages, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);
BENCHMARK_CAPTURE(Transport, sqlite_later_pages, "sqlite", false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(200);
BENCHMARK_CAPTURE(RawPg, first_page, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK_CAPTURE(Transport, postgresql_first_page, "postgresql", true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(RawPg, later_pages, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);
BENCHMARK_CAPTURE(Transport, postgresql_later_pages, "postgresql", false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* b : {"sqlite", "postgresql"})
    for (const char* p : {"first", "later"}) {
      const std::string key = std::string(b) + " " + p;
      const double t = g_rates[key + " transport"], r = g_rates[key + " raw"];
      if (t > 0 && r > 0)
        printf("%s pages: %.1f queries/s through 0xb0013f, %.1f raw, ratio %.2f\n", key.c_str(), t, r, t / r);
    }
  for (auto& kv : g_backends) Stop(*kv.second);
  if (g_envUp) ZetoAppMgr::Destroy();
  return 0;
}
