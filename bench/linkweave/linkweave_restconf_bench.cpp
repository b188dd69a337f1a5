// Links created per second over restconf: 8 concurrent clients, each with a
// keep-alive connection, send batch-create requests of 30 new links each to
// the inventory process (tolva-launch with libstockhost) on SQLite, then on
// PostgreSQL. The resource and id-mapping services are an HTTPS stand-in in
// this process; an NE manager and the management centre stand-ins answer the
// creation's board queries. Each run has fresh databases.
//
// Beside it, two references in this process, into databases made by
// tolva-dbinit and loaded with the same network by tolva-invload. The plain
// reference does the least work of the same requests: 8 threads read the
// same bodies (jsoncpp), ask the same stand-in for the end ports in the same
// one HTTPS look-up (libcurl, one keep-alive connection per thread) and
// insert the rows the inventory process writes per link (the fibre rows, the
// names of their ends, the topology links and the operation log) with the
// raw driver (sqlite3 / libpq) in one transaction per request. The fair
// reference also asks what the inventory process asks of each link's ends,
// in the same order and from the same 8 threads: each end's board of the
// same NE-manager stand-in (the same board query through the NE proxy over
// the same transport; this process joins it) and each end's port row with
// its board check through the raw driver (LinkEndReads.h).
//
// The rates are printed after the run as min/median/max over the runs, with
// the product's ratio to each reference (min/median/max of the ratios of the
// runs paired by repetition, and of the medians):
//
//   build/bench/bench_linkweave_restconf                  SQLite only
//   TOLVA_TEST_PG_CONNINFO="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/bench_linkweave_restconf
//   ... --benchmark_repetitions=3 --benchmark_enable_random_interleaving
//   LW_REST_REQUESTS=N build/bench/bench_linkweave_restconf   requests per client (default 30, at most 34)
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <json/json.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "BootTestSupport.h"
#include "LinkEndReads.h"
#include "RestPeer.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"

namespace {

constexpr int kClients = 8;
constexpr int kLinksPerRequest = 30;
constexpr int kPorts = 1024;  // per NE; client c uses NEs 2c and 2c+1
constexpr unsigned long kFirstNe = 0x300001;
constexpr uint16_t kSelf = 9488;  // this process on the transport, for the fair reference's board queries
const char* const kPath = "/restconf/v1/operations/vornak-zpv-resource-links:links/action/batch-create-links";

int Requests() {
  const char* n = std::getenv("LW_REST_REQUESTS");
  const int v = n != nullptr ? std::atoi(n) : 30;
  return v > 0 && v <= kPorts / kLinksPerRequest ? v : 30;
}

tolva_bench::BenchDatabases g_bench;
std::unique_ptr<tolva_test::TempDir> g_dir;
std::unique_ptr<tolva_test::NatsServer> g_nats;
std::unique_ptr<tolva_test::ChildProcess> g_nemgr, g_nemgmt, g_mc;
std::unique_ptr<tolva_sim::RestPeer> g_ir;
std::mutex g_mapMutex;
std::map<std::string, std::string> g_idMap;          // native id -> resource id
std::string g_lastFailure;                           // the first answer that created nothing
int g_runs = 0;                                      // runs so far: each has databases of its own
std::vector<std::string> g_pgDatabases;              // the runs' PostgreSQL databases, dropped at the end
std::map<std::string, std::vector<double>> g_rates;  // links/s of each measure, one entry per run

unsigned long Ne(int i) { return kFirstNe + static_cast<unsigned long>(i); }
std::string PortResId(unsigned long ne, int port) {
  char buf[40];
  std::snprintf(buf, sizeof(buf), "%08lx-0000-4000-8000-%012d", ne, port);
  return buf;
}

std::string Write(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, v);
}
Json::Value Read(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(text);
  Json::parseFromStream(b, in, &v, &errs);
  return v;
}

// The resource service (end ports by resource id, computed from the id) and
// the id-mapping service.
tolva_sim::RestPeer::Answer Serve(const tolva_sim::RestPeer::Request& r) {
  if (r.path == "/rest/resource/v3/instances/objects/FixedNetworkLTP") {
    std::string condition;
    Poco::URI uri("http://x/?" + r.query);
    for (const auto& kv : uri.getQueryParameters())
      if (kv.first == "condition") condition = kv.second;
    Json::Value out(Json::objectValue);
    out["objList"] = Json::Value(Json::arrayValue);
    const Json::Value filter = Read(condition);
    for (const Json::Value& id : filter["filter"]["simple"][0]["value"]) {
      unsigned long ne = 0;
      int port = 0;
      if (std::sscanf(id.asString().c_str(), "%08lx-0000-4000-8000-%012d", &ne, &port) != 2) continue;
      Json::Value o(Json::objectValue);
      o["resId"] = id.asString();
      o["nativeId"] = "NE=" + std::to_string(ne) + ",S=1,PP=0|0|" + std::to_string(port) + "|P" + std::to_string(port);
      out["objList"].append(o);
    }
    return {200, Write(out)};
  }
  const Json::Value body = Read(r.body);
  Json::Value out(Json::objectValue);
  out["idMappings"] = Json::Value(Json::arrayValue);
  std::lock_guard<std::mutex> lock(g_mapMutex);
  if (r.path == "/rest/idmappingservice/v1/ids/actions/create") {
    for (const Json::Value& m : body["idMappings"]) g_idMap.emplace(m["nativeId"].asString(), m["id"].asString());
    return {200, Write(out)};
  }
  if (r.path == "/rest/idmappingservice/v1/ids/actions/query") {
    for (const Json::Value& n : body["nativeIds"]) {
      auto it = g_idMap.find(n.asString());
      if (it == g_idMap.end()) continue;
      Json::Value one(Json::objectValue);
      one["id"] = it->second;
      one["nativeId"] = it->first;
      out["idMappings"].append(one);
    }
    return {200, Write(out)};
  }
  return {404, "{}"};
}

