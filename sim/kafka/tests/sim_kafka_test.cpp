// The Kafka stand-in as scripts/run uses it: "serve" announces its address
// in the ready file with the topic made; "publish" sends the shipped sample
// messages, which a consumer of the host's Kafka client reads back in order
// as the JSON the foreign-NE consumer takes; bad arguments and an
// unreachable broker are refused.
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CKafkaClient.h"
#include "TestSupport.h"

namespace {

const char* const kTopic = "InvUnionInterfaceService_mes";

std::string Sample(const std::string& name) { return tolva_test::SourceDir() + "/package/etc/sample/" + name; }

TEST(SimKafka, ServesPublishesAndTheSamplesAreConsumed) {
  tolva_test::TempDir dir;
  const std::string ready = dir.File("kafka.ready");
  tolva_test::ChildProcess serve;
  ASSERT_TRUE(serve.Start({tolva_test::BinaryPath("tolva-sim-kafka"), "serve", "--ready", ready, "--topic", kTopic},
                          {}, dir.File("serve.out")));
  std::string brokers;
  for (int i = 0; i < 100 && brokers.empty(); ++i) {
    if (tolva_test::FileExists(ready)) brokers = tolva_test::ReadFile(ready);
    if (brokers.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  while (!brokers.empty() && (brokers.back() == '\n' || brokers.back() == '\r')) brokers.pop_back();
  ASSERT_FALSE(brokers.empty()) << tolva_test::ReadFile(dir.File("serve.out"));
  EXPECT_EQ(0u, brokers.rfind("127.0.0.1:", 0)) << brokers;

  const std::vector<std::string> samples = {"foreign-ne-add.json", "foreign-ne-update.json", "foreign-ne-del.json"};
  const std::vector<std::string> types = {"add", "update", "del"};
  for (const std::string& s : samples) {
    std::string out;
    ASSERT_EQ(0, tolva_test::RunToEnd({tolva_test::BinaryPath("tolva-sim-kafka"), "publish", "--brokers", brokers,
                                       "--topic", kTopic, "--file", Sample(s)},
                                      {}, dir.File("publish.out"), 30000, out))
        << out;
  }

  CKafkaClient c("bootstrap.servers=" + brokers + ";session.timeout.ms=6000;heartbeat.interval.ms=300;log_level=3");
  ASSERT_EQ(0, c.initConsumer({{"group.id", "simtest"}}));
  ASSERT_EQ(0, c.subscribe({kTopic}));
  for (size_t i = 0; i < samples.size(); ++i) {
    std::string topic, payload;
    int partition = -1;
    int64_t offset = -1;
    ASSERT_EQ(0, c.fetchEvent(topic, payload, partition, offset, 20)) << samples[i];
    EXPECT_EQ(kTopic, topic);
    EXPECT_EQ(static_cast<int64_t>(i), offset);
    EXPECT_EQ(tolva_test::ReadFile(Sample(samples[i])), payload);
    // What the foreign-NE consumer checks first: the envelope.
    Json::Value m;
    Json::CharReaderBuilder b;
    std::string errs;
    std::istringstream in(payload);
    ASSERT_TRUE(Json::parseFromStream(b, in, &m, &errs)) << errs;
    EXPECT_EQ("NetworkElement", m["body"]["category"].asString());
    EXPECT_EQ(types[i], m["body"]["notificationType"].asString());
    EXPECT_TRUE(m["body"]["content"].isArray() && !m["body"]["content"].empty());
    EXPECT_EQ(0, c.commit(topic, partition, offset, 0));
  }
  EXPECT_EQ(0, c.closeConsumer());

  // Refused: a usage error (2), a file that is not there (2), a broker that
  // does not answer (1, after the message time-out).
  struct Bad {
    std::vector<std::string> args;
    int status;
  };
  const int closed = tolva_test::FreePort();
  for (const Bad& bad : std::vector<Bad>{
           {{"publish", "--topic", kTopic, "--file", Sample(samples[0])}, 2},
           {{"publish", "--brokers", brokers, "--topic", kTopic, "--file", dir.File("none.json")}, 2},
           {{"serve", "--topic", "x:0"}, 2},
           {{"publish", "--brokers", "127.0.0.1:" + std::to_string(closed), "--topic", kTopic, "--file",
             Sample(samples[0])},
            1}}) {
    std::vector<std::string> argv = {tolva_test::BinaryPath("tolva-sim-kafka")};
    argv.insert(argv.end(), bad.args.begin(), bad.args.end());
    std::string out;
    EXPECT_EQ(bad.status, tolva_test::RunToEnd(argv, {}, dir.File("bad.out"), 40000, out)) << bad.args[0] << out;
  }

  serve.Signal(SIGTERM);
  EXPECT_EQ(0, serve.Wait(10000)) << tolva_test::ReadFile(dir.File("serve.out"));
}

}  // namespace
