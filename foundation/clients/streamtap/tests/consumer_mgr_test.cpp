// The consumer manager against librdkafka's mock cluster, on a manual clock so
// that each batch is taken when the test advances time: batches ordered and
// de-duplicated, sync topics, bad payloads, commits, restart.
#include <ace/OS_NS_sys_time.h>
#include <ace/Thread_Manager.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "CKafkaClient.h"
#include "KafkaMock.h"
#include "PlinthLog.h"
#include "SysConfReader.h"
#include "TNKafkaConsumerMgr.h"
#include "TestSupport.h"
#include "ZetoClock.h"
#include "ZetoHostLog.h"

using namespace RivudUduraKafkaAdapter;

namespace {

class Lines {
 public:
  Lines() {
    Plinth::SetLogTap([this](int, unsigned int, const std::string& text) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_lines.push_back(text);
    });
  }
  ~Lines() { Plinth::SetLogTap(nullptr); }
  size_t Count(const std::string& part) {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const std::string& l : m_lines) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  std::string Matching(const std::string& part) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string out;
    for (const std::string& l : m_lines)
      if (l.find(part) != std::string::npos) out += l + "\n";
    return out;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

class Recorder : public KafkaTopicConsumeHandler {
 public:
  // failures: value → how many times its handling fails (-1: always).
  Recorder(const char* key, std::map<int, int> failures = {}, int stopOn = -1)
      : m_key(key), m_failures(std::move(failures)), m_stopOn(stopOn) {}
  int HandleEvent(const std::string&, const Json::Value& body) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    int v = body[m_key].asInt();
    m_seen.push_back(v);
    if (v == m_stopOn) TNKafkaConsumerMgr::LogoutKafkaConsumer();
    auto f = m_failures.find(v);
    if (f == m_failures.end() || f->second == 0) return 0;
    if (f->second > 0) --f->second;
    return 7;
  }
  std::vector<int> Seen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
  }

 private:
  std::string m_key;
  std::map<int, int> m_failures;
  int m_stopOn;
  std::mutex m_mutex;
  std::vector<int> m_seen;
};

