// Keyed row lookups in the engine's typed tables against a std::unordered_map
// of the same keys: an indexed u64 table of 1M rows, and a 175 table of kind
// 1 (u64, indexed) of 1M rows read through TEValue keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

#include "kld_175_tableobject.h"

namespace {

constexpr int kRows = 1000000;

const std::vector<uint64_t>& Keys() {
  static const std::vector<uint64_t> keys = [] {
    std::vector<uint64_t> k(kRows);
    std::mt19937_64 rng(42);
    for (auto& v : k) v = rng();
    return k;
  }();
  return keys;
}

// Lookup order: a fixed shuffle of the keys.
const std::vector<uint64_t>& Probes() {
  static const std::vector<uint64_t> probes = [] {
    std::vector<uint64_t> p = Keys();
    std::shuffle(p.begin(), p.end(), std::mt19937_64(7));
    return p;
  }();
  return probes;
}

void BM_U64TableFindRowIndexed(benchmark::State& state) {
  Questor::CU64TableObject t("id");
  for (uint64_t k : Keys()) t.AddRow(k);
  t.BuildIndex();
  const auto& probes = Probes();
  size_t i = 0;
  for (auto _ : state) {
    int row = 0;
    benchmark::DoNotOptimize(t.FindRow(probes[i], 0, -1, row));
    if (++i == probes.size()) i = 0;
  }
}
BENCHMARK(BM_U64TableFindRowIndexed);

void BM_Table175FindRow(benchmark::State& state) {
  Questor::CKLD175TableObjectEx t(std::vector<std::string>{"id"}, 1);
  t.Initialize(kRows);
  const auto& keys = Keys();
  for (int r = 0; r < kRows; ++r) t.SetCellValue(0, r, Questor::U64ToTEValue(keys[static_cast<size_t>(r)]));
  t.BuildIndex();
  std::vector<std::vector<TEValue>> probes;
  probes.reserve(4096);
  for (size_t i = 0; i < 4096; ++i) probes.push_back({Questor::U64ToTEValue(Probes()[i])});
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.FindRow(probes[i], 0, -1));
    if (++i == probes.size()) i = 0;
  }
}
BENCHMARK(BM_Table175FindRow);

void BM_UnorderedMapFind(benchmark::State& state) {
  std::unordered_map<uint64_t, int> m;
  m.reserve(kRows);
  const auto& keys = Keys();
  for (int r = 0; r < kRows; ++r) m[keys[static_cast<size_t>(r)]] = r;
  const auto& probes = Probes();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.find(probes[i]));
    if (++i == probes.size()) i = 0;
  }
}
BENCHMARK(BM_UnorderedMapFind);

}  // namespace

BENCHMARK_MAIN();
