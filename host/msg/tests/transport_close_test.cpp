// The transport of this process alone, against a private NATS server: sends
// from many threads race Close and a new Open, round after round; the loss
// of the server and its return are logged, a Close is not; on a cluster,
// the loss of the node the process is on moves it to another node.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CmdMSG.h"
#include "NatsCluster.h"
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
  const std::string again = "3 transport: connection to the NATS server tls://127.0.0.1:";
  nats.Kill();
  EXPECT_TRUE(tolva_test::WaitFor([&] { return Lines(lost) == 1; }, 10000));
  ASSERT_TRUE(nats.Start());  // on the same port
  EXPECT_TRUE(tolva_test::WaitFor([&] { return Lines(again) == 1; }, 20000));
  t->Close();
  EXPECT_FALSE(t->IsOpen());
  EXPECT_EQ(1u, Lines(lost));
}

TEST(TransportClose, OnAClusterTheLossOfItsNodeMovesItToAnotherNode) {
  ZetoHostLogSetSink(&Catch);
  struct Back {
    ~Back() { ZetoHostLogSetSink(nullptr); }
  } back;
  {
    std::lock_guard<std::mutex> l(g_linesMutex);
    g_lines.clear();
  }
  tolva_test::TempDir dir;
  tolva_test::NatsCluster cluster(dir.Path());
  ASSERT_TRUE(cluster.Start());
  ZetoTransport* t = ZetoTransport::Instance();
  // A node of the list that does not answer is passed over.
  const std::string urls = "tls://127.0.0.1:" + std::to_string(tolva_test::FreePort()) + "," + cluster.Urls();
  ASSERT_EQ(ZETO_SUCCESS, t->Open(9302, 201, urls, false, [](CmdMSG* m) { delete m; }));
  const int node = cluster.BusiestNode("tolva-9302");
  ASSERT_GE(node, 0);
  cluster.KillNode(node);
  const std::string moved = "3 transport: connection to the NATS server tls://127.0.0.1:";
  EXPECT_TRUE(tolva_test::WaitFor([&] { return Lines(", on another node than " + cluster.Url(node)) == 1; }, 10000));
  EXPECT_EQ(1u, Lines("4 transport: connection to the NATS server lost, reconnecting (it was on " +
                      cluster.Url(node) + ")"));
  EXPECT_EQ(1u, Lines(moved));
  // The servers list it on the node it moved to.
  const int now = cluster.BusiestNode("tolva-9302");
  EXPECT_GE(now, 0);
  EXPECT_NE(node, now);
  t->Close();
  EXPECT_EQ(1u, Lines("connection to the NATS server lost"));
}

}  // namespace
