// Requests per second of a trivial JSON resource served by ZETOWebServer,
// side by side with a bare Poco HTTPServer serving the same handler, both in
// this process on 127.0.0.1 with 1 and with 4 keep-alive clients. Prints at
// the end, per client count, the mean rates and the min/median/max ratio of
// the two over the repetitions, each repetition of one paired with the same
// repetition of the other. From the build folder:
//   bench/bench_web --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/StreamCopier.h>
#include <Poco/ThreadPool.h>
#include <benchmark/benchmark.h>
#include <json/json.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "HandlerFactory.h"
#include "SysConfReader.h"
#include "ZETOWebServer.h"

namespace {

const char* const kPath = "/rest/bench/v1/ping";

class PingHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp) override {
    std::string line, body;
    while (std::getline(req.stream(), line)) body += line;
    Json::Value root;
    root["result"] = 0;
    root["message"] = "pong";
    resp.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    resp.setChunkedTransferEncoding(true);
    resp.setContentType("application/json");
    resp.send() << root.toStyledString();
  }
};

class PingFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override { return new PingHandler; }
};

class BarePingFactory : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
    return new PingHandler;
  }
};

int g_zetoPort = 0;
int g_barePort = 0;
std::unique_ptr<Poco::ThreadPool> g_barePool;
std::unique_ptr<Poco::Net::HTTPServer> g_bare;
std::string g_tempDir;

bool StartServers() {
  char tmpl[] = "/tmp/tolva-webbench.XXXXXX";
  const char* dir = ::mkdtemp(tmpl);
  if (dir == nullptr) return false;
  g_tempDir = dir;
  std::string conf = g_tempDir + "/deploy.json";
  std::ofstream(conf) << R"({"web": {"bind": "127.0.0.1", "port": 0, "maxThreads": 16}})";
  if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0) return false;
  ZETOWebServer* server = ZETOWebServer::Instance();
  if (server == nullptr || server->regURI(kPath, new PingFactory) != 0 || server->start() != 0) return false;
  g_zetoPort = server->GetPort();

  // The same Poco settings as the embedded server, without its routing and
  // request handling.
  Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
  auto* params = new Poco::Net::HTTPServerParams;
  params->setMaxThreads(16);
  params->setMaxQueued(256);
  params->setKeepAlive(true);
  g_barePool.reset(new Poco::ThreadPool(2, 17, 60, 0));
  g_bare.reset(new Poco::Net::HTTPServer(new BarePingFactory, *g_barePool, socket, params));
  g_bare->start();
  g_barePort = socket.address().port();
  return true;
}

void StopServers() {
  if (g_bare) {
    g_bare->stopAll(false);
    g_barePool->joinAll();
    g_bare.reset();
  }
  ZETOWebServer::Destroy();
  if (!g_tempDir.empty()) {
    std::remove((g_tempDir + "/deploy.json").c_str());
    ::rmdir(g_tempDir.c_str());
  }
}

void Ping(benchmark::State& state, int port) {
  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port));
  session.setKeepAlive(true);
  std::string body;
  for (auto _ : state) {
    Poco::Net::HTTPRequest req(Poco::Net::HTTPRequest::HTTP_GET, kPath, Poco::Net::HTTPMessage::HTTP_1_1);
    req.setKeepAlive(true);
    session.sendRequest(req);
    Poco::Net::HTTPResponse resp;
    std::istream& in = session.receiveResponse(resp);
    body.clear();
    Poco::StreamCopier::copyToString(in, body);
    if (resp.getStatus() != Poco::Net::HTTPResponse::HTTP_OK || body.empty()) {
      state.SkipWithError("bad answer");
      break;
    }
    benchmark::DoNotOptimize(body.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ZetoWebServer(benchmark::State& state) { Ping(state, g_zetoPort); }
void BM_BarePocoServer(benchmark::State& state) { Ping(state, g_barePort); }

BENCHMARK(BM_ZetoWebServer)->Threads(1)->Threads(4)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_BarePocoServer)->Threads(1)->Threads(4)->UseRealTime()->MinTime(1.0);

// Console output, and the requests per second of each run kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (run.error_occurred || run.run_type != Run::RT_Iteration || it == run.counters.end()) continue;
      int64_t rep = run.repetition_index < 0 ? 0 : run.repetition_index;
      m_rates[run.threads][run.run_name.function_name][rep] = it->second.value;
    }
  }
  // Per client count: the mean rates, and min/median/max of the ratio of the
  // runs of the same repetition number.
  void PrintRatios() const {
    for (const auto& byThreads : m_rates) {
      auto zeto = byThreads.second.find("BM_ZetoWebServer");
      auto bare = byThreads.second.find("BM_BarePocoServer");
      if (zeto == byThreads.second.end() || bare == byThreads.second.end()) continue;
      double zSum = 0, bSum = 0;
      std::vector<double> ratios;
      for (const auto& z : zeto->second) {
        auto b = bare->second.find(z.first);
        if (b == bare->second.end() || b->second <= 0) continue;
        zSum += z.second;
        bSum += b->second;
        ratios.push_back(z.second / b->second);
      }
      if (ratios.empty()) continue;
      std::sort(ratios.begin(), ratios.end());
      double n = static_cast<double>(ratios.size());
      std::printf(
          "threads %d: ZETOWebServer %.0f req/s, bare Poco %.0f req/s, ratio min %.3f median %.3f max %.3f "
          "(%zu run(s))\n",
          byThreads.first, zSum / n, bSum / n, ratios.front(), ratios[ratios.size() / 2], ratios.back(), ratios.size());
    }
  }

 private:
  // Threads -> benchmark -> repetition -> requests per second.
  std::map<int, std::map<std::string, std::map<int64_t, double>>> m_rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!StartServers()) {
    std::fprintf(stderr, "servers did not start\n");
    StopServers();
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  StopServers();
  benchmark::Shutdown();
  return 0;
}
