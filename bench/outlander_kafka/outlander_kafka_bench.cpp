// The foreign-NE manager's two bulk paths.
//
// "add": messages of 100 foreign NEs each, consumed from librdkafka's mock
// cluster and handled by the topic handler (each NE registered in the IS
// stand-in over HTTPS, then one table insert per message), against raw
// librdkafka consumption of the same messages, a JSON parse and one raw
// batched sqlite3 insert per message. Items are messages.
//
// "update": the start-up update pass for 10000 NEs (the store's properties
// over HTTPS in two requests, a temporary table and one joined update),
// against a raw sqlite3 batched insert into a temporary table and the same
// joined update. Items are NEs.
//
//   build/bench/bench_outlander_kafka                 SQLite
//   TOLVA_TEST_PG_CONNINFO=... build/bench/bench_outlander_kafka   and PostgreSQL for the module runs

#include <benchmark/benchmark.h>
#include <json/json.h>
#include <librdkafka/rdkafka.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "CHttpClient.h"
#include "CKafkaClient.h"
#include "KafkaMock.h"
#include "OutlanderTopicHandler.h"
#include "ResourceService.h"
#include "SysConfReader.h"
#include "ThirdNeDBAccess.h"
#include "ZetoHostLog.h"
#include "udao.h"

namespace {

constexpr int kNesPerMessage = 100;
constexpr int kMessages = 5;
constexpr int kUpdateNes = 10000;
constexpr uint32_t kV2 = (256u << 16) | 2;
const char* kTopic = "InvUnionInterfaceService_mes";

tolva_bench::BenchDatabases g_bench;
std::unique_ptr<kafka_mock::Cluster> g_kafka;
std::unique_ptr<tolva_sim::ResourceService> g_store;
std::string g_sqliteConf, g_pgConf;
int g_nextId = 1;

std::string Ip(int i) {
  return "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
}

// One "add" message of 100 NEs from `first` on.
std::string AddMessage(int first) {
  Json::Value body(Json::objectValue);
  body["category"] = "NetworkElement";
  body["notificationType"] = "add";
  for (int i = first; i < first + kNesPerMessage; ++i) {
    Json::Value e(Json::objectValue);
    e["nativeId"] = "NE=" + std::to_string(i);
    e["ipAddress"] = Ip(i);
    e["name"] = "ne-" + std::to_string(i);
    e["typeId"] = std::to_string(kV2);
    body["content"].append(e);
  }
  Json::Value m(Json::objectValue);
  m["body"] = body;
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, m);
}

bool ProduceBatch() {
  for (int k = 0; k < kMessages; ++k) {
    if (!g_kafka->Produce(kTopic, 0, AddMessage(g_nextId))) return false;
    g_nextId += kNesPerMessage;
  }
  return true;
}

// Parses event texts with one reader, as a consumer keeps one; a text that is
// no JSON gives what the reader made of it.
class EventReader {
 public:
  Json::Value Parse(const char* p, size_t len) {
    Json::Value v;
    std::string errs;
    m_reader->parse(p, p + len, &v, &errs);
    return v;
  }

 private:
  Json::CharReaderBuilder m_builder;
  std::unique_ptr<Json::CharReader> m_reader{m_builder.newCharReader()};
};

// The deploy file with the stand-in as the REST access point and IR service.
std::string WithStandIn(const std::string& conf, const std::string& name) {
  if (conf.empty()) return conf;
  Json::Value v;
  std::ifstream in(conf);
  Json::CharReaderBuilder b;
  std::string errs;
  if (!Json::parseFromStream(b, in, &v, &errs)) return std::string();
  v["rest"]["url"] = g_store->BaseUrl();
  v["processes"]["bench_outlander_kafka"]["IR"]["ip"] = "127.0.0.1";
  v["processes"]["bench_outlander_kafka"]["IR"]["port"] = g_store->Port();
  const std::string out = g_bench.dir + "/" + name;
  tolva_bench::WriteFile(out, Json::writeString(Json::StreamWriterBuilder(), v));
  return out;
}