// Records a measure's rate of this run.
void Record(benchmark::State& state, const std::string& name, std::chrono::steady_clock::time_point start,
            int64_t items) {
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  tolva_bench::Done(state, name, secs, items);
  if (secs > 0 && items > 0) g_rates[name].push_back(static_cast<double>(items) / secs);
}

bool IsSqlite(const std::string& deployText) { return deployText.find("\"sqlite\"") != std::string::npos; }

// The back end's deploy text with databases of their own for one run: a
// data folder of its own on SQLite, a database of its own on PostgreSQL.
// Empty when the database could not be made.
std::string FreshDeploy(const std::string& backendConf, const std::string& tag) {
  std::string text = tolva_test::ReadFile(backendConf);
  if (IsSqlite(text)) {
    const std::string dir = "\"" + g_bench.dir + "/db\"";
    const size_t at = text.find(dir);
    if (at == std::string::npos) return "";
    return text.replace(at, dir.size(), "\"" + g_bench.dir + "/" + tag + "-db\"");
  }
  const std::string name = g_bench.pgDatabase + "_" + tag;
  PGconn* c = PQconnectdb(g_bench.pgConnInfo.c_str());
  PGresult* r = PQstatus(c) == CONNECTION_OK ? PQexec(c, ("create database " + name).c_str()) : nullptr;
  const bool made = r != nullptr && PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  PQfinish(c);
  if (!made) return "";
  g_pgDatabases.push_back(name);
  const std::string db = "\"serviceName\": \"" + g_bench.pgDatabase + "\"";
  const size_t at = text.find(db);
  if (at == std::string::npos) return "";
  return text.replace(at, db.size(), "\"serviceName\": \"" + name + "\"");
}

bool WaitFile(const std::string& f, int ms) {
  for (int i = 0; i < ms / 20 && !tolva_test::FileExists(f); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return tolva_test::FileExists(f);
}

bool Setup() {
  // The build and source folders, unless the environment names them.
  if (std::getenv("TOLVA_BINARY_DIR") == nullptr) {
    char exe[4096] = {0};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
    dir = dir.substr(0, dir.rfind('/'));  // .../bench
    setenv("TOLVA_BINARY_DIR", dir.substr(0, dir.rfind('/')).c_str(), 0);
  }
  setenv("TOLVA_SOURCE_DIR", LW_SOURCE_DIR, 0);
  if (!g_bench.Create("bench_linkweave_restconf", "lwrest", "MCDB")) return false;
  g_dir.reset(new tolva_test::TempDir());
  // One install key, made before any process starts: the stand-ins, the
  // inventory processes and their users' tokens sign and verify under it.
  std::string output;
  if (tolva_test::RunToEnd(
          {tolva_test::BinaryPath("tolva-token"), "--key-file", tolva_test::InstallKeyFile(), "init-keys"}, {},
          g_dir->File("init-keys.out"), 30000, output) != 0) {
    std::fprintf(stderr, "no install key: %s\n", output.c_str());
    return false;
  }
  g_nats.reset(new tolva_test::NatsServer(g_dir->Path(), true));
  if (!g_nats->Start()) return false;
  const std::string conf = g_nats->WriteDeployFile();
  if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0 ||
      !InitProcessEnv(kSelf, nullptr, false, 0, nullptr, true)) {
    std::fprintf(stderr, "cannot join the transport\n");
    return false;
  }
  g_ir.reset(new tolva_sim::RestPeer(true, g_dir->Path()));
  if (g_ir->Port() == 0) return false;
  g_ir->SetHandler(Serve);
  // One board of 1024 ports on each of 16 NEs, all owned by one NE manager.
  std::string boards, devices;
  for (int i = 0; i < 2 * kClients; ++i) {
    const std::string ne = std::to_string(Ne(i));
    boards += std::string(i ? "," : "") + R"({"neID": )" + ne +
              R"(, "slot": 1, "shelf": -1, "type": 101, "name": "SL64", "domains": [1]})";
  }
  tolva_test::WriteFile(g_dir->File("nemgr.json"), "{\"boards\": [" + boards + "]}");
  g_nemgr.reset(new tolva_test::ChildProcess());
  if (!g_nemgr->Start({tolva_test::BinaryPath("tolva-launch"), "--name", "nemgr", "nemgrpeer"},
                      {"APP_CONF_FILE=" + conf, "APP_ROOT=" + g_dir->Path(), "NEMGRPEER_PROC=2301",
                       "NEMGRPEER_SCRIPT=" + g_dir->File("nemgr.json"), "NEMGRPEER_READY=" + g_dir->File("nemgr.ready"),
                       "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                      g_dir->File("nemgr.out")) ||
      !WaitFile(g_dir->File("nemgr.ready"), 20000))
    return false;
  // The NE management service the inventory process asks at start.
  g_nemgmt.reset(new tolva_test::ChildProcess());
  if (!tolva_test::StartNeManagementStandIn(*g_nemgmt,
                                            {"APP_CONF_FILE=" + conf, "APP_ROOT=" + g_dir->Path(),
                                             "NEMGRPEER_SCRIPT=" + g_dir->File("nemgr.json")},
                                            g_dir->File("nemgmt.ready"), g_dir->File("nemgmt.out")))
    return false;
  std::string handle = tolva_test::ReadFile(g_dir->File("nemgr.ready"));
  handle = handle.substr(0, handle.find('\n'));
  for (int i = 0; i < 2 * kClients; ++i)
    devices += std::string(i ? "," : "") + R"({"devId": )" + std::to_string(Ne(i)) +
               R"(, "neType": 21, "managers": [{"procId": 2301, "handle": )" + handle + "}]}";
  tolva_test::WriteFile(g_dir->File("tables.json"), "{\"devices\": [" + devices + "]}");
  g_mc.reset(new tolva_test::ChildProcess());
  return g_mc->Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "simmc"},
                     {"APP_CONF_FILE=" + conf, "SIMMC_TABLES=" + g_dir->File("tables.json"),
                      "SIMMC_READY=" + g_dir->File("mc.ready"), "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                     g_dir->File("mc.out")) &&
         WaitFile(g_dir->File("mc.ready"), 20000);
}

void Teardown() {
  for (auto* p : {&g_mc, &g_nemgmt, &g_nemgr})
    if (*p) {
      (*p)->Signal(SIGTERM);
      (*p)->Wait(10000);
      p->reset();
    }
  g_ir.reset();
  ZetoAppMgr::Destroy();
  g_nats.reset();
  g_dir.reset();
  if (!g_pgDatabases.empty()) {
    PGconn* c = PQconnectdb(g_bench.pgConnInfo.c_str());
    if (PQstatus(c) == CONNECTION_OK)
      for (const std::string& db : g_pgDatabases)
        tolva_bench::PgExec(c, "drop database if exists " + db + " with (force)");
    PQfinish(c);
  }
  g_bench.Drop();
}

// The sample network: 16 NEs of one board of 1024 ports.
std::string NetworkJson() {
  std::string nes;
  for (int i = 0; i < 2 * kClients; ++i)
    nes += std::string(i ? "," : "") + R"({"neID": )" + std::to_string(Ne(i)) + R"(, "name": "NE)" + std::to_string(i) +
           R"(", "type": "adm"})";
  return R"({"neTypes": {"adm": {"neType": 21, "typeName": "ADM",
        "domains": [1], "fiberSync": false, "boards": [{"slot": 1, "name": "SL64", "boardType": 101, "domains": [1],
        "ports": {"count": 1024, "kind": 0, "portType": 1, "level": 16, "signalKind": 1, "prefix": "P"}}]}},
        "nes": [)" +
         nes + "]}";
}

