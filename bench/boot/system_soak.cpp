// The whole system under load: scripts/run on a fresh prefix from the built
// tree (every service process under tolva-supervise, the stand-ins, SQLite),
// then 8 clients for SOAK_SECONDS (default 60): three asking the inventory
// process (3023) for sites (11534646), two asking the kolna-manager process
// (3022) for its NM list (11534894, with a user's token), three asking the
// device-access process (3000) for an SSH fingerprint over REST (with the
// token). The VmRSS of every process is sampled each second; the counters
// give each one's RSS after 10 s, at the end and the growth in between.
//
//   build/bench/boot_system_soak        (or SOAK_SECONDS=20 for a short run)
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AsnCodec.h"
#include "CHttpClient.h"
#include "CHttpRequest.h"
#include "CHttpResponse.h"
#include "CmdMSG.h"
#include "SysConfReader.h"
#include "SoakSupport.h"
#include "TestSupport.h"
#include "ZetoAnswerSlot.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "asnglobal.h"
#include "asninventorymgr.h"
#include "asnverdan.h"

namespace {

using soak::Contents;

struct Proc {
  const char* boot;
  int number;
};
const Proc kProcs[] = {{"stockhost", 3023},  {"hearth", 3022},    {"quorran", 3036},
                       {"dialpane", 3088},   {"gatehouse", 3000}, {"wardtower", 3006},
                       {"ferrystone", 4032}, {"balebin", 3024},   {"mcenter", 3001}};

tolva_test::TempDir* g_dir = nullptr;
tolva_test::ChildProcess* g_run = nullptr;
std::string g_prefix, g_token;
std::map<std::string, int> g_ports;

// The pid of each process from the supervisor's state table.
std::map<std::string, pid_t> Pids() {
  std::map<std::string, pid_t> out;
  std::istringstream in(Contents(g_prefix + "/var/run/tolva-supervise.state"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string app, number, handle;
    long pid = 0;
    if (row >> app >> number >> handle >> pid && pid > 0) out[app] = static_cast<pid_t>(pid);
  }
  return out;
}

std::vector<std::string> ToolEnv() {
  return {"APP_ROOT=" + g_prefix + "/", "APP_CONF_FILE=" + g_prefix + "/var/run/tolva-deploy.json"};
}

bool Tool(const std::vector<std::string>& argv, std::string& out) {
  static int runs = 0;
  if (tolva_test::RunToEnd(argv, ToolEnv(), g_dir->File("tool-" + std::to_string(++runs) + ".out"), 60000, out) == 0)
    return true;
  std::fprintf(stderr, "boot_system_soak: %s failed: %s\n", argv[0].c_str(), out.c_str());
  return false;
}

// One command with the user's token to process `proc` on task manager `tm`;
// true when an answer came and decoded into `rsp`.
bool Ask(uint32_t code, uint16_t proc, uint8_t tm, const AsnType& req, AsnType& rsp) {
  std::string body;
  if (AsnEncode(req, body, 1 << 20) == 0) return false;
  CmdMSG* msg = ZetoMakeCmdMsg(body.data(), body.size());
  msg->m_usSrcHandle = ZetoGetProcHandle();
  msg->m_usSrcProcId = 5002;
  msg->m_usDstProcId = proc;
  msg->m_usDstHandle = 0;
  msg->m_ulCmdCode = code;
  msg->m_ucKind = ZETO_MSG_SYN_REQ;
  msg->SetTimeoutBE(10);
  msg->SetFinalProcBE(proc);
  msg->m_ucFinalTm = tm;
  msg->m_ucDstTmId = tm;
  const uint8_t ip[4] = {127, 0, 0, 1};
  std::memcpy(&msg->m_ulEventId, ip, 4);
  if (ZetoMsgSetToken(msg, g_token) != 0) return false;
  const uint16_t sn = ZetoAllocSn();
  msg->m_usSn = sn;
  ZetoAnswerSlot slot(sn, code);
  if (ZetoAppMgr::Instance()->SendMSG(msg) != 0) return false;
  std::unique_ptr<CmdMSG> a(slot.Wait(10000));
  if (!a || ZetoMsgGetErrorCode(a.get()) != 0) return false;
  return AsnDecode(rsp, std::string(reinterpret_cast<const char*>(a->Body()), a->BodyLen())) != 0;
}

bool AskSites() {
  asninventorymgr::AsnInventorySiteQueryReq req;
  soak::SiteQuery(req, 52, "*");
  asninventorymgr::AsnInventorySiteQueryRsp rsp;
  return Ask(11534646, 3023, 1, req, rsp);
}

bool AskNms() {
  AsnNullReq req;
  asnverdan::AsnLoadNMAttribRsp rsp;
  return Ask(11534894, 3022, 1, req, rsp) && rsp.result->isSuccess;
}

bool AskFingerprint(CHttpClient& client) {
  CHttpRequest q;
  q.setVerb(HTTP_OPERATION_GET);
  q.setUrlPath("/rest/gatehouse/v1/fingerprint?DevIP=10.0.0.9");
  q.addRequestHeadEntry("x-user-token", g_token);
  CHttpResponse a;
  client.synSendRequest(q, a, true);
  return a.getStatusCode() == 200;
}

void BM_SystemSoak(benchmark::State& state) {
  const int seconds = soak::Seconds();
  for (auto _ : state) {
    std::map<std::string, std::atomic<long>> done, failed;
    for (const char* k : {"3023", "3022", "3000"}) {
      done[k] = 0;
      failed[k] = 0;
    }
    soak::Clients clients;
    auto asn = [&](const char* key, bool (*ask)()) {
      clients.Add([&, key, ask](const std::atomic<bool>& stop) {
        while (!stop.load()) (ask() ? done[key] : failed[key]).fetch_add(1);
      });
    };
    for (int c = 0; c < 3; ++c) asn("3023", &AskSites);
    for (int c = 0; c < 2; ++c) asn("3022", &AskNms);
    for (int c = 0; c < 3; ++c) {
      clients.Add([&](const std::atomic<bool>& stop) {
        CHttpClient client;
        soak::LocalHttp(client, g_ports["gatehouse"]);
        while (!stop.load()) (AskFingerprint(client) ? done["3000"] : failed["3000"]).fetch_add(1);
      });
    }
    const std::map<std::string, pid_t> pids = Pids();
    std::map<std::string, std::vector<long>> rss;
    long last = 0;
    const double elapsed = clients.RunFor(seconds, [&](int s) {
      std::string line;
      for (const auto& [app, pid] : pids) {
        rss[app].push_back(soak::RssKb(pid));
        line += " " + app + " " + std::to_string(rss[app].back());
      }
      const long now = done["3023"].load() + done["3022"].load() + done["3000"].load();
      std::fprintf(stderr, "second %2d: %6ld requests/s, VmRSS kB:%s\n", s, now - last, line.c_str());
      last = now;
    });
    state.SetIterationTime(elapsed);
    for (const char* k : {"3023", "3022", "3000"}) {
      state.counters[std::string("per_s_") + k] = done[k].load() / elapsed;
      state.counters[std::string("failed_") + k] = static_cast<double>(failed[k].load());
    }
    for (const auto& [app, series] : rss) {
      const soak::RssFigures f = soak::Figures(series);
      state.counters["rss_kb_end_" + app] = static_cast<double>(f.end);
      state.counters["rss_growth_kb_" + app] = static_cast<double>(f.growth);
    }
  }
}

// scripts/run on a fresh prefix with every port free; a user with a token;
// the fingerprint the REST clients ask for.
bool StartSystem(const std::string& source, const std::string& build) {
  g_prefix = g_dir->Path() + "/prefix";
  std::string procs;
  for (const Proc& p : kProcs) {
    g_ports[p.boot] = tolva_test::FreePort();
    procs += std::string(procs.empty() ? "" : ", ") + "\"" + p.boot + "\": " + std::to_string(g_ports[p.boot]);
  }
  const std::string conf = g_dir->File("deploy.json");
  std::string out;
  if (tolva_test::RunToEnd(
          {"sh", "-c",
           "jq --argjson p '{" + procs + "}' --arg nats 'nats://127.0.0.1:" + std::to_string(tolva_test::FreePort()) +
               "' --argjson web " + std::to_string(tolva_test::FreePort()) +
               " '.nats.url = $nats | .web.port = $web | reduce ($p | to_entries[]) as $e (.;"
               " .processes[$e.key].web.port = $e.value)' '" +
               source + "/package/etc/conf/tolva-deploy.json' > '" + conf + "'"},
          {}, g_dir->File("jq.out"), 10000, out) != 0)
    return false;
  const std::string runOut = g_dir->File("run.out");
  g_run = new tolva_test::ChildProcess();
  if (!g_run->Start({"setsid", source + "/scripts/run"},
                    {"TOLVA_PREFIX=" + g_prefix, "TOLVA_RUN_PREBUILT=" + build, "APP_CONF_FILE=" + conf,
                     "TOLVA_IR_PORT=" + std::to_string(tolva_test::FreePort())},
                    runOut))
    return false;
  for (const Proc& p : kProcs) {
    const std::string log = g_prefix + "/var/log/" + p.boot + "-" + std::to_string(p.number) + "-0.log";
    const std::string line = std::string(p.boot) + ": process " + std::to_string(p.number) + " running";
    if (!soak::WaitFor([&] { return Contents(log).find(line) != std::string::npos; }, 240000, 200)) {
      std::fprintf(stderr, "boot_system_soak: %s did not come up:\n%s\n%s\n", p.boot, Contents(log).c_str(),
                   Contents(runOut).c_str());
      return false;
    }
  }
  const std::string token = g_prefix + "/bin/tolva-token";
  if (!Tool({token, "add-user", "soaker", "--id", "52"}, out) ||
      !Tool({token, "grant", "soaker", "-1", "-1", "-1", "-1"}, out) ||
      !Tool({token, "issue", "soaker", "--ip", "127.0.0.1"}, out))
    return false;
  for (const std::string& line : tolva_test::SplitLines(out))
    if (!line.empty() && line.find(' ') == std::string::npos) g_token = line;
  if (g_token.empty()) return false;
  if (!Tool({"curl", "-sf", "-o", "/dev/null", "-H", "x-user-token: " + g_token, "--data-binary",
             R"({"DevIP": "10.0.0.9", "Fingerprint": "F1", "NewFingerprint": "N1"})",
             "http://127.0.0.1:" + std::to_string(g_ports["gatehouse"]) + "/rest/gatehouse/v1/fingerprint"},
            out))
    return false;
  // This client on the run's transport.
  const std::string runConf = g_prefix + "/var/run/tolva-deploy.json";
  setenv("APP_CONF_FILE", runConf.c_str(), 1);
  setenv("APP_ROOT", (g_prefix + "/").c_str(), 1);
  ZETOcommon::SysConfReader::Instance()->LoadFromFile(runConf);
  if (!InitProcessEnv(5002, nullptr, false, 0, nullptr, true)) {
    std::fprintf(stderr, "boot_system_soak: cannot join the run's transport\n");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  g_dir = new tolva_test::TempDir();
  const soak::Trees trees = soak::FindTrees();
  int status = 1;
  if (StartSystem(trees.source, trees.build)) {
    benchmark::RegisterBenchmark("Soak/system_8_clients", BM_SystemSoak)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    status = 0;
  }
  std::fflush(stdout);
  if (g_run != nullptr && g_run->Running()) {
    g_run->Signal(SIGTERM);
    if (g_run->Wait(15000) < 0) kill(-g_run->Pid(), SIGKILL);
  }
  delete g_dir;
  _exit(status);  // transport threads still run
}
