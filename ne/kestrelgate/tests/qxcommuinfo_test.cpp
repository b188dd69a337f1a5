// The Qx commu info of one NE: loopback answers, NMID application against a
// GNE stand-in on a loopback TCP port (accept, refusal, silence, another
// NE), reassembly with acknowledgements and resend requests, ageing of
// partial messages and the recycle verdict. Expected bytes are written out
// by hand, not by the codecs under test.
#include "qxcommuinfo.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BootTestSupport.h"
#include "ZetoClock.h"
#include "ZetoConnector.h"
#include "ZetoProcess.h"
#include "lyrexadapter_module.h"
#include "lyrexadaptertrace.h"
#include "lyrexprotocolmgr.h"
#include "qxgnesim.h"
#include "tenecommustatecheck.h"

namespace {

using namespace std::chrono_literals;

// A GNE stand-in: one accepted connection on a loopback port.
using Gne = tolva_test::LoopbackPeer;

class Handler : public ZetoConnectionHandler {
 public:
  int CheckMessageValid(int, const std::vector<unsigned char>& d) override { return static_cast<int>(d.size()); }
  void HandleRecvData(ZetoConnector&, const unsigned char*, size_t) override {}
  void OnConnected(ZetoConnector&) override {
    std::lock_guard<std::mutex> l(m);
    up = true;
    cv.notify_all();
  }
  bool WaitUp() {
    std::unique_lock<std::mutex> l(m);
    return cv.wait_for(l, 5s, [&] { return up; });
  }
  std::mutex m;
  std::condition_variable cv;
  bool up = false;
};

// The link layer as the commu info sees it: writes go out on the real
// connection, the other calls are recorded.
class Link : public TEQxLinkIF {
 public:
  int WriteQxData(const KeyInfoForHandle& key, const unsigned char* data, size_t length) override {
    std::lock_guard<std::mutex> l(m);
    ++writes;
    keys.push_back(key);
    return ZetoConnectorMgr::Instance()->Send(static_cast<int>(key.m_ulHandle), data, length);
  }
  void SendReplyFrame(int, const TEQxPacketHead& p, const TEQxFrameHead& f, uint8_t type) override {
    Note("reply" + std::to_string(type) + ":" + std::to_string(f.m_usPacketNo) + "@" + std::to_string(p.m_ulSrc));
  }
  // The asking connection and NE follow the packet number: "@ne#handle".
  static std::string From(int handle, uint32_t ne) { return "@" + std::to_string(ne) + "#" + std::to_string(handle); }
  void ResendPacket(int h, uint32_t ne, uint16_t no) override { Note("resendpkg:" + std::to_string(no) + From(h, ne)); }
  bool ResendFrame(int h, uint32_t ne, uint16_t no, uint8_t index) override {
    Note("resendframe:" + std::to_string(no) + "/" + std::to_string(index) + From(h, ne));
    return index == 0;
  }
  void SendInvalidFrame(int, const TEQxPacket&) override { Note("invalid"); }
  void RemoveKeptPacket(int h, uint32_t ne, uint16_t no) override { Note("forget:" + std::to_string(no) + From(h, ne)); }
  void MarkAllNmidApplied() override { Note("markall"); }
  void RaiseNmidEvent() override { Note("nmidevent"); }
  bool IsStopping() const override { return false; }
  bool IsSmpProcess() const override { return false; }
  void Note(const std::string& s) {
    std::lock_guard<std::mutex> l(m);
    calls.push_back(s);
  }
  std::mutex m;
  int writes = 0;
  std::vector<KeyInfoForHandle> keys;
  std::vector<std::string> calls;
};

std::string Be32(uint32_t v) { return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)}; }
std::string Be16(uint16_t v) { return {char(v >> 8), char(v & 0xFF)}; }

std::string PacketHead(uint32_t dst, uint32_t src, uint16_t type, uint16_t len, uint8_t pri = 0) {
  return Be32(dst) + Be32(src) + Be16(type) + Be16(len) + std::string(1, char(pri)) + std::string(3, '\0');
}