// The inventory process on one back end, its network, a user managing every
// NE and one managing none, with their tokens.
struct Inventory {
  std::string root, conf, out, token, viewerToken;
  int web = 0, runs = 0;
  std::unique_ptr<tolva_test::ChildProcess> proc;

  std::string Start(const std::string& backendConf, const std::string& name) {
    const std::string tag = name + std::to_string(++g_runs);
    root = g_dir->File(tag) + "/";
    if (!tolva_test::InstallPackageTree(root)) return "no installation folder";
    web = tolva_test::FreePort();
    // The back end's deploy file with the transport, web server and services.
    std::string text = FreshDeploy(backendConf, tag);
    if (text.empty()) return "no database for the run";
    text.replace(text.find('{'), 1,
                 "{ \"nats\": { \"url\": \"" + g_nats->Url() +
                     "\" }, \"web\": { \"bind\": \"127.0.0.1\", \"port\": " + std::to_string(web) +
                     ", \"maxThreads\": 16 }, \"processes\": { \"stockhost\": { \"IR\": { \"ip\": " +
                     "\"127.0.0.1\", \"port\": " + std::to_string(g_ir->Port()) +
                     " } } }, \"siteledger\": { \"irTrustFile\": \"" + g_ir->CertFile() + "\" }, ");
    conf = root + "deploy.json";
    tolva_test::WriteFile(conf, text);
    // The install's tables, its network, and its users made with
    // tolva-token, all under the one install key the stand-ins sign with.
    const std::string key = tolva_test::InstallKeyFile();
    const std::vector<std::string> env = {"APP_ROOT=" + root, "APP_CONF_FILE=" + conf,
                                          "_APP_LOG_DIR=" + root + "var/log", "TOLVA_KEY_FILE=" + key,
                                          "PROCESS_NAME=stockhost"};
    std::string output;
    if (Run({tolva_test::BinaryPath("tolva-dbinit"), "--conf", conf, "--sql", tolva_test::LibraryDir() + "/sql"}, env,
            output) != 0)
      return "tolva-dbinit failed: " + output;
    tolva_test::WriteFile(root + "network.json", NetworkJson());
    if (Run({tolva_test::BinaryPath("tolva-invload"), "--conf", conf, root + "network.json"}, env, output) != 0)
      return "network not loaded: " + output;
    // The bench user holds the link creation right and manages every NE.
    std::vector<std::vector<std::string>> steps = {{"add-user", "bench"}, {"grant", "bench", "201", "16", "-1", "11534909"}};
    for (int i = 0; i < 2 * kClients; ++i) steps.push_back({"add-device", "bench", std::to_string(Ne(i))});
    steps.push_back({"add-user", "viewer"});  // manages no NE
    steps.push_back({"grant", "viewer", "201", "16", "-1", "11534909"});
    for (const auto& step : steps)
      if (Token(key, step, output) != 0) return "tolva-token " + step[0] + " failed: " + output;
    if (Token(key, {"issue", "bench", "--ip", "127.0.0.1"}, output) != 0) return "no token: " + output;
    token = output.substr(0, output.find('\n'));
    if (Token(key, {"issue", "viewer", "--ip", "127.0.0.1"}, output) != 0) return "no viewer token: " + output;
    viewerToken = output.substr(0, output.find('\n'));
    out = root + "stockhost.out";
    proc.reset(new tolva_test::ChildProcess());
    if (!proc->Start({tolva_test::BinaryPath("tolva-launch"), "--name", "stockhost", "stockhost"}, env, out))
      return "stockhost does not start";
    for (int i = 0; i < 3000; ++i) {
      if (tolva_test::WaitForPort(web, 20)) {
        // Registered once the start-up timer ran: a GET is answered 405.
        try {
          Poco::Net::HTTPClientSession s("127.0.0.1", static_cast<Poco::UInt16>(web));
          Poco::Net::HTTPRequest req(Poco::Net::HTTPRequest::HTTP_GET, kPath, Poco::Net::HTTPMessage::HTTP_1_1);
          s.sendRequest(req);
          Poco::Net::HTTPResponse rsp;
          s.receiveResponse(rsp);
          if (rsp.getStatus() == 405) return "";
        } catch (...) {
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "restconf resources not served: " + tolva_test::ReadFile(out);
  }
  // Runs a tool of the install to its end, its output in a file of its own.
  int Run(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string& output) {
    return tolva_test::RunToEnd(argv, env, root + "tool-" + std::to_string(++runs) + ".out", 120000, output);
  }
  int Token(const std::string& key, const std::vector<std::string>& args, std::string& output) {
    std::vector<std::string> argv = {tolva_test::BinaryPath("tolva-token"), "--key-file", key, "--conf", conf};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv, {}, output);
  }
  ~Inventory() {
    if (!proc) return;
    proc->Signal(SIGTERM);
    proc->Wait(20000);
  }
};

std::string Body(int client, int request) {
  Json::Value body(Json::objectValue);
  Json::Value& list = body["input"]["created-links"];
  list = Json::Value(Json::arrayValue);
  for (int k = 0; k < kLinksPerRequest; ++k) {
    const int port = 1 + request * kLinksPerRequest + k;
    Json::Value l(Json::objectValue);
    l["name"] = "c" + std::to_string(client) + "-" + std::to_string(port);
    l["type"] = "Fiber";
    l["a-end-ltp-id"] = PortResId(Ne(2 * client), port);
    l["z-end-ltp-id"] = PortResId(Ne(2 * client + 1), port);
    l["length"] = 1.5;
    list.append(l);
  }
  return Write(body);
}

// Sends every client's requests over its own keep-alive connection; the
// number of links the answers report created and failed.
void RunClients(const Inventory& inv, const std::string& token, const std::vector<std::vector<std::string>>& bodies,
                std::atomic<int64_t>& created, std::atomic<int64_t>& failed, std::atomic<int64_t>& refused) {
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&, c] {
      Poco::Net::HTTPClientSession s("127.0.0.1", static_cast<Poco::UInt16>(inv.web));
      s.setKeepAlive(true);
      s.setTimeout(Poco::Timespan(120, 0));
      for (const std::string& b : bodies[c]) {
        try {
          Poco::Net::HTTPRequest req(Poco::Net::HTTPRequest::HTTP_POST, kPath, Poco::Net::HTTPMessage::HTTP_1_1);
          req.setKeepAlive(true);
          req.set("x-user-token", token);
          req.setContentType("application/json");
          req.setContentLength(static_cast<std::streamsize>(b.size()));
          s.sendRequest(req) << b;
          Poco::Net::HTTPResponse rsp;
          std::istream& in = s.receiveResponse(rsp);
          std::ostringstream text;
          Poco::StreamCopier::copyStream(in, text);
          if (rsp.getStatus() == 403) {
            refused += kLinksPerRequest;
            continue;
          }
          const Json::Value out = Read(text.str())["output"];
          if (out["success-links"].size() == 0) {
            std::lock_guard<std::mutex> lock(g_mapMutex);
            if (g_lastFailure.empty()) g_lastFailure = std::to_string(rsp.getStatus()) + " " + text.str();
          }
          created += out["success-links"].size();
          failed += rsp.getStatus() == 200 ? out["failure-links"].size() : kLinksPerRequest;
        } catch (...) {
          failed += kLinksPerRequest;
        }
      }
    });
  for (std::thread& t : clients) t.join();
}

