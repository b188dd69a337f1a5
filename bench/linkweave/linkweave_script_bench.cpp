// Fibres imported per second from a fibre script file (LW_SCRIPT_FIBERS lines,
// default 10000, 400 between each NE pair) through the host's script manager
// and the "cfg-fiber" section, next to the raw baseline: the same fibre rows
// inserted with TNFiberDBAccess::CreateBatchFiber (300 rows a statement). The
// import runs against its real peers: the host inventory module over the
// database, the management centre and NE-manager stand-ins (tolva-launch
// simmc / nemgrpeer) on a private NATS server, and the resource service
// stand-in (tolva-sim-ir) that resolves the NEs' addresses. The import asks
// the centre for the owner of each line's ends, so a default run takes tens
// of seconds per back end; LW_SCRIPT_FIBERS=100000 imports a full-size script
// (minutes).
//
//   build/bench/bench_linkweave_script                  SQLite only
//   TOLVA_TEST_PG_CONNINFO="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/bench_linkweave_script
#include <benchmark/benchmark.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <list>
#include <string>
#include <thread>

#include "BenchSupport.h"
#include "DaoSession.h"
#include "FiberDBAccess.h"
#include "FiberInvRestAgent.h"
#include "Fiber_TypeMapping.h"
#include "HostInvStore.h"
#include "InvRestAgent.h"
#include "ModuleMgr.h"
#include "NeamService.h"
#include "ReliableEventProxy.h"
#include "SDHDataManager.h"
#include "ScriptFiberLines.h"
#include "ScriptFiberparaIF.h"
#include "ScriptPortStateCache.h"
#include "SysConfReader.h"
#include "TNFiberAdapter.h"
#include "TNSDHDataMgrIF.h"
#include "TestSupport.h"
#include "VUDOScriptErrMgr.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"

namespace {

using ns_utilmib::TELinkweave;
// Fibres run between NE pairs, kFibresPerPair a pair on one board of each NE
// (ports 1..kFibresPerPair), the lines ordered by pair.
constexpr unsigned long kFirstNe = 3145729;
// Network() gives each board this many ports and WriteScript() takes its port numbers modulo this
// value, so script and inventory agree only while both use the one constant.
constexpr int kFibresPerPair = 400;

// An unset, non-numeric, zero or negative value falls back to 10000, so callers can rely on at
// least one fibre.
int Fibres() {
  const char* n = getenv("LW_SCRIPT_FIBERS");
  return n != nullptr && atoi(n) > 0 ? atoi(n) : 10000;
}
// Rounds up so that a last, partly filled pair still gets its NEs: 10000 fibres need 25 pairs,
// 10001 need 26, the last of them with one port in use.
int Pairs() { return (Fibres() + kFibresPerPair - 1) / kFibresPerPair; }
// Ids run without gaps or overlap: pair 0 has 3145729 and 3145730, pair 1 has 3145731 and 3145732.
unsigned long NeOf(int pair, bool sink) { return kFirstNe + 2UL * static_cast<unsigned long>(pair) + (sink ? 1 : 0); }
std::string IpOf(int pair, bool sink) {
  return "10." + std::to_string(pair / 250) + "." + std::to_string(pair % 250) + "." + (sink ? "2" : "1");
}

tolva_bench::BenchDatabases g_bench;
std::unique_ptr<tolva_test::TempDir> g_dir;
std::unique_ptr<tolva_test::NatsServer> g_nats;
std::vector<std::unique_ptr<tolva_test::ChildProcess>> g_peers;
std::string g_conf;
// Registered with the script manager by address at the end of StartPeers(), so main() unregisters
// it before static objects are destroyed.
ScriptFiberparaIF g_if;

// Polls every 10 ms. The condition is evaluated once more after the loop, so one that turns true
// during the last sleep still counts; it has to bear being called repeatedly.
bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  for (int i = 0; i < ms / 10 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// The same text goes to two readers: StartPeers() writes it to the file of the address resolver
// and UseBackend() loads it into the host inventory. NE ids, addresses and ports thus match on
// both sides.
std::string Network() {
  std::string nes;
  for (int k = 0; k < Pairs(); ++k)
    for (bool sink : {false, true})
      nes += std::string(nes.empty() ? "" : ",") + R"({ "neID": )" + std::to_string(NeOf(k, sink)) + R"(, "name": "N)" +
             std::to_string(NeOf(k, sink)) + R"(", "type": "adm", "ip": ")" + IpOf(k, sink) + R"(" })";
  return R"({ "neTypes": { "adm": { "neType": 21, "typeName": "ADM", "domains": [1], "fiberSync": false, "boards": [
      { "slot": 1, "name": "SL", "boardType": 101, "domains": [1], "ports": { "count": )" +
         std::to_string(kFibresPerPair) + R"(, "kind": 0, "portType": 1, "level": 16, "signalKind": 1, "prefix": "P" } }] } },
      "nes": [)" + nes + "] }";
}

