// CHECK_PNP_DATA throughput: a client (this process, 3003) asks the
// device-access process (3000, tolva-launch with "warden" and "grafter",
// SQLite) for 50 recorded files of 64 KiB to 4 MiB it lacks and takes every
// packet; bytes/s counts the files' bytes on disk. Beside it, the two costs
// it is made of: zlib compressing (and reading) the same files in this
// process, and raw NATS request/reply carrying the same bytes in packets of
// the same budget.
#include <benchmark/benchmark.h>
#include <nats/nats.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "AsnCodec.h"
#include "BenchSupport.h"
#include "CAsnCmd.h"
#include "DbTestEnv.h"
#include "GrafterPnp.h"
#include "PnpStore.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoNatsIdentity.h"

namespace {

constexpr size_t kFiles = 50;
constexpr long kBudget = 2097000;

struct Env {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats{dir.Path()};
  tolva_test::ChildProcess proc;
  std::vector<std::string> files;
  int64_t bytes = 0;
  uint16_t handle = 0;
  natsConnection* raw = nullptr;
  natsSubscription* echo = nullptr;
  std::string why;

  Env() {
    nats.SetMaxPayload("16MB");
    if (!nats.Start()) {
      why = "nats-server does not start";
      return;
    }
    const std::string deploy = dir.File("deploy.json");
    why = tolva_test::WriteDbDeployFile(deploy, "sqlite", dir.Path() + "/db",
                                        R"("nats": {"url": ")" + nats.Url() +
                                            R"("}, "web": {"bind": "127.0.0.1", "port": )" +
                                            std::to_string(tolva_test::FreePort()) + "}");
    if (!why.empty()) return;
    if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy) != 0 || FramePNP::CreatePnpTables() != 0) {
      why = "no database";
      return;
    }
    std::system(("mkdir -p " + dir.File("srv/pnp") + " " + dir.File("log")).c_str());
    // 64 KiB .. 4 MiB, spread geometrically; bytes that compress poorly.
    for (size_t i = 0; i < kFiles; ++i) {
      const size_t size = static_cast<size_t>(65536.0 * std::pow(64.0, static_cast<double>(i) / (kFiles - 1)));
      std::string b(size, '\0');
      unsigned x = static_cast<unsigned>(i) * 2654435761u + 1;
      for (char& c : b) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
      const std::string path = dir.File("srv/pnp/f" + std::to_string(i) + ".bin");
      tolva_test::WriteFile(path, b);
      FramePNP::RecordPNPFile({"d", "s", 1, "B", ""}, path);
      files.push_back(path);
      bytes += static_cast<int64_t>(size);
    }
    if (!InitProcessEnv(3003, nullptr, false, 0, nullptr, true)) {
      why = "cannot register";
      return;
    }
    const std::string ready = dir.File("3000.ready");
    proc.Start(
        {tolva_test::BinaryPath("tolva-launch"), "--name", "gatehouse", "svctestboot"},
        {"APP_CONF_FILE=" + deploy, "APP_ROOT=" + dir.Path(), "SVCBOOT_PROC=3000", "SVCBOOT_MODULES=warden,grafter",
         "SVCBOOT_READY=" + ready, "_APP_LOG_DIR=" + dir.File("log"), "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
        dir.File("3000.out"));
    for (int i = 0; i < 800 && !tolva_test::FileExists(ready); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (!tolva_test::FileExists(ready)) {
      why = "process 3000 does not start";
      return;
    }
    handle = static_cast<uint16_t>(std::stoi(tolva_test::ReadFile(ready)));
    natsOptions* opts = nullptr;
    natsStatus st = natsOptions_Create(&opts);
    if (st == NATS_OK && ZetoNatsApplyIdentity(opts, ZetoNatsRole::Server) != 0) st = NATS_NOT_PERMITTED;
    if (st == NATS_OK) st = ZetoNatsSetServers(opts, nats.Url());
    if (st == NATS_OK) st = ZetoNatsConnect(&raw, opts);
    natsOptions_Destroy(opts);
    if (st != NATS_OK || natsConnection_Subscribe(&echo, raw, "bench.grafter.echo", &Echo, raw) != NATS_OK)
      why = "no raw NATS connection";
  }
  ~Env() {
    if (echo != nullptr) natsSubscription_Destroy(echo);
    if (raw != nullptr) natsConnection_Destroy(raw);
    if (proc.Pid() > 0) {
      proc.Signal(SIGTERM);
      proc.Wait(10000);
    }
  }
  static void Echo(natsConnection* nc, natsSubscription*, natsMsg* m, void*) {
    natsConnection_Publish(nc, natsMsg_GetReply(m), natsMsg_GetData(m), natsMsg_GetDataLength(m));
    natsMsg_Destroy(m);
  }
};

Env& TheEnv() {
  static Env e;
  return e;
}

void BM_CheckPnpData(benchmark::State& state) {
  Env& e = TheEnv();
  if (!e.why.empty()) return state.SkipWithError(e.why.c_str());
  for (auto _ : state) {
    AsnClientGetPnpReq req;
    CAsnPhyCmd cmd(4193192, req, CProcID(3000, e.handle), 60);
    if (cmd.Send(nullptr) != 0) return state.SkipWithError("not sent");
    ZetoErrorCode err = ZETO_ERR_TIMEOUT;
    AsnClientGetPnpRsp p;
    long got = 0, expected = 1;
    while (got < expected && cmd.Receive(err, p) && err == 0) {
      expected = static_cast<long>(p.packageSum.Value());
      ++got;
      p = AsnClientGetPnpRsp();
    }
    if (got != expected) return state.SkipWithError("packets missing");
  }
  state.SetBytesProcessed(state.iterations() * e.bytes);
}

void BM_ZlibSameFiles(benchmark::State& state) {
  Env& e = TheEnv();
  if (!e.why.empty()) return state.SkipWithError(e.why.c_str());
  for (auto _ : state) {
    for (const std::string& f : e.files) {
      std::ifstream in(f, std::ios::binary);
      std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (data.size() <= 1048576) {
        benchmark::DoNotOptimize(data.data());
        continue;
      }
      const std::string out = e.dir.File("bench.gz");
      gzFile gz = gzopen(out.c_str(), "wb");
      for (size_t at = 0; at < data.size(); at += 1023)
        gzwrite(gz, data.data() + at, static_cast<unsigned>(std::min<size_t>(1023, data.size() - at)));
      gzclose(gz);
    }
  }
  state.SetBytesProcessed(state.iterations() * e.bytes);
}

void BM_RawNatsSameBytes(benchmark::State& state) {
  Env& e = TheEnv();
  if (!e.why.empty()) return state.SkipWithError(e.why.c_str());
  const std::string packet(static_cast<size_t>(kBudget), 'x');
  for (auto _ : state) {
    for (int64_t left = e.bytes; left > 0; left -= kBudget) {
      natsMsg* reply = nullptr;
      if (natsConnection_Request(&reply, e.raw, "bench.grafter.echo", packet.data(),
                                 static_cast<int>(std::min<int64_t>(left, kBudget)), 10000) != NATS_OK)
        return state.SkipWithError("no reply");
      natsMsg_Destroy(reply);
    }
  }
  state.SetBytesProcessed(state.iterations() * e.bytes);
}

BENCHMARK(BM_CheckPnpData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawNatsSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  tolva_bench::UseBuildTree();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
