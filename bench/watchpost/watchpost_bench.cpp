// The service monitor under load. A real service-monitor process (3006,
// tolva-launch with the test boot library) serves a deployment of 50
// applications of 4 processes each; this process (9101) asks it for the
// service information with command 4193243 (all applications, and one), side
// by side with a raw NATS request/reply that carries the same bytes to a test
// peer (9102). Then handle allocations of the handle centre on SQLite side by
// side with raw sqlite3 inserts of the same rows.
#include <benchmark/benchmark.h>
#include <limits.h>
#include <nats/nats.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "AsnCodec.h"
#include "BenchPeers.h"
#include "BenchSupport.h"
#include "CAsnCmd.h"
#include "DeployNotify.h"
#include "HandleInfoOperation.h"
#include "PeerHarness.h"
#include "SysConfReader.h"
#include "ZetoAppMgr.h"
#include "ZetoTransport.h"
#include "serviceinfo.h"

namespace {

constexpr uint16_t kSelf = 9101;
constexpr uint16_t kPeer = 9102;
uint16_t g_monitorHandle = 0;
std::string g_dbFile;

int QueryMonitor(const std::string& app, asn_serviceinfo::AsnGetServiceInfoRsp& rsp) {
  asn_serviceinfo::AsnGetServiceInfoReq req;
  req.appName.Set(app);
  return CAsnPhyCmd::Exec(FRAMECMDCODE_GET_SERVICE_INFO, req, rsp, CProcID(3006, g_monitorHandle), 5, 1, 0);
}

void BM_GetServiceInfo(benchmark::State& state) {
  std::string app = state.range(0) == 0 ? "" : "App17";
  size_t apps = 0;
  for (auto _ : state) {
    asn_serviceinfo::AsnGetServiceInfoRsp rsp;
    if (QueryMonitor(app, rsp) != 0) {
      state.SkipWithError("no answer");
      break;
    }
    apps = rsp.serviceInfoList.Count();
  }
  state.counters["apps"] = static_cast<double>(apps);
  state.SetItemsProcessed(state.iterations());
}

// The same bytes as the command: the encoded request out, the encoded
// answer back (the peer echoes, so the answer's bytes go both ways).
void BM_RawNatsSameBytes(benchmark::State& state) {
  asn_serviceinfo::AsnGetServiceInfoRsp rsp;
  QueryMonitor(state.range(0) == 0 ? "" : "App17", rsp);
  std::string bytes;
  AsnEncode(rsp, bytes, 1 << 24);
  auto* nc = static_cast<natsConnection*>(ZetoTransport::Instance()->NatsConnection());
  std::string subject = "bench.raw." + std::to_string(kPeer);
  for (auto _ : state) {
    natsMsg* reply = nullptr;
    natsStatus s =
        natsConnection_Request(&reply, nc, subject.c_str(), bytes.data(), static_cast<int>(bytes.size()), 5000);
    if (s != NATS_OK) {
      state.SkipWithError("no reply");
      break;
    }
    natsMsg_Destroy(reply);
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
  state.SetItemsProcessed(state.iterations());
}

// Allocations, 100 per process type so that each search reads at most 100 rows.
void BM_HandleAllocation(benchmark::State& state) {
  static long n = 0;
  for (auto _ : state) {
    handleInfo h;
    h.node_name = "node_" + std::to_string(1 + (n % 100) * 2);
    h.proc_type = "bench" + std::to_string(n / 100);
    ++n;
    if (HandleInfoOperation::Instance()->Newhandle(h) != 0) {
      state.SkipWithError("allocation failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// Raw inserts of the allocation row into the same SQLite file, one
// statement (one transaction) per row, as the centre writes it.
void BM_RawSqliteInsert(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(g_dbFile.c_str(), &db);
  sqlite3_busy_timeout(db, 30000);
  sqlite3_exec(db, "pragma journal_mode=wal", nullptr, nullptr, nullptr);
  sqlite3_exec(db,
               "create table if not exists raw_currenthandle (node_name varchar(255), proc_type varchar(255), "
               "handle varchar(32))",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "insert into raw_currenthandle values (?, ?, ?)", -1, &st, nullptr);
  long n = 0;
  for (auto _ : state) {
    std::string node = "node_" + std::to_string(1 + (n % 100) * 2), type = "raw" + std::to_string(n / 100),
                handle = std::to_string(n % 100 + 1);
    ++n;
    sqlite3_bind_text(st, 1, node.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, type.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, handle.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) {
      state.SkipWithError("insert failed");
      break;
    }
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_GetServiceInfo)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_RawNatsSameBytes)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_HandleAllocation)->UseRealTime();
BENCHMARK(BM_RawSqliteInsert)->UseRealTime();

void MakeDirs(const std::string& path) {
  std::string cur;
  for (size_t i = 0; i <= path.size(); ++i) {
    if ((i == path.size() || path[i] == '/') && !cur.empty()) ::mkdir(cur.c_str(), 0755);
    if (i < path.size()) cur += path[i];
  }
}

}  // namespace

int main(int argc, char** argv) {
  tolva_test::TempDir dir;
  peer_harness::Nats nats;
  if (!tolva_bench::StartNats(dir, nats)) return 1;
  const std::string conf = dir.File("bench.json");
  MakeDirs(dir.File("db"));
  tolva_test::WriteFile(conf, "{ \"dataDir\": \"" + dir.File("db") +
                                  "\", \"defaultDatabase\": \"MCDB\", \"nats\": { "
                                  "\"url\": \"" +
                                  nats.url + "\" }, \"web\": { \"bind\": \"127.0.0.1\", \"port\": 0 } }");
  g_dbFile = dir.File("db/mcdb.db");
  const std::string pub = dir.File("pub");
  for (int a = 0; a < 50; ++a) {
    std::string name = "App" + std::to_string(a), procs;
    for (int p = 0; p < 4; ++p)
      procs += std::string(p ? "," : "") + "{\"ProcessType\": \"type" + std::to_string(p) + "\", \"ProcessID\": \"" +
               std::to_string(5000 + a) + "\", \"ProcessHandle\": \"" + std::to_string(p + 1) + "\"}";
    std::string folder = pub + "/WardtowerService/Wardtower/" + name + "-1";
    MakeDirs(folder);
    tolva_test::WriteFile(
        folder + "/app_info.json",
        "{\"AppName\": \"" + name + "\", \"SubSystem\": \"bench\", \"ProcessInfo\": [" + procs + "]}");
  }
  setenv("APP_CONF_FILE", conf.c_str(), 1);
  if (!tolva_bench::JoinTransport(kSelf, conf)) return 1;
  peer_harness::Peer peer;
  if (!tolva_bench::StartPeer(peer, dir, nats, kPeer)) return 1;
  tolva_test::ChildProcess monitor;
  const std::string ready = dir.File("monitor.ready");
  if (!monitor.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "Wardtower", "testwatchpost"},
                     {"APP_CONF_FILE=" + conf, "FILE_PUB_ROOT=" + pub, "APP_ROOT=" + dir.Path(),
                      "TESTWATCHPOST_READY=" + ready, "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                     dir.File("monitor.log")) ||
      !peer_harness::WaitForFile(ready, 30000)) {
    std::fprintf(stderr, "the service monitor does not start: %s\n",
                 tolva_test::ReadFile(dir.File("monitor.log")).c_str());
    return 1;
  }
  g_monitorHandle = static_cast<uint16_t>(std::atoi(tolva_test::ReadFile(ready).c_str()));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  monitor.Signal(SIGTERM);
  monitor.Wait(10000);
  return 0;
}
