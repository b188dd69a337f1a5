#pragma once
// Set-up shared by the benchmarks that run against processes over NATS (they
// put host/msg/tests on their include path): joining the transport, starting
// the test peer and other launched processes, and the raw NATS round trip of
// the same bytes that a command's figures are compared with.
#include <benchmark/benchmark.h>
#include <nats/nats.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "AsnCodec.h"
#include "BenchSupport.h"
#include "PeerHarness.h"
#include "SysConfReader.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTransport.h"

namespace tolva_bench {

// The end of such a main: the benchmarks of the command line are run, then
// the process is told to exit; 0.
inline int RunThenExit(int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ZetoSetExitFlag();
  return 0;
}

// Loads the deployment and registers this program as process `self`; says
// why on standard error when it cannot.
inline bool JoinTransport(uint16_t self, const std::string& confFile) {
  ZETOcommon::SysConfReader::Instance()->LoadFromFile(confFile);
  if (InitProcessEnv(self, nullptr, false, 0, nullptr, true)) return true;
  std::fprintf(stderr, "cannot register with the transport\n");
  return false;
}

// The start of a main that runs against processes over NATS: the build
// tree's programs, a NATS server of its own in the scratch folder and, when
// `self` is given, this program joined to the transport as that process;
// false (said why) when one of them fails.
inline bool StartNats(const tolva_test::TempDir& dir, peer_harness::Nats& nats, uint16_t self = 0) {
  UseBuildTree();
  if (!nats.StartOrSay(dir)) return false;
  return self == 0 || JoinTransport(self, nats.confFile);
}

// Starts the test peer as process `number`, saying why when it does not start.
inline bool StartPeer(peer_harness::Peer& peer, const tolva_test::TempDir& dir, const peer_harness::Nats& nats,
                      int number) {
  if (peer.Start(dir, nats, number, "benchpeer")) return true;
  std::fprintf(stderr, "cannot start the peer: %s\n", tolva_test::ReadFile(peer.log).c_str());
  return false;
}

// Starts a process and waits up to 30 s for its ready file; its log on
// standard error when it does not come up.
inline bool Started(tolva_test::ChildProcess& p, const std::vector<std::string>& argv,
                    const std::vector<std::string>& env, const std::string& log, const std::string& ready) {
  if (!p.Start(argv, env, log) || !peer_harness::WaitForFile(ready, 30000)) {
    std::fprintf(stderr, "%s does not start: %s\n", argv.back().c_str(), tolva_test::ReadFile(log).c_str());
    return false;
  }
  return true;
}

// One request of the bytes on the subject, its reply dropped; false when no
// reply comes within 5 s.
inline bool RawRequest(natsConnection* nc, const std::string& subject, const std::string& bytes) {
  natsMsg* reply = nullptr;
  if (natsConnection_Request(&reply, nc, subject.c_str(), bytes.data(), static_cast<int>(bytes.size()), 5000) !=
      NATS_OK)
    return false;
  natsMsg_Destroy(reply);
  return true;
}

// The baseline of a command: the bytes of its answer sent to the echo peer
// `peer` over the same NATS server and back, without encoding, dispatch or
// module work.
inline void RawNatsRoundTrip(benchmark::State& state, const AsnType& answer, int peer) {
  std::string bytes;
  AsnEncode(answer, bytes, 1 << 24);
  auto* nc = static_cast<natsConnection*>(ZetoTransport::Instance()->NatsConnection());
  const std::string subject = "bench.raw." + std::to_string(peer);
  for (auto _ : state) {
    if (!RawRequest(nc, subject, bytes)) {
      state.SkipWithError("no reply");
      break;
    }
  }
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes.size()), benchmark::Counter::kAvgThreads);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace tolva_bench
