// Reliable events against a real nats-server with JetStream that each test
// starts on a free port with its own store.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "ReliableEventExecutor.h"
#include "ReliableEventHandler.h"
#include "ReliableEventParam.h"
#include "NatsCluster.h"
#include "ReliableEventProxy.h"
#include "SysConfReader.h"
#include "TEEventHandler.h"
#include "TEEventParam.h"
#include "TestSupport.h"
#include "ZetoNatsIdentity.h"
#include "ZetoProcess.h"
#include "evttest.h"

using namespace std::chrono_literals;
using tolva_test::ChildProcess;
using tolva_test::TempDir;
using VUDO_util::ReliableEventProxy;

namespace {

using tolva_test::NatsServer;

// One delivery as the receiving peer logged it, in the field order of its output line. A
// redelivery keeps the serial and raises the delivery number, so "7 1 x fail" followed by "7 2 x
// ok" is one event handled at the second try.
struct Line {
  uint64_t serial;
  uint64_t delivery;
  std::string body;
  bool ok;
};

// Parses the whole file anew on each call, because the peer keeps appending while a test polls. A
// file that does not exist yet gives an empty vector, so callers can poll from the start.
std::vector<Line> ReadLines(const std::string& path) {
  std::vector<Line> lines;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream is(text);
    Line l;
    std::string status;
    // Fields are split at white space, so a body must be a single non-empty word. A line with
    // fewer than four fields is skipped, not reported.
    if (is >> l.serial >> l.delivery >> l.body >> status) {
      l.ok = status == "ok";
      lines.push_back(l);
    }
  }
  return lines;
}

// Bodies handled successfully, in order of handling.
std::vector<std::string> OkBodies(const std::string& path) {
  std::vector<std::string> bodies;
  for (const Line& l : ReadLines(path))
    if (l.ok) bodies.push_back(l.body);
  return bodies;
}

// Polls from the calling thread every 20 ms. The predicate runs before the deadline is looked at,
// so it is tried at least once even with a limit of zero. The result must be checked by the
// caller: false means only that the time ran out.
template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = 20000ms) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Numbers from 0 just as event_peer builds its bodies, so Bodies("ne-", 3) is ne-0, ne-1, ne-2 and
// can be compared directly with what a receiver logged.
std::vector<std::string> Bodies(const std::string& prefix, int count) {
  std::vector<std::string> v;
  for (int i = 0; i < count; ++i) v.push_back(prefix + std::to_string(i));
  return v;
}

// Runs `fn` with a JetStream context on the server(s) `urls`, connected as
// a server process; false when there was none.
bool WithJetStream(const std::string& urls, const std::function<void(jsCtx*)>& fn) {
  // All three start as null because the chain below stops at its first failure and the cleanup
  // runs regardless. The destroy calls of the NATS C library accept null.
  natsOptions* opts = nullptr;
  natsConnection* nc = nullptr;
  jsCtx* js = nullptr;
  const bool ok = natsOptions_Create(&opts) == NATS_OK && ZetoNatsSetServers(opts, urls) == NATS_OK &&
                  ZetoNatsApplyIdentity(opts, ZetoNatsRole::Server) == 0 && ZetoNatsConnect(&nc, opts) == NATS_OK &&
                  natsConnection_JetStream(&js, nc, nullptr) == NATS_OK;
  // Runs `fn` before returning, and the context is destroyed right after, so `fn` must not keep
  // the pointer. A failure inside `fn` does not show in the return value, which tells only whether
  // the context could be made.
  if (ok) fn(js);
  // Released in the reverse order of creation, as the context belongs to the connection.
  jsCtx_Destroy(js);
  natsConnection_Destroy(nc);
  natsOptions_Destroy(opts);
  return ok;
}

// Gives each test its own server, store, deployment file and queue directory. Peer processes get
// the same deployment file through their environment, so a peer started later finds the queue
// directory an earlier one used. The test process does not load that file here: a test that uses
// the proxy itself has to do so.
class ReliableEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_nats = std::make_unique<NatsServer>(m_dir.Path(), /*jetStream=*/true);
    ASSERT_TRUE(m_nats->Start()) << tolva_test::ReadFile(m_dir.File("nats.log"));
    m_conf = m_dir.File("deploy.json");
    tolva_test::WriteFile(m_conf, "{\"nats\": {\"url\": \"" + m_nats->Url() + "\"}, \"events\": {\"queueDir\": \"" +
                                      m_dir.File("queue") + "\"}}");
  }

  // The proxy is one object for the whole process, so whatever a test leaves running would carry
  // over into the next one. This also runs after a failed ASSERT, and while the server object
  // still exists.
  void TearDown() override { ReliableEventProxy::Instance()->stop(); }

  std::vector<std::string> Env() const { return {"APP_CONF_FILE=" + m_conf, "TOLVA_HOST_LOG_LEVEL=3"}; }

  // A receiving process; returns once it has subscribed.
  void StartReceiver(ChildProcess& proc, const std::string& out, int failDeliveries = 0, int ackWait = 60,
                     const std::string& procId = "4001", const std::string& handle = "1") {
    // A marker left by an earlier run with the same output file would end the wait below before
    // the new process has subscribed. The output file itself stays, so deliveries of successive
    // runs add up in it.
    std::remove((out + ".ready").c_str());
    ASSERT_TRUE(proc.Start({tolva_test::BinaryPath("event_peer"), "recv", "InventoryDB", procId, handle, "0x21700f", out,
                            std::to_string(failDeliveries), std::to_string(ackWait)},
                           Env(), m_dir.File("peer.log")));
    // The second condition ends the wait at once when the peer exits early, for example with code
    // 3 after a failed init. The check that follows then tells the two outcomes apart and shows
    // the peer's log.
    ASSERT_TRUE(WaitFor([&] { return tolva_test::FileExists(out + ".ready") || !proc.Running(); }));
    ASSERT_TRUE(proc.Running()) << tolva_test::ReadFile(m_dir.File("peer.log"));
  }

  // Sends from a process of its own and returns after it has ended. Exit code 0 means that each
  // Send returned 0, so this helper fails if even one event was merely queued. The identity is
  // fixed at 3023 with handle 1, so two calls must not overlap.
  void Send(int count, const std::string& prefix) {
    ChildProcess sender;
    ASSERT_TRUE(sender.Start({tolva_test::BinaryPath("event_peer"), "send", "InventoryDB", "3023", "1", "0x21700f",
                              std::to_string(count), prefix, ""},
                             Env(), m_dir.File("peer.log")));
    ASSERT_EQ(sender.Wait(30000), 0) << tolva_test::ReadFile(m_dir.File("peer.log"));
  }

  // The consumers of the event stream of InventoryDB, sorted.
  std::vector<std::string> ConsumerNames() const {
    // Stays empty when the server or the stream cannot be reached, which makes a comparison with
    // expected names fail instead of passing unnoticed.
    std::vector<std::string> names;
    WithJetStream(m_nats->Url(), [&](jsCtx* js) {
      jsConsumerNamesList* list = nullptr;
      if (js_ConsumerNames(&list, js, "TOLVA_EVENTS_InventoryDB", nullptr, nullptr) != NATS_OK) return;
      for (int i = 0; i < list->Count; ++i) names.emplace_back(list->List[i]);
      jsConsumerNamesList_Destroy(list);
    });
    std::sort(names.begin(), names.end());
    return names;
  }

  // SIGTERM only sets a flag that the peer polls every 50 ms. It then unsubscribes its handler,
  // stops the proxy and exits with 0. Once this returns, the peer appends nothing more to its
  // output file.
  void StopReceiver(ChildProcess& proc) {
    proc.Signal(SIGTERM);
    ASSERT_EQ(proc.Wait(20000), 0) << tolva_test::ReadFile(m_dir.File("peer.log"));
  }

  // Members are destroyed in reverse order, so the server object goes before the directory that
  // holds its store and log.
  TempDir m_dir;
  std::unique_ptr<NatsServer> m_nats;
  std::string m_conf;
};

