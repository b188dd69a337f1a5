// Windowed and one-shot queries over a 1,000,000-row port table, each next
// to the hand-written SQL that returns the same rows through the driver
// (sqlite3, libpq), SQLite and PostgreSQL in one run:
//   - a filtered one-shot query (CKLDNormalQuery) against the same SELECT;
//   - a 50-row slide at row 500,000 of a loaded window against
//     ORDER BY ... LIMIT 50 OFFSET 500000;
//   - the window's index load against the raw ID SELECT;
//   - the same filtered one-shot query through a query target: the XML
//     description read, its statement fitted to the request's filter and
//     sort parameters, then run.
//
//   build/bench/bench_questor_query                  SQLite only
//   TOLVA_TEST_PG_CONNINFO="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/bench_questor_query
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
#include "CmdMSG.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoHostLog.h"
#include "kld_frame_questor_175_mgr.h"
#include "kld_frame_questor_175_query.h"
#include "kld_frame_questor_mgr.h"
#include "questor_target.h"
#include "questorutils.h"

namespace {

// Each benchmark first calls Server, which selects a server's configuration and fills the port
// table the first time that configuration is used. It then times the engine or a raw driver with a
// Timer and checks the row count of what came back. Timer averages land in g_ms under names built
// from the operation, the path and the server. PrintSummary rebuilds the same names to pair engine
// and raw figures, so a change to a name has to be made in both places. main hands Setup,
// PrintSummary and Teardown to the shared runner, and all benchmarks use the one g_bench.
constexpr int kRows = 1000000;
// Has to stay at least kSlideRows below the 857,143 filtered rows, or the slide checks would see
// fewer than 50 rows.
constexpr int kSlideStart = 500000;
constexpr int kSlideRows = 50;
// Kind runs 0..6; the filter keeps six of seven rows (857,143).
const char* kFilter = "Kind < 6";

// Milliseconds per iteration by timer name. A later Done with the same name replaces the earlier
// figure.
std::map<std::string, double> g_ms;
tolva_bench::BenchDatabases g_bench;

// Adds up only the stretches between Start and Stop, so setup and checks inside a benchmark loop
// can stay out of the summary. Done belongs after the loop, when state.iterations() is the full
// count: 3 iterations totalling 600 ms store 200. With no iterations it stores 0, and PrintSummary
// skips a pair whose raw figure is 0.
struct Timer {
  explicit Timer(const std::string& name) : m_name(name) {}
  void Done(benchmark::State& state) {
    g_ms[m_name] = state.iterations() > 0 ? m_total / static_cast<double>(state.iterations()) : 0;
  }
  void Start() { m_start = std::chrono::steady_clock::now(); }
  void Stop() {
    m_total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
  }
  std::string m_name;
  std::chrono::steady_clock::time_point m_start;
  double m_total = 0;
};

bool Setup() { return g_bench.Create("bench_questor_query", "tolva_qqbench_", "MCDB"); }

void Teardown() { g_bench.Drop(); }

// The port table through the engine's own connection, once per server.
bool MakePorts(const std::string& conf) {
  // The configuration has to be loaded before the first statement, because the engine calls below
  // name no server themselves.
  ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf);
  // Dropping first lets the fill start from an empty table even if one with this name exists.
  if (Questor::KLDExecWriteSQL("drop table if exists MCDB..tBPort") != 0) return false;
  if (Questor::KLDExecWriteSQL("create table MCDB..tBPort (PortID int primary key, Name varchar(64), Kind int)") != 0)
    return false;
  // The recursive query counts x from 1 to kRows on the server, so no row data is sent from here.
  // Row 8 becomes (8, 'port-8', 1). Since 1,000,000 = 7 * 142,857 + 1, Kind 6 occurs 142,857
  // times, and the filter leaves the 857,143 rows that the checks expect. Changing kRows or
  // kFilter means changing that number too.
  return Questor::KLDExecWriteSQL(
             "insert into MCDB..tBPort (PortID, Name, Kind) with recursive c(x) as (select 1 union all select x + 1 "
             "from c where x < " +
             std::to_string(kRows) + ") select x, 'port-' || x, x % 7 from c") == 0;
}

