// Request/answer round trips between two processes: this process (number
// 9101) and a test peer (tolva-launch, number 9102), over a private NATS
// server that speaks TLS only, as the system runs it. The framework's
// synchronous request (serial-number matching, task manager dispatch on the
// peer) runs side by side with a raw NATS request/reply of the same payload
// on the same connections (so the baseline runs over TLS too, with the same
// options on both sides), each in its own case and both in one
// (BM_PairedRoundTrip, which reports their ratios).
// req_cs and srv_cs count the wake-ups (voluntary context switches of all
// threads) per round trip in this process and in the peer, req_cpu_us and
// srv_cpu_us the CPU time of all their threads per round trip.
#ifdef BENCH_WITH_ASN
#include "AsnOcts.h"
#include "BenchPeers.h"
#include "BenchSupport.h"
#include "CAsnCmd.h"
#endif
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <limits.h>
#include <nats/nats.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "CmdMSG.h"
#include "PeerHarness.h"
#include "SysConfReader.h"
#include "ZetoAppMgr.h"
#include "ZetoTransport.h"

namespace {

constexpr uint16_t kSelf = 9101;
constexpr uint16_t kPeer = 9102;

pid_t g_peerPid = -1;

// Voluntary context switches (a thread blocked and was woken later) of every
// thread of a process, by thread id.
std::map<long, long> ThreadSwitches(pid_t pid) {
  std::map<long, long> out;
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return out;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream f(dir + "/" + e->d_name + "/status");
    std::string line;
    while (std::getline(f, line)) {
      if (line.compare(0, 24, "voluntary_ctxt_switches:") == 0) {
        out[std::strtol(e->d_name, nullptr, 10)] = std::strtol(line.c_str() + 24, nullptr, 10);
        break;
      }
    }
  }
  closedir(d);
  return out;
}

long SumSince(const std::map<long, long>& before, const std::map<long, long>& after) {
  long sum = 0;
  for (const auto& kv : after) {
    auto it = before.find(kv.first);
    sum += kv.second - (it != before.end() ? it->second : 0);
  }
  return sum;
}

