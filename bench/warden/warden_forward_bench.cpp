// Device commands forwarded by the device access manager: 104 (refresh) sent
// to a real device access process (3000), which asks the management-centre
// stand-in (3001) for the owner and forwards it to the NE manager stand-in
// (2301); side by side, the same request sent straight to the NE manager.
//
//   build/bench/bench_warden_forward
#include <benchmark/benchmark.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchPeers.h"
#include "BenchSupport.h"
#include "CAsnCmd.h"
#include "PeerHarness.h"
#include "SysConfReader.h"
#include "ZetoAppMgr.h"
#include "asnemsif.h"
#include "asntopo.h"

namespace {

constexpr uint16_t kSelf = 9101;
uint16_t g_warden = 0, g_nemgr = 0;

void Refresh(benchmark::State& state, const CProcID& to) {
  AsnRefreshDevReq req;
  req.iDevID.Set(7);
  for (auto _ : state) {
    AsnTopoRespMsg rsp;
    if (CAsnPhyCmd::Exec(104, req, rsp, to, 5, 1, 0) != 0 || rsp.iReturnCode.Value() != 0) {
      state.SkipWithError("no answer");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ForwardedThroughWarden(benchmark::State& state) { Refresh(state, CProcID(3000, g_warden)); }
void BM_StraightToNemgr(benchmark::State& state) { Refresh(state, CProcID(2301, g_nemgr)); }

BENCHMARK(BM_ForwardedThroughWarden)->UseRealTime();
BENCHMARK(BM_StraightToNemgr)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  tolva_test::TempDir dir;
  peer_harness::Nats nats;
  if (!tolva_bench::StartNats(dir, nats, kSelf)) return 1;
  const std::string lib = "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir();
  const std::string conf = "APP_CONF_FILE=" + nats.confFile;
  tolva_test::WriteFile(dir.File("mc.json"), "{}");
  tolva_test::WriteFile(dir.File("nemgr.json"), "{}");
  tolva_test::ChildProcess mc, nemgr, warden;
  if (!tolva_bench::Started(mc, {tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "simmc"},
                            {conf, "SIMMC_TABLES=" + dir.File("mc.json"), "SIMMC_READY=" + dir.File("mc.ready"), lib},
                            dir.File("mc.log"), dir.File("mc.ready")) ||
      !tolva_bench::Started(nemgr, {tolva_test::BinaryPath("tolva-launch"), "--name", "nemgr", "simnemgr"},
                            {conf, "SIMNEMGR_PROC=2301", "SIMNEMGR_TABLE=" + dir.File("nemgr.json"),
                             "SIMNEMGR_READY=" + dir.File("nemgr.ready"), lib},
                            dir.File("nemgr.log"), dir.File("nemgr.ready")) ||
      !tolva_bench::Started(warden, {tolva_test::BinaryPath("tolva-launch"), "--name", "gatehouse", "svctestboot"},
                            {conf, "APP_ROOT=" + dir.Path(), "SVCBOOT_PROC=3000", "SVCBOOT_MODULES=warden",
                             "SVCBOOT_READY=" + dir.File("3000.ready"), lib},
                            dir.File("3000.log"), dir.File("3000.ready")))
    return 1;
  g_warden = static_cast<uint16_t>(std::atoi(tolva_test::ReadFile(dir.File("3000.ready")).c_str()));
  g_nemgr = static_cast<uint16_t>(std::atoi(tolva_test::ReadFile(dir.File("nemgr.ready")).c_str()));
  tolva_test::WriteFile(dir.File("mc.json"),
                        R"({"devices": [{"devId": 7, "neType": 1, "managers": [{"procId": 2301, "handle": )" +
                            std::to_string(g_nemgr) + "}]}]}");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (tolva_test::ChildProcess* p : {&warden, &nemgr, &mc}) {
    p->Signal(SIGTERM);
    p->Wait(10000);
  }
  return 0;
}
