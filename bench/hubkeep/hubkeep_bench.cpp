// Owner queries (1134592) of 100 cached NEs per request, answered by the NE
// manager centre of this process (3001, local transport), against a
// round trip of the same request and answer sizes to a handler that only
// fills the answer, in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "CAsnCmd.h"
#include "DbTestEnv.h"
#include "HubkeepClients.h"
#include "HubkeepFrame.h"
#include "HubkeepOwnerCache.h"
#include "ModuleMgr.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

namespace {

using namespace asn_frame;

constexpr uint32_t kTrivialCode = 9901001;
constexpr int kNes = 100;

AsnType* MakeReq() { return new AsnGetDevOwnerReq(); }
AsnType* MakeRsp() { return new AsnGetDevOwnerRsp(); }

// One record per requested NE, as 1134592 answers, without any look-up.
void Trivial(AsnType* reqT, AsnType* rspT, ZetoGnlTask*) {
  auto* req = static_cast<AsnGetDevOwnerReq*>(reqT);
  auto* rsp = static_cast<AsnGetDevOwnerRsp*>(rspT);
  rsp->result = 0;
  if (req->devIDList.get() == nullptr) return;
  for (const AsnInt& id : *req->devIDList.get()) {
    AsnDevIDListOfNEMgr* r = rsp->devOwnerList.Append();
    r->srcProcID->procType = 3010;
    r->srcProcID->procHandle = 1;
    r->ownerType = 0;
    *r->devIDList.Append() = id.Value();
  }
}

AsnGetDevOwnerReq g_req;

void Run(benchmark::State& state, uint32_t code) {
  const CProcID self(3001, ZetoGetProcHandle());
  for (auto _ : state) {
    AsnGetDevOwnerRsp rsp;
    int rc = CAsnPhyCmd::Exec(code, g_req, rsp, self, 10, 200, 0);
    if (rc != 0 || rsp.devOwnerList.Count() != static_cast<unsigned long>(kNes)) {
      state.SkipWithError("no full answer");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_OwnerQueryCached(benchmark::State& state) { Run(state, 1134592); }
void BM_TrivialHandler(benchmark::State& state) { Run(state, kTrivialCode); }

BENCHMARK(BM_OwnerQueryCached)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_TrivialHandler)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("TOLVA_TRANSPORT", "local", 1);
  tolva_test::TempDir dir;
  const std::string deploy = dir.File("deploy.json");
  std::string why = tolva_test::WriteDbDeployFile(
      deploy, "sqlite", dir.Path() + "/db",
      R"("web": {"bind": "127.0.0.1", "port": )" + std::to_string(tolva_test::FreePort()) + "}");
  if (!why.empty() || ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy) != 0) {
    std::fprintf(stderr, "no deployment: %s\n", why.c_str());
    return 1;
  }
  if (Hubkeep::CreateTables() != 0 || !InitProcessEnv(3001, nullptr, false, 0, nullptr, true)) return 1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  for (auto [id, threads] : {std::pair<int, int>{200, 16}, {1, 2}}) {
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), static_cast<uint8_t>(id), threads);
    if (mgr->InitEnv() == 0) return 1;
    app->TMInsertTaskMgr(mgr, true);
  }
  ModuleObject* m = ModuleMgr::Instance()->FindModule("hubkeep");
  if (m == nullptr || m->Init() != 0) return 1;
  ZetoTaskCreator::Instance()->RegisterCmd({200, kTrivialCode, &CreateZetoGnlTask, &MakeReq, &MakeRsp, 0, &Trivial});
  for (int i = 1; i <= kNes; ++i) {
    Hubkeep::TNEOwnerCache::Instance()->SetNEOwner(static_cast<uint64_t>(i), CProcID(3010, 1));
    *g_req.devIDList->Append() = i;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ZetoSetExitFlag();
  return 0;
}