std::string DataPacket(uint32_t src, uint8_t ack, uint8_t ftype, uint16_t no, uint8_t idx, uint8_t num,
                       const std::string& data, int checksum = -1) {
  uint16_t sum = 0;
  for (unsigned char c : data) sum = uint16_t(sum + c);
  const std::string frame = std::string{char(ack), char(ftype)} + Be16(no) + std::string{char(idx), char(num)} +
                            Be16(uint16_t(data.size())) + Be16(checksum < 0 ? sum : uint16_t(checksum)) + data;
  return PacketHead(0, src, 0, uint16_t(frame.size())) + frame;
}

TEQxPacket Parse(const std::string& bytes) {
  TEQxPacket p;
  EXPECT_EQ(int(bytes.size()), p.ReadFromStream(TEByteVec(bytes.begin(), bytes.end())));
  return p;
}

constexpr uint64_t kGne = 0x00090001;

class CommuInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    LyrexAdapter::ResetSettings();
    TELyrexProtocolMgr::Destroy();
    TENECommuStateCheck::Destroy();
    ZetoConnectorMgr::Instance()->SetBackoff(20, 200);
  }
  void TearDown() override {
    ZetoConnectorMgr::Destroy();
    zeto::SetClock(nullptr);
    LyrexAdapter::ResetSettings();
    TELyrexProtocolMgr::Destroy();
    TENECommuStateCheck::Destroy();
  }
  // Opens (group, GNE) to the stand-in.
  void Connect(unsigned long group, int protType, unsigned long control) {
    ASSERT_EQ(0, ZetoConnectorMgr::Instance()->Open(group, kGne, "127.0.0.1", gne.Port(), protType, control, &h));
    ASSERT_TRUE(gne.Accept());
    ASSERT_TRUE(h.WaitUp());
  }
  int Feed(TEQxCommuInfo& ci, const std::string& bytes, TEByteVec& out) {
    TEQxPacket p = Parse(bytes);
    return ci.HandleQxPacket(ci.GetHandle(), p, out);
  }
  Gne gne;
  Handler h;
  Link link;
};

TEST_F(CommuInfo, SettingsFromTheConnection) {
  Connect(0, 1, 6);
  TEQxCommuInfo own(kGne, 0, kGne, link);
  unsigned int seed = 1;
  const int r = rand_r(&seed);
  EXPECT_EQ(1u, own.GetCommuProtType());
  EXPECT_EQ(101 + r % 15, own.GetNmid());
  EXPECT_TRUE(own.IsRecycleEnabled());
  EXPECT_TRUE(own.IsLinkEnabled());
  EXPECT_GE(own.GetHandle(), 0);
  TEQxCommuInfo behind(kGne + 1, 0, kGne, link);
  EXPECT_FALSE(behind.IsRecycleEnabled());  // not its own GNE
  TEQxCommuInfo none(kGne, 7, kGne, link);  // no connection in group 7
  EXPECT_EQ(100u, none.GetCommuProtType());
  EXPECT_EQ(-1, none.GetHandle());
  EXPECT_FALSE(none.IsLinkEnabled());
  EXPECT_EQ(0u, none.SendNMIDPacket(PKG_TYPE_APPLY_NMID, 0));  // only group 0 applies
  TEQxCommuInfo lost(kGne + 5, 0, kGne + 5, link);             // a GNE without a connection
  EXPECT_EQ(uint32_t(ZETO_ADAPTER_NO_CONNECTION), lost.SendNMIDPacket(PKG_TYPE_APPLY_NMID, 0));
  EXPECT_EQ(1, own.GetRef());
  own.AddRef();
  EXPECT_EQ(1, own.DropRef());
}