bool WaitFor(const std::function<bool()>& pred, int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Advances the manual clock past the dispatch pause until `pred` holds.
bool AdvanceUntil(zeto::ManualClock& clock, const std::function<bool()>& pred, int seconds) {
  return WaitFor(
      [&] {
        if (pred()) return true;
        clock.Advance(std::chrono::seconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        return pred();
      },
      seconds);
}

TNKafkaTopicEvent Ev(const char* topic, int partition, int64_t offset, int mark) {
  TNKafkaTopicEvent e;
  e.m_topic = topic;
  e.m_partition = partition;
  e.m_offset = offset;
  e.m_body["mark"] = mark;
  return e;
}

TEST(KafkaConsumerMgr, BatchesAreOrderedByTopicPartitionOffsetAndRepeatsDropped) {
  std::deque<TNKafkaTopicEvent> in{Ev("b", 0, 7, 1), Ev("b", 0, 5, 2), Ev("a", 1, 0, 3),  Ev("ab", 0, 0, 4),
                                   Ev("a", 0, 9, 5), Ev("b", 0, 5, 6), Ev("b", -1, 2, 7), Ev("a", 0, -3, 8)};
  std::vector<TNKafkaTopicEvent> out = TNKafkaConsumerMgr::OrderBatch(std::move(in));
  std::vector<int> marks;
  for (const auto& e : out) marks.push_back(e.m_body["mark"].asInt());
  // a/0/-3, a/0/9, a/1/0, ab/0/0, b/-1/2, b/0/5 (first of the two), b/0/7
  EXPECT_EQ((std::vector<int>{8, 5, 3, 4, 7, 2, 1}), marks);
}

// Runs first: nothing is registered yet in this process.
TEST(KafkaConsumerMgr, StartRefusesWithoutGroupOrHandlerAndRegisterKeepsTheLastHandler) {
  Lines lines;
  TNKafkaConsumerMgr::Start();
  TNKafkaConsumerMgr::RegisterGroupName("g-refuse");
  TNKafkaConsumerMgr::Start();
  EXPECT_EQ(2u, lines.Count("[TNKafkaConsumerMgr::Register] groupName or handler empty error"));
  EXPECT_EQ(0u, lines.Count("thread start"));

  auto first = std::make_shared<Recorder>("n");
  auto second = std::make_shared<Recorder>("n");
  TNKafkaConsumerMgr::Register("", first);
  TNKafkaConsumerMgr::Register("t", nullptr);
  EXPECT_EQ(2u, lines.Count("[TNKafkaConsumerMgr::Register] topic empty or handler nullptr error"));
  EXPECT_EQ(nullptr, TNKafkaConsumerMgr::GetHandlerByTopic(""));
  EXPECT_EQ(nullptr, TNKafkaConsumerMgr::GetHandlerByTopic("t"));
  TNKafkaConsumerMgr::Register("t", first);
  TNKafkaConsumerMgr::Register("t", second);
  EXPECT_EQ(second.get(), TNKafkaConsumerMgr::GetHandlerByTopic("t"));
  EXPECT_EQ(1, first.use_count());
}

std::mutex g_hostMutex;
std::vector<std::string> g_hostLines;
void HostSink(int level, const char* component, const char* text) {
  std::lock_guard<std::mutex> lock(g_hostMutex);
  g_hostLines.push_back(std::to_string(level) + " " + component + ": " + text);
}
size_t HostLines(const std::string& part) {
  std::lock_guard<std::mutex> lock(g_hostMutex);
  size_t n = 0;
  for (const std::string& l : g_hostLines) n += l.find(part) != std::string::npos ? 1 : 0;
  return n;
}

// A deployment without a "kafka" section: the Kafka client says once that
// no broker is configured, and the fetch thread tries to make the consumer
// every 5 s until it is stopped.
TEST(KafkaConsumerMgr, WithoutBrokersTheConsumerIsTriedAgainEveryPause) {
  tolva_test::TempDir dir;
  const std::string deploy = dir.File("deploy.json");
  tolva_test::WriteFile(deploy, R"({"web": {"port": 0}})");
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  Lines lines;
  ZetoHostLogSetSink(&HostSink);
  TNKafkaConsumerMgr::RegisterGroupName("g-off");
  TNKafkaConsumerMgr::Register("t", std::make_shared<Recorder>("n"));
  TNKafkaConsumerMgr::Start();
  ASSERT_TRUE(AdvanceUntil(
      clock, [&] { return lines.Count("[TNKafkaConsumerMgr::FetchConsumerEvent] initConsumer failed, ret:") >= 3; },
      30))
      << lines.Matching("TNKafkaConsumerMgr");
  TNKafkaConsumerMgr::LogoutKafkaConsumer();
  ASSERT_TRUE(AdvanceUntil(
      clock, [&] { return lines.Count("cur thread exit") == 1; }, 30))
      << lines.Matching("TNKafkaConsumerMgr");
  ACE_Thread_Manager::instance()->wait();
  ZetoHostLogSetSink(nullptr);
  zeto::SetClock(nullptr);
  std::vector<std::string> host;
  {
    std::lock_guard<std::mutex> lock(g_hostMutex);
    host.swap(g_hostLines);
  }
  ASSERT_EQ(1u, host.size()) << ::testing::PrintToString(host);
  EXPECT_EQ(std::to_string(ZETO_HLOG_WARN) + " kafka: initConsumer: no bootstrap.servers configured", host[0]);
  EXPECT_EQ(1u, lines.Count("[TNKafkaConsumerMgr::FetchConsumerEvent] Subscribe failed -1"));
}

TEST(KafkaConsumerMgr, DispatchesOrderedBatchesCommitsEverythingAndResumesAfterRestart) {
  kafka_mock::Cluster mock;
  ASSERT_TRUE(mock.Ok());
  ASSERT_TRUE(mock.CreateTopic("inv", 2));
  ASSERT_TRUE(mock.CreateTopic("sync", 1));
  ASSERT_TRUE(mock.CreateTopic("t", 1));
  tolva_test::TempDir dir;
  std::string deploy = dir.File("deploy.json");
  tolva_test::WriteFile(deploy, "{\"kafka\": {\"bootstrap.servers\": \"" + mock.Bootstraps() +
                                    "\", \"session.timeout.ms\": \"6000\", \"heartbeat.interval.ms\": \"300\", "
                                    "\"handlerPasses\": 3}}");
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));

  ASSERT_TRUE(mock.Produce("inv", 1, "{\"n\":1}"));
  ASSERT_TRUE(mock.Produce("inv", 0, "{\"n\":0}"));
  ASSERT_TRUE(mock.Produce("inv", 0, "this is not json"));
  ASSERT_TRUE(mock.Produce("inv", 0, "{\"n\":2}"));
  ASSERT_TRUE(mock.Produce("inv", 1, "{\"n\":9}"));
  ASSERT_TRUE(mock.Produce("inv", 1, "{\"n\":3}"));
  for (int s = 1; s <= 3; ++s) ASSERT_TRUE(mock.Produce("sync", 0, "{\"s\":" + std::to_string(s) + "}"));
  // Payloads that are no whole JSON text: one followed by more text, and
  // one nested deeper than the parser goes (the fetch thread survives it).
  ASSERT_TRUE(mock.Produce("t", 0, "{\"n\":1} and more"));
  ASSERT_TRUE(mock.Produce("t", 0, std::string(5000, '[') + std::string(5000, ']')));

  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  Lines lines;
  ZetoHostLogSetSink(&HostSink);
  auto inv = std::make_shared<Recorder>("n", std::map<int, int>{{2, 2}, {9, -1}}, 5);
  auto sync = std::make_shared<Recorder>("s");
  TNKafkaConsumerMgr::RegisterGroupName("tap-group");
  TNKafkaConsumerMgr::Register("inv", inv);
  TNKafkaConsumerMgr::Register("sync", sync);
  TNKafkaConsumerMgr::PushSyncTopics({"sync"});
  TNKafkaConsumerMgr::Start();
  TNKafkaConsumerMgr::Start();
  EXPECT_EQ(1u, lines.Count("[TNKafkaConsumerMgr::Start] already start"));

  // Every event is queued before the first batch is taken.
  ASSERT_TRUE(WaitFor([&] { return lines.Count("FetchEventLoop] fetchEvent topic") == 11; }, 60));
  ASSERT_TRUE(WaitFor([&] { return lines.Count("[TNKafkaConsumerMgr::FetchEventLoop] parse Err") == 3; }, 10));
  ASSERT_TRUE(AdvanceUntil(
      clock, [&] { return lines.Count("RunConsumerLoop] commit [") == 8; }, 60));

  // Partition 0 before partition 1; the bad payload is dropped; of the sync
  // topic only the last event. A failing handler is traced and its event is
  // not committed but handed out again in the next pass, the later events of
  // its partition behind it: 2 succeeds on its third pass; 9 always fails
  // and is given up after three passes (3 of its partition waits for that).
  EXPECT_EQ((std::vector<int>{0, 2, 1, 9, 2, 9, 2, 9, 3}), inv->Seen());
  EXPECT_EQ((std::vector<int>{3}), sync->Seen());
  EXPECT_EQ(5u, lines.Count("[TNKafkaConsumerMgr::RunConsumerLoop] HandleEvent [inv] failed, ret:7"));
  EXPECT_EQ(1u, HostLines("5 kafka: event inv-1-1: its handler failed 3 times (last 7); given up and committed"));
  EXPECT_EQ(8u, lines.Count("] ret:0"));
  EXPECT_EQ(0u, lines.Count("commit [inv]-[0]-[1]")) << "the bad payload is not committed";
  EXPECT_EQ(0u, lines.Count("commit [t]")) << "nor are the two of topic t";
  EXPECT_EQ(0u, lines.Count("curEvent topic [t]"));
  EXPECT_EQ(1u, lines.Count("commit [inv]-[0]-[2] ret:0"));

  // Stop, add an event while stopped, start again: only the new event comes.
  TNKafkaConsumerMgr::LogoutKafkaConsumer();
  ASSERT_TRUE(AdvanceUntil(
      clock, [&] { return lines.Count("cur thread exit") == 1; }, 30));
  ASSERT_TRUE(mock.Produce("inv", 0, "{\"n\":4}"));
  TNKafkaConsumerMgr::Start();
  // The stopping fetch thread may still have fetched it; either way it is
  // handled once, by the new pair of threads, and committed.
  ASSERT_TRUE(WaitFor([&] { return lines.Count("offset[3]") >= 1; }, 60));
  ASSERT_TRUE(AdvanceUntil(
      clock, [&] { return lines.Count("commit [inv]-[0]-[3]") == 1; }, 60));
  EXPECT_EQ((std::vector<int>{0, 2, 1, 9, 2, 9, 2, 9, 3, 4}), inv->Seen());
  EXPECT_EQ(1u, lines.Count("commit [inv]-[0]-[3] ret:0")) << lines.Matching("commit [");
  EXPECT_EQ(9u, lines.Count("RunConsumerLoop] commit ["));

  // A stop while a batch is handled ends the dispatch before the next event:
  // the handler of 5 stops the manager, 6 is neither handled nor committed.
  ASSERT_TRUE(mock.Produce("inv", 0, "{\"n\":5}"));
  ASSERT_TRUE(mock.Produce("inv", 0, "{\"n\":6}"));
  ASSERT_TRUE(WaitFor([&] { return lines.Count("partition[0] offset[5]") == 1; }, 60));
  ASSERT_TRUE(AdvanceUntil(
      clock, [&] { return inv->Seen().size() == 11; }, 60));
  // Both threads end without the clock moving on: the dispatch thread at its
  // check before the next event (with no exit line), the fetch thread after
  // its current fetch.
  ACE_Time_Value until = ACE_OS::gettimeofday() + ACE_Time_Value(60);
  ASSERT_EQ(0, ACE_Thread_Manager::instance()->wait(&until));
  EXPECT_EQ(1u, lines.Count("cur thread exit"));
  EXPECT_EQ((std::vector<int>{0, 2, 1, 9, 2, 9, 2, 9, 3, 4, 5}), inv->Seen());
  EXPECT_EQ(1u, lines.Count("commit [inv]-[0]-[4] ret:0"));
  EXPECT_EQ(0u, lines.Count("commit [inv]-[0]-[5]"));
  CKafkaClient probe(mock.ClientSettings());
  ASSERT_EQ(0, probe.initConsumer({{"group.id", "tap-group"}}));
  for (auto [topic, part, next] :
       std::vector<std::tuple<const char*, int, int64_t>>{{"inv", 0, 5}, {"inv", 1, 3}, {"sync", 0, 3}}) {
    int64_t got = -2;
    ASSERT_EQ(0, probe.committed(topic, part, got, 5000)) << topic << part;
    EXPECT_EQ(next, got) << topic << "-" << part;
  }

  probe.closeConsumer();
  ZetoHostLogSetSink(nullptr);
  zeto::SetClock(nullptr);
}

