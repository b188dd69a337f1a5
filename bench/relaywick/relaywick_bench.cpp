// Forwarded round trips of command 2157 with a 1 KiB answer: requester ->
// dispatcher (4032) -> relaypeer and back, against the requester asking
// relaypeer directly and a raw libnats request/reply of the same bytes, in
// the same run, with 1 and 32 requesters at once, and the relayed and the
// direct one in turns with one requester. Each path decodes the answer it
// receives where the framework is involved.
#include <benchmark/benchmark.h>
#include <limits.h>
#include <nats/nats.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "AsnCodec.h"
#include "BenchSupport.h"
#include "RelaywickCommands.h"
#include "RelaywickEnv.h"
#include "ZetoAppMgr.h"
#include "ZetoTransport.h"

namespace {

uint16_t g_dispatcher = 0;
std::string g_request;  // the encoded 2157 request
size_t g_answerLen = 0;

constexpr int kPad = 930;

// The answer relaypeer gives 2157 under the benchmark's script.
std::string Answer() {
  AsnSvrToOtherQryResp r;
  r.ulFrameTotal = 1;
  r.ulFrameNo = 1;
  AsnSvrToOtherQryRespResultStrc* it = r.lstItem.Append();
  it->ulSerialNo = 1000;
  it->strDetail = std::string(kPad, 'x');
  std::string b;
  AsnEncode(r, b);
  return b;
}

bool Roundtrip(uint16_t dstProc, uint16_t dstHandle, uint8_t dstTm) {
  CmdMSG* m = rwtest::RawRequest(2157, g_request, dstHandle, 10);
  m->m_usDstProcId = dstProc;
  m->m_ucDstTmId = dstTm;
  auto answers = rwtest::Exchange(m, 10000);
  if (answers.size() != 1 || answers[0]->m_ulErrorCode != 0 || answers[0]->BodyLen() != g_answerLen) return false;
  AsnSvrToOtherQryResp rsp;
  return rwtest::Decode(*answers[0], rsp) && rsp.lstItem.Count() == 1;
}

void BM_ViaDispatcher(benchmark::State& state) {
  for (auto _ : state)
    if (!Roundtrip(4032, g_dispatcher, 1)) {
      state.SkipWithError("no answer through the dispatcher");
      break;
    }
  state.SetItemsProcessed(state.iterations());
}

void BM_DirectToRelaypeer(benchmark::State& state) {
  for (auto _ : state)
    if (!Roundtrip(rwtest::kPeer, 0, rwtest::kPeerTm)) {
      state.SkipWithError("no answer from relaypeer");
      break;
    }
  state.SetItemsProcessed(state.iterations());
}

void BM_RawNats(benchmark::State& state) {
  auto* nc = static_cast<natsConnection*>(ZetoTransport::Instance()->NatsConnection());
  const std::string subject = "relaypeer.raw." + std::to_string(rwtest::kPeer);
  for (auto _ : state) {
    natsMsg* reply = nullptr;
    natsStatus s =
        natsConnection_Request(&reply, nc, subject.c_str(), g_request.data(), static_cast<int>(g_request.size()), 5000);
    const bool ok = s == NATS_OK && natsMsg_GetDataLength(reply) == static_cast<int>(g_answerLen);
    natsMsg_Destroy(reply);
    if (!ok) {
      state.SkipWithError("no raw reply");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// One requester: a direct round trip and a relayed one in turns
// (tolva_bench::RunPaired), so that both meet the same state of the machine.
// ratio: direct time / relayed time; direct_us and via_us: the mean round trip.
void BM_PairedViaDirect(benchmark::State& state) {
  tolva_bench::RunPaired(
      state,
      [] {
        return Roundtrip(rwtest::kPeer, 0, rwtest::kPeerTm) ? std::string() : std::string("no answer from relaypeer");
      },
      [] { return Roundtrip(4032, g_dispatcher, 1) ? std::string() : std::string("no answer through the dispatcher"); },
      "direct_us", "via_us", 1);
}

BENCHMARK(BM_ViaDispatcher)->Threads(1)->Threads(32)->UseRealTime();
BENCHMARK(BM_DirectToRelaypeer)->Threads(1)->Threads(32)->UseRealTime();
BENCHMARK(BM_RawNats)->Threads(1)->Threads(32)->UseRealTime();
BENCHMARK(BM_PairedViaDirect)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  tolva_bench::UseBuildTree();
  if (std::getenv("TOLVA_MODULE_PATH") == nullptr)
    setenv("TOLVA_MODULE_PATH", (std::string(std::getenv("TOLVA_BINARY_DIR")) + "/lib").c_str(), 1);
  g_answerLen = Answer().size();
  AsnOtherToSvrQryAlmEventReq req;
  AsnEncode(req, g_request);
  rwtest::Start({"RELAYPEER_RAW_REPLY=" + std::to_string(g_answerLen), "RELAYPEER_THREADS=40"});
  rwtest::WriteScript("{\"2157\": {\"items\": 1, \"pad\": " + std::to_string(kPad) + "}}");
  std::string skip;
  g_dispatcher = rwtest::Dispatcher("sqlite", skip);
  if (g_dispatcher == 0) {
    std::fprintf(stderr, "cannot start the dispatcher: %s\n", skip.c_str());
    return 1;
  }
  std::fprintf(stderr, "2157 answer: %zu bytes, request: %zu bytes\n", g_answerLen, g_request.size());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  rwtest::Stop();
  return 0;
}
