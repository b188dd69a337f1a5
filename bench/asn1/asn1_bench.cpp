// Encoding and decoding a list of 1,000 messages of 20 fields.
#include <benchmark/benchmark.h>

#include <string>

#include "AsnCodec.h"
#include "asnbench.h"

using namespace asnbench;

namespace {

const int kMessages = 1000;

void Fill(BRecordList& list) {
  for (int i = 0; i < kMessages; ++i) {
    BRecord* r = list.Append();
    r->id = 100000 + i;
    r->neID = 0x300000 + i;
    r->shelfID = i % 4;
    r->slotID = i % 20;
    r->portID = i % 64;
    r->name = "fibre-" + std::to_string(i);
    r->neName = "NE-" + std::to_string(i / 10);
    r->fdn = "1.2.840.10008.ne=" + std::to_string(i) + ",shelf=1,slot=2,port=3";
    r->memo = "created by benchmark";
    r->isActive = (i & 1) != 0;
    r->level = 64;
    r->direction = i % 2;
    r->length = "   12.5000";
    r->buildTime->year = 2024;
    r->buildTime->month = 6;
    r->buildTime->day = 1;
    r->ids.Append()->Set(i);
    r->ids.Append()->Set(i * 2);
    if (i % 2) r->poState->Set(1);
    if (i % 3) r->poUniqueID->Set("uid-" + std::to_string(i));
    r->poDelay->Set(250);
  }
}

void Report(benchmark::State& state) {
  state.counters["messages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kMessages, benchmark::Counter::kIsRate);
}

void BM_EncodeList(benchmark::State& state) {
  BRecordList list;
  Fill(list);
  std::string out;
  for (auto _ : state) {
    if (!AsnEncode(list, out, 1 << 24)) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
  Report(state);
}
BENCHMARK(BM_EncodeList)->Unit(benchmark::kMillisecond);

void BM_DecodeList(benchmark::State& state) {
  BRecordList list;
  Fill(list);
  std::string bytes;
  AsnEncode(list, bytes, 1 << 24);
  for (auto _ : state) {
    BRecordList back;
    if (!AsnDecode(back, bytes)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(back.Count());
  }
  Report(state);
}
BENCHMARK(BM_DecodeList)->Unit(benchmark::kMillisecond);

void BM_EncodeDecodeList(benchmark::State& state) {
  BRecordList list;
  Fill(list);
  std::string bytes;
  for (auto _ : state) {
    if (!AsnEncode(list, bytes, 1 << 24)) state.SkipWithError("encode failed");
    BRecordList back;
    if (!AsnDecode(back, bytes) || back.Count() != kMessages) state.SkipWithError("decode failed");
  }
  Report(state);
}
BENCHMARK(BM_EncodeDecodeList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