TEST_F(ReliableEventsTest, EventFromOneProcessReachesAnother) {
  std::string out = m_dir.File("b.txt");
  ChildProcess b;
  // Subscribed before the first send on purpose: a new consumer sees only what is sent after it
  // was made, so events sent earlier would not arrive.
  StartReceiver(b, out);
  Send(5, "ne-");
  ASSERT_TRUE(WaitFor([&] { return OkBodies(out).size() >= 5; })) << tolva_test::ReadFile(out);
  EXPECT_EQ(OkBodies(out), Bodies("ne-", 5));
  // Each event once: distinct serials.
  std::set<uint64_t> serials;
  // Takes in failed deliveries too. A repeated delivery would add no new serial, so five serials
  // show that the five bodies came from five separate events.
  for (const Line& l : ReadLines(out)) serials.insert(l.serial);
  EXPECT_EQ(serials.size(), 5u);
  StopReceiver(b);
}

TEST_F(ReliableEventsTest, EventsSentWhileReceiverIsDownArriveAfterItsRestart) {
  std::string out = m_dir.File("b.txt");
  {
    // The block ends the first process completely before the next events are sent, so those can
    // only reach its successor through the server's store.
    ChildProcess b;
    StartReceiver(b, out);
    Send(2, "before-");
    ASSERT_TRUE(WaitFor([&] { return OkBodies(out).size() >= 2; }));
    StopReceiver(b);
  }
  Send(3, "while-down-");
  // Nothing reached the stopped process.
  EXPECT_EQ(OkBodies(out).size(), 2u);
  // Restarted, the process takes another handle (handles are given out at
  // each start): it is still the same consumer.
  ChildProcess b;
  // Same process number 4001, new handle 7. The same output file is used, so the count of 5 below
  // is the 2 events from before plus the 3 sent while nobody received.
  StartReceiver(b, out, 0, 60, "4001", "7");
  ASSERT_TRUE(WaitFor([&] { return OkBodies(out).size() >= 5; })) << tolva_test::ReadFile(out);
  std::vector<std::string> expected = Bodies("before-", 2);
  for (const std::string& s : Bodies("while-down-", 3)) expected.push_back(s);
  EXPECT_EQ(OkBodies(out), expected);

  // Another process identity is a consumer of its own: it gets only what is
  // sent after it subscribed, not the backlog of the first.
  std::string other = m_dir.File("c.txt");
  ChildProcess c;
  StartReceiver(c, other, 0, 60, "4002");
  Send(1, "after-");
  // Both conditions matter: the new consumer has its one event, and the first has 2 + 3 + 1 = 6.
  // Without the second, the first receiver might be stopped before "after-0" reached it.
  ASSERT_TRUE(WaitFor([&] { return OkBodies(other).size() >= 1 && OkBodies(out).size() >= 6; }));
  EXPECT_EQ(OkBodies(other), Bodies("after-", 1));
  StopReceiver(c);
  StopReceiver(b);
  // One consumer per process number and event, whatever the handles were.
  EXPECT_EQ(ConsumerNames(), (std::vector<std::string>{"P4001_E2191375", "P4002_E2191375"}));
}

TEST_F(ReliableEventsTest, FailedHandlerGetsTheEventAgain) {
  std::string out = m_dir.File("b.txt");
  ChildProcess b;
  // The peer fails a delivery while its number is at most 2, so deliveries 1 and 2 are logged as
  // fail and number 3 as ok. The acknowledgement wait stays at 60 seconds, longer than the 20
  // seconds WaitFor allows, so the repeats have to come from the reported failure and not from a
  // timeout.
  StartReceiver(b, out, /*failDeliveries=*/2);
  Send(1, "retry-");
  ASSERT_TRUE(WaitFor([&] { return OkBodies(out).size() >= 1; })) << tolva_test::ReadFile(out);
  std::vector<Line> lines = ReadLines(out);
  ASSERT_EQ(lines.size(), 3u) << tolva_test::ReadFile(out);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].serial, lines[0].serial);
    EXPECT_EQ(lines[i].delivery, i + 1);
    EXPECT_EQ(lines[i].body, "retry-0");
    EXPECT_EQ(lines[i].ok, i == 2);
  }
  // Acknowledged after success: it does not come a fourth time.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(ReadLines(out).size(), 3u);
  StopReceiver(b);
}

TEST_F(ReliableEventsTest, NothingIsLostAcrossAServerRestart) {
  std::string out = m_dir.File("b.txt");
  ChildProcess b;
  // The short acknowledgement wait lets an event whose acknowledgement was lost with the server
  // come again well within the 30 seconds allowed below.
  StartReceiver(b, out, 0, /*ackWait=*/2);

  // This process sends too, also while the server is down.
  ZetoSetProcIdentity(3023, 7, 0);
  ASSERT_EQ(ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_conf), 0);
  ReliableEventProxy* proxy = ReliableEventProxy::Instance();
  ASSERT_EQ(proxy->init("InventoryDB", {false, true}, nullptr, 1), 0);
  for (const std::string& s : Bodies("a-", 3)) ASSERT_EQ(proxy->Send(0x21700f, s), 0);
  ASSERT_TRUE(WaitFor([&] { return OkBodies(out).size() >= 3; }));

  m_nats->Kill();
  // Not stored while the server is away, and told so.
  for (const std::string& s : Bodies("down-", 3)) EXPECT_EQ(proxy->Send(0x21700f, s), VUDO_util::RELIABLE_EVENT_QUEUED);
  // The deployment file is not written again, so the running receiver and this process have to
  // find the server under the same URL, with the store it had before.
  ASSERT_TRUE(m_nats->Start()) << tolva_test::ReadFile(m_dir.File("nats.log"));
  // Stored, or queued behind the events still on their way.
  for (const std::string& s : Bodies("up-", 3)) {
    int rc = proxy->Send(0x21700f, s);
    EXPECT_TRUE(rc == 0 || rc == VUDO_util::RELIABLE_EVENT_QUEUED) << std::hex << rc;
  }
  // This process must get 0 for every Send, so it also shows that a newcomer can store events
  // directly while another sender may still be working through its queue.
  Send(2, "other-");

  std::vector<std::string> expected;
  for (const char* p : {"a-", "down-", "up-"})
    for (const std::string& s : Bodies(p, 3)) expected.push_back(s);
  for (const std::string& s : Bodies("other-", 2)) expected.push_back(s);
  // Compares as a set, because neither order nor single delivery is certain here. An event may
  // come twice when its acknowledgement was lost, and "other-" comes from another process, so it
  // may be stored before the queued events of this one.
  auto all = [&] {
    std::set<std::string> got;
    for (const std::string& s : OkBodies(out)) got.insert(s);
    for (const std::string& s : expected)
      if (!got.count(s)) return false;
    return true;
  };
  EXPECT_TRUE(WaitFor(all, 30000ms)) << tolva_test::ReadFile(out);
  EXPECT_EQ(proxy->stop(), 0);
  StopReceiver(b);
}

