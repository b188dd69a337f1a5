// The inventory process under load: start-up time of tolva-launch with
// libstockhost against the same launcher with an empty boot library, then 8
// concurrent clients for SOAK_SECONDS (default 60), with the process's VmRSS
// each second: four over ASN.1 sending site queries (11534646) and site
// creations (11534643; SOAK_CREATE_EVERY: one creation in that many requests,
// 0 for none), four over REST asking with a user's token which ports of the
// sample network may take an address ("port-ips/action/batch-query": the
// rights check, the NE manager asked through the owner the management centre
// names, the port table read). The sample network, its NE-manager stand-in
// and the centre's stand-in run beside. Needs nats-server; the database is
// SQLite unless SOAK_BACKEND says "postgresql" (then the test PostgreSQL of
// scripts/test).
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
#include "CHttpClient.h"
#include "CHttpRequest.h"
#include "CHttpResponse.h"
#include "BootTestSupport.h"
#include "CProcID.h"
#include "DbTestEnv.h"
#include "SoakSupport.h"
#include "TestSupport.h"
#include "VUDOProgress.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "ZetoTransport.h"
#include "asninv_slidewindow.h"
#include "asninventorymgr.h"

namespace {

using soak::Clock;
using soak::Contents;
using soak::WaitFor;

soak::Install g_install;
std::string g_token;     // a user's token for the REST clients
std::string g_restBody;  // the port-IP question of the REST clients
std::string g_restUser;  // that user's id

// One REST question over a kept-alive client; true for a 200 answer.
bool AskPortIps(CHttpClient& client) {
  CHttpRequest q;
  q.setVerb(HTTP_OPERATION_POST);
  q.setUrlPath("/rest/stockhost/v1/port-ips/action/batch-query");
  q.setContentType("application/json");
  q.addRequestHeadEntry("x-user-token", g_token);
  q.addRequestHeadEntry("userId", g_restUser);
  q.setContent(g_restBody);
  CHttpResponse a;
  client.synSendRequest(q, a, true);
  return a.getStatusCode() == 200;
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
    const std::string out = g_install.dir->File(stockhost ? "start.out" : "empty.out");
    std::remove(out.c_str());
    std::vector<std::string> env = g_install.Env();
    double s;
    if (stockhost) {
      s = StartTime({tolva_test::BinaryPath("tolva-launch"), "stockhost"}, env, "stockhost: process 3023 running", p,
                    out);
    } else {
      const std::string ready = g_install.dir->File("empty.ready");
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
  const int seconds = soak::Seconds();
  for (auto _ : state) {
    tolva_test::ChildProcess p;
    const std::string out = g_install.dir->File("soak.out");
    if (StartTime({tolva_test::BinaryPath("tolva-launch"), "stockhost"}, g_install.Env(),
                  "stockhost: process 3023 running", p, out) < 0) {
      state.SkipWithError(("did not start: " + Contents(out)).c_str());
      break;
    }
    // SOAK_CREATE_EVERY=n: one creation in n requests (default 10; 0: queries
    // only, over a fixed data set, to tell growth of data from growth of the process).
    const long every = std::getenv("SOAK_CREATE_EVERY") != nullptr ? std::atol(std::getenv("SOAK_CREATE_EVERY")) : 10;
    std::atomic<long> done{0}, failed{0}, restDone{0};
    soak::Clients clients;
    for (int c = 0; c < 4; ++c) {
      clients.Add([&](const std::atomic<bool>& stop) {
        CHttpClient client;
        soak::LocalHttp(client, g_install.web);
        while (!stop.load()) {
          const bool ok = AskPortIps(client);
          (ok ? done : failed).fetch_add(1);
          if (ok) restDone.fetch_add(1);
        }
      });
    }
    for (int c = 0; c < 4; ++c) {
      clients.Add([&, c](const std::atomic<bool>& stop) {
        long n = 0;
        while (!stop.load()) {
          ZetoErrorCode err = 0;
          if (every > 0 && n++ % every == 0) {
            asninventorymgr::AsnInventorySiteNewReq req;
            req.iUserID = 1;
            req.oInventorySiteLst.Append()->strSiteName.Set("soak-" + std::to_string(c) + "-" + std::to_string(n));
            asninventorymgr::AsnInventorySiteNewRsp rsp;
            err = static_cast<ZetoErrorCode>(CAsnPhyCmd::Exec(11534643, req, rsp, CProcID(3023, 0), 10, 1));
          } else {
            asninventorymgr::AsnInventorySiteQueryReq req;
            soak::SiteQuery(req, 1, every > 0 ? "soak-" + std::to_string(c) + "-1*" : "*");
            asninventorymgr::AsnInventorySiteQueryRsp rsp;
            err = static_cast<ZetoErrorCode>(CAsnPhyCmd::Exec(11534646, req, rsp, CProcID(3023, 0), 10, 1));
          }
          (err == 0 ? done : failed).fetch_add(1);
        }
      });
    }
    std::vector<long> rss;
    long last = 0;
    const double elapsed = clients.RunFor(seconds, [&](int s) {
      const long now = done.load();
      rss.push_back(soak::RssKb(p.Pid()));
      std::fprintf(stderr, "second %2d: %6ld requests/s, VmRSS %ld kB\n", s, now - last, rss.back());
      last = now;
    });
    state.SetIterationTime(elapsed);
    state.counters["requests_per_s"] = done.load() / elapsed;
    state.counters["rest_per_s"] = restDone.load() / elapsed;
    state.counters["failed"] = static_cast<double>(failed.load());
    const soak::RssFigures f = soak::Figures(rss);
    state.counters["rss_kb_10s"] = static_cast<double>(f.at10);
    state.counters["rss_kb_end"] = static_cast<double>(f.end);
    state.counters["rss_growth_kb_10s_to_end"] = static_cast<double>(f.growth);
    p.Signal(SIGTERM);
    p.Wait(10000);
  }
}

std::vector<std::unique_ptr<tolva_test::ChildProcess>> g_peers;

// The sample network in the inventory, the NE manager stand-in naming its
// boards and ports (2301), the centre's stand-in naming it owner of every NE,
// and a user allowed on the first NE with a token; the REST question names
// two of that NE's ports.
bool StartPeers(const std::string& source) {
  const std::string sample = g_install.root + "etc/sample/sample-network.json";
  const std::string standins = source + "/scripts/sample-standins";
  int runs = 0;
  auto tool = [&](const std::vector<std::string>& args, std::string& out) {
    if (tolva_test::RunToEnd(args, g_install.Env(), g_install.dir->File("peer-" + std::to_string(++runs) + ".out"),
                             60000, out) == 0)
      return true;
    std::fprintf(stderr, "boot_soak: %s failed: %s\n", args[0].c_str(), out.c_str());
    return false;
  };
  std::string o;
  if (!tool({tolva_test::BinaryPath("tolva-invload"), "--if-empty", sample}, o)) return false;
  if (!tool({standins, "boards", sample}, o)) return false;
  tolva_test::WriteFile(g_install.dir->File("nemgr.json"), o);
  const std::string lib = "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir();
  g_peers.emplace_back(new tolva_test::ChildProcess());
  std::vector<std::string> env = g_install.Env();
  env.insert(env.end(), {"NEMGRPEER_PROC=2301", "NEMGRPEER_SCRIPT=" + g_install.dir->File("nemgr.json"),
                         "NEMGRPEER_READY=" + g_install.dir->File("nemgr.ready"), lib});
  g_peers.back()->Start({tolva_test::BinaryPath("tolva-launch"), "--name", "nemgr", "nemgrpeer"}, env,
                        g_install.dir->File("nemgr.out"));
  if (!WaitFor([] { return tolva_test::FileExists(g_install.dir->File("nemgr.ready")); }, 20000)) {
    std::fprintf(stderr, "boot_soak: the NE manager stand-in did not start: %s\n",
                 Contents(g_install.dir->File("nemgr.out")).c_str());
    return false;
  }
  // The NE management service the inventory process asks at start (process
  // 178, the same boards), as in an installation: without it the start waits
  // out the time-out of its ONE board query.
  env = g_install.Env();
  env.push_back("NEMGRPEER_SCRIPT=" + g_install.dir->File("nemgr.json"));
  g_peers.emplace_back(new tolva_test::ChildProcess());
  if (!tolva_test::StartNeManagementStandIn(*g_peers.back(), env, g_install.dir->File("nemgmt.ready"),
                                            g_install.dir->File("nemgmt.out"))) {
    std::fprintf(stderr, "boot_soak: the NE management stand-in did not start: %s\n",
                 Contents(g_install.dir->File("nemgmt.out")).c_str());
    return false;
  }
  std::string handle = Contents(g_install.dir->File("nemgr.ready"));
  handle = handle.substr(0, handle.find('\n'));
  if (!tool({standins, "owners", sample, "2301", handle}, o)) return false;
  tolva_test::WriteFile(g_install.dir->File("mc-tables.json"), o);
  env = g_install.Env();
  env.insert(env.end(), {"SIMMC_TABLES=" + g_install.dir->File("mc-tables.json"),
                         "SIMMC_READY=" + g_install.dir->File("mc.ready"), lib});
  g_peers.emplace_back(new tolva_test::ChildProcess());
  g_peers.back()->Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "simmc"}, env,
                        g_install.dir->File("mc.out"));
  if (!WaitFor([] { return tolva_test::FileExists(g_install.dir->File("mc.ready")); }, 20000)) {
    std::fprintf(stderr, "boot_soak: the centre stand-in did not start: %s\n",
                 Contents(g_install.dir->File("mc.out")).c_str());
    return false;
  }
  const std::string ne = "3145729";
  const std::string token = tolva_test::BinaryPath("tolva-token");
  const std::string keys = g_install.dir->File("keys/tolva.key");
  for (const std::vector<std::string>& a :
       std::vector<std::vector<std::string>>{{"init-keys"},
                                             {"add-user", "soak", "--id", "41"},
                                             {"grant", "soak", "-1", "-1", "-1", "-1"},
                                             {"add-device", "soak", ne},
                                             {"issue", "soak", "--ip", "127.0.0.1"}}) {
    std::vector<std::string> argv = {token, "--key-file", keys, "--conf", g_install.conf};
    argv.insert(argv.end(), a.begin(), a.end());
    if (!tool(argv, o)) return false;
  }
  g_token = o.substr(0, o.find('\n'));
  g_restUser = "41";
  g_restBody = R"({"ports": [{"fdn": "NE=)" + ne + R"(,S=1,PP=0|0|1|STM161"}, {"fdn": "NE=)" + ne +
               R"(,S=1,PP=0|0|2|STM162"}]})";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* backend = std::getenv("SOAK_BACKEND");
  if (!g_install.Make("boot_soak", backend != nullptr ? backend : "sqlite")) return 1;
  if (!StartPeers(g_install.trees.source)) return 1;
  // This client signs and checks service tokens under the installation's key
  // (made by StartPeers), as the processes do.
  setenv("TOLVA_KEY_FILE", g_install.dir->File("keys/tolva.key").c_str(), 1);
  if (!InitProcessEnv(5001, nullptr, false, 0, nullptr, true)) {
    std::fprintf(stderr, "boot_soak: cannot join the transport\n");
    return 1;
  }
  // The creations report their progress to this client: taken and dropped.
  {
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 7, 2);
    app->TMInsertTaskMgr(mgr, true);
    ZetoTaskCreator::Instance()->RegisterRawCmd(VUDO_util::ZETO_PROGRESS_REPORT_CMD, 7, nullptr,
                                                [](CmdMSG*, std::string&, ZetoGnlTask*) { return 0; });
  }
  benchmark::RegisterBenchmark("StartUp/empty_boot_library", BM_StartUp, false)
      ->UseManualTime()
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("StartUp/stockhost", BM_StartUp, true)
      ->UseManualTime()
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Soak/asn1_8_clients", BM_Soak)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kSecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::fflush(stdout);
  // This client leaves the transport before its NATS server goes, so that
  // the end of the run reads as an end, not as a lost connection.
  ZetoTransport::Instance()->Close();
  g_peers.clear();  // the stand-ins and the NATS server end with the benchmark
  delete g_install.nats;
  _exit(0);  // the log writer and other threads still run
}
