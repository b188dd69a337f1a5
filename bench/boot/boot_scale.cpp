// The inventory process at scale: tolva-launch with libstockhost against a
// database of SCALE_NES NEs (default 10000) and SCALE_FIBERS fibres (default
// 1000000), from its start until it answers its first command (a site query,
// 11534646), next to the raw driver reading the fibre table's 53 columns
// (what the fibre cache reads) three ways: as the cache load reads (one
// connection, SQLite NOMUTEX, PostgreSQL single-row mode, every row into a
// fibre record of its own: the fair baseline), one connection and one select
// of cells only, and the id span in up to 4 ranges each on its own connection
// and thread (as an earlier form of the load read); and an empty boot
// (tolva-launch with the test boot library), in the same run. After the run
// the start-up time is printed against each raw read + empty boot: the means
// and the min/median/max of the ratio over the repetitions (each repetition
// paired with the same repetition of the others), with the process's VmRSS
// once it answered. The NE management stand-in (process 178), which the
// inventory process asks at its start, runs throughout. Needs nats-server;
// the database is SQLite unless SCALE_BACKEND says "postgresql" (then the
// test PostgreSQL named by TOLVA_TEST_PG_CONNINFO).
//
//   build/bench/boot_scale --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <json/json.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BootTestSupport.h"
#include "CAsnCmd.h"
#include "CProcID.h"
#include "DaoSession.h"
#include "DbTestEnv.h"
#include "FibreRows.h"
#include "SoakSupport.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTransport.h"
#include "asninventorymgr.h"