TEST_F(ReliableEventsTest, PostedEventsKeepTheOrderOfTheCallsAndAreQueuedWhileTheServerIsAway) {
  std::string out = m_dir.File("b.txt");
  ChildProcess b;
  StartReceiver(b, out, 0, /*ackWait=*/2);
  ZetoSetProcIdentity(3023, 8, 0);
  ASSERT_EQ(ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_conf), 0);
  ReliableEventProxy* proxy = ReliableEventProxy::Instance();
  ASSERT_EQ(proxy->init("InventoryDB", {false, true}, nullptr, 1), 0);

  // Each event once, in the order it first came (an event comes again when
  // its handling had not reached the server before the server went).
  auto firsts = [&] {
    std::vector<std::string> once;
    std::set<std::string> seen;
    for (const std::string& body : OkBodies(out))
      if (seen.insert(body).second) once.push_back(body);
    return once;
  };
  // Posts and sends from two threads: each thread's events in its order.
  std::vector<std::string> first, second;
  std::vector<VUDO_util::ReliableEventPending> pending;
  std::mutex mutex;
  auto run = [&](const std::string& prefix, std::vector<std::string>& bodies) {
    for (int i = 0; i < 150; ++i) {
      const std::string body = prefix + std::to_string(i);
      bodies.push_back(body);
      // True for i = 39, 79 and 119, so each thread mixes 3 blocking sends into 147 posts. A Send
      // that overtook the posts still on their way would break the order checked below.
      if (i % 40 == 39) {
        EXPECT_EQ(proxy->Send(0x21700f, body), 0);
        continue;
      }
      VUDO_util::ReliableEventPending p = proxy->Post(0x21700f, body);
      std::lock_guard<std::mutex> lock(mutex);
      pending.push_back(p);
    }
  };
  std::thread other([&] { run("t-", second); });
  run("m-", first);
  other.join();
  for (const auto& p : pending) EXPECT_EQ(p.Wait(), 0);
  ASSERT_TRUE(WaitFor([&] { return firsts().size() >= 300; })) << tolva_test::ReadFile(out);
  std::vector<std::string> gotFirst, gotSecond;
  // Splits by the first letter, as "m-" and "t-" may interleave in any way. Only the order within
  // each thread is promised.
  for (const std::string& body : firsts()) (body[0] == 'm' ? gotFirst : gotSecond).push_back(body);
  EXPECT_EQ(gotFirst, first);
  EXPECT_EQ(gotSecond, second);

  // Refusals are known at once.
  VUDO_util::ReliableEventPending bad = proxy->Post(0x21700f, nullptr, 4);
  EXPECT_TRUE(bad.Done());
  EXPECT_EQ(bad.Wait(), VUDO_util::RELIABLE_EVENT_ERR_PARAM);

  // The server away: queued, and a send behind them is queued too.
  m_nats->Kill();
  std::vector<VUDO_util::ReliableEventPending> down;
  for (const std::string& body : Bodies("down-", 3)) down.push_back(proxy->Post(0x21700f, body));
  for (const auto& p : down) EXPECT_EQ(p.Wait(), VUDO_util::RELIABLE_EVENT_QUEUED);
  EXPECT_EQ(proxy->Send(0x21700f, "down-3"), VUDO_util::RELIABLE_EVENT_QUEUED);
  ASSERT_TRUE(m_nats->Start()) << tolva_test::ReadFile(m_dir.File("nats.log"));
  // 300 bodies from the two threads plus 4 sent while the server was away.
  ASSERT_TRUE(WaitFor([&] { return firsts().size() >= 304; }, 30000ms))
      << tolva_test::ReadFile(out) << tolva_test::ReadFile(m_dir.File("peer.log"));
  const std::vector<std::string> all = firsts();
  // Skipping 300 entries is valid because all 300 earlier bodies were seen before the server was
  // killed. `firsts` keeps the place of the first arrival, so later repeats cannot shift the rest,
  // which must be down-0 to down-3 in order.
  EXPECT_EQ(std::vector<std::string>(all.begin() + 300, all.end()), Bodies("down-", 4));
  EXPECT_EQ(proxy->stop(), 0);
  EXPECT_EQ(proxy->Post(0x21700f, "late").Wait(), VUDO_util::RELIABLE_EVENT_ERR_NOT_INIT);
  StopReceiver(b);
}

TEST_F(ReliableEventsTest, QueuedEventsSurviveAPublisherKilledWhileTheServerIsDown) {
  std::string out = m_dir.File("b.txt");
  ChildProcess b;
  StartReceiver(b, out, 0, /*ackWait=*/2);

  const std::string sent = m_dir.File("sent.txt");
  ChildProcess publisher;
  // In this mode the peer does its init while the server is up, then holds until the .go file
  // appears. That puts the kill exactly between init and the first Send.
  ASSERT_TRUE(publisher.Start({tolva_test::BinaryPath("event_peer"), "sendhold", "InventoryDB", "3023", "1",
                               "0x21700f", "5", "kept-", sent},
                              Env(), m_dir.File("publisher.log")));
  ASSERT_TRUE(WaitFor([&] { return tolva_test::FileExists(sent + ".ready") || !publisher.Running(); }));
  ASSERT_TRUE(publisher.Running()) << tolva_test::ReadFile(m_dir.File("publisher.log"));

  m_nats->Kill();
  tolva_test::WriteFile(sent + ".go", "go");
  // The marker is written after the last Send has returned, so the result file is complete when it
  // is read below.
  ASSERT_TRUE(WaitFor([&] { return tolva_test::FileExists(sent + ".done"); }, 60000ms))
      << tolva_test::ReadFile(m_dir.File("publisher.log"));
  // SIGKILL leaves the process no chance to run stop, so only what each Send had already put on
  // disk can survive.
  publisher.Signal(SIGKILL);
  // Makes sure the process is gone before another one starts under the same identity and opens the
  // same queue.
  publisher.Wait(10000);
  // Every Send told "queued": accepted, not stored.
  std::vector<std::string> accepted;
  {
    std::ifstream in(sent);
    std::string body;
    long rc = -1;
    while (in >> body >> rc) {
      EXPECT_EQ(rc, VUDO_util::RELIABLE_EVENT_QUEUED) << body;
      accepted.push_back(body);
    }
  }
  EXPECT_EQ(accepted, Bodies("kept-", 5));

  ASSERT_TRUE(m_nats->Start()) << tolva_test::ReadFile(m_dir.File("nats.log"));
  // The publisher starts again under the same identity and stores what its
  // queue file holds, in order, each once.
  Send(0, "none-");
  ASSERT_TRUE(WaitFor([&] { return OkBodies(out).size() >= 5; }, 30000ms)) << tolva_test::ReadFile(out);
  // Time for a second copy to arrive, so that the exact comparison below would notice it.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(OkBodies(out), accepted);
  StopReceiver(b);
}