std::vector<std::vector<std::string>> Bodies(int requests) {
  std::vector<std::vector<std::string>> bodies(kClients);
  for (int c = 0; c < kClients; ++c)
    for (int r = 0; r < requests; ++r) bodies[c].push_back(Body(c, r));
  return bodies;
}

void CreateLinks(benchmark::State& state, const std::string& conf, const char* name) {
  if (conf.empty()) return state.SkipWithError("back end not configured (TOLVA_TEST_PG_CONNINFO)");
  Inventory inv;
  const std::string why = inv.Start(conf, name);
  if (!why.empty()) return state.SkipWithError(why.c_str());
  const std::vector<std::vector<std::string>> bodies = Bodies(Requests());
  // Every run starts with no id mappings, as the first did.
  {
    std::lock_guard<std::mutex> lock(g_mapMutex);
    g_idMap.clear();
  }
  g_ir->ClearRequests();
  // The request frame alone first: a user who manages no NE has every request
  // read, its ports resolved and its rights refused (403); nothing is created.
  std::atomic<int64_t> created{0}, failed{0}, refused{0};
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    RunClients(inv, inv.viewerToken, bodies, created, failed, refused);
    Record(state, std::string(name) + ", refused at the rights check", start, refused.load());
    start = std::chrono::steady_clock::now();
    RunClients(inv, inv.token, bodies, created, failed, refused);
    Record(state, std::string(name) + ", created", start, created.load());
  }
  state.counters["failed"] = static_cast<double>(failed.load());
  if (created.load() == 0) state.SkipWithError(("no link created: " + g_lastFailure).c_str());
}

// ---- the reference ----

// One link's row values, as the inventory process writes them for these
// bodies: the ends from the port look-up, the names of the sample network.
struct RefEnd {
  unsigned long ne = 0;
  int port = 0;
  std::string cli;
};

std::string NeName(unsigned long ne) { return "NE" + std::to_string(ne - kFirstNe); }
std::string PortName(int port) { return "1-SL64-P-" + std::to_string(port); }
std::string EndKey(const RefEnd& e) { return std::to_string(e.ne) + "--1-1--1-" + std::to_string(e.port); }
std::string EndFdn(const RefEnd& e) { return "NE=" + std::to_string(e.ne) + ",SL=1,PP=" + std::to_string(e.port); }

// "NE=<ne>,S=1,PP=0|0|<port>|<cli>", the stand-in's native id of a port.
bool ParsePortNative(const std::string& native, RefEnd& end) {
  char cli[64] = {0};
  if (std::sscanf(native.c_str(), "NE=%lu,S=1,PP=0|0|%d|%63s", &end.ne, &end.port, cli) != 3) return false;
  end.cli = cli;
  return true;
}

constexpr int kFiberColumns = 55;
const char* const kFiberInsertHead =
    "insert into inventorydb.tFiber (cID, cEmsFiberID, cANE, cAONE, cAShelf, cASlot, cASubSlot, cAPort, cACliName, "
    "cZNE, cZONE, cZShelf, cZSlot, cZSubSlot, cZPort, cZCliName, cLevel, cEms, cDirection, cLength, cWane, cType, "
    "cMediumType, cName, cBuildUser, cMaintainUser, cBuildtime, cState, cMemo, cUserLabel, cUserMarker, cOwner, "
    "cUniqueID, cPortState, cReserveStatus, cAFDN, cZFDN, cSpeed, cWeight, cRatio, cMaintainState, cDelayTime, cDN, "
    "cFailureRate, cMttr, cAONEName, cANEName, cASlotName, srcSubSlotName, cAPortName, cZONEName, cZNEName, "
    "cZSlotName, dstSubSlotName, cZPortName) values ";
