// Kept sent messages: resend of a whole message and of single frames,
// acknowledgement, ageing in two frame-timer periods, a packet number that
// comes round again while its earlier message is still held, and requests
// and acknowledgements of another NE or connection, which change nothing.
#include "qxkeptpackets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace {

struct Written {
  KeyInfoForHandle key;
  std::string bytes;
};

// A framed message of n frames: frame i is a 934-byte packet (the last one
// shorter) whose frame type byte is 0 and whose data is the letter 'a' + i.
std::string Framed(uint32_t dest, int n, size_t lastLen) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    const size_t len = i == n - 1 ? lastLen : 908;
    std::string p = {char(dest >> 24), char(dest >> 16), char(dest >> 8), char(dest)};
    p += std::string(4, '\0');
    p += std::string{0, 0, char((len + 10) >> 8), char((len + 10) & 0xFF), 0, 0, 0, 0};
    p += std::string{char(0xFF), 0, 0, 7, char(i), char(n), char(len >> 8), char(len & 0xFF), 0, 0};
    p += std::string(len, char('a' + i));
    out += p;
  }
  return out;
}

TEByteVec Vec(const std::string& s) { return TEByteVec(s.begin(), s.end()); }

class Kept : public ::testing::Test {
 protected:
  std::vector<Written> written;
  TEQxKeptPackets kept{[this](const KeyInfoForHandle& k, const unsigned char* d, size_t n) {
                         written.push_back({k, std::string(reinterpret_cast<const char*>(d), n)});
                         return 0;
                       },
                       [](uint64_t ne) { return ne & 0xFFFF0000u; }};
};

TEST_F(Kept, ResendWholeMessageAndFrames) {
  const std::string msg = Framed(0x00090003, 3, 100);
  ASSERT_EQ(2u * 934 + 126, msg.size());
  kept.Keep(7, 12, 0x00090003, Vec(msg));
  kept.ResendPacket(7, 12, 0x00090003);
  ASSERT_EQ(1u, written.size());
  EXPECT_EQ(msg, written[0].bytes);
  EXPECT_EQ(3u, written[0].key.m_ulProtocolType);
  EXPECT_EQ(0x00090003u, written[0].key.m_ulNeId);
  EXPECT_EQ(0x00090000u, written[0].key.m_ulGneId);
  EXPECT_EQ(0u, written[0].key.m_ulLength);  // as on every sending path
  EXPECT_EQ(12u, written[0].key.m_ulHandle);

  struct Case {
    uint8_t index;
    bool ok;
    size_t offset, length;
  } cases[] = {{0, true, 0, 934}, {1, true, 934, 934}, {2, true, 1868, 126}, {3, false, 0, 0}};
  for (const Case& c : cases) {
    written.clear();
    EXPECT_EQ(c.ok, kept.ResendFrame(7, c.index, 12, 0x00090003)) << int(c.index);
    if (!c.ok) {
      EXPECT_TRUE(written.empty());
      continue;
    }
    ASSERT_EQ(1u, written.size());
    std::string expect = msg.substr(c.offset, c.length);
    expect[17] = 8;  // resent frame
    EXPECT_EQ(expect, written[0].bytes) << int(c.index);
    EXPECT_EQ(0x00090003u, written[0].key.m_ulNeId);
    EXPECT_EQ(0u, written[0].key.m_ulLength);
    EXPECT_EQ(12u, written[0].key.m_ulHandle);
  }
  written.clear();
  kept.ResendPacket(8, 12, 0x00090003);  // not held
  EXPECT_FALSE(kept.ResendFrame(8, 0, 12, 0x00090003));
  EXPECT_TRUE(written.empty());
}

TEST_F(Kept, AcknowledgedAndAged) {
  kept.Keep(1, 3, 5, Vec(Framed(5, 1, 10)));
  kept.Keep(2, 3, 5, Vec(Framed(5, 1, 10)));
  kept.Remove(1, 3, 5);
  EXPECT_FALSE(kept.Has(1));
  kept.Age();  // 900 s: still held
  EXPECT_TRUE(kept.Has(2));
  kept.Keep(3, 3, 5, Vec(Framed(5, 1, 10)));
  kept.Age();  // 1800 s for packet 2, 900 s for packet 3
  EXPECT_FALSE(kept.Has(2));
  EXPECT_TRUE(kept.Has(3));
  kept.Age();
  EXPECT_EQ(0u, kept.Size());
}

