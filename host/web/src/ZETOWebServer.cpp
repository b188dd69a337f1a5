#include "ZETOWebServer.h"

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/ThreadPool.h>
#include <Poco/Timespan.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <streambuf>
#include <string>

#include "HandlerFactory.h"
#include "SysConfReader.h"
#include "ZETOHttpUtils.h"
#include "ZetoHostLog.h"

HandlerFactory::~HandlerFactory() = default;

namespace {

const char* const kLog = "web";

constexpr long long kDefaultMaxBody = 8LL * 1024 * 1024;
constexpr int kDefaultTimeoutSec = 30;
constexpr int kDefaultMaxThreads = 32;
// Bytes of a refused body read and dropped before the connection is closed,
// so that the client reads the refusal instead of a connection reset.
constexpr long long kDrainLimit = 1024 * 1024;

struct Limits {
  long long maxBody = kDefaultMaxBody;
  int timeoutSec = kDefaultTimeoutSec;
};

long long ConfNumber(const char* path, long long fallback, long long lo, long long hi) {
  std::string text = ZETOcommon::SysConfReader::Instance()->getText(path);
  if (text.empty()) return fallback;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || v < lo || v > hi) {
    ZetoHostLog(ZETO_HLOG_WARN, kLog, "deployment member %s=\"%s\" out of range, using %lld", path,
                text.c_str(), fallback);
    return fallback;
  }
  return v;
}

// The route key of a registered path: no trailing "/" except for the root.
std::string RouteKey(const std::string& path) {
  std::string key = path;
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

bool ValidRoutePath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  for (unsigned char c : path) {
    if (c <= 0x20 || c == 0x7F || c == '?' || c == '#') return false;
  }
  return true;
}

// The path part of a request target: origin form "/p?q", or the path of an
// absolute form "http://host/p?q". Empty when there is none.
std::string TargetPath(const std::string& uri) {
  std::string rest = uri;
  if (rest.empty() || rest[0] != '/') {
    size_t scheme = rest.find("://");
    if (scheme == std::string::npos) return "";
    size_t slash = rest.find('/', scheme + 3);
    if (slash == std::string::npos) return "/";
    rest = rest.substr(slash);
  }
  size_t end = rest.find_first_of("?#");
  return end == std::string::npos ? rest : rest.substr(0, end);
}

// A read-only stream over a string the caller keeps alive.
class ViewBuf : public std::streambuf {
 public:
  explicit ViewBuf(const std::string& s) {
    char* p = const_cast<char*>(s.data());
    setg(p, p, p + s.size());
  }
};

// The request as a handler sees it: the original head, and the body already
// received in full (within the limits).
class BufferedRequest : public Poco::Net::HTTPServerRequest {
 public:
  BufferedRequest(Poco::Net::HTTPServerRequest& orig, std::string body)
      : m_orig(orig), m_body(std::move(body)), m_buf(m_body), m_stream(&m_buf) {
    setVersion(orig.getVersion());
    setMethod(orig.getMethod());
    setURI(orig.getURI());
    for (const auto& field : orig) add(field.first, field.second);
  }
  std::istream& stream() override { return m_stream; }
  const Poco::Net::SocketAddress& clientAddress() const override { return m_orig.clientAddress(); }
  const Poco::Net::SocketAddress& serverAddress() const override { return m_orig.serverAddress(); }
  const Poco::Net::HTTPServerParams& serverParams() const override { return m_orig.serverParams(); }
  Poco::Net::HTTPServerResponse& response() const override { return m_orig.response(); }
  bool secure() const override { return m_orig.secure(); }

 private:
  Poco::Net::HTTPServerRequest& m_orig;
  std::string m_body;
  ViewBuf m_buf;
  std::istream m_stream;
};

void SendOwnAnswer(Poco::Net::HTTPServerResponse& resp, int status, const char* message, bool keepAlive) {
  std::string body = std::string("{\"message\":\"") + message + "\"}";
  resp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
  resp.setChunkedTransferEncoding(false);
  resp.setContentType("application/json");
  resp.setContentLength(static_cast<std::streamsize>(body.size()));
  resp.setKeepAlive(keepAlive && resp.getKeepAlive());
  resp.sendBuffer(body.data(), body.size());
}

