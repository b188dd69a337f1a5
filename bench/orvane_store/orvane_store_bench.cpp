// The customer store against the database driver: the customers a user
// sees (50 000 of 100 000, authorised directly) read through GetAllCustomer
// next to the raw join select, and 10 000 authorisation pairs written
// through InsertCustomerAndUser next to raw batched inserts. SQLite, then
// PostgreSQL when the test cluster is reachable, in the same run.
//
//   build/bench/bench_orvane_store            both back ends
//   build/bench/bench_orvane_store --backend=sqlite
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <list>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "DbTestEnv.h"
#include "ModuleMgr.h"
#include "NMLDataBaseAccessIF.h"
#include "SysConfReader.h"
#include "TNCustomerMgr.h"
#include "TestSupport.h"
#include "asncustomer.h"
#include "qcustomer.h"
#include "udao.h"

namespace {

constexpr int kCustomers = 100000;
constexpr int kPairs = 10000;
constexpr int kUser = 7;

const char* kCatalogue = R"(<udao>
  <statement name="OrvaneBench::Join__ExecSql">
    select c.cCustomerID, c.cAddress, c.cEmail, c.cLinkMan, c.cMemo, c.cName, c.cPhone, c.cZipCode, c.cLinkManJob,
           c.cAbbreviation, c.iVpnID, c.iGroupID, c.iVcn
    from InventoryDB..tCustomer c join InventoryDB..tCustomerAndNmsUser a on a.cCustomerID = c.cCustomerID
    where a.iUserID = {u}
  </statement>
  <statement name="OrvaneBench::Pair__ExecSql">
    insert into InventoryDB..tCustomerAndNmsUser (cCustomerID, iUserID) values ({c}, {u})
  </statement>
  <statement name="OrvaneBench::ClearPairs__ExecSql">delete from InventoryDB..tCustomerAndNmsUser where iUserID = {u}</statement>
  <statement name="OrvaneBench::ClearAll__ExecSql">delete from InventoryDB..tCustomer</statement>
</udao>)";

void BM_StoreGetAllCustomer(benchmark::State& state) {
  std::list<TNCustomerInfo> out;
  for (auto _ : state) {
    if (TNCustomerMgr::GetAllCustomer(out, kUser) != 0 || out.size() != kCustomers / 2u)
      state.SkipWithError("wrong read");
  }
  state.SetItemsProcessed(state.iterations() * (kCustomers / 2));
}

void BM_RawJoinSelect(benchmark::State& state) {
  for (auto _ : state) {
    dao::CSqlSession s;
    dao::CExecResult r;
    dao::CParamSet p;
    p.Set("u", dao::CParamValue(dao::ToDbValue(kUser)));
    s.Select("OrvaneBench::Join__ExecSql", p, r);
    std::list<TNCustomerInfo> out;
    while (r.FetchNextRow()) {
      TNCustomerInfo c;
      r >> c.m_customerId >> c.m_address >> c.m_email >> c.m_linkman >> c.m_memo >> c.m_name >> c.m_phone >>
          c.m_zipcode >> c.m_linkManJob >> c.m_abbreviation >> c.m_iVpnID >> c.m_iGroupID >> c.m_vcn;
      out.push_back(c);
    }
    if (out.size() != kCustomers / 2u) state.SkipWithError("wrong read");
  }
  state.SetItemsProcessed(state.iterations() * (kCustomers / 2));
}

void ClearPairs(int user) {
  dao::CSqlSession s;
  s.ExecAnySql("OrvaneBench::ClearPairs__ExecSql", user);
}