TEST_F(Kept, ANumberComingRoundReplacesItsEarlierMessage) {
  const std::string first = Framed(5, 1, 10), second = Framed(6, 2, 20);
  kept.Keep(9, 3, 5, Vec(first));
  kept.Age();
  kept.Keep(9, 4, 6, Vec(second));
  kept.ResendPacket(9, 3, 5);  // the earlier message's NE and connection
  EXPECT_TRUE(written.empty());
  kept.ResendPacket(9, 4, 6);
  ASSERT_EQ(1u, written.size());
  EXPECT_EQ(second, written[0].bytes);
  EXPECT_EQ(4u, written[0].key.m_ulHandle);
  kept.Age();  // the new message starts a full life
  EXPECT_TRUE(kept.Has(9));
}

TEST_F(Kept, UnreadableHeadIsNotWritten) {
  kept.Keep(4, 3, 5, TEByteVec(10, 1));
  kept.ResendPacket(4, 3, 5);
  EXPECT_FALSE(kept.ResendFrame(4, 0, 3, 5));
  EXPECT_TRUE(written.empty());
}

// Packet numbers are shared by all NEs: only the NE the message went to,
// asking over the connection it went out on, gets it again or drops it.
TEST_F(Kept, OnlyTheNeAndConnectionItWentToActOnAMessage) {
  constexpr uint32_t kNe = 0x00090003;
  const std::string msg = Framed(kNe, 2, 50);
  kept.Keep(7, 12, kNe, Vec(msg));
  struct Case {
    const char* what;
    int handle;
    uint32_t ne;
  } foreign[] = {
      {"another NE, same connection", 12, 0x00090004},
      {"same NE id, another connection", 13, kNe},
      {"another NE and connection", 13, 0x000A0002},
  };
  for (const Case& c : foreign) {
    kept.ResendPacket(7, c.handle, c.ne);
    EXPECT_FALSE(kept.ResendFrame(7, 0, c.handle, c.ne)) << c.what;
    kept.Remove(7, c.handle, c.ne);
    EXPECT_TRUE(written.empty()) << c.what;
    EXPECT_TRUE(kept.Has(7)) << c.what;
  }
  // The NE's own requests still work, and its acknowledgement drops it.
  kept.ResendPacket(7, 12, kNe);
  ASSERT_EQ(1u, written.size());
  EXPECT_EQ(msg, written[0].bytes);
  EXPECT_TRUE(kept.ResendFrame(7, 1, 12, kNe));
  EXPECT_EQ(2u, written.size());
  kept.Remove(7, 12, kNe);
  EXPECT_FALSE(kept.Has(7));
}

}  // namespace

namespace {

// A resend writes while the kept-packet lock is held: another thread's
// look at the kept packets waits until the write is done.
TEST(KeptLock, ResendsWriteUnderTheKeptPacketLock) {
  TEQxKeptPackets* self = nullptr;
  std::vector<bool> waitedForTheWrite;
  // The looks outlive the writes: each ends once the lock is let go.
  std::vector<std::future<bool>> looks;
  TEQxKeptPackets kept{[&](const KeyInfoForHandle&, const unsigned char*, size_t) {
                         looks.push_back(std::async(std::launch::async, [&] { return self->Has(7); }));
                         // Held: the look cannot end while this write runs.
                         waitedForTheWrite.push_back(looks.back().wait_for(std::chrono::milliseconds(200)) ==
                                                     std::future_status::timeout);
                         return 0;
                       },
                       [](uint64_t ne) { return ne & 0xFFFF0000u; }};
  self = &kept;
  kept.Keep(7, 12, 0x00090003, Vec(Framed(0x00090003, 2, 50)));
  kept.ResendPacket(7, 12, 0x00090003);
  EXPECT_TRUE(kept.ResendFrame(7, 1, 12, 0x00090003));
  EXPECT_EQ((std::vector<bool>{true, true}), waitedForTheWrite);
  for (auto& look : looks) EXPECT_TRUE(look.get());
}

}  // namespace
