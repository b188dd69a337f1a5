// The topic consumer with short poll intervals over a scripted queue.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "RHMessage.h"
#include "TEEventMgr.h"
#include "ZetoAppMgr.h"

using namespace Plinth;

namespace {

// Guards g_pending, g_acks and the vectors in each Recorder, which the consumer's dispatch fills
// while a test waits for them. It is not recursive, so a condition passed to WaitFor must not lock
// it again.
std::mutex g_mutex;
std::map<RHM_TOPIC, std::deque<Json::Value>> g_pending;
std::vector<std::list<HANDLER_REPLYINFO>> g_acks;

// Hands out at most two messages per call, as the queue service does.
int FakeFetch(const RHM_TOPIC& t, Json::Value& out) {
  std::lock_guard<std::mutex> l(g_mutex);
  out = Json::Value(Json::arrayValue);
  // Indexing creates an empty queue for a topic not seen before, so a poll with nothing pending
  // yields an empty array and 0.
  auto& q = g_pending[t];
  for (int i = 0; i < 2 && !q.empty(); ++i) {
    out.append(q.front());
    q.pop_front();
  }
  return 0;
}

// While the gate is closed an acknowledgement waits in it, as one to a slow
// queue service does.
std::mutex g_gateMutex;
// Serves both directions: a test waits on it for g_ackWaiting, FakeAck for the gate to open. Hence
// notify_all, with both flags guarded by g_gateMutex.
std::condition_variable g_gateChanged;
bool g_gateClosed = false;
bool g_ackWaiting = false;

void SetGate(bool closed) {
  std::lock_guard<std::mutex> l(g_gateMutex);
  g_gateClosed = closed;
  g_gateChanged.notify_all();
}

int FakeAck(const RHM_TOPIC&, const std::list<HANDLER_REPLYINFO>& r) {
  {
    // This block lets go of the gate before g_mutex is taken. The reply is recorded only once the
    // gate is open, so g_acks lacks it while the acknowledgement is held.
    std::unique_lock<std::mutex> l(g_gateMutex);
    g_ackWaiting = true;
    g_gateChanged.notify_all();
    g_gateChanged.wait(l, [] { return !g_gateClosed; });
    g_ackWaiting = false;
  }
  std::lock_guard<std::mutex> l(g_mutex);
  g_acks.push_back(r);
  return 0;
}

class Recorder : public RHMessageHandler {
 public:
  explicit Recorder(std::string status) : m_status(std::move(status)) {}
  // Entries arrive preset to "fail". Those for "skip" keep that value; the others get m_status and
  // the handler name, so "ok" and "h0" give "ok:h0".
  int HandleRHMesagge(std::list<RHMCallBack>& messages) override {
    std::lock_guard<std::mutex> l(g_mutex);
    batches.push_back(static_cast<int>(messages.size()));
    for (RHMCallBack& m : messages) {
      EXPECT_EQ("fail", m.strStatus);
      seen.push_back(m.jMessage);
      if (m.strHandler != "skip") m.strStatus = m_status + ":" + m.strHandler;
    }
    return 0;
  }
  std::vector<int> batches;
  std::vector<Json::Value> seen;