// A process initialised on its own database takes an id from another
// database's stream: what processes of that database send reaches it, also
// what was sent while it was down; the same id sent on its own database does
// not (it did not subscribe there).
TEST_F(ReliableEventsTest, EventsOfAnotherDatabaseReachASubscriberOfThatDatabase) {
  const std::string out = m_dir.File("x.txt");
  // Differs from StartReceiver in passing the ninth argument, so the subscription is taken from
  // MCDB whatever `ownDb` is. With "-" the peer skips its own init.
  auto start = [&](ChildProcess& proc, const std::string& ownDb) {
    std::remove((out + ".ready").c_str());
    ASSERT_TRUE(proc.Start({tolva_test::BinaryPath("event_peer"), "recv", ownDb, "4001", "1", "0x1000b", out, "0",
                            "60", "MCDB"},
                           Env(), m_dir.File("peer.log")));
    ASSERT_TRUE(WaitFor([&] { return tolva_test::FileExists(out + ".ready") || !proc.Running(); }));
    ASSERT_TRUE(proc.Running()) << tolva_test::ReadFile(m_dir.File("peer.log"));
  };
  auto send = [&](const char* db, int count, const std::string& prefix) {
    ChildProcess sender;
    ASSERT_TRUE(sender.Start({tolva_test::BinaryPath("event_peer"), "send", db, "111", "1", "0x1000b",
                              std::to_string(count), prefix, ""},
                             Env(), m_dir.File("peer.log")));
    ASSERT_EQ(sender.Wait(30000), 0) << tolva_test::ReadFile(m_dir.File("peer.log"));
  };
  {
    ChildProcess inventory;
    start(inventory, "InventoryDB");
    send("MCDB", 2, "nm-");
    // Sent after the MCDB events and with the same event id. If the subscription also listened on
    // the process's own database, "own-0" would turn up in the final comparison.
    send("InventoryDB", 1, "own-");
    ASSERT_TRUE(WaitFor([&] { return OkBodies(out).size() >= 2; })) << tolva_test::ReadFile(out);
    StopReceiver(inventory);
  }
  send("MCDB", 1, "down-");
  {
    // Without an init of its own the subscription is served as well, and
    // continues where the process stopped.
    ChildProcess bare;
    start(bare, "-");
    // Both runs append to the same file, so 3 means the two bodies of the first run plus "down-0".
    ASSERT_TRUE(WaitFor([&] { return OkBodies(out).size() >= 3; })) << tolva_test::ReadFile(out);
    StopReceiver(bare);
  }
  EXPECT_EQ(OkBodies(out), (std::vector<std::string>{"nm-0", "nm-1", "down-0"}));
}

// ---------------------------------------------------------------------------
// Within one process: where handlers run, and the calls' contracts.

class CountingHandler : public VUDO_util::ReliableEventHandler {
 public:
  // Runs on a thread the test does not control, so everything it records is guarded by the mutex.
  // Returning 0 acknowledges the event, while any delivery that is repeated would be recorded
  // again and show up in the bodies.
  int ProcessEvent(unsigned long eventId, unsigned long, VUDO_util::ReliableEventParam* param) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bodies.push_back(param->GetEventBody());
    m_ids.push_back(eventId);
    m_threads.insert(std::this_thread::get_id());
    m_cv.notify_all();
    return 0;
  }
  // The count runs from the handler's creation, not from the last call: after WaitCount(1), the
  // next event is awaited with WaitCount(2). Gives up with false after 20 seconds.
  bool WaitCount(size_t n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, 20s, [&] { return m_bodies.size() >= n; });
  }
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::string> m_bodies;
  std::vector<unsigned long> m_ids;
  std::set<std::thread::id> m_threads;
};

// Here the test process is sender and receiver at once, under identity 3001 on MCDB. The last
// argument of init, 200, is the task manager number that a subscription passing 0 gets.
class InProcessTest : public ReliableEventsTest {
 protected:
  void SetUp() override {
    ReliableEventsTest::SetUp();
    ZetoSetProcIdentity(3001, 1, 0);
    ASSERT_EQ(ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_conf), 0);
    m_proxy = ReliableEventProxy::Instance();
    ASSERT_NE(m_proxy, nullptr);
    ASSERT_EQ(m_proxy->init("MCDB", {false, true}, nullptr, 200), 0);
  }
  void TearDown() override {
    // The proxy is stopped first, so no delivery is under way when the executor is taken out. The
    // executor has to be reset because it is set for the whole process and would otherwise be used
    // by the next test.
    ReliableEventsTest::TearDown();
    VUDO_util::SetReliableEventExecutor(nullptr);
  }
  ReliableEventProxy* m_proxy = nullptr;
};

TEST_F(InProcessTest, HandlersRunOnTheInstalledExecutorOfTheirTaskManager) {
  std::mutex m;
  std::vector<unsigned int> taskMgrs;
  std::vector<std::thread> workers;
  std::set<std::thread::id> workerIds;
  // Called with the task manager number of the subscription and the job that runs the handler.
  // Returning true means the job was taken over. Each job gets a thread of its own, whose id is
  // noted so that the test can prove where the handler ran.
  VUDO_util::SetReliableEventExecutor([&](unsigned int tm, std::function<void()> job) {
    std::lock_guard<std::mutex> lock(m);
    taskMgrs.push_back(tm);
    workers.emplace_back(std::move(job));
    workerIds.insert(workers.back().get_id());
    return true;
  });
  CountingHandler h241, h0;
  ASSERT_EQ(m_proxy->subscribe(&h241, 0xB05821, 241), 0);
  ASSERT_EQ(m_proxy->subscribe(&h0, 0xB05822, 0), 0);  // 0: the init's number
  ASSERT_EQ(m_proxy->Send(0xB05821, std::string("x")), 0);
  ASSERT_EQ(m_proxy->Send(0xB05822, std::string("y")), 0);
  ASSERT_TRUE(h241.WaitCount(1));
  ASSERT_TRUE(h0.WaitCount(1));
  // Waits for a handler still running, so after both calls no further job is expected and the
  // lists can be examined.
  m_proxy->unsubscribe(&h241);
  m_proxy->unsubscribe(&h0);
  std::lock_guard<std::mutex> lock(m);
  // A std::thread that is still joinable when destroyed ends the process. Joining under `m` works
  // because the jobs take the handlers' own mutexes, not this one.
  for (auto& t : workers) t.join();
  // A multiset, since the two events may be handed over in either order, while a second delivery
  // of one would still be noticed.
  std::multiset<unsigned int> seen(taskMgrs.begin(), taskMgrs.end());
  EXPECT_EQ(seen, (std::multiset<unsigned int>{241, 200}));
  EXPECT_TRUE(workerIds.count(*h241.m_threads.begin()));
  EXPECT_EQ(h241.m_bodies, std::vector<std::string>{"x"});
  EXPECT_EQ(h0.m_bodies, std::vector<std::string>{"y"});
}

