// Requests per second of a trivial JSON resource served by ZETOWebServer,
// side by side with a bare Poco HTTPServer serving the same handler, both in
// this process on 127.0.0.1 with keep-alive clients. Prints the ratio of the
// two at the end (mean over repetitions, e.g. --benchmark_repetitions=3).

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

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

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

// Console output, and the requests per second of each run kept for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (run.error_occurred || run.run_type != Run::RT_Iteration || it == run.counters.end()) continue;
      auto& rate = m_rates[run.threads][run.run_name.function_name];
      rate.first += it->second.value;
      rate.second += 1;
    }
  }
  void PrintRatios() const {
    for (const auto& byThreads : m_rates) {
      auto zeto = byThreads.second.find("BM_ZetoWebServer");
      auto bare = byThreads.second.find("BM_BarePocoServer");
      if (zeto == byThreads.second.end() || bare == byThreads.second.end()) continue;
      double z = zeto->second.first / zeto->second.second, b = bare->second.first / bare->second.second;
      if (b <= 0) continue;
      std::printf("threads %d: ZETOWebServer %.0f req/s, bare Poco %.0f req/s, ratio %.3f\n", byThreads.first, z, b,
                  z / b);
    }
  }

 private:
  // Threads -> benchmark -> (sum of rates, runs): the mean over repetitions.
  std::map<int, std::map<std::string, std::pair<double, int>>> m_rates;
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
