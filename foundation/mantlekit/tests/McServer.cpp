/*
 * Runs an HTTPS server inside the test process that records requests and replies from a script.
 * The constructor makes a certificate with the openssl program, binds a loopback port and starts
 * the server; for a request the factory creates a Handler, which copies the request into a Seen
 * and gets its Answer from McServer::Next. Server threads and the test share the queue, the
 * default answer and the seen list under m_mutex.
 */
#include "McServer.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <iterator>

#include "SimHttpServer.h"

namespace mtest {

namespace {

class Handler : public Poco::Net::HTTPRequestHandler {
 public:
  explicit Handler(McServer* s) : m_server(s) {}
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    McServer::Seen seen;
    seen.method = req.getMethod();
    seen.path = req.getURI();
    seen.requestId = req.get("x-request-id", "");
    seen.contentType = req.getContentType();
    seen.forwardFilter = req.get("XX-Forward-Filter", "");
    // The body is read to its end before Next is called, so a recorded request is complete.
    seen.body.assign(std::istreambuf_iterator<char>(req.stream()), std::istreambuf_iterator<char>());
    McServer::Answer a = m_server->Next(seen);
    rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(a.status));
    rsp.setContentType("application/json");
    // The length must be set before send(), which writes out the headers.
    rsp.setContentLength(static_cast<std::streamsize>(a.body.size()));
    rsp.send() << a.body;
  }

 private:
  McServer* m_server;
};

class Factory : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  explicit Factory(McServer* s) : m_server(s) {}
  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
    // Poco takes ownership of the handler and deletes it after the request.
    return new Handler(m_server);
  }

 private:
  McServer* m_server;
};

}  // namespace

struct McServer::Impl {
  // Its threads end with it (their TLS state goes with them).
  std::unique_ptr<tolva_sim::SimHttpServer> server;
};

McServer::McServer(const tolva_test::TempDir& dir) : m_impl(new Impl) {
  m_cert = dir.File("mc-cert.pem");
  m_key = dir.File("mc-key.pem");
  tolva_test::ChildProcess openssl;
  // If openssl cannot start, fails or exceeds the wait, the constructor returns with m_port still
  // 0 and no server, and the destructor then skips the SSL clean-up.
  if (!openssl.Start({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", m_key, "-out", m_cert,
                      "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                     {}, dir.File("openssl.log")) ||
      openssl.Wait(60000) != 0)
    return;
  Poco::Net::initializeSSL();
  Poco::Net::Context::Ptr ctx =
      new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, m_key, m_cert, "", Poco::Net::Context::VERIFY_NONE);
  // Port 0 lets the system choose a free port; the real number is read back from the socket below.
  Poco::Net::SecureServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0), 64, ctx);
  m_impl->server.reset(new tolva_sim::SimHttpServer(new Factory(this), socket));
  m_impl->server->start();
  m_port = socket.address().port();
}

McServer::~McServer() {
  // The server goes first: its threads use SSL as well as the mutex and queues, which are
  // destroyed after this body.
  m_impl->server.reset();
  if (m_port != 0) Poco::Net::uninitializeSSL();
}

void McServer::Queue(const Answer& a) {
  std::lock_guard<std::mutex> l(m_mutex);
  m_queue.push_back(a);
}

void McServer::SetDefault(const Answer& a) {
  std::lock_guard<std::mutex> l(m_mutex);
  m_default = a;
}

std::vector<McServer::Seen> McServer::Requests() {
  std::lock_guard<std::mutex> l(m_mutex);
  return m_seen;
}

McServer::Answer McServer::Next(const Seen& s) {
  std::lock_guard<std::mutex> l(m_mutex);
  // Recording and choosing the answer happen under one lock, so with parallel requests the order
  // in m_seen matches the order in which answers were handed out.
  m_seen.push_back(s);
  if (m_queue.empty()) return m_default;
  Answer a = m_queue.front();
  m_queue.pop_front();
  return a;
}

}  // namespace mtest
