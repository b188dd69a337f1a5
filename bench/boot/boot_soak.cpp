// The inventory process under load: start-up time of tolva-launch with
// libstockhost against the same launcher with an empty boot library, then 8
// concurrent clients sending site queries (11534646) and site creations
// (11534643) for SOAK_SECONDS (default 60), with the process's VmRSS each
// second (SOAK_CREATE_EVERY: one creation in that many requests, 0 for none). Needs nats-server; the database is SQLite unless SOAK_BACKEND says
// "postgresql" (then the test PostgreSQL of scripts/test).
//
//   build/bench/boot_soak            (or SOAK_SECONDS=10 for a short run)
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CAsnCmd.h"
#include "CProcID.h"
#include "DbTestEnv.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "asninventorymgr.h"
#include "asninv_slidewindow.h"

namespace {

using Clock = std::chrono::steady_clock;

tolva_test::TempDir* g_dir = nullptr;
tolva_test::NatsServer* g_nats = nullptr;
std::string g_root, g_conf;

bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pred();
}

std::string Contents(const std::string& f) { return tolva_test::FileExists(f) ? tolva_test::ReadFile(f) : ""; }

long RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

std::vector<std::string> Env() {
  return {"APP_ROOT=" + g_root, "APP_CONF_FILE=" + g_conf, "_APP_LOG_DIR=" + g_root + "var/log"};
}

// Seconds from the start of a launcher until `line` is in its output.
double StartTime(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& line,
                 tolva_test::ChildProcess& p, const std::string& out) {
  const auto t0 = Clock::now();
  if (!p.Start(argv, env, out)) return -1;
  if (!WaitFor([&] { return Contents(out).find(line) != std::string::npos; }, 60000)) return -1;
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_StartUp(benchmark::State& state, bool stockhost) {
  for (auto _ : state) {
    tolva_test::ChildProcess p;
    const std::string out = g_dir->File(stockhost ? "start.out" : "empty.out");
    std::remove(out.c_str());
    std::vector<std::string> env = Env();
    double s;
    if (stockhost) {
      s = StartTime({tolva_test::BinaryPath("tolva-launch"), "stockhost"}, env, "stockhost: process 3023 running", p,
                    out);
    } else {
      const std::string ready = g_dir->File("empty.ready");
      std::remove(ready.c_str());
      env.push_back("TESTBOOT_READY=" + ready);
      const auto t0 = Clock::now();
      p.Start({tolva_test::BinaryPath("tolva-launch"), "testboot"}, env, out);
      s = WaitFor([&] { return tolva_test::FileExists(ready); }, 60000)
              ? std::chrono::duration<double>(Clock::now() - t0).count()
              : -1;
    }
    if (s < 0) {
      state.SkipWithError(("did not start: " + Contents(out)).c_str());
      break;
    }
    state.SetIterationTime(s);
    p.Signal(SIGTERM);
    p.Wait(10000);
  }
}

void BM_Soak(benchmark::State& state) {
  const int seconds = std::getenv("SOAK_SECONDS") != nullptr ? std::atoi(std::getenv("SOAK_SECONDS")) : 60;
  for (auto _ : state) {
    tolva_test::ChildProcess p;
    const std::string out = g_dir->File("soak.out");
    if (StartTime({tolva_test::BinaryPath("tolva-launch"), "stockhost"}, Env(), "stockhost: process 3023 running", p,
                  out) < 0) {
      state.SkipWithError(("did not start: " + Contents(out)).c_str());
      break;
    }
    // SOAK_CREATE_EVERY=n: one creation in n requests (default 10; 0: queries
    // only, over a fixed data set, to tell growth of data from growth of the process).
    const long every = std::getenv("SOAK_CREATE_EVERY") != nullptr ? std::atol(std::getenv("SOAK_CREATE_EVERY")) : 10;
    std::atomic<bool> stop{false};
    std::atomic<long> done{0}, failed{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c) {
      clients.emplace_back([&, c] {
        long n = 0;
        while (!stop.load()) {
          ZetoErrorCode err = 0;
          if (every > 0 && n++ % every == 0) {
            asninventorymgr::AsnInventorySiteNewReq req;
            req.iUserID = 1;
            req.oInventorySiteLst.Append()->strSiteName.Set("soak-" + std::to_string(c) + "-" + std::to_string(n));
            asninventorymgr::AsnInventorySiteNewRsp rsp;
            err = static_cast<ZetoErrorCode>(
                CAsnPhyCmd::Exec(11534643, req, rsp, CProcID(3023, 0), 10, 1));
          } else {
            asninventorymgr::AsnInventorySiteQueryReq req;
            req.iUserID = 1;
            auto* f = req.oAsnFilterCondlst.Append();
            f->strField = "strSiteName";
            f->iOper = 3;
            *f->plstValue.Append()->Select_strIVal() = every > 0 ? "soak-" + std::to_string(c) + "-1*" : "*";
            asninventorymgr::AsnInventorySiteQueryRsp rsp;
            err = static_cast<ZetoErrorCode>(CAsnPhyCmd::Exec(11534646, req, rsp, CProcID(3023, 0), 10, 1));
          }
          (err == 0 ? done : failed).fetch_add(1);
        }
      });
    }
    std::vector<long> rss;
    long last = 0;
    const auto t0 = Clock::now();
    for (int s = 1; s <= seconds; ++s) {
      std::this_thread::sleep_until(t0 + std::chrono::seconds(s));
      const long now = done.load();
      rss.push_back(RssKb(p.Pid()));
      std::fprintf(stderr, "second %2d: %6ld requests/s, VmRSS %ld kB\n", s, now - last, rss.back());
      last = now;
    }
    stop.store(true);
    for (auto& t : clients) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(elapsed);
    state.counters["requests_per_s"] = done.load() / elapsed;
    state.counters["failed"] = static_cast<double>(failed.load());
    const size_t at10 = std::min<size_t>(9, rss.size() - 1);
    state.counters["rss_kb_10s"] = static_cast<double>(rss[at10]);
    state.counters["rss_kb_end"] = static_cast<double>(rss.back());
    state.counters["rss_growth_kb_10s_to_end"] = static_cast<double>(rss.back() - rss[at10]);
    p.Signal(SIGTERM);
    p.Wait(10000);
  }
}

}  // namespace

