// What the Qx link layer drops leaves no trace in released memory: kept sent
// messages that age out or are replaced under their packet number, and
// partial received messages that age out or give way to a newer message of
// their number. The allocator of this test binary looks into every block it
// takes back while a scan runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ReleasedMemoryScan.h"
#include "ZetoConnector.h"
#include "lyrexadapter_module.h"
#include "lyrexprotocolmgr.h"
#include "qxcommuinfo.h"
#include "qxkeptpackets.h"
#include "support/QuietLink.h"

namespace {

const char kSecret[] = "login-secret-Qx-0123456789";

std::string Be32(uint32_t v) { return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)}; }
std::string Be16(uint16_t v) { return {char(v >> 8), char(v & 0xFF)}; }

// One data packet from NE `src`: frame `idx` of `num` of packet `no`.
std::string DataPacket(uint32_t src, uint16_t no, uint8_t idx, uint8_t num, const std::string& data) {
  const std::string frame =
      std::string{0, 0} + Be16(no) + std::string{char(idx), char(num)} + Be16(uint16_t(data.size())) + Be16(0) + data;
  return Be32(0) + Be32(src) + Be16(0) + Be16(uint16_t(frame.size())) + std::string(4, '\0') + frame;
}

TEByteVec Vec(const std::string& s) { return TEByteVec(s.begin(), s.end()); }

int HeldAfter(const std::function<void()>& drop) { return tolva_test::ReleasedBlocksHolding(kSecret, drop); }

TEST(QxWipe, KeptMessagesAgedOutOrReplaced) {
  TEQxKeptPackets kept([](const KeyInfoForHandle&, const unsigned char*, size_t) { return 0; },
                       [](uint64_t ne) { return ne & 0xFFFF0000u; });
  const std::string secret = DataPacket(0x00090002, 7, 0, 1, std::string(200, 'p') + kSecret);
  const TEByteVec shorter = Vec(DataPacket(0x00090002, 7, 0, 1, "ok"));

  kept.Keep(7, 3, 0x00090002, Vec(secret));
  EXPECT_EQ(0, HeldAfter([&] {
              kept.Age();
              kept.Age();
            }))
      << "an aged-out kept message";
  EXPECT_EQ(0u, kept.Size());

  // A shorter message under the same number, then its acknowledgement.
  kept.Keep(7, 3, 0x00090002, Vec(secret));
  EXPECT_EQ(0, HeldAfter([&] {
              kept.Keep(7, 3, 0x00090002, shorter);
              kept.Remove(7, 3, 0x00090002);
            }))
      << "a kept message replaced under its number";
}

TEST(QxWipe, PartialMessagesAgedOutOrGivingWay) {
  LyrexAdapter::ResetSettings();
  kgtest::QuietLink link;
  {
    TEQxCommuInfo ci(0x00090002, 0, 0x00090001, link);
    auto feed = [&](const std::string& bytes) {
      TEQxPacket p;
      EXPECT_EQ(int(bytes.size()), p.ReadFromStream(Vec(bytes)));
      TEByteVec out;
      return ci.HandleQxPacket(-1, p, out);
    };
    const std::string first = DataPacket(0x00090002, 5, 0, 2, std::string(300, 'a') + kSecret);
    const std::string other = DataPacket(0x00090002, 5, 0, 1, "b");
    EXPECT_EQ(0, feed(first));
    EXPECT_EQ(0, HeldAfter([&] {
                ci.RefreshFrame();
                ci.RefreshFrame();
              }))
        << "an aged-out partial message";
    EXPECT_EQ(0u, ci.GetPartialCount());

    // A single-frame message of the same number replaces the partial one.
    EXPECT_EQ(0, feed(first));
    EXPECT_EQ(0, HeldAfter([&] { EXPECT_EQ(1, feed(other)); })) << "a partial message given way";
  }
  TELyrexProtocolMgr::Destroy();
  ZetoConnectorMgr::Destroy();
}

}  // namespace