// NE 3145729, slot 1, port 7 gives "NE=3145729,S=1,PP=0|0|7|P7". Slot 1 and the "P" before the
// port number have to match the board and port prefix that Network() declares.
std::string Fdn(unsigned long ne, int slot, int port) {
  return "NE=" + std::to_string(ne) + ",S=" + std::to_string(slot) + ",PP=0|0|" + std::to_string(port) + "|P" +
         std::to_string(port);
}

// The order follows what each step needs: the NATS server yields the deployment file, the
// NE-manager peers read it and yield the handle, the handle goes into the centre's tables, and
// only then does this process join. Returns false at the first step that fails; whatever was
// started stays in the globals.
bool StartPeers() {
  g_dir.reset(new tolva_test::TempDir());
  setenv("APP_ROOT", g_dir->Path().c_str(), 1);
  g_nats.reset(new tolva_test::NatsServer(g_dir->Path(), true));
  if (!g_nats->Start()) return false;
  g_conf = g_nats->WriteDeployFile();
  std::string boards;
  for (int k = 0; k < Pairs(); ++k)
    for (bool sink : {false, true})
      boards += std::string(boards.empty() ? "" : ",") + R"({"neID": )" + std::to_string(NeOf(k, sink)) +
                R"(, "slot": 1, "type": 101, "name": "SL", "typeName": "SL", "domains": [1]})";
  tolva_test::WriteFile(g_dir->File("script.json"), R"({"boards": [)" + boards + "]}");
  std::string handle;
  const std::vector<std::pair<std::string, int>> peers = {{"nemgr", 2301}, {"vnemgr", 178}, {"n1089", 1089},
                                                          {"n165", 165},   {"n164", 164}};
  // Peers start one by one, each given up to 20 seconds to create its ready file, so the centre is
  // not launched before all of them have reported.
  for (const auto& p : peers) {
    const std::string ready = g_dir->File(p.first + ".ready");
    g_peers.emplace_back(new tolva_test::ChildProcess());
    if (!g_peers.back()->Start({tolva_test::BinaryPath("tolva-launch"), "--name", p.first, "nemgrpeer"},
                               {"APP_CONF_FILE=" + g_conf, "APP_ROOT=" + g_dir->Path(),
                                "NEMGRPEER_PROC=" + std::to_string(p.second),
                                "NEMGRPEER_SCRIPT=" + g_dir->File("script.json"), "NEMGRPEER_READY=" + ready,
                                "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                               g_dir->File(p.first + ".out")) ||
        !WaitFor([&] { return tolva_test::FileExists(ready); }))
      return false;
    // Only the first peer's handle is kept, the one of process 2301, which is the procId written
    // for each device below. The text up to the first line break goes into the JSON unquoted, so
    // it has to be a number.
    if (handle.empty()) handle = tolva_test::ReadFile(ready).substr(0, tolva_test::ReadFile(ready).find('\n'));
  }
  std::string devices;
  for (int k = 0; k < Pairs(); ++k)
    for (bool sink : {false, true})
      devices += std::string(devices.empty() ? "" : ",") + R"({"devId": )" + std::to_string(NeOf(k, sink)) +
                 R"(, "neType": 21, "managers": [{"procId": 2301, "handle": )" + handle + "}]}";
  // Written before the centre starts, because it gets the path of this file in its environment.
  tolva_test::WriteFile(g_dir->File("tables.json"), R"({"devices": [)" + devices + "]}");
  g_peers.emplace_back(new tolva_test::ChildProcess());
  if (!g_peers.back()->Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "simmc"},
                             {"APP_CONF_FILE=" + g_conf, "SIMMC_TABLES=" + g_dir->File("tables.json"),
                              "SIMMC_READY=" + g_dir->File("mc.ready"), "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                             g_dir->File("mc.out")) ||
      !WaitFor([] { return tolva_test::FileExists(g_dir->File("mc.ready")); }))
    return false;
  tolva_test::WriteFile(g_dir->File("network.json"), Network());
  const int port = tolva_test::FreePort();
  g_peers.emplace_back(new tolva_test::ChildProcess());
  if (!g_peers.back()->Start({tolva_test::BinaryPath("tolva-sim-ir"), "--port", std::to_string(port), "--network",
                              g_dir->File("network.json")}) ||
      !tolva_test::WaitForPort(port, 10000))
    return false;
  GetInvEmfRestAgent().SetBaseURL("http://127.0.0.1:" + std::to_string(port));
  if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(g_conf) != 0) return false;
  if (!InitProcessEnv(9493, nullptr, false, 0, nullptr, true)) return false;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 8, 2);
  // Here 0 means failure, the reverse of most other calls in this function, where 0 is success.
  if (mgr->InitEnv() == 0) return false;
  app->TMInsertTaskMgr(mgr, false);
  if (VUDO_util::ReliableEventProxy::Instance()->init("InventoryDB", {false, false}, nullptr, 8) != 0) return false;
  if (ModuleMgr::Instance()->LoadModuleByName("FiberInventAccess", 0) == nullptr) return false;
  const std::string pkg = tolva_test::SourceDir() + "/package/";
  const std::string root = g_dir->Path();
  // Copies the configuration files below the directory that APP_ROOT names. The steps are chained
  // with &&, so a failed mkdir or cp gives a nonzero status and ends the start-up.
  if (std::system(("mkdir -p '" + root + "/rtsp/InvConcordmgr/zod/concordmgr/conf' '" + root +
                   "/common/inventory/conf' && cp '" + pkg + "rtsp/InvConcordmgr/zod/concordmgr/conf/script_enum.xml' '" +
                   root + "/rtsp/InvConcordmgr/zod/concordmgr/conf/' && cp '" + pkg + "common/inventory/conf/fiber.cfg' '" +
                   pkg + "common/inventory/conf/fiber_virtual.xml' '" + root + "/common/inventory/conf/'")
                      .c_str()) != 0)
    return false;
  return VUDO_script::ScriptManagerIF::Instance()->Register(ScriptFiberparaIF::RegInfo(), &g_if) == 0;
}

