// Warnings about garbage from peers stay bounded: one line per interval with
// the count of the lines held back.
#include <gtest/gtest.h>
#include <nats/nats.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CmdMSG.h"
#include "PeerHarness.h"
#include "ZetoClock.h"
#include "ZetoHostLog.h"
#include "ZetoKeyStore.h"
#include "ZetoNatsIdentity.h"
#include "ZetoTransport.h"
#include "ZetoWarnLimit.h"

namespace {

std::mutex g_mutex;
std::vector<std::string> g_lines;
void Capture(int, const char*, const char* text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.emplace_back(text);
}
std::vector<std::string> Malformed() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<std::string> out;
  for (const auto& l : g_lines)
    if (l.find("malformed") != std::string::npos) out.push_back(l);
  return out;
}

TEST(WarnLimit, OneLinePerIntervalWithTheCountHeldBack) {
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  ZetoWarnLimit limit(std::chrono::seconds(10));
  uint64_t held = 99;
  EXPECT_TRUE(limit.Allow(held));
  EXPECT_EQ(0u, held);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(limit.Allow(held));
  clock.Advance(std::chrono::seconds(9));
  EXPECT_FALSE(limit.Allow(held));
  clock.Advance(std::chrono::seconds(1));
  EXPECT_TRUE(limit.Allow(held));
  EXPECT_EQ(6u, held);
  EXPECT_FALSE(limit.Allow(held));
  clock.Advance(std::chrono::seconds(30));
  EXPECT_TRUE(limit.Allow(held));
  EXPECT_EQ(1u, held);
  zeto::SetClock(nullptr);
}

TEST(WarnLimit, AFloodOfGarbageFromNatsLogsOneLine) {
  tolva_test::TempDir dir;
  peer_harness::Nats nats;
  ASSERT_TRUE(nats.Start(dir));
  std::atomic<int> received{0};
  ZetoTransport* t = ZetoTransport::Instance();
  ASSERT_EQ(0, t->Open(9101, 0, nats.url, false, [&](CmdMSG* m) {
    delete m;
    ++received;
  }));
  const std::string subject = "tolva.p.9101." + std::to_string(t->Handle());

  // The flooding peer is a server process: server identity, and a seal on
  // its sound message.
  ZetoKeyStore::Instance().SetPath(dir.File("keys/tolva.key"));
  natsConnection* peer = nullptr;
  natsOptions* opts = nullptr;
  ASSERT_EQ(NATS_OK, natsOptions_Create(&opts));
  ASSERT_EQ(0, ZetoNatsApplyIdentity(opts, ZetoNatsRole::Server));
  ASSERT_EQ(NATS_OK, ZetoNatsSetServers(opts, nats.url));
  ASSERT_EQ(NATS_OK, ZetoNatsConnect(&peer, opts));
  natsOptions_Destroy(opts);
  CmdMSG* marker = ZetoMakeCmdMsg("m", 1);
  // Garbage, then a sound message: once it is in, all the garbage was seen.
  auto flood = [&](int count) {
    int before = received;
    for (int i = 0; i < count; ++i) natsConnection_PublishString(peer, subject.c_str(), "not a message");
    const std::string signed_ = peer_harness::Sealed(
        std::string(reinterpret_cast<const char*>(marker->Bytes()), marker->WireLen()), subject, 9102, 1);
    natsConnection_Publish(peer, subject.c_str(), signed_.data(), static_cast<int>(signed_.size()));
    natsConnection_Flush(peer);
    for (int i = 0; i < 500 && received == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return received > before;
  };

  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  ZetoHostLogSetSink(Capture);
  ASSERT_TRUE(flood(2000));
  EXPECT_EQ(1u, Malformed().size());
  clock.Advance(std::chrono::seconds(11));
  ASSERT_TRUE(flood(1));
  ZetoHostLogSetSink(nullptr);
  zeto::SetClock(nullptr);

  std::vector<std::string> lines = Malformed();
  ASSERT_EQ(2u, lines.size());
  EXPECT_NE(std::string::npos, lines[1].find("(1999 more since the last report)")) << lines[1];
  delete marker;
  natsConnection_Destroy(peer);
  t->Close();
  ZetoKeyStore::Instance().SetPath("");
}

}  // namespace
