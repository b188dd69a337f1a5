// tolva-sim-kafka: a stand-in Kafka broker for a development run, on
// librdkafka's mock cluster (the real broker protocol: metadata, produce,
// fetch, consumer groups, offset commits; messages kept in memory only), and
// the producer that publishes a message to it.
//
//   tolva-sim-kafka serve [--ready FILE] [--topic NAME[:PARTITIONS]]...
//   tolva-sim-kafka publish --brokers HOST:PORT[,...] --topic NAME --file FILE
//                           [--partition N] [--key KEY]
//
// "serve" starts a one-broker cluster on a loopback port the library picks,
// creates the topics (one partition unless given), prints its bootstrap
// servers on the first line of standard output and writes them to the ready
// file (written complete, then renamed into place), and runs until SIGTERM or
// SIGINT. "publish" sends the file's whole content as one message and exits
// 0 once the broker has stored it, 1 when it did not within 15 s, 2 on a
// usage error.

#include <librdkafka/rdkafka.h>
#include <librdkafka/rdkafka_mock.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: tolva-sim-kafka serve [--ready FILE] [--topic NAME[:PARTITIONS]]...\n"
               "       tolva-sim-kafka publish --brokers HOST:PORT[,...] --topic NAME --file FILE [--partition N] "
               "[--key KEY]\n");
  return 2;
}

bool Set(rd_kafka_conf_t* conf, const char* name, const std::string& value) {
  char err[512];
  if (rd_kafka_conf_set(conf, name, value.c_str(), err, sizeof err) == RD_KAFKA_CONF_OK) return true;
  std::fprintf(stderr, "tolva-sim-kafka: %s: %s\n", name, err);
  return false;
}

// A topic argument "name" or "name:partitions".
bool ParseTopic(const std::string& arg, std::string& name, int& partitions) {
  partitions = 1;
  name = arg;
  const size_t colon = arg.rfind(':');
  if (colon != std::string::npos) {
    name = arg.substr(0, colon);
    char* end = nullptr;
    const long n = std::strtol(arg.c_str() + colon + 1, &end, 10);
    if (end == arg.c_str() + colon + 1 || *end != '\0' || n < 1 || n > 64) return false;
    partitions = static_cast<int>(n);
  }
  return !name.empty();
}

int Serve(int argc, char** argv) {
  std::string ready;
  std::vector<std::pair<std::string, int>> topics;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--ready" && i + 1 < argc) {
      ready = argv[++i];
    } else if (a == "--topic" && i + 1 < argc) {
      std::string name;
      int partitions = 1;
      if (!ParseTopic(argv[++i], name, partitions)) {
        std::fprintf(stderr, "tolva-sim-kafka: bad topic %s (NAME or NAME:PARTITIONS, 1..64)\n", argv[i]);
        return 2;
      }
      topics.emplace_back(name, partitions);
    } else {
      return Usage();
    }
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the library's threads inherit the mask

  rd_kafka_conf_t* conf = rd_kafka_conf_new();
  if (!Set(conf, "test.mock.num.brokers", "1") || !Set(conf, "log_level", "4")) {
    rd_kafka_conf_destroy(conf);
    return 1;
  }
  char err[512];
  rd_kafka_t* rk = rd_kafka_new(RD_KAFKA_PRODUCER, conf, err, sizeof err);
  if (rk == nullptr) {
    std::fprintf(stderr, "tolva-sim-kafka: cannot start the cluster: %s\n", err);
    rd_kafka_conf_destroy(conf);
    return 1;
  }
  rd_kafka_mock_cluster_t* mc = rd_kafka_handle_mock_cluster(rk);
  const char* boot = mc != nullptr ? rd_kafka_mock_cluster_bootstraps(mc) : nullptr;
  if (boot == nullptr || *boot == '\0') {
    std::fprintf(stderr, "tolva-sim-kafka: the mock cluster has no address\n");
    rd_kafka_destroy(rk);
    return 1;
  }
  for (const auto& [name, partitions] : topics) {
    const rd_kafka_resp_err_t e = rd_kafka_mock_topic_create(mc, name.c_str(), partitions, 1);
    if (e != RD_KAFKA_RESP_ERR_NO_ERROR) {
      std::fprintf(stderr, "tolva-sim-kafka: cannot create topic %s: %s\n", name.c_str(), rd_kafka_err2str(e));
      rd_kafka_destroy(rk);
      return 1;
    }
    std::fprintf(stderr, "tolva-sim-kafka: topic %s, %d partition(s)\n", name.c_str(), partitions);
  }
  const std::string bootstraps = boot;
  std::printf("%s\n", bootstraps.c_str());
  std::fflush(stdout);
  if (!ready.empty()) {
    const std::string tmp = ready + ".tmp";
    {
      std::ofstream out(tmp, std::ios::trunc);
      out << bootstraps << "\n";
    }
    if (std::rename(tmp.c_str(), ready.c_str()) != 0) {
      std::fprintf(stderr, "tolva-sim-kafka: cannot write %s: %s\n", ready.c_str(), std::strerror(errno));
      rd_kafka_destroy(rk);
      return 1;
    }
  }
  std::fprintf(stderr, "tolva-sim-kafka: serving on %s\n", bootstraps.c_str());
  std::fflush(stderr);
  int sig = 0;
  while (sigwait(&stop, &sig) != 0) {
  }
  std::fprintf(stderr, "tolva-sim-kafka: %s received, stopping\n", strsignal(sig));
  rd_kafka_destroy(rk);
  return 0;
}

