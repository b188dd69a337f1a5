// Reliable events of another process reach the subscribers of the in-process
// event manager: a process initialised on its own database takes the ids its
// subscribers want from the stream named in the deployment file, against a
// real nats-server with JetStream; the events come from a second process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ReliableEventParam.h"
#include "ReliableEventProxy.h"
#include "SysConfReader.h"
#include "TEEventMgr.h"
#include "TEReliableEvents.h"
#include "TestSupport.h"
#include "ZetoProcess.h"

using namespace std::chrono_literals;

namespace {

template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = 20000ms) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class Recorder : public TEEventHandler {
 public:
  int ReceiveEvent(unsigned long eventId, unsigned long, TEEventParam* param) override {
    auto* p = dynamic_cast<VUDO_util::ReliableEventParam*>(param);
    inside = true;
    std::this_thread::sleep_for(slow);
    std::lock_guard<std::mutex> lock(m);
    bodies.push_back(p != nullptr ? p->GetEventBody() : "?");
    ids.push_back(eventId);
    done = true;
    return failFirst-- > 0 ? -1 : 0;
  }
  std::vector<std::string> Bodies() {
    std::lock_guard<std::mutex> lock(m);
    return bodies;
  }
  std::mutex m;
  std::vector<std::string> bodies;
  std::vector<unsigned long> ids;
  std::atomic<int> failFirst{0};
  std::atomic<bool> inside{false};
  std::atomic<bool> done{false};
  std::chrono::milliseconds slow{0};
};

class ReliableBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_nats = std::make_unique<tolva_test::NatsServer>(m_dir.Path(), true);
    ASSERT_TRUE(m_nats->Start());
    m_conf = m_dir.File("deploy.json");
    tolva_test::WriteFile(m_conf, "{\"nats\": {\"url\": \"" + m_nats->Url() +
                                      "\"}, \"processes\": {\"invproc\": {\"events\": {\"deliverFrom\": [\"MCDB\", "
                                      "\"bad name\"]}}, \"invids\": {\"events\": {\"deliverFrom\": {\"MCDB\": [65548, \"0x1000e\"]}}}}, "
                                      "\"events\": {\"queueDir\": \"" +
                                      m_dir.File("queue") + "\"}}");
    setenv("PROCESS_NAME", "invproc", 1);
    ZetoSetProcIdentity(3023, 1, 0);
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_conf));
    ASSERT_EQ(0, VUDO_util::ReliableEventProxy::Instance()->init("InventoryDB", {false, true}, nullptr, 1));
  }
  void TearDown() override { VUDO_util::ReliableEventProxy::Instance()->stop(); }

  // Events with the bodies prefix0 ... sent on `db` by another process.
  void Send(const char* db, unsigned long id, int count, const std::string& prefix) {
    tolva_test::ChildProcess sender;
    ASSERT_TRUE(sender.Start({tolva_test::BinaryPath("event_peer"), "send", db, "111", "1", std::to_string(id),
                              std::to_string(count), prefix, ""},
                             {"APP_CONF_FILE=" + m_conf}, m_dir.File("peer.log")));
    ASSERT_EQ(0, sender.Wait(30000)) << tolva_test::ReadFile(m_dir.File("peer.log"));
  }

  tolva_test::TempDir m_dir;
  std::unique_ptr<tolva_test::NatsServer> m_nats;
  std::string m_conf;
};

TEST_F(ReliableBridgeTest, SubscribersOfTheManagerReceiveEventsOfTheNamedDatabase) {
  EXPECT_EQ((std::vector<std::string>{"MCDB"}), TEReliableEventSources()) << "the bad name is left out";
  EXPECT_EQ(VUDO_util::RELIABLE_EVENT_ERR_PARAM, TEAddReliableEventSource("a.b"));
  TEEventMgr* mgr = TEEventMgr::Instance();
  Recorder nm, other;
  nm.failFirst = 1;  // the first delivery fails: the event comes again
  ASSERT_GT(mgr->SubscibeEvent(&nm, 0x1000b, 1, 0), 0);
  ASSERT_GT(mgr->SubscibeEvent(&other, 0x1000c, 1, 0), 0);
  Send("MCDB", 0x1000b, 2, "nm-");
  Send("InventoryDB", 0x1000b, 1, "own-");  // not a source of the manager
  ASSERT_TRUE(WaitFor([&] { return nm.Bodies().size() >= 3; })) << nm.Bodies().size();
  // The failed one again, later (after the next one, as it happens).
  const std::vector<std::string> seen = nm.Bodies();
  std::multiset<std::string> got(seen.begin(), seen.end());
  EXPECT_EQ((std::multiset<std::string>{"nm-0", "nm-0", "nm-1"}), got);
  EXPECT_TRUE(other.Bodies().empty());

  // Left: nothing arrives; the place in the stream is kept for a later
  // subscription.
  mgr->UnSubscibeEvent(&nm, 0);
  Send("MCDB", 0x1000b, 1, "later-");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(3u, nm.Bodies().size());
  Recorder again;
  ASSERT_GT(mgr->SubscibeEvent(&again, 0x1000b, 1, 0), 0);
  ASSERT_TRUE(WaitFor([&] { return !again.Bodies().empty(); }));
  EXPECT_EQ((std::vector<std::string>{"later-0"}), again.Bodies());
  mgr->UnSubscibeEvent(&again, 0);
  mgr->UnSubscibeEvent(&other, 0);
}

// Named ids: only those come from the database.
TEST_F(ReliableBridgeTest, AnObjectOfIdsPerDatabaseTakesThoseIdsOnly) {
  setenv("PROCESS_NAME", "invids", 1);
  EXPECT_EQ((std::vector<std::string>{"MCDB"}), TEReliableEventSources());
  TEEventMgr* mgr = TEEventMgr::Instance();
  Recorder listed, hex, other;
  ASSERT_GT(mgr->SubscibeEvent(&listed, 0x1000c, 1, 0), 0);
  ASSERT_GT(mgr->SubscibeEvent(&hex, 0x1000e, 1, 0), 0);
  ASSERT_GT(mgr->SubscibeEvent(&other, 0x1000f, 1, 0), 0);
  Send("MCDB", 0x1000f, 1, "not-");
  Send("MCDB", 0x1000c, 1, "yes-");
  Send("MCDB", 0x1000e, 1, "hex-");
  ASSERT_TRUE(WaitFor([&] { return !listed.Bodies().empty() && !hex.Bodies().empty(); }));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(other.Bodies().empty()) << "an id the object does not name";
  mgr->UnSubscibeEvent(&listed, 0);
  mgr->UnSubscibeEvent(&hex, 0);
  mgr->UnSubscibeEvent(&other, 0);
  setenv("PROCESS_NAME", "invproc", 1);
}

TEST_F(ReliableBridgeTest, LeavingWaitsForARunningDelivery) {
  TEEventMgr* mgr = TEEventMgr::Instance();
  auto* slow = new Recorder;
  slow->slow = 500ms;
  ASSERT_GT(mgr->SubscibeEvent(slow, 0x1000d, 1, 0), 0);
  Send("MCDB", 0x1000d, 1, "slow-");
  // The delivery is inside the handler; leave from here.
  ASSERT_TRUE(WaitFor([&] { return slow->inside.load(); }));
  mgr->UnSubscibeEvent(slow, 0);
  EXPECT_TRUE(slow->done.load()) << "the delivery ended before the subscription was left";
  delete slow;  // safe now
}

}  // namespace