// CPU time of every thread of a process so far, in microseconds.
double ProcessCpuUs(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t at = text.rfind(')');
  if (at == std::string::npos) return 0;
  // After the name: state, then fields 4..13, then utime and stime (ticks).
  std::vector<std::string> fields;
  size_t pos = at + 2;
  while (pos < text.size() && fields.size() < 13) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    fields.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  if (fields.size() < 13) return 0;
  const double ticks = std::strtod(fields[11].c_str(), nullptr) + std::strtod(fields[12].c_str(), nullptr);
  return ticks * 1e6 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Wake-ups per round trip on both sides: every thread of this process (the
// requester) and of the peer (the server), counted around the timed loop.
struct SwitchCount {
  std::map<long, long> self = ThreadSwitches(getpid());
  std::map<long, long> peer = g_peerPid > 0 ? ThreadSwitches(g_peerPid) : std::map<long, long>{};
  double selfCpu = ProcessCpuUs(getpid());
  double peerCpu = g_peerPid > 0 ? ProcessCpuUs(g_peerPid) : 0;

  void Report(benchmark::State& state, size_t roundTrips, const char* what) const {
    if (roundTrips == 0) return;
    const double n = static_cast<double>(roundTrips);
    state.counters["req_cs"] = static_cast<double>(SumSince(self, ThreadSwitches(getpid()))) / n;
    state.counters["req_cpu_us"] = (ProcessCpuUs(getpid()) - selfCpu) / n;
    if (g_peerPid > 0) {
      state.counters["srv_cs"] = static_cast<double>(SumSince(peer, ThreadSwitches(g_peerPid))) / n;
      state.counters["srv_cpu_us"] = (ProcessCpuUs(g_peerPid) - peerCpu) / n;
    }
    // TOLVA_BENCH_THREAD_SWITCHES: the share of every thread, on stderr.
    if (std::getenv("TOLVA_BENCH_THREAD_SWITCHES") != nullptr) {
      for (auto [side, pid, before] :
           {std::make_tuple("req", getpid(), &self), std::make_tuple("srv", g_peerPid, &peer)}) {
        for (const auto& kv : ThreadSwitches(pid)) {
          auto it = before->find(kv.first);
          double d = static_cast<double>(kv.second - (it != before->end() ? it->second : 0)) / n;
          if (d >= 0.01)
            std::fprintf(stderr, "%s/%lld %s thread %ld: %.2f\n", what, static_cast<long long>(state.range(0)), side,
                         kv.first, d);
        }
      }
    }
  }
};

double Percentile(std::vector<double>& us, size_t pct) {
  std::sort(us.begin(), us.end());
  return us[std::min(us.size() - 1, us.size() * pct / 100)];
}

double Mean(const std::vector<double>& us) {
  double sum = 0;
  for (double v : us) sum += v;
  return sum / static_cast<double>(us.size());
}

void Percentiles(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  state.counters["p50_us"] = Percentile(us, 50);
  state.counters["p99_us"] = Percentile(us, 99);
  state.SetItemsProcessed(static_cast<int64_t>(us.size()));
}

// One round trip of each kind; false when no (right) answer came.
struct FrameworkTrip {
  std::string payload;
  explicit FrameworkTrip(size_t n) : payload(n, 'x') {}
  bool operator()() const {
    CmdMSG* req = ZetoMakeCmdMsg(payload.data(), payload.size());
    req->m_ulCmdCode = 0x7006;
    req->m_usDstProcId = kPeer;
    req->m_ucKind = ZETO_MSG_SYN_REQ;
    CmdMSG* answer = nullptr;
    bool ok = ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(req, answer, 5);
    ok = ok && answer != nullptr && answer->BodyLen() == payload.size();
    delete answer;
    return ok;
  }
};

// The reply is freed after the clock stops in RawNatsRequest, as the
// framework frees its message after the answer was handed over.
struct RawTrip {
  natsConnection* nc = static_cast<natsConnection*>(ZetoTransport::Instance()->NatsConnection());
  std::string payload;
  std::string subject = "bench.raw." + std::to_string(kPeer);
  explicit RawTrip(size_t n) : payload(n, 'x') {}
  natsMsg* Send() const {
    natsMsg* reply = nullptr;
    natsStatus s =
        natsConnection_Request(&reply, nc, subject.c_str(), payload.data(), static_cast<int>(payload.size()), 5000);
    if (s == NATS_OK && natsMsg_GetDataLength(reply) == static_cast<int>(payload.size())) return reply;
    natsMsg_Destroy(reply);
    return nullptr;
  }
};

// Round trips made before the clock starts: the peer's receiving and worker
// threads, both connections and the allocator reach their steady state first.
// Equal for every case; none under TOLVA_BENCH_ITERATIONS (instruction
// counts per round trip).
bool FixedIterations() { return std::getenv("TOLVA_BENCH_ITERATIONS") != nullptr; }
constexpr std::chrono::milliseconds kWarmUp(300);

template <typename Trip>
bool WarmUp(const Trip& trip) {
  if (FixedIterations()) return true;
  auto end = std::chrono::steady_clock::now() + kWarmUp;
  while (std::chrono::steady_clock::now() < end)
    if (!trip()) return false;
  return true;
}

// Round trips one after the other until the case's time is up: `send` makes
// one and returns what `done` frees after the clock stopped (false or null
// when no answer came).
template <typename Send, typename Done>
void TimeRoundTrips(benchmark::State& state, Send send, Done done, const char* side, const char* failure) {
  std::vector<double> us;
  us.reserve(200000);
  SwitchCount switches;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto answer = send();
    auto t1 = std::chrono::steady_clock::now();
    if (!answer) {
      state.SkipWithError(failure);
      break;
    }
    done(answer);
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  switches.Report(state, us.size(), side);
  Percentiles(state, us);
}

void BM_FrameworkRoundTrip(benchmark::State& state) {
  FrameworkTrip trip(static_cast<size_t>(state.range(0)));
  if (!WarmUp(trip)) {
    state.SkipWithError("no answer");
    return;
  }
  TimeRoundTrips(
      state, trip, [](bool) {}, "framework", "no answer");
}

void BM_RawNatsRequest(benchmark::State& state) {
  RawTrip trip(static_cast<size_t>(state.range(0)));
  auto once = [&trip] {
    natsMsg* reply = trip.Send();
    natsMsg_Destroy(reply);
    return reply != nullptr;
  };
  if (!WarmUp(once)) {
    state.SkipWithError("no reply");
    return;
  }
  TimeRoundTrips(
      state, [&trip] { return trip.Send(); }, natsMsg_Destroy, "raw", "no reply");
}

// Both round trips in every iteration, their order swapped each time, so
// that the two see the same machine (placement of the threads, idle CPUs,
// other load) and their ratio does not swing with it: ours/raw of the p50
// and raw/ours of the mean (the rate of round trips one after the other).
void BM_PairedRoundTrip(benchmark::State& state) {
  FrameworkTrip ours(static_cast<size_t>(state.range(0)));
  RawTrip raw(static_cast<size_t>(state.range(0)));
  auto rawOnce = [&raw] {
    natsMsg* reply = raw.Send();
    natsMsg_Destroy(reply);
    return reply != nullptr;
  };
  if (!WarmUp([&] { return ours() && rawOnce(); })) {
    state.SkipWithError("no answer");
    return;
  }
  std::vector<double> oursUs, rawUs;
  oursUs.reserve(100000);
  rawUs.reserve(100000);
  bool oursFirst = false;
  for (auto _ : state) {
    oursFirst = !oursFirst;
    bool ok = true;
    for (int leg = 0; leg < 2 && ok; ++leg) {
      const bool isOurs = (leg == 0) == oursFirst;
      auto t0 = std::chrono::steady_clock::now();
      natsMsg* reply = nullptr;
      ok = isOurs ? ours() : (reply = raw.Send()) != nullptr;
      auto t1 = std::chrono::steady_clock::now();
      natsMsg_Destroy(reply);
      (isOurs ? oursUs : rawUs).push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    if (!ok) {
      state.SkipWithError("no answer");
      break;
    }
  }
  if (oursUs.empty() || rawUs.empty()) return;
  state.counters["rate_ratio"] = Mean(rawUs) / Mean(oursUs);
  const double oursP50 = Percentile(oursUs, 50);
  const double rawP50 = Percentile(rawUs, 50);
  state.counters["ours_p50_us"] = oursP50;
  state.counters["raw_p50_us"] = rawP50;
  state.counters["p50_ratio"] = oursP50 / rawP50;
  state.SetItemsProcessed(static_cast<int64_t>(oursUs.size() + rawUs.size()));
}

#ifdef BENCH_WITH_ASN
// The same round trip as an ASN.1 command: encode, send, decode on the peer,
// handler, encode, answer, decode.
void BM_AsnExecRoundTrip(benchmark::State& state) {
  AsnOcts req(std::string(static_cast<size_t>(state.range(0)), 'x'));
  auto once = [&req] {
    AsnOcts rsp;
    return CAsnPhyCmd::Exec(0x7101, req, rsp, CProcID(kPeer, 0), 5, 8, 0) == 0;
  };
  if (!WarmUp(once)) {
    state.SkipWithError("no answer");
    return;
  }
  TimeRoundTrips(
      state, once, [](bool) {}, "asn", "no answer");
}
#endif

// Every case runs at least kMinSeconds (a round trip takes some hundred
// microseconds on a virtual machine, where thread wake-ups are slow and
// vary): its p50 and rate come from thousands of round trips over several
// states of the machine. TOLVA_BENCH_ITERATIONS fixes the number of round
// trips of every case instead (for instruction counts under callgrind, which
// compare two such runs).
constexpr double kMinSeconds = 2.0;

void Register() {
  const char* fixed = std::getenv("TOLVA_BENCH_ITERATIONS");
  const long iterations = fixed != nullptr ? std::strtol(fixed, nullptr, 10) : 0;
  auto add = [iterations](const char* name, void (*fn)(benchmark::State&)) {
    auto* b = benchmark::RegisterBenchmark(name, fn)->Arg(64)->Arg(1024)->Arg(16384)->UseRealTime();
    if (iterations > 0) {
      b->Iterations(iterations);
    } else {
      b->MinTime(kMinSeconds);
    }
  };
#ifdef BENCH_WITH_ASN
  add("BM_AsnExecRoundTrip", &BM_AsnExecRoundTrip);
#endif
  add("BM_FrameworkRoundTrip", &BM_FrameworkRoundTrip);
  add("BM_RawNatsRequest", &BM_RawNatsRequest);
  add("BM_PairedRoundTrip", &BM_PairedRoundTrip);
}

}  // namespace

int main(int argc, char** argv) {
  tolva_test::TempDir dir;
  peer_harness::Nats nats;
  if (!tolva_bench::StartNats(dir, nats, kSelf)) return 1;
  peer_harness::Peer peer;
  if (!tolva_bench::StartPeer(peer, dir, nats, kPeer)) return 1;
  g_peerPid = peer.proc.Pid();
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (std::getenv("TOLVA_PEER_WRAP") != nullptr) peer.Stop(120000);
  ZetoAppMgr::Destroy();
  return 0;
}