// Beside the connection that serves the whole group (target 0xFFFFFFFF, the
// SMP peer's), a GNE is served by that connection and applies no NMID: every
// commu info counts as applied, in the SMP process as in any other, even for
// a GNE that has a connection of its own.
TEST_F(CommuInfo, TheWholeGroupsConnectionComesFirst) {
  Connect(0, 1, 6);
  ZetoConnector* c = ZetoConnectorMgr::Instance()->FindExact(0, kGne);
  ASSERT_NE(nullptr, c);
  const int direct = c->GetHandle();
  ZetoConnectorMgr::Instance()->Release(c);
  Gne peer;
  Handler ph;
  ASSERT_EQ(0, ZetoConnectorMgr::Instance()->Open(0, 0xFFFFFFFFul, "127.0.0.1", peer.Port(), 2, 0, &ph));
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(ph.WaitUp());
  c = ZetoConnectorMgr::Instance()->FindExact(0, 0xFFFFFFFFul);
  ASSERT_NE(nullptr, c);
  const int any = c->GetHandle();
  ZetoConnectorMgr::Instance()->Release(c);
  ASSERT_NE(direct, any);

  constexpr uint64_t kBehindSmp = 0x000A0001;
  for (const bool smp : {false, true}) {
    SCOPED_TRACE(smp ? "SMP process" : "other process");
    LyrexAdapter::g_bEnableSMP = smp;
    ZetoSetProcIdentity(smp ? 4025 : 0, smp ? 1 : 0, 0);
    for (const uint64_t gne : {static_cast<uint64_t>(kGne), kBehindSmp}) {
      SCOPED_TRACE(gne == kGne ? "GNE with its own connection" : "GNE without one");
      link.calls.clear();
      link.keys.clear();
      link.writes = 0;
      TEQxCommuInfo own(gne, 0, gne, link);
      EXPECT_EQ(any, own.GetHandle());
      EXPECT_EQ(2u, own.GetCommuProtType());  // the whole group's connection's settings
      EXPECT_FALSE(own.IsRecycleEnabled());
      EXPECT_EQ(0u, own.SendNMIDPacket(PKG_TYPE_APPLY_NMID, 1));
      EXPECT_EQ(std::vector<std::string>{"markall"}, link.calls);
      EXPECT_EQ(0, link.writes);
    }
  }
  LyrexAdapter::g_bEnableSMP = false;
  ZetoSetProcIdentity(0, 0, 0);
  (void)direct;
}

// Which commu infos apply an NMID: the GNE's own in group 0 only; the others
// answer 0 and stay unanswered. A GNE id 0xFFFFFFFF marks every commu info
// applied.
TEST_F(CommuInfo, OnlyAGnesOwnCommuInfoInGroupZeroApplies) {
  Connect(0, 1, 0);
  const struct {
    uint64_t ne, group, gne;
    bool marksAll;
  } cases[] = {{kGne + 1, 0, kGne, false}, {kGne, 5, kGne, false}, {kGne, 0, 0xFFFFFFFFull, true}};
  for (const auto& c : cases) {
    link.calls.clear();
    link.writes = 0;
    TEQxCommuInfo ci(c.ne, c.group, c.gne, link);
    EXPECT_EQ(0u, ci.SendNMIDPacket(PKG_TYPE_APPLY_NMID, 1)) << c.ne << "/" << c.group;
    EXPECT_EQ(0, link.writes);
    EXPECT_EQ(c.marksAll, link.calls == std::vector<std::string>{"markall"}) << c.ne << "/" << c.group;
    EXPECT_FALSE(ci.IsNmidAnswered()) << c.ne << "/" << c.group;
  }
}

TEST_F(CommuInfo, NmidRangeAndProtocolThree) {
  Connect(0, 2, 0);
  TEQxCommuInfo ci(kGne, 0, kGne, link);
  EXPECT_GE(ci.GetNmid(), 176);
  EXPECT_LE(ci.GetNmid(), 191);
  ZetoConnectorMgr::Destroy();
  ZetoConnectorMgr::Instance()->SetBackoff(20, 200);
  Gne other;
  Handler h3;
  ASSERT_EQ(0, ZetoConnectorMgr::Instance()->Open(0, kGne, "127.0.0.1", other.Port(), 3, 6, &h3));
  ASSERT_TRUE(other.Accept());
  ASSERT_TRUE(h3.WaitUp());
  TEQxCommuInfo p3(kGne, 0, kGne, link);
  EXPECT_FALSE(p3.IsRecycleEnabled());
  EXPECT_FALSE(p3.IsLinkEnabled());
  EXPECT_EQ(0u, p3.SendNMIDPacket(PKG_TYPE_APPLY_NMID, 1));  // no NMID on such connections
  EXPECT_EQ(0, link.writes);
  // The connection goes before its handler and its peer: the peer's close
  // would otherwise reach a handler gone with this scope.
  ZetoConnectorMgr::Destroy();
}

