// Requests per second of a trivial JSON resource served by ZETOWebServer,
// side by side with two servers of the same answer, all in this process on
// 127.0.0.1 with 1 and with 4 keep-alive clients:
// - a bare Poco HTTPServer serving the same handler;
// - a plain thread-per-connection server that reads the request head with
//   recv, builds the same JSON body and writes the whole chunked answer (the
//   same head fields, the chunk and the terminator) in one send.
// Prints at the end, per client count and baseline, the mean rates and the
// min/median/max ratio over the repetitions, each repetition of one paired
// with the same repetition of the other. From the build folder:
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
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <atomic>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "HandlerFactory.h"
#include "SysConfReader.h"
#include "ZETOWebServer.h"

namespace {

const char* const kPath = "/rest/bench/v1/ping";

// The handler's work, shared by all three servers.
std::string PingBody() {
  Json::Value root;
  root["result"] = 0;
  root["message"] = "pong";
  return root.toStyledString();
}

class PingHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp) override {
    std::string line, body;
    while (std::getline(req.stream(), line)) body += line;
    resp.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    resp.setChunkedTransferEncoding(true);
    resp.setContentType("application/json");
    resp.send() << PingBody();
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


// The plain server: one thread per connection, blocking sockets, the answer
// in one send. It answers what the benchmark asks (a GET without a body) and
// closes anything else.
class RawServer {
 public:
  bool Start() {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(m_listen, 64) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return false;
    m_port = ntohs(addr.sin_port);
    m_accept = std::thread([this] { Accept(); });
    return true;
  }
  void Stop() {
    m_stopping = true;
    if (m_listen >= 0) ::shutdown(m_listen, SHUT_RDWR);
    if (m_accept.joinable()) m_accept.join();
    for (int fd : m_fds) ::shutdown(fd, SHUT_RDWR);
    for (auto& t : m_conns) t.join();
    for (int fd : m_fds) ::close(fd);
    if (m_listen >= 0) ::close(m_listen);
  }
  int Port() const { return m_port; }

 private:
  void Accept() {
    while (!m_stopping) {
      int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      m_fds.push_back(fd);
      m_conns.emplace_back([fd] { Serve(fd); });
    }
  }
  static void Serve(int fd) {
    std::string in;
    char buf[16384];
    for (;;) {
      size_t end;
      while ((end = in.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        in.append(buf, static_cast<size_t>(n));
      }
      if (in.compare(0, 4, "GET ") != 0) return;
      in.erase(0, end + 4);
      const std::string body = PingBody();
      char date[64];
      std::time_t now = std::time(nullptr);
      std::tm tm{};
      ::gmtime_r(&now, &tm);
      std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &tm);
      char head[256];
      int n = std::snprintf(head, sizeof head,
                            "HTTP/1.1 200 OK\r\nDate: %s\r\nConnection: Keep-Alive\r\n"
                            "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n%zx\r\n",
                            date, body.size());
      std::string answer(head, static_cast<size_t>(n));
      answer += body;
      answer += "\r\n0\r\n\r\n";
      if (::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size())) return;
    }
  }

  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::thread m_accept;
  std::vector<std::thread> m_conns;
  std::vector<int> m_fds;
};

int g_zetoPort = 0;
int g_barePort = 0;
RawServer g_raw;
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
  return g_raw.Start();
}

void StopServers() {
  g_raw.Stop();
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
void BM_OneSendRawServer(benchmark::State& state) { Ping(state, g_raw.Port()); }

BENCHMARK(BM_ZetoWebServer)->Threads(1)->Threads(4)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_BarePocoServer)->Threads(1)->Threads(4)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_OneSendRawServer)->Threads(1)->Threads(4)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!StartServers()) {
    std::fprintf(stderr, "servers did not start\n");
    StopServers();
    return 1;
  }
  tolva_bench::RatioReporter reporter("BM_ZetoWebServer", {"BM_BarePocoServer", "BM_OneSendRawServer"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  StopServers();
  benchmark::Shutdown();
  return 0;
}
