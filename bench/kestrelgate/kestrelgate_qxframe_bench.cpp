// Qx messages framed and reassembled per second: a message is cut into
// 908-byte frames (compressed first when it reaches the threshold) and put
// together again by a commu info, against copying the same bytes into
// 908-byte pieces and back in the same run, the floor any framing pays.
//
//   build/bench/bench_kestrelgate_qxframe
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "qxcommuinfo.h"
#include "qxframing.h"
#include "support/QuietLink.h"

namespace {

TEByteVec Message(size_t n) {
  TEByteVec v(n);
  std::mt19937 rng(11);
  for (auto& b : v) b = static_cast<unsigned char>('A' + rng() % 16);
  return v;
}

void FrameAndReassemble(benchmark::State& state, bool compress) {
  const TEByteVec msg = Message(static_cast<size_t>(state.range(0)));
  kgtest::QuietLink link;
  TEQxCommuInfo ci(5, 7, 5, link);
  TEQxFrameOptions o;
  o.m_ulNeId = 5;
  o.m_nCompressLimit = compress ? 4096 : 0;
  o.m_bNeTakesCompressed = compress;
  TEByteVec framed, out, packet;
  uint16_t no = 0;
  for (auto _ : state) {
    o.m_usPacketNo = no++;
    if (QxFrameMessage(msg.data(), msg.size(), o, framed) != 0) state.SkipWithError("framing failed");
    size_t at = 0;
    while (at < framed.size()) {
      const size_t len = 16 + ((framed[at + 10] << 8) | framed[at + 11]);
      packet.assign(framed.begin() + at, framed.begin() + at + len);
      TEQxPacket p;
      p.ReadFromStream(packet);
      p.m_PacketHead.m_ulSrc = 5;
      ci.HandleQxPacket(-1, p, out);
      at += len;
    }
    if (out.size() != msg.size()) state.SkipWithError("reassembly failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_QxFrameClear(benchmark::State& state) { FrameAndReassemble(state, false); }
void BM_QxFrameCompressed(benchmark::State& state) { FrameAndReassemble(state, true); }

void BM_CopyPieces(benchmark::State& state) {
  const TEByteVec msg = Message(static_cast<size_t>(state.range(0)));
  std::vector<TEByteVec> pieces;
  TEByteVec out;
  for (auto _ : state) {
    pieces.clear();
    for (size_t at = 0; at < msg.size(); at += 908)
      pieces.emplace_back(msg.begin() + at, msg.begin() + std::min(msg.size(), at + 908));
    out.clear();
    for (const TEByteVec& p : pieces) out.insert(out.end(), p.begin(), p.end());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_QxFrameClear)->Arg(908)->Arg(65536)->Arg(231540);
BENCHMARK(BM_QxFrameCompressed)->Arg(65536)->Arg(262144);
BENCHMARK(BM_CopyPieces)->Arg(908)->Arg(65536)->Arg(231540);
BENCHMARK_MAIN();
