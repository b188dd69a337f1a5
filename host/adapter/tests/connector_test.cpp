// Connections to loopback TCP peers: cutting of split and merged reads, a
// broken stream resets only its own connection, a drop is reopened, a peer
// that stops reading neither blocks writers nor other connections and is
// dropped at the send deadline, and requests are answered through the maps
// or time out leaving them empty, their answers read by the waiting thread
// itself (a close ends its read as a close), the connection then held for
// the task's next request while nobody else needs it; a peer that cannot be
// reached is logged when it first fails and when the retries reach their
// longest interval; a connection found while it closes lives until its
// release.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BootTestSupport.h"
#include "TestSupport.h"
#include "ZetoClock.h"
#include "ZetoConnector.h"
#include "ZetoMessage.h"
#include "ZetoProcessLog.h"

namespace {

using namespace std::chrono_literals;

// A GNE stand-in: accepts connections one after another on a loopback port.
class Peer : public tolva_test::LoopbackPeer {
 public:
  void Write(const std::string& bytes) { ASSERT_TRUE(Send(bytes)); }
};

// Whether a waiting task reads the connection of the handle.
bool ReadByTask(int handle) {
  ZetoConnector* c = ZetoConnectorMgr::Instance()->Find(handle);
  const bool reading = c != nullptr && c->IsReadByTask();
  ZetoConnectorMgr::Instance()->Release(c);
  return reading;
}

// Messages are one length byte and that many bytes; a length byte of 0xFF
// is a broken stream.
class Handler : public ZetoConnectionHandler {
 public:
  int CheckMessageValid(int, const std::vector<unsigned char>& d) override {
    if (d.empty()) return 0;
    if (d[0] == 0xFF) return -3;
    return d.size() >= size_t(d[0]) + 1 ? d[0] + 1 : 0;
  }
  void HandleRecvData(ZetoConnector& c, const unsigned char* data, size_t len) override {
    std::string text(reinterpret_cast<const char*>(data) + 1, len - 1);
    if (!text.empty() && text[0] == 'R') {  // an answer: "R<serial>"
      TEMessageUnit u;
      u.m_ulSerial = std::stoul(text.substr(1));
      u.m_ulProtocolID = 77;
      DeliverResponse(u, nullptr, true);
    }
    std::lock_guard<std::mutex> l(m);
    got.push_back(std::to_string(c.GetTargetID()) + ":" + text);
    on[got.back()] = std::this_thread::get_id();
    cv.notify_all();
  }
  // The thread that handled a message ("target:text").
  std::thread::id HandledOn(const std::string& what) {
    std::lock_guard<std::mutex> l(m);
    auto it = on.find(what);
    return it == on.end() ? std::thread::id() : it->second;
  }
  void OnConnected(ZetoConnector& c) override { Event("up" + std::to_string(c.GetTargetID())); }
  void OnDisconnected(ZetoConnector& c) override { Event("down" + std::to_string(c.GetTargetID())); }
  void Event(const std::string& e) {
    std::lock_guard<std::mutex> l(m);
    events.push_back(e);
    cv.notify_all();
  }
  bool WaitFor(const std::vector<std::string>& list, const std::string& what) {
    std::unique_lock<std::mutex> l(m);
    return cv.wait_for(l, 5s, [&] {
      for (const auto& s : list)
        if (s == what) return true;
      return false;
    });
  }
  bool WaitMsg(const std::string& what) { return WaitFor(got, what); }
  bool WaitEvent(const std::string& what) { return WaitFor(events, what); }
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> got, events;
  std::map<std::string, std::thread::id> on;
};

std::string Msg(const std::string& s) { return std::string(1, char(s.size())) + s; }

class Connectors : public ::testing::Test {
 protected:
  void SetUp() override { ZetoConnectorMgr::Instance()->SetBackoff(20, 200); }
  void TearDown() override { ZetoConnectorMgr::Destroy(); }
  // Opens the connection of group 1, target 3 to the peer: its handle once
  // it is up.
  int OpenToPeer(tolva_test::LoopbackPeer& peer) {
    auto* mgr = ZetoConnectorMgr::Instance();
    mgr->Open(1, 3, "127.0.0.1", peer.Port(), 3, 0, &h);
    if (!peer.Accept() || !h.WaitEvent("up3")) return -1;
    ZetoConnector* c = mgr->Find(1, 3);
    const int handle = c->GetHandle();
    mgr->Release(c);
    return handle;
  }
  Handler h;
};

// The process log's lines, caught with their levels.
std::mutex g_logMutex;
std::vector<std::string> g_log;
void CatchLine(int level, const std::string& text, const char*, const char*, int) {
  std::lock_guard<std::mutex> l(g_logMutex);
  g_log.push_back(std::to_string(level) + " " + text);
}
bool EveryLevel(int) { return true; }
void NoStart(const char*, int) {}
void NoEnd() {}
const ZetoProcessLogHooks kCatch{&CatchLine, &EveryLevel, &NoStart, &NoEnd};
// The process log caught while one lives.
struct CaughtLog {
  CaughtLog() { ZetoProcessLogInstall(&kCatch); }
  ~CaughtLog() { ZetoProcessLogInstall(nullptr); }
};

std::vector<std::string> LinesWith(const std::string& part) {
  std::lock_guard<std::mutex> l(g_logMutex);
  std::vector<std::string> out;
  for (const std::string& line : g_log)
    if (line.find(part) != std::string::npos) out.push_back(line);
  return out;
}

TEST_F(Connectors, AnUnreachablePeerIsLoggedWhenItFailsAndWhenRetriesAreLongest) {
  CaughtLog caught;
  auto* mgr = ZetoConnectorMgr::Instance();
  mgr->SetBackoff(10, 40);
  const int port = tolva_test::FreePort();  // nothing listens there
  const std::string to = "connection of group 5 target 11 to 127.0.0.1:" + std::to_string(port);
  mgr->Open(5, 11, "127.0.0.1", port, 10, 0, &h);
  ASSERT_TRUE(tolva_test::WaitFor([&] { return LinesWith(to).size() >= 2; }, 5000, 10));
  // Retries every 40 ms from then on add nothing.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ((std::vector<std::string>{"1 " + to + " failed: Connection refused; retried in 10 ms",
                                      "1 " + to + " still fails: Connection refused; retried every 40 ms from now on"}),
            LinesWith(to));
  EXPECT_EQ(0, mgr->Close(5, 11));
}