TEST_F(InProcessTest, RefusingExecutorAndThrowingHandlerMeanDeliveredAgain) {
  std::atomic<int> offers{0};
  VUDO_util::SetReliableEventExecutor([&](unsigned int, std::function<void()> job) {
    if (++offers == 1) return false;  // first delivery refused
    std::thread(std::move(job)).detach();
    return true;
  });
  // Fails once by throwing, before anything is recorded, so the base class sees the event only
  // when the handler gets it a second time.
  struct Thrower : CountingHandler {
    std::atomic<int> calls{0};
    int ProcessEvent(unsigned long id, unsigned long s, VUDO_util::ReliableEventParam* p) override {
      if (++calls == 1) throw std::runtime_error("boom");
      return CountingHandler::ProcessEvent(id, s, p);
    }
  } h;
  ASSERT_EQ(m_proxy->subscribe(&h, 0x1000B, 9), 0);
  ASSERT_EQ(m_proxy->Send(0x1000B, std::string("z")), 0);
  ASSERT_TRUE(h.WaitCount(1));
  // Offer 1 is refused, offer 2 runs the handler, which throws, and offer 3 succeeds. That makes
  // three offers but only two handler calls.
  EXPECT_EQ(offers.load(), 3);
  EXPECT_EQ(h.calls.load(), 2);
  m_proxy->unsubscribe(&h);
}

TEST_F(InProcessTest, UnsubscribeWaitsForARunningHandlerAndMayComeFromInsideIt) {
  struct Slow : VUDO_util::ReliableEventHandler {
    std::atomic<bool> inside{false}, done{false};
    int ProcessEvent(unsigned long, unsigned long, VUDO_util::ReliableEventParam*) override {
      inside = true;
      std::this_thread::sleep_for(300ms);
      done = true;
      return 0;
    }
  } slow;
  struct SelfRemoving : CountingHandler {
    int ProcessEvent(unsigned long id, unsigned long s, VUDO_util::ReliableEventParam* p) override {
      ReliableEventProxy::Instance()->unsubscribe(this, id);  // must not wait for itself
      return CountingHandler::ProcessEvent(id, s, p);
    }
  } self;
  ASSERT_EQ(m_proxy->subscribe(&slow, 0x2800c0, 241), 0);
  ASSERT_EQ(m_proxy->subscribe(&self, 0x2800c1, 241), 0);
  ASSERT_EQ(m_proxy->Send(0x2800c0, std::string("s")), 0);
  ASSERT_EQ(m_proxy->Send(0x2800c1, std::string("t")), 0);
  // The unsubscribe must overlap a handler that is running. Called earlier, it might find nothing
  // to wait for and prove nothing.
  ASSERT_TRUE(WaitFor([&] { return slow.inside.load(); }));
  m_proxy->unsubscribe(&slow, 0x2800c0);
  // Checked at once, without polling: `done` is set only after the 300 ms sleep, so it can be true
  // here only if unsubscribe waited.
  EXPECT_TRUE(slow.done.load());
  ASSERT_TRUE(self.WaitCount(1));
  // No longer subscribed: a second event stays for a later subscription.
  ASSERT_EQ(m_proxy->Send(0x2800c1, std::string("later")), 0);
  std::this_thread::sleep_for(300ms);
  {
    std::lock_guard<std::mutex> lock(self.m_mutex);
    EXPECT_EQ(self.m_bodies.size(), 1u);
  }
  CountingHandler again;
  ASSERT_EQ(m_proxy->subscribe(&again, 0x2800c1, 241), 0);
  ASSERT_TRUE(again.WaitCount(1));
  // "t" must not come again: it was acknowledged by the 0 its handler returned, although the
  // subscription had been removed during that very call.
  EXPECT_EQ(again.m_bodies, std::vector<std::string>{"later"});
}

TEST_F(InProcessTest, HandlerDestroyedWithoutUnsubscribingIsForgotten) {
  auto* h = new CountingHandler;
  ASSERT_EQ(m_proxy->subscribe(h, 0x217011, 241), 0);
  ASSERT_EQ(m_proxy->Send(0x217011, std::string("one")), 0);
  ASSERT_TRUE(h->WaitCount(1));
  delete h;  // the base unsubscribes
  // Returns 0 with no handler present: storing an event does not depend on a subscriber, and the
  // consumer left behind keeps it for the next one.
  EXPECT_EQ(m_proxy->Send(0x217011, std::string("two")), 0);
  std::this_thread::sleep_for(300ms);  // a delivery to the freed handler would crash here
  CountingHandler next;
  ASSERT_EQ(m_proxy->subscribe(&next, 0x217011, 241), 0);
  ASSERT_TRUE(next.WaitCount(1));
  EXPECT_EQ(next.m_bodies, std::vector<std::string>{"two"});
}

TEST_F(InProcessTest, HandlerMayInitAgainAndSendWhileDeliveriesRun) {
  struct Relay : CountingHandler {
    int ProcessEvent(unsigned long id, unsigned long s, VUDO_util::ReliableEventParam* p) override {
      // What a module does on the first use of its send helper.
      ReliableEventProxy* proxy = ReliableEventProxy::Instance();
      // Repeating init for the database already in use returns 0 and leaves the running
      // subscriptions alone, even though it passes 1 where the fixture passed 200.
      if (proxy->init("MCDB", {false, true}, nullptr, 1) != 0) return -1;
      // This Send waits for the server's answer while the delivery is still open, so answers must
      // be able to arrive while a handler is busy. On failure -1 asks for the event again, which
      // may relay it more than once.
      if (proxy->Send(0xB0762A, "relayed-" + p->GetEventBody()) != 0) return -1;
      return CountingHandler::ProcessEvent(id, s, p);
    }
  } relay;
  CountingHandler sink;
  ASSERT_EQ(m_proxy->subscribe(&relay, 0x217007, 241), 0);
  ASSERT_EQ(m_proxy->subscribe(&sink, 0xB0762A, 241), 0);
  ASSERT_EQ(m_proxy->Send(0x217007, std::string("n1")), 0);
  ASSERT_TRUE(sink.WaitCount(1));
  EXPECT_EQ(sink.m_bodies, std::vector<std::string>{"relayed-n1"});
  m_proxy->unsubscribe(&relay);
  m_proxy->unsubscribe(&sink);
}

