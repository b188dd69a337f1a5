// What the Qx link layer drops leaves no trace in released memory: kept sent
// messages that age out or are replaced under their packet number, and
// partial received messages that age out or give way to a newer message of
// their number. The allocator of this test binary looks into every block it
// takes back while a scan runs.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "ZetoConnector.h"
#include "lyrexadapter_module.h"
#include "lyrexprotocolmgr.h"
#include "qxcommuinfo.h"
#include "qxkeptpackets.h"

namespace {

std::atomic<bool> g_scan{false};
std::atomic<int> g_found{0};
const char kSecret[] = "login-secret-Qx-0123456789";

void Scan(void* p) {
  if (p == nullptr || !g_scan.load()) return;
  if (memmem(p, malloc_usable_size(p), kSecret, sizeof kSecret - 1) != nullptr) ++g_found;
}

}  // namespace

void* operator new(size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void operator delete(void* p) noexcept {
  Scan(p);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  Scan(p);
  std::free(p);
}

namespace {

std::string Be32(uint32_t v) { return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)}; }
std::string Be16(uint16_t v) { return {char(v >> 8), char(v & 0xFF)}; }

// One data packet from NE `src`: frame `idx` of `num` of packet `no`.
std::string DataPacket(uint32_t src, uint16_t no, uint8_t idx, uint8_t num, const std::string& data) {
  const std::string frame = std::string{0, 0} + Be16(no) + std::string{char(idx), char(num)} +
                            Be16(uint16_t(data.size())) + Be16(0) + data;
  return Be32(0) + Be32(src) + Be16(0) + Be16(uint16_t(frame.size())) + std::string(4, '\0') + frame;
}

TEByteVec Vec(const std::string& s) { return TEByteVec(s.begin(), s.end()); }

// Runs `drop` with the scan on: the number of released blocks that still
// held the secret.
int HeldAfter(const std::function<void()>& drop) {
  g_found = 0;
  g_scan = true;
  drop();
  g_scan = false;
  return g_found.load();
}

class NoLink : public TEQxLinkIF {
 public:
  int WriteQxData(const KeyInfoForHandle&, const unsigned char*, size_t) override { return 0; }
  void SendReplyFrame(int, const TEQxPacketHead&, const TEQxFrameHead&, uint8_t) override {}
  void ResendPacket(int, uint32_t, uint16_t) override {}
  bool ResendFrame(int, uint32_t, uint16_t, uint8_t) override { return false; }
  void SendInvalidFrame(int, const TEQxPacket&) override {}
  void RemoveKeptPacket(int, uint32_t, uint16_t) override {}
  void MarkAllNmidApplied() override {}
  void RaiseNmidEvent() override {}
  bool IsStopping() const override { return false; }
  bool IsSmpProcess() const override { return false; }
};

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
  NoLink link;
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
