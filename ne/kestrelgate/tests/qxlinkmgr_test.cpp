// The Qx link layer manager against GNE stand-ins on loopback TCP ports,
// through the real connector manager: registration and the commu map, NMID
// checks, framing of sent messages, the receive path (cutting, reassembly,
// acknowledgements, resends, malformed packets), a GNE that stops reading,
// the bounds on what a GNE's packets make the link layer hold, and the
// recycle, link and frame timers on the injected clock. Expected bytes are
// written out by hand, not by the codecs under test.
#include <ace/Object_Manager.h>
#include <ace/Reactor.h>
#include <ace/Recursive_Thread_Mutex.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "LyrexAppProxy4Zeto.h"
#include "ZetoAdapter.h"
#include "ZetoClock.h"
#include "ZetoConnector.h"
#include "lyrexadapter_module.h"
#include "lyrexadapterpublic.h"
#include "lyrexprotocolmgr.h"
#include "plqpadapter.h"
#include "qx4message.h"
#include "qx5adapter.h"
#include "qx5message.h"
#include "qxgnesim.h"
#include "support/NeProxies.h"
#include "support/Wait.h"
#include "tenecommustatecheck.h"
#include "tl1protocolmgr.h"

namespace {

using namespace std::chrono_literals;
using namespace qxtest;

// Complete Qx messages as the link layer hands them on.
class Messages : public TEQxMessageHandler {
 public:
  int HandleQxMessage(int, uint32_t src, bool qx5, TEByteVec& message) override {
    std::lock_guard<std::mutex> l(m);
    got.push_back({src, qx5, std::string(message.begin(), message.end())});
    cv.notify_all();
    return 0;
  }
  struct Got {
    uint32_t src;
    bool qx5;
    std::string data;
  };
  bool Wait(size_t n, std::chrono::seconds wait = 5s) {
    std::unique_lock<std::mutex> l(m);
    return cv.wait_for(l, wait, [&] { return got.size() >= n; });
  }
  std::mutex m;
  std::condition_variable cv;
  std::vector<Got> got;
};

class Proxy : public TELyrexCommuMgrProxy {
 public:
  void NotifyNeMsgArrived(unsigned long) override {}
  void NotifyNeNotLogin(unsigned long) override {}
  bool IsNeLogin(unsigned long) override { return true; }
  bool IsNeSupportCompress(unsigned long) override { return compress; }
  bool compress = false;
};

// Takes every received packet before the link layer.
class Tap : public TELyrexMsgReceiveHandler {
 public:
  void OnReceiveMessage(KeyInfoForHandle* key, std::vector<unsigned char>& buf) override {
    std::lock_guard<std::mutex> l(m);
    keys.push_back(*key);
    sizes.push_back(buf.size());
  }
  std::mutex m;
  std::vector<KeyInfoForHandle> keys;
  std::vector<size_t> sizes;
};

constexpr uint32_t kGne = 0x00090001;
constexpr uint32_t kNe = 0x00090002;
constexpr uint32_t kTl1Ne = 0x00330001;

// The hosting module's view of the NEs: one TL1 NE, Qx NEs otherwise.
class Nes : public kgtest::ReadyApp {
 public:
  bool GetNeProtocolType(unsigned long neId, int& type) override {
    type = neId == kTl1Ne ? 10 : 2;
    return true;
  }
};
Nes& TheNes() {
  static Nes* nes = new Nes();  // lives as long as the process
  return *nes;
}

class LinkMgr : public ::testing::Test {
 protected:
  void SetUp() override {
    TheNes();
    LyrexAdapter::ResetSettings();
    TELyrexProtocolMgr::Destroy();
    TENECommuStateCheck::Destroy();
    ZetoConnectorMgr::Instance()->SetBackoff(20, 200);
  }
  void TearDown() override {
    TELyrexProtocolMgr::Destroy();
    ZetoConnectorMgr::Destroy();
    zeto::SetClock(nullptr);
    LyrexAdapter::ResetSettings();
    TENECommuStateCheck::Destroy();
  }
  TELyrexProtocolMgrImpl_* Start() {
    TELyrexProtocolMgrImpl_* m = TELyrexProtocolMgr::Instance();
    m->Init();
    m->SetQxMessageHandler(&msgs);
    return m;
  }
  // Opens (group, target) to a stand-in and waits until it is up.
  int Connect(GneSim& sim, unsigned long group, unsigned long target, int protType = 1, unsigned long control = 0) {
    const int before = sim.Connections();
    EXPECT_EQ(0,
              ZetoConnectorMgr::Instance()->Open(group, target, "127.0.0.1", sim.Port(), protType, control, &handler));
    for (int i = 0; i < 500 && HandleOf(group, target) < 0; ++i) std::this_thread::sleep_for(10ms);
    for (int i = 0; i < 500 && sim.Connections() == before; ++i) std::this_thread::sleep_for(10ms);
    return HandleOf(group, target);
  }
  static int HandleOf(unsigned long group, unsigned long target) {
    ZetoConnector* c = ZetoConnectorMgr::Instance()->FindExact(group, target);
    if (c == nullptr) return -1;
    const int h = c->GetHandle();
    ZetoConnectorMgr::Instance()->Release(c);
    return h;
  }
  void UseManualClock() { zeto::SetClock(&clock); }
  zeto::ManualClock clock;    // outlives the manager's reactor
  std::atomic<int> drops{0};  // connection drops the handler saw
  TEQxConnectionHandler handler;
  Messages msgs;
};

TEST_F(LinkMgr, RegisteringGnesAndNesBehindThem) {
  GneSim sim(kGne);
  TELyrexProtocolMgrImpl_* m = Start();
  Connect(sim, 0, kGne);
  // A GNE applies its NMID and waits for the answer.
  EXPECT_EQ(0u, m->RegisterCommu(kGne, kGne, 1));
  const std::string nmid = sim.NextOf(104);
  ASSERT_EQ(17u, nmid.size());
  EXPECT_EQ(0u, Get32(nmid, 0));
  EXPECT_EQ(1, Get16(nmid, 10));
  EXPECT_TRUE(m->CheckGneNmid(0, kGne));  // answered: nothing is sent again
  EXPECT_TRUE(sim.Quiet());
  // An NE behind it applies none.
  EXPECT_EQ(0u, m->RegisterCommu(kNe, kGne, 1));
  EXPECT_TRUE(sim.Quiet());
  EXPECT_EQ(kGne, m->GetGneIdByNeId(kNe));
  EXPECT_EQ(0u, m->GetGneIdByNeId(0));
  EXPECT_EQ(uint32_t(HandleOf(0, kGne)), m->GetHandleByGneId(kGne));
  EXPECT_EQ(0xFFFFFFFFu, m->GetHandleByGneId(0x00120001));
  EXPECT_EQ(2u, m->GetCommuCount());

  // Registered again under another GNE: a commu info for the new key, the
  // map entry stays on the first GNE.
  EXPECT_EQ(0u, m->RegisterCommu(kNe, 0x00120001, 0));
  EXPECT_TRUE(m->HasCommuInfo({kNe, 0, 0x00120001}));
  EXPECT_EQ(kGne, m->GetGneIdByNeId(kNe));

  // Moving to the same GNE changes nothing; to a new one the old commu info
  // goes to the rubbish list and the next packet creates a new one.
  EXPECT_EQ(0u, m->UpdateCommuInfo(kNe, kGne));
  EXPECT_TRUE(m->HasCommuInfo({kNe, 0, kGne}));
  EXPECT_EQ(0u, m->UpdateCommuInfo(kNe, 0x00130001));
  EXPECT_FALSE(m->HasCommuInfo({kNe, 0, kGne}));
  EXPECT_EQ(1u, m->GetRubbishCount());
  EXPECT_EQ(0x00130001u, m->GetGneIdByNeId(kNe));
  sim.Send(PacketHead(0, kNe, 100, 0));  // an ignored packet still finds its commu info
  for (int i = 0; i < 200 && !m->HasCommuInfo({kNe, 0, kGne}); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(m->HasCommuInfo({kNe, 0, kGne}));

  EXPECT_EQ(0u, m->UnregisterCommu(kNe));
  EXPECT_EQ(0u, m->GetGneIdByNeId(kNe));
  EXPECT_EQ(0u, m->UnregisterCommu(0x00770001));  // unknown NE
  // TL1 NEs go to the TL1 road, not to the Qx commu map.
  EXPECT_EQ(0u, m->RegisterCommu(kTl1Ne, kTl1Ne, 0));
  EXPECT_FALSE(m->HasCommuInfo({kTl1Ne, 0, kTl1Ne}));
  EXPECT_TRUE(ZetoTL1ProtocolAdapter::Instance()->HasCommuInfo({kTl1Ne, 0, kTl1Ne}));
  EXPECT_EQ(0u, m->UnregisterCommu(kTl1Ne));
  EXPECT_FALSE(ZetoTL1ProtocolAdapter::Instance()->HasCommuInfo({kTl1Ne, 0, kTl1Ne}));
  ZetoTL1ProtocolMgr::Destroy();
}

TEST_F(LinkMgr, ReleasedConnectionRecyclesExactlyItsGroupAndGne) {
  GneSim sim(kGne);
  LyrexAdapter::g_bNoApplyNMID = true;
  LyrexAdapter::g_bNoLoopback = true;  // the link timer runs when the test says
  TELyrexProtocolMgrImpl_* m = Start();
  m->RegisterCommu(kGne, kGne, 0);
  m->RegisterCommu(kNe, kGne, 0);
  EXPECT_TRUE(m->CheckGneNmid(1, kGne));  // group 1 of the same GNE
  EXPECT_TRUE(m->CheckGneNmid(0, 0x00120001));
  ASSERT_EQ(4u, m->GetCommuCount());
  EXPECT_EQ(0u, m->UnregistConnectorReleated(0, kGne));
  EXPECT_FALSE(m->HasCommuInfo({kGne, 0, kGne}));
  EXPECT_FALSE(m->HasCommuInfo({kNe, 0, kGne}));
  EXPECT_TRUE(m->HasCommuInfo({kGne, 1, kGne}));
  EXPECT_TRUE(m->HasCommuInfo({0x00120001, 0, 0x00120001}));
  EXPECT_EQ(0u, m->GetGneIdByNeId(kNe));
  EXPECT_EQ(2u, m->GetRubbishCount());
  // The link timer frees rubbish nobody holds.
  m->LinkTimeHandler();
  EXPECT_EQ(0u, m->GetRubbishCount());
}

// One GNE id with a connection in group 0 and another in group 1 (two
// stand-ins): registration and sending use group 0, so every NE goes through
// group 0's connection and group 1's carries nothing; a GNE's commu info in
// group 1 applies no NMID and counts as not answered. Releasing group 1's
// connection forgets the NEs mapped to the GNE and only group 1's commu
// infos.
TEST_F(LinkMgr, RegistrationAndSendingUseGroupZero) {
  constexpr uint32_t kNe2 = 0x00090003;
  GneSim group0(kGne), group1(kGne);
  LyrexAdapter::g_bNoNeLogin = true;
  TELyrexProtocolMgrImpl_* m = Start();
  const int h0 = Connect(group0, 0, kGne), h1 = Connect(group1, 1, kGne);
  ASSERT_GE(h0, 0);
  ASSERT_GE(h1, 0);
  ASSERT_NE(h0, h1);
  EXPECT_EQ(0u, m->RegisterCommu(kGne, kGne, 1));
  EXPECT_FALSE(group0.NextOf(104).empty());
  EXPECT_EQ(0u, m->RegisterCommu(kNe, kGne, 0));
  EXPECT_EQ(0u, m->RegisterCommu(kNe2, kGne, 0));
  EXPECT_TRUE(m->HasCommuInfo({kNe2, 0, kGne}));
  EXPECT_FALSE(m->HasCommuInfo({kNe2, 1, kGne}));
  EXPECT_TRUE(m->CheckGneNmid(0, kGne));
  EXPECT_FALSE(m->CheckGneNmid(1, kGne));
  EXPECT_TRUE(m->HasCommuInfo({kGne, 1, kGne}));
  EXPECT_TRUE(group1.Quiet());

  EXPECT_EQ(kGne, m->GetGneIdByNeId(kNe2));
  EXPECT_EQ(uint32_t(h0), m->GetHandleByNeId(kNe));
  EXPECT_EQ(uint32_t(h0), m->GetHandleByNeId(kNe2));
  EXPECT_EQ(uint32_t(h0), m->GetHandleByGneId(kGne));

  auto send = [](uint32_t ne) {
    TEQx5Message msg(false);
    msg.SetNeId(ne, 1);
    auto* c = new TEQx5Command(0x6201, QX5_NO_SERIAL);
    c->SetData(0, 3, reinterpret_cast<const unsigned char*>("abc"));
    msg.AddQx5Command(c);
    return TEQx5ProtocolAdapter::Instance()->SendMessage(&msg);
  };
  for (const uint32_t ne : {kNe, kNe2}) {
    SCOPED_TRACE(ne);
    ASSERT_EQ(0u, send(ne));
    const std::string p = group0.NextOf(0);
    ASSERT_GE(p.size(), 16u);
    EXPECT_EQ(ne, Get32(p, 0));
    EXPECT_TRUE(group1.NextOf(0, 200ms).empty());
  }

  // Group 1's connection goes: the NEs mapped to the GNE are forgotten,
  // group 0's commu infos stay.
  EXPECT_EQ(0u, m->UnregistConnectorReleated(1, kGne));
  EXPECT_EQ(0u, m->GetGneIdByNeId(kNe2));
  EXPECT_EQ(0u, m->GetGneIdByNeId(kNe));
  EXPECT_FALSE(m->HasCommuInfo({kGne, 1, kGne}));
  EXPECT_TRUE(m->HasCommuInfo({kGne, 0, kGne}));
  EXPECT_TRUE(m->HasCommuInfo({kNe, 0, kGne}));
  EXPECT_EQ(unsigned(ZETO_ADAPTER_NO_CONNECTION), send(kNe2));
}

// Beside a GNE's own connection, the connection of group 0 for every target
// carries the GNE's traffic: the handle of the GNE is its handle, a Qx5
// message to an NE behind the GNE goes out on it, and no NMID is applied.
TEST_F(LinkMgr, TheConnectionForEveryTargetCarriesAGnesMessages) {
  GneSim own(kGne), any(kGne);
  LyrexAdapter::g_bNoNeLogin = true;
  TELyrexProtocolMgrImpl_* m = Start();
  const int hOwn = Connect(own, 0, kGne), hAny = Connect(any, 0, 0xFFFFFFFFul);
  ASSERT_GE(hOwn, 0);
  ASSERT_GE(hAny, 0);
  EXPECT_EQ(uint32_t(hAny), m->GetHandleByGneId(kGne));
  EXPECT_EQ(0u, m->RegisterCommu(kGne, kGne, 0));
  EXPECT_EQ(0u, m->RegisterCommu(kNe, kGne, 0));
  EXPECT_EQ(uint32_t(hAny), m->GetHandleByNeId(kNe));
  EXPECT_TRUE(m->CheckGneNmid(0, kGne));
  TEQx5Message msg(false);
  msg.SetNeId(kNe, 1);
  auto* c = new TEQx5Command(0x6201, QX5_NO_SERIAL);
  c->SetData(0, 3, reinterpret_cast<const unsigned char*>("abc"));
  msg.AddQx5Command(c);
  ASSERT_EQ(0u, TEQx5ProtocolAdapter::Instance()->SendMessage(&msg));
  const std::string p = any.NextOf(0);
  ASSERT_GE(p.size(), 16u);
  EXPECT_EQ(kNe, Get32(p, 0));
  EXPECT_TRUE(own.NextOf(0, 200ms).empty());
  EXPECT_TRUE(own.NextOf(104, 200ms).empty());
}

TEST_F(LinkMgr, SilentGneFailsTheNmidCheckAfterFiveSeconds) {
  UseManualClock();
  LyrexAdapter::g_nOnSocketDelayFlagWithReason = 1;
  GneSim sim(kGne);
  sim.SetNmid(GneSim::Nmid::Silent);
  TELyrexProtocolMgrImpl_* m = Start();
  Connect(sim, 0, kGne);
  std::atomic<int> result{-1};
  std::thread t([&] { result = m->CheckGneNmid(0, kGne) ? 1 : 0; });
  ASSERT_FALSE(sim.NextOf(104).empty());
  clock.Advance(4999ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(-1, result.load());
  clock.Advance(1ms);
  t.join();
  EXPECT_EQ(0, result.load());
  EXPECT_EQ(6u, TENECommuStateCheck::Instance()->GetNotLoginReason(kGne));
  // Without NMIDs every GNE counts as answered.
  LyrexAdapter::g_bNoApplyNMID = true;
  EXPECT_TRUE(m->CheckGneNmid(0, kGne));
}

// Frames as the stand-in reads them: (frame type, index, count, data length, packet data length).
struct FrameSeen {
  int type, index, count, len, packetLen, checksum;
};
std::vector<FrameSeen> ReadFrames(GneSim& sim, size_t count) {
  std::vector<FrameSeen> out;
  for (size_t i = 0; i < count; ++i) {
    const std::string p = sim.NextOf(0);
    if (p.size() < 26) break;
    out.push_back({uint8_t(p[17]), uint8_t(p[20]), uint8_t(p[21]), Get16(p, 22), Get16(p, 10), Get16(p, 24)});
  }
  return out;
}

TEST_F(LinkMgr, SentMessagesAreCutIntoFrames) {
  GneSim sim(kGne);
  LyrexAdapter::g_bNoApplyNMID = true;
  TELyrexProtocolMgrImpl_* m = Start();
  const int h = Connect(sim, 0, kGne);
  ASSERT_GE(h, 0);
  m->RegisterCommu(kNe, kGne, 0);
  struct Case {
    size_t length;
    std::vector<std::pair<int, int>> frames;  // data length, packet data length
  };
  const std::vector<Case> cases = {
      {1, {{1, 11}}}, {908, {{908, 918}}}, {909, {{908, 918}, {1, 11}}}, {1816, {{908, 918}, {908, 918}}}};
  for (const Case& c : cases) {
    const std::string data(c.length, 'q');
    ASSERT_EQ(0u,
              m->SendMessage(uint32_t(h), reinterpret_cast<const unsigned char*>(data.data()), data.size(), kNe, 3));
    const std::vector<FrameSeen> seen = ReadFrames(sim, c.frames.size());
    ASSERT_EQ(c.frames.size(), seen.size()) << c.length;
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(0, seen[i].type);
      EXPECT_EQ(int(i), seen[i].index);
      EXPECT_EQ(int(c.frames.size()), seen[i].count);
      EXPECT_EQ(c.frames[i].first, seen[i].len) << c.length << " frame " << i;
      EXPECT_EQ(c.frames[i].second, seen[i].packetLen);
      EXPECT_EQ(0, seen[i].checksum);  // protocol type 1 carries none
    }
  }
  // The largest message, then one byte more.
  const std::string big(231540, 'b');
  EXPECT_EQ(0u, m->SendMessage(uint32_t(h), reinterpret_cast<const unsigned char*>(big.data()), big.size(), kNe, 0));
  EXPECT_EQ(255u, ReadFrames(sim, 255).size());
  const std::string over(231541, 'b');
  EXPECT_EQ(uint32_t(-5),
            m->SendMessage(uint32_t(h), reinterpret_cast<const unsigned char*>(over.data()), over.size(), kNe, 0));
  EXPECT_TRUE(sim.Quiet());
  // No connection behind the handle.
  EXPECT_EQ(uint32_t(ZETO_ADAPTER_NO_CONNECTION),
            m->SendMessage(9999, reinterpret_cast<const unsigned char*>(big.data()), 10, kNe, 0));
}

// A message whose write fails is not answered as sent: the sender hears of
// the failure at once instead of waiting for an answer that cannot come.
// The message is kept all the same, under the number it used.
TEST_F(LinkMgr, AFailedWriteIsTheSendersResult) {
  GneSim sim(kGne);
  LyrexAdapter::g_bNoApplyNMID = true;
  TELyrexProtocolMgrImpl_* m = Start();
  const int h = Connect(sim, 0, kGne);
  ASSERT_GE(h, 0);
  m->RegisterCommu(kNe, kGne, 0);
  constexpr uint32_t kRefused = 0x10000010;
  struct Refusing : TELyrexMsgSendHandler {
    void OnSendMessage(KeyInfoForHandle*, const unsigned char*, unsigned long) override {}
    int SendData(KeyInfoForHandle*, const unsigned char*, unsigned long) override { return int(0x10000010); }
  } refusing;
  TEQx5ProtocolAdapter::Instance()->RegMessageSendHandler(&refusing);
  const size_t keptBefore = m->KeptPackets().Size();
  const std::string data(20, 'w');
  const uint32_t rc =
      m->SendMessage(uint32_t(h), reinterpret_cast<const unsigned char*>(data.data()), data.size(), kNe, 0);
  TEQx5ProtocolAdapter::Instance()->UnRegMessageSendHandler(&refusing);
  EXPECT_EQ(kRefused, rc);
  EXPECT_EQ(keptBefore + 1, m->KeptPackets().Size());
  EXPECT_TRUE(sim.Quiet());
}

TEST_F(LinkMgr, ChecksumsOnProtocolThreeAndCompressionFromTheThreshold) {
  GneSim sim(kGne);
  LyrexAdapter::g_bNoApplyNMID = true;
  Proxy proxy;
  TELyrexProtocolMgrImpl_* m = Start();
  const int h = Connect(sim, 0, kGne, 3, 0);
  ASSERT_GE(h, 0);
  const std::string small = "\x01\x02\xFF";
  ASSERT_EQ(0u, m->SendMessage(uint32_t(h), reinterpret_cast<const unsigned char*>(small.data()), 3, kNe, 0));
  std::vector<FrameSeen> seen = ReadFrames(sim, 1);
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(0x102, seen[0].checksum);

  struct Case {
    size_t length;
    bool allowed;
    int type;
  };
  for (const Case& c : {Case{4095, true, 0}, Case{4096, true, 9}, Case{4096, false, 0}}) {
    proxy.compress = c.allowed;
    const std::string data(c.length, 'z');
    ASSERT_EQ(0u,
              m->SendMessage(uint32_t(h), reinterpret_cast<const unsigned char*>(data.data()), data.size(), kNe, 0));
    std::string payload;
    const size_t frames = c.type == 9 ? 1 : (c.length + 907) / 908;
    for (size_t i = 0; i < frames; ++i) {
      const std::string p = sim.NextOf(0);
      ASSERT_GE(p.size(), 26u);
      EXPECT_EQ(c.type, uint8_t(p[17])) << c.length;
      payload += p.substr(26);
    }
    if (c.type == 9) {
      // A 4-byte uncompressed length, then a zlib stream.
      EXPECT_EQ(c.length, Get32(payload, 0));
      std::vector<unsigned char> out(c.length);
      uLongf outLen = uLongf(c.length);
      ASSERT_EQ(Z_OK, uncompress(out.data(), &outLen, reinterpret_cast<const Bytef*>(payload.data() + 4),
                                 uLong(payload.size() - 4)));
      EXPECT_EQ(data, std::string(out.begin(), out.begin() + long(outLen)));
    }
  }
  // Threshold 0: never compressed.
  LyrexAdapter::g_nQxDataCompressLimitLen = 0;
  proxy.compress = true;
  const std::string data(5000, 'z');
  ASSERT_EQ(0u, m->SendMessage(uint32_t(h), reinterpret_cast<const unsigned char*>(data.data()), data.size(), kNe, 0));
  EXPECT_EQ(0, ReadFrames(sim, 1).at(0).type);
}

TEST_F(LinkMgr, ReceivedFramesAreReassembledOnceAndAcknowledged) {
  GneSim sim(kGne);
  LyrexAdapter::g_bNoApplyNMID = true;
  TELyrexProtocolMgrImpl_* m = Start();
  Connect(sim, 0, kGne);
  m->RegisterCommu(kNe, kGne, 0);
  const std::string a(908, 'a'), b(908, 'b'), c(5, 'c');
  // Frames 2, 0, 1 (frame 0 twice) of packet 77, a Qx5 message (first byte 8).
  const std::string first = "\x08" + a.substr(1);
  sim.Send(DataPacket(kNe, 0xFF, 0, 77, 2, 3, c));
  sim.Send(DataPacket(kNe, 0xFF, 0, 77, 0, 3, first));
  sim.Send(DataPacket(kNe, 0xFF, 0, 77, 0, 3, first));
  sim.Send(DataPacket(kNe, 0xFF, 0, 77, 1, 3, b));
  ASSERT_TRUE(msgs.Wait(1));
  const std::string ack = sim.NextOf(0);
  ASSERT_EQ(26u, ack.size());
  EXPECT_EQ(kNe, Get32(ack, 0));  // to the sender
  EXPECT_EQ(0u, Get32(ack, 4));
  EXPECT_EQ(1, uint8_t(ack[17]));
  EXPECT_EQ(77, Get16(ack, 18));
  std::this_thread::sleep_for(100ms);
  std::lock_guard<std::mutex> l(msgs.m);
  ASSERT_EQ(1u, msgs.got.size());
  EXPECT_EQ(kNe, msgs.got[0].src);
  EXPECT_TRUE(msgs.got[0].qx5);
  EXPECT_EQ(first + b + c, msgs.got[0].data);
}

TEST_F(LinkMgr, QxVersionAndCompressedAnswers) {
  GneSim sim(kGne);
  LyrexAdapter::g_bNoApplyNMID = true;
  TELyrexProtocolMgrImpl_* m = Start();
  Connect(sim, 0, kGne);
  m->RegisterCommu(kNe, kGne, 0);
  sim.Send(DataPacket(kNe, 0, 0, 1, 0, 1, "\x05qx5"));
  sim.Send(DataPacket(kNe, 0, 0, 2, 0, 1, "\x0Aqx4"));  // 10 is Qx5 only in two processes
  // A compressed answer: 4-byte length, zlib stream.
  const std::string clear(3000, 'k');
  std::vector<unsigned char> z(compressBound(uLong(clear.size())));
  uLongf zl = uLongf(z.size());
  ASSERT_EQ(Z_OK, compress(z.data(), &zl, reinterpret_cast<const Bytef*>(clear.data()), uLong(clear.size())));
  sim.Send(DataPacket(kNe, 0, 9, 3, 0, 1, Be32(uint32_t(clear.size())) + std::string(z.begin(), z.begin() + long(zl))));
  ASSERT_TRUE(msgs.Wait(3));
  std::lock_guard<std::mutex> l(msgs.m);
  EXPECT_TRUE(msgs.got[0].qx5);
  EXPECT_FALSE(msgs.got[1].qx5);
  EXPECT_EQ(clear, msgs.got[2].data);
  EXPECT_TRUE(sim.Quiet());  // no acknowledge flag, no acknowledgement
}

TEST_F(LinkMgr, ResendRequestsAreServedFromTheKeptMessage) {
  GneSim sim(kGne);
  LyrexAdapter::g_bNoApplyNMID = true;
  TELyrexProtocolMgrImpl_* m = Start();
  const int h = Connect(sim, 0, kGne);
  m->RegisterCommu(kNe, kGne, 0);
  const std::string data(908 * 2 + 100, 'r');
  ASSERT_EQ(0u, m->SendMessage(uint32_t(h), reinterpret_cast<const unsigned char*>(data.data()), data.size(), kNe, 0));
  std::string sent;
  for (int i = 0; i < 3; ++i) sent += sim.NextOf(0);
  ASSERT_EQ(data.size() + 3 * 26, sent.size());
  const uint16_t no = Get16(sent, 18);
  EXPECT_TRUE(m->KeptPackets().Has(no));

  // Frame 0 again: bytes 0 to 933 with frame type 8.
  sim.Send(DataPacket(kNe, 0, 6, no, 0, 3, ""));
  std::string again = sim.NextOf(0);
  ASSERT_EQ(934u, again.size());
  std::string expect = sent.substr(0, 934);
  expect[17] = 8;
  EXPECT_EQ(expect, again);
  // Past the end: a type 8 frame without data.
  sim.Send(DataPacket(kNe, 0, 6, no, 7, 3, ""));
  again = sim.NextOf(0);
  ASSERT_EQ(26u, again.size());
  EXPECT_EQ(8, uint8_t(again[17]));
  EXPECT_EQ(7, uint8_t(again[20]));
  EXPECT_EQ(3, uint8_t(again[21]));
  EXPECT_EQ(0, Get16(again, 22));
  // The whole packet again.
  sim.Send(DataPacket(kNe, 0, 3, no, 0, 0, ""));
  std::string whole;
  for (int i = 0; i < 3; ++i) whole += sim.NextOf(0);
  EXPECT_EQ(sent, whole);
  // The acknowledgement forgets it; later requests find nothing.
  sim.Send(DataPacket(kNe, 0, 1, no, 0, 0, ""));
  for (int i = 0; i < 200 && m->KeptPackets().Has(no); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(m->KeptPackets().Has(no));
  sim.Send(DataPacket(kNe, 0, 3, no, 0, 0, ""));
  EXPECT_TRUE(sim.Quiet());
}

// Packet numbers are shared by every NE of the process: resend requests and
// acknowledgements naming A's packet from NE B behind the same GNE, or with
// A's id over another GNE's connection, neither write A's message again nor
// drop it; A's own requests are served afterwards.
TEST_F(LinkMgr, RequestsOfOtherNesLeaveAKeptMessageAlone) {
  constexpr uint32_t kNeB = 0x00090003, kGne2 = 0x000A0001;
  GneSim sim(kGne), other(kGne2);
  LyrexAdapter::g_bNoApplyNMID = true;
  TELyrexProtocolMgrImpl_* m = Start();
  const int h = Connect(sim, 0, kGne);
  ASSERT_GE(Connect(other, 0, kGne2), 0);
  m->RegisterCommu(kNe, kGne, 0);
  m->RegisterCommu(kNeB, kGne, 0);
  const std::string data(908 + 100, 'q');
  ASSERT_EQ(0u, m->SendMessage(uint32_t(h), reinterpret_cast<const unsigned char*>(data.data()), data.size(), kNe, 0));
  const std::string sent = sim.NextOf(0) + sim.NextOf(0);
  ASSERT_EQ(data.size() + 2 * 26, sent.size());
  const uint16_t no = Get16(sent, 18);

  struct Case {
    const char* what;
    GneSim* via;
    uint32_t src;
  } cases[] = {
      {"NE B behind the same GNE", &sim, kNeB},
      {"A's id over another GNE's connection", &other, kNe},
  };
  for (const Case& c : cases) {
    c.via->Send(DataPacket(c.src, 0, 3, no, 0, 0, ""));  // the whole packet
    c.via->Send(DataPacket(c.src, 0, 6, no, 0, 2, ""));  // frame 0
    c.via->Send(DataPacket(c.src, 0, 1, no, 0, 0, ""));  // acknowledgement
    // What arrives is at most the empty "frame not held" answer (26 bytes,
    // frame type 8), never bytes of A's message.
    for (GneSim* g : {&sim, &other})
      for (std::string p = g->NextOf(0, 300ms); !p.empty(); p = g->NextOf(0, 300ms)) {
        EXPECT_EQ(26u, p.size()) << c.what;
        EXPECT_EQ(8, uint8_t(p[17])) << c.what;
        EXPECT_EQ(std::string::npos, p.find('q')) << c.what;
      }
    EXPECT_TRUE(m->KeptPackets().Has(no)) << c.what;
  }
  // A's own request still gets the whole message.
  sim.Send(DataPacket(kNe, 0, 3, no, 0, 0, ""));
  EXPECT_EQ(sent, sim.NextOf(0) + sim.NextOf(0));
  sim.Send(DataPacket(kNe, 0, 1, no, 0, 0, ""));
  EXPECT_TRUE(kgtest::WaitFor([&] { return !m->KeptPackets().Has(no); }, 10000));
}

// The answer that a requested frame is not held goes to the asking NE over
// the connection the request came in on: of the NE's own GNE in group 0,
// of the same GNE id in another group, or of another GNE, never over one of
// the others. A send handler (the SMP wrapping) is given the asking NE and
// that connection.
TEST_F(LinkMgr, NotHeldAnswerGoesOverTheConnectionTheRequestCameIn) {
  constexpr uint32_t kGne2 = 0x000A0001;
  GneSim own(kGne), group1(kGne), other(kGne2);
  LyrexAdapter::g_bNoApplyNMID = true;
  TELyrexProtocolMgrImpl_* m = Start();
  const int hOwn = Connect(own, 0, kGne), hGroup1 = Connect(group1, 1, kGne), hOther = Connect(other, 0, kGne2);
  ASSERT_GE(hOwn, 0);
  ASSERT_GE(hGroup1, 0);
  ASSERT_GE(hOther, 0);
  m->RegisterCommu(kNe, kGne, 0);
  ASSERT_EQ(uint32_t(hOwn), m->GetHandleByNeId(kNe));
  constexpr uint16_t kNotKept = 0x4321;
  ASSERT_FALSE(m->KeptPackets().Has(kNotKept));

  struct Case {
    const char* what;
    GneSim* via;
  } cases[] = {
      {"the NE's own GNE connection", &own},
      {"the same GNE id in another group", &group1},
      {"another GNE's connection", &other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.via->Send(DataPacket(kNe, 0, 6, kNotKept, 2, 5, ""));  // frame 2 of 5 again
    const std::string p = c.via->NextOf(0);
    ASSERT_EQ(26u, p.size());
    EXPECT_EQ(kNe, Get32(p, 0));
    EXPECT_EQ(8, uint8_t(p[17]));
    EXPECT_EQ(kNotKept, Get16(p, 18));
    EXPECT_EQ(2, uint8_t(p[20]));
    EXPECT_EQ(5, uint8_t(p[21]));
    for (GneSim* g : {&own, &group1, &other}) {
      if (g != c.via) {
        EXPECT_TRUE(g->Quiet(300ms));
      }
    }
  }

  class Sends : public TELyrexMsgSendHandler {
   public:
    void OnSendMessage(KeyInfoForHandle* key, const unsigned char*, unsigned long length) override {
      std::lock_guard<std::mutex> l(m);
      keys.push_back(*key);
      sizes.push_back(length);
    }
    std::mutex m;
    std::vector<KeyInfoForHandle> keys;
    std::vector<unsigned long> sizes;
  } sends;
  TEQx5ProtocolAdapter::Instance()->RegMessageSendHandler(&sends);
  other.Send(DataPacket(kNe, 0, 6, kNotKept, 0, 1, ""));
  const bool handed = kgtest::WaitFor(
      [&] {
        std::lock_guard<std::mutex> l(sends.m);
        return !sends.keys.empty();
      },
      5000);
  TEQx5ProtocolAdapter::Instance()->UnRegMessageSendHandler(&sends);
  ASSERT_TRUE(handed);
  std::lock_guard<std::mutex> l(sends.m);
  ASSERT_EQ(1u, sends.keys.size());
  EXPECT_EQ(kNe, sends.keys[0].m_ulNeId);
  EXPECT_EQ(uint32_t(hOther), sends.keys[0].m_ulHandle);
  EXPECT_EQ(26u, sends.sizes[0]);
  for (GneSim* g : {&own, &group1, &other}) EXPECT_TRUE(g->Quiet(300ms));
}

TEST_F(LinkMgr, ReceivePathResults) {
  LyrexAdapter::g_bNoApplyNMID = true;
  TELyrexProtocolMgrImpl_* m = Start();
  auto bytes = [](const std::string& s) { return TEByteVec(s.begin(), s.end()); };
  struct Case {
    const char* name;
    std::string data;
    uint64_t protocol;
    int result;
  };
  const std::vector<Case> cases = {
      {"protocol 4", PacketHead(0, kNe, 0, 0), 4, -1},
      {"15 bytes", PacketHead(0, kNe, 0, 0).substr(0, 15), 3, -2},
      {"919 data bytes", PacketHead(0, kNe, 0, 919) + std::string(919, 'x'), 3, -5},
      {"100 announced, 50 there", PacketHead(0, kNe, 0, 100) + std::string(50, 'x'), 3, 0},
      {"length wraps below a head", PacketHead(0, kNe, 0, 65530), 3, -5},
      {"PLQP on protocol 2", PacketHead(0, kNe, 0, 8) + "@SBSdata", 2, 24},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, m->HandleRecvData(5, bytes(c.data), c.protocol)) << c.name;
  // A whole packet on a handle without a connection: consumed, nothing made.
  EXPECT_EQ(26, m->HandleRecvData(5, bytes(DataPacket(kNe, 0, 0, 1, 0, 1, "")), 3));
  EXPECT_EQ(0u, m->GetCommuCount());

  // A receive handler takes every packet first.
  Tap tap;
  TEQx5ProtocolAdapter::Instance()->RegMessageReceiveHandler(&tap);
  const std::string p = DataPacket(kNe, 0, 0, 1, 0, 1, "abc");
  EXPECT_EQ(int(p.size()), m->HandleRecvData(5, bytes(p + "tail"), 3));
  TEQx5ProtocolAdapter::Instance()->UnRegMessageReceiveHandler(&tap);
  ASSERT_EQ(1u, tap.keys.size());
  EXPECT_EQ(3u, tap.keys[0].m_ulProtocolType);
  EXPECT_EQ(kNe, tap.keys[0].m_ulNeId);
  EXPECT_EQ(uint32_t(p.size()), tap.keys[0].m_ulLength);
  EXPECT_EQ(5u, tap.keys[0].m_ulHandle);
  EXPECT_EQ(p.size(), tap.sizes[0]);
}

TEST_F(LinkMgr, BrokenStreamResetsOnlyItsConnection) {
  GneSim bad(kGne), good(0x000A0001);
  LyrexAdapter::g_bNoApplyNMID = true;
  TELyrexProtocolMgrImpl_* m = Start();
  const int hb = Connect(bad, 0, kGne);
  Connect(good, 0, 0x000A0001);
  m->RegisterCommu(0x000A0002, 0x000A0001, 0);
  ASSERT_GE(hb, 0);
  bad.Send(PacketHead(0, kNe, 0, 919) + std::string(919, 'x'));
  for (int i = 0; i < 200 && bad.Connections() < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(2, bad.Connections());  // dropped and dialled again
  good.Send(DataPacket(0x000A0002, 0, 0, 4, 0, 1, "\x08ok"));
  ASSERT_TRUE(msgs.Wait(1));
  EXPECT_EQ(0x000A0002u, msgs.got[0].src);
}

TEST_F(LinkMgr, KeptMessagesAndPartialFramesAgeOnTheFrameTimer) {
  UseManualClock();
  GneSim sim(kGne);
  LyrexAdapter::g_bNoApplyNMID = true;
  LyrexAdapter::g_bNoLoopback = true;  // only the frame timer runs
  TELyrexProtocolMgrImpl_* m = Start();
  const int h = Connect(sim, 0, kGne);
  m->RegisterCommu(kNe, kGne, 0);
  const std::string data(10, 'k');
  ASSERT_EQ(0u, m->SendMessage(uint32_t(h), reinterpret_cast<const unsigned char*>(data.data()), data.size(), kNe, 0));
  const uint16_t no = Get16(sim.NextOf(0), 18);
  sim.Send(DataPacket(kNe, 0, 0, 9, 0, 2, "half"));
  TEQxCommuInfo* ci = nullptr;
  for (int i = 0; i < 200; ++i) {
    ci = m->GetCommuInfo({kNe, 0, kGne});
    if (ci != nullptr && ci->GetPartialCount() == 1) break;
    m->DropCommuRef(ci);
    ci = nullptr;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_NE(nullptr, ci);
  auto advanceTo = [&](uint64_t runs) {
    clock.Advance(900s);
    for (int i = 0; i < 500 && m->GetTimerRuns(2) < runs; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(runs, m->GetTimerRuns(2));
  };
  advanceTo(1);
  EXPECT_TRUE(m->KeptPackets().Has(no));
  EXPECT_EQ(1u, ci->GetPartialCount());
  advanceTo(2);
  EXPECT_FALSE(m->KeptPackets().Has(no));
  EXPECT_EQ(0u, ci->GetPartialCount());
  m->DropCommuRef(ci);
  EXPECT_EQ(0u, m->GetTimerRuns(0));  // no recycle timer without loopback
}

TEST_F(LinkMgr, SilentGneIsLostInTheSixthPeriodAndReopened) {
  UseManualClock();
  LyrexAdapter::g_nNmRecycleTestTimeInterval = 1;
  LyrexAdapter::g_nOnSocketDelayFlagWithReason = 1;
  GneSim sim(kGne);
  TELyrexProtocolMgrImpl_* m = Start();
  handler = TEQxConnectionHandler(nullptr, [this](ZetoConnector& c) {
    ++drops;
    TELyrexProtocolMgr::Instance()->UnregistConnectorReleated(int(c.GetGroupID()), c.GetTargetID());
  });
  const int h = Connect(sim, 0, kGne, 1, 4);  // recycle test on
  ASSERT_GE(h, 0);
  ASSERT_EQ(0u, m->RegisterCommu(kGne, kGne, 1));
  sim.Clear();
  const uint64_t start = m->GetTimerRuns(0);
  int recycles = 0;
  for (int period = 1; period <= 6; ++period) {
    clock.Advance(1s);
    for (int i = 0; i < 500 && m->GetTimerRuns(0) < start + uint64_t(period); ++i) std::this_thread::sleep_for(5ms);
    const std::string p = sim.NextOf(2, period < 6 ? 5000ms : 200ms);
    if (!p.empty()) ++recycles;
  }
  EXPECT_EQ(5, recycles);  // five recycle tests unanswered, lost in the sixth period
  for (int i = 0; i < 200 && drops.load() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(1, drops.load());
  EXPECT_FALSE(m->HasCommuInfo({kGne, 0, kGne}));
  EXPECT_EQ(13u, TENECommuStateCheck::Instance()->GetGneConnectFailReason(kGne));
  // Reopened after 2 s, not before; the reactor thread pauses meanwhile, so
  // no recycle period runs in those 2 s.
  clock.Advance(1900ms);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(1, sim.Connections());
  EXPECT_EQ(start + 6, m->GetTimerRuns(0));
  clock.Advance(100ms);
  for (int i = 0; i < 300 && m->GetTimerRuns(0) == start + 6; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_LT(start + 6, m->GetTimerRuns(0));
  for (int i = 0; i < 300 && (sim.Connections() < 2 || HandleOf(0, kGne) < 0); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(2, sim.Connections());
  // NMID again, then commands flow.
  EXPECT_EQ(0u, m->RegisterCommu(kGne, kGne, 1));
  EXPECT_TRUE(m->CheckGneNmid(0, kGne));
  const std::string data = "\x08hello";
  sim.Clear();
  EXPECT_EQ(0u, m->SendMessage(uint32_t(HandleOf(0, kGne)), reinterpret_cast<const unsigned char*>(data.data()),
                               data.size(), kGne, 0));
  const std::string frame = sim.NextOf(0);
  ASSERT_GE(frame.size(), 26u);
  EXPECT_EQ(data, frame.substr(26));
}

// GNE A asks for a large message again and again and reads nothing: the
// resends wait in A's send queue, while sends to GNE B, B's answers and
// acknowledgements, and A's own packets go on. A is dropped when its queue
// has not drained by the send deadline, and the drop is reported.
TEST_F(LinkMgr, GneThatStopsReadingHoldsUpNobodyAndIsDroppedAtTheDeadline) {
  constexpr uint32_t kGneB = 0x000A0001, kNeB = 0x000A0002;
  std::future<uint32_t> toB;  // outlives the stand-ins
  UseManualClock();
  LyrexAdapter::g_bNoApplyNMID = true;
  LyrexAdapter::g_bNoLoopback = true;
  LyrexAdapter::g_nGneSendTimeoutMs = 10000;
  GneSim a(kGne), b(kGneB);
  handler = TEQxConnectionHandler(nullptr, [this](ZetoConnector& c) {
    if (c.GetTargetID() == kGne) ++drops;
  });
  TELyrexProtocolMgrImpl_* m = Start();
  const int ha = Connect(a, 0, kGne), hb = Connect(b, 0, kGneB);
  ASSERT_GE(ha, 0);
  ASSERT_GE(hb, 0);
  m->RegisterCommu(kNe, kGne, 0);
  m->RegisterCommu(kNeB, kGneB, 0);
  const std::string big(231540, 'b');
  ASSERT_EQ(0u, m->SendMessage(uint32_t(ha), reinterpret_cast<const unsigned char*>(big.data()), big.size(), kNe, 0));
  const std::string first = a.NextOf(0);
  ASSERT_GE(first.size(), 26u);
  const uint16_t no = Get16(first, 18);
  for (int i = 1; i < 255; ++i) ASSERT_FALSE(a.NextOf(0).empty());

  a.Pause(true);
  std::string asks;
  for (int i = 0; i < 64; ++i) asks += DataPacket(kNe, 0, 3, no, 0, 0, "");
  a.Send(asks);  // 64 whole resends: more than the sockets hold
  ZetoConnectorMgr* conns = ZetoConnectorMgr::Instance();
  ASSERT_TRUE(kgtest::WaitFor([&] { return conns->QueuedBytes(ha) > 0; }, 10000));

  const std::string toNeB = "\x08to b";
  toB = std::async(std::launch::async, [&] {
    return m->SendMessage(uint32_t(hb), reinterpret_cast<const unsigned char*>(toNeB.data()), toNeB.size(), kNeB, 0);
  });
  ASSERT_EQ(std::future_status::ready, toB.wait_for(10s));
  EXPECT_EQ(0u, toB.get());
  const std::string atB = b.NextOf(0);
  ASSERT_GE(atB.size(), 26u);
  EXPECT_EQ(toNeB, atB.substr(26));
  b.Send(DataPacket(kNeB, 0xFF, 0, 5, 0, 1,
                    "\x08"
                    "from b"));
  ASSERT_TRUE(msgs.Wait(1));
  const std::string ack = b.NextOf(0);
  ASSERT_EQ(26u, ack.size());
  EXPECT_EQ(1, uint8_t(ack[17]));
  // A's acknowledgement is still read: its kept message is forgotten.
  a.Send(DataPacket(kNe, 0, 1, no, 0, 0, ""));
  EXPECT_TRUE(kgtest::WaitFor([&] { return !m->KeptPackets().Has(no); }, 10000));
  EXPECT_EQ(0, drops.load());

  clock.Advance(9999ms);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(0, drops.load());
  clock.Advance(1ms);
  EXPECT_TRUE(kgtest::WaitFor([&] { return drops.load() == 1; }, 10000));
  EXPECT_EQ(0u, conns->QueuedBytes(ha));
  EXPECT_EQ(-1, HandleOf(0, kGne));
  EXPECT_EQ(hb, HandleOf(0, kGneB));
}

// Whatever NE ids and unfinished messages a GNE sends, the commu infos of
// NEs nobody registered and each NE's partial messages stay within their
// bounds (the oldest go first), and the former age away.
TEST_F(LinkMgr, PacketsOfAGneLeaveBoundedTables) {
  constexpr uint32_t kDoneNe = 0x00090003;
  UseManualClock();
  LyrexAdapter::g_bNoApplyNMID = true;
  LyrexAdapter::g_bNoLoopback = true;
  GneSim sim(kGne);
  TELyrexProtocolMgrImpl_* m = Start();
  ASSERT_GE(Connect(sim, 0, kGne), 0);
  m->RegisterCommu(kNe, kGne, 0);
  m->RegisterCommu(kDoneNe, kGne, 0);
  uint16_t doneNo = 0;
  size_t delivered = 0;
  // Every packet before the marker message was handled once it arrives
  // (after `completing` messages of the bytes themselves).
  auto sendThenMark = [&](const std::string& bytes, size_t completing = 0) {
    sim.Send(bytes + DataPacket(kDoneNe, 0, 0, doneNo++, 0, 1,
                                "\x08"
                                "done"));
    delivered += completing + 1;
    ASSERT_TRUE(msgs.Wait(delivered, 60s));
  };
  std::string fresh;
  for (uint32_t i = 0; i < 100000; ++i) fresh += PacketHead(0, 0x00500000 + i, 100, 0);
  sendThenMark(fresh);
  const size_t most = size_t(LyrexAdapter::g_nQxUnknownNeMax);
  EXPECT_EQ(most, m->GetUnregisteredCommuCount());
  EXPECT_EQ(most + 2, m->GetCommuCount());
  EXPECT_TRUE(m->HasCommuInfo({0x00500000 + 99999, 0, kGne}));  // the newest stay
  EXPECT_FALSE(m->HasCommuInfo({0x00500000, 0, kGne}));

  TEQxCommuInfo* ne = m->GetCommuInfo({kNe, 0, kGne});
  ASSERT_NE(nullptr, ne);
  const size_t mostBytes = size_t(LyrexAdapter::g_nQxPartialKBMax) * 1024;
  struct Case {
    const char* name;
    uint32_t messages;
    uint8_t frames;   // sent of each message
    size_t dataSize;  // per frame
    bool countBound;  // else the byte bound
  };
  const Case cases[] = {
      {"1e5 first frames of two", 100000, 1, 1, true},
      {"20 of 21 full frames", 120, 20, 908, false},
  };
  uint16_t packetNo = 0;
  for (const Case& c : cases) {
    std::string bytes;
    const uint16_t firstNo = packetNo;
    for (uint32_t i = 0; i < c.messages; ++i, ++packetNo)
      for (uint8_t f = 0; f < c.frames; ++f)
        bytes += DataPacket(kNe, 0, 0, packetNo, f, uint8_t(c.frames + 1), "\x08" + std::string(c.dataSize - 1, 'p'));
    sendThenMark(bytes);
    EXPECT_LE(ne->GetPartialBytes(), mostBytes) << c.name;
    if (c.countBound) {
      EXPECT_EQ(size_t(LyrexAdapter::g_nQxPartialMsgMax), ne->GetPartialCount()) << c.name;
    } else {
      EXPECT_LT(ne->GetPartialCount(), size_t(LyrexAdapter::g_nQxPartialMsgMax)) << c.name;
      EXPECT_GT(ne->GetPartialBytes(), mostBytes - c.frames * c.dataSize) << c.name;  // filled to the bound
    }
    // The newest message is still there and completes; the oldest is gone.
    const uint16_t lastNo = uint16_t(packetNo - 1);
    sendThenMark(DataPacket(kNe, 0, 0, lastNo, c.frames, uint8_t(c.frames + 1), "x"), 1);
    sendThenMark(DataPacket(kNe, 0, 0, firstNo, c.frames, uint8_t(c.frames + 1), "x"));
    std::lock_guard<std::mutex> l(msgs.m);
    ASSERT_EQ(delivered, msgs.got.size()) << c.name;  // the oldest gave nothing
    EXPECT_EQ(kNe, msgs.got[delivered - 3].src) << c.name;
    EXPECT_EQ(size_t(c.frames) * c.dataSize + 1, msgs.got[delivered - 3].data.size()) << c.name;
  }
  m->DropCommuRef(ne);

  // Unregistered NEs silent for the idle time go; registered ones stay.
  clock.Advance(std::chrono::seconds(LyrexAdapter::g_nQxUnknownNeIdleSec));
  m->LinkTimeHandler();
  EXPECT_EQ(0u, m->GetUnregisteredCommuCount());
  EXPECT_EQ(2u, m->GetCommuCount());
}

class EqxSink : public EqxDataHandler {
 public:
  int HandleEqxData(const TEByteVec& packet, size_t length) override {
    std::lock_guard<std::mutex> l(m);
    got.emplace_back(packet.begin(), packet.begin() + static_cast<long>(std::min(length, packet.size())));
    return 0;
  }
  size_t Count() {
    std::lock_guard<std::mutex> l(m);
    return got.size();
  }
  std::mutex m;
  std::vector<std::string> got;
};

// EQX packets (frame types 0x30, 0x31) go to the EQX handler: one frame as
// received, several frames of 0x31 joined into one packet; without a handler
// they are dropped.
TEST_F(LinkMgr, EqxPacketsReachTheirHandler) {
  GneSim sim(kGne);
  LyrexAdapter::g_bNoApplyNMID = true;
  TELyrexProtocolMgrImpl_* m = Start();
  Connect(sim, 0, kGne);
  m->RegisterCommu(kNe, kGne, 0);
  sim.Send(DataPacket(kNe, 0, 0x30, 1, 0, 1, "lost"));
  std::this_thread::sleep_for(100ms);
  static EqxSink eqx;  // the manager keeps its address
  m->SetEqxDataHandler(&eqx);
  const std::string single = DataPacket(kNe, 0, 0x30, 2, 0, 1, "one");
  sim.Send(single);
  sim.Send(DataPacket(kNe, 0, 0x31, 3, 0, 2, "ab"));
  sim.Send(DataPacket(kNe, 0, 0x31, 3, 1, 2, "cd"));
  for (int i = 0; i < 300 && eqx.Count() < 2; ++i) std::this_thread::sleep_for(10ms);
  std::lock_guard<std::mutex> l(eqx.m);
  ASSERT_EQ(2u, eqx.got.size());
  EXPECT_EQ(single, eqx.got[0]);
  const std::string& whole = eqx.got[1];
  ASSERT_EQ(26u + 4, whole.size());
  EXPECT_EQ(char(0x31), whole[17]);
  EXPECT_EQ(Be16(4), whole.substr(22, 2));  // the frame's data length
  EXPECT_EQ("abcd", whole.substr(26));
  std::lock_guard<std::mutex> l2(msgs.m);
  EXPECT_TRUE(msgs.got.empty());  // no Qx message came of them
}

}  // namespace

namespace {

// Init makes the Qx5 and PLQP protocol adapters (registered under 3 and 4)
// and the Qx4 one (registered under 2 when first made; after a Destroy the
// same adapter is answered again) and the manager's destruction unregisters
// them; a null EQX handler is refused and leaves the installed one.
TEST_F(LinkMgr, InitMakesTheQxAndPlqpAdaptersAndDestroyTakesThem) {
  TEPLQPProtocolAdapter::Destroy();
  ASSERT_EQ(nullptr, TEAdapterManager::Instance()->GetProtocolAdapter(4));
  TEQx4ProtocolAdapter* qx4 = TEQx4ProtocolAdapter::Instance();
  TELyrexProtocolMgrImpl_* m = Start();
  EXPECT_EQ(qx4, TEQx4ProtocolAdapter::Instance());
  for (int protocol : {3, 4})
    EXPECT_NE(nullptr, TEAdapterManager::Instance()->GetProtocolAdapter(protocol)) << protocol;
  static EqxSink eqx;  // the manager keeps its address
  EXPECT_EQ(0u, m->SetEqxDataHandler(&eqx));
  EXPECT_EQ(0xFFFFFFFFu, m->SetEqxDataHandler(nullptr));
  TELyrexProtocolMgr::Destroy();
  for (int protocol : {2, 3, 4})
    EXPECT_EQ(nullptr, TEAdapterManager::Instance()->GetProtocolAdapter(protocol)) << protocol;
}

// The interface holds no data; both Instance calls give the one manager, and
// its DestroySelf deletes it and clears the instance pointer.
static_assert(std::is_abstract<TELyrexProtocolMgr>::value, "the link layer's interface is abstract");
static_assert(std::is_base_of<TELyrexProtocolMgrImpl, TELyrexProtocolMgrImpl_>::value, "the class tree");
TEST_F(LinkMgr, OneManagerBehindBothInstancesGoesWithDestroySelf) {
  TELyrexProtocolMgr* m = Start();
  EXPECT_EQ(m, TELyrexProtocolMgrImpl::Instance());
  m->RegisterCommu(kNe, kGne, 0);
  EXPECT_EQ(kGne, m->GetGneIdByNeId(kNe));
  EXPECT_EQ(0, m->DestroySelf());
  TELyrexProtocolMgr* again = TELyrexProtocolMgrImpl::Instance();
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(0u, again->GetGneIdByNeId(kNe));  // a new manager: nothing registered
  EXPECT_EQ(0, TELyrexProtocolMgrImpl::Destroy());
}

}  // namespace

namespace {

// A timer that is running on the reactor thread when the link layer is
// destroyed may take the static object lock (singletons are made under it):
// the destruction ends the reactor thread before it takes that lock itself.
class StaticLockTimer : public ACE_Event_Handler {
 public:
  int handle_timeout(const ACE_Time_Value&, const void*) override {
    running = true;
    while (!destroying) std::this_thread::yield();
    ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
    // Held by the destruction: wait for it as a singleton's first use would.
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < until) {
      if (lock->tryacquire() != 0) break;
      lock->release();
      std::this_thread::sleep_for(1ms);
    }
    lock->acquire();
    lock->release();
    done = true;
    return -1;
  }
  std::atomic<bool> running{false}, destroying{false}, done{false};
};

TEST_F(LinkMgr, DestroyEndsTheReactorThreadBeforeTakingTheStaticObjectLock) {
  TELyrexProtocolMgrImpl_* m = Start();
  static StaticLockTimer timer;  // outlives the reactor
  ASSERT_NE(-1, m->GetReactor()->schedule_timer(&timer, nullptr, ACE_Time_Value::zero));
  ASSERT_TRUE(kgtest::WaitFor([] { return timer.running.load(); }));
  auto destroyed = std::async(std::launch::async, [] { return TELyrexProtocolMgr::Destroy(); });
  timer.destroying = true;
  ASSERT_EQ(std::future_status::ready, destroyed.wait_for(20s));
  EXPECT_EQ(0, destroyed.get());
  EXPECT_TRUE(timer.done);
}

}  // namespace
