// Encoding and decoding a list of 1,000 messages of 20 fields, by our runtime
// and, in the same run, by asn1c's code for the same module.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AsnCodec.h"
#include "asnbench.h"

#ifdef TOLVA_BENCH_ASN1C
extern "C" {
#include "BRecordList.h"
#include "der_encoder.h"
}
#endif

namespace {

// Also the count that the round trip and paired cases expect back from a decode.
const int kMessages = 1000;

// These helpers and the two constants feed both Fill and FillC, so the two lists hold the same
// texts. Ten messages in a row share an NE name: 20 to 29 all give "NE-2".
std::string Name(int i) { return "fibre-" + std::to_string(i); }
std::string NeName(int i) { return "NE-" + std::to_string(i / 10); }
std::string Fdn(int i) { return "1.2.840.10008.ne=" + std::to_string(i) + ",shelf=1,slot=2,port=3"; }
std::string Uid(int i) { return "uid-" + std::to_string(i); }
const char* const kMemo = "created by benchmark";
const char* const kLength = "   12.5000";

// FillC must set the same values field by field. InteropCheck compares the two encodings byte for
// byte, and main runs no benchmark when they differ.
void Fill(asnbench::BRecordList& list) {
  for (int i = 0; i < kMessages; ++i) {
    asnbench::BRecord* r = list.Append();
    r->id = 100000 + i;
    r->neID = 0x300000 + i;
    r->shelfID = i % 4;
    r->slotID = i % 20;
    r->portID = i % 64;
    r->name = Name(i);
    r->neName = NeName(i);
    r->fdn = Fdn(i);
    r->memo = kMemo;
    r->isActive = (i & 1) != 0;
    r->level = 64;
    r->direction = i % 2;
    r->length = kLength;
    r->buildTime->year = 2024;
    r->buildTime->month = 6;
    r->buildTime->day = 1;
    r->ids.Append()->Set(i);
    r->ids.Append()->Set(i * 2);
    // The optional fields are present in some messages and absent in others, in a pattern that
    // repeats after six: message 0 has neither, 1 has both, 2 just the unique id and 3 just the
    // state.
    if (i % 2) r->poState->Set(1);
    if (i % 3) r->poUniqueID->Set(Uid(i));
    r->poDelay->Set(250);
  }
}

void Report(benchmark::State& state) {
  // kIsRate makes the library divide the value by the measured time, so the counter is given as a
  // total: iterations times 1,000 messages.
  state.counters["messages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kMessages, benchmark::Counter::kIsRate);
}

void BM_EncodeList(benchmark::State& state) {
  asnbench::BRecordList list;
  Fill(list);
  // Kept outside the loop, so the same string is passed to each encoding.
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
  asnbench::BRecordList list;
  Fill(list);
  std::string bytes;
  AsnEncode(list, bytes, 1 << 24);
  for (auto _ : state) {
    // Declared inside the loop, so every pass decodes into an empty list and its release is timed
    // as well.
    asnbench::BRecordList back;
    if (!AsnDecode(back, bytes)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(back.Count());
  }
  Report(state);
}
BENCHMARK(BM_DecodeList)->Unit(benchmark::kMillisecond);

void BM_EncodeDecodeList(benchmark::State& state) {
  asnbench::BRecordList list;
  Fill(list);
  std::string bytes;
  for (auto _ : state) {
    if (!AsnEncode(list, bytes, 1 << 24)) state.SkipWithError("encode failed");
    asnbench::BRecordList back;
    if (!AsnDecode(back, bytes) || back.Count() != kMessages) state.SkipWithError("decode failed");
  }
  Report(state);
}
BENCHMARK(BM_EncodeDecodeList)->Unit(benchmark::kMillisecond);

#ifdef TOLVA_BENCH_ASN1C

// asn1c at its best: one preallocated output buffer, debug traces compiled out.
struct CList {
  BRecordList_t* list = nullptr;
  ~CList() {
    if (list) ASN_STRUCT_FREE(asn_DEF_BRecordList, list);
  }
};

// OCTET_STRING_fromBuf copies the bytes and frees the buffer that was there before, so the target
// must be zeroed or valid. The calloc calls in FillC and below provide that.
void SetOcts(OCTET_STRING_t& o, const std::string& s) { OCTET_STRING_fromBuf(&o, s.data(), static_cast<int>(s.size())); }

long* NewLong(long v) {
  // Comes from calloc because asn1c releases the members of its structures with free; memory from
  // new must not be put there.
  long* p = static_cast<long*>(calloc(1, sizeof(long)));
  *p = v;
  return p;
}

void FillC(CList& c) {
  c.list = static_cast<BRecordList_t*>(calloc(1, sizeof(BRecordList_t)));
  for (int i = 0; i < kMessages; ++i) {
    // Zeroed memory matters: asn1c takes a null pointer for an absent optional field, so poState
    // and poUniqueID are absent unless set below.
    BRecord_t* r = static_cast<BRecord_t*>(calloc(1, sizeof(BRecord_t)));
    r->id = 100000 + i;
    r->neID = 0x300000 + i;
    r->shelfID = i % 4;
    r->slotID = i % 20;
    r->portID = i % 64;
    SetOcts(r->name, Name(i));
    SetOcts(r->neName, NeName(i));
    SetOcts(r->fdn, Fdn(i));
    SetOcts(r->memo, kMemo);
    // 0xFF is the content byte that DER prescribes for true.
    r->isActive = (i & 1) ? 0xFF : 0;
    r->level = 64;
    r->direction = i % 2;
    SetOcts(r->length, kLength);
    r->buildTime.year = 2024;
    r->buildTime.month = 6;
    r->buildTime.day = 1;
    // The list stores the pointer itself, so from here the number belongs to the tree and is freed
    // with it.
    ASN_SEQUENCE_ADD(&r->ids.list, NewLong(i));
    ASN_SEQUENCE_ADD(&r->ids.list, NewLong(i * 2));
    if (i % 2) r->poState = NewLong(1);
    if (i % 3) {
      r->poUniqueID = static_cast<OCTET_STRING_t*>(calloc(1, sizeof(OCTET_STRING_t)));
      SetOcts(*r->poUniqueID, Uid(i));
    }
    r->poDelay = NewLong(250);
    ASN_SEQUENCE_ADD(&c.list->list, r);
  }
}

bool EncodeC(const BRecordList_t* list, std::vector<char>& buf, size_t& len) {
  // The encoder reports failure, a buffer that is too small included, as a negative count; len
  // then keeps its old value. The const_cast is there because the C function takes a non-const
  // pointer.
  asn_enc_rval_t rv = der_encode_to_buffer(&asn_DEF_BRecordList, const_cast<BRecordList_t*>(list), buf.data(), buf.size());
  if (rv.encoded < 0) return false;
  len = static_cast<size_t>(rv.encoded);
  return true;
}

// The messages as asn1c's list and a buffer for its encoding, of which the
// first `len` bytes hold the last one.
struct CEncoding {
  CList c;
  // The 16 MiB buffer is allocated once with the object, so encoding into it again costs no
  // allocation.
  std::vector<char> buf = std::vector<char>(1 << 24);
  size_t len = 0;
  CEncoding() { FillC(c); }
  bool Encode() { return EncodeC(c.list, buf, len); }
};

bool DecodeC(const char* data, size_t len, CList& out) {
  // out.list must be null on entry, so that the decoder allocates the structure itself. If it
  // stops half way, the part already built hangs on out and is freed by its destructor.
  asn_dec_rval_t rv = ber_decode(nullptr, &asn_DEF_BRecordList, reinterpret_cast<void**>(&out.list), data, len);
  // Success also requires that all bytes were used, so trailing data after the list counts as a
  // failure.
  return rv.code == RC_OK && rv.consumed == len;
}

void BM_Asn1cEncodeList(benchmark::State& state) {
  CEncoding e;
  for (auto _ : state) {
    if (!e.Encode()) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(e.buf.data());
  }
  state.counters["bytes"] = static_cast<double>(e.len);
  Report(state);
}
BENCHMARK(BM_Asn1cEncodeList)->Unit(benchmark::kMillisecond);

void BM_Asn1cDecodeList(benchmark::State& state) {
  CEncoding e;
  e.Encode();
  for (auto _ : state) {
    CList back;
    if (!DecodeC(e.buf.data(), e.len, back)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(back.list);
  }
  Report(state);
}
BENCHMARK(BM_Asn1cDecodeList)->Unit(benchmark::kMillisecond);

void BM_Asn1cEncodeDecodeList(benchmark::State& state) {
  CEncoding e;
  for (auto _ : state) {
    if (!e.Encode()) state.SkipWithError("encode failed");
    CList back;
    // The count is read after a successful decode only, since the list pointer may still be null
    // after a failed one.
    if (!DecodeC(e.buf.data(), e.len, back) || back.list->list.count != kMessages) state.SkipWithError("decode failed");
  }
  Report(state);
}
BENCHMARK(BM_Asn1cEncodeDecodeList)->Unit(benchmark::kMillisecond);

// Ours and asn1c in every iteration, their order swapped each time and each
// leg timed on its own, so that both see the same machine state (caches,
// other load) and their ratio does not swing with it. A leg is what the
// single cases time: a decode into a fresh list and its release (with an
// encode first for the round trip). ratio: asn1c time / our time over the
// run; ratio_p50: the median of the iterations' ratios.
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  // The vector is a copy, so sorting does not disturb the caller's order. With an even count the
  // upper of the two middle values is taken: 1, 2, 3, 4 gives 3.
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

template <class Ours, class Theirs>
void RunPaired(benchmark::State& state, Ours ours, Theirs theirs) {
  double oursSum = 0, theirsSum = 0;
  std::vector<double> ratios;
  // Reserved up front so that the vector does not grow between the timed legs during the first
  // 4,096 iterations.
  ratios.reserve(4096);
  bool oursFirst = false;
  for (auto _ : state) {
    oursFirst = !oursFirst;
    double legs[2] = {0, 0};  // ours, asn1c
    bool ok = true;
    for (int leg = 0; leg < 2; ++leg) {
      // With oursFirst true, leg 0 is ours and leg 1 is asn1c's; with false the comparison turns
      // both around.
      const bool isOurs = (leg == 0) == oursFirst;
      const Clock::time_point t0 = Clock::now();
      // The call stands before && ok so that the second leg still runs when the first has failed.
      // The lambdas destroy their decoded lists before they return, so that release falls within
      // the measured time.
      ok = (isOurs ? ours() : theirs()) && ok;
      legs[isOurs ? 0 : 1] = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    if (!ok) {
      state.SkipWithError("decode failed");
      break;
    }
    oursSum += legs[0];
    theirsSum += legs[1];
    if (legs[0] > 0) ratios.push_back(legs[1] / legs[0]);
  }
  if (oursSum <= 0 || state.iterations() == 0) return;
  const double n = static_cast<double>(state.iterations());
  // Above 1 ours is faster: 6 ms for asn1c against 3 ms for ours gives 2. One slow iteration can
  // pull this ratio of sums, while the median hardly moves.
  state.counters["ratio"] = theirsSum / oursSum;
  state.counters["ratio_p50"] = Median(ratios);
  state.counters["ours_ms"] = oursSum / n;
  state.counters["asn1c_ms"] = theirsSum / n;
}

void BM_PairedDecodeList(benchmark::State& state) {
  asnbench::BRecordList list;
  Fill(list);
  std::string bytes;
  AsnEncode(list, bytes, 1 << 24);
  CEncoding e;
  e.Encode();
  RunPaired(
      state,
      [&] {
        asnbench::BRecordList back;
        return AsnDecode(back, bytes) && back.Count() == kMessages;
      },
      [&] {
        CList back;
        return DecodeC(e.buf.data(), e.len, back) && back.list->list.count == kMessages;
      });
}
BENCHMARK(BM_PairedDecodeList)->Unit(benchmark::kMillisecond);

void BM_PairedEncodeDecodeList(benchmark::State& state) {
  asnbench::BRecordList list;
  Fill(list);
  std::string bytes;
  CEncoding e;
  RunPaired(
      state,
      [&] {
        if (!AsnEncode(list, bytes, 1 << 24)) return false;
        asnbench::BRecordList back;
        return AsnDecode(back, bytes) && back.Count() == kMessages;
      },
      [&] {
        if (!e.Encode()) return false;
        CList back;
        return DecodeC(e.buf.data(), e.len, back) && back.list->list.count == kMessages;
      });
}
BENCHMARK(BM_PairedEncodeDecodeList)->Unit(benchmark::kMillisecond);

// Both sides encode the same list to the same bytes, and each decodes the
// other's bytes back to an encoding identical to the input.
int InteropCheck() {
  asnbench::BRecordList ours;
  Fill(ours);
  std::string ourBytes;
  if (!AsnEncode(ours, ourBytes, 1 << 24)) {
    std::fprintf(stderr, "our encoding failed\n");
    return 1;
  }
  CEncoding e;
  if (!e.Encode()) {
    std::fprintf(stderr, "asn1c encoding failed\n");
    return 1;
  }
  // Copied out because the buffer in e is written again further down, when the list decoded from
  // our bytes is encoded.
  const std::string cBytes(e.buf.data(), e.len);
  // DER allows one encoding for a given value, so equal lists must give equal bytes and no looser
  // comparison is needed.
  if (cBytes != ourBytes) {
    std::fprintf(stderr, "encodings differ: ours %zu bytes, asn1c %zu bytes\n", ourBytes.size(), cBytes.size());
    return 1;
  }
  CList fromOurs;
  size_t len2 = 0;
  // The decoded list is checked by encoding it again: a field lost or changed in decoding would
  // show up as different bytes.
  if (!DecodeC(ourBytes.data(), ourBytes.size(), fromOurs) || !EncodeC(fromOurs.list, e.buf, len2) ||
      std::string(e.buf.data(), len2) != ourBytes) {
    std::fprintf(stderr, "asn1c does not decode our encoding to the same bytes\n");
    return 1;
  }
  asnbench::BRecordList fromC;
  std::string again;
  if (!AsnDecode(fromC, cBytes) || !AsnEncode(fromC, again, 1 << 24) || again != cBytes) {
    std::fprintf(stderr, "we do not decode asn1c's encoding to the same bytes\n");
    return 1;
  }
  std::printf("interop: %zu bytes identical both ways\n1 passed, 0 failed\n", cBytes.size());
  return 0;
}

#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef TOLVA_BENCH_ASN1C
  // Handled before benchmark::Initialize, because the library does not know this option and it
  // would be reported as unrecognized.
  if (argc == 2 && std::strcmp(argv[1], "--interop-check") == 0) return InteropCheck();
  // A comparison of times means something only if both sides do the same work, so a mismatch ends
  // the program before any case runs.
  if (InteropCheck() != 0) return 1;
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
