#pragma once
// The Kafka consumer manager of a process: one consumer group, one handler per
// topic. Start spawns a fetch thread, which subscribes the group and queues
// every fetched event with its JSON body, and a dispatch thread, which every
// 5 seconds takes the queued events as one batch, orders it by topic,
// partition and offset (dropping repeats), hands each event to its topic's
// handler and commits its offset. Of a sync topic only the last event of a
// batch reaches the handler; every event is committed. An event whose
// handler fails is not committed: it is handed out again in the next pass
// (the later events of its partition wait behind it) until
// kafka.handlerPasses (60) passes failed, then given up with an error line.
// The fetch thread stops fetching while kafka.maxPendingEvents (1000) events
// are fetched and not committed.

#include <ace/RW_Thread_Mutex.h>
#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class CKafkaClient;

namespace RivudUduraKafkaAdapter {

class KafkaTopicConsumeHandler {
 public:
  virtual ~KafkaTopicConsumeHandler() = default;
  // 0 for success.
  virtual int HandleEvent(const std::string& topic, const Json::Value& body) = 0;
};

struct TNKafkaSubscribeInfoInner {
  std::string m_groupName;
  std::vector<std::string> m_topics;
};

struct TNKafkaSubscribeInfo {
  std::string m_groupName;
  std::map<std::string, std::shared_ptr<KafkaTopicConsumeHandler>> m_handlers;
};

// One fetched event whose payload parsed as JSON.
struct TNKafkaTopicEvent {
  std::string m_topic;
  int m_partition = 0;
  int64_t m_offset = 0;
  Json::Value m_body;
};

class TNKafkaConsumerMgr {
 public:
  static void RegisterGroupName(const std::string& groupName);
  static void Register(const std::string& topic, const std::shared_ptr<KafkaTopicConsumeHandler>& handler);
  static void PushSyncTopics(const std::vector<std::string>& topics);
  static KafkaTopicConsumeHandler* GetHandlerByTopic(const std::string& topic);
  static void Start();
  static void LogoutKafkaConsumer();

  // Thread bodies (called by the manager only).
  static int Subscribe(TNKafkaSubscribeInfoInner& info);
  static void FetchEventLoop();
  static void* FetchConsumerEventLoop(void* arg);
  static void* RunConsumerLoop(void* arg);

  // Orders a batch by topic, partition and offset; of events with the same
  // three only the first received stays.
  static std::vector<TNKafkaTopicEvent> OrderBatch(std::deque<TNKafkaTopicEvent>&& batch);

 private:
  static TNKafkaSubscribeInfo m_subscribeInfo;
  static std::unordered_set<std::string> m_syncTopics;
  static std::deque<TNKafkaTopicEvent> m_topicEvents;
  static ACE_RW_Thread_Mutex m_Mutex;
  static std::atomic<bool> m_KafkaConsumerRunning;
  static CKafkaClient m_objKafkaConsumer;
};

}  // namespace RivudUduraKafkaAdapter