TEST_F(CommuInfo, LoopbackAnswerAndPriority) {
  Connect(0, 1, 0);
  TEQxCommuInfo ci(kGne, 0, kGne, link);
  TEByteVec out;
  EXPECT_EQ(0, Feed(ci, PacketHead(0, 0x00090002, 1, 0), out));
  EXPECT_EQ(PacketHead(0x00090002, 0, 1, 0, 2), gne.Read(16));
  LyrexAdapter::g_bEnableFastDCNDetectFlag = false;
  EXPECT_EQ(0, Feed(ci, PacketHead(0, 0x00090003, 1, 0), out));
  EXPECT_EQ(PacketHead(0x00090003, 0, 1, 0, 0), gne.Read(16));
  // Without fast DCN detection the answer carries priority 0, whatever
  // priority the test came with.
  for (uint8_t pri : {1, 2, 3}) {
    EXPECT_EQ(0, Feed(ci, PacketHead(0, 0x00090003, 1, 0, pri), out));
    EXPECT_EQ(PacketHead(0x00090003, 0, 1, 0, 0), gne.Read(16)) << int(pri);
  }
  LyrexAdapter::g_bNoLoopback = true;
  // Every write of the commu info goes through the link, on this thread.
  const int written = link.writes;
  EXPECT_EQ(0, Feed(ci, PacketHead(0, 0x00090003, 1, 0), out));
  EXPECT_EQ(0, Feed(ci, PacketHead(0, 0x00090003, 2, 0), out));    // recycle answer
  EXPECT_EQ(0, Feed(ci, PacketHead(0, 0x00090003, 100, 0), out));  // ignored type
  EXPECT_EQ(written, link.writes);  // nothing answered
  EXPECT_EQ(-5, Feed(ci, PacketHead(0, 0x00090003, 7, 0), out));
  EXPECT_FALSE(ci.IsDataReceived());  // the link layer sets it when it hands a packet on
}

TEST_F(CommuInfo, NmidAcceptedWithAWaiter) {
  Connect(0, 1, 0);
  TEQxCommuInfo ci(kGne, 0, kGne, link);
  const uint16_t next = ci.GetNmid() + 1;
  uint32_t rc = 1;
  std::thread waiter([&] { rc = ci.SendNMIDPacket(PKG_TYPE_APPLY_NMID, 1); });
  EXPECT_EQ(PacketHead(0, 0, 104, 1, 2) + std::string(1, char(next)), gne.Read(17));
  TEByteVec out;
  EXPECT_EQ(0, Feed(ci, PacketHead(0, uint32_t(kGne), 103, 4) + Be32(0), out));
  waiter.join();
  EXPECT_EQ(0u, rc);
  EXPECT_TRUE(ci.IsNmidAnswered());
  EXPECT_TRUE(ci.IsNmidValid());
  // A later answer changes nothing.
  EXPECT_EQ(0, Feed(ci, PacketHead(0, 0x1234, 103, 4) + Be32(0), out));
  EXPECT_TRUE(ci.IsNmidValid());
  ASSERT_FALSE(link.keys.empty());
  EXPECT_EQ(3u, link.keys[0].m_ulProtocolType);
  EXPECT_EQ(uint32_t(kGne), link.keys[0].m_ulNeId);
}

TEST_F(CommuInfo, NmidAnsweredByAnotherNe) {
  LyrexAdapter::g_nOnSocketDelayFlagWithReason = 1;
  Connect(0, 1, 0);
  TEQxCommuInfo ci(kGne, 0, kGne, link);
  uint32_t rc = 1;
  std::thread waiter([&] { rc = ci.SendNMIDPacket(PKG_TYPE_APPLY_NMID, 1); });
  ASSERT_EQ(17u, gne.Read(17).size());
  TEByteVec out;
  EXPECT_EQ(0, Feed(ci, PacketHead(0, 0x00050005, 103, 4) + Be32(0), out));
  waiter.join();
  EXPECT_EQ(uint32_t(QX_NMID_OTHER_NE), rc);
  EXPECT_TRUE(ci.IsNmidAnswered());
  EXPECT_FALSE(ci.IsNmidValid());
  EXPECT_EQ(8u, TENECommuStateCheck::Instance()->GetNotLoginReason(kGne));
}