TEST_F(InProcessTest, AReservedPlaceKeepsItsOrderAndOneGivenUpHoldsNothingBack) {
  CountingHandler sink;
  ASSERT_EQ(m_proxy->subscribe(&sink, 0x217007, 241), 0);
  VUDO_util::ReliableEventSlot first = m_proxy->Reserve();
  // The places are taken in the order first, dropped, second. The dropped one is destroyed when
  // the lambda returns, after the last Reserve, so an abandoned place really lies between the two
  // that get filled.
  VUDO_util::ReliableEventSlot second = [&] {
    VUDO_util::ReliableEventSlot dropped = m_proxy->Reserve();  // given up unfilled
    return m_proxy->Reserve();
  }();
  ASSERT_TRUE(first.Holds() && second.Holds());
  // A send after the reservations, and the second place filled, wait for the
  // first place; both go in behind it.
  std::atomic<bool> sent{false};
  // Runs in a thread of its own because Send blocks until the places before it are filled or given
  // up; on the main thread it would never return, as that thread fills the first place later.
  std::thread later([&] {
    EXPECT_EQ(m_proxy->Send(0x217007, std::string("after")), 0);
    sent = true;
  });
  std::thread fillSecond([&] { EXPECT_EQ(second.Post(0x217007, "second", 6).Wait(), 0); });
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(sent.load());
  EXPECT_TRUE(sink.m_bodies.empty());
  // Filling the first place releases everything behind it, so both threads can finish and be
  // joined. The length counts the characters without the closing zero: 5 for "first".
  EXPECT_EQ(first.Post(0x217007, "first", 5).Wait(), 0);
  fillSecond.join();
  later.join();
  ASSERT_TRUE(sink.WaitCount(3));
  EXPECT_EQ(sink.m_bodies, (std::vector<std::string>{"first", "second", "after"}));
  // A place is filled once; a moved place is held by its new owner only.
  EXPECT_FALSE(first.Holds());
  // The place is used up, so the call is refused with a code, and "again" must not appear among
  // the bodies.
  EXPECT_EQ(first.Post(0x217007, "again", 5).Wait(), VUDO_util::RELIABLE_EVENT_ERR_PARAM);
  VUDO_util::ReliableEventSlot moved = m_proxy->Reserve();
  VUDO_util::ReliableEventSlot owner(std::move(moved));
  EXPECT_FALSE(moved.Holds());
  EXPECT_EQ(owner.Post(0x217007, "owner", 5).Wait(), 0);
  ASSERT_TRUE(sink.WaitCount(4));
  EXPECT_EQ(sink.m_bodies.back(), "owner");
  m_proxy->unsubscribe(&sink);
}

TEST_F(InProcessTest, ABatchOfSendsKeepsItsOrderAndEndsWithItsEventsStored) {
  CountingHandler h;
  ASSERT_EQ(m_proxy->subscribe(&h, 0x217009, 200), 0);
  EXPECT_EQ(m_proxy->EndBatch(), 0);  // no batch
  // More events than a batch leaves unanswered at a time, in a nested batch.
  std::vector<std::string> sent;
  // Batches nest, so each BeginBatch needs its own EndBatch, and only the outermost one closes the
  // batch.
  m_proxy->BeginBatch();
  m_proxy->BeginBatch();
  for (int i = 0; i < 1500; ++i) {
    sent.push_back("batch-" + std::to_string(i));
    // Inside a batch, 0 does not yet mean stored. Only the 0 from the outer EndBatch below says so
    // for all the events.
    ASSERT_EQ(m_proxy->Send(0x217009, sent.back()), 0);
    // After 701 sends the inner batch ends; the remaining 799 go out under the outer one, across
    // the point where a wrong count would have closed it.
    if (i == 700) {
      EXPECT_EQ(m_proxy->EndBatch(), 0);  // the inner one: the batch goes on
    }
  }
  // A refusal known at once is answered at once.
  EXPECT_EQ(m_proxy->Send(0x217009, nullptr, 4), VUDO_util::RELIABLE_EVENT_ERR_PARAM);
  EXPECT_EQ(m_proxy->EndBatch(), 0);
  ASSERT_TRUE(h.WaitCount(sent.size()));
  {
    std::lock_guard<std::mutex> lock(h.m_mutex);
    EXPECT_EQ(h.m_bodies, sent);
  }
  // After the batch a send waits for its acknowledgement again.
  EXPECT_EQ(m_proxy->Send(0x217009, "after"), 0);
  ASSERT_TRUE(h.WaitCount(sent.size() + 1));
  m_proxy->unsubscribe(&h);
}

TEST_F(InProcessTest, WithoutDurableConsumersOnlyLiveEventsArrive) {
  // The fixture has already done an init for MCDB, and init refuses a different database until the
  // proxy is stopped.
  ASSERT_EQ(m_proxy->stop(), 0);
  // The second flag of the pair, true in the other tests, is what turns durable consumers on.
  ASSERT_EQ(m_proxy->init("DIALPANEDB", {false, false}, nullptr, 1), 0);
  CountingHandler h;
  ASSERT_EQ(m_proxy->subscribe(&h, 42, 1), 0);
  ASSERT_EQ(m_proxy->Send(42, std::string("live")), 0);
  ASSERT_TRUE(h.WaitCount(1));
  ASSERT_EQ(m_proxy->stop(), 0);
  ASSERT_EQ(m_proxy->init("DIALPANEDB", {false, false}, nullptr, 1), 0);
  // The handler was subscribed before the stop and not again since, so the arrival of this event
  // shows that a subscription survives stop and init.
  ASSERT_EQ(m_proxy->Send(42, std::string("after-restart")), 0);
  ASSERT_TRUE(h.WaitCount(2));
  // The event sent while it was subscribed arrived once; no backlog replay.
  EXPECT_EQ(h.m_bodies, (std::vector<std::string>{"live", "after-restart"}));
  m_proxy->unsubscribe(&h);
}

TEST(EventParamTest, CountedParameterDeletesItselfWithTheLastReference) {
  // Static, because a local struct cannot use the automatic variables of its function.
  static int destroyed = 0;
  struct P : TEEventParam {
    ~P() override { ++destroyed; }
  };
  auto* p = new P;
  // With two references the first Release leaves one and returns false. The second reaches zero,
  // returns true and deletes the object, so `p` must not be touched afterwards.
  p->AddRef(2);
  EXPECT_FALSE(p->Release(1));
  EXPECT_EQ(destroyed, 0);
  EXPECT_TRUE(p->Release(1));
  EXPECT_EQ(destroyed, 1);
  P kept;
  // An object on the stack must have this cleared before its last Release, or it would be deleted
  // although it was never allocated with new.
  kept.m_bAutoDelete = false;
  kept.AddRef(1);
  EXPECT_TRUE(kept.Release(1));  // reports, does not delete a stack object
}

