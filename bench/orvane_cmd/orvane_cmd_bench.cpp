// Customers added through command 11535168 of a real inventory process
// (tolva-launch with the customer module, over a private NATS server): two
// clients, 100 customers per request, next to raw inserts of the same
// customer and authorisation rows through the database driver. SQLite, then
// PostgreSQL when the test cluster is reachable, in the same run.
//
//   build/bench/bench_orvane_cmd            both back ends
//   build/bench/bench_orvane_cmd --backend=sqlite
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "ModuleMgr.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "ZetoTaskCreator.h"
#include "asncustomer.h"
#include "udao.h"

namespace {

constexpr int kPerRequest = 100;
constexpr int kClients = 2;

const char* kCatalogue = R"(<udao>
  <statement name="OrvaneCmdBench::Customer__ExecSql">
    insert into InventoryDB..tCustomer (cAddress, cEmail, cLinkMan, cMemo, cName, cPhone, cZipCode, cLinkManJob,
                                        cAbbreviation, iVpnID, iGroupID, iVcn)
    values ('a', 'e', 'l', 'm', {name}, '1', 'z', 'j', 'ab', -1, -1, 2)
  </statement>
  <statement name="OrvaneCmdBench::Pair__ExecSql">
    insert into InventoryDB..tCustomerAndNmsUser (cCustomerID, iUserID, iProcID, iProcHandle)
    select cCustomerID, {u}, 0, 0 from InventoryDB..tCustomer where cName = {name}
  </statement>
</udao>)";

struct Setup {
  tolva_test::TempDir dir;
  std::unique_ptr<tolva_test::NatsServer> nats;
  tolva_test::ChildProcess peer;
  uint16_t handle = 0;
  uint32_t user = 0;
  std::string token;
};
Setup* g_setup = nullptr;
std::atomic<int> g_serial{0};

std::string Encode(const asncustomer::AsnAddCustomerReq& req) {
  std::string body;
  ZetoGetAsnCodec()->encode(const_cast<asncustomer::AsnAddCustomerReq*>(&req), body);
  return body;
}

// One request of 100 new customers; true when every one was added.
bool AddOnce() {
  asncustomer::AsnAddCustomerReq req;
  for (int i = 0; i < kPerRequest; ++i) {
    asncustomer::AsnCustomer* c = req.customerList.Append();
    c->name = "bench " + std::to_string(g_serial++);
    c->phone = "1";
    c->vcnStatus = 2;
  }
  std::string body = Encode(req);
  CmdMSG* m = ZetoMakeCmdMsg(body.data(), body.size());
  m->m_ulCmdCode = 11535168;
  m->m_usDstProcId = 3023;
  m->m_usDstHandle = g_setup->handle;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  uint8_t* x = m->Bytes();
  x[4] = 10, x[5] = 1, x[6] = 2, x[7] = 3;
  ZetoMsgSetToken(m, g_setup->token);
  CmdMSG* answer = nullptr;
  ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, 120);
  bool ok = answer != nullptr && ZetoMsgGetErrorCode(answer) == ZETO_SUCCESS;
  if (ok) {
    asncustomer::AsnAddCustomerRsp rsp;
    ok = ZetoGetAsnCodec()->decode(&rsp, answer->Body(), answer->BodyLen()) == 0 &&
         rsp.resultList.Count() == static_cast<unsigned long>(kPerRequest);
    for (auto it = rsp.resultList.begin(); ok && it != rsp.resultList.end(); ++it) ok = *it == 0;
  }
  delete answer;
  return ok;
}

void BM_Command11535168(benchmark::State& state) {
  for (auto _ : state) {
    std::atomic<bool> ok{true};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) clients.emplace_back([&ok] { ok = AddOnce() && ok; });
    for (std::thread& t : clients) t.join();
    if (!ok) state.SkipWithError("an addition failed");
  }
  state.SetItemsProcessed(state.iterations() * kClients * kPerRequest);
}

void BM_RawCustomerAndPairInserts(benchmark::State& state) {
  for (auto _ : state) {
    std::atomic<bool> ok{true};
    std::vector<std::thread> clients;
    for (int t = 0; t < kClients; ++t)
      clients.emplace_back([&ok] {
        dao::CSqlSession s;
        s.BeginTransaction();
        for (int i = 0; i < kPerRequest; ++i) {
          dao::CParamSet p;
          p.Set("name", dao::CParamValue(dao::ToDbValue("raw " + std::to_string(g_serial++))));
          p.Set("u", dao::CParamValue(dao::ToDbValue(static_cast<int32_t>(g_setup->user))));
          if (!s.Insert("OrvaneCmdBench::Customer__ExecSql", p).IsOK() ||
              !s.Insert("OrvaneCmdBench::Pair__ExecSql", p).IsOK())
            ok = false;
        }
        s.Commit();
      });
    for (std::thread& t : clients) t.join();
    if (!ok) state.SkipWithError("a raw insert failed");
  }
  state.SetItemsProcessed(state.iterations() * kClients * kPerRequest);
}

