// CKafkaClient against librdkafka's mock cluster: fetch, explicit commits,
// and a member that dies without committing its last events.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "CKafkaClient.h"
#include "KafkaMock.h"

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

}  // namespace
