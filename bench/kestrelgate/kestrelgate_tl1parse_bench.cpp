// TL1 texts parsed per second through the parse entry: a 20-line alarm
// response (header, identification, 20 quoted lines of position and name
// blocks) and an input command; against cutting the same texts at CR LF and
// ":" with std::string_view in the same run, the floor any parser pays.
//
//   build/bench/bench_kestrelgate_tl1parse
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "tl1data.h"
#include "tl1parserbase.h"

namespace {

std::string AlarmResponse() {
  std::string t = "\r\n\n   NE1 19-05-12 10:20:30\r\nM  123 COMPLD";
  for (int i = 1; i <= 20; ++i)
    t += "\r\n   \"1-1-" + std::to_string(i) + ":CR,LOS,SA:NTFCNCDE=CR,CONDTYPE=LOS,OCRDAT=05-12,OCRTM=10-20-30\"";
  return t + "\r\n;";
}

const std::string kInput = "ENT-CRS-VC4:NE1:1-1-1,1-1-2:123::2WAY:CKTID=\"circuit 7\",PRIME=YES;";

void Parse(benchmark::State& state, const std::string& text, int type) {
  std::vector<char> buf(text.size() + 1);
  for (auto _ : state) {
    std::copy(text.begin(), text.end(), buf.begin());
    buf[text.size()] = '\0';
    ZetoTL1Data record;
    const bool ok = type < 0 ? ZetoTL1Parser::Instance()->parse(buf.data(), record)
                             : ZetoTL1Parser::Instance()->parse(buf.data(), record, ZetoTL1_INPUT);
    if (!ok) state.SkipWithError("text did not parse");
    benchmark::DoNotOptimize(record.paramLines().size());
  }
  state.SetItemsProcessed(state.iterations());
}

// Lines at CR LF, then fields at ":".
void Cut(benchmark::State& state, const std::string& text) {
  std::vector<std::string_view> pieces;
  for (auto _ : state) {
    pieces.clear();
    std::string_view rest(text);
    while (true) {
      const size_t eol = rest.find("\r\n");
      std::string_view line = rest.substr(0, eol);
      while (true) {
        const size_t c = line.find(':');
        pieces.push_back(line.substr(0, c));
        if (c == std::string_view::npos) break;
        line.remove_prefix(c + 1);
      }
      if (eol == std::string_view::npos) break;
      rest.remove_prefix(eol + 2);
    }
    benchmark::DoNotOptimize(pieces.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ParseAlarmResponse(benchmark::State& s) { Parse(s, AlarmResponse(), -1); }
void BM_CutAlarmResponse(benchmark::State& s) { Cut(s, AlarmResponse()); }
void BM_ParseInputCommand(benchmark::State& s) { Parse(s, kInput, ZetoTL1_INPUT); }
void BM_CutInputCommand(benchmark::State& s) { Cut(s, kInput); }

}  // namespace

BENCHMARK(BM_ParseAlarmResponse);
BENCHMARK(BM_CutAlarmResponse);
BENCHMARK(BM_ParseInputCommand);
BENCHMARK(BM_CutInputCommand);
BENCHMARK_MAIN();