void BM_StoreInsertPairs(benchmark::State& state) {
  asncustomer::AsnCustomerAuthorizeReq req;
  req.userList.Append()->Set(kUser + 1);
  for (int c = 1; c <= kPairs; ++c) req.customerList.Append()->Set(c);
  for (auto _ : state) {
    state.PauseTiming();
    ClearPairs(kUser + 1);
    state.ResumeTiming();
    qcustomer::QAsnCustomerAuthorizeRpt rpt;
    if (TNCustomerMgr::InsertCustomerAndUser(req, rpt) != 0) state.SkipWithError("insert failed");
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}

void BM_RawBatchedPairs(benchmark::State& state) {
  std::vector<int32_t> customers, users(kPairs, kUser + 1);
  for (int c = 1; c <= kPairs; ++c) customers.push_back(c);
  for (auto _ : state) {
    state.PauseTiming();
    ClearPairs(kUser + 1);
    state.ResumeTiming();
    dao::CSqlSession s;
    s.BeginTransaction();
    for (size_t i = 0; i < customers.size(); i += 1000) {
      dao::CParamSet p;
      std::vector<int32_t> c(customers.begin() + i, customers.begin() + std::min(customers.size(), i + 1000));
      std::vector<int32_t> u(users.begin() + i, users.begin() + std::min(users.size(), i + 1000));
      p.Set("c", dao::detail::ToParamValue(c));
      p.Set("u", dao::detail::ToParamValue(u));
      if (!s.Insert("OrvaneBench::Pair__ExecSql", p).IsOK()) state.SkipWithError("raw insert failed");
    }
    s.Commit();
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}

bool Prepare(const std::string& backend, tolva_test::TempDir& dir) {
  std::string why = tolva_test::WriteDbDeployFile(dir.File(backend + ".json"), backend, dir.Path() + "/db");
  if (!why.empty()) {
    std::fprintf(stderr, "bench_orvane_store: %s not measured: %s\n", backend.c_str(), why.c_str());
    return false;
  }
  ZETOcommon::SysConfReader::Instance()->LoadFromFile(dir.File(backend + ".json"));
  if (backend == "postgresql") {
    std::string e;
    tolva_test::PgTestExec(
        "create schema if not exists inventorydb; drop table if exists inventorydb.tcustomer, "
        "inventorydb.tidcounter, inventorydb.tcustomerandnmsuser",
        e);
  }
  dao::CSqlSession s;
  for (const char* stmt : {"PatronTablesDAO::Create__ExecSql", "OrvaneTablesDAO::Create__ExecSql"}) {
    dao::CExecStatus st = s.ExecAnySql(stmt, dao::no_param);
    if (!st.IsOK()) {
      std::fprintf(stderr, "bench_orvane_store: %s: %s\n", stmt, st.GetErrMsg().c_str());
      return false;
    }
  }
  s.ExecAnySql("OrvaneBench::ClearAll__ExecSql", dao::no_param);
  ClearPairs(kUser);
  uint64_t v = 0x2010101;
  auto* db = dynamic_cast<NMLDataBaseAccessIF*>(
      ModuleMgr::Instance()->GetModuleInterface("patron", "NMLDataBaseAccessIF", &v));
  std::list<TNCustomerInfo> l;
  for (int i = 0; i < kCustomers; ++i) {
    TNCustomerInfo c;
    c.m_name = "customer " + std::to_string(i);
    c.m_address = c.m_email = c.m_linkman = c.m_memo = c.m_phone = c.m_zipcode = c.m_linkManJob = c.m_abbreviation =
        "text";
    l.push_back(c);
  }
  if (db == nullptr || db->BatchAddCustomer(l) != 0) {
    std::fprintf(stderr, "bench_orvane_store: %s: customers not stored\n", backend.c_str());
    return false;
  }
  std::list<TNCustomerInfo> all;
  db->GetAllCustomer(all);
  asncustomer::AsnCustomerAuthorizeReq req;
  req.userList.Append()->Set(kUser);
  int n = 0;
  for (const TNCustomerInfo& c : all)
    if (n++ % 2 == 0) req.customerList.Append()->Set(c.m_customerId);
  qcustomer::QAsnCustomerAuthorizeRpt rpt;
  return TNCustomerMgr::InsertCustomerAndUser(req, rpt) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Without --backend=: one child run per back end, one after the other.
  const std::string backend = tolva_bench::TakeBackend(argc, argv);
  if (backend.empty()) return tolva_bench::RunEachBackend(argc, argv);
  tolva_test::TempDir dir;
  std::string error;
  if (dao::LoadCatalogueText(kCatalogue, "bench_orvane_store", error) != 0) return 1;
  if (ModuleMgr::Instance()->LoadModuleByName("patron", 0) == nullptr) return 1;
  if (!Prepare(backend, dir)) return backend == "postgresql" ? 0 : 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark((backend + "/StoreGetAllCustomer").c_str(), BM_StoreGetAllCustomer)
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((backend + "/RawJoinSelect").c_str(), BM_RawJoinSelect)
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((backend + "/StoreInsertPairs").c_str(), BM_StoreInsertPairs)
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((backend + "/RawBatchedPairs").c_str(), BM_RawBatchedPairs)
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