constexpr int kNameColumns = 8;
const char* const kNameInsertHead =
    "insert into inventorydb.tbl_FiberID2Names (oneID, neID, shelfID, slotID, subSlotID, portID, cliName, cName) "
    "values ";
constexpr int kTopoColumns = 5;
const char* const kTopoInsertHead =
    "insert into inventorydb.tbl_HostTopoLink (topoKey, fiberID, name, linkType, mode) values ";
const char* const kTopoInsertTail =
    " on conflict (topoKey) do update set fiberID = excluded.fiberID, name = excluded.name, "
    "linkType = excluded.linkType, mode = excluded.mode";
// The host inventory makes its topology table, and the security layer its
// log table, when the process starts; the reference makes them as they do.
const char* const kTopoTable =
    "create table if not exists inventorydb.tbl_HostTopoLink (topoKey varchar(255) primary key, fiberID int not "
    "null, name varchar(255) not null, linkType int not null, mode int not null)";
std::string LogTable(bool sqlite) {
  return std::string("create table if not exists mcdb.tbl_SysLog (logID ") +
         (sqlite ? "integer primary key autoincrement" : "int generated by default as identity primary key") +
         ", logLevel int, objTypeName varchar(255), cmdName varchar(255), result int, description text, "
         "operateTime bigint)";
}
constexpr int kLogColumns = 6;
const char* const kLogInsertHead =
    "insert into mcdb.tbl_SysLog (logLevel, objTypeName, cmdName, result, description, operateTime) values ";

// "head (p, p, ...), (...) tail" for rows of `columns` values; numbered
// parameters for PostgreSQL, "?" for SQLite.
std::string InsertSql(const char* head, int columns, int rows, bool numbered, const char* tail = "") {
  std::string sql = head;
  int n = 0;
  for (int r = 0; r < rows; ++r) {
    sql += r ? ",(" : "(";
    for (int c = 0; c < columns; ++c) sql += (c ? ", " : "") + (numbered ? "$" + std::to_string(++n) : "?");
    sql += ")";
  }
  return sql + tail;
}

// The values of one request's rows, as text (PostgreSQL) or typed (SQLite).
struct RefValue {
  bool text = false;
  int64_t i = 0;
  double d = 0;
  bool real = false;
  std::string s;
};
RefValue I(int64_t v) {
  RefValue x;
  x.i = v;
  return x;
}
RefValue D(double v) {
  RefValue x;
  x.real = true;
  x.d = v;
  return x;
}
RefValue T(std::string v) {
  RefValue x;
  x.text = true;
  x.s = std::move(v);
  return x;
}

struct RefRows {
  std::vector<RefValue> fibers, names, topo, logs;
  int fiberRows = 0, nameRows = 0, topoRows = 0, logRows = 0;
};

std::atomic<int64_t> g_refNextId{1};

// One link's rows from its body entry and its ends.
void AddLinkRows(const Json::Value& link, const RefEnd& a, const RefEnd& z, const std::string& user, int64_t now,
                 RefRows& rows) {
  const int64_t id = g_refNextId++;
  const std::string name = link["name"].asString();
  const int type = 310;  // "Fiber"
  for (RefValue v : {I(id),
                     I(0),
                     I(static_cast<int64_t>(a.ne)),
                     I(0),
                     I(-1),
                     I(1),
                     I(-1),
                     I(a.port),
                     T(a.cli),
                     I(static_cast<int64_t>(z.ne)),
                     I(0),
                     I(-1),
                     I(1),
                     I(-1),
                     I(z.port),
                     T(z.cli),
                     I(16),
                     I(0),
                     I(1),
                     D(link["length"].asDouble()),
                     D(-1),
                     I(type),
                     I(1),
                     T(name),
                     T(user),
                     T(user),
                     I(now),
                     I(0),
                     T(""),
                     T(""),
                     T(""),
                     T(""),
                     T(EndKey(a) + ":" + EndKey(z)),
                     I(0),
                     I(0),
                     T(EndFdn(a)),
                     T(EndFdn(z)),
                     T(""),
                     I(0),
                     T(""),
                     I(0),
                     I(0),
                     T(""),
                     I(0),
                     I(0),
                     T(""),
                     T(NeName(a.ne)),
                     T("SL64"),
                     T(""),
                     T(PortName(a.port)),
                     T(""),
                     T(NeName(z.ne)),
                     T("SL64"),
                     T(""),
                     T(PortName(z.port))})
    rows.fibers.push_back(std::move(v));
  ++rows.fiberRows;
  for (const RefEnd* e : {&a, &z}) {
    for (RefValue v :
         {I(-1), I(static_cast<int64_t>(e->ne)), I(-1), I(1), I(-1), I(e->port), T(e->cli), T(PortName(e->port))})
      rows.names.push_back(std::move(v));
    ++rows.nameRows;
  }
  for (RefValue v : {T("FIBER=" + std::to_string(id)), I(id), T(name), I(type), I(90)})
    rows.topo.push_back(std::move(v));
  ++rows.topoRows;
  const std::string end = "-1-SL64-";
  for (RefValue v : {I(2), T("Physical location"), T("Create fibre"), I(0),
                     T("Fiber:" + name + ", Source[" + NeName(a.ne) + end + std::to_string(a.port) + "], Sink[" +
                       NeName(z.ne) + end + std::to_string(z.port) + "]"),
                     I(now)})
    rows.logs.push_back(std::move(v));
  ++rows.logRows;
}

// The NE and board name rows of an NE, written with its first links.
void AddNeNameRows(unsigned long ne, RefRows& rows) {
  for (RefValue v : {I(-1), I(static_cast<int64_t>(ne)), I(-1), I(-1), I(-1), I(-1), T(""), T(NeName(ne)), I(-1),
                     I(static_cast<int64_t>(ne)), I(-1), I(1), I(-1), I(-1), T(""), T("SL64")})
    rows.names.push_back(std::move(v));
  rows.nameRows += 2;
}