// Runs one statement without parameters in a session of its own. The outcome is not handed back,
// so callers cannot branch on it.
void Exec(const std::string& sql) {
  dao::CSqlSession s("InventoryDB");
  dao::CExecResult r;
  s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
}

// The backend's deployment file with the NATS server of the peers.
bool UseBackend(benchmark::State& state, const std::string& conf) {
  // An empty path is how an unconfigured back end shows up. The case is marked as skipped, and the
  // caller has to return without entering its timing loop.
  if (conf.empty()) {
    state.SkipWithError("back end not configured (TOLVA_TEST_PG_CONNINFO)");
    return false;
  }
  // The IS service's NE id pairs are served by this process's "neam" module
  // on its web server: each NE is its own physical NE.
  static const std::string web = std::to_string(tolva_test::FreePort());
  std::string deploy = tolva_test::ReadFile(conf);
  // Replaces only the first brace, putting the three extra keys ahead of the existing ones: {"a":
  // 1} becomes { "nats": ..., "web": ..., "rest": ..., "a": 1}. The inserted text ends in a comma,
  // so the original object needs at least one key.
  deploy.replace(deploy.find('{'), 1,
                 "{ \"nats\": { \"url\": \"" + g_nats->Url() + "\" }, \"web\": {\"bind\": \"127.0.0.1\", \"port\": " +
                     web + "}, \"rest\": {\"url\": \"http://127.0.0.1:" + web + "\"}, ");
  // The result goes into a file beside the original. The next case on the same back end reads the
  // original again and does not pile up a second set of keys.
  const std::string path = conf + ".nats.json";
  tolva_test::WriteFile(path, deploy);
  if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(path) != 0 || TNFiberDBAccess::EnsureTables() != 0 ||
      ns_hostinv::EnsureTables() != 0) {
    state.SkipWithError("back end not usable");
    return false;
  }
  // The static makes Init() run once per process, however many cases call this function. Its
  // result is remembered too, so a failed start skips the later cases as well.
  static const bool neamUp = [] {
    ModuleObject* neam = ModuleMgr::Instance()->FindModule("neam");
    return neam != nullptr && neam->Init() == 0;
  }();
  // Unlike Init(), the id pairs are cleared and stored anew for every case, since each case may
  // have switched to another database.
  if (!neamUp || neam::Clear() != 0) {
    state.SkipWithError("the IS service's module did not start");
    return false;
  }
  for (int k = 0; k < Pairs(); ++k)
    for (bool sink : {false, true})
      if (neam::PutPhyID(NeOf(k, sink), NeOf(k, sink)) != 0) {
        state.SkipWithError("NE id pairs not stored");
        return false;
      }
  // Import and baseline cases use the same database in turn, so rows of the case before are
  // removed ahead of loading the network.
  for (const char* t : {"tbl_HostONE", "tbl_HostNE", "tbl_HostBoard", "tbl_HostPort", "tbl_HostTopoLink",
                        "tbl_HostEdgePoint", "tbl_HostNEFiber", "tFiber"})
    Exec(std::string("delete from InventoryDB..") + t);
  long nes = 0;
  std::string error;
  if (ns_hostinv::LoadNetworkText(Network(), nes, error) != 0) {
    state.SkipWithError(("network: " + error).c_str());
    return false;
  }
  Fiber_TypeMapping::Instance()->Init();
  return true;
}

