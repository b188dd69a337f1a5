// SQL statements normalised per second, for short and long statements.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "SqlNormalizer.h"

namespace {

// Feeds fixed SQL texts to storehint::NormalizeSqlText and reports calls per second, once rotating
// through five mixed statements and once repeating a single select of 41 columns. Both benchmarks
// have their texts ready before the timed loop starts, so building them is not measured.
const std::vector<std::string>& Statements() {
  static const std::vector<std::string> statements = {
      "select t1.cName from InventoryDB..tFiber as t1 where (t1.cID = 0x1F and t1.cLen > 1.50)",
      "INSERT INTO tbl(c1,c2) VALUES (1,2),(3,4),(5,6)",
      "select x from a t1, b t2 where t1.id=t2.id",
      "update tNE set cName = @p1, cState = 2 where (cID = 17 and cType >= 3)",
      "delete from tLink where not (tLink.cID in (1, 2, 3, 4, 5)) and cAge > 2.5E3",
  };
  return statements;
}

void BM_NormalizeTypical(benchmark::State& state) {
  const auto& statements = Statements();
  size_t i = 0;
  for (auto _ : state) {
    // The modulo wraps the index: iterations 0 to 4 take each statement once and iteration 5
    // starts again with the first. DoNotOptimize keeps the compiler from discarding the unused
    // result.
    benchmark::DoNotOptimize(storehint::NormalizeSqlText(statements[i++ % statements.size()]));
  }
  state.counters["statements/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NormalizeTypical);

void BM_NormalizeLongSelect(benchmark::State& state) {
  std::string sql = "select ";
  for (int i = 0; i < 40; ++i) sql += "t1.c" + std::to_string(i) + ", ";
  sql += "t2.x from InventoryDB..tA t1, InventoryDB..tB t2 where (t1.k = t2.k and t1.v > 0.5)";
  for (auto _ : state) benchmark::DoNotOptimize(storehint::NormalizeSqlText(sql));
  state.counters["statements/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NormalizeLongSelect);

}  // namespace

BENCHMARK_MAIN();