// The database side of the reference: one connection per client thread.
class RefStore {
 public:
  virtual ~RefStore() = default;
  virtual bool Open(std::string& why) = 0;
  // The rows in one transaction.
  virtual bool Insert(const RefRows& rows, std::string& why) = 0;
  // The end's port row with its board check.
  virtual bool ReadPort(const RefEnd& end, std::string& why) = 0;
};

class RefSqlite : public RefStore {
 public:
  RefSqlite(std::string dataDir, std::mutex& writers) : m_dir(std::move(dataDir)), m_writers(writers) {}
  ~RefSqlite() override {
    for (auto& p : m_statements) sqlite3_finalize(p.second);
    sqlite3_finalize(m_port);
    if (m_db != nullptr) sqlite3_close(m_db);
  }
  bool Open(std::string& why) override {
    if (sqlite3_open_v2((m_dir + "/inventorydb.db").c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
      return Fail(why);
    sqlite3_busy_timeout(m_db, 30000);
    const std::string attach = "attach database '" + m_dir + "/mcdb.db' as mcdb";
    for (const std::string& sql :
         {std::string("pragma journal_mode=wal"), std::string("pragma synchronous=normal"), attach,
          std::string("pragma mcdb.journal_mode=wal"), std::string("pragma mcdb.synchronous=normal"),
          std::string(kTopoTable), LogTable(true)})
      if (sqlite3_exec(m_db, (sql.compare(0, 39, kTopoTable, 39) == 0 ? Unqualified(sql) : sql).c_str(), nullptr,
                       nullptr, nullptr) != SQLITE_OK)
        return Fail(why);
    return true;
  }
  bool Insert(const RefRows& rows, std::string& why) override {
    // Writers of this process take turns before SQLite's lock, as the
    // inventory process's do.
    std::lock_guard<std::mutex> turn(m_writers);
    if (sqlite3_exec(m_db, "begin immediate", nullptr, nullptr, nullptr) != SQLITE_OK) return Fail(why);
    const bool ok = Rows(kFiberInsertHead, kFiberColumns, rows.fibers, rows.fiberRows) &&
                    Rows(kNameInsertHead, kNameColumns, rows.names, rows.nameRows) &&
                    Rows(kTopoInsertHead, kTopoColumns, rows.topo, rows.topoRows, kTopoInsertTail) &&
                    Rows(kLogInsertHead, kLogColumns, rows.logs, rows.logRows);
    if (!ok) {
      Fail(why);
      sqlite3_exec(m_db, "rollback", nullptr, nullptr, nullptr);
      return false;
    }
    return sqlite3_exec(m_db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK || Fail(why);
  }
  bool ReadPort(const RefEnd& end, std::string& why) override {
    return lwbench::ReadPortSqlite(m_db, m_port, end.ne, 1, end.cli, why);
  }

 private:
  bool Fail(std::string& why) {
    why = m_db != nullptr ? sqlite3_errmsg(m_db) : "no database";
    return false;
  }
  // The inventory database is the main file here.
  static std::string Unqualified(std::string sql) {
    const size_t at = sql.find("inventorydb.");
    return at == std::string::npos ? sql : sql.erase(at, 12);
  }
  // The rows with one statement each, prepared once per connection.
  bool Rows(const char* head, int columns, const std::vector<RefValue>& values, int rows, const char* tail = "") {
    sqlite3_stmt*& st = m_statements[head];
    if (st == nullptr) {
      const std::string sql = Unqualified(InsertSql(head, columns, 1, false, tail));
      if (sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) return false;
    }
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        const RefValue& v = values[static_cast<size_t>(r * columns + c)];
        if (v.text)
          sqlite3_bind_text(st, c + 1, v.s.data(), static_cast<int>(v.s.size()), SQLITE_STATIC);
        else if (v.real)
          sqlite3_bind_double(st, c + 1, v.d);
        else
          sqlite3_bind_int64(st, c + 1, v.i);
      }
      const int rc = sqlite3_step(st);
      sqlite3_reset(st);
      if (rc != SQLITE_DONE) return false;
    }
    return true;
  }

  std::string m_dir;
  std::mutex& m_writers;
  sqlite3* m_db = nullptr;
  std::map<const char*, sqlite3_stmt*> m_statements;
  sqlite3_stmt* m_port = nullptr;
};

class RefPostgres : public RefStore {
 public:
  explicit RefPostgres(std::string connInfo) : m_connInfo(std::move(connInfo)) {}
  ~RefPostgres() override {
    if (m_conn != nullptr) PQfinish(m_conn);
  }
  bool Open(std::string& why) override {
    m_conn = PQconnectdb(m_connInfo.c_str());
    if (PQstatus(m_conn) != CONNECTION_OK) return Fail(why);
    return Exec("set client_min_messages to warning", why) && Exec(kTopoTable, why) &&
           Exec(LogTable(false).c_str(), why);
  }
  bool Insert(const RefRows& rows, std::string& why) override {
    if (!Exec("begin", why)) return false;
    const bool ok = Rows(kFiberInsertHead, kFiberColumns, rows.fibers, rows.fiberRows, "", why) &&
                    Rows(kNameInsertHead, kNameColumns, rows.names, rows.nameRows, "", why) &&
                    Rows(kTopoInsertHead, kTopoColumns, rows.topo, rows.topoRows, kTopoInsertTail, why) &&
                    Rows(kLogInsertHead, kLogColumns, rows.logs, rows.logRows, "", why);
    if (!ok) {
      std::string ignored;
      Exec("rollback", ignored);
      return false;
    }
    return Exec("commit", why);
  }
  bool ReadPort(const RefEnd& end, std::string& why) override {
    return lwbench::ReadPortPostgres(m_conn, m_portPrepared, end.ne, 1, end.cli, why);
  }