TEST_F(CommuInfo, NmidSilenceTimesOutOnTheInjectedClock) {
  for (int flag : {1, 0}) {
    TENECommuStateCheck::Destroy();
    LyrexAdapter::g_nOnSocketDelayFlagWithReason = flag;
    zeto::ManualClock clock;
    zeto::SetClock(&clock);
    if (flag == 1) Connect(0, 1, 0);
    TEQxCommuInfo ci(kGne, 0, kGne, link);
    uint32_t rc = 1;
    std::thread waiter([&] { rc = ci.SendNMIDPacket(PKG_TYPE_APPLY_NMID, 1); });
    ASSERT_EQ(17u, gne.Read(17).size());
    clock.Advance(4999ms);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(1u, rc);  // still waiting
    clock.Advance(1ms);
    waiter.join();
    EXPECT_EQ(uint32_t(QX_NMID_TIMEOUT), rc);
    EXPECT_EQ(flag == 1 ? 6u : 0u, TENECommuStateCheck::Instance()->GetNotLoginReason(kGne)) << flag;
    zeto::SetClock(nullptr);
  }
}

TEST_F(CommuInfo, RefusedNmidIsRepeatedSixtyTimesWithoutAWaiter) {
  Connect(0, 1, 0);
  TEQxCommuInfo ci(kGne, 0, kGne, link);
  TEByteVec out;
  for (int i = 0; i < 70; ++i) EXPECT_EQ(0, Feed(ci, PacketHead(0, uint32_t(kGne), 103, 4) + Be32(3), out));
  EXPECT_EQ(60, link.writes);
  EXPECT_EQ(60u * 17, gne.Read(60 * 17).size());
  EXPECT_FALSE(ci.IsNmidAnswered());
  EXPECT_EQ(-5, Feed(ci, PacketHead(0, uint32_t(kGne), 103, 4) + Be32(5), out));
  EXPECT_EQ(0, Feed(ci, PacketHead(0, uint32_t(kGne), 103, 2) + std::string(2, '\0'), out));  // short answer
  // With a waiter the application is repeated on every refusal.
  uint32_t rc = 1;
  std::thread waiter([&] { rc = ci.SendNMIDPacket(PKG_TYPE_APPLY_NMID, 1); });
  ASSERT_EQ(17u, gne.Read(17).size());
  {
    // Counted before the bytes went out.
    std::lock_guard<std::mutex> l(link.m);
    EXPECT_EQ(61, link.writes);
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(0, Feed(ci, PacketHead(0, uint32_t(kGne), 103, 4) + Be32(2), out));
    EXPECT_EQ(17u, gne.Read(17).size());
  }
  EXPECT_EQ(0, Feed(ci, PacketHead(0, uint32_t(kGne), 103, 4) + Be32(0), out));
  waiter.join();
  EXPECT_EQ(0u, rc);
  EXPECT_EQ(64, link.writes);
}

TEST_F(CommuInfo, ReassemblyOutOfOrderWithAck) {
  Connect(0, 1, 0);
  TEQxCommuInfo ci(kGne + 1, 0, kGne, link);
  const uint32_t ne = uint32_t(kGne + 1);
  const std::string a(908, 'a'), b(908, 'b'), c = "ccc";
  TEByteVec out;
  EXPECT_EQ(0, Feed(ci, DataPacket(ne, 0xFF, 0, 77, 2, 3, c), out));
  EXPECT_EQ(0, Feed(ci, DataPacket(ne, 0xFF, 0, 77, 0, 3, a), out));
  EXPECT_EQ(0, Feed(ci, DataPacket(ne, 0xFF, 0, 77, 0, 3, std::string(908, 'x')), out));  // repeated index 0
  EXPECT_EQ(1u, ci.GetPartialCount());
  EXPECT_EQ(1, Feed(ci, DataPacket(ne, 0xFF, 0, 77, 1, 3, b), out));
  EXPECT_EQ(a + b + c, std::string(out.begin(), out.end()));
  EXPECT_EQ(0u, ci.GetPartialCount());
  EXPECT_EQ((std::vector<std::string>{"reply1:77@" + std::to_string(ne)}), link.calls);
  // Without the acknowledge flag nothing is acknowledged; a single frame completes.
  link.calls.clear();
  EXPECT_EQ(1, Feed(ci, DataPacket(ne, 0, 48, 78, 0, 1, "eqx"), out));
  EXPECT_EQ("eqx", std::string(out.begin(), out.end()));
  EXPECT_TRUE(link.calls.empty());
}