// The delivery report of the one message: its error, or none.
void OnDelivery(rd_kafka_t*, const rd_kafka_message_t* m, void* opaque) {
  auto* result = static_cast<rd_kafka_resp_err_t*>(opaque);
  *result = m->err;
}

int Publish(int argc, char** argv) {
  std::string brokers, topic, file, key;
  int partition = RD_KAFKA_PARTITION_UA;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    if (a == "--brokers") {
      brokers = argv[++i];
    } else if (a == "--topic") {
      topic = argv[++i];
    } else if (a == "--file") {
      file = argv[++i];
    } else if (a == "--key") {
      key = argv[++i];
    } else if (a == "--partition") {
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      if (*argv[i] == '\0' || *end != '\0' || n < 0 || n > 63) return Usage();
      partition = static_cast<int>(n);
    } else {
      return Usage();
    }
  }
  if (brokers.empty() || topic.empty() || file.empty()) return Usage();
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "tolva-sim-kafka: cannot read %s\n", file.c_str());
    return 2;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const std::string payload = text.str();

  rd_kafka_resp_err_t delivered = RD_KAFKA_RESP_ERR__IN_PROGRESS;
  rd_kafka_conf_t* conf = rd_kafka_conf_new();
  if (!Set(conf, "bootstrap.servers", brokers) || !Set(conf, "message.timeout.ms", "15000") ||
      !Set(conf, "log_level", "3")) {
    rd_kafka_conf_destroy(conf);
    return 2;
  }
  rd_kafka_conf_set_dr_msg_cb(conf, &OnDelivery);
  rd_kafka_conf_set_opaque(conf, &delivered);
  char err[512];
  rd_kafka_t* rk = rd_kafka_new(RD_KAFKA_PRODUCER, conf, err, sizeof err);
  if (rk == nullptr) {
    std::fprintf(stderr, "tolva-sim-kafka: cannot make a producer: %s\n", err);
    rd_kafka_conf_destroy(conf);
    return 1;
  }
  rd_kafka_resp_err_t e = rd_kafka_producev(
      rk, RD_KAFKA_V_TOPIC(topic.c_str()), RD_KAFKA_V_PARTITION(partition),
      RD_KAFKA_V_VALUE(const_cast<char*>(payload.data()), payload.size()),
      RD_KAFKA_V_KEY(key.empty() ? nullptr : const_cast<char*>(key.data()), key.size()),
      RD_KAFKA_V_MSGFLAGS(RD_KAFKA_MSG_F_COPY), RD_KAFKA_V_END);
  if (e == RD_KAFKA_RESP_ERR_NO_ERROR) {
    rd_kafka_flush(rk, 20000);
    e = delivered;
  }
  rd_kafka_destroy(rk);
  if (e != RD_KAFKA_RESP_ERR_NO_ERROR) {
    std::fprintf(stderr, "tolva-sim-kafka: %s not published to %s on %s: %s\n", file.c_str(), topic.c_str(),
                 brokers.c_str(), rd_kafka_err2str(e));
    return 1;
  }
  std::fprintf(stderr, "tolva-sim-kafka: published %s (%zu bytes) to %s\n", file.c_str(), payload.size(),
               topic.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "serve") return Serve(argc - 2, argv + 2);
  if (command == "publish") return Publish(argc - 2, argv + 2);
  return Usage();
}