// Routes and limits, shared by the request threads.
struct ServerCore {
  mutable std::shared_mutex routeMutex;
  std::map<std::string, HandlerFactory*> routes;
  std::set<HandlerFactory*> owned;
  Limits limits;

  // The factory of the longest registered path at or above a request path.
  HandlerFactory* Find(const std::string& path) const {
    std::shared_lock<std::shared_mutex> lock(routeMutex);
    if (routes.empty() || path.empty()) return nullptr;
    std::string candidate = RouteKey(path);
    for (;;) {
      auto it = routes.find(candidate);
      if (it != routes.end()) return it->second;
      if (candidate == "/") return nullptr;
      size_t slash = candidate.find_last_of('/');
      if (slash == std::string::npos) return nullptr;
      candidate = RouteKey(slash == 0 ? "/" : candidate.substr(0, slash));
    }
  }
};

enum class BodyOutcome { Ok, TooLarge, TimedOut, Broken };

// What one receive gives: waits for data once, then takes what is buffered.
std::streamsize ReceiveSome(std::streambuf* sb, char* buf, std::streamsize size) {
  if (sb->sgetc() == std::char_traits<char>::eof()) return 0;
  std::streamsize avail = sb->in_avail();
  if (avail <= 0) avail = 1;
  return sb->sgetn(buf, std::min(avail, size));
}

// Receives the body of a request in full, within the size and time limits.
BodyOutcome ReadBody(Poco::Net::HTTPServerRequest& req, const Limits& limits, std::string& body) {
  using Clock = std::chrono::steady_clock;
  const bool chunked = req.getChunkedTransferEncoding();
  const long long declared = chunked ? -1 : static_cast<long long>(req.getContentLength64());
  if (declared > limits.maxBody) return BodyOutcome::TooLarge;
  if (declared == 0) return BodyOutcome::Ok;
  // A request with neither a length nor chunks has no body (HTTP/1.1); its
  // connection is not read up to its end.
  if (!chunked && declared < 0) return BodyOutcome::Ok;

  auto* impl = dynamic_cast<Poco::Net::HTTPServerRequestImpl*>(&req);
  const auto deadline = Clock::now() + std::chrono::seconds(limits.timeoutSec);
  std::streambuf* sb = req.stream().rdbuf();
  char chunk[16384];
  BodyOutcome outcome = BodyOutcome::Ok;
  try {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        outcome = BodyOutcome::TimedOut;
        break;
      }
      // Each receive may wait no longer than the time left for the body.
      if (impl != nullptr) impl->socket().setReceiveTimeout(Poco::Timespan(left));
      std::streamsize n = ReceiveSome(sb, chunk, sizeof chunk);
      if (n <= 0) break;
      body.append(chunk, static_cast<size_t>(n));
      if (static_cast<long long>(body.size()) > limits.maxBody) {
        outcome = BodyOutcome::TooLarge;
        break;
      }
    }
  } catch (const Poco::TimeoutException&) {
    outcome = BodyOutcome::TimedOut;
  } catch (const std::exception& e) {
    ZetoHostLog(ZETO_HLOG_DEBUG, kLog, "request body of %s broken: %s", req.getURI().c_str(), e.what());
    outcome = BodyOutcome::Broken;
  }
  if (impl != nullptr) {
    try {
      impl->socket().setReceiveTimeout(req.serverParams().getTimeout());
    } catch (...) {
    }
  }
  if (outcome == BodyOutcome::Ok && declared > 0 && static_cast<long long>(body.size()) < declared) {
    outcome = BodyOutcome::Broken;
  }
  return outcome;
}

// Reads and drops what is left of a refused body, for a second at most.
void Drain(Poco::Net::HTTPServerRequest& req, long long already) {
  using Clock = std::chrono::steady_clock;
  if (req.getExpectContinue()) return;
  long long declared = req.getChunkedTransferEncoding() ? -1 : static_cast<long long>(req.getContentLength64());
  if (declared > kDrainLimit) return;
  auto* impl = dynamic_cast<Poco::Net::HTTPServerRequestImpl*>(&req);
  const auto deadline = Clock::now() + std::chrono::seconds(1);
  try {
    std::streambuf* sb = req.stream().rdbuf();
    char chunk[16384];
    long long total = already;
    while (total < kDrainLimit) {
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      if (impl != nullptr) impl->socket().setReceiveTimeout(Poco::Timespan(left));
      std::streamsize n = ReceiveSome(sb, chunk, sizeof chunk);
      if (n <= 0) break;
      total += n;
    }
  } catch (...) {
  }
}

