#pragma once
// The host's Kafka client: one consumer of one consumer group, on librdkafka.
//
// Settings: the construction text is a list of librdkafka properties
// "name=value;name=value". An empty text takes them from the deployment file
// (section "kafka": "bootstrap.servers", "security.protocol",
// "session.timeout.ms", "heartbeat.interval.ms", "client.id", all texts);
// initConsumer adds its own map (normally just "group.id") on top.
//
// Fetched events wait in a bounded local queue: once it holds
// "kafka.maxQueuedEvents" events (deployment file, default 1000) or
// "kafka.maxQueuedKBytes" (default 16384) the consumer fetches nothing more
// from the broker until fetchEvent takes events out; nothing is dropped. The
// librdkafka properties queued.min.messages and queued.max.messages.kbytes
// in the settings or in initConsumer's map take precedence. A caller that
// buffers events itself applies back-pressure by not calling fetchEvent
// while its own buffer is full (or with pauseFetching).
//
// Offsets are committed explicitly and only by commit(): a consumer that ends
// without committing leaves its group where the last commit put it, so a
// restarted member of the group resumes at the first event not committed.
// A group that has no committed offset starts at the earliest event.
//
// All calls return 0 on success, else one of the KAFKA_ERR_* codes.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

enum : int {
  KAFKA_ERR_NOT_INIT = 0x4B000001,   // no consumer (initConsumer not called or failed)
  KAFKA_ERR_CONFIG = 0x4B000002,     // a setting was refused, or no broker is configured
  KAFKA_ERR_CREATE = 0x4B000003,     // the consumer could not be created
  KAFKA_ERR_SUBSCRIBE = 0x4B000004,  // the subscription was refused (empty or bad topic list)
  KAFKA_ERR_NO_EVENT = 0x4B000005,   // no event within the wait
  KAFKA_ERR_FETCH = 0x4B000006,      // the fetch reported an error (logged)
  KAFKA_ERR_COMMIT = 0x4B000007,     // the commit failed
  KAFKA_ERR_ARG = 0x4B000008,        // bad argument (empty topic, negative offset or partition)
  KAFKA_ERR_ALREADY = 0x4B000009,    // a consumer exists already
};

// A whole-number setting "kafka.<name>" of the deployment file from 1 to
// `most`, else `fallback` (an unusable value is logged as a warning).
long KafkaSetting(const char* name, long fallback, long most);

// Defaults of the settings kafka.maxQueuedEvents and kafka.maxQueuedKBytes.
constexpr long kDefaultMaxQueuedEvents = 1000;
constexpr long kDefaultMaxQueuedKBytes = 16384;

class CKafkaClient {
 public:
  explicit CKafkaClient(const std::string& settings = "");
  // Ends a consumer that is still open without leaving its group and without
  // committing anything (see abandonConsumer).
  ~CKafkaClient();
  CKafkaClient(const CKafkaClient&) = delete;
  CKafkaClient& operator=(const CKafkaClient&) = delete;

  // Creates the consumer with the settings plus `conf`; "group.id" is required.
  int initConsumer(const std::map<std::string, std::string>& conf);
  // Subscribes to the topics (replacing an earlier subscription).
  int subscribe(const std::vector<std::string>& topics);
  // Waits up to `waitSeconds` for the next event; on success fills topic,
  // payload, partition and offset. KAFKA_ERR_NO_EVENT when none came.
  int fetchEvent(std::string& topic, std::string& payload, int& partition, int64_t& offset, int waitSeconds);
  // Records the event at `offset` as done: the group's committed position of
  // that partition becomes offset + 1. Mode 0 waits for the broker's answer;
  // any other mode commits asynchronously.
  int commit(const std::string& topic, int partition, int64_t offset, int mode);
  // Leaves the group (the subscription is revoked) and releases the consumer.
  int closeConsumer();
  // Releases the consumer without leaving the group or committing: what a
  // process that dies leaves behind. The group moves the partitions on after
  // its session time-out.
  void abandonConsumer();

  // Events fetched from the broker and not yet taken by fetchEvent (0
  // without a consumer).
  size_t queuedEvents() const;
  // Stops (true) or resumes (false) fetching of every assigned partition.
  // Pausing drops the events fetched but not taken; resuming fetches again
  // from the first event not taken, so none is lost or skipped.
  int pauseFetching(bool pause);

  // The group's committed position (the next offset to read) of a partition;
  // -1 when nothing is committed. Needs a consumer.
  int committed(const std::string& topic, int partition, int64_t& nextOffset, int timeoutMs);
  bool isOpen() const;
  // Whether a broker is named: "bootstrap.servers" of the settings, or of
  // the deployment file when the settings are empty. Without one,
  // initConsumer fails with KAFKA_ERR_CONFIG.
  bool hasBrokers() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};