std::string QuerySql() {
  return std::string("select PortID, Name, Kind from MCDB..tBPort where ") + kFilter + " order by PortID";
}

// ---- raw driver -----------------------------------------------------------------------

struct Raw {
  // MakeRaw returns the drivers as unique_ptr<Raw>, so the destructor must be virtual for the
  // connection to be closed.
  virtual ~Raw() = default;
  // Rows read (every column as text) from the statement.
  virtual int64_t Read(const std::string& sql) = 0;
};

struct RawSqlite : Raw {
  sqlite3* db = nullptr;
  explicit RawSqlite(const std::string& path) { sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr); }
  ~RawSqlite() override { sqlite3_close(db); }
  int64_t Read(const std::string& sql) override {
    sqlite3_stmt* st = nullptr;
    // The -1 can match no expected row count, so a statement that fails to prepare ends up as a
    // skipped benchmark in the caller.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return -1;
    int64_t n = 0;
    int cols = sqlite3_column_count(st);
    // The loop ends on any result other than a row. An error halfway gives a short count, which
    // the caller's comparison catches.
    while (sqlite3_step(st) == SQLITE_ROW) {
      // Asking for text makes SQLite convert the integer columns as well, which matches the text
      // values libpq returns. DoNotOptimize keeps the otherwise unused reads.
      for (int c = 0; c < cols; ++c) benchmark::DoNotOptimize(sqlite3_column_text(st, c));
      ++n;
    }
    sqlite3_finalize(st);
    return n;
  }
};

struct RawPg : Raw {
  PGconn* c = nullptr;
  RawPg() {
    const std::string ci = g_bench.PgBenchConnInfo();
    // A failed connection is noticed at the first Read: PQexec then gives no PGRES_TUPLES_OK
    // result and Read returns -1.
    c = PQconnectdb(ci.c_str());
  }
  ~RawPg() override { PQfinish(c); }
  int64_t Read(const std::string& sql) override {
    // PQexec returns only when the whole result is in client memory, so the loops below just walk
    // that buffer.
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      PQclear(r);
      return -1;
    }
    int64_t n = PQntuples(r);
    for (int i = 0; i < n; ++i)
      for (int f = 0; f < PQnfields(r); ++f) benchmark::DoNotOptimize(PQgetvalue(r, i, f));
    PQclear(r);
    return n;
  }
};

// The drivers get table names the servers understand themselves, in place of the engine's
// MCDB..tBPort form: a schema prefix for PostgreSQL, a bare name inside the opened SQLite file.
std::string RawTable(bool pg) { return pg ? "mcdb.tBPort" : "tBPort"; }

// Call this after Server, which has the engine create the table. For SQLite it tries both
// spellings of the file name, as they differ on a case-sensitive file system, and returns null if
// neither exists. For PostgreSQL the result is never null, even when the connection failed.
std::unique_ptr<Raw> MakeRaw(bool pg) {
  if (pg) return std::make_unique<RawPg>();
  for (const char* f : {"/db/mcdb.db", "/db/MCDB.db"}) {
    struct stat s;
    if (stat((g_bench.dir + f).c_str(), &s) == 0) return std::make_unique<RawSqlite>(g_bench.dir + f);
  }
  return nullptr;
}

// ---- engine ---------------------------------------------------------------------------

Questor::_KLDQueryCondition Condition() {
  Questor::_KLDQueryCondition c;
  c.strResType = "PORT";
  c.strQuerySQL = QuerySql();
  // PortID is named as the ID column; it is also in the select list and is the sort key of
  // QuerySql.
  Questor::KLDIDParaDesp d;
  d.iID = 1;
  d.strName = "PortID";
  d.iType = 0;
  c.lstIDParas.push_back(d);
  return c;
}