bool Setup() {
  if (!g_bench.Create("bench_outlander_kafka", "tolva_okbench_", "")) return false;
  g_kafka = std::make_unique<kafka_mock::Cluster>();
  if (!g_kafka->Ok() || !g_kafka->CreateTopic(kTopic, 1)) return false;
  g_store = std::make_unique<tolva_sim::ResourceService>(g_bench.dir);
  if (g_store->Port() == 0) return false;
  CHttpClient::setTrustedCAFile(g_store->CertFile());
  g_sqliteConf = WithStandIn(g_bench.sqliteConf, "sqlite-kafka.json");
  g_pgConf = WithStandIn(g_bench.pgConf, "pg-kafka.json");
  setenv("APP_CONF_FILE", g_sqliteConf.c_str(), 1);
  setenv("PROCESS_NAME", "bench_outlander_kafka", 1);
  for (int i = 1; i <= kUpdateNes; ++i) {
    tolva_sim::ResourceService::Ne n;
    n.id = static_cast<uint32_t>(i);
    n.typeId = kV2;
    n.ip = Ip(i + 7);
    n.name = "store-" + std::to_string(i);
    g_store->AddNe(n);
  }
  return true;
}

void Teardown() {
  g_store.reset();
  g_kafka.reset();
  g_bench.Drop();
}

bool Prepare(benchmark::State& state, const std::string& conf) {
  if (conf.empty()) {
    state.SkipWithError("TOLVA_TEST_PG_CONNINFO is not set");
    return false;
  }
  if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0 || CThirdNeDBAccess::CreateTable() != 0) {
    state.SkipWithError("cannot prepare the table");
    return false;
  }
  dao::CSqlSession s("MCDB");
  dao::CExecResult r;
  s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_DELETE, "delete from MCDB..tbl_ThirdNeDev", dao::no_param, r);
  return true;
}

// ---- add messages ------------------------------------------------------------------

void ModuleAdd(benchmark::State& state, const std::string& conf, const char* name, const char* group) {
  if (!Prepare(state, conf)) return;
  CKafkaClient consumer(g_kafka->ClientSettings());
  if (consumer.initConsumer({{"group.id", group}}) != 0 || consumer.subscribe({kTopic}) != 0) {
    state.SkipWithError("consumer");
    return;
  }
  // A new group starts at the earliest event: skip what earlier runs produced.
  {
    std::string topic, payload;
    int part = 0;
    int64_t off = 0;
    while (consumer.fetchEvent(topic, payload, part, off, 2) == 0) consumer.commit(topic, part, off, 0);
  }
  OutlanderTopicHandler handler;
  EventReader reader;
  std::chrono::steady_clock::duration busy{};
  for (auto _ : state) {
    if (!ProduceBatch()) {
      state.SkipWithError("produce");
      return;
    }
    auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kMessages;) {
      std::string topic, payload;
      int part = 0;
      int64_t off = 0;
      if (consumer.fetchEvent(topic, payload, part, off, 10) != 0) {
        state.SkipWithError("fetch");
        return;
      }
      handler.HandleEvent(topic, reader.Parse(payload.data(), payload.size()));
      consumer.commit(topic, part, off, 0);
      ++k;
    }
    busy += std::chrono::steady_clock::now() - start;
  }
  consumer.closeConsumer();
  tolva_bench::Done(state, name, std::chrono::duration<double>(busy).count(),
                    static_cast<int64_t>(state.iterations()) * kMessages);
}

void BM_ModuleAdd_Sqlite(benchmark::State& state) { ModuleAdd(state, g_sqliteConf, "add module sqlite", "okb-m-s"); }
void BM_ModuleAdd_Postgres(benchmark::State& state) { ModuleAdd(state, g_pgConf, "add module postgresql", "okb-m-p"); }

// The raw comparison's database under <bench dir>/raw (WAL, normal sync)
// with its device table t; `more` runs after the create.
sqlite3* RawTable(const char* file, const char* more) {
  sqlite3* db = nullptr;
  mkdir((g_bench.dir + "/raw").c_str(), 0755);
  sqlite3_open((g_bench.dir + "/raw/" + file).c_str(), &db);
  sqlite3_exec(db, "pragma journal_mode=wal; pragma synchronous=normal", nullptr, nullptr, nullptr);
  const std::string create =
      std::string("create table if not exists t (DevID int not null primary key, DevType int not null, "
                  "DevIPAddress varchar(64) not null, DevName varchar(256) not null)") +
      more;
  sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
  return db;
}