// A partial message whose number comes round for a message of another frame
// count is dropped: none of its frames go into the new message.
TEST_F(CommuInfo, AStalePartialMessageGivesWayToTheNextOfItsNumber) {
  Connect(0, 1, 0);
  TEQxCommuInfo ci(kGne, 0, kGne, link);
  const uint32_t ne = uint32_t(kGne);
  struct Case {
    const char* what;
    std::vector<std::string> stale;  // frames of the earlier message (index/count:data)
    std::vector<std::string> next;
    std::string expect;
  } cases[] = {
      {"one frame after two", {"0/2:old"}, {"0/1:new"}, "new"},
      {"two frames after three", {"0/3:o0", "1/3:o1"}, {"1/2:n1", "0/2:n0"}, "n0n1"},
      {"three frames after two", {"1/2:o1"}, {"1/3:n1", "0/3:n0", "2/3:n2"}, "n0n1n2"},
  };
  uint16_t no = 60;
  for (const Case& c : cases) {
    auto feed = [&](const std::string& f, TEByteVec& out) {
      const uint8_t idx = uint8_t(f[0] - '0'), num = uint8_t(f[2] - '0');
      return Feed(ci, DataPacket(ne, 0, 0, no, idx, num, f.substr(4)), out);
    };
    TEByteVec out;
    for (const std::string& f : c.stale) EXPECT_EQ(0, feed(f, out)) << c.what;
    int rc = 0;
    for (const std::string& f : c.next) rc = feed(f, out);
    EXPECT_EQ(1, rc) << c.what;
    EXPECT_EQ(c.expect, std::string(out.begin(), out.end())) << c.what;
    EXPECT_EQ(0u, ci.GetPartialCount()) << c.what;
    ++no;
  }
}

// A frame whose index lies beyond its message's frame count belongs to no
// message: it neither completes one nor goes into one.
TEST_F(CommuInfo, AFrameBeyondItsCountIsDropped) {
  Connect(0, 1, 0);
  TEQxCommuInfo ci(kGne, 0, kGne, link);
  const uint32_t ne = uint32_t(kGne);
  TEByteVec out;
  EXPECT_EQ(0, Feed(ci, DataPacket(ne, 0, 0, 70, 0, 2, "a"), out));
  EXPECT_EQ(0, Feed(ci, DataPacket(ne, 0, 0, 70, 5, 2, "x"), out));
  EXPECT_EQ(0, Feed(ci, DataPacket(ne, 0, 0, 71, 1, 1, "y"), out));
  EXPECT_EQ(1, Feed(ci, DataPacket(ne, 0, 0, 70, 1, 2, "b"), out));
  EXPECT_EQ("ab", std::string(out.begin(), out.end()));
  EXPECT_EQ(0u, ci.GetPartialCount());
}