 private:
  bool Fail(std::string& why) {
    why = PQerrorMessage(m_conn);
    return false;
  }
  bool Exec(const char* sql, std::string& why) {
    PGresult* r = PQexec(m_conn, sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) why = PQresultErrorMessage(r);
    PQclear(r);
    return ok;
  }
  // All rows of a table in one statement, prepared once per connection and
  // row count; the values go as text.
  bool Rows(const char* head, int columns, const std::vector<RefValue>& values, int rows, const char* tail,
            std::string& why) {
    if (rows == 0) return true;
    std::string& name = m_prepared[{head, rows}];
    if (name.empty()) {
      name = "ref" + std::to_string(m_prepared.size());
      PGresult* r = PQprepare(m_conn, name.c_str(), InsertSql(head, columns, rows, true, tail).c_str(), 0, nullptr);
      const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
      if (!ok) why = PQresultErrorMessage(r);
      PQclear(r);
      if (!ok) {
        name.clear();
        return false;
      }
    }
    std::vector<std::string> text(values.size());
    std::vector<const char*> params(values.size());
    char buf[64];
    for (size_t i = 0; i < values.size(); ++i) {
      const RefValue& v = values[i];
      if (v.text) {
        params[i] = v.s.c_str();
        continue;
      }
      if (v.real)
        std::snprintf(buf, sizeof(buf), "%.17g", v.d);
      else
        std::snprintf(buf, sizeof(buf), "%lld", static_cast<long long>(v.i));
      text[i] = buf;
      params[i] = text[i].c_str();
    }
    PGresult* r =
        PQexecPrepared(m_conn, name.c_str(), static_cast<int>(params.size()), params.data(), nullptr, nullptr, 0);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) why = PQresultErrorMessage(r);
    PQclear(r);
    return ok;
  }

  std::string m_connInfo;
  PGconn* m_conn = nullptr;
  std::map<std::pair<const char*, int>, std::string> m_prepared;  // statement names by head and rows
  bool m_portPrepared = false;
};

size_t CurlBody(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// One client thread of the reference: its HTTPS connection to the stand-in
// and its database connection.
class RefClient {
 public:
  explicit RefClient(std::unique_ptr<RefStore> store) : m_store(std::move(store)), m_curl(curl_easy_init()) {}
  ~RefClient() {
    if (m_heads != nullptr) curl_slist_free_all(m_heads);
    if (m_curl != nullptr) curl_easy_cleanup(m_curl);
  }
  bool Open(std::string& why) {
    if (m_curl == nullptr) {
      why = "no curl handle";
      return false;
    }
    m_heads = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_PROXY, "");
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_heads);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(m_curl, CURLOPT_CAINFO, g_ir->CertFile().c_str());
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, CurlBody);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &m_answer);
    return m_store->Open(why);
  }

  // One batch-create request: the number of links stored, -1 on a failure.
  // `fair`: each link's ends are asked for as the inventory process asks.
  int Create(const std::string& body, const std::string& user, bool fair, std::string& why) {
    Json::Value request;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(body.data(), body.data() + body.size(), &request, &why)) return -1;
    const Json::Value& links = request["input"]["created-links"];
    std::set<std::string> ids;
    for (const Json::Value& l : links)
      for (const char* end : {"a-end-ltp-id", "z-end-ltp-id"})
        if (!ids.insert(l[end].asString()).second) {
          why = "duplicate port";
          return -1;
        }
    std::map<std::string, RefEnd> ports;
    if (!LookUpPorts(ids, ports, why)) return -1;
    RefRows rows;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    for (const Json::Value& l : links) {
      auto a = ports.find(l["a-end-ltp-id"].asString()), z = ports.find(l["z-end-ltp-id"].asString());
      if (a == ports.end() || z == ports.end()) {
        why = "unknown port";
        return -1;
      }
      if (fair) {
        // Both ends' boards, then both ends' ports, as a link's ends are
        // looked up.
        for (const RefEnd* e : {&a->second, &z->second})
          if (!lwbench::AskBoard(e->ne, 1, e->cli, why)) return -1;
        for (const RefEnd* e : {&a->second, &z->second})
          if (!m_store->ReadPort(*e, why)) return -1;
      }
      for (const RefEnd* e : {&a->second, &z->second})
        if (m_namedNes.insert(e->ne).second) AddNeNameRows(e->ne, rows);
      AddLinkRows(l, a->second, z->second, user, now, rows);
    }
    return m_store->Insert(rows, why) ? rows.fiberRows : -1;
  }

 private:
  // The resource service's answer to the product's question: the native ids
  // of the ports by resource id, limit, selector and condition as it asks.
  bool LookUpPorts(const std::set<std::string>& ids, std::map<std::string, RefEnd>& ports, std::string& why) {
    Json::Value selector(Json::arrayValue);
    selector.append("resId");
    selector.append("nativeId");
    Json::Value simple(Json::objectValue);
    simple["name"] = "resId";
    simple["operator"] = "in";
    simple["value"] = Json::Value(Json::arrayValue);
    for (const std::string& id : ids) simple["value"].append(id);
    Json::Value filter(Json::objectValue);
    filter["filter"]["simple"] = Json::Value(Json::arrayValue);
    filter["filter"]["simple"].append(simple);
    const std::string url = g_ir->BaseUrl() + "/rest/resource/v3/instances/objects/FixedNetworkLTP?limit=1000" +
                            "&content-selector=" + Escape(Write(selector)) + "&condition=" + Escape(Write(filter));
    m_answer.clear();
    curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
    const CURLcode rc = curl_easy_perform(m_curl);
    long status = 0;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK || status != 200) {
      why = "port look-up failed: " + std::string(curl_easy_strerror(rc)) + " " + std::to_string(status);
      return false;
    }
    Json::Value answer;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(m_answer.data(), m_answer.data() + m_answer.size(), &answer, &why)) return false;
    for (const Json::Value& o : answer["objList"]) {
      RefEnd end;
      if (ParsePortNative(o["nativeId"].asString(), end)) ports[o["resId"].asString()] = end;
    }
    return true;
  }
  std::string Escape(const std::string& text) {
    char* e = curl_easy_escape(m_curl, text.data(), static_cast<int>(text.size()));
    std::string out = e != nullptr ? e : "";
    curl_free(e);
    return out;
  }

  std::unique_ptr<RefStore> m_store;
  CURL* m_curl;
  curl_slist* m_heads = nullptr;
  std::string m_answer;
  std::set<unsigned long> m_namedNes;  // NEs whose name rows this client wrote
};