// The client handle is the same on each call, which lets a later slide refer to the window that
// the first query set up. The one-shot query passes 0, 0 and expects every filtered row, so a row
// count of 0 sets no limit there.
Questor::_KLDQueryBasicParas Paras(int start, int rows) {
  Questor::_KLDQueryBasicParas p;
  p.iStartRow = start;
  p.iRowCount = rows;
  p.oQueryClientHandle.iProcID = 3003;
  p.oQueryClientHandle.iProcHandle = 0;
  p.oQueryClientHandle.iControlHandle = 1;
  return p;
}

// On false the benchmark is already marked as skipped and the caller only has to return. On true
// the configuration is loaded and the port table exists.
bool Server(benchmark::State& state, bool pg, std::string& conf) {
  conf = pg ? g_bench.pgConf : g_bench.sqliteConf;
  if (conf.empty()) {
    state.SkipWithError("TOLVA_TEST_PG_CONNINFO not set");
    return false;
  }
  // Remembers the fill per configuration across benchmarks. A failed fill leaves its entry false,
  // so the next benchmark tries again.
  static std::map<std::string, bool> made;
  if (!made[conf]) {
    if (!MakePorts(conf)) {
      state.SkipWithError("could not fill the port table");
      return false;
    }
    made[conf] = true;
  }
  // Needed even when the table was made earlier, because another benchmark may have loaded the
  // other server's configuration since.
  ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf);
  return true;
}

const char* Name(bool pg) { return pg ? "postgresql" : "sqlite"; }

void BM_OneShot(benchmark::State& state, bool pg, bool raw) {
  std::string conf;
  if (!Server(state, pg, conf)) return;
  // The raw connection is opened before the timer starts and reused, so connecting is not part of
  // the figure.
  auto drv = raw ? MakeRaw(pg) : nullptr;
  if (raw && drv == nullptr) return state.SkipWithError("no driver connection");
  std::string sql = "select PortID, Name, Kind from " + RawTable(pg) + " where " + kFilter + " order by PortID";
  Timer t(std::string("oneshot ") + (raw ? "raw " : "engine ") + Name(pg));
  for (auto _ : state) {
    t.Start();
    if (raw) {
      if (drv->Read(sql) != 857143) state.SkipWithError("raw rows");
    } else {
      // These objects live inside the timed stretch, so building them and freeing 857,143 result
      // rows count towards the engine's time.
      Questor::CKLDNormalQuery q;
      Plinth::CKLDTableObject out;
      AsnKLDUnifyQueryRet ret;
      if (q.DoQuery(Condition(), Paras(0, 0), out, ret, Questor::KLD_INDEX_INT, 0) != 0 || out.GetRowCount() != 857143)
        state.SkipWithError("engine rows");
    }
    t.Stop();
  }
  t.Done(state);
}

// A query target whose query runs one-shot into a table of its own instead
// of answering a client window.
class OneShotTarget : public Questor::CUniqTarget {
 public:
  int after(Questor::_KLDQueryCondition& cond, Questor::_KLDQueryBasicParas& paras, Questor::FContext&,
            Plinth::CParaSet&, Plinth::CParaSet&, Questor::tagKLDIndexType type) override {
    Questor::CKLDNormalQuery q;
    // Clears rows from an earlier call, so that BM_Target counts only the rows of this run.
    out.RemoveAll();
    AsnKLDUnifyQueryRet ret;
    return q.DoQuery(cond, paras, out, ret, type, 0);
  }
  Plinth::CKLDTableObject out;
};

