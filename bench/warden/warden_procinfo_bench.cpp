// The process list of command 4193202 answered from the device access
// manager's cache: a real device access process (3000, tolva-launch with the
// test boot library loading "warden") filled from the service-monitor
// stand-in (3006) with 20 applications of 4 processes each; this process
// (9101) asks it, side by side with a raw NATS request/reply that carries
// the same bytes to a test peer (9102).
//
//   build/bench/bench_warden_procinfo
#include <benchmark/benchmark.h>
#include <limits.h>
#include <nats/nats.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "AsnCodec.h"
#include "BenchPeers.h"
#include "BenchSupport.h"
#include "CAsnCmd.h"
#include "PeerHarness.h"
#include "SysConfReader.h"
#include "WardenMoni.h"
#include "ZetoAppMgr.h"
#include "ZetoTransport.h"

namespace {

constexpr uint16_t kSelf = 9101;
constexpr uint16_t kPeer = 9102;
constexpr unsigned long kProcInfo = 4193202;
uint16_t g_wardenHandle = 0;

int Ask(AsnMoniGetAllProcInfoAck& rsp) {
  AsnMoniUserID req;
  return CAsnPhyCmd::Exec(kProcInfo, req, rsp, CProcID(3000, g_wardenHandle), 5, 1, 0);
}

size_t Processes(const AsnMoniGetAllProcInfoAck& rsp) {
  size_t n = 0;
  if (rsp.oMoniAllProcInfo.get() != nullptr)
    for (unsigned long i = 0; i < rsp.oMoniAllProcInfo->Count(); ++i)
      n += rsp.oMoniAllProcInfo->At(i)->oMoniOneProcInfoList.Count();
  return n;
}

void BM_ProcInfoFromCache(benchmark::State& state) {
  size_t procs = 0;
  for (auto _ : state) {
    AsnMoniGetAllProcInfoAck rsp;
    if (Ask(rsp) != 0) {
      state.SkipWithError("no answer");
      break;
    }
    procs = Processes(rsp);
  }
  state.counters["processes"] = static_cast<double>(procs);
  state.SetItemsProcessed(state.iterations());
}

// The same bytes as the command's answer, out and back.
void BM_RawNatsSameBytes(benchmark::State& state) {
  AsnMoniGetAllProcInfoAck rsp;
  Ask(rsp);
  tolva_bench::RawNatsRoundTrip(state, rsp, kPeer);
}

BENCHMARK(BM_ProcInfoFromCache)->UseRealTime();
BENCHMARK(BM_RawNatsSameBytes)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  tolva_test::TempDir dir;
  peer_harness::Nats nats;
  if (!tolva_bench::StartNats(dir, nats)) return 1;
  std::string deployed;
  for (int a = 0; a < 20; ++a) {
    std::string procs;
    for (int p = 0; p < 4; ++p)
      procs += std::string(p ? "," : "") + R"({"processType": "type)" + std::to_string(p) + R"(", "processID": )" +
               std::to_string(5000 + a) + R"(, "processHandle": )" + std::to_string(p + 1) + R"(, "status": 1})";
    deployed += std::string(a ? "," : "") + R"({"appName": "App)" + std::to_string(a) +
                R"(", "subSystem": "bench", "processes": [)" + procs + "]}";
  }
  tolva_test::WriteFile(dir.File("svcmon.json"), R"({"deployed": [)" + deployed + "]}");
  if (!tolva_bench::JoinTransport(kSelf, nats.confFile)) return 1;
  peer_harness::Peer peer;
  if (!tolva_bench::StartPeer(peer, dir, nats, kPeer)) return 1;
  const std::string lib = "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir();
  tolva_test::ChildProcess monitor, warden;
  if (!tolva_bench::Started(monitor, {tolva_test::BinaryPath("tolva-launch"), "--name", "svcmon", "simsvcmon"},
                            {"APP_CONF_FILE=" + nats.confFile, "SIMSVCMON_TABLE=" + dir.File("svcmon.json"),
                             "SIMSVCMON_READY=" + dir.File("svcmon.ready"), lib},
                            dir.File("svcmon.log"), dir.File("svcmon.ready")) ||
      !tolva_bench::Started(warden, {tolva_test::BinaryPath("tolva-launch"), "--name", "gatehouse", "svctestboot"},
                            {"APP_CONF_FILE=" + nats.confFile, "APP_ROOT=" + dir.Path(), "SVCBOOT_PROC=3000",
                             "SVCBOOT_MODULES=warden", "SVCBOOT_READY=" + dir.File("3000.ready"), lib},
                            dir.File("3000.log"), dir.File("3000.ready")))
    return 1;
  g_wardenHandle = static_cast<uint16_t>(std::atoi(tolva_test::ReadFile(dir.File("3000.ready")).c_str()));
  // The first request fills the cache.
  size_t procs = 0;
  for (int i = 0; i < 200 && procs == 0; ++i) {
    AsnMoniGetAllProcInfoAck rsp;
    if (Ask(rsp) == 0) procs = Processes(rsp);
    if (procs == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (procs == 0) {
    std::fprintf(stderr, "the cache stays empty: %s\n", tolva_test::ReadFile(dir.File("3000.log")).c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (tolva_test::ChildProcess* p : {&warden, &monitor}) {
    p->Signal(SIGTERM);
    p->Wait(10000);
  }
  return 0;
}
