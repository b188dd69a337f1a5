// Qx5 round trips per second to the NE simulator's Qx front end: a task
// request of one command through the adapter (framework maps, Qx5 stream,
// link layer, response assembly, adapter call) against raw TCP
// request/response of the same framed bytes to the same simulator, in the
// same run, with 1 and 64 concurrent tasks, the two in turns with one task
// (BM_PairedRoundTrip), and 64 raw clients sharing one connection to the
// GNE as the adapter's tasks do (BM_RawSharedRoundTrip, answers matched by
// their Qx5 serial).
//
//   build/bench/bench_kestrelgate_qx
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "RoundTripBench.h"
#include "ZetoConnector.h"
#include "ZetoMessage.h"
#include "lyrexadapter_module.h"
#include "lyrexadapterpublic.h"
#include "lyrexprotocolmgr.h"
#include "qx5adapter.h"
#include "qx5message.h"
#include "support/NeProxies.h"

namespace {

constexpr uint32_t kGne = 0x00090001, kNe = 0x00090002;

TEQxConnectionHandler g_handler;

bool Start(int port) {
  new kgtest::TestNes(0x05240000);
  new kgtest::TestLogins();
  LyrexAdapter::g_bEnableAdapterLog = false;
  TELyrexProtocolMgr* m = TELyrexProtocolMgr::Instance();
  m->Init();
  ZetoConnectorMgr::Instance()->Open(0, kGne, "127.0.9.1", uint16_t(port), 1, 0, &g_handler);
  for (int i = 0; i < 500 && m->GetHandleByGneId(kGne) == 0xFFFFFFFFu; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return m->RegisterCommu(kGne, kGne, 1) == 0 && m->RegisterCommu(kNe, kGne, 0) == 0;
}

void Stop() {
  TELyrexProtocolMgr::Destroy();
  ZetoConnectorMgr::Destroy();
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

// The framed request as the link layer writes it: one packet, one frame,
// the Qx5 command of `serial`.
std::string FramedRequest(uint16_t number, uint32_t serial = 1) {
  std::string stream = std::string("\x05\x24\x00\x00", 4);
  for (int i = 3; i >= 0; --i) stream.push_back(char((serial >> (8 * i)) & 0xFF));
  stream += std::string("\x80\x00\x63\x01\x00\x00\x00\x04", 8) + "abcd" + std::string(1, '\0');
  std::string out;
  auto put = [&](uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(char((v >> (8 * i)) & 0xFF));
  };
  put(kNe, 4), put(0, 4), put(0, 2), put(uint32_t(stream.size() + 10), 2), put(0, 4);
  put(0xFF, 1), put(0, 1), put(number, 2), put(0, 1), put(1, 1), put(uint32_t(stream.size()), 2), put(0, 2);
  return out + stream;
}

// Reads packets until a data frame of type 0 (the answer) has come; its
// stream (after the 16-byte packet head and the 10-byte frame head) carries
// the version and then the serial of the command answered.
bool ReadTaggedAnswer(int fd, std::string& buf, uint32_t& serial) {
  char chunk[4096];
  for (;;) {
    while (buf.size() >= 16) {
      const size_t total = 16 + ((uint8_t(buf[10]) << 8) | uint8_t(buf[11]));
      if (buf.size() < total) break;
      const bool answer = total > 26 && uint8_t(buf[17]) == 0;
      if (answer && total >= 34)
        serial = (uint32_t(uint8_t(buf[30])) << 24) | (uint32_t(uint8_t(buf[31])) << 16) |
                 (uint32_t(uint8_t(buf[32])) << 8) | uint32_t(uint8_t(buf[33]));
      buf.erase(0, total);
      if (answer) return true;
    }
    const ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
    if (n <= 0) return false;
    buf.append(chunk, size_t(n));
  }
}

bool ReadAnswer(int fd, std::string& buf) {
  uint32_t serial = 0;
  return ReadTaggedAnswer(fd, buf, serial);
}

}  // namespace

int main(int argc, char** argv) {
  static Answer answer;
  const roundtrip::Road road{QXNESIM_SCRIPT,
                             R"({"gnes": [{"id": "9-1", "address": "127.0.9.1", "port": 0, "nes": ["9-2"],
                    "answers": {"0x6301": {"data": "6f6b"}}}]})",
                             "the Qx simulator or the link layer did not start",
                             "request not answered",
                             Start,
                             Stop,
                             [] {
                               Request req;
                               return req.SyncHandleMessage(&answer);
                             },
                             [](unsigned n) { return FramedRequest(uint16_t(n)); },
                             ReadAnswer,
                             [](unsigned n, uint32_t serial) { return FramedRequest(uint16_t(n), serial); },
                             ReadTaggedAnswer};
  return roundtrip::Main(argc, argv, road);
}