TEST_F(CommuInfo, CompressedMessage) {
  Connect(0, 1, 0);
  TEQxCommuInfo ci(kGne, 0, kGne, link);
  std::string text;
  for (int i = 0; i < 800; ++i) text += "report " + std::to_string(i) + ";";
  TEByteVec packed;
  ASSERT_EQ(0, LyrexAdapter::CompressData(reinterpret_cast<const unsigned char*>(text.data()), text.size(), packed));
  const std::string z(packed.begin(), packed.end());
  ASSERT_GT(z.size(), 908u);
  ASSERT_LT(z.size(), 2 * 908u);
  TEByteVec out;
  EXPECT_EQ(0, Feed(ci, DataPacket(uint32_t(kGne), 0, 9, 5, 1, 2, z.substr(908)), out));
  EXPECT_EQ(1, Feed(ci, DataPacket(uint32_t(kGne), 0, 9, 5, 0, 2, z.substr(0, 908)), out));
  EXPECT_EQ(text, std::string(out.begin(), out.end()));
  // A compressed message that does not decompress is delivered empty.
  EXPECT_EQ(1, Feed(ci, DataPacket(uint32_t(kGne), 0, 9, 6, 0, 1, Be32(100) + "junk"), out));
  EXPECT_TRUE(out.empty());
}

TEST_F(CommuInfo, ChecksumOnProtocolThree) {
  Connect(0, 3, 0);
  TEQxCommuInfo ci(kGne, 0, kGne, link);
  TEByteVec out;
  EXPECT_EQ(0, Feed(ci, DataPacket(uint32_t(kGne), 0xFF, 0, 9, 0, 1, "abc", 0x1234), out));
  EXPECT_EQ((std::vector<std::string>{"reply3:9@" + std::to_string(kGne)}), link.calls);
  EXPECT_EQ(0u, ci.GetPartialCount());
  EXPECT_EQ(1, Feed(ci, DataPacket(uint32_t(kGne), 0xFF, 0, 9, 0, 1, "abc"), out));
  EXPECT_EQ("abc", std::string(out.begin(), out.end()));
}

TEST_F(CommuInfo, ControlFrames) {
  Connect(0, 1, 0);
  TEQxCommuInfo ci(kGne, 0, kGne, link);
  const uint32_t ne = uint32_t(kGne);
  TEByteVec out;
  auto control = [&](uint8_t type, uint16_t no, uint8_t idx) {
    const std::string f = std::string{0, char(type)} + Be16(no) + std::string{char(idx), 3} + std::string(4, '\0');
    return PacketHead(0, ne, 0, uint16_t(f.size())) + f;
  };
  EXPECT_EQ(0, Feed(ci, control(1, 40, 0), out));
  EXPECT_EQ(0, Feed(ci, control(3, 41, 0), out));
  EXPECT_EQ(0, Feed(ci, control(6, 42, 0), out));
  EXPECT_EQ(0, Feed(ci, control(6, 42, 5), out));
  const std::string linkTest = PacketHead(0, ne, 0, 4) + std::string{0, 5, 0, 0};  // short head
  const std::string shortData = PacketHead(0, ne, 0, 4) + std::string(4, '\0');
  const std::string truncated = PacketHead(0, ne, 0, 10) + std::string{0, 0, 0, 1, 0, 1, 0, 9, 0, 0};
  EXPECT_EQ(0, Feed(ci, linkTest, out));
  EXPECT_EQ(QX_NOTHING_TO_DELIVER, Feed(ci, control(8, 43, 0), out));
  EXPECT_EQ(-5, Feed(ci, shortData, out));
  EXPECT_EQ(-3, Feed(ci, truncated, out));
  const std::string from = Link::From(ci.GetHandle(), ne);
  EXPECT_EQ((std::vector<std::string>{"forget:40" + from, "resendpkg:41" + from, "resendframe:42/0" + from,
                                      "resendframe:42/5" + from, "invalid"}),
            link.calls);
}

TEST_F(CommuInfo, PartialMessagesAgeInTwoPeriods) {
  Connect(0, 1, 0);
  TEQxCommuInfo ci(kGne, 0, kGne, link);
  TEByteVec out;
  EXPECT_EQ(0, Feed(ci, DataPacket(uint32_t(kGne), 0, 0, 1, 0, 2, "x"), out));
  ci.RefreshFrame();
  EXPECT_EQ(1u, ci.GetPartialCount());
  EXPECT_EQ(0, Feed(ci, DataPacket(uint32_t(kGne), 0, 0, 2, 0, 2, "y"), out));
  ci.RefreshFrame();
  EXPECT_EQ(1u, ci.GetPartialCount());  // packet 1 gone, packet 2 has one period left
  EXPECT_EQ(1, Feed(ci, DataPacket(uint32_t(kGne), 0, 0, 2, 1, 2, "z"), out));
  EXPECT_EQ("yz", std::string(out.begin(), out.end()));
  // The frame of packet 1 that comes late starts a new message.
  EXPECT_EQ(0, Feed(ci, DataPacket(uint32_t(kGne), 0, 0, 1, 1, 2, "late"), out));
  EXPECT_EQ(1u, ci.GetPartialCount());
}

