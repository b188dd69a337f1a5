// Request/answer round trips between two processes: this process (number
// 9101) and a test peer (tolva-launch, number 9102), over a private NATS
// server. The framework's synchronous request (serial-number matching, task
// manager dispatch on the peer) runs side by side with a raw NATS
// request/reply of the same payload on the same connection.
#ifdef BENCH_WITH_ASN
#include "AsnOcts.h"
#include "CAsnCmd.h"
#endif
#include "CmdMSG.h"
#include "PeerHarness.h"
#include "SysConfReader.h"
#include "ZetoAppMgr.h"
#include "ZetoTransport.h"

#include <benchmark/benchmark.h>
#include <nats/nats.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint16_t kSelf = 9101;
constexpr uint16_t kPeer = 9102;

void Percentiles(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  state.SetItemsProcessed(static_cast<int64_t>(us.size()));
}

void BM_FrameworkRoundTrip(benchmark::State& state) {
  std::string payload(static_cast<size_t>(state.range(0)), 'x');
  std::vector<double> us;
  us.reserve(200000);
  for (auto _ : state) {
    CmdMSG* req = ZetoMakeCmdMsg(payload.data(), payload.size());
    req->m_ulCmdCode = 0x7006;
    req->m_usDstProcId = kPeer;
    req->m_ucKind = ZETO_MSG_SYN_REQ;
    CmdMSG* answer = nullptr;
    auto t0 = std::chrono::steady_clock::now();
    bool ok = ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(req, answer, 5);
    auto t1 = std::chrono::steady_clock::now();
    if (!ok || answer == nullptr || answer->BodyLen() != payload.size()) {
      delete answer;
      state.SkipWithError("no answer");
      break;
    }
    delete answer;
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  Percentiles(state, us);
}

void BM_RawNatsRequest(benchmark::State& state) {
  auto* nc = static_cast<natsConnection*>(ZetoTransport::Instance()->NatsConnection());
  std::string payload(static_cast<size_t>(state.range(0)), 'x');
  std::string subject = "bench.raw." + std::to_string(kPeer);
  std::vector<double> us;
  us.reserve(200000);
  for (auto _ : state) {
    natsMsg* reply = nullptr;
    auto t0 = std::chrono::steady_clock::now();
    natsStatus s = natsConnection_Request(&reply, nc, subject.c_str(), payload.data(), static_cast<int>(payload.size()),
                                          5000);
    auto t1 = std::chrono::steady_clock::now();
    if (s != NATS_OK || natsMsg_GetDataLength(reply) != static_cast<int>(payload.size())) {
      natsMsg_Destroy(reply);
      state.SkipWithError("no reply");
      break;
    }
    natsMsg_Destroy(reply);
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  Percentiles(state, us);
}

#ifdef BENCH_WITH_ASN
// The same round trip as an ASN.1 command: encode, send, decode on the peer,
// handler, encode, answer, decode.
void BM_AsnExecRoundTrip(benchmark::State& state) {
  AsnOcts req(std::string(static_cast<size_t>(state.range(0)), 'x'));
  std::vector<double> us;
  us.reserve(200000);
  for (auto _ : state) {
    AsnOcts rsp;
    auto t0 = std::chrono::steady_clock::now();
    int rc = CAsnPhyCmd::Exec(0x7101, req, rsp, CProcID(kPeer, 0), 5, 8, 0);
    auto t1 = std::chrono::steady_clock::now();
    if (rc != 0) {
      state.SkipWithError("no answer");
      break;
    }
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  Percentiles(state, us);
}
#endif

// TOLVA_BENCH_ITERATIONS fixes the number of round trips of every case (for
// instruction counts under callgrind, which compare two such runs).
void Register() {
  const char* fixed = std::getenv("TOLVA_BENCH_ITERATIONS");
  const long iterations = fixed != nullptr ? std::strtol(fixed, nullptr, 10) : 0;
  auto add = [iterations](const char* name, void (*fn)(benchmark::State&)) {
    auto* b = benchmark::RegisterBenchmark(name, fn)->Arg(64)->Arg(1024)->Arg(16384)->UseRealTime();
    if (iterations > 0) b->Iterations(iterations);
  };
#ifdef BENCH_WITH_ASN
  add("BM_AsnExecRoundTrip", &BM_AsnExecRoundTrip);
#endif
  add("BM_FrameworkRoundTrip", &BM_FrameworkRoundTrip);
  add("BM_RawNatsRequest", &BM_RawNatsRequest);
}

}  // namespace

int main(int argc, char** argv) {
  // Run from the build tree: the launcher and the peer library are found
  // relative to this program unless TOLVA_BINARY_DIR says otherwise.
  if (std::getenv("TOLVA_BINARY_DIR") == nullptr) {
    char buf[PATH_MAX] = {0};
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    std::string exe(buf, n > 0 ? static_cast<size_t>(n) : 0);
    std::string dir = exe.substr(0, exe.rfind('/'));
    setenv("TOLVA_BINARY_DIR", dir.substr(0, dir.rfind('/')).c_str(), 1);
  }
  tolva_test::TempDir dir;
  peer_harness::Nats nats;
  if (!nats.Start(dir)) {
    std::fprintf(stderr, "cannot start nats-server\n");
    return 1;
  }
  ZETOcommon::SysConfReader::Instance()->LoadFromFile(nats.confFile);
  if (!InitProcessEnv(kSelf, nullptr, false, 0, nullptr, true)) {
    std::fprintf(stderr, "cannot register with the transport\n");
    return 1;
  }
  peer_harness::Peer peer;
  if (!peer.Start(dir, nats, kPeer, "benchpeer")) {
    std::fprintf(stderr, "cannot start the peer: %s\n", tolva_test::ReadFile(peer.log).c_str());
    return 1;
  }
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (std::getenv("TOLVA_PEER_WRAP") != nullptr) peer.Stop(120000);
  ZetoAppMgr::Destroy();
  return 0;
}
