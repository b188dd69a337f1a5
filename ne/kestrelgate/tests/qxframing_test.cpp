// Framing of Qx messages: frame counts and sizes at the 908-byte and
// 255-frame limits, compression from the threshold, checksums, reply
// frames, packet cutting, and a round trip through a commu info's
// reassembly in shuffled order.
#include "qxframing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ZetoConnector.h"
#include "qxcommuinfo.h"
#include "support/QuietLink.h"

namespace {

TEByteVec Message(size_t n) {
  TEByteVec v(n);
  std::mt19937 rng(7);
  for (auto& b : v) b = static_cast<unsigned char>(rng() % 7);  // compressible
  return v;
}

// The packets of a framed message, cut by their own length fields.
std::vector<TEByteVec> Packets(const TEByteVec& framed) {
  std::vector<TEByteVec> out;
  size_t at = 0;
  while (at < framed.size()) {
    const size_t len = 16 + ((framed[at + 10] << 8) | framed[at + 11]);
    out.emplace_back(framed.begin() + at, framed.begin() + at + len);
    at += len;
  }
  return out;
}

// The link, recording the types of the reply frames it is given.
class NullLink : public kgtest::QuietLink {
 public:
  void SendReplyFrame(int, const TEQxPacketHead&, const TEQxFrameHead&, uint8_t t) override { replies.push_back(t); }
  std::vector<uint8_t> replies;
};

TEST(QxFraming, SizesAtTheLimits) {
  struct Case {
    size_t length;
    int rc;
    size_t frames, lastData;
  } cases[] = {
      {1, 0, 1, 1}, {908, 0, 1, 908}, {909, 0, 2, 1}, {1816, 0, 2, 908}, {231540, 0, 255, 908}, {231541, -5, 0, 0},
  };
  for (const Case& c : cases) {
    const TEByteVec msg = Message(c.length);
    TEQxFrameOptions o;
    o.m_ulNeId = 0x00090002;
    o.m_byPriority = 3;
    o.m_usPacketNo = 0xABCD;
    TEByteVec out;
    bool compressed = true;
    ASSERT_EQ(c.rc, QxFrameMessage(msg.data(), msg.size(), o, out, &compressed)) << c.length;
    EXPECT_FALSE(compressed);
    if (c.rc != 0) continue;
    EXPECT_EQ(c.length + 26 * c.frames, out.size()) << c.length;
    const std::vector<TEByteVec> packets = Packets(out);
    ASSERT_EQ(c.frames, packets.size());
    for (size_t i = 0; i < packets.size(); ++i) {
      TEQxPacket p;
      ASSERT_EQ(int(packets[i].size()), p.ReadFromStream(packets[i]));
      EXPECT_EQ(0x00090002u, p.m_PacketHead.m_ulDest);
      EXPECT_EQ(3, p.m_PacketHead.GetPakcetPri());
      TEQxFrame f;
      ASSERT_EQ(0, f.ReadFromStream(p.m_DataVec));
      EXPECT_EQ(0xFF, f.m_FrameHead.m_byAckFlag);
      EXPECT_EQ(0xABCD, f.m_FrameHead.m_usPacketNo);
      EXPECT_EQ(i, f.m_FrameHead.m_byFrameIndex);
      EXPECT_EQ(c.frames, f.m_FrameHead.m_byFrameNum);
      EXPECT_EQ(i + 1 == c.frames ? c.lastData : 908u, f.m_DataVec.size());
      EXPECT_EQ(0, f.m_FrameHead.m_usChecksum);
    }
  }
  TEQxFrameOptions o;
  TEByteVec out{1};
  EXPECT_EQ(0, QxFrameMessage(nullptr, 0, o, out));
  EXPECT_TRUE(out.empty());
}

TEST(QxFraming, CompressionFromTheThreshold) {
  struct Case {
    size_t length;
    int limit;
    bool takes, compressed;
  } cases[] = {
      {4095, 4096, true, false},
      {4096, 4096, true, true},
      {4096, 4096, false, false},
      {100000, 0, true, false},
      // A message too long to frame in clear text fits once compressed.
      {400000, 4096, true, true},
  };
  for (const Case& c : cases) {
    const TEByteVec msg = Message(c.length);
    TEQxFrameOptions o;
    o.m_nCompressLimit = c.limit;
    o.m_bNeTakesCompressed = c.takes;
    TEByteVec out;
    bool compressed = false;
    const int rc = QxFrameMessage(msg.data(), msg.size(), o, out, &compressed);
    if (c.length > QX_MAX_MSG_LEN && !c.compressed) {
      EXPECT_EQ(-5, rc);
      continue;
    }
    ASSERT_EQ(0, rc) << c.length;
    EXPECT_EQ(c.compressed, compressed) << c.length;
    EXPECT_EQ(c.compressed ? QX_FRAME_TYPE_COMPRESS_DATA : QX_FRAME_TYPE_DATA, out[17]) << c.length;
    // Reassembled by a commu info (no connection, no checksums), in shuffled order.
    NullLink link;
    TEQxCommuInfo ci(5, 7, 5, link);
    std::vector<TEByteVec> packets = Packets(out);
    std::shuffle(packets.begin(), packets.end(), std::mt19937(3));
    TEByteVec got;
    int delivered = 0;
    for (const TEByteVec& b : packets) {
      TEQxPacket p;
      ASSERT_GT(p.ReadFromStream(b), 0);
      p.m_PacketHead.m_ulSrc = 5;
      delivered += ci.HandleQxPacket(-1, p, got) == 1 ? 1 : 0;
    }
    EXPECT_EQ(1, delivered);
    EXPECT_EQ(msg, got) << c.length;
    EXPECT_EQ(std::vector<uint8_t>{QX_FRAME_TYPE_ACK}, link.replies);
  }
}

// A message of one frame is complete as it comes and leaves no partial
// message behind, however often its number comes.
TEST(QxFraming, OneFrameMessageDeliveredAtOnce) {
  const TEByteVec msg = Message(500);
  TEQxFrameOptions o;
  TEByteVec out;
  ASSERT_EQ(0, QxFrameMessage(msg.data(), msg.size(), o, out));
  const std::vector<TEByteVec> packets = Packets(out);
  ASSERT_EQ(1u, packets.size());
  NullLink link;
  TEQxCommuInfo ci(5, 7, 5, link);
  for (int round = 0; round < 2; ++round) {
    TEQxPacket p;
    ASSERT_GT(p.ReadFromStream(packets[0]), 0);
    p.m_PacketHead.m_ulSrc = 5;
    TEByteVec got;
    EXPECT_EQ(1, ci.HandleQxPacket(-1, p, got));
    EXPECT_EQ(msg, got);
    EXPECT_EQ(0u, ci.GetPartialCount());
  }
}

TEST(QxFraming, ChecksumsOnProtocolThree) {
  const TEByteVec msg(1000, 0xFF);
  TEQxFrameOptions o;
  o.m_bChecksum = true;
  TEByteVec out;
  ASSERT_EQ(0, QxFrameMessage(msg.data(), msg.size(), o, out));
  const std::vector<TEByteVec> packets = Packets(out);
  ASSERT_EQ(2u, packets.size());
  EXPECT_EQ(uint16_t(908 * 255 % 65536), uint16_t((packets[0][24] << 8) | packets[0][25]));
  EXPECT_EQ(uint16_t(92 * 255), uint16_t((packets[1][24] << 8) | packets[1][25]));
}

TEST(QxFraming, ReplyAndInvalidFrames) {
  TEQxPacketHead rx;
  rx.Init();
  rx.FillPacketHead(0, PKG_TYPE_DATA);
  rx.m_ulSrc = 0x00090002;
  rx.m_usDataLen = 500;
  rx.SetPakcetPri(4);
  TEQxFrameHead fh;
  fh.Init();
  fh.m_byAckFlag = 0xFF;
  fh.m_usPacketNo = 0x0102;
  fh.m_byFrameIndex = 4;
  fh.m_byFrameNum = 6;
  fh.m_usDataLen = 490;
  const TEByteVec ack = QxReplyFrame(rx, fh, QX_FRAME_TYPE_ACK);
  EXPECT_EQ((TEByteVec{0, 9, 0, 2, 0, 0, 0, 0, 0, 0, 0, 10, 4, 0, 0, 0, 0, 1, 1, 2, 0, 0, 0, 0, 0, 0}), ack);
  const TEByteVec inv = QxInvalidFrame(rx, fh);
  EXPECT_EQ((TEByteVec{0, 9, 0, 2, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 8, 1, 2, 4, 6, 0, 0, 0, 0}), inv);
}

TEST(QxFraming, PacketLengthOfAStream) {
  auto head = [](uint16_t len) {
    return TEByteVec{
        0, 0, 0, 0, 0, 0, 0, 1, 0, 0, static_cast<unsigned char>(len >> 8), static_cast<unsigned char>(len),
        0, 0, 0, 0};
  };
  TEByteVec full = head(3);
  full.insert(full.end(), {1, 2, 3, 9, 9});
  struct Case {
    TEByteVec buf;
    int rc;
  } cases[] = {
      {TEByteVec(15, 0), -2}, {head(0), 16},   {full, 19},        {head(3), 0},
      {head(918), 0},         {head(919), -5}, {head(65520), -5},  // the total wraps to 0: broken, not waiting for more
  };
  for (const Case& c : cases) EXPECT_EQ(c.rc, QxPacketLength(c.buf)) << c.buf.size();
}

}  // namespace