TEST_F(CommuInfo, RecycleVerdict) {
  Connect(0, 1, 4);
  TEQxCommuInfo ci(kGne, 0, kGne, link);
  bool changed = false;
  int handle = -1;
  // Never answered: tested again and again, never lost.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(ci.SendNERecyclePacket(changed, handle)) << i;
  EXPECT_FALSE(changed);
  EXPECT_EQ(PacketHead(uint32_t(kGne), 0, 2, 0, 2), gne.Read(16));
  ASSERT_EQ(7u * 16, gne.Read(7 * 16).size());
  // One answer, then silence: lost in the sixth period.
  TEByteVec out;
  EXPECT_EQ(0, Feed(ci, PacketHead(0, uint32_t(kGne), 2, 0), out));
  EXPECT_EQ(0, ci.GetRecycleCount());
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(ci.SendNERecyclePacket(changed, handle)) << i;
  const int written = link.writes;
  EXPECT_FALSE(ci.SendNERecyclePacket(changed, handle));
  EXPECT_TRUE(changed);
  EXPECT_EQ(ci.GetHandle(), handle);
  EXPECT_EQ(written, link.writes);  // the sixth was not sent
  ASSERT_EQ(5u * 16, gne.Read(5 * 16).size());
  // A late answer resets the count.
  EXPECT_EQ(0, Feed(ci, PacketHead(0, uint32_t(kGne), 2, 0), out));
  EXPECT_EQ(0, ci.GetRecycleCount());
}

// The keys of the commu info's own packets: protocol 3, the NE (the GNE for
// the loopback answer and the NMID application), its GNE, length 0 and the
// connection's handle.
TEST_F(CommuInfo, ControlPacketKeys) {
  Connect(0, 1, 6);
  TEQxCommuInfo ci(kGne, 0, kGne, link);
  bool changed = false;
  int handle = -1;
  TEByteVec out;
  ASSERT_TRUE(ci.SendNERecyclePacket(changed, handle));
  ASSERT_TRUE(ci.SendNELinkPacket());
  ASSERT_EQ(0, Feed(ci, PacketHead(0, uint32_t(kGne), 1, 0), out));
  ASSERT_EQ(0u, ci.SendNMIDPacket(PKG_TYPE_APPLY_NMID, 0));
  ASSERT_EQ(4u, link.keys.size());
  for (const KeyInfoForHandle& k : link.keys) {
    EXPECT_EQ(3u, k.m_ulProtocolType);
    EXPECT_EQ(uint32_t(kGne), k.m_ulNeId);
    EXPECT_EQ(uint32_t(kGne), k.m_ulGneId);
    EXPECT_EQ(0u, k.m_ulLength);
    EXPECT_EQ(uint32_t(ci.GetHandle()), k.m_ulHandle);
  }
}

TEST_F(CommuInfo, LinkTestPacket) {
  Connect(0, 1, 2);
  TEQxCommuInfo ci(kGne, 0, kGne, link);
  EXPECT_TRUE(ci.SendNELinkPacket());
  const std::string linkTest = PacketHead(uint32_t(kGne), 0, 0, 4, 2) + std::string{0, 5, 0, 0};
  EXPECT_EQ(linkTest, gne.Read(20));
}

TEST(CommuInfoKey, Order) {
  const TECommuInfoKey a(1, 9, 2), b(1, 0, 3), c(2, 0, 0);
  EXPECT_TRUE(a < b);  // GNE before group
  EXPECT_TRUE(b < c);
  EXPECT_TRUE(a == TECommuInfoKey(1, 9, 2));
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(c > a);
  EXPECT_TRUE(a <= a);
  EXPECT_TRUE(c >= b);
}

}  // namespace
