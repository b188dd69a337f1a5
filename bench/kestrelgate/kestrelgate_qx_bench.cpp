// Qx5 round trips per second to the NE simulator's Qx front end: a task
// request of one command through the adapter (framework maps, Qx5 stream,
// link layer, response assembly, adapter call) against raw TCP
// request/response of the same framed bytes to the same simulator, in the
// same run, with 1 and 64 concurrent tasks.
//
//   build/bench/bench_kestrelgate_qx
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LyrexAppProxy4Zeto.h"
#include "ZetoConnector.h"
#include "ZetoMessage.h"
#include "lyrexadapter_module.h"
#include "lyrexadapterpublic.h"
#include "lyrexprotocolmgr.h"
#include "qx5adapter.h"
#include "qx5message.h"

extern char** environ;

namespace {

constexpr uint32_t kGne = 0x00090001, kNe = 0x00090002;

class Nes : public LyrexAppProxy4Zeto {
 public:
  std::string GetAppName() const override { return "nemgr"; }
  uint16_t GetAppProcID() const override { return 3000; }
  bool IsAppReady() const override { return true; }
  unsigned long GetAppVersion() const override { return 1; }
  bool GetNEVersion(unsigned long& v, unsigned long) override {
    v = 0x05240000;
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
TEQxConnectionHandler g_handler;

std::string Slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool StartAll() {
  new Nes();
  new Logins();
  char tmpl[] = "/tmp/qxbenchXXXXXX";
  g_sim.dir = mkdtemp(tmpl);
  std::ofstream(g_sim.dir + "/scenario.json")
      << R"({"gnes": [{"id": "9-1", "address": "127.0.9.1", "port": 0, "nes": ["9-2"],
                       "answers": {"0x6301": {"data": "6f6b"}}}]})";
  std::vector<std::string> argv = {
      "python3", QXNESIM_SCRIPT, "--scenario", g_sim.dir + "/scenario.json", "--ready", g_sim.dir + "/ready.json",
      "--log",   "/dev/null"};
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
  TELyrexProtocolMgr* m = TELyrexProtocolMgr::Instance();
  m->Init();
  ZetoConnectorMgr::Instance()->Open(0, kGne, "127.0.9.1", uint16_t(g_sim.port), 1, 0, &g_handler);
  for (int i = 0; i < 500 && m->GetHandleByGneId(kGne) == 0xFFFFFFFFu; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return m->RegisterCommu(kGne, kGne, 1) == 0 && m->RegisterCommu(kNe, kGne, 0) == 0;
}

void StopAll() {
  TELyrexProtocolMgr::Destroy();
  ZetoConnectorMgr::Destroy();
  if (g_sim.pid > 0) {
    kill(g_sim.pid, SIGTERM);
    waitpid(g_sim.pid, nullptr, 0);
  }
  if (!g_sim.dir.empty()) std::filesystem::remove_all(g_sim.dir);
}

class Answer : public TEMessageAdapter {
 public:
  int HandleResponse(TEMessage*, TEMessage*, void*, bool) override { return 0; }
};

class Request : public TaskAsn1Message {
 public:
  Request() : TaskAsn1Message(TEQx5ProtocolAdapter::Instance(), REQUEST, 10) {}
  int HandleMessage() override {
    TEQx5Message msg(false);
    msg.SetNeId(kNe, 1);
    auto* c = new TEQx5Command(0x6301);
    c->SetData(0, 4, reinterpret_cast<const unsigned char*>("abcd"));
    msg.AddQx5Command(c);
    RegisterSinkMessage(GetUnit(), TEMessageUnit{c->m_ullSerial, 3, 0});
    return int(msg.HandleMessage());
  }
};

void BM_AdapterRoundTrip(benchmark::State& state) {
  Answer answer;
  for (auto _ : state) {
    Request req;
    if (req.SyncHandleMessage(&answer) != 0) {
      state.SkipWithError("request not answered");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// The framed request as the link layer writes it: one packet, one frame.
std::string FramedRequest(uint16_t number) {
  std::string stream = std::string("\x05\x24\x00\x00", 4);
  stream += std::string("\x00\x00\x00\x01\x80\x00\x63\x01\x00\x00\x00\x04", 12) + "abcd" + std::string(1, '\0');
  std::string out;
  auto put = [&](uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(char((v >> (8 * i)) & 0xFF));
  };
  put(kNe, 4), put(0, 4), put(0, 2), put(uint32_t(stream.size() + 10), 2), put(0, 4);
  put(0xFF, 1), put(0, 1), put(number, 2), put(0, 1), put(1, 1), put(uint32_t(stream.size()), 2), put(0, 2);
  return out + stream;
}

// Reads packets until a data frame of type 0 (the answer) has come.
bool ReadAnswer(int fd, std::string& buf) {
  char chunk[4096];
  for (;;) {
    while (buf.size() >= 16) {
      const size_t total = 16 + ((uint8_t(buf[10]) << 8) | uint8_t(buf[11]));
      if (buf.size() < total) break;
      const bool answer = total > 26 && uint8_t(buf[17]) == 0;
      buf.erase(0, total);
      if (answer) return true;
    }
    const ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
    if (n <= 0) return false;
    buf.append(chunk, size_t(n));
  }
}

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
  uint16_t number = 1;
  for (auto _ : state) {
    const std::string req = FramedRequest(number++);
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
    std::fprintf(stderr, "the Qx simulator or the link layer did not start\n");
    StopAll();
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  StopAll();
  benchmark::Shutdown();
  return 0;
}