// A failing handler of a sync topic holds its last event until a later event
// of the topic comes: then the held one is passed over and committed without
// being handed out again, and the later one is handled.
TEST(KafkaConsumerMgr, AFailedSyncEventIsPassedOverForALaterOne) {
  kafka_mock::Cluster mock;
  ASSERT_TRUE(mock.Ok());
  ASSERT_TRUE(mock.CreateTopic("inv", 1));
  ASSERT_TRUE(mock.CreateTopic("sync", 1));
  tolva_test::TempDir dir;
  std::string deploy = dir.File("deploy.json");
  tolva_test::WriteFile(deploy, "{\"kafka\": {\"bootstrap.servers\": \"" + mock.Bootstraps() +
                                    "\", \"session.timeout.ms\": \"6000\", \"heartbeat.interval.ms\": \"300\", "
                                    "\"handlerPasses\": 1000}}");
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
  ASSERT_TRUE(mock.Produce("sync", 0, "{\"s\":1}"));
  {
    std::lock_guard<std::mutex> lock(g_hostMutex);
    g_hostLines.clear();
  }
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  Lines lines;
  ZetoHostLogSetSink(&HostSink);
  auto sync = std::make_shared<Recorder>("s", std::map<int, int>{{1, -1}});
  TNKafkaConsumerMgr::RegisterGroupName("g-syncfail");
  TNKafkaConsumerMgr::Register("sync", sync);
  TNKafkaConsumerMgr::Start();
  ASSERT_TRUE(WaitFor([&] { return lines.Count("fetchEvent topic [sync] partition[0] offset[0]") == 1; }, 60));
  ASSERT_TRUE(AdvanceUntil(
      clock, [&] { return lines.Count("HandleEvent [sync] failed, ret:7") >= 2; }, 60))
      << lines.Matching("TNKafkaConsumerMgr");
  EXPECT_EQ(0u, lines.Count("commit [sync]"));
  ASSERT_TRUE(mock.Produce("sync", 0, "{\"s\":2}"));
  ASSERT_TRUE(WaitFor([&] { return lines.Count("fetchEvent topic [sync] partition[0] offset[1]") == 1; }, 60));
  ASSERT_TRUE(AdvanceUntil(
      clock, [&] { return lines.Count("commit [sync]-[0]-[1]") == 1; }, 60))
      << lines.Matching("TNKafkaConsumerMgr");
  TNKafkaConsumerMgr::LogoutKafkaConsumer();
  ASSERT_TRUE(AdvanceUntil(
      clock, [&] { return lines.Count("cur thread exit") == 1; }, 30));
  ACE_Time_Value until = ACE_OS::gettimeofday() + ACE_Time_Value(60);
  ASSERT_EQ(0, ACE_Thread_Manager::instance()->wait(&until));

  const std::vector<int> seen = sync->Seen();
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(2, seen.back());
  EXPECT_EQ(std::vector<int>(seen.size() - 1, 1), std::vector<int>(seen.begin(), seen.end() - 1));
  EXPECT_EQ(seen.size() - 1, lines.Count("HandleEvent [sync] failed, ret:7"));
  EXPECT_EQ(1u, lines.Count("commit [sync]-[0]-[0] ret:0"));
  EXPECT_EQ(1u, lines.Count("commit [sync]-[0]-[1] ret:0"));
  EXPECT_EQ(0u, HostLines("given up"));
  ZetoHostLogSetSink(nullptr);
  zeto::SetClock(nullptr);
}