// The reference's databases for one run, made by tolva-dbinit from a deploy
// file of their own.
std::string MakeRefDatabases(const std::string& backendConf, const std::string& tag, std::string& deployText) {
  const std::string root = g_dir->File(tag) + "/";
  if (!tolva_test::InstallPackageTree(root)) return "no installation folder";
  deployText = FreshDeploy(backendConf, tag);
  if (deployText.empty()) return "no database for the run";
  const std::string conf = root + "deploy.json";
  tolva_test::WriteFile(conf, deployText);
  std::string output;
  if (tolva_test::RunToEnd(
          {tolva_test::BinaryPath("tolva-dbinit"), "--conf", conf, "--sql", tolva_test::LibraryDir() + "/sql"},
          {"APP_ROOT=" + root, "APP_CONF_FILE=" + conf, "_APP_LOG_DIR=" + root + "var/log"}, root + "dbinit.out",
          120000, output) != 0)
    return "tolva-dbinit failed: " + output;
  tolva_test::WriteFile(root + "network.json", NetworkJson());
  if (tolva_test::RunToEnd({tolva_test::BinaryPath("tolva-invload"), "--conf", conf, root + "network.json"},
                           {"APP_ROOT=" + root, "APP_CONF_FILE=" + conf, "_APP_LOG_DIR=" + root + "var/log"},
                           root + "invload.out", 120000, output) != 0)
    return "network not loaded: " + output;
  return "";
}

void Reference(benchmark::State& state, const std::string& conf, const char* name, bool fair) {
  if (conf.empty()) return state.SkipWithError("back end not configured (TOLVA_TEST_PG_CONNINFO)");
  const std::string tag = (fair ? "fair" : "ref") + std::string(name) + std::to_string(++g_runs);
  std::string deployText;
  const std::string why = MakeRefDatabases(conf, tag, deployText);
  if (!why.empty()) return state.SkipWithError(why.c_str());
  const bool sqlite = IsSqlite(deployText);
  std::mutex writers;
  std::vector<std::unique_ptr<RefClient>> clients;
  for (int c = 0; c < kClients; ++c) {
    std::unique_ptr<RefStore> store;
    if (sqlite) {
      store.reset(new RefSqlite(g_bench.dir + "/" + tag + "-db", writers));
    } else {
      auto kv = tolva_test::ParseConnInfo(g_bench.pgConnInfo);
      kv["dbname"] = g_pgDatabases.back();
      std::string ci;
      for (const auto& p : kv) ci += p.first + "=" + p.second + " ";
      store.reset(new RefPostgres(ci));
    }
    clients.emplace_back(new RefClient(std::move(store)));
    std::string failure;
    if (!clients.back()->Open(failure)) return state.SkipWithError(("reference: " + failure).c_str());
  }
  const std::vector<std::vector<std::string>> bodies = Bodies(Requests());
  std::atomic<int64_t> created{0}, failed{0};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c)
      threads.emplace_back([&, c] {
        for (const std::string& b : bodies[c]) {
          std::string failure;
          const int n = clients[c]->Create(b, "bench", fair, failure);
          if (n >= 0) {
            created += n;
            continue;
          }
          failed += kLinksPerRequest;
          std::lock_guard<std::mutex> lock(g_mapMutex);
          if (g_lastFailure.empty()) g_lastFailure = "reference: " + failure;
        }
      });
    for (std::thread& t : threads) t.join();
    Record(state, std::string(name) + (fair ? ", fair reference" : ", reference"), start, created.load());
  }
  state.counters["failed"] = static_cast<double>(failed.load());
  if (created.load() == 0) state.SkipWithError(("no link stored: " + g_lastFailure).c_str());
}

void BM_Reference_SQLite(benchmark::State& state) { Reference(state, g_bench.sqliteConf, "sqlite", false); }
void BM_Reference_PostgreSQL(benchmark::State& state) { Reference(state, g_bench.pgConf, "postgresql", false); }
void BM_FairReference_SQLite(benchmark::State& state) { Reference(state, g_bench.sqliteConf, "sqlite", true); }
void BM_FairReference_PostgreSQL(benchmark::State& state) { Reference(state, g_bench.pgConf, "postgresql", true); }

void BM_BatchCreate_SQLite(benchmark::State& state) { CreateLinks(state, g_bench.sqliteConf, "sqlite"); }
void BM_BatchCreate_PostgreSQL(benchmark::State& state) { CreateLinks(state, g_bench.pgConf, "postgresql"); }

void Summary() {
  for (const auto& r : g_rates) {
    const auto mm = std::minmax_element(r.second.begin(), r.second.end());
    std::printf(
        "restconf batch-create, %d clients x %d links per request, %s: %.0f / %.0f / %.0f links/s "
        "(min / median / max of %zu)\n",
        kClients, kLinksPerRequest, r.first.c_str(), *mm.first, tolva_bench::Median(r.second), *mm.second,
        r.second.size());
  }
  for (const char* backend : {"sqlite", "postgresql"})
    for (const char* kind : {"reference", "fair reference"}) {
      auto product = g_rates.find(std::string(backend) + ", created");
      auto reference = g_rates.find(std::string(backend) + ", " + kind);
      if (product == g_rates.end() || reference == g_rates.end()) continue;
      tolva_bench::PrintPairedRatios("restconf batch-create, " + std::string(backend), "the product", product->second,
                                     kind, reference->second);
    }
}

}  // namespace

BENCHMARK(BM_BatchCreate_SQLite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Reference_SQLite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FairReference_SQLite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BatchCreate_PostgreSQL)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Reference_PostgreSQL)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FairReference_PostgreSQL)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) { return tolva_bench::RunBenchmarks(argc, argv, Setup, Summary, Teardown); }
