#include "TNKafkaConsumerMgr.h"

#include <ace/Guard_T.h>
#include <ace/Thread_Manager.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <set>
#include <tuple>

#include "CKafkaClient.h"
#include "JsonUtils.h"
#include "PlinthTrace.h"
#include "ZetoClock.h"
#include "ZetoHostLog.h"
#include "ZetoProcess.h"

namespace RivudUduraKafkaAdapter {

TNKafkaSubscribeInfo TNKafkaConsumerMgr::m_subscribeInfo;
std::unordered_set<std::string> TNKafkaConsumerMgr::m_syncTopics;
std::deque<TNKafkaTopicEvent> TNKafkaConsumerMgr::m_topicEvents;
ACE_RW_Thread_Mutex TNKafkaConsumerMgr::m_Mutex;
std::atomic<bool> TNKafkaConsumerMgr::m_KafkaConsumerRunning{false};
CKafkaClient TNKafkaConsumerMgr::m_objKafkaConsumer("");

namespace {

constexpr int kPauseSeconds = 5;
constexpr int kFetchWait = 3;

// Events fetched and not yet committed (queued, or held behind a failed
// one): the fetch thread waits while they reach the cap, so that a slow
// handler holds the broker back instead of growing the queue.
constexpr size_t kDefaultMaxPending = 1000;
// Passes a failed event is handed again before it is given up (committed
// with an error line): a store that stays down holds its partition that
// long, not for ever.
constexpr long kDefaultHandlerPasses = 60;

std::mutex g_spaceMutex;
std::condition_variable g_spaceCv;
std::atomic<size_t> g_pending{0};

void Released(size_t n) {
  if (n == 0) return;
  g_pending.fetch_sub(n);
  std::lock_guard<std::mutex> lock(g_spaceMutex);
  g_spaceCv.notify_all();
}

// ACE groups of the fetch and dispatch threads of the last Start (each
// spawn makes its own group), -1 before the first.
int g_fetchGroup = -1;
int g_dispatchGroup = -1;

// The pause between passes, on the process clock (a manual one in tests).
void Pause(int seconds) { zeto::SleepFor(std::chrono::seconds(seconds)); }

}  // namespace

void TNKafkaConsumerMgr::RegisterGroupName(const std::string& groupName) {
  Plinth::Trace("[TNKafkaConsumerMgr::RegisterGroupName] regist groupName %s begin", groupName.c_str());
  m_subscribeInfo.m_groupName = groupName;
}

void TNKafkaConsumerMgr::Register(const std::string& topic, const std::shared_ptr<KafkaTopicConsumeHandler>& handler) {
  Plinth::Trace("[TNKafkaConsumerMgr::Register] topic %s regist handler begin", topic.c_str());
  if (topic.empty() || handler == nullptr) {
    Plinth::Trace("[TNKafkaConsumerMgr::Register] topic empty or handler nullptr error");
    return;
  }
  m_subscribeInfo.m_handlers[topic] = handler;
}

void TNKafkaConsumerMgr::PushSyncTopics(const std::vector<std::string>& topics) {
  for (const std::string& t : topics) m_syncTopics.insert(t);
}

KafkaTopicConsumeHandler* TNKafkaConsumerMgr::GetHandlerByTopic(const std::string& topic) {
  auto it = m_subscribeInfo.m_handlers.find(topic);
  return it == m_subscribeInfo.m_handlers.end() ? nullptr : it->second.get();
}

void TNKafkaConsumerMgr::Start() {
  Plinth::Trace("[TNKafkaConsumerMgr::Start] begin");
  if (m_KafkaConsumerRunning.load()) {
    Plinth::Trace("[TNKafkaConsumerMgr::Start] already start");
    return;
  }
  if (m_subscribeInfo.m_groupName.empty() || m_subscribeInfo.m_handlers.empty()) {
    Plinth::Trace("[TNKafkaConsumerMgr::Register] groupName or handler empty error");
    return;
  }
  ACE_Thread_Manager* tm = ACE_Thread_Manager::instance();
  // Threads of an earlier Start end on their own after LogoutKafkaConsumer;
  // a new pair must not share the consumer with them.
  for (int* grp : {&g_fetchGroup, &g_dispatchGroup}) {
    if (*grp != -1) tm->wait_grp(*grp);
    *grp = -1;
  }
  // Events the closed consumer fetched but nobody handled were not committed:
  // the next consumer of the group fetches them again, so they are dropped
  // here instead of being handled twice.
  {
    ACE_Write_Guard<ACE_RW_Thread_Mutex> guard(m_Mutex);
    m_topicEvents.clear();
  }
  g_pending.store(0);
  m_KafkaConsumerRunning.store(true);
  const long flags = THR_NEW_LWP | THR_JOINABLE | THR_INHERIT_SCHED;  // 0x410002
  g_fetchGroup = tm->spawn(&TNKafkaConsumerMgr::FetchConsumerEventLoop, nullptr, flags);
  if (g_fetchGroup == -1) {
    Plinth::Trace("[TNKafkaConsumerMgr::Start] spawn fetch thread failed");
    m_KafkaConsumerRunning.store(false);
    return;
  }
  g_dispatchGroup = tm->spawn(&TNKafkaConsumerMgr::RunConsumerLoop, nullptr, flags);
  if (g_dispatchGroup == -1) {
    Plinth::Trace("[TNKafkaConsumerMgr::Start] spawn dispatch thread failed");
    m_KafkaConsumerRunning.store(false);
  }
  Plinth::Trace("[TNKafkaConsumerMgr::Start] end and start thread loop");
}

void TNKafkaConsumerMgr::LogoutKafkaConsumer() { m_KafkaConsumerRunning.store(false); }

int TNKafkaConsumerMgr::Subscribe(TNKafkaSubscribeInfoInner& info) {
  bool initialised = false;
  while (!ZetoIsExit() && m_KafkaConsumerRunning.load()) {
    std::map<std::string, std::string> conf{{"group.id", info.m_groupName}};
    if (!initialised) {
      int ret = m_objKafkaConsumer.initConsumer(conf);
      if (ret != 0) {
        Plinth::Trace("[TNKafkaConsumerMgr::FetchConsumerEvent] initConsumer failed, ret:%d", ret);
        Pause(kPauseSeconds);
        continue;
      }
    }
    int ret = m_objKafkaConsumer.subscribe(info.m_topics);
    if (ret == 0) {
      Plinth::Trace("[TNKafkaConsumerMgr::FetchConsumerEvent] group [%s] subscribe %d topics", info.m_groupName.c_str(),
                    static_cast<int>(info.m_topics.size()));
      return 0;
    }
    Plinth::Trace("[TNKafkaConsumerMgr::FetchConsumerEvent] subscribe failed, ret:%d", ret);
    Pause(kPauseSeconds);
    initialised = true;
  }
  return -1;
}

void TNKafkaConsumerMgr::FetchEventLoop() {
  Plinth::Trace("[TNKafkaConsumerMgr::FetchEventLoop] start loop");
  const size_t maxPending = static_cast<size_t>(KafkaSetting("maxPendingEvents", kDefaultMaxPending, 10000000));
  while (m_KafkaConsumerRunning.load()) {
    if (ZetoIsExit() || !m_KafkaConsumerRunning.load()) break;
    {
      std::unique_lock<std::mutex> lock(g_spaceMutex);
      if (!g_spaceCv.wait_for(lock, std::chrono::seconds(1), [&] { return g_pending.load() < maxPending; }))
        continue;  // full: look at the running flag again, then wait on
    }
    TNKafkaTopicEvent ev;
    std::string payload;
    if (m_objKafkaConsumer.fetchEvent(ev.m_topic, payload, ev.m_partition, ev.m_offset, kFetchWait) != 0) continue;
    Plinth::Trace("[TNKafkaConsumerMgr::FetchEventLoop] fetchEvent topic [%s] partition[%d] offset[%d]",
                  ev.m_topic.c_str(), ev.m_partition, static_cast<int>(ev.m_offset));
    if (JsonUtils::ParseToJson(ev.m_body, payload) != 0) {
      // Neither handed on nor committed; a later commit of its partition
      // moves the group past it.
      Plinth::Trace("[TNKafkaConsumerMgr::FetchEventLoop] parse Err");
      continue;
    }
    ACE_Write_Guard<ACE_RW_Thread_Mutex> guard(m_Mutex);
    m_topicEvents.push_back(std::move(ev));
    g_pending.fetch_add(1);
  }
}

void* TNKafkaConsumerMgr::FetchConsumerEventLoop(void*) {
  Plinth::Trace("[TNKafkaConsumerMgr::FetchConsumerEvent] thread start");
  TNKafkaSubscribeInfoInner info;
  info.m_groupName = m_subscribeInfo.m_groupName;
  for (const auto& kv : m_subscribeInfo.m_handlers) info.m_topics.push_back(kv.first);
  if (info.m_groupName.empty() || info.m_topics.empty()) {
    Plinth::Trace("[TNKafkaConsumerMgr::FetchConsumerEvent] input m_subscribeInfoInner is null");
    return nullptr;
  }
  int ret = Subscribe(info);
  if (ret != 0) {
    Plinth::Trace("[TNKafkaConsumerMgr::FetchConsumerEvent] Subscribe failed %d", ret);
    // A consumer made by a pass that then stopped is released all the same,
    // so that the next Start can make its own.
    m_objKafkaConsumer.closeConsumer();
    return nullptr;
  }
  FetchEventLoop();
  ret = m_objKafkaConsumer.closeConsumer();
  if (ret != 0) Plinth::Trace("[TNKafkaConsumerMgr::FetchConsumerEvent] closeConsumer failed, ret:%d", ret);
  return nullptr;
}

std::vector<TNKafkaTopicEvent> TNKafkaConsumerMgr::OrderBatch(std::deque<TNKafkaTopicEvent>&& batch) {
  std::vector<TNKafkaTopicEvent> out(std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
  auto key = [](const TNKafkaTopicEvent& e) { return std::tie(e.m_topic, e.m_partition, e.m_offset); };
  // Stable: of equal events the first received comes first and stays.
  std::stable_sort(out.begin(), out.end(),
                   [&](const TNKafkaTopicEvent& a, const TNKafkaTopicEvent& b) { return key(a) < key(b); });
  out.erase(std::unique(out.begin(), out.end(),
                        [&](const TNKafkaTopicEvent& a, const TNKafkaTopicEvent& b) { return key(a) == key(b); }),
            out.end());
  return out;
}

void* TNKafkaConsumerMgr::RunConsumerLoop(void*) {
  Plinth::Trace("[TNKafkaConsumerMgr::RunConsumerLoop] thread start");
  const long passes = KafkaSetting("handlerPasses", kDefaultHandlerPasses, 100000);
  // Events held behind a failed one of their partition, and how often each
  // failed one was handed out.
  std::deque<TNKafkaTopicEvent> held;
  std::map<std::tuple<std::string, int, int64_t>, long> failures;
  for (;;) {
    if (ZetoIsExit() || !m_KafkaConsumerRunning.load()) {
      Plinth::Trace("[TNKafkaConsumerMgr::RunConsumerLoop] ZetoExit or UnRegister has been called, cur thread exit");
      return nullptr;
    }
    std::deque<TNKafkaTopicEvent> taken;
    taken.swap(held);
    {
      ACE_Write_Guard<ACE_RW_Thread_Mutex> guard(m_Mutex);
      for (TNKafkaTopicEvent& e : m_topicEvents) taken.push_back(std::move(e));
      m_topicEvents.clear();
    }
    const size_t before = taken.size();
    std::vector<TNKafkaTopicEvent> batch = OrderBatch(std::move(taken));
    Released(before - batch.size());  // repeats dropped
    std::map<std::string, size_t> perTopic;
    for (const TNKafkaTopicEvent& e : batch) ++perTopic[e.m_topic];
    std::set<std::pair<std::string, int>> blocked;  // partitions behind a failed event
    for (TNKafkaTopicEvent& e : batch) {
      // A stop within the batch ends the thread before the next event.
      if (ZetoIsExit() || !m_KafkaConsumerRunning.load()) return nullptr;
      const auto partition = std::make_pair(e.m_topic, e.m_partition);
      if (blocked.count(partition) != 0) {
        held.push_back(std::move(e));
        continue;
      }
      Plinth::Trace("[TNKafkaConsumerMgr::RunConsumerLoop] curEvent topic [%s]", e.m_topic.c_str());
      size_t& waiting = perTopic[e.m_topic];
      if (m_syncTopics.count(e.m_topic) != 0 && waiting > 1) {
        --waiting;
      } else {
        if (KafkaTopicConsumeHandler* h = GetHandlerByTopic(e.m_topic)) {
          int ret = h->HandleEvent(e.m_topic, e.m_body);
          if (ret != 0) {
            Plinth::Trace("[TNKafkaConsumerMgr::RunConsumerLoop] HandleEvent [%s] failed, ret:%d", e.m_topic.c_str(),
                          ret);
            // Not committed: handed out again in the next pass, the later
            // events of its partition after it, until the pass limit.
            const auto key = std::make_tuple(e.m_topic, e.m_partition, e.m_offset);
            if (++failures[key] < passes) {
              blocked.insert(partition);
              held.push_back(std::move(e));
              continue;
            }
            ZetoHostLog(ZETO_HLOG_ERROR, "kafka",
                        "event %s-%d-%lld: its handler failed %ld times (last %d); given up and committed",
                        e.m_topic.c_str(), e.m_partition, static_cast<long long>(e.m_offset), passes, ret);
          }
        } else {
          Plinth::Trace("[TNKafkaConsumerMgr::RunConsumerLoop] GetHandlerByTopic [%s] ptr is null", e.m_topic.c_str());
        }
      }
      // A committed event is done with, however it went (handled, given up,
      // or a failed sync event passed over for a later one of its topic).
      failures.erase(std::make_tuple(e.m_topic, e.m_partition, e.m_offset));
      int ret = m_objKafkaConsumer.commit(e.m_topic, e.m_partition, e.m_offset, 0);
      Plinth::Trace("[TNKafkaConsumerMgr::RunConsumerLoop] commit [%s]-[%d]-[%ld] ret:%d", e.m_topic.c_str(),
                    e.m_partition, static_cast<long>(e.m_offset), ret);
      Released(1);
    }
    Pause(kPauseSeconds);
  }
}

}  // namespace RivudUduraKafkaAdapter
