/*
 * Runs a loopback HTTP or HTTPS server that turns each request into a plain value and answers it
 * with a replaceable function. Poco asks Factory for a Handler per request; that handler reads the
 * request, calls RestPeer::Serve and sends back the status and body it gets. Serve runs on server
 * threads while a test changes the function or reads the recorded requests, so both are guarded by
 * m_mutex. A port of 0 marks a server that never started.
 */
#include "RestPeer.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>

#include <sstream>

#include "SimHttpServer.h"
#include "TestSupport.h"

namespace tolva_sim {

namespace {

class Handler : public Poco::Net::HTTPRequestHandler {
 public:
  explicit Handler(RestPeer* s) : m_server(s) {}
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    RestPeer::Request seen;
    seen.method = req.getMethod();
    seen.uri = req.getURI();
    const size_t q = seen.uri.find('?');
    // Without a "?" q is npos and substr takes the whole uri; "/a?b=1" splits into "/a" and "b=1".
    seen.path = seen.uri.substr(0, q);
    if (q != std::string::npos) seen.query = seen.uri.substr(q + 1);
    seen.contentType = req.getContentType();
    std::ostringstream body;
    Poco::StreamCopier::copyStream(req.stream(), body);
    seen.body = body.str();
    RestPeer::Answer a = m_server->Serve(seen);
    rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(a.status));
    rsp.setContentType("application/json");
    // A known length lets the client find the end of the body without the connection being closed,
    // which kept-alive connections need.
    rsp.setContentLength(static_cast<std::streamsize>(a.body.size()));
    rsp.send() << a.body;
  }

 private:
  RestPeer* m_server;
};

class Factory : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  explicit Factory(RestPeer* s) : m_server(s) {}
  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
    // Poco takes ownership and deletes the handler once the request is done.
    return new Handler(m_server);
  }

 private:
  RestPeer* m_server;
};

}  // namespace

struct RestPeer::Impl {
  std::unique_ptr<SimHttpServer> server;
};

RestPeer::RestPeer(bool tls, const std::string& workDir, const std::string& certFile, const std::string& keyFile)
    : m_impl(new Impl), m_tls(tls) {
  // Set before the server starts, so Serve has something to call from the first request on.
  m_handler = [](const Request&) { return Answer{404, "{}"}; };
  if (tls) {
    m_cert = certFile.empty() ? workDir + "/restpeer-cert.pem" : certFile;
    m_key = keyFile.empty() ? workDir + "/restpeer-key.pem" : keyFile;
    tolva_test::ChildProcess openssl;
    // A pair is generated only when no certFile is given. If openssl cannot start, fails or takes
    // over 60 s, the constructor returns with m_port still 0 and SSL not initialised, which the
    // destructor relies on.
    if (certFile.empty() &&
        (!openssl.Start({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", m_key, "-out", m_cert,
                         "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                        {}, workDir + "/restpeer-openssl.log") ||
         openssl.Wait(60000) != 0)) {
      return;
    }
    Poco::Net::initializeSSL();
    Poco::Net::Context::Ptr ctx =
        new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, m_key, m_cert, "", Poco::Net::Context::VERIFY_NONE);
    // Port 0 lets the system pick a free port, which address() then reports.
    Poco::Net::SecureServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0), 64, ctx);
    m_impl->server.reset(new SimHttpServer(new Factory(this), socket));
    m_port = socket.address().port();
  } else {
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0), 64);
    m_impl->server.reset(new SimHttpServer(new Factory(this), socket));
    m_port = socket.address().port();
  }
  m_impl->server->start();
}

RestPeer::~RestPeer() {
  // The server goes first, while SSL is still initialised. The uninitialise call pairs with the
  // constructor's initializeSSL, hence the check for a port.
  m_impl->server.reset();
  if (m_tls && m_port != 0) Poco::Net::uninitializeSSL();
}

std::string RestPeer::BaseUrl() const {
  return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

// The handler must hold a callable: Serve invokes it unchecked, and an empty std::function throws.
// Requests already in progress finish with the earlier one.
void RestPeer::SetHandler(Handler handler) {
  std::lock_guard<std::mutex> l(m_mutex);
  m_handler = std::move(handler);
}

std::vector<RestPeer::Request> RestPeer::Requests() {
  std::lock_guard<std::mutex> l(m_mutex);
  return m_seen;
}

void RestPeer::ClearRequests() {
  std::lock_guard<std::mutex> l(m_mutex);
  m_seen.clear();
}

// The request is recorded before it is answered. The handler is copied and called outside the
// lock, so it may itself call Requests or SetHandler, and a slow one does not hold up other
// requests.
RestPeer::Answer RestPeer::Serve(const Request& req) {
  Handler h;
  {
    std::lock_guard<std::mutex> l(m_mutex);
    m_seen.push_back(req);
    h = m_handler;
  }
  return h(req);
}

// The first match wins, and names are compared without decoding. In "a=1&b=x%20y", "b" gives "x
// y"; a name without "=" gives an empty text, just like a missing one.
std::string QueryParam(const std::string& query, const std::string& name) {
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t end = query.find('&', pos);
    if (end == std::string::npos) end = query.size();
    const std::string part = query.substr(pos, end - pos);
    const size_t eq = part.find('=');
    if (part.substr(0, eq) == name) {
      std::string out;
      Poco::URI::decode(eq == std::string::npos ? "" : part.substr(eq + 1), out);
      return out;
    }
    pos = end + 1;
  }
  return "";
}

}  // namespace tolva_sim
