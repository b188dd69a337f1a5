// TL1 command round trips per second to the NE simulator's TL1 front end: a
// task request of one command through the adapter (framework maps, input
// text generation, framing, response cutting and parsing, ctag matching,
// adapter call) against raw TCP request/response of the same framed text to
// the same simulator, in the same run, with 1 and 64 concurrent tasks, and
// the two in turns with one task (BM_PairedRoundTrip).
//
//   build/bench/bench_kestrelgate_tl1
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "RoundTripBench.h"
#include "ZetoConnector.h"
#include "lyrexadapter_module.h"
#include "lyrexadapterpublic.h"
#include "lyrexprotocolmgr.h"
#include "support/Adapters.h"
#include "support/NeProxies.h"
#include "tl1msgadapter.h"
#include "tl1protocolmgr.h"

namespace {

constexpr unsigned long kGne = 0x00090001, kNe = 0x00090002;

class Cmd : public TEAsn1Message {
  ZETO_ADAPTER_DECLARE_DYNAMIC(Cmd)

 public:
  Cmd() {
    SetTimeOut(10);
    SetNeId(kNe, SINK_PHYSICAL_NE);
  }
};
ZETO_ADAPTER_IMPLEMENT_DYNAMIC(Cmd, TEAsn1Message)

class Adapter : public kgtest::RtrvEqptAdapter {
 public:
  Adapter() : RtrvEqptAdapter({kNe}, "1-1") {}
  int HandleResponse(TEMessage*, TEMessage*, void*, bool) override { return 0; }
};
Adapter g_adapter;

ZetoTL1ConnectionHandler g_handler;

bool Start(int port) {
  auto* nes = new kgtest::TestNes(0x05000000);
  nes->ProtocolTypes([](unsigned long) { return 10; });
  nes->Add(kNe, "NE-A");
  new kgtest::TestLogins();
  LyrexAdapter::g_bEnableAdapterLog = false;
  TELyrexProtocolMgr::Instance()->Init();
  ZetoTL1ProtocolMgr::Instance()->Init();
  ZetoTL1ProtocolAdapter* a = ZetoTL1ProtocolAdapter::Instance();
  ZetoConnectorMgr::Instance()->Open(0, kGne, "127.0.9.1", uint16_t(port), 10, 0, &g_handler);
  for (int i = 0; i < 500 && a->GetHandleByGneid(kGne) < 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  TEMessage::RegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(Cmd), &g_adapter);
  return a->RegisterTL1Commu(kNe, kGne) == 0 && a->GetHandleByGneid(kGne) >= 0;
}

void Stop() {
  TEMessage::UnRegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(Cmd), &g_adapter);
  ZetoConnectorMgr::Destroy();
  ZetoTL1ProtocolMgr::Destroy();
  TELyrexProtocolMgr::Destroy();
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

}  // namespace

int main(int argc, char** argv) {
  const roundtrip::Road road{TL1NESIM_SCRIPT,
                             R"({"gnes": [{"id": "9-1", "address": "127.0.9.1", "port": 0, "nes": [{"tid": "NE-A"}],
                    "answers": {"RTRV-EQPT": {"lines": ["1-1:OK"]}}}]})",
                             "the TL1 simulator or the adapter did not start", "command not answered", Start, Stop,
                             [] {
                               Cmd cmd;
                               return cmd.Send();
                             },
                             // ctags run over every connection: one counter for all.
                             [](unsigned) { return Framed(g_ctag++ % 65535 + 1); }, ReadAnswer,
                             nullptr, nullptr};
  return roundtrip::Main(argc, argv, road);
}