int main(int argc, char** argv) {
  g_dir = new tolva_test::TempDir();
  g_root = g_dir->Path() + "/inst/";
  const char* src = std::getenv("TOLVA_SOURCE_DIR");
  const std::string source = src != nullptr ? src : TOLVA_SOURCE_DIR_DEFAULT;
  if (std::system(("mkdir -p '" + g_root + "var/db' '" + g_dir->Path() + "/nats' && cp -r '" + source +
                   "/package/.' '" + g_root + "'")
                      .c_str()) != 0)
    return 1;
  if (std::getenv("TOLVA_BINARY_DIR") == nullptr) setenv("TOLVA_BINARY_DIR", TOLVA_BINARY_DIR_DEFAULT, 1);
  g_nats = new tolva_test::NatsServer(g_dir->Path() + "/nats", true);
  if (!g_nats->Start()) {
    std::fprintf(stderr, "boot_soak: nats-server does not start\n");
    return 1;
  }
  g_conf = g_dir->File("deploy.json");
  const char* backend = std::getenv("SOAK_BACKEND");
  const std::string why = tolva_test::WriteDbDeployFile(
      g_conf, backend != nullptr ? backend : "sqlite", g_root + "var/db",
      R"("defaultDatabase": "MCDB", "nats": { "url": ")" + g_nats->Url() + R"(" }, "web": { "bind": "127.0.0.1", "port": 0 })");
  if (!why.empty()) {
    std::fprintf(stderr, "boot_soak: %s\n", why.c_str());
    return 1;
  }
  setenv("APP_CONF_FILE", g_conf.c_str(), 1);
  std::string output;
  if (tolva_test::RunToEnd({tolva_test::BinaryPath("tolva-dbinit"), "--conf", g_conf, "--sql",
                            tolva_test::LibraryDir() + "/sql"},
                           Env(), g_dir->File("dbinit.out"), 60000, output) != 0) {
    std::fprintf(stderr, "boot_soak: tolva-dbinit failed: %s\n", output.c_str());
    return 1;
  }
  if (!InitProcessEnv(5001, nullptr, false, 0, nullptr, true)) {
    std::fprintf(stderr, "boot_soak: cannot join the transport\n");
    return 1;
  }
  benchmark::RegisterBenchmark("StartUp/empty_boot_library", BM_StartUp, false)->UseManualTime()->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("StartUp/stockhost", BM_StartUp, true)->UseManualTime()->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Soak/asn1_8_clients", BM_Soak)->UseManualTime()->Iterations(1)
      ->Unit(benchmark::kSecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::fflush(stdout);
  _exit(0);  // transport threads still run
}
