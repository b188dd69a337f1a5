// Kept sent messages: resend of a whole message and of single frames,
// acknowledgement, ageing in two frame-timer periods, and a packet number
// that comes round again while its earlier message is still held.
#include "qxkeptpackets.h"

#include <gtest/gtest.h>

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
  kept.Keep(7, 12, Vec(msg));
  kept.ResendPacket(7);
  ASSERT_EQ(1u, written.size());
  EXPECT_EQ(msg, written[0].bytes);
  EXPECT_EQ(3u, written[0].key.m_ulProtocolType);
  EXPECT_EQ(0x00090003u, written[0].key.m_ulNeId);
  EXPECT_EQ(0x00090000u, written[0].key.m_ulGneId);
  EXPECT_EQ(12u, written[0].key.m_ulHandle);

  struct Case {
    uint8_t index;
    bool ok;
    size_t offset, length;
  } cases[] = {{0, true, 0, 934}, {1, true, 934, 934}, {2, true, 1868, 126}, {3, false, 0, 0}};
  for (const Case& c : cases) {
    written.clear();
    EXPECT_EQ(c.ok, kept.ResendFrame(7, c.index)) << int(c.index);
    if (!c.ok) {
      EXPECT_TRUE(written.empty());
      continue;
    }
    ASSERT_EQ(1u, written.size());
    std::string expect = msg.substr(c.offset, c.length);
    expect[17] = 8;  // resent frame
    EXPECT_EQ(expect, written[0].bytes) << int(c.index);
  }
  written.clear();
  kept.ResendPacket(8);  // not held
  EXPECT_FALSE(kept.ResendFrame(8, 0));
  EXPECT_TRUE(written.empty());
}

TEST_F(Kept, AcknowledgedAndAged) {
  kept.Keep(1, 3, Vec(Framed(5, 1, 10)));
  kept.Keep(2, 3, Vec(Framed(5, 1, 10)));
  kept.Remove(1);
  EXPECT_FALSE(kept.Has(1));
  kept.Age();  // 900 s: still held
  EXPECT_TRUE(kept.Has(2));
  kept.Keep(3, 3, Vec(Framed(5, 1, 10)));
  kept.Age();  // 1800 s for packet 2, 900 s for packet 3
  EXPECT_FALSE(kept.Has(2));
  EXPECT_TRUE(kept.Has(3));
  kept.Age();
  EXPECT_EQ(0u, kept.Size());
}

TEST_F(Kept, ANumberComingRoundReplacesItsEarlierMessage) {
  const std::string first = Framed(5, 1, 10), second = Framed(6, 2, 20);
  kept.Keep(9, 3, Vec(first));
  kept.Age();
  kept.Keep(9, 4, Vec(second));
  kept.ResendPacket(9);
  ASSERT_EQ(1u, written.size());
  EXPECT_EQ(second, written[0].bytes);
  EXPECT_EQ(4u, written[0].key.m_ulHandle);
  kept.Age();  // the new message starts a full life
  EXPECT_TRUE(kept.Has(9));
}

TEST_F(Kept, UnreadableHeadIsNotWritten) {
  kept.Keep(4, 3, TEByteVec(10, 1));
  kept.ResendPacket(4);
  EXPECT_FALSE(kept.ResendFrame(4, 0));
  EXPECT_TRUE(written.empty());
}

}  // namespace