// Runs last: the topic "^(" is no valid pattern, so every subscription of the
// group fails after its consumer was made. A stop ends the fetch thread with
// "Subscribe failed -1"; the next Start makes its consumer again (the stopped
// one's consumer was released) and fails only at subscribing.
TEST(KafkaConsumerMgr, AFailedSubscriptionLeavesNoConsumerBehindForTheNextStart) {
  kafka_mock::Cluster mock;
  ASSERT_TRUE(mock.Ok());
  tolva_test::TempDir dir;
  std::string deploy = dir.File("deploy.json");
  tolva_test::WriteFile(deploy, "{\"kafka\": {\"bootstrap.servers\": \"" + mock.Bootstraps() + "\"}}");
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  Lines lines;
  TNKafkaConsumerMgr::RegisterGroupName("g-badsub");
  TNKafkaConsumerMgr::Register("^(", std::make_shared<Recorder>("n"));
  for (size_t run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    TNKafkaConsumerMgr::Start();
    ASSERT_TRUE(AdvanceUntil(
        clock, [&] { return lines.Count("[TNKafkaConsumerMgr::FetchConsumerEvent] subscribe failed, ret:") >= 2 * run; },
        30))
        << lines.Matching("TNKafkaConsumerMgr");
    TNKafkaConsumerMgr::LogoutKafkaConsumer();
    ASSERT_TRUE(AdvanceUntil(
        clock,
        [&] {
          return lines.Count("[TNKafkaConsumerMgr::FetchConsumerEvent] Subscribe failed -1") == run &&
                 lines.Count("cur thread exit") == run;
        },
        30))
        << lines.Matching("TNKafkaConsumerMgr");
    ACE_Time_Value until = ACE_OS::gettimeofday() + ACE_Time_Value(60);
    ASSERT_EQ(0, ACE_Thread_Manager::instance()->wait(&until));
  }
  EXPECT_EQ(0u, lines.Count("initConsumer failed")) << lines.Matching("TNKafkaConsumerMgr");
  zeto::SetClock(nullptr);
}

}  // namespace