// The lines depend only on the fibre count, so both back ends import the same script.
std::string WriteScript() {
  const std::string path = g_dir->File("fibres.txt");
  VUDO_script::ScriptFile file({{FIBER_SCRIPT_CMD, "cfg-fiber"}});
  file.OpenForWrite(path);
  for (int i = 0; i < Fibres(); ++i) {
    const int pair = i / kFibresPerPair, port = 1 + i % kFibresPerPair;
    VUDO_script::TScriptCmdRef cmd(FIBER_SCRIPT_CMD);
    cmd.AddPara("name", "F" + std::to_string(i + 1), true, false);
    // Address and FDN of an end come from the same pair and side, so the address resolves to the
    // NE that the FDN names.
    cmd.AddPara("srcneip", IpOf(pair, false), true, false);
    cmd.AddPara("snkneip", IpOf(pair, true), true, false);
    cmd.AddPara("srcdomain", "0", true, false);
    cmd.AddPara("scrfdn", Fdn(NeOf(pair, false), 1, port), true, false);
    cmd.AddPara("snkdomain", "0", true, false);
    cmd.AddPara("snkfdn", Fdn(NeOf(pair, true), 1, port), true, false);
    cmd.AddPara("level", "16", true, false);
    cmd.AddPara("dir", "bidirectional", false, false);
    cmd.AddPara("length", "1.0000", true, false);
    file.WriteCmd(cmd);
  }
  // Closed before the path is returned, because Import() has the file read back through that path.
  file.Close();
  return path;
}

// Carries data from one case to the next: Import() fills it and RawInsert() writes the same fibres
// again.
std::list<TELinkweave> g_imported;  // the import's fibres, for the baseline

void Import(benchmark::State& state, const std::string& conf, const char* name) {
  if (!UseBackend(state, conf)) return;
  const std::string path = WriteScript();
  int64_t rows = 0;
  double secs = 0;
  for (auto _ : state) {
    // Everything up to the clock start puts the state back to before an import: table rows,
    // records in memory, the id sequence, cached port states and collected errors. Leftovers would
    // make a further round see ports in use or report an old error.
    Exec("delete from InventoryDB..tFiber");
    SDHDataManager::Instance()->LoadRecords({}, {});
    SDHDataManager::Instance()->FiberIdSequence().Set(1);
    ScriptPortStateCache::Instance()->Clear();
    VUDO_script::TEScriptErrMgr::Instance()->Clear();
    auto t0 = std::chrono::steady_clock::now();
    // Only this call is timed; writing the script, resetting and reading the fibres back stay
    // outside the clock.
    const int rc = VUDO_script::ScriptManagerIF::Instance()->ImportScript(path);
    secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    g_imported.clear();
    TNSDHDataMgrIF::GetAllFiber(g_imported, 0xFFFFFFFF);
    rows += static_cast<int64_t>(g_imported.size());
    // A return code of 0 is not enough: with fewer fibres than script lines the rate would
    // describe less work than claimed, so the case is failed with the first collected error.
    if (rc != 0 || g_imported.size() != static_cast<size_t>(Fibres())) {
      const auto errs = VUDO_script::TEScriptErrMgr::Instance()->GetImportResults();
      state.SkipWithError(("import: " + std::to_string(rc) + ", " + std::to_string(g_imported.size()) +
                           " fibres, first error " + (errs.empty() ? std::string("-") : errs[0].strDesc))
                              .c_str());
      return;
    }
  }
  // The name is also the key under which main() looks up the rate. The early returns above do not
  // get here, so a failed import yields no comparison line.
  tolva_bench::Done(state, name, secs, rows);
}