TEST(EventParamTest, HandlerWithAnIdIsDroppedFromTheEventManagerOnDestruction) {
  // Static, so that the lambda below can reach it without a capture.
  static std::vector<TEEventHandler*> dropped;
  TEEventHandler::SetUnsubscribeAllFn([](TEEventHandler* h) { dropped.push_back(h); });
  struct H : TEEventHandler {
    int ReceiveEvent(unsigned long, unsigned long, TEEventParam*) override { return 0; }
  };
  TEEventHandler* withId = nullptr;
  {
    // Three objects leave this block, but only `subscribed` may be reported: `never` got no id,
    // and the copy starts with id 0 because a subscription belongs to the object that made it.
    H never;
    H subscribed;
    subscribed.SetHandlerID(5);
    withId = &subscribed;
    H copy(subscribed);
    EXPECT_EQ(copy.GetHandlerID(), 0);
  }
  // The function is set for all handlers of the process, so it is removed before later tests
  // destroy theirs. The address in `withId` is only compared from here on, as its object is gone.
  TEEventHandler::SetUnsubscribeAllFn(nullptr);
  EXPECT_EQ(dropped, std::vector<TEEventHandler*>{withId});
}

TEST_F(InProcessTest, AsnBodyIsDecodedIntoTheMessageOfItsTypeOnly) {
  struct Decoder : VUDO_util::ReliableEventHandler {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> seen;
    int ProcessEvent(unsigned long, unsigned long, VUDO_util::ReliableEventParam* p) override {
      evttest::TNeDeleted rpt;
      evttest::TFlag flag;
      std::string line;
      // The types are tried in turn, and a body of another type must make GetAsnEvent return
      // something other than 0. If TNeDeleted accepted a TFlag body, the third line would start
      // with "ne" instead of "flag".
      if (p->GetAsnEvent(rpt) == 0) {
        line = "ne " + std::to_string(rpt.userID.Value()) + " " + std::to_string(rpt.neID.Value()) + " " +
               (rpt.objName ? std::string(rpt.objName.get()->c_str()) : std::string("-"));
      } else if (p->GetAsnEvent(flag) == 0) {
        line = std::string("flag ") + (flag.on ? "on" : "off");
      } else {
        line = "undecodable";
      }
      std::lock_guard<std::mutex> lock(m);
      seen.push_back(line);
      cv.notify_all();
      return 0;  // a body that does not decode is not worth a second delivery
    }
  } h;
  ASSERT_EQ(m_proxy->subscribe(&h, 2191370, 245), 0);
  evttest::TNeDeleted rpt;
  rpt.userID = 0;
  // 0x40002 is 262146, the number expected in the decoded lines.
  rpt.neID = 0x40002;
  ASSERT_EQ(m_proxy->Send(2191370, rpt), 0);
  // Setting the optional name makes it present. The first message went out without it and is
  // logged as "-", so both cases are covered.
  rpt.objName->Set("NE-7");
  ASSERT_EQ(m_proxy->Send(2191370, rpt), 0);
  evttest::TFlag flag;
  flag.on = true;
  ASSERT_EQ(m_proxy->Send(2191370, flag), 0);
  const char truncated[] = {0x30, 0x09, 0x02, 0x01};
  // Passed with an explicit length, as the bytes are no C string. This body and the empty one
  // after it are accepted by Send, which does not check the content; only decoding fails.
  ASSERT_EQ(m_proxy->Send(2191370, truncated, sizeof truncated), 0);
  ASSERT_EQ(m_proxy->Send(2191370, std::string()), 0);
  std::unique_lock<std::mutex> lock(h.m);
  ASSERT_TRUE(h.cv.wait_for(lock, 20s, [&] { return h.seen.size() >= 5; }));
  EXPECT_EQ(h.seen, (std::vector<std::string>{"ne 0 262146 -", "ne 0 262146 NE-7", "flag on", "undecodable",
                                               "undecodable"}));
  // Released before unsubscribe, which waits for a running handler: that handler would need this
  // same mutex, and the two would block each other.
  lock.unlock();
  m_proxy->unsubscribe(&h);
}

// A subscription to a named database is served before that database is the
// process's own, and moves to it with init: one consumer, each event once.
TEST_F(InProcessTest, NamedDatabaseSubscriptionMovesToTheInitOfThatDatabase) {
  ASSERT_EQ(m_proxy->stop(), 0);
  CountingHandler h;
  // No init is in force at this point, so the proxy has to open this database's stream for the
  // subscription alone.
  ASSERT_EQ(m_proxy->subscribe(&h, "LaterDB", 0x1000b, 241), 0);
  ASSERT_EQ(m_proxy->init("LaterDB", {false, true}, nullptr, 200), 0);
  ASSERT_EQ(m_proxy->Send(0x1000b, std::string("a")), 0);
  ASSERT_EQ(m_proxy->Send(0x1000b, std::string("b")), 0);
  ASSERT_TRUE(h.WaitCount(2));
  // If the earlier consumer were still served beside the one of the init, second copies would
  // arrive in this time and spoil the exact comparison.
  std::this_thread::sleep_for(300ms);
  {
    std::lock_guard<std::mutex> lock(h.m_mutex);
    EXPECT_EQ(h.m_bodies, (std::vector<std::string>{"a", "b"}));
  }
  m_proxy->unsubscribe(&h, "LaterDB", 0x1000b);
  ASSERT_EQ(m_proxy->Send(0x1000b, std::string("c")), 0);
  std::this_thread::sleep_for(300ms);
  std::lock_guard<std::mutex> lock(h.m_mutex);
  EXPECT_EQ(h.m_bodies.size(), 2u);
}

// A named database whose stream cannot be opened (server away) is tried
// again in the background: once the server is back the subscription serves.
TEST_F(InProcessTest, NamedDatabaseSubscriptionIsServedOnceTheServerIsBack) {
  m_nats->Kill();
  CountingHandler h;
  // The error describes the state at this moment. The subscription is kept all the same, so the
  // handler must stay alive until it is unsubscribed.
  EXPECT_EQ(VUDO_util::RELIABLE_EVENT_ERR_CONNECT, m_proxy->subscribe(&h, "OtherDB", 0x1000b, 241));
  ASSERT_TRUE(m_nats->Start()) << tolva_test::ReadFile(m_dir.File("nats.log"));
  // Sent until the retried consumer takes one (it sees what comes after it).
  bool got = false;
  // A single event could be stored before the retry has made the consumer, and would then not be
  // delivered. So up to 40 are sent, each followed by half a second of waiting.
  for (int i = 0; i < 40 && !got; ++i) {
    ChildProcess sender;
    ASSERT_TRUE(sender.Start({tolva_test::BinaryPath("event_peer"), "send", "OtherDB", "4100", "1", "0x1000b", "1",
                              "again-", ""},
                             Env(), m_dir.File("peer.log")));
    ASSERT_EQ(sender.Wait(30000), 0) << tolva_test::ReadFile(m_dir.File("peer.log"));
    std::unique_lock<std::mutex> lock(h.m_mutex);
    got = h.m_cv.wait_for(lock, 500ms, [&] { return !h.m_bodies.empty(); });
  }
  EXPECT_TRUE(got);
  m_proxy->unsubscribe(&h);
}