class DispatchHandler : public Poco::Net::HTTPRequestHandler {
 public:
  explicit DispatchHandler(ServerCore& server) : m_server(server) {}

  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp) override {
    std::string body;
    switch (ReadBody(req, m_server.limits, body)) {
      case BodyOutcome::Ok:
        break;
      case BodyOutcome::TooLarge:
        ZetoHostLog(ZETO_HLOG_WARN, kLog, "%s %s refused: body above %lld bytes", req.getMethod().c_str(),
                    req.getURI().c_str(), m_server.limits.maxBody);
        Drain(req, static_cast<long long>(body.size()));
        SendOwnAnswer(resp, 413, "request body too large", false);
        return;
      case BodyOutcome::TimedOut:
        ZetoHostLog(ZETO_HLOG_WARN, kLog, "%s %s refused: body not received within %d s", req.getMethod().c_str(),
                    req.getURI().c_str(), m_server.limits.timeoutSec);
        SendOwnAnswer(resp, 408, "request not received in time", false);
        return;
      case BodyOutcome::Broken:
        SendOwnAnswer(resp, 400, "request body incomplete", false);
        return;
    }

    const std::string uri = req.getURI();
    HandlerFactory* factory = m_server.Find(TargetPath(uri));
    if (factory == nullptr) {
      SendOwnAnswer(resp, 404, "no resource at this path", true);
      return;
    }

    const bool keepAlive = resp.getKeepAlive();
    std::unique_ptr<Poco::Net::HTTPRequestHandler> handler;
    try {
      handler.reset(factory->CreateHandler());
    } catch (const std::exception& e) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "handler factory of %s threw: %s", uri.c_str(), e.what());
    } catch (...) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "handler factory of %s threw", uri.c_str());
    }
    if (!handler) {
      SendOwnAnswer(resp, 500, "no handler for this request", true);
      return;
    }

    BufferedRequest request(req, std::move(body));
    const char* failure = nullptr;
    std::string what;
    try {
      handler->handleRequest(request, resp);
    } catch (const Poco::Exception& e) {
      failure = "threw";
      what = e.displayText();
    } catch (const std::exception& e) {
      failure = "threw";
      what = e.what();
    } catch (...) {
      failure = "threw";
      what = "an unknown exception";
    }
    if (failure != nullptr) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "handler of %s %s %s: %s", req.getMethod().c_str(), uri.c_str(), failure,
                  what.c_str());
      if (!resp.sent()) {
        // Whatever the handler had set up is dropped; only the failure goes out.
        resp.clear();
        resp.setKeepAlive(keepAlive);
        SendOwnAnswer(resp, 500, "internal error in request handler", true);
      } else {
        // Part of an answer is out: end the connection so it is not reused.
        resp.setKeepAlive(false);
      }
      return;
    }
    if (!resp.sent()) {
      // The handler set a status but sent nothing: send the head alone.
      resp.setChunkedTransferEncoding(false);
      resp.setContentLength(0);
      resp.send();
    }
  }

 private:
  ServerCore& m_server;
};

class DispatchFactory : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  explicit DispatchFactory(ServerCore& server) : m_server(server) {}
  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest& req) override {
    // A declared body above the limit is refused before "100 Continue" is sent.
    if (!req.getChunkedTransferEncoding() && req.hasContentLength() &&
        static_cast<long long>(req.getContentLength64()) > m_server.limits.maxBody) {
      req.response().setStatus(Poco::Net::HTTPResponse::HTTP_REQUESTENTITYTOOLARGE);
    }
    return new DispatchHandler(m_server);
  }

 private:
  ServerCore& m_server;
};

}  // namespace

struct ZETOWebServer::Impl {
  ServerCore core;
  std::mutex startMutex;
  std::unique_ptr<Poco::ThreadPool> pool;
  std::unique_ptr<Poco::Net::HTTPServer> server;
  std::atomic<int> port{0};

  ~Impl() {
    if (server) {
      // Requests in progress end; idle connections are closed.
      server->stopAll(false);
      pool->joinAll();
      server.reset();
    }
    pool.reset();
    for (HandlerFactory* f : core.owned) delete f;
  }
};

namespace {

std::mutex g_instanceMutex;
ZETOWebServer* g_instance = nullptr;
bool g_finished = false;

}  // namespace

