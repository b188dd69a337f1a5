// Qx packet and frame heads on the wire, their readers' error codes, the
// frame checksum and the compressed-data format (checked against zlib and
// Python's zlib as independent coders).
#include "qxpacket.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "lyrexadaptertrace.h"
#include "support/TraceCapture.h"

namespace {

TEByteVec Bytes(std::initializer_list<int> v) {
  TEByteVec out;
  for (int b : v) out.push_back(static_cast<unsigned char>(b));
  return out;
}

TEByteVec PacketBytes(uint16_t type, uint16_t dataLen, size_t present) {
  TEQxPacketHead h;
  h.Init();
  h.FillPacketHead(0x00010002, type);
  h.m_ulSrc = 0x00030004;
  h.m_usDataLen = dataLen;
  TEByteVec out;
  h.AppendTo(out);
  for (size_t i = 0; i < present; ++i) out.push_back(static_cast<unsigned char>(i));
  return out;
}

class QxPacket : public ::testing::Test {
 protected:
  void SetUp() override {
    kgtest::TraceCapture::Clear();
    kgtest::TraceCapture::On();
  }
  void TearDown() override { kgtest::TraceCapture::Off(); }
  bool Traced(const std::string& part) const { return kgtest::TraceCapture::Has(part); }
};

TEST_F(QxPacket, HeadsHaveTheWireLayout) {
  TEQxPacketHead h;
  h.Init();
  h.m_ulSrc = 0x0A0B0C0D;
  h.FillPacketHead(0x01020304, PKG_TYPE_APPLY_NMID);
  h.m_usDataLen = 1;
  h.SetPakcetPri(2);
  TEByteVec wire;
  h.AppendTo(wire);
  EXPECT_EQ(Bytes({1, 2, 3, 4, 10, 11, 12, 13, 0, 104, 0, 1, 2, 0, 0, 0}), wire);
  // In place conversion gives the same bytes; the priority is not swapped.
  TEQxPacketHead n = h;
  n.HostToNet();
  EXPECT_EQ(0, std::memcmp(&n, wire.data(), 16));
  EXPECT_EQ(2, n.GetPakcetPri());
  n.NetToHost();
  EXPECT_EQ(0x01020304u, n.m_ulDest);

  TEQxFrameHead f;
  f.Init();
  f.m_byAckFlag = QX_FRAME_ACK_REQUIRED;
  f.m_byFrameType = QX_FRAME_TYPE_COMPRESS_DATA;
  f.m_usPacketNo = 0x1234;
  f.m_byFrameIndex = 2;
  f.m_byFrameNum = 3;
  f.m_usDataLen = 908;
  f.m_usChecksum = 0xBEEF;
  TEByteVec fw;
  f.AppendTo(fw);
  EXPECT_EQ(Bytes({0xFF, 9, 0x12, 0x34, 2, 3, 0x03, 0x8C, 0xBE, 0xEF}), fw);
  TEQxFrameHead r;
  ASSERT_EQ(0, r.ReadFromStream(fw));
  EXPECT_EQ(0x1234, r.m_usPacketNo);
  EXPECT_EQ(908, r.m_usDataLen);
  EXPECT_EQ(0xBEEF, r.m_usChecksum);

  // FillPacketHead keeps the source, clears length and the priority bytes.
  h.FillPacketHead(7, PKG_TYPE_RECYCLE);
  EXPECT_EQ(0x0A0B0C0Du, h.m_ulSrc);
  EXPECT_EQ(0, h.m_usDataLen);
  EXPECT_EQ(0, h.GetPakcetPri());
}

TEST_F(QxPacket, PacketReader) {
  struct Case {
    const char* name;
    TEByteVec buf;
    int rc;
  } cases[] = {
      {"15 bytes", TEByteVec(15, 0), -2},
      {"empty head", PacketBytes(0, 0, 0), 16},
      {"data present", PacketBytes(0, 20, 20), 36},
      {"two packets: first consumed", PacketBytes(0, 5, 30), 21},
      {"919 announced, all present", PacketBytes(0, 919, 919), -4},
      {"919 announced, 918 present", PacketBytes(0, 919, 918), -3},
      {"918 announced and present", PacketBytes(0, 918, 918), 934},
      {"truncated", PacketBytes(0, 10, 9), -3},
  };
  for (const Case& c : cases) {
    TEQxPacket p;
    EXPECT_EQ(c.rc, p.ReadFromStream(c.buf)) << c.name;
    if (c.rc > 16) {
      EXPECT_EQ(static_cast<size_t>(c.rc - 16), p.m_DataVec.size()) << c.name;
      EXPECT_EQ(0x00030004u, p.m_PacketHead.m_ulSrc) << c.name;
    }
  }
  EXPECT_TRUE(Traced(" data not enough long ! \n"));
  // An over-long packet's trace is its data length alone.
  const std::vector<std::string> lines = kgtest::TraceCapture::Lines();
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "919"));
  TEQxFrame f;
  EXPECT_EQ(-5, f.ReadFromStream(TEByteVec()));
}

