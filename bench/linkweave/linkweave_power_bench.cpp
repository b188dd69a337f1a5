// Standard-power records of N fibres (1000 and 10000): the NE answers of
// both end ports matched by port key and filled into one record per fibre
// (extra parameters and per-attribute results), the records copied out in
// fibre-id order; and the operation-log texts of those records built (no
// request message: nothing is written).
//
//   build/bench/bench_linkweave_power
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "FiberPower.h"
#include "qcommon.h"

namespace {

// Slot is fixed at 1, so two ports made here differ only by NE and port number.
asnfiber::AsnPowerPortInfoNew Port(long ne, long port) {
  asnfiber::AsnPowerPortInfoNew p;
  p.neID = ne;
  p.slotID = 1;
  p.portID = port;
  p.neName = "NE" + std::to_string(ne);
  return p;
}

// Input shared by both benchmarks. Each fibre adds one entry to asked, one to each port map and
// two to paths, so 1000 fibres give 2000 paths; params and results hold one set that is applied to
// every record.
struct Answers {
  asnfiber::AsnPowerPortIndexNewList asked;
  PowerPortMap inPorts, outPorts;
  std::vector<qcommon::QAsnPathIndex> paths;
  qcommon::QAsnNVSList params;
  qcommon::QAsnBulkReturn results;
};

// Builds the input for a fibre count on the first call and hands back the same object afterwards,
// so repeated runs don't pay for it again. The objects are never freed, which keeps the returned
// references valid until exit. The static map has no lock of its own.
Answers& AnswersOf(int fibres) {
  static std::map<int, Answers*> made;
  // A reference to the map slot: a new count yields a null pointer here, and the assignment below
  // stores the new object in the map.
  Answers*& a = made[fibres];
  if (a != nullptr) return *a;
  a = new Answers();
  for (int i = 0; i < fibres; ++i) {
    asnfiber::AsnPowerPortIndexNew* e = a->asked.Append();
    e->fiberId = fibres - i;  // the answers come in the reverse of id order
    *e->inPortInfo = Port(3145729 + i % 50, 2 * i);
    // In ports are even and out ports odd, so no port number occurs twice. For i = 0 the ends are
    // NE 3145729 port 0 and NE 3145730 port 1; for i = 49 the out NE wraps back to 3145729, with
    // port 99.
    e->outPortInfo.reset(new asnfiber::AsnPowerPortInfoNew(Port(3145729 + (i + 1) % 50, 2 * i + 1)));
    a->inPorts[PowerPortKey(*e->inPortInfo)] = *e;
    a->outPorts[PowerPortKey(*e->outPortInfo.get())] = *e;
    for (const asnfiber::AsnPowerPortInfoNew* p : {e->inPortInfo.get(), e->outPortInfo.get()}) {
      qcommon::QAsnPathIndex path;
      PowerPortInt2TinyInt(*p, path);
      a->paths.push_back(path);
    }
  }
  for (auto [n, v] : std::vector<std::pair<const char*, const char*>>{{"inPow", "-355"},
                                                                      {"stdInPow", "-300"},
                                                                      {"zoomFactor", "10"},
                                                                      {"stdInPowTime.year", "2023"},
                                                                      {"stdInPowTime.month", "5"},
                                                                      {"stdInPowTime.day", "7"},
                                                                      {"canminbeEdit", "1"},
                                                                      {"maxCFPInPow", "20"}}) {
    qcommon::QAsnNameAndValueString* nv = a->params.Append();
    nv->name = n;
    nv->value = v;
  }
  for (int id : {0x420c7, 0x42042, 0x4279f}) {
    qcommon::QAsnOneReturn* one = a->results.Append();
    one->id = id;
    one->ret->isSuccess = false;
    one->ret->retCode.GetOrCreate()->Set(9);
  }
  return *a;
}

// Walks the paths and looks each key up in both maps. The fibre id comes from the matched entry,
// not from the path, and this is what brings a fibre's two ends together in one record. The last
// argument of the Apply calls is 0 for the in end and 1 for the out end.
void FillRecords(const Answers& a, asnfiber::AsnStdPowNewList& out) {
  StdPowRecordMap records;
  for (const qcommon::QAsnPathIndex& path : a.paths) {
    const TEPowerPortKey key = PathIndexKey(path);
    if (auto in = a.inPorts.find(key); in != a.inPorts.end()) {
      asnfiber::AsnStdPowNew& r = StdPowRecordOf(records, static_cast<int32_t>(in->second.fiberId.Value()));
      *r.inPortInfo = *in->second.inPortInfo;
      ApplyPowerExParams(a.params, r, 0);
      ApplyPowerAttrResults(a.results, r, 0);
    }
    // Within this if, out is the map iterator and hides the list parameter of the same name; after
    // the loop the name means the list again.
    if (auto out = a.outPorts.find(key); out != a.outPorts.end()) {
      asnfiber::AsnStdPowNew& r = StdPowRecordOf(records, static_cast<int32_t>(out->second.fiberId.Value()));
      CopyOptPowerPortInfo(out->second.outPortInfo.get(), r.outPortInfo);
      ApplyPowerExParams(a.params, r, 1);
      ApplyPowerAttrResults(a.results, r, 1);
    }
  }
  StdPowMapToList(records, out);
}

void BM_FillStdPowRecords(benchmark::State& state) {
  const Answers& a = AnswersOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new list each pass, so records from one pass never add to the next.
    asnfiber::AsnStdPowNewList out;
    FillRecords(a, out);
    benchmark::DoNotOptimize(out.size());
  }
  // Counts fibres, not ports, though each fibre takes two path look-ups.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillStdPowRecords)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PowerLogTexts(benchmark::State& state) {
  const Answers& a = AnswersOf(static_cast<int>(state.range(0)));
  asnfiber::AsnStdPowNewList records;
  // Filled once before the timed loop, so only the log texts are measured.
  FillRecords(a, records);
  for (auto _ : state) {
    // Starts empty in each pass, so no pass gains from names gathered by an earlier one.
    PowerPortNameMap names;
    benchmark::DoNotOptimize(WritePowerLog(nullptr, 1, records, a.inPorts, names, 0));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PowerLogTexts)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
