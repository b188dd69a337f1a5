// The transport of this process alone, against a private NATS server: sends
// from many threads race Close and a new Open, round after round; the loss
// of the server and its return are logged, a Close is not.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CmdMSG.h"
#include "TestSupport.h"
#include "ZetoErrorCode.h"
#include "ZetoHostLog.h"
#include "ZetoTransport.h"

namespace {

TEST(TransportClose, SendsRacingCloseNeverUseAFreedConnection) {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats(dir.Path());
  ASSERT_TRUE(nats.Start());
  ZetoTransport* t = ZetoTransport::Instance();
  std::atomic<long> ok{0}, refused{0}, onClosed{0};
  for (int round = 0; round < 30; ++round) {
    ASSERT_EQ(ZETO_SUCCESS, t->Open(9301, static_cast<uint16_t>(100 + round), nats.Url(), false,
                                    [](CmdMSG* m) { delete m; }));
    std::atomic<bool> go{false};
    std::vector<std::thread> senders;
    for (int i = 0; i < 8; ++i) {
      senders.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        for (int k = 0; k < 400; ++k) {
          CmdMSG* m = ZetoMakeCmdMsg("payload", 7);
          m->m_ulCmdCode = 0x7001;
          m->m_usDstProcId = 9302;  // nobody: every send publishes
          int rc = t->Send(m);
          (rc == ZETO_SUCCESS ? ok : refused)++;
          if (rc == ZETO_ERR_SEND) ++onClosed;  // published on a connection being closed
        }
      });
    }
    go.store(true);
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 10)));
    t->Close();
    for (auto& s : senders) s.join();
    EXPECT_FALSE(t->IsOpen());
  }
  EXPECT_EQ(30L * 8 * 400, ok.load() + refused.load());
  EXPECT_GT(refused.load(), 0) << "some sends came after Close";
  EXPECT_EQ(0, onClosed.load()) << "a send used the connection Close was tearing down";
}

std::mutex g_linesMutex;
std::vector<std::string> g_lines;
void Catch(int level, const char* component, const char* text) {
  std::lock_guard<std::mutex> l(g_linesMutex);
  g_lines.push_back(std::to_string(level) + " " + component + ": " + text);
}
size_t Lines(const std::string& part) {
  std::lock_guard<std::mutex> l(g_linesMutex);
  size_t n = 0;
  for (const std::string& line : g_lines) n += line.find(part) != std::string::npos ? 1 : 0;
  return n;
}

TEST(TransportClose, TheServersLossAndReturnAreLoggedAndACloseIsNot) {
  ZetoHostLogSetSink(&Catch);
  struct Back {
    ~Back() { ZetoHostLogSetSink(nullptr); }
  } back;
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats(dir.Path());
  ASSERT_TRUE(nats.Start());
  ZetoTransport* t = ZetoTransport::Instance();
  ASSERT_EQ(ZETO_SUCCESS, t->Open(9301, 200, nats.Url(), false, [](CmdMSG* m) { delete m; }));
  const std::string lost = "4 transport: connection to the NATS server lost, reconnecting";
  const std::string again = "3 transport: connection to the NATS server nats://127.0.0.1:";
  nats.Kill();
  EXPECT_TRUE(tolva_test::WaitFor([&] { return Lines(lost) == 1; }, 10000));
  ASSERT_TRUE(nats.Start());  // on the same port
  EXPECT_TRUE(tolva_test::WaitFor([&] { return Lines(again) == 1; }, 20000));
  t->Close();
  EXPECT_FALSE(t->IsOpen());
  EXPECT_EQ(1u, Lines(lost));
}

}  // namespace
