// TL1 command round trips per second to the NE simulator's TL1 front end: a
// task request of one command through the adapter (framework maps, input
// text generation, framing, response cutting and parsing, ctag matching,
// adapter call) against raw TCP request/response of the same framed text to
// the same simulator, in the same run, with 1 and 64 concurrent tasks.
//
//   build/bench/bench_kestrelgate_tl1
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LyrexAppProxy4Zeto.h"
#include "ZetoConnector.h"
#include "lyrexadapter_module.h"
#include "lyrexadapterpublic.h"
#include "lyrexprotocolmgr.h"
#include "tl1msgadapter.h"
#include "tl1protocolmgr.h"

extern char** environ;

namespace {

constexpr unsigned long kGne = 0x00090001, kNe = 0x00090002;

class Nes : public LyrexAppProxy4Zeto {
 public:
  using LyrexAppProxy4Zeto::GetNEName;
  std::string GetAppName() const override { return "nemgr"; }
  uint16_t GetAppProcID() const override { return 3000; }
  bool IsAppReady() const override { return true; }
  unsigned long GetAppVersion() const override { return 1; }
  bool GetNEName(unsigned long ne, std::string& name) override {
    if (ne != kNe) return false;
    name = "NE-A";
    return true;
  }
  bool GetNENeid(const char* name, unsigned long& ne) override {
    if (std::string(name) != "NE-A") return false;
    ne = kNe;
    return true;
  }
  bool GetNeProtocolType(unsigned long, int& t) override {
    t = 10;
    return true;
  }
  bool GetNEVersion(unsigned long& v, unsigned long) override {
    v = 0x05000000;
    return true;
  }
  unsigned long GetDevIDByPhyID(unsigned long phy, bool, unsigned long*) override { return phy; }
};

class Logins : public TELyrexCommuMgrProxy {
 public:
  void NotifyNeMsgArrived(unsigned long) override {}
  void NotifyNeNotLogin(unsigned long) override {}
  bool IsNeLogin(unsigned long) override { return true; }
  bool IsNeSupportCompress(unsigned long) override { return false; }
};

struct Sim {
  pid_t pid = -1;
  std::string dir;
  int port = 0;
};
Sim g_sim;
ZetoTL1ConnectionHandler g_handler;

std::string Slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class Cmd : public TEAsn1Message {
 public:
  Cmd() {
    SetTimeOut(10);
    SetNeId(kNe, SINK_PHYSICAL_NE);
  }
  std::string GetClassName() const override { return "BenchTl1Cmd"; }
};

class Adapter : public ZetoTL1MessageAdapter {
 public:
  bool IsVersionSupport(TEAsn1Message*) override { return true; }
  int HandleMessage(TEMessage* message) override {
    ZetoTL1Msg sink;
    auto* in = new ZetoTL1InputMessage();
    in->setCmdCode("RTRV");
    in->appendModifier("EQPT");
    in->setAid("1-1");
    in->setNEID(kNe, 1);
    sink.addNeMsg(in);
    if (RegisterMessage(static_cast<TEAsn1Message*>(message), &sink) != 0) return -1;
    return ZetoTL1ProtocolAdapter::Instance()->HandleMessage(&sink);
  }
  int HandleResponse(TEMessage*, TEMessage*, void*, bool) override { return 0; }
};
Adapter g_adapter;

bool StartAll() {
  new Nes();
  new Logins();
  char tmpl[] = "/tmp/tl1benchXXXXXX";
  g_sim.dir = mkdtemp(tmpl);
  std::ofstream(g_sim.dir + "/scenario.json")
      << R"({"gnes": [{"id": "9-1", "address": "127.0.9.1", "port": 0, "nes": [{"tid": "NE-A"}],
                       "answers": {"RTRV-EQPT": {"lines": ["1-1:OK"]}}}]})";
  std::vector<std::string> argv = {"python3", TL1NESIM_SCRIPT,           "--scenario", g_sim.dir + "/scenario.json",
                                   "--ready", g_sim.dir + "/ready.json", "--log",      "/dev/null"};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(&a[0]);
  args.push_back(nullptr);
  if (posix_spawnp(&g_sim.pid, "python3", nullptr, nullptr, args.data(), environ) != 0) return false;
  std::string ready;
  for (int i = 0; i < 500 && ready.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ready = Slurp(g_sim.dir + "/ready.json");
  }
  const size_t at = ready.find("\"9-1\": ");
  if (at == std::string::npos) return false;
  g_sim.port = std::atoi(ready.c_str() + at + 7);
  LyrexAdapter::g_bEnableAdapterLog = false;
  TELyrexProtocolMgr::Instance()->Init();
  ZetoTL1ProtocolMgr::Instance()->Init();
  ZetoTL1ProtocolAdapter* a = ZetoTL1ProtocolAdapter::Instance();
  ZetoConnectorMgr::Instance()->Open(0, kGne, "127.0.9.1", uint16_t(g_sim.port), 10, 0, &g_handler);
  for (int i = 0; i < 500 && a->GetHandleByGneid(kGne) < 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  TEAsn1Message::RegisterClassAdapter("BenchTl1Cmd", &g_adapter);
  return a->RegisterTL1Commu(kNe, kGne) == 0 && a->GetHandleByGneid(kGne) >= 0;
}