void RawInsert(benchmark::State& state, const std::string& conf, const char* name) {
  if (!UseBackend(state, conf)) return;
  // Happens when a filter selects the baseline without an import case before it, as the list is
  // filled nowhere else.
  if (g_imported.empty()) {
    state.SkipWithError("no imported fibres to insert");
    return;
  }
  int64_t rows = 0;
  double secs = 0;
  for (auto _ : state) {
    // The same fibres, with the same ids, go in on each round, so the table has to be empty first.
    // The delete is not timed.
    Exec("delete from InventoryDB..tFiber");
    auto t0 = std::chrono::steady_clock::now();
    if (TNFiberDBAccess::CreateBatchFiber(g_imported) != 0) {
      state.SkipWithError("CreateBatchFiber failed");
      return;
    }
    secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rows += static_cast<int64_t>(g_imported.size());
  }
  tolva_bench::Done(state, name, secs, rows);
}

void BM_ScriptImport_Sqlite(benchmark::State& s) { Import(s, g_bench.sqliteConf, "import sqlite"); }
void BM_RawBatchInsert_Sqlite(benchmark::State& s) { RawInsert(s, g_bench.sqliteConf, "raw sqlite"); }
void BM_ScriptImport_Postgres(benchmark::State& s) { Import(s, g_bench.pgConf, "import postgresql"); }
void BM_RawBatchInsert_Postgres(benchmark::State& s) { RawInsert(s, g_bench.pgConf, "raw postgresql"); }

// Registration order is run order, and each import has to come before the baseline that reuses its
// fibres. One iteration is a whole import, so the library must not repeat it to reach a minimum
// time.
BENCHMARK(BM_ScriptImport_Sqlite)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_RawBatchInsert_Sqlite)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ScriptImport_Postgres)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_RawBatchInsert_Postgres)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The last argument 0 keeps a value already set in the environment; the compiled-in directory is
  // only the default.
  setenv("TOLVA_SOURCE_DIR", LW_SOURCE_DIR, 0);
  setenv("TOLVA_BINARY_DIR", LW_BINARY_DIR, 0);
  // SQLite is required, whereas the PostgreSQL result is not checked: without it those cases skip
  // themselves in UseBackend().
  if (!g_bench.CreateSqlite("bench_lwscript", "InventoryDB")) return 1;
  g_bench.CreatePostgres("tolva_lwscript_", "InventoryDB");
  if (!StartPeers()) {
    fprintf(stderr, "the stand-in processes did not start (see %s)\n", g_dir ? g_dir->Path().c_str() : "-");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  for (const char* kind : {"sqlite", "postgresql"}) {
    auto i = tolva_bench::Rates().find(std::string("import ") + kind),
         r = tolva_bench::Rates().find(std::string("raw ") + kind);
    // Both rates are needed for the ratio, so a skipped or filtered case drops the line. For
    // example, 2000 fibres/s against 100000 rows/s prints import/raw 0.020.
    if (i != tolva_bench::Rates().end() && r != tolva_bench::Rates().end())
      printf("%s: script import %.0f fibres/s, raw batched insert %.0f rows/s, import/raw %.3f\n", kind, i->second,
             r->second, i->second / r->second);
  }
  VUDO_script::ScriptManagerIF::Instance()->Unregister(ScriptFiberparaIF::RegInfo(), &g_if);
  // The peers are ended while their NATS server still runs, each with up to 10 seconds to leave.
  // This process's framework goes next, then the server, and the databases last.
  for (auto& p : g_peers) {
    p->Signal(SIGTERM);
    p->Wait(10000);
  }
  g_peers.clear();
  ZetoAppMgr::Destroy();
  g_nats.reset();
  g_bench.Drop();
  benchmark::Shutdown();
  return 0;
}