TEST_F(QxPacket, FrameReader) {
  struct Case {
    const char* name;
    TEByteVec buf;
    int rc;
    size_t dataLen;
  } cases[] = {
      {"empty", {}, -5, 0},
      {"link test head of 4 bytes", Bytes({0, 5, 0, 0}), 0, 0},
      {"data head of 4 bytes", Bytes({0, 0, 0, 0}), -5, 0},
      {"compressed head of 9 bytes", Bytes({0, 9, 0, 1, 0, 1, 0, 0, 0}), -5, 0},
      {"ack head of 4 bytes", Bytes({0, 1, 0x12, 0x34}), 0, 0},
      {"length 0", Bytes({0xFF, 0, 0, 1, 0, 1, 0, 0, 0, 0}), 0, 0},
      {"length 3 present", Bytes({0xFF, 0, 0, 1, 0, 1, 0, 3, 0, 6, 1, 2, 3}), 0, 3},
      {"length 4, 3 present", Bytes({0xFF, 0, 0, 1, 0, 1, 0, 4, 0, 6, 1, 2, 3}), -3, 0},
  };
  for (const Case& c : cases) {
    TEQxFrame f;
    EXPECT_EQ(c.rc, f.ReadFromStream(c.buf)) << c.name;
    EXPECT_EQ(c.dataLen, f.m_DataVec.size()) << c.name;
  }
  EXPECT_TRUE(Traced("FrameType is QX_FRAME_TYPE_DATA, but FrameHead is not intact"));
  EXPECT_TRUE(Traced("FrameType is QX_FRAME_TYPE_COMPRESS_DATA, but FrameHead is not intact"));
  TEQxFrame ack;
  ASSERT_EQ(0, ack.ReadFromStream(Bytes({0, 1, 0x12, 0x34})));
  EXPECT_EQ(0x1234, ack.m_FrameHead.m_usPacketNo);
}

TEST_F(QxPacket, Checksum) {
  struct Case {
    TEByteVec data;
    uint16_t sum;
  } cases[] = {
      {Bytes({0xFF, 0xFF}), 0x01FE},
      {TEByteVec(257, 0xFF), 0xFFFF},
      {TEByteVec(258, 0xFF), 0x00FE},
      {Bytes({1, 2, 3}), 6},
  };
  for (const Case& c : cases) EXPECT_EQ(c.sum, QxCalcChecksum(c.data.data(), static_cast<long>(c.data.size())));
  const unsigned char b = 9;
  EXPECT_EQ(0, QxCalcChecksum(&b, 0));
  EXPECT_EQ(0, QxCalcChecksum(&b, -1));
}