TEST_F(Connectors, SplitAndMergedReads) {
  Peer p;
  auto* mgr = ZetoConnectorMgr::Instance();
  ASSERT_EQ(0, mgr->Open(1, 5, "127.0.0.1", p.Port(), 3, 2, &h));
  ASSERT_TRUE(p.Accept());
  ASSERT_TRUE(h.WaitEvent("up5"));
  p.Write(
      std::string("\x03"
                  "a",
                  2));
  std::this_thread::sleep_for(20ms);
  p.Write("bc");
  p.Write(Msg("de") + Msg("fgh") +
          std::string("\x02"
                      "x",
                      2));
  p.Write("y");
  ASSERT_TRUE(h.WaitMsg("5:xy"));
  EXPECT_EQ((std::vector<std::string>{"5:abc", "5:de", "5:fgh", "5:xy"}), h.got);

  ZetoConnector* c = mgr->Find(1, 0xFFFFFFFF);
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(5u, c->GetTargetID());
  EXPECT_TRUE(c->IsControlParaTrue(2));
  EXPECT_FALSE(c->IsControlParaTrue(4));
  EXPECT_EQ(c, mgr->Find(c->GetHandle()));
  mgr->Release(c);
  mgr->Release(c);
  EXPECT_EQ(nullptr, mgr->Find(2, 5));
  EXPECT_EQ(4, mgr->ReaderThreadCount());
}

