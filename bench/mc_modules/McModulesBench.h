#pragma once
// Shared by the two halves of the benchmark (1134599's messages and
// netwright's share a list class name, so they live in source files of their
// own).
#include <benchmark/benchmark.h>

#include <nats/nats.h>

#include <string>

#include "AsnCodec.h"
#include "ZetoTransport.h"

// The number of the echo peer that answers "bench.raw.<number>".
constexpr int kEchoPeer = 9102;

// The baseline of a command: the bytes of its answer sent to the echo peer
// over the same NATS server and back, without encoding, dispatch or module
// work.
inline void RawNatsRoundTrip(benchmark::State& state, const AsnType& answer) {
  std::string bytes;
  AsnEncode(answer, bytes, 1 << 24);
  auto* nc = static_cast<natsConnection*>(ZetoTransport::Instance()->NatsConnection());
  const std::string subject = "bench.raw." + std::to_string(kEchoPeer);
  for (auto _ : state) {
    natsMsg* reply = nullptr;
    if (natsConnection_Request(&reply, nc, subject.c_str(), bytes.data(), static_cast<int>(bytes.size()), 5000) !=
        NATS_OK) {
      state.SkipWithError("no reply");
      break;
    }
    natsMsg_Destroy(reply);
  }
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes.size()), benchmark::Counter::kAvgThreads);
  state.SetItemsProcessed(state.iterations());
}
