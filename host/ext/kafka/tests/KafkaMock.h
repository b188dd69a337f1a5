#pragma once
// librdkafka's built-in mock cluster, in process: real broker protocol
// (metadata, produce, fetch, consumer groups, offset commits) without a
// broker. A test makes one, creates its topics and produces events into
// chosen partitions.

#include <cstdint>
#include <string>

struct rd_kafka_s;

namespace kafka_mock {

class Cluster {
 public:
  explicit Cluster(int brokers = 1);
  ~Cluster();
  Cluster(const Cluster&) = delete;
  Cluster& operator=(const Cluster&) = delete;

  bool Ok() const { return m_producer != nullptr && !m_bootstraps.empty(); }
  const std::string& Bootstraps() const { return m_bootstraps; }
  // Settings text for CKafkaClient: bootstrap servers and short group timers.
  std::string ClientSettings() const;
  bool CreateTopic(const std::string& topic, int partitions);
  // Produces one event into the partition and waits until it is stored.
  bool Produce(const std::string& topic, int partition, const std::string& payload);
  // Produces `count` events "<prefix><n>" padded to `size` bytes, then waits
  // until all are stored.
  bool ProduceMany(const std::string& topic, int partition, int count, size_t size, const std::string& prefix);

 private:
  rd_kafka_s* m_producer = nullptr;
  std::string m_bootstraps;
};

}  // namespace kafka_mock