void StopAll() {
  TEAsn1Message::UnregisterClassAdapter("BenchTl1Cmd", &g_adapter);
  ZetoConnectorMgr::Destroy();
  ZetoTL1ProtocolMgr::Destroy();
  TELyrexProtocolMgr::Destroy();
  if (g_sim.pid > 0) {
    kill(g_sim.pid, SIGTERM);
    waitpid(g_sim.pid, nullptr, 0);
  }
  if (!g_sim.dir.empty()) std::filesystem::remove_all(g_sim.dir);
}

void BM_AdapterRoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    Cmd cmd;
    if (cmd.Send() != 0) {
      state.SkipWithError("command not answered");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// The frame the adapter writes for the command.
std::string Framed(unsigned ctag) {
  const std::string text = "RTRV-EQPT:NE-A:1-1:" + std::to_string(ctag) + ";";
  const size_t l = text.size() + 4;
  return std::string{char(3), char(0), char(l >> 8), char(l & 0xFF)} + text;
}

// Reads frames until one whose text ends the response ("\r\n;").
bool ReadAnswer(int fd, std::string& buf) {
  char chunk[4096];
  while (true) {
    while (buf.size() >= 4) {
      const size_t l = (size_t(uint8_t(buf[2])) << 8) | uint8_t(buf[3]);
      if (l < 4 || buf.size() < l) break;
      const bool end = l >= 7 && buf.compare(l - 3, 3, "\r\n;") == 0;
      buf.erase(0, l);
      if (end) return true;
    }
    const ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
    if (n <= 0) return false;
    buf.append(chunk, size_t(n));
  }
}

std::atomic<unsigned> g_ctag{1};

void BM_RawTcpRoundTrip(benchmark::State& state) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.9.1", &sa.sin_addr);
  sa.sin_port = htons(uint16_t(g_sim.port));
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
    state.SkipWithError("no connection to the simulator");
    close(fd);
    return;
  }
  std::string buf;
  for (auto _ : state) {
    const std::string req = Framed(g_ctag++ % 65535 + 1);
    if (send(fd, req.data(), req.size(), MSG_NOSIGNAL) != ssize_t(req.size()) || !ReadAnswer(fd, buf)) {
      state.SkipWithError("no answer");
      break;
    }
  }
  close(fd);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_AdapterRoundTrip)->Threads(1)->Threads(64)->UseRealTime();
BENCHMARK(BM_RawTcpRoundTrip)->Threads(1)->Threads(64)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!StartAll()) {
    std::fprintf(stderr, "the TL1 simulator or the adapter did not start\n");
    StopAll();
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  StopAll();
  benchmark::Shutdown();
  return 0;
}