ZETOWebServer::ZETOWebServer() : m_impl(new Impl) {}

ZETOWebServer::~ZETOWebServer() { delete m_impl; }

ZETOWebServer* ZETOWebServer::Instance() {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  if (g_instance == nullptr && !g_finished) g_instance = new (std::nothrow) ZETOWebServer();
  return g_instance;
}

void ZETOWebServer::Destroy() {
  ZETOWebServer* server = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    server = g_instance;
    g_instance = nullptr;
  }
  delete server;
}

int ZETOWebServer::regURI(const std::string& path, HandlerFactory* factory) {
  if (factory == nullptr) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "regURI %s: null factory", path.c_str());
    return ZETOWEB_ERR_PARAM;
  }
  std::unique_lock<std::shared_mutex> lock(m_impl->core.routeMutex);
  m_impl->core.owned.insert(factory);
  if (!ValidRoutePath(path)) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "regURI \"%s\": not a path", path.c_str());
    return ZETOWEB_ERR_PARAM;
  }
  std::string key = RouteKey(path);
  if (!m_impl->core.routes.emplace(key, factory).second) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "regURI %s: path registered already, first registration kept",
                key.c_str());
    return ZETOWEB_ERR_DUPLICATE;
  }
  ZetoHostLog(ZETO_HLOG_DEBUG, kLog, "route %s registered", key.c_str());
  return ZETOWEB_OK;
}

int ZETOWebServer::start() {
  std::lock_guard<std::mutex> lock(m_impl->startMutex);
  if (m_impl->server) return ZETOWEB_OK;

  auto* conf = ZETOcommon::SysConfReader::Instance();
  const char* processName = std::getenv("PROCESS_NAME");
  std::string address = conf->getWebBindAddress();
  int port = conf->getWebPort(processName != nullptr ? processName : "");
  if (port < 0 || port > 65535) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "web port %d of the deployment file is not a port", port);
    return ZETOWEB_ERR_CONFIG;
  }
  m_impl->core.limits.maxBody = ConfNumber("web/maxRequestBytes", kDefaultMaxBody, 0, 1LL << 40);
  m_impl->core.limits.timeoutSec = static_cast<int>(ConfNumber("web/requestTimeout", kDefaultTimeoutSec, 1, 3600));
  int maxThreads = static_cast<int>(ConfNumber("web/maxThreads", kDefaultMaxThreads, 1, 1024));

  // An address literal only: binding never waits for a name lookup.
  Poco::Net::IPAddress ip;
  if (!Poco::Net::IPAddress::tryParse(address, ip)) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "web bind address \"%s\" is not an IP address", address.c_str());
    return ZETOWEB_ERR_CONFIG;
  }
  Poco::Net::SocketAddress where(ip, static_cast<Poco::UInt16>(port));

  Poco::Net::ServerSocket socket;
  try {
    socket.bind(where, true);
    socket.listen(128);
  } catch (const Poco::Exception& e) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "cannot listen on %s: %s", where.toString().c_str(),
                e.displayText().c_str());
    return ZETOWEB_ERR_BIND;
  }

  try {
    auto* params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(maxThreads);
    params->setMaxQueued(256);
    params->setTimeout(Poco::Timespan(m_impl->core.limits.timeoutSec, 0));
    params->setKeepAlive(true);
    params->setKeepAliveTimeout(Poco::Timespan(10, 0));
    m_impl->pool.reset(new Poco::ThreadPool(2, maxThreads + 1, 60, 0));
    m_impl->server.reset(
        new Poco::Net::HTTPServer(new DispatchFactory(m_impl->core), *m_impl->pool, socket, params));
    m_impl->server->start();
  } catch (const Poco::Exception& e) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "web server did not start: %s", e.displayText().c_str());
    m_impl->server.reset();
    m_impl->pool.reset();
    return ZETOWEB_ERR_INTERNAL;
  }
  m_impl->port = socket.address().port();
  ZetoHostLog(ZETO_HLOG_INFO, kLog, "web server listening on %s:%d", address.c_str(), m_impl->port.load());
  return ZETOWEB_OK;
}

int ZETOWebServer::GetPort() const { return m_impl->port; }

void ZETOHttpUtils::GlobalWebServiceFini() {
  {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    g_finished = true;
  }
  ZETOWebServer::Destroy();
}
