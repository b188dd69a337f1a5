// Resource ids of cached fibres through TNSDHDataMgrIF::GetResIDByFiberIDs,
// 10 fibres a call, asked from a stand-in resource service (a local HTTPS
// peer) that answers each native id after 1 ms that it knows no resource id
// (such answers are not cached): time per call; and how long a fibre root
// write lock asked while such a call runs waits for it (counter
// "writer_wait_ms", the mean per call).
//
//   build/bench/bench_linkweave_resid
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "CHttpClient.h"
#include "RestPeer.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TNLockMgr.h"
#include "TNSDHDataMgrIF.h"
#include "TestSupport.h"

namespace {

constexpr int kFibres = 10;

struct Service {
  tolva_test::TempDir dir;
  tolva_sim::RestPeer peer{true, dir.Path()};
  std::atomic<int> asked{0};
  std::vector<int> ids;

  Service() {
    CHttpClient::setTrustedCAFile(peer.CertFile());
    // No resource id known: nothing is cached, so every call asks again.
    peer.SetHandler([this](const tolva_sim::RestPeer::Request&) {
      ++asked;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return tolva_sim::RestPeer::Answer{200, R"({"objList": []})"};
    });
    const std::string conf = dir.File("deploy.json");
    tolva_test::WriteFile(conf, R"({"processes": {"lwbench": {"IR": {"ip": "127.0.0.1", "port": )" +
                                    std::to_string(peer.Port()) + "}}}}");
    setenv("APP_CONF_FILE", conf.c_str(), 1);
    setenv("PROCESS_NAME", "lwbench", 1);
    ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf);
    std::vector<ns_utilmib::TELinkweave> fibres(kFibres);
    for (int i = 0; i < kFibres; ++i) {
      fibres[i].m_iFiberID = i + 1;
      fibres[i].m_strDN = "N-" + std::to_string(i + 1);
      ids.push_back(i + 1);
    }
    pSDHDataManager->LoadRecords(fibres, {});
  }
};

Service& TheService() {
  static Service* s = new Service();
  return *s;
}

void BM_GetResIDByFiberIDs(benchmark::State& state) {
  Service& s = TheService();
  for (auto _ : state) {
    std::vector<std::string> out;
    TNSDHDataMgrIF::GetResIDByFiberIDs(s.ids, out);
    benchmark::DoNotOptimize(out);
    if (out.size() != static_cast<size_t>(kFibres)) state.SkipWithError("resource ids missing");
  }
  s.peer.ClearRequests();
}
BENCHMARK(BM_GetResIDByFiberIDs)->Unit(benchmark::kMillisecond)->UseRealTime();

// A root write lock asked once the service has the call's first question.
void BM_RootWriteWhileResIDsAreAsked(benchmark::State& state) {
  Service& s = TheService();
  double waitedMs = 0;
  for (auto _ : state) {
    const int before = s.asked.load();
    std::thread lookup([&] {
      std::vector<std::string> out;
      TNSDHDataMgrIF::GetResIDByFiberIDs(s.ids, out);
    });
    while (s.asked.load() == before) std::this_thread::yield();
    const auto t0 = std::chrono::steady_clock::now();
    {
      TNGuardRoot guard(LOCK_TYPE_FIBER, LOCK_ROOT_WRITE);
      benchmark::DoNotOptimize(guard.m_iResult);
    }
    waitedMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    lookup.join();
  }
  state.counters["writer_wait_ms"] = waitedMs / static_cast<double>(state.iterations());
  s.peer.ClearRequests();
}
BENCHMARK(BM_RootWriteWhileResIDsAreAsked)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The lock manager's object-lock log goes under a temporary root.
  tolva_test::TempDir root;
  setenv("APP_ROOT", root.Path().c_str(), 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
