#include "KafkaMock.h"

#include <librdkafka/rdkafka.h>
#include <librdkafka/rdkafka_mock.h>

namespace kafka_mock {

Cluster::Cluster(int brokers) {
  char err[512];
  rd_kafka_conf_t* conf = rd_kafka_conf_new();
  if (rd_kafka_conf_set(conf, "test.mock.num.brokers", std::to_string(brokers).c_str(), err, sizeof err) !=
      RD_KAFKA_CONF_OK) {
    rd_kafka_conf_destroy(conf);
    return;
  }
  rd_kafka_conf_set(conf, "log_level", "3", err, sizeof err);
  m_producer = rd_kafka_new(RD_KAFKA_PRODUCER, conf, err, sizeof err);
  if (m_producer == nullptr) {
    rd_kafka_conf_destroy(conf);
    return;
  }
  if (rd_kafka_mock_cluster_t* mc = rd_kafka_handle_mock_cluster(m_producer))
    m_bootstraps = rd_kafka_mock_cluster_bootstraps(mc);
}

Cluster::~Cluster() {
  if (m_producer != nullptr) {
    rd_kafka_flush(m_producer, 5000);
    rd_kafka_destroy(m_producer);
  }
}

std::string Cluster::ClientSettings() const {
  return "bootstrap.servers=" + m_bootstraps +
         ";session.timeout.ms=6000;heartbeat.interval.ms=300;topic.metadata.refresh.interval.ms=1000;log_level=3";
}

bool Cluster::CreateTopic(const std::string& topic, int partitions) {
  rd_kafka_mock_cluster_t* mc = rd_kafka_handle_mock_cluster(m_producer);
  return mc != nullptr && rd_kafka_mock_topic_create(mc, topic.c_str(), partitions, 1) == RD_KAFKA_RESP_ERR_NO_ERROR;
}

bool Cluster::Produce(const std::string& topic, int partition, const std::string& payload) {
  rd_kafka_resp_err_t err =
      rd_kafka_producev(m_producer, RD_KAFKA_V_TOPIC(topic.c_str()), RD_KAFKA_V_PARTITION(partition),
                        RD_KAFKA_V_VALUE(const_cast<char*>(payload.data()), payload.size()),
                        RD_KAFKA_V_MSGFLAGS(RD_KAFKA_MSG_F_COPY), RD_KAFKA_V_END);
  if (err != RD_KAFKA_RESP_ERR_NO_ERROR) return false;
  return rd_kafka_flush(m_producer, 10000) == RD_KAFKA_RESP_ERR_NO_ERROR;
}

bool Cluster::ProduceMany(const std::string& topic, int partition, int count, size_t size, const std::string& prefix) {
  for (int i = 0; i < count; ++i) {
    std::string payload = prefix + std::to_string(i);
    if (payload.size() < size) payload.resize(size, '.');
    for (;;) {
      rd_kafka_resp_err_t err =
          rd_kafka_producev(m_producer, RD_KAFKA_V_TOPIC(topic.c_str()), RD_KAFKA_V_PARTITION(partition),
                            RD_KAFKA_V_VALUE(const_cast<char*>(payload.data()), payload.size()),
                            RD_KAFKA_V_MSGFLAGS(RD_KAFKA_MSG_F_COPY), RD_KAFKA_V_END);
      if (err == RD_KAFKA_RESP_ERR_NO_ERROR) break;
      if (err != RD_KAFKA_RESP_ERR__QUEUE_FULL) return false;
      rd_kafka_poll(m_producer, 100);
    }
  }
  return rd_kafka_flush(m_producer, 30000) == RD_KAFKA_RESP_ERR_NO_ERROR;
}

}  // namespace kafka_mock