TEST_F(QxPacket, CompressRoundTripAndHead) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "ACT-" + std::to_string(i % 17);
  const auto* src = reinterpret_cast<const unsigned char*>(text.data());
  TEByteVec packed;
  ASSERT_EQ(0, LyrexAdapter::CompressData(src, text.size(), packed));
  ASSERT_GT(packed.size(), 4u);
  EXPECT_LT(packed.size(), text.size());
  TECmpresDataHead head;
  ASSERT_EQ(0, head.ReadFromStream(packed));
  EXPECT_EQ(text.size(), head.m_ulSrcLen);
  // The body is what zlib's own uncompress reads.
  TEByteVec direct(text.size());
  uLongf n = direct.size();
  ASSERT_EQ(Z_OK, uncompress(direct.data(), &n, packed.data() + 4, packed.size() - 4));
  EXPECT_EQ(text, std::string(direct.begin(), direct.begin() + n));

  ASSERT_EQ(0, LyrexAdapter::UncompressData(packed));
  EXPECT_EQ(text, std::string(packed.begin(), packed.end()));
  EXPECT_TRUE(Traced("rxq_test, datalenbfc="));
}

TEST_F(QxPacket, CompressedDataFromAnotherCoder) {
  // Python's zlib writes the stream; the head is the big-endian length.
  FILE* p = popen(
      "python3 -c \"import sys,zlib,struct; d=b'qx'*3000; "
      "sys.stdout.buffer.write(struct.pack('>I',len(d))+zlib.compress(d))\"",
      "r");
  ASSERT_NE(nullptr, p);
  TEByteVec data;
  int c;
  while ((c = fgetc(p)) != EOF) data.push_back(static_cast<unsigned char>(c));
  ASSERT_EQ(0, pclose(p));
  ASSERT_EQ(0, LyrexAdapter::UncompressData(data));
  std::string expect;
  for (int i = 0; i < 3000; ++i) expect += "qx";
  EXPECT_EQ(expect, std::string(data.begin(), data.end()));
}

TEST_F(QxPacket, UncompressRefusesBadInput) {
  auto withHead = [](uint32_t len, const TEByteVec& body) {
    TEByteVec v = Bytes({static_cast<int>(len >> 24), static_cast<int>((len >> 16) & 0xFF),
                         static_cast<int>((len >> 8) & 0xFF), static_cast<int>(len & 0xFF)});
    v.insert(v.end(), body.begin(), body.end());
    return v;
  };
  // A real stream of exactly 4 MiB is accepted; one byte more announced is refused.
  TEByteVec big(QX_MAX_UNCOMPRESSED_LEN, 'a');
  TEByteVec packed;
  ASSERT_EQ(0, LyrexAdapter::CompressData(big.data(), big.size(), packed));
  TEByteVec ok = packed;
  ASSERT_EQ(0, LyrexAdapter::UncompressData(ok));
  EXPECT_EQ(QX_MAX_UNCOMPRESSED_LEN, ok.size());

  TEByteVec over = withHead(QX_MAX_UNCOMPRESSED_LEN + 1, TEByteVec(packed.begin() + 4, packed.end()));
  EXPECT_EQ(-1, LyrexAdapter::UncompressData(over));
  EXPECT_TRUE(over.empty());
  EXPECT_TRUE(Traced("UncompressData ulDestLen is 4194305"));

  TEByteVec shortHead = Bytes({0, 0, 1});
  EXPECT_EQ(-3, LyrexAdapter::UncompressData(shortHead));
  EXPECT_EQ(3u, shortHead.size());

  TEByteVec garbage = withHead(100, Bytes({1, 2, 3, 4, 5}));
  EXPECT_EQ(Z_DATA_ERROR, LyrexAdapter::UncompressData(garbage));
  EXPECT_TRUE(garbage.empty());
  // A stream longer than its announced length does not overflow the buffer.
  TEByteVec lying = withHead(10, TEByteVec(packed.begin() + 4, packed.end()));
  EXPECT_EQ(Z_BUF_ERROR, LyrexAdapter::UncompressData(lying));
  EXPECT_TRUE(lying.empty());
  EXPECT_TRUE(Traced("uncompress fail, result="));
}

}  // namespace
