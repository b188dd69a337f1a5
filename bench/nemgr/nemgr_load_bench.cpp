// The NE-manager process 4025 under 1,000 GNEs of the Qx NE simulator with
// 4 NEs behind each (its network file): a user holding the Qx command's
// right who manages the 4,000 NEs logs in to every NE, then sends every NE
// one command (4025110), from 8 and from 32 client threads. Counters: the
// commands answered per second, and the process's VmRSS, threads and open
// descriptors after each run. It starts its own nats-server, simulator and
// process on a SQLite install under a temporary folder.
//
//   build/bench/bench_nemgr_load          (from the build folder: bench/bench_nemgr_load)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "NemgrLoad.h"

namespace {

using namespace nemgr_load;

nemgr_load::Install* g_inst = nullptr;
bool g_loggedIn = false;  // every NE answered a login

Round LoginRound(int threads) {
  Round r = g_inst->Everyone(kLogin, "61646d696e3a", threads,
                             [](int, const Answer& a) { return a.error == 0 && a.result == 0 && a.neResult == 0; });
  g_loggedIn = g_loggedIn || r.answered == kNes;
  return r;
}

void Report(benchmark::State& state, int answered, double seconds) {
  const Figures f = FiguresOf(g_inst->Pid());
  state.counters["commands_per_s"] = seconds > 0 ? answered / seconds : 0;
  state.counters["answered"] = answered;
  state.counters["rss_kb"] = static_cast<double>(f.rssKb);
  state.counters["threads"] = f.threads;
  state.counters["fds"] = f.fds;
}

// A login to every NE; each answered with result word 0.
void BM_Login(benchmark::State& state) {
  int answered = 0;
  double seconds = 0;
  for (auto _ : state) {
    const Round r = LoginRound(static_cast<int>(state.range(0)));
    state.SetIterationTime(r.seconds);
    answered += r.answered;
    seconds += r.seconds;
    if (r.answered != kNes) {
      state.SkipWithError(("not every login was answered: " + (r.failures.empty() ? "" : r.failures[0])).c_str());
      break;
    }
  }
  Report(state, answered, seconds);
}

// One command to every NE, answered with its GNE's word and data (the NEs
// are logged in first when no login round ran yet).
void BM_Command(benchmark::State& state) {
  int answered = 0;
  double seconds = 0;
  if (!g_loggedIn && LoginRound(32).answered != kNes) {
    state.SkipWithError("not every login was answered");
    return;
  }
  for (auto _ : state) {
    const Round r = g_inst->Everyone(kQuery, "", static_cast<int>(state.range(0)), [](int ne, const Answer& a) {
      return a.error == 0 && a.result == 0 && a.neResult == kQueryResult && a.data == QueryData(ne / kNesPerGne);
    });
    state.SetIterationTime(r.seconds);
    answered += r.answered;
    seconds += r.seconds;
    if (r.answered != kNes) {
      state.SkipWithError(("not every command was answered: " + (r.failures.empty() ? "" : r.failures[0])).c_str());
      break;
    }
  }
  Report(state, answered, seconds);
}

}  // namespace

int main(int argc, char** argv) {
  // The trees the benchmark was built from, unless the environment names others.
  setenv("TOLVA_SOURCE_DIR", TOLVA_SOURCE_DIR_DEFAULT, 0);
  setenv("TOLVA_BINARY_DIR", TOLVA_BINARY_DIR_DEFAULT, 0);
  setenv("TOLVA_MODULE_PATH", (std::string(TOLVA_BINARY_DIR_DEFAULT) + "/lib").c_str(), 0);
  g_inst = new nemgr_load::Install();
  std::string why = g_inst->Start();
  if (why.empty()) why = g_inst->Join();
  if (!why.empty()) {
    std::fprintf(stderr, "bench_nemgr_load: %s\n%s\n", why.c_str(), g_inst->ProcessOutput().c_str());
    delete g_inst;
    return 1;
  }
  const Figures idle = FiguresOf(g_inst->Pid());
  std::fprintf(stderr, "bench_nemgr_load: %d GNEs, %d NEs; the process before the load: %s\n", kGnes, kNes,
               Text(idle).c_str());
  benchmark::RegisterBenchmark("NemgrLoad/login_every_ne", BM_Login)
      ->Arg(32)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("NemgrLoad/qx_command_every_ne", BM_Command)
      ->Arg(8)
      ->Arg(32)
      ->Iterations(3)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::fflush(stdout);
  // Ends the process, the simulator and the NATS server; transport threads
  // of this client may still run, so the program ends without the other
  // destructors.
  delete g_inst;
  // The install's key folder (made for this run) goes too.
  const std::string key = tolva_test::InstallKeyFile(), tail = "/keys/tolva.key";
  if (key.size() > tail.size() && key.compare(key.size() - tail.size(), tail.size(), tail) == 0)
    std::system(("rm -rf '" + key.substr(0, key.size() - tail.size()) + "'").c_str());
  _exit(0);
}