TEST_F(Connectors, BrokenStreamResetsOnlyItsConnection) {
  Peer p1, p2;
  auto* mgr = ZetoConnectorMgr::Instance();
  mgr->Open(1, 1, "127.0.0.1", p1.Port(), 3, 0, &h);
  mgr->Open(1, 2, "127.0.0.1", p2.Port(), 3, 0, &h);
  ASSERT_TRUE(p1.Accept());
  ASSERT_TRUE(p2.Accept());
  ASSERT_TRUE(h.WaitEvent("up1"));
  ASSERT_TRUE(h.WaitEvent("up2"));
  p1.Write("\xFF\x01\x02");
  ASSERT_TRUE(h.WaitEvent("down1"));
  EXPECT_TRUE(p1.SeesClose());
  p2.Write(Msg("still"));
  ASSERT_TRUE(h.WaitMsg("2:still"));
  // Reopened after the back-off.
  ASSERT_TRUE(p1.Accept());
  p1.Write(Msg("again"));
  ASSERT_TRUE(h.WaitMsg("1:again"));
  for (const auto& e : h.events) EXPECT_NE("down2", e);
}

TEST_F(Connectors, DropIsReopenedAndCloseIsFinal) {
  Peer p;
  auto* mgr = ZetoConnectorMgr::Instance();
  mgr->Open(4, 9, "127.0.0.1", p.Port(), 10, 0, &h);
  ASSERT_TRUE(p.Accept());
  ASSERT_TRUE(h.WaitEvent("up9"));
  p.Hangup();
  ASSERT_TRUE(h.WaitEvent("down9"));
  ASSERT_TRUE(p.Accept());
  p.Write(Msg("back"));
  ASSERT_TRUE(h.WaitMsg("9:back"));

  ZetoConnector* c = mgr->Find(4, 9);
  ASSERT_NE(nullptr, c);
  const int handle = c->GetHandle();
  mgr->Release(c);
  const unsigned char out[] = {2, 'h', 'i'};
  EXPECT_EQ(0, mgr->Send(handle, out, 3));
  EXPECT_EQ(std::string("\x02hi"), p.Read(3));
  EXPECT_EQ(0, mgr->Close(4, 9));
  EXPECT_TRUE(p.SeesClose());
  EXPECT_EQ(ZETO_ADAPTER_NO_CONNECTION, mgr->Send(handle, out, 3));
  EXPECT_EQ(ZETO_ADAPTER_NO_CONNECTION, mgr->Close(4, 9));
  EXPECT_EQ(ZETO_ADAPTER_BAD_ARGUMENT, mgr->Open(4, 9, "", 1, 0, 0, &h));
}

// A connection found and not yet released outlives its close: the finder
// still reads it, and its last release lets it go.
TEST_F(Connectors, AFoundConnectionLivesUntilItsReleaseThoughClosed) {
  auto* mgr = ZetoConnectorMgr::Instance();
  for (int held = 1; held <= 2; ++held) {
    SCOPED_TRACE(held);
    const unsigned long target = 40 + held;
    ASSERT_EQ(0, mgr->Open(5, target, "127.0.0.1", 9, 10, 4, &h));
    std::vector<ZetoConnector*> found;
    for (int i = 0; i < held; ++i) found.push_back(mgr->Find(5, target));
    ASSERT_NE(nullptr, found[0]);
    EXPECT_EQ(0, mgr->Close(5, target));
    EXPECT_EQ(nullptr, mgr->FindExact(5, target));
    for (ZetoConnector* c : found) {
      EXPECT_EQ(5u, c->GetGroupID());
      EXPECT_EQ(target, c->GetTargetID());
      EXPECT_EQ(10, c->GetCommuProtType());
      EXPECT_TRUE(c->IsControlParaTrue(4));
      EXPECT_EQ("127.0.0.1", c->GetAddress());
      mgr->Release(c);
    }
  }
}

