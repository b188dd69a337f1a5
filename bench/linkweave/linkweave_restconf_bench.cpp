// Links created per second over restconf: 8 concurrent clients, each with a
// keep-alive connection, send batch-create requests of 30 new links each to
// the inventory process (tolva-launch with libstockhost) on SQLite, then on
// PostgreSQL. The resource and id-mapping services are an HTTPS stand-in in
// this process; an NE manager and the management centre stand-ins answer the
// creation's board queries. The rates are printed after the run.
//
//   build/bench/bench_linkweave_restconf                  SQLite only
//   TOLVA_TEST_PG_CONNINFO="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/bench_linkweave_restconf
//   LW_REST_REQUESTS=N build/bench/bench_linkweave_restconf   requests per client (default 30, at most 34)
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>
#include <benchmark/benchmark.h>
#include <json/json.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "RestPeer.h"
#include "TestSupport.h"

namespace {

constexpr int kClients = 8;
constexpr int kLinksPerRequest = 30;
constexpr int kPorts = 1024;  // per NE; client c uses NEs 2c and 2c+1
constexpr unsigned long kFirstNe = 0x300001;
const char* const kPath = "/restconf/v1/operations/vornak-zpv-resource-links:links/action/batch-create-links";

int Requests() {
  const char* n = std::getenv("LW_REST_REQUESTS");
  const int v = n != nullptr ? std::atoi(n) : 30;
  return v > 0 && v <= kPorts / kLinksPerRequest ? v : 30;
}

tolva_bench::BenchDatabases g_bench;
std::unique_ptr<tolva_test::TempDir> g_dir;
std::unique_ptr<tolva_test::NatsServer> g_nats;
std::unique_ptr<tolva_test::ChildProcess> g_nemgr, g_mc;
std::unique_ptr<tolva_sim::RestPeer> g_ir;
std::mutex g_mapMutex;
std::map<std::string, std::string> g_idMap;  // native id -> resource id
std::string g_lastFailure;                   // the first answer that created nothing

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
  for (auto* p : {&g_mc, &g_nemgr})
    if (*p) {
      (*p)->Signal(SIGTERM);
      (*p)->Wait(10000);
      p->reset();
    }
  g_ir.reset();
  g_nats.reset();
  g_dir.reset();
  g_bench.Drop();
}

// The inventory process on one back end, its network, a user managing every
// NE and one managing none, with their tokens.
struct Inventory {
  std::string root, conf, out, token, viewerToken;
  int web = 0, runs = 0;
  std::unique_ptr<tolva_test::ChildProcess> proc;

  std::string Start(const std::string& backendConf, const std::string& name) {
    root = g_dir->File(name) + "/";
    if (std::system(("mkdir -p '" + root + "var' && cp -r '" + tolva_test::SourceDir() + "/package/.' '" + root + "'")
                        .c_str()) != 0)
      return "no installation folder";
    web = tolva_test::FreePort();
    // The back end's deploy file with the transport, web server and services.
    std::string text = tolva_test::ReadFile(backendConf);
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
    std::string nes;
    for (int i = 0; i < 2 * kClients; ++i)
      nes += std::string(i ? "," : "") + R"({"neID": )" + std::to_string(Ne(i)) + R"(, "name": "NE)" +
             std::to_string(i) + R"(", "type": "adm"})";
    tolva_test::WriteFile(root + "network.json", R"({"neTypes": {"adm": {"neType": 21, "typeName": "ADM",
        "domains": [1], "fiberSync": false, "boards": [{"slot": 1, "name": "SL64", "boardType": 101, "domains": [1],
        "ports": {"count": 1024, "kind": 0, "portType": 1, "level": 16, "signalKind": 1, "prefix": "P"}}]}},
        "nes": [)" + nes + "]}");
    if (Run({tolva_test::BinaryPath("tolva-invload"), "--conf", conf, root + "network.json"}, env, output) != 0)
      return "network not loaded: " + output;
    std::vector<std::vector<std::string>> steps = {{"add-user", "bench"}};
    for (int i = 0; i < 2 * kClients; ++i) steps.push_back({"add-device", "bench", std::to_string(Ne(i))});
    steps.push_back({"add-user", "viewer"});  // manages no NE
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
  // The request frame alone first: a user who manages no NE has every request
  // read, its ports resolved and its rights refused (403); nothing is created.
  std::atomic<int64_t> created{0}, failed{0}, refused{0};
  for (auto _ : state) {
    {
      tolva_bench::Rate checked((std::string(name) + ", refused at the rights check").c_str());
      RunClients(inv, inv.viewerToken, bodies, created, failed, refused);
      checked.Done(state, refused.load());
    }
    tolva_bench::Rate rate((std::string(name) + ", created").c_str());
    RunClients(inv, inv.token, bodies, created, failed, refused);
    rate.Done(state, created.load());
  }
  state.counters["failed"] = static_cast<double>(failed.load());
  if (created.load() == 0) state.SkipWithError(("no link created: " + g_lastFailure).c_str());
}

void BM_BatchCreate_SQLite(benchmark::State& state) { CreateLinks(state, g_bench.sqliteConf, "sqlite"); }
void BM_BatchCreate_PostgreSQL(benchmark::State& state) { CreateLinks(state, g_bench.pgConf, "postgresql"); }

void Summary() {
  for (const auto& r : tolva_bench::Rates())
    std::printf("restconf batch-create, %d clients x %d links per request, %s: %.0f links/s\n", kClients,
                kLinksPerRequest, r.first.c_str(), r.second);
}

}  // namespace

BENCHMARK(BM_BatchCreate_SQLite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BatchCreate_PostgreSQL)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) { return tolva_bench::RunBenchmarks(argc, argv, Setup, Summary, Teardown); }
