// CKafkaClient against librdkafka's mock cluster: fetch, explicit commits,
// a member that dies without committing its last events, and the bounded
// local queue with back-pressure.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "CKafkaClient.h"
#include "KafkaMock.h"
#include "SysConfReader.h"
#include "TestSupport.h"

namespace {

struct Event {
  std::string topic, payload;
  int partition = -1;
  int64_t offset = -1;
};

// Fetches until `count` events arrived or `seconds` passed.
std::vector<Event> FetchSome(CKafkaClient& c, size_t count, int seconds) {
  std::vector<Event> out;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (out.size() < count && std::chrono::steady_clock::now() < end) {
    Event e;
    if (c.fetchEvent(e.topic, e.payload, e.partition, e.offset, 1) == 0) out.push_back(e);
  }
  return out;
}

TEST(KafkaClient, RefusesCallsWithoutConsumerAndSettingsWithoutGroup) {
  CKafkaClient c("bootstrap.servers=127.0.0.1:1");
  EXPECT_TRUE(c.hasBrokers());
  std::string t, p;
  int part = 0;
  int64_t off = 0;
  EXPECT_EQ(KAFKA_ERR_NOT_INIT, c.subscribe({"a"}));
  EXPECT_EQ(KAFKA_ERR_NOT_INIT, c.fetchEvent(t, p, part, off, 0));
  EXPECT_EQ(KAFKA_ERR_NOT_INIT, c.commit("a", 0, 1, 0));
  EXPECT_EQ(KAFKA_ERR_NOT_INIT, c.closeConsumer());
  EXPECT_EQ(KAFKA_ERR_CONFIG, c.initConsumer({}));
  EXPECT_EQ(KAFKA_ERR_CONFIG, c.initConsumer({{"group.id", "g"}, {"no.such.setting", "1"}}));
  ASSERT_EQ(0, c.initConsumer({{"group.id", "g"}}));
  EXPECT_EQ(KAFKA_ERR_ALREADY, c.initConsumer({{"group.id", "g"}}));
  EXPECT_EQ(KAFKA_ERR_SUBSCRIBE, c.subscribe({}));
  EXPECT_EQ(KAFKA_ERR_ARG, c.commit("", 0, 1, 0));
  EXPECT_EQ(KAFKA_ERR_ARG, c.commit("a", 0, -1, 0));
  EXPECT_EQ(0, c.closeConsumer());

  // No broker configured at all (empty settings, default deployment file).
  CKafkaClient none;
  EXPECT_FALSE(none.hasBrokers());
  EXPECT_FALSE(CKafkaClient("client.id=x").hasBrokers());
  EXPECT_EQ(KAFKA_ERR_CONFIG, none.initConsumer({{"group.id", "g"}}));
}

TEST(KafkaClient, RestartAfterCrashResumesAtTheFirstUncommittedEvent) {
  kafka_mock::Cluster mock;
  ASSERT_TRUE(mock.Ok());
  ASSERT_TRUE(mock.CreateTopic("inv", 2));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(mock.Produce("inv", i % 2, "e" + std::to_string(i)));

  std::set<std::string> committedPayloads;
  {
    CKafkaClient a(mock.ClientSettings());
    ASSERT_EQ(0, a.initConsumer({{"group.id", "grp"}}));
    ASSERT_EQ(0, a.subscribe({"inv"}));
    std::vector<Event> got = FetchSome(a, 10, 30);
    ASSERT_EQ(10u, got.size());
    // Commit the first three events of each partition, in offset order.
    for (const Event& e : got) {
      if (e.offset < 3) {
        ASSERT_EQ(0, a.commit(e.topic, e.partition, e.offset, 0));
        committedPayloads.insert(e.payload);
      }
    }
    int64_t next = 0;
    ASSERT_EQ(0, a.committed("inv", 0, next, 5000));
    EXPECT_EQ(3, next);
    // Dies: no leave, no commit of the rest.
    a.abandonConsumer();
  }
  CKafkaClient b(mock.ClientSettings());
  ASSERT_EQ(0, b.initConsumer({{"group.id", "grp"}}));
  ASSERT_EQ(0, b.subscribe({"inv"}));
  std::vector<Event> again = FetchSome(b, 4, 40);
  ASSERT_EQ(4u, again.size());
  std::set<std::string> seen;
  for (const Event& e : again) {
    EXPECT_GE(e.offset, 3) << e.payload;
    EXPECT_EQ(0u, committedPayloads.count(e.payload)) << e.payload << " was committed and came again";
    seen.insert(e.payload);
  }
  // Nothing lost: e6..e9 (offsets 3 and 4 of both partitions) all came back.
  EXPECT_EQ((std::set<std::string>{"e6", "e7", "e8", "e9"}), seen);
  for (const Event& e : again) EXPECT_EQ(0, b.commit(e.topic, e.partition, e.offset, 0)) << e.payload;
  int64_t next = 0;
  ASSERT_EQ(0, b.committed("inv", 1, next, 5000));
  EXPECT_EQ(5, next);
  EXPECT_EQ(0, b.closeConsumer());

  // A member that left the group in order is followed by one that commits.
  ASSERT_TRUE(mock.Produce("inv", 0, "e10"));
  CKafkaClient c(mock.ClientSettings());
  ASSERT_EQ(0, c.initConsumer({{"group.id", "grp"}}));
  ASSERT_EQ(0, c.subscribe({"inv"}));
  std::vector<Event> last = FetchSome(c, 1, 40);
  ASSERT_EQ(1u, last.size());
  EXPECT_EQ("e10", last[0].payload);
  EXPECT_EQ(0, c.commit(last[0].topic, last[0].partition, last[0].offset, 0));
  EXPECT_EQ(0, c.closeConsumer());
}

// 3000 events of 1 kB; the deployment file caps the local queue at 50
// events. A consumer that stops taking events holds the broker back: the
// queue stays near its cap (one fetch answer of at most 1 MiB may come on
// top) instead of taking in all 3000, and every event then comes, in order.
TEST(KafkaClient, TheLocalQueueIsBoundedAndLosesNothing) {
  tolva_test::TempDir dir;
  tolva_test::WriteFile(dir.File("tolva-deploy.json"), R"({"kafka": {"maxQueuedEvents": 50}})");
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(dir.File("tolva-deploy.json")));
  kafka_mock::Cluster mock;
  ASSERT_TRUE(mock.Ok());
  ASSERT_TRUE(mock.CreateTopic("bulk", 1));
  constexpr int kEvents = 3000;
  ASSERT_TRUE(mock.ProduceMany("bulk", 0, kEvents, 1000, "b"));
  CKafkaClient c(mock.ClientSettings());
  ASSERT_EQ(0, c.initConsumer({{"group.id", "bulk-grp"}}));
  ASSERT_EQ(0, c.subscribe({"bulk"}));
  std::vector<Event> got = FetchSome(c, 1, 30);
  ASSERT_EQ(1u, got.size());
  // The handler is busy: nothing is taken. Fetching stops near the cap.
  size_t most = 0;
  for (int i = 0; i < 30; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    most = std::max(most, c.queuedEvents());
  }
  EXPECT_GE(most, 1u);
  EXPECT_LE(most, 50u + 1049u) << "the queue grew past its cap and one fetch answer";
  // The handler drains: all events, each once, in offset order.
  std::vector<Event> rest = FetchSome(c, kEvents - 1, 60);
  ASSERT_EQ(static_cast<size_t>(kEvents - 1), rest.size());
  for (size_t i = 0; i < rest.size(); ++i) ASSERT_EQ(static_cast<int64_t>(i + 1), rest[i].offset);
  EXPECT_EQ(0u, rest.back().payload.rfind("b2999.", 0));
  EXPECT_EQ(0, c.closeConsumer());
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
}

