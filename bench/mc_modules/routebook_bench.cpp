// 1134599 answered by the routebook module, against raw NATS request/reply of
// the same answer bytes (see mc_modules_bench.cpp).
#include <benchmark/benchmark.h>

#include "CAsnCmd.h"
#include "McModulesBench.h"
#include "ZetoProcess.h"
#include "routebook.h"

namespace {

using namespace asn_frame;

// The expected count tells the two paths apart: an empty list is the right answer for an unknown
// code, so success of the call alone proves little. The answer object is new in each round, so
// entries cannot add up.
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

// No row for 31000 is entered by main().
void BM_CmdProcSingleCachedMiss(benchmark::State& s) { Single(s, 1134599, 31000, 0); }
void BM_CmdProcSingleDbHit(benchmark::State& s) { Single(s, 1134599, 4193199, 2); }
void BM_CmdProcSingleRawNats(benchmark::State& s) {
  // The same two process numbers that the database case returns.
  AsnGetCmdProcSingleRsp rsp;
  *rsp.procTypeList.Append() = 3001;
  *rsp.procTypeList.Append() = 3006;
  RawNatsRoundTrip(s, rsp);
}

// Equal thread counts keep the three cases comparable.
BENCHMARK(BM_CmdProcSingleCachedMiss)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_CmdProcSingleDbHit)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_CmdProcSingleRawNats)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
