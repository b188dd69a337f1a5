#include "CKafkaClient.h"

#include <json/json.h>
#include <librdkafka/rdkafka.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "SysConfReader.h"
#include "ZetoHostLog.h"

namespace {

const char* const kLog = "kafka";

// Deployment-file settings a client takes when it is given none.
const char* const kDeployKeys[] = {"bootstrap.servers",     "security.protocol", "session.timeout.ms",
                                   "heartbeat.interval.ms", "client.id",         "debug"};

std::map<std::string, std::string> ParseSettings(const std::string& text) {
  std::map<std::string, std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    size_t eq = item.find('=');
    if (eq != std::string::npos && eq > 0) out[item.substr(0, eq)] = item.substr(eq + 1);
    start = end + 1;
  }
  return out;
}


constexpr int kCommitRetries = 10;
constexpr int kCommitRetryMs = 500;

bool RejoinError(rd_kafka_resp_err_t err) {
  return err == RD_KAFKA_RESP_ERR_UNKNOWN_MEMBER_ID || err == RD_KAFKA_RESP_ERR_ILLEGAL_GENERATION ||
         err == RD_KAFKA_RESP_ERR_REBALANCE_IN_PROGRESS;
}

void OnLog(const rd_kafka_t*, int level, const char* fac, const char* buf) {
  // syslog levels: 0..3 error, 4 warning, 5..6 info, 7 debug
  int lvl = level <= 3 ? ZETO_HLOG_ERROR : level == 4 ? ZETO_HLOG_WARN : level <= 6 ? ZETO_HLOG_INFO : ZETO_HLOG_DEBUG;
  ZetoHostLog(lvl, kLog, "%s: %s", fac, buf);
}

}  // namespace

long KafkaSetting(const char* name, long fallback, long most) {
  Json::Value v;
  if (!ZETOcommon::SysConfReader::Instance()->getValue(std::string("kafka/") + name, v)) return fallback;
  if (v.isIntegral() && v.asInt64() >= 1 && v.asInt64() <= most) return static_cast<long>(v.asInt64());
  ZetoHostLog(ZETO_HLOG_WARN, kLog, "setting kafka.%s is not a whole number from 1 to %ld; %ld is used", name, most,
              fallback);
  return fallback;
}

struct CKafkaClient::Impl {
  std::map<std::string, std::string> settings;
  mutable std::shared_mutex mutex;  // shared: calls on the consumer; exclusive: its creation and end
  rd_kafka_t* rk = nullptr;
  std::string group;
  std::atomic<bool> noBrokersSaid{false};

  void Release(bool leaveGroup) {
    std::unique_lock<std::shared_mutex> lock(mutex);
    if (rk == nullptr) return;
    if (leaveGroup) {
      rd_kafka_resp_err_t err = rd_kafka_consumer_close(rk);
      if (err != RD_KAFKA_RESP_ERR_NO_ERROR)
        ZetoHostLog(ZETO_HLOG_WARN, kLog, "group %s: close: %s", group.c_str(), rd_kafka_err2str(err));
      rd_kafka_destroy(rk);
    } else {
      rd_kafka_destroy_flags(rk, RD_KAFKA_DESTROY_F_NO_CONSUMER_CLOSE);
    }
    rk = nullptr;
  }
};

CKafkaClient::CKafkaClient(const std::string& settings) : m_impl(std::make_unique<Impl>()) {
  m_impl->settings = ParseSettings(settings);
}

CKafkaClient::~CKafkaClient() { m_impl->Release(false); }

bool CKafkaClient::isOpen() const {
  std::shared_lock<std::shared_mutex> lock(m_impl->mutex);
  return m_impl->rk != nullptr;
}

namespace {

// The client's own settings, else those of the deployment file.
std::map<std::string, std::string> EffectiveSettings(const std::map<std::string, std::string>& own) {
  std::map<std::string, std::string> all = own;
  if (all.empty()) {
    ZETOcommon::SysConfReader* cfg = ZETOcommon::SysConfReader::Instance();
    for (const char* key : kDeployKeys) {
      std::string v = cfg->getText(std::string("kafka/") + key);
      if (!v.empty()) all[key] = v;
    }
  }
  return all;
}

}  // namespace

bool CKafkaClient::hasBrokers() const {
  std::map<std::string, std::string> all = EffectiveSettings(m_impl->settings);
  auto it = all.find("bootstrap.servers");
  return it != all.end() && !it->second.empty();
}