TEST_F(InProcessTest, CallsRefuseBadArgumentsWithCodes) {
  CountingHandler h;
  // The calls run while the table is being filled, from top to bottom, and only the results are
  // compared later. The order of the rows therefore matters: "own database by name" makes the
  // subscription that "unsubscribe own by name" removes.
  struct Case {
    const char* what;
    int got;
    int expected;
  } cases[] = {
      {"same database again", m_proxy->init("MCDB", {false, true}, 0, 200), 0},
      {"other database", m_proxy->init("InventoryDB", {false, true}, nullptr, 1),
       VUDO_util::RELIABLE_EVENT_ERR_OTHER_DB},
      {"default handler", m_proxy->init("MCDB", {false, true}, &h, 1), VUDO_util::RELIABLE_EVENT_ERR_PARAM},
      {"setting 300", m_proxy->setting(300), 0},
      {"setting 0", m_proxy->setting(0), VUDO_util::RELIABLE_EVENT_ERR_PARAM},
      {"null handler", m_proxy->subscribe(nullptr, 1, 1), VUDO_util::RELIABLE_EVENT_ERR_PARAM},
      {"null handler, named database", m_proxy->subscribe(nullptr, "OtherDB", 1, 1),
       VUDO_util::RELIABLE_EVENT_ERR_PARAM},
      {"bad database name", m_proxy->subscribe(&h, "a.b", 1, 1), VUDO_util::RELIABLE_EVENT_ERR_PARAM},
      {"own database by name", m_proxy->subscribe(&h, "MCDB", 77, 1), 0},
      {"unsubscribe named, unknown database", m_proxy->unsubscribe(&h, "NoSuchDB", 77), 0},
      {"unsubscribe own by name", m_proxy->unsubscribe(&h, "MCDB", 77), 0},
      {"unsubscribe unknown", m_proxy->unsubscribe(&h, 12345), 0},
      {"null body with length", m_proxy->Send(1, nullptr, 4), VUDO_util::RELIABLE_EVENT_ERR_PARAM},
      {"oversized body", m_proxy->Send(1, std::string(16 * 1024 * 1024, 'x')), VUDO_util::RELIABLE_EVENT_ERR_PARAM},
      {"empty body", m_proxy->Send(1, std::string()), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

  ASSERT_EQ(m_proxy->stop(), 0);
  EXPECT_EQ(m_proxy->Send(1, std::string("x")), VUDO_util::RELIABLE_EVENT_ERR_NOT_INIT);
  // With the proxy stopped, the refusal can only come from the name itself, not from another
  // database being in use.
  for (const char* bad : {"", "a.b", "a b", "x>", "*", "../etc"}) {
    EXPECT_EQ(m_proxy->init(bad, {false, true}, nullptr, 1), VUDO_util::RELIABLE_EVENT_ERR_PARAM) << bad;
  }
  // The first flag of the pair makes the proxy send-only. That holds for subscriptions to other
  // databases too, as the two checks below show.
  ASSERT_EQ(m_proxy->init("SendOnlyDB", {true, true}, nullptr, 1), 0);
  EXPECT_EQ(m_proxy->subscribe(&h, 7, 1), VUDO_util::RELIABLE_EVENT_ERR_SEND_ONLY);
  EXPECT_EQ(m_proxy->subscribe(&h, "OtherDB", 7, 1), VUDO_util::RELIABLE_EVENT_ERR_SEND_ONLY);
  ASSERT_EQ(m_proxy->stop(), 0);

  // An unreachable server is reported, not hidden.
  m_nats->Kill();
  EXPECT_EQ(m_proxy->init("MCDB", {false, true}, nullptr, 200), VUDO_util::RELIABLE_EVENT_ERR_CONNECT);
  // Nothing in the test uses it after this point, and TearDown gets the proxy through Instance(),
  // so clearing the pointer does not disturb the stop there.
  m_proxy = nullptr;
}

// The copies of the event stream on a cluster of three nodes: one unless
// the deployment file names more, and a stream of one copy set to the count
// named at the next init.
TEST(ReliableEventsCluster, TheStreamKeepsTheCopiesTheDeploymentNames) {
  TempDir dir;
  tolva_test::NatsCluster cluster(dir.Path() + "/nats");
  ASSERT_TRUE(cluster.Start());
  std::string servers;
  // Builds the inside of a JSON array: each URL in quotes, with a comma before all but the first.
  for (int i = 0; i < cluster.Nodes(); ++i) servers += std::string(i == 0 ? "" : ", ") + "\"" + cluster.Url(i) + "\"";
  auto copies = [&] {
    // Stays -1 when the cluster or the stream cannot be read, which matches neither expected
    // count.
    int64_t replicas = -1;
    WithJetStream(cluster.Urls(), [&](jsCtx* js) {
      jsStreamInfo* si = nullptr;
      if (js_GetStreamInfo(&si, js, "TOLVA_EVENTS_InventoryDB", nullptr, nullptr) != NATS_OK) return;
      replicas = si->Config->Replicas;
      jsStreamInfo_Destroy(si);
    });
    return replicas;
  };
  ReliableEventProxy* proxy = ReliableEventProxy::Instance();
  ZetoSetProcIdentity(3023, 8, 0);
  // The first string is spliced into the "events" object after the queue directory. The first
  // round leaves the setting out and expects 1 copy, the second names 3 and expects 3 on the same
  // stream.
  for (const auto& step : std::vector<std::pair<std::string, int64_t>>{{"", 1}, {R"(, "replicas": 3)", 3}}) {
    const std::string conf = dir.File("deploy.json");
    tolva_test::WriteFile(conf, R"({"nats": {"servers": [)" + servers + R"(]}, "events": {"queueDir": ")" +
                                    dir.File("queue") + "\"" + step.first + "}}");
    // Loaded anew in each round and before init, since the file has just been rewritten.
    ASSERT_EQ(ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf), 0);
    ASSERT_EQ(proxy->init("InventoryDB", {false, true}, nullptr, 1), 0) << step.first;
    // (Stored, or queued while the stream moves to its new copies.)
    const int rc = proxy->Send(0x21700f, "copied");
    EXPECT_TRUE(rc == 0 || rc == VUDO_util::RELIABLE_EVENT_QUEUED) << std::hex << rc;
    EXPECT_EQ(step.second, copies()) << step.first;
    // Ends each round so that the next init starts afresh with the new count. This test has no
    // fixture, so nothing else would stop the proxy after the last round.
    EXPECT_EQ(proxy->stop(), 0);
  }
}

}  // namespace
