// 1134599 answered by the routebook module against a handler that only fills
// the answer (see mc_modules_bench.cpp).
#include <benchmark/benchmark.h>

#include "CAsnCmd.h"
#include "RoutebookBench.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "routebook.h"

namespace {

using namespace asn_frame;

constexpr uint32_t kTrivialSingle = 9902001;

AsnType* MakeSingleReq() { return new AsnGetCmdProcSingleReq(); }
AsnType* MakeSingleRsp() { return new AsnGetCmdProcSingleRsp(); }

void TrivialSingle(AsnType*, AsnType* rspT, ZetoGnlTask*) {
  auto* rsp = static_cast<AsnGetCmdProcSingleRsp*>(rspT);
  *rsp->procTypeList.Append() = 3001;
  *rsp->procTypeList.Append() = 3006;
}

void Single(benchmark::State& state, uint32_t code, int cmdCode, unsigned want) {
  const CProcID self(3001, ZetoGetProcHandle());
  AsnGetCmdProcSingleReq req;
  req.iCmdCode = cmdCode;
  for (auto _ : state) {
    AsnGetCmdProcSingleRsp rsp;
    if (CAsnPhyCmd::Exec(code, req, rsp, self, 10, 200, 0) != 0 || rsp.procTypeList.Count() != want) {
      state.SkipWithError("no full answer");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CmdProcSingleCachedMiss(benchmark::State& s) { Single(s, 1134599, 31000, 0); }
void BM_CmdProcSingleDbHit(benchmark::State& s) { Single(s, 1134599, 4193199, 2); }
void BM_CmdProcSingleTrivial(benchmark::State& s) { Single(s, kTrivialSingle, 4193199, 2); }

BENCHMARK(BM_CmdProcSingleCachedMiss)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_CmdProcSingleDbHit)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_CmdProcSingleTrivial)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

void RegisterTrivialSingle() {
  ZetoTaskCreator::Instance()->RegisterCmd(
      {200, kTrivialSingle, &CreateZetoGnlTask, &MakeSingleReq, &MakeSingleRsp, 0, &TrivialSingle});
}