void BM_RawAdd_Sqlite(benchmark::State& state) {
  char err[512];
  rd_kafka_conf_t* conf = rd_kafka_conf_new();
  rd_kafka_conf_set(conf, "bootstrap.servers", g_kafka->Bootstraps().c_str(), err, sizeof err);
  rd_kafka_conf_set(conf, "group.id", "okb-raw", err, sizeof err);
  rd_kafka_conf_set(conf, "enable.auto.commit", "false", err, sizeof err);
  rd_kafka_conf_set(conf, "auto.offset.reset", "earliest", err, sizeof err);
  rd_kafka_conf_set(conf, "log_level", "3", err, sizeof err);
  rd_kafka_conf_set(conf, "session.timeout.ms", "6000", err, sizeof err);
  rd_kafka_conf_set(conf, "heartbeat.interval.ms", "300", err, sizeof err);
  rd_kafka_conf_set(conf, "topic.metadata.refresh.interval.ms", "1000", err, sizeof err);
  rd_kafka_t* rk = rd_kafka_new(RD_KAFKA_CONSUMER, conf, err, sizeof err);
  if (rk == nullptr) {
    state.SkipWithError(err);
    return;
  }
  rd_kafka_poll_set_consumer(rk);
  rd_kafka_topic_partition_list_t* topics = rd_kafka_topic_partition_list_new(1);
  rd_kafka_topic_partition_list_add(topics, kTopic, RD_KAFKA_PARTITION_UA);
  rd_kafka_subscribe(rk, topics);
  rd_kafka_topic_partition_list_destroy(topics);
  auto next = [&](int waitMs) -> rd_kafka_message_t* {
    for (;;) {
      rd_kafka_message_t* m = rd_kafka_consumer_poll(rk, waitMs);
      if (m == nullptr) return nullptr;
      if (m->err == RD_KAFKA_RESP_ERR_NO_ERROR) return m;
      rd_kafka_message_destroy(m);
    }
  };
  // Joined once the partition is assigned; what earlier runs produced is skipped.
  for (int i = 0; i < 300; ++i) {
    rd_kafka_topic_partition_list_t* assigned = nullptr;
    const bool ready = rd_kafka_assignment(rk, &assigned) == RD_KAFKA_RESP_ERR_NO_ERROR && assigned->cnt > 0;
    if (assigned != nullptr) rd_kafka_topic_partition_list_destroy(assigned);
    if (ready) break;
    if (rd_kafka_message_t* m = rd_kafka_consumer_poll(rk, 100)) rd_kafka_message_destroy(m);
  }
  while (rd_kafka_message_t* m = next(1000)) {
    rd_kafka_commit_message(rk, m, 0);
    rd_kafka_message_destroy(m);
  }
  sqlite3* db = RawTable("add.db", "");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "insert into t values (?1, ?2, ?3, ?4)", -1, &ins, nullptr);
  EventReader reader;
  std::chrono::steady_clock::duration busy{};
  for (auto _ : state) {
    if (!ProduceBatch()) {
      state.SkipWithError("produce");
      break;
    }
    auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kMessages; ++k) {
      rd_kafka_message_t* m = next(10000);
      if (m == nullptr) {
        state.SkipWithError("poll");
        break;
      }
      const Json::Value v = reader.Parse(static_cast<const char*>(m->payload), m->len);
      sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
      for (const Json::Value& e : v["body"]["content"]) {
        const std::string fdn = e["nativeId"].asString();
        const uint32_t type = static_cast<uint32_t>(std::strtoul(e["typeId"].asString().c_str(), nullptr, 10));
        if ((type >> 16) != 256) continue;
        sqlite3_bind_int(ins, 1, std::atoi(fdn.c_str() + fdn.find('=') + 1));
        sqlite3_bind_int(ins, 2, 256);
        sqlite3_bind_text(ins, 3, e["ipAddress"].asCString(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 4, e["name"].asCString(), -1, SQLITE_TRANSIENT);
        sqlite3_step(ins);
        sqlite3_reset(ins);
      }
      sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
      rd_kafka_commit_message(rk, m, 0);
      rd_kafka_message_destroy(m);
    }
    busy += std::chrono::steady_clock::now() - start;
  }
  tolva_bench::Done(state, "add raw sqlite", std::chrono::duration<double>(busy).count(),
                    static_cast<int64_t>(state.iterations()) * kMessages);
  sqlite3_finalize(ins);
  sqlite3_close(db);
  rd_kafka_consumer_close(rk);
  rd_kafka_destroy(rk);
}