namespace {

using soak::Clock;
using soak::Contents;
using soak::WaitFor;

soak::Install g_install;
// The NE management service the inventory process asks at its start, running
// before and throughout as in an installation.
tolva_test::ChildProcess g_neManagement;
std::string g_backend;
// The mean seconds of each measure over its runs, for the summary.
std::map<std::string, std::vector<double>> g_times;
long g_rssKb = 0;

int Setting(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// The sample network's NE types with `count` NEs of them (ids from 0x300001,
// the types in turn) and nothing else: the fibres are written apart.
bool WriteNetwork(const std::string& sample, const std::string& out, int count) {
  Json::Value root;
  std::ifstream in(sample);
  Json::CharReaderBuilder rb;
  std::string errors;
  if (!Json::parseFromStream(rb, in, &root, &errors)) return false;
  std::vector<std::string> types;
  for (const auto& ne : root["nes"]) types.push_back(ne["type"].asString());
  if (types.empty()) return false;
  Json::Value nes(Json::arrayValue);
  for (int i = 0; i < count; ++i) {
    Json::Value ne;
    ne["neID"] = 3145729 + i;
    ne["name"] = "NE-" + std::to_string(i);
    ne["type"] = types[i % types.size()];
    ne["syncValue"] = 1;
    ne["ip"] =
        "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
    nes.append(ne);
  }
  Json::Value net;
  net["version"] = root["version"];
  net["neTypes"] = root["neTypes"];
  net["nes"] = nes;
  Json::StreamWriterBuilder wb;
  std::ofstream o(out);
  o << Json::writeString(wb, net);
  return static_cast<bool>(o);
}

// SCALE_FIBERS fibres between the NEs, each from a port of one NE to the same
// port of the next, in one statement.
bool WriteFibres(int nes, int fibres) {
  if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(g_install.conf) != 0) return false;
  dao::CSqlSession s("InventoryDB");
  dao::CExecResult r;
  const std::string n = std::to_string(nes);
  const std::string sql =
      "insert into InventoryDB..tFiber (cID, cEmsFiberID, cANE, cAONE, cAShelf, cASlot, cASubSlot, cAPort, cACliName, "
      "cZNE, cZONE, cZShelf, cZSlot, cZSubSlot, cZPort, cZCliName, cLevel, cType, cName, cUniqueID, cANEName, "
      "cZNEName, cAPortName, cZPortName, cAFDN, cZFDN) "
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
      std::to_string(fibres) + ") select i, i, 3145729 + i % " + n +
      ", 0, 1, i % 30, -1, i, 'port-' || i, 3145729 + (i + 1) % " + n +
      ", 0, 1, i % 30, -1, i, 'port-' || i, 5, 310, 'fiber-' || i, 'uid-' || i, 'NE-' || (i % " + n +
      "), 'NE-' || ((i + 1) % " + n + "), 'P' || i, 'P' || i, 'NE=' || i, 'NE=' || (i + 1) from n";
  dao::CExecStatus st = s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
  if (!st.IsOK()) std::fprintf(stderr, "boot_scale: writing the fibres failed: %s\n", st.GetErrMsg().c_str());
  return st.IsOK();
}

void Record(benchmark::State& state, const char* name, double secs) {
  state.SetIterationTime(secs);
  g_times[name].push_back(secs);
}

void BM_EmptyBoot(benchmark::State& state) {
  for (auto _ : state) {
    tolva_test::ChildProcess p;
    const std::string out = g_install.dir->File("empty.out"), ready = g_install.dir->File("empty.ready");
    std::remove(out.c_str());
    std::remove(ready.c_str());
    std::vector<std::string> env = g_install.Env();
    env.push_back("TESTBOOT_READY=" + ready);
    const auto t0 = Clock::now();
    p.Start({tolva_test::BinaryPath("tolva-launch"), "testboot"}, env, out);
    if (!WaitFor([&] { return tolva_test::FileExists(ready); }, 60000)) {
      state.SkipWithError(("the empty boot did not start: " + Contents(out)).c_str());
      break;
    }
    Record(state, "empty boot", std::chrono::duration<double>(Clock::now() - t0).count());
    p.Signal(SIGTERM);
    p.Wait(10000);
  }
}

// The fibre table's rows read to the end as the fibre cache reads them.
double RawSelect(std::string& error) {
  const std::string sql = std::string("select ") + tolva_bench::kFibreColumns + " from tFiber order by cID";
  int64_t sum = 0;
  const auto t0 = Clock::now();
  if (g_backend == "postgresql") {
    PGconn* c = PQconnectdb(tolva_test::DbBackend::Get("postgresql", "tolva").ConnInfo().c_str());
    PQexec(c, "set search_path to inventorydb");
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) error = PQresultErrorMessage(r);
    for (int i = 0, n = PQntuples(r); i < n; ++i) {
      sum += tolva_bench::ReadFibreRow(r, i);
    }
    PQclear(r);
    PQfinish(c);
  } else {
    sqlite3* db = nullptr;
    sqlite3_open_v2((g_install.root + "var/db/inventorydb.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) error = sqlite3_errmsg(db);
    while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
      sum += tolva_bench::ReadFibreRow(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  benchmark::DoNotOptimize(sum);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The same rows read as the cache load reads them: one connection, every row
// into a record of its own; the records are freed after the clock.
double RawRecords(std::string& error) {
  tolva_bench::FibreRecords records;
  const auto t0 = Clock::now();
  if (g_backend == "postgresql") {
    PGconn* c = PQconnectdb(tolva_test::DbBackend::Get("postgresql", "tolva").ConnInfo().c_str());
    tolva_bench::ReadFibreRecords(c, "inventorydb.tFiber", records, error);
    PQfinish(c);
  } else {
    tolva_bench::ReadFibreRecords(g_install.root + "var/db/inventorydb.db", "tFiber", records, error);
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The same rows read the way the cache load reads them.
double RawParallel(std::string& error) {
  const bool pg = g_backend == "postgresql";
  const std::string table = pg ? "inventorydb.tFiber" : "tFiber";
  const std::string conninfo = pg ? tolva_test::DbBackend::Get("postgresql", "tolva").ConnInfo() : std::string();
  const std::string file = g_install.root + "var/db/inventorydb.db";
  int64_t lo = 0, hi = -1;
  if (pg) {
    PGconn* c = PQconnectdb(conninfo.c_str());
    tolva_bench::FibreIdSpan(c, table, lo, hi, error);
    PQfinish(c);
  } else {
    tolva_bench::FibreIdSpan(file, table, lo, hi, error);
  }
  const std::vector<std::string> ranges = tolva_bench::FibreIdRanges(lo, hi);
  double secs = 0;
  if (pg) {
    std::vector<PGconn*> conns;
    for (size_t p = 0; p < ranges.size(); ++p) conns.push_back(PQconnectdb(conninfo.c_str()));
    tolva_bench::ReadSideBySide(conns, table, ranges, secs);
    for (PGconn* c : conns) PQfinish(c);
  } else {
    tolva_bench::ReadSideBySide(file, table, ranges, secs);
  }
  return secs;
}

// One raw read(error) a timed iteration, its seconds recorded under `name`.
void TimeRaw(benchmark::State& state, const char* name, double (*read)(std::string&)) {
  for (auto _ : state) {
    std::string error;
    const double s = read(error);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    Record(state, name, s);
  }
}

void BM_RawRecords(benchmark::State& state) { TimeRaw(state, "raw records", RawRecords); }
void BM_RawSelect(benchmark::State& state) { TimeRaw(state, "raw select", RawSelect); }
void BM_RawParallel(benchmark::State& state) { TimeRaw(state, "parallel raw", RawParallel); }

// From the start of the process until a site query is answered.
void BM_Stockhost(benchmark::State& state) {
  for (auto _ : state) {
    tolva_test::ChildProcess p;
    const std::string out = g_install.dir->File("stockhost.out");
    std::remove(out.c_str());
    const auto t0 = Clock::now();
    if (!p.Start({tolva_test::BinaryPath("tolva-launch"), "stockhost"}, g_install.Env(), out)) {
      state.SkipWithError("tolva-launch does not start");
      break;
    }
    // Registered first (a command sent before would wait out its time-out),
    // then asked until it answers.
    const bool answered =
        WaitFor([&] { return Contents(out).find("stockhost: process 3023 running") != std::string::npos; }, 600000,
                5) &&
        WaitFor(
            [&] {
              asninventorymgr::AsnInventorySiteQueryReq req;
              soak::SiteQuery(req, 1, "*");
              asninventorymgr::AsnInventorySiteQueryRsp rsp;
              return CAsnPhyCmd::Exec(11534646, req, rsp, CProcID(3023, 0), 1, 1) == 0;
            },
            600000, 50);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!answered) {
      state.SkipWithError(("the inventory process did not answer: " + Contents(out)).c_str());
      p.Signal(SIGTERM);
      p.Wait(10000);
      break;
    }
    Record(state, "stockhost", s);
    g_rssKb = soak::RssKb(p.Pid());
    state.counters["rss_MiB"] = static_cast<double>(g_rssKb) / 1024.0;
    p.Signal(SIGTERM);
    p.Wait(30000);
  }
}

double Mean(const std::string& name) {
  const auto& v = g_times[name];
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const int nes = Setting("SCALE_NES", 10000), fibres = Setting("SCALE_FIBERS", 1000000);
  const char* backend = std::getenv("SCALE_BACKEND");
  g_backend = backend != nullptr ? backend : "sqlite";
  if (!g_install.Make("boot_scale", g_backend)) return 1;
  std::string output;
  const std::string network = g_install.dir->File("network.json");
  if (!WriteNetwork(g_install.root + "etc/sample/sample-network.json", network, nes)) {
    std::fprintf(stderr, "boot_scale: cannot write the network\n");
    return 1;
  }
  if (tolva_test::RunToEnd({tolva_test::BinaryPath("tolva-invload"), "--if-empty", network}, g_install.Env(),
                           g_install.dir->File("invload.out"), 1800000, output) != 0) {
    std::fprintf(stderr, "boot_scale: tolva-invload failed: %s\n", output.c_str());
    return 1;
  }
  if (!WriteFibres(nes, fibres)) return 1;
  // The installation's keys, made once: the process and this client (a
  // server process of the same installation) sign with them.
  const std::string keys = g_install.dir->File("keys/tolva.key");
  if (tolva_test::RunToEnd(
          {tolva_test::BinaryPath("tolva-token"), "--key-file", keys, "--conf", g_install.conf, "init-keys"},
          g_install.Env(), g_install.dir->File("keys.out"), 60000, output) != 0) {
    std::fprintf(stderr, "boot_scale: tolva-token init-keys failed: %s\n", output.c_str());
    return 1;
  }
  setenv("TOLVA_KEY_FILE", keys.c_str(), 1);
  if (!tolva_test::StartNeManagementStandIn(g_neManagement, g_install.Env(), g_install.dir->File("nemgmt.ready"),
                                            g_install.dir->File("nemgmt.out"))) {
    std::fprintf(stderr, "boot_scale: the NE management stand-in does not start: %s\n",
                 Contents(g_install.dir->File("nemgmt.out")).c_str());
    return 1;
  }
  if (!InitProcessEnv(5001, nullptr, false, 0, nullptr, true)) {
    std::fprintf(stderr, "boot_scale: cannot join the transport\n");
    return 1;
  }
  benchmark::RegisterBenchmark("StartUp/empty_boot_library", BM_EmptyBoot)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("StartUp/raw_records_of_the_fibres", BM_RawRecords)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("StartUp/raw_select_of_the_fibres", BM_RawSelect)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("StartUp/parallel_raw_read_of_the_fibres", BM_RawParallel)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("StartUp/stockhost_to_first_answer", BM_Stockhost)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  const double empty = Mean("empty boot"), start = Mean("stockhost");
  std::printf("%s, %d NEs, %d fibres: start to first answer %.2f s, empty boot %.2f s; VmRSS after the start %ld kB\n",
              g_backend.c_str(), nes, fibres, start, empty, g_rssKb);
  for (const char* raw : {"raw records", "raw select", "parallel raw"}) {
    // Repetition i of the start against repetition i of the raw read and of
    // the empty boot.
    const std::vector<double>&s = g_times["stockhost"], &r = g_times[raw], &e = g_times["empty boot"];
    std::vector<double> ratios;
    for (size_t i = 0; i < s.size() && i < r.size() && i < e.size(); ++i) ratios.push_back(s[i] / (r[i] + e[i]));
    if (ratios.empty()) continue;
    std::sort(ratios.begin(), ratios.end());
    std::printf("  start / (%s %.2f s + empty boot): ratio min %.2f median %.2f max %.2f (%zu run(s))\n", raw,
                Mean(raw), ratios.front(), ratios[ratios.size() / 2], ratios.back(), ratios.size());
  }
  std::fflush(stdout);
  // This client leaves the transport before its NATS server goes, so that
  // the end of the run reads as an end, not as a lost connection.
  ZetoTransport::Instance()->Close();
  g_neManagement.Signal(SIGTERM);
  g_neManagement.Wait(10000);
  delete g_install.nats;
  delete g_install.dir;  // the installation and its million-row database go with it
  _exit(0);              // the log writer and other threads still run
}
