#pragma once
// Shared by the two halves of the benchmark (1134599's messages and
// netwright's share a list class name, so they live in source files of their
// own).
#include <benchmark/benchmark.h>
#include <nats/nats.h>

#include <string>

#include "AsnCodec.h"
#include "BenchPeers.h"
#include "ZetoTransport.h"

// The number of the echo peer that answers "bench.raw.<number>".
constexpr int kEchoPeer = 9102;

// The baseline of a command: the bytes of its answer sent to the echo peer
// over the same NATS server and back, without encoding, dispatch or module
// work.
inline void RawNatsRoundTrip(benchmark::State& state, const AsnType& answer) {
  tolva_bench::RawNatsRoundTrip(state, answer, kEchoPeer);
}
