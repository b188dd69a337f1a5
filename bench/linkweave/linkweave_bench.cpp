// The fibre cache with 1M fibres loaded (10000 NEs, 100 fibres each, every
// fibre on its own pair of ports): lookups per second by fibre id (one, and
// ten through the in-order list form), by port and by NE; one fibre added
// and removed again; the same-fibre check between two busy NEs; and the lock
// manager's lock/unlock pairs per second from 1 to 8 threads, each pair
// writing its four lines to the object-lock log (under a temporary
// installation root).
//
//   build/bench/bench_linkweave
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "SDHDataManager.h"
#include "TNLockMgr.h"
#include "TestSupport.h"

namespace {

constexpr int kFibers = 1000000;
constexpr int kNEs = 10000;

ns_utilmib::TNCPPortIndex PortOf(long ne, long port) { return ns_utilmib::TNCPPortIndex(0, ne, -1, 1, -1, port); }

SDHDataManager& Cache() {
  static SDHDataManager* cache = [] {
    auto* c = new SDHDataManager();
    for (int id = 1; id <= kFibers; ++id) {
      ns_utilmib::TELinkweave f;
      f.m_iFiberID = id;
      f.m_strName = "fiber-" + std::to_string(id);
      const long ne = 1 + (id % kNEs);
      f.SetSrcPort(PortOf(ne, id));
      f.SetSnkPort(PortOf(1 + ((id + 1) % kNEs), id));
      c->AddFiber(f);
    }
    return c;
  }();
  return *cache;
}

void BM_CacheLookupById(benchmark::State& state) {
  SDHDataManager& c = Cache();
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> id(1, kFibers);
  ns_utilmib::TELinkweave out;
  for (auto _ : state) benchmark::DoNotOptimize(c.GetFiberbyID(id(rng), out));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CacheLookupById);

// Ten ids by the list form, which walks the fibres in order for each id.
void BM_CacheLookupByIdList(benchmark::State& state) {
  SDHDataManager& c = Cache();
  std::mt19937 rng(4);
  std::uniform_int_distribution<int> id(1, kFibers);
  std::list<ns_utilmib::TELinkweave> out;
  for (auto _ : state) {
    std::list<int> ids;
    for (int i = 0; i < 10; ++i) ids.push_back(id(rng));
    benchmark::DoNotOptimize(c.GetFiberbyID(ids, out));
  }
  state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_CacheLookupByIdList);

void BM_CacheLookupByPort(benchmark::State& state) {
  SDHDataManager& c = Cache();
  std::mt19937 rng(2);
  std::uniform_int_distribution<int> id(1, kFibers);
  ns_utilmib::TELinkweave out, in;
  for (auto _ : state) {
    const int i = id(rng);
    benchmark::DoNotOptimize(c.GetFiberInfoByPortIndex(PortOf(1 + (i % kNEs), i), out, in));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CacheLookupByPort);

void BM_CacheLookupByNE(benchmark::State& state) {
  SDHDataManager& c = Cache();
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> ne(1, kNEs);
  std::vector<int> ids;
  for (auto _ : state) benchmark::DoNotOptimize(c.GetFiberIDByNE(static_cast<uint64_t>(ne(rng)), ids));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CacheLookupByNE);

// One fibre added to the loaded cache and removed again (all indexes).
void BM_AddAndRemoveFiber(benchmark::State& state) {
  SDHDataManager& c = Cache();
  ns_utilmib::TELinkweave f;
  f.m_iFiberID = kFibers + 1;
  f.m_strName = "added";
  f.SetSrcPort(PortOf(1, kFibers + 1));
  f.SetSnkPort(PortOf(2, kFibers + 1));
  for (auto _ : state) {
    benchmark::DoNotOptimize(c.AddFiber(f));
    c.RemoveNode(f.m_iFiberID, 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddAndRemoveFiber);

// The same-fibre check of a creation: a new fibre between two NEs that
// already share `range(0)` fibres (none on its ports).
void BM_SameFiberBetweenBusyNEs(benchmark::State& state) {
  const int shared = static_cast<int>(state.range(0));
  SDHDataManager c;
  for (int id = 1; id <= shared; ++id) {
    ns_utilmib::TELinkweave f;
    f.m_iFiberID = id;
    f.SetSrcPort(PortOf(1, id));
    f.SetSnkPort(PortOf(2, id));
    c.AddFiber(f);
  }
  ns_utilmib::TELinkweave asked, same;
  asked.SetSrcPort(PortOf(1, shared + 1));
  asked.SetSnkPort(PortOf(2, shared + 1));
  for (auto _ : state) benchmark::DoNotOptimize(c.GetSameFiber(asked, same));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SameFiberBetweenBusyNEs)->Arg(1000)->Arg(10000);

// Read locks on random fibres: pairs that only meet compatible holders.
void BM_LockUnlockRead(benchmark::State& state) {
  std::mt19937 rng(static_cast<unsigned>(state.thread_index()) + 10);
  std::uniform_int_distribution<uint32_t> id(1, kFibers);
  for (auto _ : state) {
    TNGuard g(LOCK_TYPE_FIBER, id(rng), LOCK_OBJ_READ);
    benchmark::DoNotOptimize(g.m_iResult);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LockUnlockRead)->ThreadRange(1, 8)->UseRealTime();

// Change locks on a few shared fibres: pairs that wait for each other.
void BM_LockUnlockChangeContended(benchmark::State& state) {
  std::mt19937 rng(static_cast<unsigned>(state.thread_index()) + 20);
  std::uniform_int_distribution<uint32_t> id(1, 16);
  for (auto _ : state) {
    TNGuard g(LOCK_TYPE_FIBER, id(rng), LOCK_OBJ_CHANGE);
    benchmark::DoNotOptimize(g.m_iResult);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LockUnlockChangeContended)->ThreadRange(1, 8)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  tolva_test::TempDir root;
  setenv("APP_ROOT", root.Path().c_str(), 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("object-lock log: %s\n", GetObjLockLogPath().c_str());
  return 0;
}