int CKafkaClient::initConsumer(const std::map<std::string, std::string>& conf) {
  auto group = conf.find("group.id");
  if (group == conf.end() || group->second.empty()) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "initConsumer: no group.id given");
    return KAFKA_ERR_CONFIG;
  }
  std::map<std::string, std::string> all = EffectiveSettings(m_impl->settings);
  if (all["bootstrap.servers"].empty()) {
    // An install without Kafka: its consumers try again every few seconds,
    // so this is said once per client.
    if (!m_impl->noBrokersSaid.exchange(true))
      ZetoHostLog(ZETO_HLOG_WARN, kLog, "initConsumer: no bootstrap.servers configured");
    return KAFKA_ERR_CONFIG;
  }
  // The local queue of fetched events is bounded: once it holds the cap the
  // fetcher stops until fetchEvent has taken events out, so a consumer that
  // stops fetching holds the broker back instead of growing.
  if (all.find("queued.min.messages") == all.end())
    all["queued.min.messages"] = std::to_string(KafkaSetting("maxQueuedEvents", kDefaultMaxQueuedEvents, 10000000));
  if (all.find("queued.max.messages.kbytes") == all.end())
    all["queued.max.messages.kbytes"] = std::to_string(KafkaSetting("maxQueuedKBytes", kDefaultMaxQueuedKBytes, 2097151));
  // Offsets move only through commit().
  all["enable.auto.commit"] = "false";
  all["enable.auto.offset.store"] = "false";
  if (all.find("auto.offset.reset") == all.end()) all["auto.offset.reset"] = "earliest";
  for (const auto& kv : conf) all[kv.first] = kv.second;

  std::unique_lock<std::shared_mutex> lock(m_impl->mutex);
  if (m_impl->rk != nullptr) return KAFKA_ERR_ALREADY;
  char err[512];
  rd_kafka_conf_t* rc = rd_kafka_conf_new();
  rd_kafka_conf_set_log_cb(rc, &OnLog);
  for (const auto& kv : all) {
    if (rd_kafka_conf_set(rc, kv.first.c_str(), kv.second.c_str(), err, sizeof err) != RD_KAFKA_CONF_OK) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "initConsumer: setting %s refused: %s", kv.first.c_str(), err);
      rd_kafka_conf_destroy(rc);
      return KAFKA_ERR_CONFIG;
    }
  }
  rd_kafka_t* rk = rd_kafka_new(RD_KAFKA_CONSUMER, rc, err, sizeof err);
  if (rk == nullptr) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "initConsumer: %s", err);
    rd_kafka_conf_destroy(rc);
    return KAFKA_ERR_CREATE;
  }
  rd_kafka_poll_set_consumer(rk);
  m_impl->rk = rk;
  m_impl->group = group->second;
  return 0;
}

int CKafkaClient::subscribe(const std::vector<std::string>& topics) {
  std::shared_lock<std::shared_mutex> lock(m_impl->mutex);
  if (m_impl->rk == nullptr) return KAFKA_ERR_NOT_INIT;
  if (topics.empty()) return KAFKA_ERR_SUBSCRIBE;
  rd_kafka_topic_partition_list_t* list = rd_kafka_topic_partition_list_new(static_cast<int>(topics.size()));
  for (const std::string& t : topics) {
    if (t.empty()) {
      rd_kafka_topic_partition_list_destroy(list);
      return KAFKA_ERR_SUBSCRIBE;
    }
    rd_kafka_topic_partition_list_add(list, t.c_str(), RD_KAFKA_PARTITION_UA);
  }
  rd_kafka_resp_err_t err = rd_kafka_subscribe(m_impl->rk, list);
  rd_kafka_topic_partition_list_destroy(list);
  if (err != RD_KAFKA_RESP_ERR_NO_ERROR) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "group %s: subscribe: %s", m_impl->group.c_str(), rd_kafka_err2str(err));
    return KAFKA_ERR_SUBSCRIBE;
  }
  return 0;
}

int CKafkaClient::fetchEvent(std::string& topic, std::string& payload, int& partition, int64_t& offset,
                             int waitSeconds) {
  std::shared_lock<std::shared_mutex> lock(m_impl->mutex);
  if (m_impl->rk == nullptr) return KAFKA_ERR_NOT_INIT;
  rd_kafka_message_t* m = rd_kafka_consumer_poll(m_impl->rk, waitSeconds > 0 ? waitSeconds * 1000 : 0);
  if (m == nullptr) return KAFKA_ERR_NO_EVENT;
  int rc = 0;
  if (m->err == RD_KAFKA_RESP_ERR__PARTITION_EOF) {
    rc = KAFKA_ERR_NO_EVENT;
  } else if (m->err != RD_KAFKA_RESP_ERR_NO_ERROR) {
    ZetoHostLog(ZETO_HLOG_WARN, kLog, "group %s: fetch: %s", m_impl->group.c_str(), rd_kafka_message_errstr(m));
    rc = KAFKA_ERR_FETCH;
  } else {
    topic = m->rkt != nullptr ? rd_kafka_topic_name(m->rkt) : "";
    payload.assign(static_cast<const char*>(m->payload), m->payload != nullptr ? m->len : 0);
    partition = static_cast<int>(m->partition);
    offset = m->offset;
  }
  rd_kafka_message_destroy(m);
  return rc;
}

