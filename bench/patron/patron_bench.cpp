// Customer rows per second through the module's interface, next to the same
// work done with libudao directly (a batched insert of the same columns and a
// plain select read to the end), over 100 000 customers.
//
//   build/bench/bench_patron                 SQLite
//   TOLVA_TEST_PG_CONNINFO=... build/bench/bench_patron --backend=postgresql
#include <benchmark/benchmark.h>

#include <list>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "DbTestEnv.h"
#include "ModuleMgr.h"
#include "NMLDataBaseAccessIF.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "udao.h"

namespace {

constexpr int kRows = 100000;
NMLDataBaseAccessIF* g_db = nullptr;

const char* kCatalogue = R"(<udao>
  <statement name="PatronBench::RawInsert__ExecSql">
    insert into InventoryDB..tCustomer(cAddress, cEmail, cLinkMan, cMemo, cName, cPhone, cZipCode, cLinkManJob,
                                       cAbbreviation, iVpnID, iGroupID, iVcn)
    values ({a}, {a}, {a}, {a}, {n}, {a}, {a}, {a}, {a}, {i}, {i}, {i})
  </statement>
  <statement name="PatronBench::RawSelect__ExecSql">
    select cCustomerID, cAddress, cEmail, cLinkMan, cMemo, cName, cPhone, cZipCode, cLinkManJob, cAbbreviation,
           iVpnID, iGroupID, iVcn from InventoryDB..tCustomer
  </statement>
  <statement name="PatronBench::Clear__ExecSql">delete from InventoryDB..tCustomer</statement>
</udao>)";

void Clear() {
  dao::CSqlSession s;
  s.ExecAnySql("PatronBench::Clear__ExecSql", dao::no_param);
}

std::list<TNCustomerInfo> Customers() {
  std::list<TNCustomerInfo> l;
  for (int i = 0; i < kRows; ++i) {
    TNCustomerInfo c;
    c.m_name = "customer " + std::to_string(i);
    c.m_address = c.m_email = c.m_linkman = c.m_memo = c.m_phone = c.m_zipcode = c.m_linkManJob = c.m_abbreviation =
        "text";
    c.m_iVpnID = c.m_iGroupID = c.m_vcn = 1;
    l.push_back(c);
  }
  return l;
}

void BM_PatronBatchAddCustomer(benchmark::State& state) {
  const auto customers = Customers();
  for (auto _ : state) {
    state.PauseTiming();
    Clear();
    state.ResumeTiming();
    if (g_db->BatchAddCustomer(customers) != 0) state.SkipWithError("BatchAddCustomer failed");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RawBatchedInsert(benchmark::State& state) {
  std::vector<std::string> names, texts(kRows, "text");
  std::vector<int32_t> ints(kRows, 1);
  for (int i = 0; i < kRows; ++i) names.push_back("customer " + std::to_string(i));
  for (auto _ : state) {
    state.PauseTiming();
    Clear();
    state.ResumeTiming();
    dao::CSqlSession s;
    s.BeginTransaction();
    dao::CParamSet p;
    p.Set("a", dao::detail::ToParamValue(texts));
    p.Set("n", dao::detail::ToParamValue(names));
    p.Set("i", dao::detail::ToParamValue(ints));
    if (!s.Insert("PatronBench::RawInsert__ExecSql", p).IsOK()) state.SkipWithError("insert failed");
    s.Commit();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_PatronGetAllCustomer(benchmark::State& state) {
  Clear();
  g_db->BatchAddCustomer(Customers());
  std::list<TNCustomerInfo> all;
  for (auto _ : state) {
    g_db->GetAllCustomer(all);
    if (all.size() != static_cast<size_t>(kRows)) state.SkipWithError("wrong row count");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RawSelect(benchmark::State& state) {
  for (auto _ : state) {
    dao::CSqlSession s;
    dao::CExecResult r;
    s.Select("PatronBench::RawSelect__ExecSql", dao::no_param, r);
    int64_t rows = 0;
    while (r.FetchNextRow()) {
      int32_t id = 0, a = 0, b = 0, c = 0;
      std::string t[9];
      r >> id;
      for (auto& x : t) r >> x;
      r >> a >> b >> c;
      ++rows;
    }
    if (rows != kRows) state.SkipWithError("wrong row count");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_PatronBatchAddCustomer)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawBatchedInsert)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatronGetAllCustomer)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSelect)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::string backend = tolva_bench::TakeBackend(argc, argv);
  if (backend.empty()) backend = "sqlite";
  tolva_test::TempDir dir;
  std::string why = tolva_test::WriteDbDeployFile(dir.File("deploy.json"), backend, dir.Path() + "/db");
  if (!why.empty()) {
    std::fprintf(stderr, "bench_patron: %s\n", why.c_str());
    return 1;
  }
  ZETOcommon::SysConfReader::Instance()->LoadFromFile(dir.File("deploy.json"));
  std::string error;
  if (dao::LoadCatalogueText(kCatalogue, "bench_patron", error) != 0) return 1;
  if (ModuleMgr::Instance()->LoadModuleByName("patron", 0) == nullptr) return 1;
  uint64_t v = 0x2010101;
  g_db = dynamic_cast<NMLDataBaseAccessIF*>(
      ModuleMgr::Instance()->GetModuleInterface("patron", "NMLDataBaseAccessIF", &v));
  dao::CSqlSession s;
  if (g_db == nullptr || !s.ExecAnySql("PatronTablesDAO::Create__ExecSql", dao::no_param).IsOK()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