// ---- the update pass ---------------------------------------------------------------

std::list<ThirdNeDevInfo> TableRows() {
  std::list<ThirdNeDevInfo> l;
  for (int i = 1; i <= kUpdateNes; ++i) {
    ThirdNeDevInfo d;
    d.iDevID = i;
    d.iDevType = 256;
    d.strDevIPAddress = Ip(i);
    d.strDevName = "old-" + std::to_string(i);
    l.push_back(d);
  }
  return l;
}

void ModuleUpdate(benchmark::State& state, const std::string& conf, const char* name) {
  if (!Prepare(state, conf)) return;
  if (CThirdNeDBAccess::InsertDevToDB(TableRows()) != 0) {
    state.SkipWithError("insert");
    return;
  }
  std::chrono::steady_clock::duration busy{};
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (CThirdNeDBAccess::UpdateDevFromEAMDB() != 0) {
      state.SkipWithError("update pass");
      return;
    }
    busy += std::chrono::steady_clock::now() - start;
  }
  tolva_bench::Done(state, name, std::chrono::duration<double>(busy).count(),
                    static_cast<int64_t>(state.iterations()) * kUpdateNes);
}

void BM_ModuleUpdate_Sqlite(benchmark::State& state) { ModuleUpdate(state, g_sqliteConf, "update module sqlite"); }
void BM_ModuleUpdate_Postgres(benchmark::State& state) { ModuleUpdate(state, g_pgConf, "update module postgresql"); }

void BM_RawUpdate_Sqlite(benchmark::State& state) {
  sqlite3* db = RawTable("update.db", "; delete from t");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "insert into t values (?1, 256, ?2, ?3)", -1, &ins, nullptr);
  sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
  for (const ThirdNeDevInfo& d : TableRows()) {
    sqlite3_bind_int(ins, 1, d.iDevID);
    sqlite3_bind_text(ins, 2, d.strDevIPAddress.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, d.strDevName.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  sqlite3_finalize(ins);
  sqlite3_stmt* tmp = nullptr;
  std::chrono::steady_clock::duration busy{};
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    sqlite3_exec(db,
                 "create temp table d (DevID int not null, DevType int not null, DevIPAddress varchar(64) not null, "
                 "DevName varchar(256) not null)",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "insert into d values (?1, 256, ?2, ?3)", -1, &tmp, nullptr);
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    for (int i = 1; i <= kUpdateNes; ++i) {
      const std::string ip = Ip(i + 7), name = "store-" + std::to_string(i);
      sqlite3_bind_int(tmp, 1, i);
      sqlite3_bind_text(tmp, 2, ip.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(tmp, 3, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(tmp);
      sqlite3_reset(tmp);
    }
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_finalize(tmp);
    sqlite3_exec(db,
                 "update t set DevIPAddress = d.DevIPAddress, DevName = d.DevName from d where t.DevID = d.DevID; "
                 "drop table d",
                 nullptr, nullptr, nullptr);
    busy += std::chrono::steady_clock::now() - start;
  }
  tolva_bench::Done(state, "update raw sqlite", std::chrono::duration<double>(busy).count(),
                    static_cast<int64_t>(state.iterations()) * kUpdateNes);
  sqlite3_close(db);
}

BENCHMARK(BM_RawAdd_Sqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ModuleAdd_Sqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ModuleAdd_Postgres)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawUpdate_Sqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ModuleUpdate_Sqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ModuleUpdate_Postgres)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void PrintRatios() {
  auto& r = tolva_bench::Rates();
  printf("\nmodule / raw:\n");
  for (const char* what : {"add", "update"}) {
    const std::string raw = std::string(what) + " raw sqlite";
    if (r.count(raw) == 0) continue;
    for (const char* server : {"sqlite", "postgresql"}) {
      const std::string m = std::string(what) + " module " + server;
      if (r.count(m) == 0) continue;
      printf("  %-6s %-10s module %10.1f/s  raw sqlite %10.1f/s  ratio %.3f\n", what, server, r[m], r[raw],
             r[m] / r[raw]);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  ZetoHostLogSetLevel(ZETO_HLOG_ERROR);
  return tolva_bench::RunBenchmarks(argc, argv, Setup, PrintRatios, Teardown);
}