// The description of the target (command 4200) in a folder of its own; the
// target reads descriptions relative to the working directory when the
// engine was not started with a folder.
bool WriteDescription() {
  static bool done = false;
  if (done) return true;
  const std::string dir = g_bench.dir + "/query";
  mkdir(dir.c_str(), 0755);
  // The less-than sign must be escaped in XML. With filter.iKind set to 6 in the request, the
  // condition becomes Kind < 6, the same rows as kFilter.
  tolva_test::WriteFile(dir + "/4200.xml",
                        "<questor><query><restype>PORT</restype><sql>select PortID, Name, Kind from MCDB..tBPort "
                        "where Kind &lt; #filter.iKind order by PortID</sql><indexfield>PortID,INT</indexfield>"
                        "<indextype>0</indextype></query></questor>");
  // chdir changes the working directory of the whole process, so paths used afterwards must not
  // depend on the old one. If it fails, done stays false and the next call repeats the work.
  done = chdir(dir.c_str()) == 0;
  return done;
}

void BM_Target(benchmark::State& state, bool pg) {
  std::string conf;
  if (!Server(state, pg, conf)) return;
  if (!WriteDescription()) return state.SkipWithError("no description folder");
  Timer t(std::string("oneshot target ") + Name(pg));
  for (auto _ : state) {
    // The request, message and target are made anew for each iteration, outside the timer. Only
    // handle is measured.
    Plinth::CParaSet in("root");
    in["queryCommon.iWndID"] = 1;
    in["queryCommon.iStartRow"] = 0;
    in["queryCommon.iRowCount"] = 0;
    in["filter.iKind"] = 6;
    in["sort.strFild"] = "PortID";
    in["sort.iOrder"] = 2;
    Plinth::CParaSet out("out");
    CmdMSG* msg = ZetoMakeCmdMsg(nullptr, 0);
    // The command code has to match the file name 4200.xml from WriteDescription.
    msg->m_ulCmdCode = 4200;
    Questor::FContext ctx;
    ctx.pCmdMsg = msg;
    OneShotTarget target;
    t.Start();
    int r = target.handle(ctx, in, out, -1);
    t.Stop();
    // ctx still points to the message during handle, so it can be deleted only after that call.
    delete msg;
    if (r != 0 || target.out.GetRowCount() != 857143) state.SkipWithError("target rows");
  }
  t.Done(state);
}

// The flags raw and slide select one of four cases: a 50-row slide or a load of all IDs, each by
// the engine or by the driver.
void BM_Window(benchmark::State& state, bool pg, bool raw, bool slide) {
  std::string conf;
  if (!Server(state, pg, conf)) return;
  auto drv = raw ? MakeRaw(pg) : nullptr;
  if (raw && drv == nullptr) return state.SkipWithError("no driver connection");
  std::string what = slide ? "slide " : "index ";
  Timer t(what + (raw ? "raw " : "engine ") + Name(pg));
  auto* mgr = Questor::CKLD175QuestorMgr::GetInstance();
  // The slide needs a window to move in, so one query with the full condition runs first, untimed,
  // for the client handle from Paras.
  if (!raw && slide) {
    Plinth::CKLDTableObject out;
    AsnKLDUnifyQueryRet ret;
    int flag = 0;
    if (mgr->DoQuery(Condition(), Paras(-1, kSlideRows), out, ret, Questor::KLD_INDEX_INT, flag) != 0)
      return state.SkipWithError("first query");
  }
  for (auto _ : state) {
    if (raw && slide) {
      t.Start();
      // With OFFSET the server still has to produce and discard 500,000 filtered rows before the
      // 50 it returns.
      int64_t n =
          drv->Read("select PortID, Name, Kind from " + RawTable(pg) + " where " + kFilter + " order by PortID limit " +
                    std::to_string(kSlideRows) + " offset " + std::to_string(kSlideStart));
      t.Stop();
      if (n != kSlideRows) state.SkipWithError("raw slide");
    } else if (raw) {
      t.Start();
      int64_t n = drv->Read("select PortID from " + RawTable(pg) + " where " + kFilter + " order by PortID");
      t.Stop();
      if (n != 857143) state.SkipWithError("raw ids");
    } else if (slide) {
      Plinth::CKLDTableObject out;
      AsnKLDUnifyQueryRet ret;
      int flag = 0;
      t.Start();
      // The condition is empty on purpose: the statement was given in the first query, and the
      // client handle in Paras identifies the window.
      int r = mgr->DoQuery(Questor::_KLDQueryCondition(), Paras(kSlideStart, kSlideRows), out, ret,
                           Questor::KLD_INDEX_INT, flag);
      t.Stop();
      if (r != 0 || out.GetRowCount() != kSlideRows) state.SkipWithError("engine slide");
    } else {
      // A new index object per iteration makes each timed load a complete one.
      Questor::CKLD175MemIndexMgr idx;
      int loaded = 0;
      Questor::KLDQueryClientHandle h;
      t.Start();
      int r = idx.Load("select PortID from MCDB..tBPort where " + std::string(kFilter) + " order by PortID", {"PortID"},
                       h, 0, kSlideRows, loaded, Questor::kNoQuerySN);
      t.Stop();
      // The load pauses 1 s after its first block so that a first screen
      // reaches the client first; that pause is not query work.
      t.m_total -= 1000.0;
      // The subtraction above corrects only the Timer, and so the summary. The time the benchmark
      // library reports for this case still includes the pause.
      if (r != 0 || loaded != 857143) state.SkipWithError("engine index");
    }
  }
  // Releases the window under the ids set in Paras, since the PostgreSQL slide registers with the
  // same ones later.
  if (!raw && slide) mgr->UnRegisterClient(3003, 0, 0, 1);
  t.Done(state);
}