// Holds the reader thread in the handling of a "hold" message until let go.
class HoldingHandler : public Handler {
 public:
  void HandleRecvData(ZetoConnector& c, const unsigned char* data, size_t len) override {
    if (std::string(reinterpret_cast<const char*>(data) + 1, len - 1) == "hold") {
      std::unique_lock<std::mutex> l(hold);
      held = true;
      holdCv.notify_all();
      holdCv.wait_for(l, 5s, [this] { return letGo; });
    }
    Handler::HandleRecvData(c, data, len);
  }
  std::mutex hold;
  std::condition_variable holdCv;
  bool held = false, letGo = false;
};

// A connection found by its handle after its close began, before it was
// dropped (its received data still being handled), lives until its release.
TEST_F(Connectors, AConnectionFoundByHandleWhileItClosesLivesUntilItsRelease) {
  auto* mgr = ZetoConnectorMgr::Instance();
  Peer p;
  HoldingHandler holding;
  mgr->Open(1, 3, "127.0.0.1", p.Port(), 3, 0, &holding);
  ASSERT_TRUE(p.Accept());
  ASSERT_TRUE(holding.WaitEvent("up3"));
  ZetoConnector* first = mgr->Find(1, 3);
  ASSERT_NE(nullptr, first);
  const int handle = first->GetHandle();
  mgr->Release(first);
  p.Write(Msg("hold"));
  {
    std::unique_lock<std::mutex> l(holding.hold);
    ASSERT_TRUE(holding.holdCv.wait_for(l, 5s, [&] { return holding.held; }));
  }
  // The close forgets (1, 3) at once; its drop waits for the handler.
  std::thread closer([&] { EXPECT_EQ(0, mgr->Close(1, 3)); });
  bool forgotten = false;
  for (int i = 0; i < 5000 && !forgotten; ++i) {
    ZetoConnector* c = mgr->FindExact(1, 3);
    forgotten = c == nullptr;
    mgr->Release(c);
    if (!forgotten) std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(forgotten);
  ZetoConnector* found = mgr->Find(handle);
  {
    std::lock_guard<std::mutex> l(holding.hold);
    holding.letGo = true;
  }
  holding.holdCv.notify_all();
  closer.join();
  EXPECT_TRUE(holding.WaitEvent("down3"));
  EXPECT_EQ(nullptr, mgr->Find(handle));
  ASSERT_NE(nullptr, found);
  EXPECT_EQ(1u, found->GetGroupID());
  EXPECT_EQ(3u, found->GetTargetID());
  EXPECT_EQ(3, found->GetCommuProtType());
  EXPECT_EQ("127.0.0.1", found->GetAddress());
  EXPECT_FALSE(found->IsConnected());
  mgr->Release(found);
}

// A handler slow to take a close: its report waits (at most a second) for a
// reconnection, which must not come before the report has returned.
class SlowCloseHandler : public Handler {
 public:
  void OnDisconnected(ZetoConnector& c) override {
    const std::string up = "up" + std::to_string(c.GetTargetID());
    std::unique_lock<std::mutex> l(m);
    cv.wait_for(l, 1s, [&] { return std::count(events.begin(), events.end(), up) >= 2; });
    events.push_back("down" + std::to_string(c.GetTargetID()));
    cv.notify_all();
  }
};

TEST_F(Connectors, ADroppedConnectionIsDialledAgainOnlyOnceItsCloseIsReported) {
  Peer p;
  SlowCloseHandler slow;
  auto* mgr = ZetoConnectorMgr::Instance();
  mgr->Open(4, 9, "127.0.0.1", p.Port(), 10, 0, &slow);
  ASSERT_TRUE(p.Accept());
  ASSERT_TRUE(slow.WaitEvent("up9"));
  p.Hangup();
  ASSERT_TRUE(p.Accept());
  {
    std::unique_lock<std::mutex> l(slow.m);
    ASSERT_TRUE(slow.cv.wait_for(l, 5s, [&] { return slow.events.size() >= 3; }));
    // The handler of the new connection works on what the old one's close
    // has already cleared away, never the other way round.
    EXPECT_EQ((std::vector<std::string>{"up9", "down9", "up9"}), slow.events);
  }
  EXPECT_EQ(0, mgr->Close(4, 9));
}

// A peer that reads nothing: writes to it return at once, what its socket
// does not take waits in a bounded queue, other connections carry on, and
// at the send deadline (host clock) it is dropped and reported.
TEST_F(Connectors, StalledPeerIsQueuedThenDroppedAtTheDeadline) {
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  Peer stalled, healthy;
  auto* mgr = ZetoConnectorMgr::Instance();
  mgr->SetSendLimits(5000, 1u << 20);
  mgr->Open(1, 1, "127.0.0.1", stalled.Port(), 10, 0, &h);
  ASSERT_TRUE(stalled.Accept());
  ASSERT_TRUE(h.WaitEvent("up1"));
  mgr->Open(1, 2, "127.0.0.1", healthy.Port(), 10, 0, &h);
  ASSERT_TRUE(healthy.Accept());
  ASSERT_TRUE(h.WaitEvent("up2"));
  auto handleOf = [&](unsigned long target) {
    ZetoConnector* c = mgr->FindExact(1, target);
    const int handle = c == nullptr ? -1 : c->GetHandle();
    mgr->Release(c);
    return handle;
  };
  const int hs = handleOf(1), hh = handleOf(2);
  ASSERT_GE(hs, 0);
  ASSERT_GE(hh, 0);

  // Until the socket is full every write is taken; then bytes queue up to
  // the limit and a write that does not fit is refused whole.
  const std::vector<unsigned char> chunk(64u << 10, 'x');
  int rc = 0;
  for (int i = 0; i < 2000 && rc == 0; ++i) rc = mgr->Send(hs, chunk.data(), chunk.size());
  EXPECT_EQ(ZETO_ADAPTER_SEND_QUEUE_FULL, rc);
  const size_t queued = mgr->QueuedBytes(hs);
  EXPECT_GT(queued, 0u);
  EXPECT_LE(queued, size_t(1u << 20));
  EXPECT_EQ(ZETO_ADAPTER_SEND_QUEUE_FULL, mgr->Send(hs, chunk.data(), chunk.size()));
  EXPECT_EQ(queued, mgr->QueuedBytes(hs));

  // The other connection writes and reads as before.
  const std::string ok = Msg("ok");
  EXPECT_EQ(0, mgr->Send(hh, reinterpret_cast<const unsigned char*>(ok.data()), ok.size()));
  EXPECT_EQ(ok, healthy.Read(ok.size()));
  healthy.Write(Msg("ping"));
  EXPECT_TRUE(h.WaitMsg("2:ping"));

  // Dropped once the deadline has passed, not before.
  clock.Advance(4999ms);
  std::this_thread::sleep_for(200ms);
  {
    std::lock_guard<std::mutex> l(h.m);
    EXPECT_EQ(0, std::count(h.events.begin(), h.events.end(), "down1"));
  }
  clock.Advance(1ms);
  EXPECT_TRUE(h.WaitEvent("down1"));
  EXPECT_EQ(0u, mgr->QueuedBytes(hs));
  EXPECT_EQ(ZETO_ADAPTER_NO_CONNECTION, mgr->Send(hs, chunk.data(), 1));
  {
    std::lock_guard<std::mutex> l(h.m);
    EXPECT_EQ(0, std::count(h.events.begin(), h.events.end(), "down2"));
  }
  ZetoConnectorMgr::Destroy();
  zeto::SetClock(nullptr);
}

// The protocol of the requests below (Handler hands their answers over).
class Proto : public ZetoProtocolAdapter {
 public:
  Proto() : ZetoProtocolAdapter(77) {}
};

// A request that sends one sink, carrying its serial, on the connection.
class Request : public TaskAsn1Message {
 public:
  Request(Proto* p, int handle, int timeout) : TaskAsn1Message(p, TEMessage::REQUEST, timeout), m_handle(handle) {}
  int HandleMessage() override {
    TEMessageUnit sink;
    sink.m_ulSerial = GetMessageSerial();
    sink.m_ulProtocolID = 77;
    RegisterSinkMessage(GetUnit(), sink);
    const std::string m = Msg("Q" + std::to_string(GetMessageSerial()));
    return ZetoConnectorMgr::Instance()->Send(m_handle, reinterpret_cast<const unsigned char*>(m.data()), m.size());
  }
  int m_handle;
};

class Counting : public TEMessageAdapter {
 public:
  int HandleResponse(TEMessage*, TEMessage*, void*, bool last) override {
    TEMsgMapGuard again;  // re-entered on the receiving thread
    calls += last ? 1 : 0;
    return 0;
  }
  std::atomic<int> calls{0};
};

TEST_F(Connectors, RequestsAnsweredOrTimedOut) {
  Peer p;
  const int handle = OpenToPeer(p);
  ASSERT_GE(handle, 0);
  Proto proto;
  Counting adapter;
  auto* maps = TEAdapterManager::Instance();

  // Answered.
  Request answered(&proto, handle, 60);
  std::thread peer([&] {
    const std::string q = p.Read(3);  // length byte, 'Q', serial 1
    p.Write(Msg("R" + q.substr(2)));
  });
  EXPECT_EQ(0, answered.SyncHandleMessage(&adapter));
  peer.join();
  EXPECT_EQ(1, adapter.calls.load());
  EXPECT_EQ(0u, maps->UnitMapSize());
  EXPECT_EQ(0u, maps->InfoMapSize());

  // Unanswered: cancelled when its time-out passes on the host clock.
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  Request silent(&proto, handle, 60);
  int result = 0;
  std::thread task([&] { result = silent.SyncHandleMessage(&adapter); });
  EXPECT_EQ("Q2", p.Read(3).substr(1));
  EXPECT_EQ(1u, maps->InfoMapSize());
  clock.Advance(59s);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(1u, maps->UnitMapSize());
  clock.Advance(2s);
  task.join();
  zeto::SetClock(nullptr);
  EXPECT_EQ(ZETO_ADAPTER_TIMEOUT, result);
  EXPECT_EQ(0u, maps->UnitMapSize());
  EXPECT_EQ(0u, maps->InfoMapSize());
  // A late answer finds nothing and is dropped.
  p.Write(Msg("R2"));
  ASSERT_TRUE(h.WaitMsg("3:R2"));
  EXPECT_EQ(1, adapter.calls.load());

  // No connection: the send error comes back at once.
  Request lost(&proto, 99999, 60);
  EXPECT_EQ(ZETO_ADAPTER_NO_CONNECTION, lost.SyncHandleMessage(&adapter));
  EXPECT_EQ(0u, maps->InfoMapSize());
}

// A synchronous request reads its own connection while it waits: its answer
// and what comes before it are handled on the requesting thread; an answer
// that comes on another connection (a reader thread's) ends the wait too;
// afterwards, and when the connection drops during the wait, the reader
// threads serve the connection again.
TEST_F(Connectors, ARequestReadsItsConnectionWhileItWaitsAndHandsItBack) {
  Peer a, b;
  auto* mgr = ZetoConnectorMgr::Instance();
  mgr->Open(1, 3, "127.0.0.1", a.Port(), 3, 0, &h);
  mgr->Open(1, 4, "127.0.0.1", b.Port(), 3, 0, &h);
  ASSERT_TRUE(a.Accept());
  ASSERT_TRUE(b.Accept());
  ASSERT_TRUE(h.WaitEvent("up3"));
  ASSERT_TRUE(h.WaitEvent("up4"));
  auto handleOf = [&](unsigned long target) {
    ZetoConnector* c = mgr->Find(1, target);
    const int handle = c->GetHandle();
    mgr->Release(c);
    return handle;
  };
  const int handle = handleOf(3);
  Proto proto;
  Counting adapter;
  const std::thread::id self = std::this_thread::get_id();

  // A report first, then the answer, both on the request's connection. The
  // peer answers a while after the request, once the waiter reads: bytes
  // that come before it does are a reader thread's as ever.
  Request first(&proto, handle, 60);
  std::thread peer([&] {
    const std::string q = a.Read(3);
    EXPECT_TRUE(tolva_test::WaitFor([&] { return ReadByTask(handle); }, 5000, 1));
    a.Write(Msg("X1") + Msg("R" + q.substr(2)));
  });
  EXPECT_EQ(0, first.SyncHandleMessage(&adapter));
  peer.join();
  EXPECT_EQ(1, adapter.calls.load());
  EXPECT_EQ(self, h.HandledOn("3:X1"));
  EXPECT_EQ(self, h.HandledOn("3:R" + std::to_string(first.GetMessageSerial())));
  // Handed back: a later report is a reader thread's.
  a.Write(Msg("X2"));
  ASSERT_TRUE(h.WaitMsg("3:X2"));
  EXPECT_NE(self, h.HandledOn("3:X2"));

  // The answer comes on the other connection.
  Request elsewhere(&proto, handle, 60);
  peer = std::thread([&] {
    const std::string q = a.Read(3);
    b.Write(Msg("R" + q.substr(2)));
  });
  EXPECT_EQ(0, elsewhere.SyncHandleMessage(&adapter));
  peer.join();
  EXPECT_EQ(2, adapter.calls.load());
  EXPECT_NE(self, h.HandledOn("4:R" + std::to_string(elsewhere.GetMessageSerial())));

  // The connection drops while the request waits: it times out as before,
  // and the connection, dialled again, is served by the reader threads.
  Request dropped(&proto, handle, 2);
  peer = std::thread([&] {
    a.Read(3);
    a.Hangup();
  });
  EXPECT_EQ(ZETO_ADAPTER_TIMEOUT, dropped.SyncHandleMessage(&adapter));
  peer.join();
  ASSERT_TRUE(h.WaitEvent("down3"));
  ASSERT_TRUE(a.Accept());
  a.Write(Msg("X3"));
  ASSERT_TRUE(h.WaitMsg("3:X3"));
  EXPECT_NE(self, h.HandledOn("3:X3"));
  Request again(&proto, handleOf(3), 60);
  peer = std::thread([&] {
    const std::string q = a.Read(3);
    a.Write(Msg("R" + q.substr(2)));
  });
  EXPECT_EQ(0, again.SyncHandleMessage(&adapter));
  peer.join();
  EXPECT_EQ(3, adapter.calls.load());

  // The connections end while a request reads its own: it leaves them
  // before they are gone and times out as before.
  const int reread = handleOf(3);
  Request unanswered(&proto, reread, 2);
  int result = 0;
  std::thread task([&] { result = unanswered.SyncHandleMessage(&adapter); });
  a.Read(3);
  EXPECT_TRUE(tolva_test::WaitFor([&] { return ReadByTask(reread); }, 5000, 1));
  ZetoConnectorMgr::Destroy();
  task.join();
  EXPECT_EQ(ZETO_ADAPTER_TIMEOUT, result);
}

// A connection its task has read is held for that task's next request, the
// reader threads left out, until the arming delay has passed; another
// thread's bytes, and a task that could not read it because this one did,
// hand it back to the reader threads at once.
TEST_F(Connectors, AConnectionIsHeldForItsTasksNextRequestOnlyWhileNobodyElseNeedsIt) {
  Peer a;
  auto* mgr = ZetoConnectorMgr::Instance();
  const int handle = OpenToPeer(a);
  ASSERT_GE(handle, 0);
  ZetoConnector* c = mgr->Find(handle);
  Proto proto;
  Counting adapter;
  const std::thread::id self = std::this_thread::get_id();
  auto readMsg = [&] {
    const std::string n = a.Read(1);
    return n.empty() ? n : a.Read(size_t(uint8_t(n[0])));
  };
  auto ask = [&] {
    Request r(&proto, handle, 60);
    std::thread peer([&] { a.Write(Msg("R" + readMsg().substr(1))); });
    EXPECT_EQ(0, r.SyncHandleMessage(&adapter));
    peer.join();
  };

  // Held after the answer, handed back by itself: a later report is a
  // reader thread's.
  ask();
  EXPECT_TRUE(c->IsHeldForItsTask());
  EXPECT_TRUE(tolva_test::WaitFor([&] { return !c->IsHeldForItsTask(); }, 5000, 1));
  a.Write(Msg("X1"));
  ASSERT_TRUE(h.WaitMsg("3:X1"));
  EXPECT_NE(self, h.HandledOn("3:X1"));

  // Another thread's bytes.
  ask();
  EXPECT_TRUE(c->IsHeldForItsTask());
  std::thread([&] {
    const std::string m = Msg("async");
    EXPECT_EQ(0, mgr->Send(handle, reinterpret_cast<const unsigned char*>(m.data()), m.size()));
  }).join();
  EXPECT_FALSE(c->IsHeldForItsTask());
  EXPECT_EQ("async", readMsg());

  // Another task's request, refused the connection while this one reads it
  // (its answer comes first, read here): not held afterwards.
  {
    Request mine(&proto, handle, 60), theirs(&proto, handle, 60);
    int theirsResult = -1;
    std::thread peer([&] {
      const std::string q = readMsg();
      std::thread other([&] { theirsResult = theirs.SyncHandleMessage(&adapter); });
      const std::string q2 = readMsg();
      a.Write(Msg("R" + q2.substr(1)));
      other.join();
      a.Write(Msg("R" + q.substr(1)));
    });
    EXPECT_EQ(0, mine.SyncHandleMessage(&adapter));
    peer.join();
    EXPECT_EQ(0, theirsResult);
  }
  EXPECT_FALSE(c->IsHeldForItsTask());
  EXPECT_EQ(4, adapter.calls.load());
  mgr->Release(c);
}

// A task waits for its answer reading its connection; closing the
// connection ends that read as the close it is, not as the peer's end,
// and the task goes on waiting as usual.
TEST_F(Connectors, ClosingAConnectionATaskReadsEndsTheReadAsTheClose) {
  CaughtLog caught;
  Peer a;
  auto* mgr = ZetoConnectorMgr::Instance();
  const int handle = OpenToPeer(a);
  ASSERT_GE(handle, 0);
  Proto proto;
  Counting adapter;
  Request unanswered(&proto, handle, 2);
  int result = 0;
  std::thread task([&] { result = unanswered.SyncHandleMessage(&adapter); });
  EXPECT_EQ("Q", a.Read(2).substr(1));
  EXPECT_TRUE(tolva_test::WaitFor([&] { return ReadByTask(handle); }, 5000, 1));
  EXPECT_EQ(0, mgr->Close(1, 3));
  EXPECT_TRUE(tolva_test::WaitFor([&] { return !ReadByTask(handle); }, 5000, 1));
  task.join();
  EXPECT_EQ(ZETO_ADAPTER_TIMEOUT, result);
  ASSERT_TRUE(h.WaitEvent("down3"));
  EXPECT_TRUE(LinesWith("dropped the connection").empty());
  EXPECT_EQ(1u, LinesWith("closed (handle " + std::to_string(handle) + ")").size());
}

}  // namespace