void Copy(const std::string& rel, const std::string& root) {
  const std::string src = std::string(TOLVA_SOURCE_ROOT) + "/package/" + rel;
  std::filesystem::create_directories(std::filesystem::path(root + "/" + rel).parent_path());
  tolva_test::WriteFile(root + "/" + rel, tolva_test::ReadFile(src));
}

bool Prepare(const std::string& backend, Setup& s) {
  s.nats = std::make_unique<tolva_test::NatsServer>(s.dir.Path());
  if (!s.nats->Start()) return false;
  std::string why = tolva_test::WriteDbDeployFile(s.dir.File("deploy.json"), backend, s.dir.Path() + "/db",
                                                  "\"nats\": {\"url\": \"" + s.nats->Url() + "\"}");
  if (!why.empty()) {
    std::fprintf(stderr, "bench_orvane_cmd: %s not measured: %s\n", backend.c_str(), why.c_str());
    return false;
  }
  ZETOcommon::SysConfReader::Instance()->LoadFromFile(s.dir.File("deploy.json"));
  if (backend == "postgresql") {
    std::string e;
    tolva_test::PgTestExec(
        "create schema if not exists inventorydb; drop table if exists inventorydb.tcustomer, inventorydb.tidcounter, "
        "inventorydb.tcustomerandnmsuser, inventorydb.tcustomerisautoauthorize; create schema if not exists mcdb; "
        "drop table if exists mcdb.tbl_secuser, mcdb.tbl_secuserright",
        e);
  }
  dao::CSqlSession db;
  for (const char* stmt : {"PatronTablesDAO::Create__ExecSql", "OrvaneTablesDAO::Create__ExecSql"})
    if (!db.ExecAnySql(stmt, dao::no_param).IsOK()) return false;
  for (const char* rel : {"rtsp/orvane/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp",
                          "rtsp/orvane/etc/objecttype/en_US/MCDB..tbl_ObjectType.bcp"})
    Copy(rel, s.dir.Path());
  ZetoKeyStore::Instance().SetPath(s.dir.File("keys/tolva.key"));
  uint32_t first = 0;
  ZetoGetSecStore().AddUser("first", first);
  ZetoGetSecStore().AddUser("bench", s.user);
  ZetoGetSecStore().AddRight(s.user, ZetoRight{201, 16, 0, -1});
  if (ZETOsm::IssueToken(s.user, "10.1.2.3", 3600, s.token) != 0) return false;
  if (!InitProcessEnv(9573, nullptr, false, 0, nullptr, true)) return false;
  const std::string ready = s.dir.File("inv.ready");
  if (!s.peer.Start(
          {tolva_test::BinaryPath("tolva-launch"), "--name", "inventory", "orvanepeer"},
          {"APP_CONF_FILE=" + s.dir.File("deploy.json"), "APP_ROOT=" + s.dir.Path(), "ORVANEPEER_READY=" + ready,
           "TOLVA_KEY_FILE=" + s.dir.File("keys/tolva.key"), "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
          s.dir.File("inv.out")))
    return false;
  for (int i = 0; i < 1000 && !tolva_test::FileExists(ready); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!tolva_test::FileExists(ready)) return false;
  s.handle = static_cast<uint16_t>(std::stoi(tolva_test::ReadFile(ready)));
  return AddOnce();  // warm: the first request loads the module's tables and caches
}

}  // namespace

int main(int argc, char** argv) {
  const std::string backend = tolva_bench::TakeBackend(argc, argv);
  if (backend.empty()) return tolva_bench::RunEachBackend(argc, argv);
  std::string error;
  if (dao::LoadCatalogueText(kCatalogue, "bench_orvane_cmd", error) != 0) return 1;
  // The module's library brings its statements (the tables of the set-up).
  for (const char* m : {"patron", "orvane"})
    if (ModuleMgr::Instance()->LoadModuleByName(m, 0) == nullptr) return 1;
  Setup setup;
  g_setup = &setup;
  if (!Prepare(backend, setup)) {
    std::fprintf(stderr, "bench_orvane_cmd: %s: set-up failed\n%s", backend.c_str(),
                 tolva_test::ReadFile(setup.dir.File("inv.out")).c_str());
    return backend == "postgresql" ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark((backend + "/Command11535168").c_str(), BM_Command11535168)
      ->Iterations(10)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark((backend + "/RawCustomerAndPairInserts").c_str(), BM_RawCustomerAndPairInserts)
      ->Iterations(10)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  setup.peer.Signal(SIGTERM);
  setup.peer.Wait(10000);
  ZetoAppMgr::Destroy();
  return 0;
}