void PrintSummary() {
  printf("\nmilliseconds per operation over %d ports (filter %s), engine / hand-written SQL through the driver:\n",
         kRows, kFilter);
  for (const char* server : {"sqlite", "postgresql"})
    for (const char* what : {"oneshot", "slide", "index"}) {
      std::string e = std::string(what) + " engine " + server, r = std::string(what) + " raw " + server;
      // Pairs without both figures are left out, for example PostgreSQL when no connection is
      // configured. The count checks come first because g_ms[r] would insert a missing name.
      if (g_ms.count(e) == 0 || g_ms.count(r) == 0 || g_ms[r] <= 0) continue;
      printf("  %-10s %-8s engine %10.2f ms  raw %10.2f ms  ratio %.2f\n", server, what, g_ms[e], g_ms[r],
             g_ms[e] / g_ms[r]);
    }
  // The target has no raw run of its own and is compared with the raw one-shot query, which
  // returns the same rows. A ratio of 1.50 means it took half as long again as the driver.
  for (const char* server : {"sqlite", "postgresql"}) {
    std::string e = std::string("oneshot target ") + server, r = std::string("oneshot raw ") + server;
    if (g_ms.count(e) == 0 || g_ms.count(r) == 0 || g_ms[r] <= 0) continue;
    printf("  %-10s %-8s target %10.2f ms  raw %10.2f ms  ratio %.2f\n", server, "oneshot", g_ms[e], g_ms[r],
           g_ms[e] / g_ms[r]);
  }
}

}  // namespace

// The captured flags are pg, raw for BM_OneShot, pg for BM_Target and pg, raw, slide for
// BM_Window. Iteration counts are fixed: 3 where all filtered rows are read, 20 for the short
// slides.
BENCHMARK_CAPTURE(BM_OneShot, raw_sqlite, false, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_OneShot, engine_sqlite, false, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Target, target_sqlite, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Window, slide_raw_sqlite, false, true, true)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_Window, slide_engine_sqlite, false, false, true)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_Window, index_raw_sqlite, false, true, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Window, index_engine_sqlite, false, false, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_OneShot, raw_postgresql, true, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_OneShot, engine_postgresql, true, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Target, target_postgresql, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Window, slide_raw_postgresql, true, true, true)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_Window, slide_engine_postgresql, true, false, true)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_Window, index_raw_postgresql, true, true, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Window, index_engine_postgresql, true, false, false)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  ZetoHostLogSetLevel(ZETO_HLOG_ERROR);
  return tolva_bench::RunBenchmarks(argc, argv, Setup, PrintSummary, Teardown);
}