// A paused consumer gets nothing; resumed, it goes on at the first event
// it did not take.
TEST(KafkaClient, PausedFetchingResumesAtTheNextEvent) {
  kafka_mock::Cluster mock;
  ASSERT_TRUE(mock.Ok());
  ASSERT_TRUE(mock.CreateTopic("pz", 1));
  ASSERT_TRUE(mock.ProduceMany("pz", 0, 200, 100, "p"));
  CKafkaClient c(mock.ClientSettings());
  EXPECT_EQ(KAFKA_ERR_NOT_INIT, c.pauseFetching(true));
  EXPECT_EQ(0u, c.queuedEvents());
  ASSERT_EQ(0, c.initConsumer({{"group.id", "pz-grp"}}));
  ASSERT_EQ(0, c.subscribe({"pz"}));
  std::vector<Event> first = FetchSome(c, 10, 30);
  ASSERT_EQ(10u, first.size());
  ASSERT_EQ(0, c.pauseFetching(true));
  Event e;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(KAFKA_ERR_NO_EVENT, c.fetchEvent(e.topic, e.payload, e.partition, e.offset, 1));
  ASSERT_EQ(0, c.pauseFetching(false));
  std::vector<Event> rest = FetchSome(c, 190, 30);
  ASSERT_EQ(190u, rest.size());
  for (size_t i = 0; i < rest.size(); ++i) ASSERT_EQ(static_cast<int64_t>(i + 10), rest[i].offset);
  EXPECT_EQ(0, c.closeConsumer());
}

}  // namespace
