#include "WatchpostTestEnv.h"

#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

#include "JsonUtils.h"
#include "MonitorRest.h"
#include "SysConfReader.h"
#include "ZETOWebServer.h"

namespace wptest {

namespace {

tolva_test::TempDir& Dir() {
  static tolva_test::TempDir* d = new tolva_test::TempDir();
  return *d;
}

bool AdminExec(const std::string& conninfo, const std::string& sql, std::string& error) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(c, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) error = PQresultErrorMessage(r);
    PQclear(r);
  } else {
    error = PQerrorMessage(c);
  }
  PQfinish(c);
  return ok;
}

void MakeDirs(const std::string& path) {
  std::string cur;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!cur.empty()) ::mkdir(cur.c_str(), 0755);
    }
    if (i < path.size()) cur += path[i];
  }
}

int g_generation = 0;

}  // namespace

const std::string& Root() { return Dir().Path(); }

bool UseBackend(const std::string& backend, std::string& why) {
  std::string entry = R"({ "type": "sqlite", "user": "", "password": "" })";
  ++g_generation;
  if (backend == "postgresql") {
    const char* ci = std::getenv("TOLVA_TEST_PG_CONNINFO");
    if (ci == nullptr || *ci == '\0') {
      why = "TOLVA_TEST_PG_CONNINFO is not set";
      return false;
    }
    std::string name = "tolva_watchpost_" + std::to_string(getpid()) + "_" + std::to_string(g_generation);
    std::string e;
    if (!AdminExec(ci, "create database " + name, e)) {
      why = "cannot create a database: " + e;
      return false;
    }
    auto kv = tolva_test::ParseConnInfo(ci);
    entry = R"({ "type": "postgresql", "user": ")" + kv["user"] + R"(", "password": "", "accessHost": ")" +
            (kv.count("host") ? kv["host"] : "127.0.0.1") + R"(", "accessPort": )" +
            (kv.count("port") ? kv["port"] : "5432") + R"(, "serviceName": ")" + name + R"(" })";
  }
  std::string data = Root() + "/db" + std::to_string(g_generation);
  MakeDirs(data);
  std::string nats = tolva_test::NatsUrl();
  std::string conf = Root() + "/deploy" + std::to_string(g_generation) + ".json";
  tolva_test::WriteFile(conf, R"({ "dataDir": ")" + data + R"(", "defaultDatabase": "MCDB",
    "databases": { "*": [ )" + entry + R"( ] },
    "nats": { "url": ")" + (nats.empty() ? std::string("nats://127.0.0.1:4222") : nats) + R"(" },
    "web": { "bind": "127.0.0.1", "port": 0 } })");
  setenv("APP_CONF_FILE", conf.c_str(), 1);
  if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0) {
    why = "the deployment file does not load";
    return false;
  }
  return true;
}

int WebPort() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterMonitorResources();
    ZETOWebServer::Instance()->start();
  });
  return ZETOWebServer::Instance()->GetPort();
}

HttpAnswer Curl(const std::string& method, const std::string& path, const std::string& body, bool withBody) {
  static int n = 0;
  std::string base = Root() + "/curl" + std::to_string(++n);
  std::vector<std::string> argv{"curl", "-s", "-D", base + ".head", "-o", base + ".body", "-w", "%{http_code}",
                                "-X", method, "http://127.0.0.1:" + std::to_string(WebPort()) + path};
  if (withBody) {
    tolva_test::WriteFile(base + ".req", body);
    argv.insert(argv.end(), {"-H", "Content-Type: application/json", "--data-binary", "@" + base + ".req"});
  }
  tolva_test::ChildProcess p;
  HttpAnswer a;
  if (!p.Start(argv, {}, base + ".out") || p.Wait(30000) != 0) return a;
  a.status = std::atoi(tolva_test::ReadFile(base + ".out").c_str());
  a.body = tolva_test::ReadFile(base + ".body");
  a.headers = tolva_test::ReadFile(base + ".head");
  if (JsonUtils::ParseToJson(a.json, a.body) != 0) a.json = Json::Value();
  return a;
}

void WriteFiles(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [rel, text] : files) {
    std::string full = dir + "/" + rel;
    MakeDirs(full.substr(0, full.rfind('/')));
    tolva_test::WriteFile(full, text);
  }
}

}  // namespace wptest