 private:
  std::string m_status;
};

bool WaitFor(const std::function<bool()>& cond) {
  for (int i = 0; i < 1500; ++i) {  // 15 s at most
    {
      std::lock_guard<std::mutex> l(g_mutex);
      if (cond()) return true;
    }
    // Sleeps with the lock released, so that FakeFetch, FakeAck and the handler can get in and
    // make the condition true.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Builds the envelope the consumer takes apart: "handler" turns up as strHandler and the object
// under "message" as jMessage, so a handler reads jMessage["n"].
Json::Value Msg(const std::string& handler, int n) {
  Json::Value m;
  m["handler"] = handler;
  m["message"]["n"] = n;
  return m;
}

class Consumer : public ::testing::Test {
 protected:
  // Runs once for the suite, so the tests share one consumer and each subscribes to topics of its
  // own.
  static void SetUpTestSuite() {
    ASSERT_TRUE(InitProcessEnv(4711, nullptr, false, 0, nullptr, true));
    CRHMessage::SetPollIntervals(1, 1);
    CRHMessage::SetQueueOperations(&FakeFetch, &FakeAck);
    ASSERT_NE(nullptr, CRHMessage::Instance());
    EXPECT_NE(nullptr, ZetoAppMgr::Instance()->FindTaskMgrByID(210));
  }
};

TEST_F(Consumer, DrainsInBatchesAndAcknowledgesWithTheHandlersStatus) {
  RHM_TOPIC t{"grp", "alarms"};
  Recorder first("ok"), second("other");
  {
    // Everything is queued before the subscription; a dispatch running during the filling could
    // split the batches differently.
    std::lock_guard<std::mutex> l(g_mutex);
    g_acks.clear();
    for (int i = 0; i < 4; ++i) g_pending[t].push_back(Msg("h" + std::to_string(i), i));
    g_pending[t].push_back(Json::Value(7));  // not an object
  }
  CRHMessage* c = CRHMessage::Instance();
  c->SubscibeRHMessage(first, t);
  c->SubscibeRHMessage(second, t);  // the first handler stays
  CRHMessage::TopicMap m;
  c->GetMapTop2Handle(m);
  ASSERT_EQ(1u, m.size());
  EXPECT_EQ(&first, m[t]);

  // Waits for acknowledgements rather than handler calls: each one follows its handler call, so
  // batches and seen are complete by then.
  ASSERT_TRUE(WaitFor([&] { return g_acks.size() >= 3; }));
  std::lock_guard<std::mutex> l(g_mutex);
  // Five entries at two per fetch give 2, 2 and 1, which puts h3 last in the second
  // acknowledgement.
  EXPECT_EQ((std::vector<int>{2, 2, 1}), first.batches);
  EXPECT_TRUE(second.batches.empty());
  ASSERT_EQ(3u, g_acks.size());
  EXPECT_EQ("h0", g_acks[0].front().strHandler);
  EXPECT_EQ("ok:h0", g_acks[0].front().strStatus);
  EXPECT_EQ("ok:h3", g_acks[1].back().strStatus);
  // The entry that is not an object still reaches the handler, with an empty handler name and a
  // null message, and is acknowledged.
  EXPECT_EQ("", g_acks[2].front().strHandler);
  EXPECT_EQ("ok:", g_acks[2].front().strStatus);
  EXPECT_TRUE(first.seen.back().isNull());
  EXPECT_EQ(2, first.seen[2]["n"].asInt());
}

TEST_F(Consumer, ResubscribingAfterTheLastTopicDispatchesAgain) {
  RHM_TOPIC t{"grp", "inventory"};
  Recorder h("done");
  CRHMessage* c = CRHMessage::Instance();
  c->SubscibeRHMessage(h, t);
  c->UnSubscibeRHMessage(h, RHM_TOPIC{"grp", "alarms"});
  c->UnSubscibeRHMessage(h, t);
  CRHMessage::TopicMap m;
  c->GetMapTop2Handle(m);
  EXPECT_TRUE(m.empty());
  {
    std::lock_guard<std::mutex> l(g_mutex);
    g_acks.clear();
    // Queued while the topic is unsubscribed, so its acknowledgement shows that the second
    // subscription started dispatching again.
    g_pending[t].push_back(Msg("skip", 1));
  }
  c->SubscibeRHMessage(h, t);
  ASSERT_TRUE(WaitFor([&] { return !g_acks.empty(); }));
  std::lock_guard<std::mutex> l(g_mutex);
  EXPECT_EQ("fail", g_acks[0].front().strStatus);  // untouched entries are acknowledged as failed
  c->UnSubscibeRHMessage(h, t);
}

TEST_F(Consumer, ASubscriptionChangeWaitsForTheRunningDispatch) {
  RHM_TOPIC t{"grp", "slowack"}, other{"grp", "other"};
  Recorder h("ok");
  {
    std::lock_guard<std::mutex> l(g_mutex);
    g_acks.clear();
    g_pending[t].push_back(Msg("h", 1));
  }
  // Closed before subscribing, so that the very first acknowledgement is caught.
  SetGate(true);
  CRHMessage* c = CRHMessage::Instance();
  c->SubscibeRHMessage(h, t);
  {
    std::unique_lock<std::mutex> l(g_gateMutex);
    ASSERT_TRUE(g_gateChanged.wait_for(l, std::chrono::seconds(15), [] { return g_ackWaiting; }));
  }
  // The dispatch holds the subscriptions' read lock until its acknowledgement
  // is sent: the change cannot finish while the acknowledgement waits.
  auto changing = std::async(std::launch::async, [&] {
    // A different topic is used, so a delay comes from the lock over all subscriptions and not
    // from the topic being dispatched.
    c->SubscibeRHMessage(h, other);
    c->UnSubscibeRHMessage(h, other);
  });
  const bool held = changing.wait_for(std::chrono::milliseconds(300)) == std::future_status::timeout;
  // Opened before the result is checked: a failed check must not leave the dispatch, and with it
  // the asynchronous change, stuck.
  SetGate(false);
  EXPECT_TRUE(held) << "a subscription change went ahead of a running dispatch";
  ASSERT_EQ(std::future_status::ready, changing.wait_for(std::chrono::seconds(20)));
  changing.get();
  ASSERT_TRUE(WaitFor([&] { return !g_acks.empty(); }));
  {
    std::lock_guard<std::mutex> l(g_mutex);
    EXPECT_EQ("ok:h", g_acks[0].front().strStatus);
  }
  c->UnSubscibeRHMessage(h, t);
}

TEST_F(Consumer, AckListAndRefusedEvents) {
  std::list<RHMCallBack> in;
  std::list<HANDLER_REPLYINFO> out;
  // An empty callback list is refused with -1; a default-constructed entry is accepted and carries
  // "fail".
  EXPECT_EQ(-1, CRHMessage::GetAckInfoFromCallbackRsp(in, out));
  in.push_back(RHMCallBack());
  EXPECT_EQ(0, CRHMessage::GetAckInfoFromCallbackRsp(in, out));
  EXPECT_EQ("fail", out.front().strStatus);
  RHM_TOPIC a{"a", "z"}, b{"b", "a"}, c{"a", "zz"};
  // The first field decides, "a" before "b" despite "z" after "a"; on a tie the second does, "z"
  // before "zz".
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(a < c);
  Recorder h("x");
  CRHMessage::Instance()->SubscibeRHMessage(h, a);
  EXPECT_EQ(-1, TEEventMgr::Instance()->DispatchEvent(TE_EVENT_RHMESSAGE, 0, nullptr));
  CRHMessage::Instance()->UnSubscibeRHMessage(h, a);
}

}  // namespace