int CKafkaClient::commit(const std::string& topic, int partition, int64_t offset, int mode) {
  if (topic.empty() || partition < 0 || offset < 0) return KAFKA_ERR_ARG;
  std::shared_lock<std::shared_mutex> lock(m_impl->mutex);
  if (m_impl->rk == nullptr) return KAFKA_ERR_NOT_INIT;
  rd_kafka_topic_partition_list_t* list = rd_kafka_topic_partition_list_new(1);
  rd_kafka_topic_partition_list_add(list, topic.c_str(), partition)->offset = offset + 1;
  rd_kafka_resp_err_t err = rd_kafka_commit(m_impl->rk, list, mode != 0 ? 1 : 0);
  // A member that the group coordinator no longer knows (it was moved on by
  // a rebalance) rejoins on its own; the commit is repeated for a while.
  for (int i = 0; i < kCommitRetries && mode == 0 && RejoinError(err); ++i) {
    ZetoHostLog(ZETO_HLOG_INFO, kLog, "group %s: commit %s-%d-%lld: %s, again after the rejoin", m_impl->group.c_str(),
                topic.c_str(), partition, static_cast<long long>(offset), rd_kafka_err2str(err));
    std::this_thread::sleep_for(std::chrono::milliseconds(kCommitRetryMs));
    err = rd_kafka_commit(m_impl->rk, list, 0);
  }
  rd_kafka_topic_partition_list_destroy(list);
  if (err != RD_KAFKA_RESP_ERR_NO_ERROR) {
    ZetoHostLog(ZETO_HLOG_WARN, kLog, "group %s: commit %s-%d-%lld: %s", m_impl->group.c_str(), topic.c_str(),
                partition, static_cast<long long>(offset), rd_kafka_err2str(err));
    return KAFKA_ERR_COMMIT;
  }
  return 0;
}

int CKafkaClient::committed(const std::string& topic, int partition, int64_t& nextOffset, int timeoutMs) {
  std::shared_lock<std::shared_mutex> lock(m_impl->mutex);
  if (m_impl->rk == nullptr) return KAFKA_ERR_NOT_INIT;
  rd_kafka_topic_partition_list_t* list = rd_kafka_topic_partition_list_new(1);
  rd_kafka_topic_partition_list_add(list, topic.c_str(), partition);
  rd_kafka_resp_err_t err = rd_kafka_committed(m_impl->rk, list, timeoutMs);
  int64_t off = list->elems[0].offset;
  rd_kafka_resp_err_t perr = list->elems[0].err;
  rd_kafka_topic_partition_list_destroy(list);
  if (err != RD_KAFKA_RESP_ERR_NO_ERROR || perr != RD_KAFKA_RESP_ERR_NO_ERROR) return KAFKA_ERR_COMMIT;
  nextOffset = off < 0 ? -1 : off;
  return 0;
}

size_t CKafkaClient::queuedEvents() const {
  std::shared_lock<std::shared_mutex> lock(m_impl->mutex);
  if (m_impl->rk == nullptr) return 0;
  rd_kafka_queue_t* q = rd_kafka_queue_get_consumer(m_impl->rk);
  if (q == nullptr) return 0;
  const size_t n = rd_kafka_queue_length(q);
  rd_kafka_queue_destroy(q);
  return n;
}

int CKafkaClient::pauseFetching(bool pause) {
  std::shared_lock<std::shared_mutex> lock(m_impl->mutex);
  if (m_impl->rk == nullptr) return KAFKA_ERR_NOT_INIT;
  rd_kafka_topic_partition_list_t* parts = nullptr;
  rd_kafka_resp_err_t err = rd_kafka_assignment(m_impl->rk, &parts);
  if (err == RD_KAFKA_RESP_ERR_NO_ERROR)
    err = pause ? rd_kafka_pause_partitions(m_impl->rk, parts) : rd_kafka_resume_partitions(m_impl->rk, parts);
  if (parts != nullptr) rd_kafka_topic_partition_list_destroy(parts);
  if (err != RD_KAFKA_RESP_ERR_NO_ERROR) {
    ZetoHostLog(ZETO_HLOG_WARN, kLog, "group %s: %s: %s", m_impl->group.c_str(), pause ? "pause" : "resume",
                rd_kafka_err2str(err));
    return KAFKA_ERR_FETCH;
  }
  return 0;
}

int CKafkaClient::closeConsumer() {
  if (!isOpen()) return KAFKA_ERR_NOT_INIT;
  m_impl->Release(true);
  return 0;
}

void CKafkaClient::abandonConsumer() { m_impl->Release(false); }
